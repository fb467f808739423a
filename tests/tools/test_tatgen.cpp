// The demo data generator: its files load into the TAT tables, time stamps agree
// with durations, and the data has the variety the screens are shown with.
#include "tests/support/testsupport.h"

#include "db/session.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {
const QByteArray database = "quorvel_tatgen_test";
// The same instant is passed to the generator and compared against in SQL; this text and now_sql
// must change together, or the window checks measure from another moment than the data.
const QString now_text = QStringLiteral("2026-03-02 10:30:00");
const QByteArray now_sql = "'2026-03-02 10:30:00'";

// Row callback for db_execute: every row overwrites the target, so the last row's first column
// remains. The statements used here yield a single row. A row without columns leaves the target as
// it was.
int keep_first_value(void *user_data, int column_count, char **values)
{
    if (column_count > 0)
        *static_cast<QByteArray *>(user_data) = values[0];
    return 0;
}

bool run_tatgen(const QString &out, int seed)
{
    QProcess gen;
    gen.start(QStringLiteral(QUORVEL_TATGEN),
              {"--historic", "20000", "--current", "1000", "--days", "30", "--seed",
               QString::number(seed), "--now", now_text, "--first-number", "1", "--out", out});
    // waitForFinished is also false when the program could not be started. The exit status is
    // looked at before the exit code, since the code means nothing after a crash.
    if (!gen.waitForFinished(60000) || gen.exitStatus() != QProcess::NormalExit || gen.exitCode() != 0) {
        qWarning("tatgen failed: %s", gen.readAllStandardError().constData());
        return false;
    }
    return true;
}

// Loads the files as the demo does, with the command-line client.
bool load_with_client(const QString &script)
{
    QProcess client;
    client.setStandardInputFile(script);
    // The client accepts --no-defaults only as its first option; it keeps a user's own option
    // files from changing the run. --local-infile=1 permits LOAD DATA LOCAL, and the last argument
    // makes the test's database the default one.
    client.start(QStringLiteral("mariadb"), {"--no-defaults", "--socket=" + QString::fromUtf8(test_server()),
                                             "-uroot", "--local-infile=1", QString::fromUtf8(database)});
    if (!client.waitForFinished(120000) || client.exitStatus() != QProcess::NormalExit || client.exitCode() != 0) {
        qWarning("loading failed: %s", client.readAllStandardError().constData());
        return false;
    }
    return true;
}

QByteArray file_bytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// A duration column's value checked against the two time stamps around it.
QByteArray stage_mismatch(const char *from, const char *duration, const char *to)
{
    // True for a broken row. The first half asks that the duration be empty exactly when one of
    // its stamps is; the second compares seconds. From 10:00:00 to 11:30:00 with '1:30:00' both
    // sides give 5400 and the row passes; with an empty duration and both stamps set the first
    // half reports it.
    return QByteArray("(") + duration + " = '') <> (" + from + " = '' OR " + to + " = '') OR (" + duration +
           " <> '' AND TIMESTAMPDIFF(SECOND, " + from + ", " + to + ") <> TIME_TO_SEC(" + duration + "))";
}

// The SQL quotes are part of these constants. They check shape, not the calendar: a month 99 would
// match the stamp form.
const QByteArray stamp_form = "'^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}$'";
// Hours may have any number of digits, so 1:00:00 and 100:05:09 match, while 1:60:00 does not.
const QByteArray duration_form = "'^[0-9]+:[0-5][0-9]:[0-5][0-9]$'";

// Joins all the rules with OR, so one broken rule selects the row. The result has no outer
// parentheses: an AND appended to it would bind to the last part alone.
QByteArray bad_forms()
{
    // The first stamp has no exemption for the empty text, unlike the later stamps and the
    // durations; the thresholds below must be filled too.
    QByteArray c = "dattat0 NOT REGEXP " + stamp_form;
    for (const char *s : {"dattat1", "dattat2", "dattat3", "dattat4"})
        c += QByteArray(" OR (") + s + " <> '' AND " + s + " NOT REGEXP " + stamp_form + ")";
    for (const char *d : {"timdiff01", "timdiff12", "timdiff23", "timdiff34"})
        c += QByteArray(" OR (") + d + " <> '' AND " + d + " NOT REGEXP " + duration_form + ")";
    for (const char *t : {"timthresholdT0", "timthresholdT1", "timthresholdT2", "timthresholdT3"})
        c += QByteArray(" OR ") + t + " NOT REGEXP " + duration_form;
    c += " OR " + stage_mismatch("dattat0", "timdiff01", "dattat1");
    c += " OR " + stage_mismatch("dattat1", "timdiff12", "dattat2");
    c += " OR " + stage_mismatch("dattat2", "timdiff23", "dattat3");
    c += " OR " + stage_mismatch("dattat3", "timdiff34", "dattat4");
    return c;
}

// SQL for a row's longest stage in seconds, an empty stage counting as 0. Converting matters
// because as text '9:00:00' sorts after '10:00:00'.
QByteArray longest()
{
    return "GREATEST(IF(timdiff01 = '', 0, TIME_TO_SEC(timdiff01)), IF(timdiff12 = '', 0, TIME_TO_SEC(timdiff12)),"
           " IF(timdiff23 = '', 0, TIME_TO_SEC(timdiff23)), IF(timdiff34 = '', 0, TIME_TO_SEC(timdiff34)))";
}
} // namespace

// The generated files and the loaded tables are made once in initTestCase; the tests after it only
// read them, so none depends on another's outcome.
class test_tatgen : public QObject {
    Q_OBJECT
    QTemporaryDir out;

    QByteArray value(const QByteArray &sql)
    {
        // This starting text stays when the statement fails or gives no row. It differs from "0"
        // and converts to the number 0, so it fails no_broken_rows as well as variety, whose
        // minimums are all at least 1.
        QByteArray v = "<failed>";
        if (!db_execute(sql, keep_first_value, &v).done())
            qWarning("statement failed: %s", sql.constData());
        return v;
    }

private slots:
    void initTestCase()
    {
        // A missing server fails this test instead of skipping it, as QUORVEL_OPEN_TEST_DATABASE
        // would. The order below matters: files first, then empty tables, then the load, then the
        // session that queries them.
        QVERIFY2(test_server_available(), "no test server (QUORVEL_TEST_SOCKET)");
        QVERIFY(out.isValid());
        QVERIFY(run_tatgen(out.path(), 11));
        QVERIFY(create_tat_database(database));
        QVERIFY(load_with_client(out.filePath("load.sql")));
        QVERIFY(connect_session(database));
    }

    void cleanupTestCase()
    {
        // The drop runs on fixture_exec's own connection, so the session can be closed first.
        // cleanupTestCase also runs after a failed initTestCase, hence IF EXISTS.
        db_close();
        fixture_exec("DROP DATABASE IF EXISTS `" + database + "`;");
    }

    // Each tool says its version (the program's) and exits 0; the help
    // describes --first-number as what it sets.
    void version_and_help_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("name");
        QTest::newRow("tatgen") << QStringLiteral(QUORVEL_TATGEN) << QStringLiteral("tatgen");
        QTest::newRow("quorvel-settings") << QStringLiteral(QUORVEL_SETTINGS_TOOL) << QStringLiteral("quorvel-settings");
    }
    void version_and_help()
    {
        QFETCH(QString, program);
        QFETCH(QString, name);
        QProcess version;
        version.start(program, {QStringLiteral("--version")});
        QVERIFY(version.waitForFinished(30000));
        QCOMPARE(version.exitStatus(), QProcess::NormalExit);
        QCOMPARE(version.exitCode(), 0);
        // The whole output must match: name, one space, version, one newline. QUORVEL_VERSION_TEXT
        // has to be a string literal, as it is joined to its neighbours at compile time.
        QCOMPARE(QString::fromLocal8Bit(version.readAllStandardOutput()),
                 name + QStringLiteral(" " QUORVEL_VERSION_TEXT "\n"));
        QProcess help;
        help.start(program, {QStringLiteral("--help")});
        QVERIFY(help.waitForFinished(30000));
        QCOMPARE(help.exitCode(), 0);
        const QString text = QString::fromLocal8Bit(help.readAllStandardOutput());
        QVERIFY2(text.contains(QStringLiteral("--version")), qPrintable(text));
        if (name == QLatin1String("tatgen")) {
            QVERIFY2(text.contains(QStringLiteral("the record number (numhistoric) of the first")), qPrintable(text));
            QVERIFY(!text.contains(QStringLiteral("first order number")));
        }
    }

    void same_seed_same_data()
    {
        QTemporaryDir again;
        // Seed 11 and the fixed now are those of initTestCase; any other value would rightly give
        // different files.
        QVERIFY(run_tatgen(again.path(), 11));
        for (const char *name : {"hreqtest_tat.tsv", "reqtest_tat.tsv"})
            QVERIFY2(file_bytes(again.filePath(name)) == file_bytes(out.filePath(name)), name);
    }

    // Each statement counts rows that break a rule of the table's values.
    void no_broken_rows_data()
    {
        QTest::addColumn<QByteArray>("sql");
        // A comparison yields 0 or 1 in SQL, so this fits the same "must be 0" test as the
        // counting statements.
        QTest::newRow("historic count") << QByteArray("SELECT count(*) <> 20000 FROM hreqtest_tat");
        QTest::newRow("current count") << QByteArray("SELECT count(*) <> 1000 FROM reqtest_tat");
        QTest::newRow("record numbers")
            << QByteArray("SELECT min(numhistoric) <> 1 OR max(numhistoric) <> 20000 FROM hreqtest_tat");
        QTest::newRow("historic forms") << "SELECT count(*) FROM hreqtest_tat WHERE " + bad_forms();
        QTest::newRow("current forms") << "SELECT count(*) FROM reqtest_tat WHERE " + bad_forms();
        QTest::newRow("codes") << QByteArray("SELECT count(*) FROM hreqtest_tat WHERE codoid = '' OR codtest = ''"
                                             " OR codsid NOT REGEXP '^([0-9]{10}|[A-Z][0-9]{9})$'");
        // With this now the window runs from 2026-01-31 10:30:00 to 2026-03-02 10:30:00, both ends
        // allowed.
        QTest::newRow("historic window")
            << "SELECT count(*) FROM hreqtest_tat WHERE dattat0 < " + now_sql +
                   " - INTERVAL 30 DAY OR dattat0 > " + now_sql;
        // An empty stamp sorts before any date, so GREATEST passes over stages that were not
        // reached.
        QTest::newRow("historic finished before now")
            << "SELECT count(*) FROM hreqtest_tat WHERE GREATEST(dattat0, dattat1, dattat2, dattat3, dattat4) > " +
                   now_sql;
        // Joins each record to the one numbered next; equal arrival stamps are accepted, and the
        // last record has no partner.
        QTest::newRow("historic in arrival order")
            << QByteArray("SELECT count(*) FROM hreqtest_tat a JOIN hreqtest_tat b"
                          " ON b.numhistoric = a.numhistoric + 1 WHERE b.dattat0 < a.dattat0");
        QTest::newRow("current not in the future")
            << "SELECT count(*) FROM reqtest_tat WHERE GREATEST(dattat0, dattat1, dattat2, dattat3, dattat4) > " +
                   now_sql;
        QTest::newRow("current not validated") << QByteArray("SELECT count(*) FROM reqtest_tat WHERE dattat4 <> ''");
    }

    void no_broken_rows()
    {
        QFETCH(QByteArray, sql);
        QCOMPARE(value(sql), QByteArray("0"));
    }

    // Each statement counts rows of a kind the demo must show.
    void variety_data()
    {
        QTest::addColumn<QByteArray>("sql");
        QTest::addColumn<int>("at_least");
        // 2147483648 is the first value a signed 32-bit integer cannot hold.
        QTest::newRow("tube codes beyond 32 bits")
            << QByteArray("SELECT count(*) FROM hreqtest_tat WHERE codsid REGEXP '^[0-9]{10}$'"
                          " AND CAST(codsid AS UNSIGNED) >= 2147483648") << 10000;
        QTest::newRow("codes with a letter")
            << QByteArray("SELECT count(*) FROM hreqtest_tat WHERE codsid REGEXP '^[A-Z]' OR codoid REGEXP '^[A-Z]'") << 5;
        QTest::newRow("orders of several tubes")
            << QByteArray("SELECT count(*) FROM (SELECT codoid FROM hreqtest_tat GROUP BY codoid"
                          " HAVING count(DISTINCT codsid) > 1) o") << 500;
        QTest::newRow("tubes of several tests")
            << QByteArray("SELECT count(*) FROM (SELECT codsid FROM hreqtest_tat GROUP BY codsid"
                          " HAVING count(*) > 1) t") << 1000;
        QTest::newRow("test codes") << QByteArray("SELECT count(DISTINCT codtest) FROM hreqtest_tat") << 20;
        // A record counts once here, however many of its stages are empty.
        QTest::newRow("missing stages")
            << QByteArray("SELECT count(*) FROM hreqtest_tat WHERE '' IN (dattat1, dattat2, dattat3, dattat4)") << 50;
        QTest::newRow("10 hours and more") << "SELECT count(*) FROM hreqtest_tat WHERE " + longest() + " >= 36000" << 50;
        QTest::newRow("100 hours and more") << "SELECT count(*) FROM hreqtest_tat WHERE " + longest() + " >= 360000" << 2;
        // Conditions sum as 0 or 1. With 1000 records at night, 4001 in the morning give 1 and
        // pass, 4000 give 0 and fail.
        QTest::newRow("busy mornings")
            << QByteArray("SELECT sum(HOUR(dattat0) BETWEEN 8 AND 11) - 4 * sum(HOUR(dattat0) BETWEEN 0 AND 3)"
                          " FROM hreqtest_tat") << 1;
        // Needed beside the row above, which a night without any records would satisfy.
        QTest::newRow("quiet nights, not empty")
            << QByteArray("SELECT count(*) FROM hreqtest_tat WHERE HOUR(dattat0) BETWEEN 0 AND 3") << 100;
        QTest::newRow("current just arrived")
            << "SELECT count(*) FROM reqtest_tat WHERE dattat0 >= " + now_sql + " - INTERVAL 2 HOUR" << 300;
        QTest::newRow("current in progress")
            << QByteArray("SELECT count(*) FROM reqtest_tat WHERE dattat2 = '' OR dattat3 = ''") << 100;
        QTest::newRow("current exactly at 1:00:00")
            << QByteArray("SELECT count(*) FROM reqtest_tat WHERE '1:00:00' IN (timdiff01, timdiff12, timdiff23)") << 3;
        // Strictly greater, so a record whose longest stage is exactly 1:00:00 belongs to the row
        // above and not here.
        QTest::newRow("current beyond 1:00:00") << "SELECT count(*) FROM reqtest_tat WHERE " + longest() + " > 3600" << 20;
        QTest::newRow("current beyond 10 hours") << "SELECT count(*) FROM reqtest_tat WHERE " + longest() + " > 36000" << 3;
    }

    void variety()
    {
        QFETCH(QByteArray, sql);
        QFETCH(int, at_least);
        const QByteArray v = value(sql);
        // The value itself is the failure message, showing how far the count fell short or that
        // the statement failed.
        QVERIFY2(v.toLongLong() >= at_least, v.constData());
    }
};

QUORVEL_TEST_MAIN(test_tatgen)
#include "test_tatgen.moc"
