// The local copy against the real server: built equal to the table, kept in
// step after inserts, deletes and updates, its checksums equal to the
// server's, dropped on a lost connection (everything then on the server),
// and its settings.
#include "db/localcopy.h"
#include "db/rowcache.h"
#include "db/session.h"
#include "db/session_run.h"
#include "db/sqlbuild.h"
#include "kit/text.h"
#include "tests/support/cutproxy.h"
#include "tests/support/deadline.h"
#include "tests/support/fakeserver.h"
#include "tests/support/testsupport.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <map>

Q_DECLARE_METATYPE(local_copy_state)
Q_DECLARE_METATYPE(local_copy_mode)

namespace {

struct rows_read {
    QList<QList<QByteArray>> rows;
};
int keep_row(void *user_data, int n, char **values)
{
    QList<QByteArray> row;
    for (int i = 0; i < n; ++i)
        row << QByteArray(values[i]);
    static_cast<rows_read *>(user_data)->rows << row;
    return 0;
}

QList<QList<QByteArray>> select_rows(const QByteArray &statement)
{
    rows_read r;
    const db_result result = db_execute(statement, keep_row, &r);
    if (!result.done())
        qWarning("%s: %s", statement.constData(), qPrintable(result.reason));
    return r.rows;
}

// Runs the event loop until the copy's state is s (false after ms).
bool wait_state(local_copy_state s, int ms = 20000)
{
    QElapsedTimer clock;
    clock.start();
    while (local_copy_state_now() != s) {
        if (clock.elapsed() > ms)
            return false;
        QTest::qWait(5);
    }
    return true;
}

// Whether the copy was building at some moment since reset (a listener sees
// every change; a look now and then may miss a short build).
bool building_seen = false;
void watch_building()
{
    static const bool added = (add_local_copy_listener([] {
                                   if (local_copy_state_now() == local_copy_state::building)
                                       building_seen = true;
                               }),
                               true);
    Q_UNUSED(added);
    building_seen = false;
}
bool wait_building(int ms = 20000)
{
    QElapsedTimer clock;
    clock.start();
    while (!building_seen && clock.elapsed() < ms)
        QTest::qWait(5);
    return building_seen;
}

int32_t seconds_of(const QByteArray &text)
{
    int64_t s = 0;
    return duration_seconds(text, &s) && s <= INT32_MAX ? int32_t(s) : COPY_NO_SECONDS;
}

// Every record of the copy in step against the server's rows, field by
// field, and the per-range counts; empty when equal, else the first
// difference.
QString compare_with_server()
{
    const copy_snapshot copy = local_copy_in_step();
    const QList<QList<QByteArray>> rows = select_rows("SELECT " + sql_copy_columns() +
                                                      " FROM hreqtest_tat ORDER BY numhistoric");
    if (copy.records() != uint64_t(rows.size()))
        return QStringLiteral("%1 records held, %2 on the server").arg(copy.records()).arg(rows.size());
    std::map<QByteArray, uint32_t> tube_code;
    std::map<uint32_t, QByteArray> tube_text;
    std::map<int64_t, uint64_t> range_count;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QList<QByteArray> &row = rows[i];
        const copy_record r = copy.at(uint64_t(i));
        const QString at = QStringLiteral("record %1 (key %2): ").arg(i).arg(QString::fromLatin1(row[0]));
        if (r.key != row[0].toLongLong())
            return at + QStringLiteral("key %1").arg(r.key);
        if (copy.test_code_text(r.test_code) != row[2])
            return at + QStringLiteral("codtest ") + QString::fromUtf8(copy.test_code_text(r.test_code));
        // Equal tubes, equal codes; other tubes, other codes.
        const auto [t, fresh] = tube_code.emplace(row[1], r.tube);
        if (t->second != r.tube)
            return at + QStringLiteral("codsid's code differs for one text");
        if (fresh && !tube_text.emplace(r.tube, row[1]).second)
            return at + QStringLiteral("codsid's code is another text's");
        for (int k = 0; k < 4; ++k) {
            if (r.durations[k] != seconds_of(row[4 + k]))
                return at + QStringLiteral("duration %1: %2").arg(k).arg(r.durations[k]);
            if (r.thresholds[k] != seconds_of(row[8 + k]))
                return at + QStringLiteral("threshold %1: %2").arg(k).arg(r.thresholds[k]);
        }
        ++range_count[r.key / COPY_RANGE_KEYS];
    }
    for (const copy_range_sum &s : copy.range_sums())
        if (s.count != range_count[s.range])
            return QStringLiteral("range %1 counts %2, holds %3").arg(s.range).arg(s.count).arg(range_count[s.range]);
    return QString();
}

// n generated records, keys 7 apart from 7 (over several ranges), with
// NULLs, empty and malformed durations, texts beyond ASCII.
bool fill(const QByteArray &database, int n, int step = 7)
{
    return fixture_exec("USE " + database + "; DELETE FROM hreqtest_tat; INSERT INTO hreqtest_tat "
                        "(numhistoric,codoid,codsid,codtest,dattat0,timdiff01,timdiff12,timdiff23,timdiff34,"
                        "timthresholdT0,timthresholdT1,timthresholdT2,timthresholdT3) SELECT seq*" +
                        QByteArray::number(step) +
                        ", CONCAT('O',seq), IF(seq%11=0, CONCAT('\xc3\xa9tube', seq DIV 5), CONCAT('S', seq DIV 3)),"
                        " ELT(1+seq%6,'GLU','NA','K','CRP','TSH','\xe6\x97\xa5\xe6\x9c\xac'),"
                        " IF(seq%97=0, NULL, CONCAT('2026-03-', LPAD(1+seq%28,2,'0'),' ', LPAD(seq%24,2,'0'),':15:00')),"
                        " IF(seq%89=0, '', SEC_TO_TIME(seq%5000)), IF(seq%83=0, NULL, SEC_TO_TIME(seq%700)),"
                        " IF(seq%79=0, '1:2', SEC_TO_TIME(seq%9000)), IF(seq%73=0, 'x', SEC_TO_TIME(seq%300)),"
                        " '0:30:00', IF(seq%71=0, NULL, '1:00:00'), '', '0:05:00' FROM seq_1_to_" +
                        QByteArray::number(n));
}

} // namespace

class TestLocalCopy : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QUORVEL_OPEN_TEST_DATABASE("t_localcopy");
        set_local_copy_chunk_records(4000); // several statements for a small table
        set_local_copy_settings(local_copy_mode::on, LOCAL_COPY_MAX_DEFAULT);
    }
    void cleanup()
    {
        local_copy_drop();
        set_local_copy_settings(local_copy_mode::on, LOCAL_COPY_MAX_DEFAULT);
        if (!db_is_open())
            QVERIFY(connect_session("t_localcopy"));
    }

    // The server's checksum of a record and the program's from the texts it
    // reads are equal: NULL and '' told apart, texts beyond ASCII, a column
    // in another character set.
    void checksum_equals_server_data()
    {
        QTest::addColumn<QList<QByteArray>>("values"); // codsid, codtest, dattat0, 4 durations, 4 thresholds
        const QByteArray null;
        QTest::newRow("plain") << QList<QByteArray>{"S1", "GLU", "2026-03-01 10:00:00", "0:10:00", "0:20:00",
                                                    "1:00:00", "0:00:05", "0:30:00", "1:00:00", "", "0:05:00"};
        QTest::newRow("NULLs") << QList<QByteArray>{"S1", "GLU", null, null, "0:20:00", null, "",
                                                    null, null, null, null};
        QTest::newRow("empty texts") << QList<QByteArray>{"", "", "", "", "", "", "", "", "", "", ""};
        QTest::newRow("NULL where the other has empty") << QList<QByteArray>{"", "", null, "", "", "", "", "", "", "", ""};
        QTest::newRow("beyond ASCII") << QList<QByteArray>{"\xc3\xa9prouvette", "\xe6\x97\xa5\xe6\x9c\xac",
                                                           "2026-03-01 10:00:00", "\xc2\xb5", "0:20:00", "1:00:00",
                                                           "\xf0\x9f\x98\x80", "0:30:00", "", "", ""};
        QTest::newRow("separator and digits inside") << QList<QByteArray>{"a\x1f" "b", "12", "2026", "0", "1", "2",
                                                                          "3", "4", "5", "6", "7"};
    }
    void checksum_equals_server()
    {
        QFETCH(QList<QByteArray>, values);
        // codsid in latin1: the server's text is converted as the connection
        // receives it.
        QVERIFY(fixture_exec("DROP DATABASE IF EXISTS t_copysum; CREATE DATABASE t_copysum; USE t_copysum; "
                             "CREATE TABLE hreqtest_tat (numhistoric INT PRIMARY KEY, codsid VARCHAR(20) CHARACTER SET "
                             "latin1, codtest VARCHAR(20), dattat0 VARCHAR(19), timdiff01 VARCHAR(16), timdiff12 "
                             "VARCHAR(16), timdiff23 VARCHAR(16), timdiff34 VARCHAR(16), timthresholdT0 VARCHAR(16), "
                             "timthresholdT1 VARCHAR(16), timthresholdT2 VARCHAR(16), timthresholdT3 VARCHAR(16)) "
                             "DEFAULT CHARSET=utf8mb4"));
        const bool latin1 = !values[0].contains('\xe6') && !values[0].contains('\xf0');
        if (!latin1)
            QVERIFY(fixture_exec("USE t_copysum; ALTER TABLE hreqtest_tat MODIFY codsid VARCHAR(20) CHARACTER SET utf8mb4"));
        QList<QByteArray> row{"123457"};
        row += values;
        QVERIFY(insert_rows("t_copysum", "hreqtest_tat", {row}));
        QVERIFY(connect_session("t_copysum"));
        QByteArray nulls;
        for (const QByteArray &name : sql_copy_columns().split(','))
            nulls += "," + name + " IS NULL";
        const QList<QList<QByteArray>> got =
            select_rows("SELECT " + sql_copy_columns() + nulls + "," + sql_copy_checksum() + " FROM hreqtest_tat");
        QCOMPARE(got.size(), 1);
        const QList<QByteArray> &r = got[0];
        QCOMPARE(r.size(), 25);
        copy_source_record c;
        c.key = r[0].toLongLong();
        const auto view = [&](int i) { return std::string_view(r[i].constData(), size_t(r[i].size())); };
        c.tube = view(1);
        c.null_tube = r[13] == "1";
        c.test_code = view(2);
        c.null_test_code = r[14] == "1";
        c.stamp = view(3);
        c.null_stamp = r[15] == "1";
        for (int k = 0; k < 4; ++k) {
            c.durations[k] = view(4 + k);
            c.null_durations[k] = r[16 + k] == "1";
            c.thresholds[k] = view(8 + k);
            c.null_thresholds[k] = r[20 + k] == "1";
        }
        for (int i = 1; i < 12; ++i)
            QCOMPARE(r[i], values[i - 1].isNull() ? QByteArray("") : values[i - 1]);
        QCOMPARE(QByteArray::number(qulonglong(local_copy_checksum(c))), r[24]);
        QVERIFY(connect_session("t_localcopy"));
    }

    // Built by key ranges on its own connection, in the background, equal
    // to the table record for record; then kept in step on F5 after inserts,
    // deletes and an update, and on a visit after inserts alone.
    void built_and_kept_in_step()
    {
        QVERIFY(fill("t_localcopy", 30000)); // keys 7..210000: ranges 0 to 3
        QVERIFY(connect_session("t_localcopy"));
        set_local_copy_settings(local_copy_mode::on, LOCAL_COPY_MAX_DEFAULT);
        const local_copy_figures before = local_copy_stats();
        static int notified = 0;
        notified = 0;
        static const bool counting = (add_local_copy_listener([] { ++notified; }), true);
        Q_UNUSED(counting);
        local_copy_start();
        QCOMPARE(local_copy_in_step().empty(), true); // nothing served while it is read
        QVERIFY(wait_state(local_copy_state::building));
        QVERIFY(local_copy_text().startsWith(QStringLiteral("Local copy: ")));
        QVERIFY(wait_state(local_copy_state::in_step));
        QVERIFY(notified >= 2);
        QCOMPARE(local_copy_text(), QString());
        QCOMPARE(local_copy_progress(), 100);
        const local_copy_figures built = local_copy_stats();
        QVERIFY(built.statements - before.statements >= 30000 / 4000); // by key ranges
        QCOMPARE(compare_with_server(), QString());
        // The session stayed free: its own statements are unaffected.
        QCOMPARE(select_rows("SELECT count(*) FROM hreqtest_tat").value(0).value(0), QByteArray("30000"));

        // Nothing changed: F5 reads no range again (the sums are equal).
        const uint64_t generation = local_copy_generation();
        local_copy_bring_in_step(true);
        QCOMPARE(local_copy_state_now(), local_copy_state::checking);
        QVERIFY(local_copy_in_step().empty());
        QVERIFY(wait_state(local_copy_state::in_step));
        QVERIFY(local_copy_generation() > generation);
        QCOMPARE(local_copy_stats().ranges_read_again, built.ranges_read_again);

        // While the window is open: inserts above and in a gap, deletes, an
        // update; F5 finds them all.
        QVERIFY(fixture_exec("USE t_localcopy; "
                             "INSERT INTO hreqtest_tat (numhistoric,codsid,codtest,timdiff01) VALUES "
                             "(300000,'N1','NEW','0:01:00'),(300001,'N2','NEW',NULL),(70001,'GAP','K','0:00:09'); "
                             "DELETE FROM hreqtest_tat WHERE numhistoric IN (14, 140000, 140007); "
                             "UPDATE hreqtest_tat SET timdiff12='9:59:59', codtest='CHG' WHERE numhistoric=210000"));
        local_copy_bring_in_step(true);
        QVERIFY(wait_state(local_copy_state::in_step));
        QCOMPARE(compare_with_server(), QString());
        // Ranges 0 (a delete), 1 (an insert), 2 (deletes), 3 (the update).
        QCOMPARE(local_copy_stats().ranges_read_again - built.ranges_read_again, uint64_t(4));

        // A visit reads only what was added above the largest key.
        QVERIFY(fixture_exec("USE t_localcopy; INSERT INTO hreqtest_tat (numhistoric,codsid,codtest) VALUES "
                             "(300002,'N3','NEW')"));
        const uint64_t read_before = local_copy_stats().records_read;
        local_copy_bring_in_step(false);
        QVERIFY(wait_state(local_copy_state::in_step));
        QCOMPARE(local_copy_stats().records_read - read_before, uint64_t(1));
        QCOMPARE(compare_with_server(), QString());

        // Disconnect drops it.
        db_close();
        QCOMPARE(local_copy_state_now(), local_copy_state::none);
        QVERIFY(local_copy_in_step().empty());
    }

    // A setting decides whether a copy is made: off, auto under and at its
    // threshold, above local_copy_max (said on the main screen).
    void settings_decide_data()
    {
        QTest::addColumn<local_copy_mode>("mode");
        QTest::addColumn<int>("records");
        QTest::addColumn<qint64>("max");
        QTest::addColumn<local_copy_state>("state");
        QTest::addColumn<QString>("text");
        QTest::newRow("off") << local_copy_mode::off << 300 << qint64(LOCAL_COPY_MAX_DEFAULT) << local_copy_state::none
                             << QString();
        QTest::newRow("on, a small table") << local_copy_mode::on << 300 << qint64(LOCAL_COPY_MAX_DEFAULT)
                                           << local_copy_state::in_step << QString();
        QTest::newRow("auto, under the threshold") << local_copy_mode::automatic << int(LOCAL_COPY_AUTO_RECORDS - 1)
                                                   << qint64(LOCAL_COPY_MAX_DEFAULT) << local_copy_state::none << QString();
        QTest::newRow("auto, at the threshold") << local_copy_mode::automatic << int(LOCAL_COPY_AUTO_RECORDS)
                                                << qint64(LOCAL_COPY_MAX_DEFAULT) << local_copy_state::in_step << QString();
        QTest::newRow("above local_copy_max")
            << local_copy_mode::on << 300 << qint64(299) << local_copy_state::none
            << QStringLiteral("Local copy: off, more than 299 records (local_copy_max)");
        QTest::newRow("at local_copy_max") << local_copy_mode::on << 300 << qint64(300) << local_copy_state::in_step
                                           << QString();
    }
    void settings_decide()
    {
        QFETCH(local_copy_mode, mode);
        QFETCH(int, records);
        QFETCH(qint64, max);
        QFETCH(local_copy_state, state);
        QFETCH(QString, text);
        QVERIFY(fill("t_localcopy", records, 1));
        set_local_copy_chunk_records(records > 100000 ? 0 : 4000);
        set_local_copy_settings(mode, max);
        const uint64_t statements = local_copy_stats().statements;
        local_copy_start();
        // Decided once counted: in step, or none with no more statements.
        QElapsedTimer clock;
        clock.start();
        while (local_copy_state_now() != state || local_copy_stats().statements == statements ||
               (state == local_copy_state::none && local_copy_text() != text)) {
            if (mode == local_copy_mode::off || clock.elapsed() > 30000)
                break;
            QTest::qWait(5);
        }
        if (state == local_copy_state::none)
            QTest::qWait(200); // nothing more comes
        set_local_copy_chunk_records(4000);
        QCOMPARE(local_copy_state_now(), state);
        QCOMPARE(local_copy_text(), text);
        if (mode == local_copy_mode::off)
            QCOMPARE(local_copy_stats().statements, statements);
        if (state == local_copy_state::in_step)
            QCOMPARE(local_copy_in_step().records(), uint64_t(records));
        // A change of the settings drops it.
        set_local_copy_settings(local_copy_mode::off, max);
        QCOMPARE(local_copy_state_now(), local_copy_state::none);
        QCOMPARE(local_copy_text(), QString());
    }

    // The copy's connection lost while it is built: none, nothing served,
    // and the session (a count, the historic view) reads the server as before.
    void lost_while_building()
    {
        if (qEnvironmentVariableIsEmpty("QUORVEL_TEST_PORT"))
            QSKIP("no TCP port of the test server");
        QVERIFY(fill("t_localcopy", 20000));
        cut_proxy proxy;
        // The session's connection passes; the copy's is cut within its rows.
        QVERIFY(proxy.start("127.0.0.1:" + qgetenv("QUORVEL_TEST_PORT"),
                            {QStringLiteral("cut-later"), QStringLiteral("300000")}));
        db_connect_options options;
        options.keepalive = 0;
        QVERIFY2(db_connect(proxy.server(), "t_localcopy", "root", "", options) == 0, qPrintable(last_error_text()));
        const deadline guard(20000, proxy.killer());
        watch_building();
        local_copy_start();
        QVERIFY(wait_building());
        QVERIFY(proxy.wait_for("cut 2", 10000));
        QVERIFY(wait_state(local_copy_state::none, 10000));
        QVERIFY(local_copy_in_step().empty());
        QCOMPARE(local_copy_text(), QString());
        QCOMPARE(db_connection_state(), CONNECTION_OPEN);
        QCOMPARE(select_rows("SELECT count(*) FROM hreqtest_tat").value(0).value(0), QByteArray("20000"));
        QCOMPARE(table_view_refresh(TABLE_HISTORIC), 20000);
        // More than the copy's connection got before its cut, on the session's
        // own, unharmed by the failure of the other's (TLS errors are kept
        // per thread), without a reconnection.
        const unsigned long session_id = db_connection_id();
        QCOMPARE(select_rows("SELECT a.numhistoric, a.codsid, a.dattat0 FROM hreqtest_tat a, seq_1_to_5 b").size(), 100000);
        QCOMPARE(db_connection_id(), session_id);
        db_close();
    }

    // The copy's connection waits no longer than the session's bounds: a
    // connect that is never answered (connect_timeout), rows that trickle
    // without a complete one (timeout); then none, the session unharmed.
    void bounded_waits_data()
    {
        QTest::addColumn<QStringList>("mode");
        QTest::addColumn<bool>("builds");
        QTest::newRow("never answered") << QStringList{QStringLiteral("silent-later")} << false;
        QTest::newRow("rows trickling")
            << QStringList{QStringLiteral("trickle-later"), QStringLiteral("200000"), QStringLiteral("0.5")} << true;
    }
    void bounded_waits()
    {
        QFETCH(QStringList, mode);
        QFETCH(bool, builds);
        if (qEnvironmentVariableIsEmpty("QUORVEL_TEST_PORT"))
            QSKIP("no TCP port of the test server");
        QVERIFY(fill("t_localcopy", 20000));
        cut_proxy proxy;
        QVERIFY(proxy.start("127.0.0.1:" + qgetenv("QUORVEL_TEST_PORT"), mode));
        db_connect_options options;
        options.keepalive = 0;
        options.connect_timeout = 2;
        options.read_timeout = options.write_timeout = 2;
        QVERIFY2(db_connect(proxy.server(), "t_localcopy", "root", "", options) == 0, qPrintable(last_error_text()));
        const deadline guard(15000, proxy.killer()); // a broken bound fails below, not by a hang
        const uint64_t failures = local_copy_stats().failures;
        QElapsedTimer clock;
        clock.start();
        watch_building();
        local_copy_start();
        if (builds)
            QVERIFY(wait_building());
        QVERIFY(proxy.wait_for("accepted 2", 5000));
        while (local_copy_stats().failures == failures && clock.elapsed() < 12000)
            QTest::qWait(20);
        QCOMPARE(local_copy_stats().failures, failures + 1);
        QVERIFY2(clock.elapsed() >= 1900 && clock.elapsed() < 6000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(local_copy_state_now(), local_copy_state::none);
        QCOMPARE(db_connection_state(), CONNECTION_OPEN);
        QCOMPARE(select_rows("SELECT count(*) FROM hreqtest_tat").value(0).value(0), QByteArray("20000"));
        db_close();
    }

    // Where TLS is required, the copy's connection sends nothing, not even
    // the user name, to a server that offers no TLS (here its connection is
    // diverted to one while the session's reached the real, encrypted one).
    void nothing_sent_before_tls()
    {
        if (qEnvironmentVariableIsEmpty("QUORVEL_TEST_PORT"))
            QSKIP("no TCP port of the test server");
        QTemporaryDir temp;
        fake_server fake;
        QVERIFY(fake.start(QStringLiteral("switch"), temp.filePath(QStringLiteral("received"))));
        cut_proxy proxy;
        QVERIFY(proxy.start("127.0.0.1:" + qgetenv("QUORVEL_TEST_PORT"),
                            {QStringLiteral("divert-later"), QString::fromUtf8(fake.server())}));
        QVERIFY(fill("t_localcopy", 300));
        db_connect_options options;
        options.keepalive = 0;
        options.tls = TLS_REQUIRED;
        options.connect_timeout = 5;
        QVERIFY2(db_connect(proxy.server(), "t_localcopy", "root", "", options) == 0, qPrintable(last_error_text()));
        QVERIFY(db_encryption());
        const uint64_t failures = local_copy_stats().failures;
        local_copy_start();
        QVERIFY(proxy.wait_for("accepted 2", 5000));
        QTRY_VERIFY_WITH_TIMEOUT(local_copy_stats().failures == failures + 1, 8000);
        QCOMPARE(local_copy_state_now(), local_copy_state::none);
        QTest::qWait(100);
        QVERIFY2(fake.received().isEmpty(), fake.received().toHex().constData());
        QCOMPARE(select_rows("SELECT count(*) FROM hreqtest_tat").value(0).value(0), QByteArray("300"));
        db_close();
    }

    // A statement cancelled (the session's connection cut here, to be opened
    // again by the next one) loses nothing of the copy: F5 brings it in step.
    void kept_after_a_cancel()
    {
        QVERIFY(fill("t_localcopy", 500));
        QVERIFY(connect_session("t_localcopy"));
        local_copy_start();
        QVERIFY(wait_state(local_copy_state::in_step));
        session_detail::shut_session_socket(); // as a cancel does
        QVERIFY(fixture_exec("USE t_localcopy; DELETE FROM hreqtest_tat WHERE numhistoric=14"));
        local_copy_bring_in_step(true);
        QVERIFY(wait_state(local_copy_state::in_step));
        QCOMPARE(compare_with_server(), QString());
    }

    // The copy's connection stays open from one check to the next; killed
    // meanwhile (an idle timeout), the next check opens a new one and the copy
    // is kept.
    void connection_kept_between_checks()
    {
        QVERIFY(fill("t_localcopy", 500));
        QVERIFY(connect_session("t_localcopy"));
        local_copy_start();
        QVERIFY(wait_state(local_copy_state::in_step));
        const local_copy_figures built = local_copy_stats();
        QVERIFY(fixture_exec("USE t_localcopy; INSERT INTO hreqtest_tat (numhistoric,codsid,codtest) VALUES "
                             "(900001,'K1','KEPT')"));
        local_copy_bring_in_step(false);
        QVERIFY(wait_state(local_copy_state::in_step));
        QCOMPARE(local_copy_stats().connections, built.connections);
        QCOMPARE(compare_with_server(), QString());

        // Kill the connections on the database but the session's and the
        // fixture's own: the copy's.
        QVERIFY(fixture_exec("USE t_localcopy; CREATE TABLE IF NOT EXISTS fixture_link (id BIGINT); "
                             "DELETE FROM fixture_link; INSERT INTO fixture_link VALUES (CONNECTION_ID())"));
        const QList<QList<QByteArray>> others =
            select_rows("SELECT ID FROM information_schema.PROCESSLIST WHERE DB='t_localcopy' AND ID<>"
                        "CONNECTION_ID() AND ID NOT IN (SELECT id FROM t_localcopy.fixture_link)");
        QVERIFY(!others.isEmpty());
        for (const QList<QByteArray> &row : others)
            QVERIFY(fixture_exec("KILL CONNECTION " + row.value(0)));
        QVERIFY(fixture_exec("USE t_localcopy; INSERT INTO hreqtest_tat (numhistoric,codsid,codtest) VALUES "
                             "(900002,'K2','KEPT')"));
        local_copy_bring_in_step(false);
        QVERIFY(wait_state(local_copy_state::in_step));
        QCOMPARE(local_copy_stats().connections, built.connections + 1);
        QCOMPARE(local_copy_stats().failures, built.failures);
        QCOMPARE(compare_with_server(), QString());
    }

    // The session's own connection lost (and opened again by the next
    // statement): the copy made through the lost one is dropped.
    void dropped_when_the_session_is_lost()
    {
        QVERIFY(fill("t_localcopy", 500));
        QVERIFY(connect_session("t_localcopy"));
        local_copy_start();
        QVERIFY(wait_state(local_copy_state::in_step));
        db_set_failure_prompt({});
        QVERIFY(fixture_exec("KILL CONNECTION " + QByteArray::number(qulonglong(db_connection_id()))));
        QTest::qWait(100);
        // The next statement finds it lost and opens it again.
        select_rows("SELECT 1");
        if (!db_is_open())
            QVERIFY(connect_session("t_localcopy"));
        QCOMPARE(local_copy_state_now(), local_copy_state::none);
        QVERIFY(local_copy_in_step().empty());
        QVERIFY(wait_state(local_copy_state::none, 100)); // and stays so
    }
};

QUORVEL_TEST_MAIN(TestLocalCopy)
#include "test_localcopy.moc"
