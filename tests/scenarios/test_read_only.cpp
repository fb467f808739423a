// What the server sees of a session that only reads: connect, the counts, a
// raw grid's pages (a clear of cells on it included), a report. The tables
// are only read, so no transaction statement goes out, empty or not.
#include "tests/scenarios/scenario.h"

#include "gridview/gridctrl.h"

#include <QDate>
#include <QRegularExpression>
#include <QtTest>

namespace {
const QByteArray DATABASE = "quorvel_scenario_read_only";
const QByteArray USER = "scenario_read_only";
const QByteArray PASSWORD = "read-only-reader-1";

QList<QByteArray> record(int id, const QByteArray &time)
{
    const QByteArray stamp = QDate::currentDate().toString(Qt::ISODate).toLatin1() + ' ' + time;
    return {QByteArray::number(id), "O" + QByteArray::number(id), "S" + QByteArray::number(id), "GLU",
            stamp, "0:10:00", stamp, "0:05:00", stamp, "0:05:00", stamp, "0:05:00", stamp,
            "1:00:00", "1:00:00", "1:00:00", "1:00:00"};
}

// Statements that open, end or shape a transaction.
bool transaction_statement(const QString &statement)
{
    static const QRegularExpression kind(
        QStringLiteral("^\\s*(START\\s+TRANSACTION|BEGIN|COMMIT|ROLLBACK|SET\\s+(SESSION\\s+)?AUTOCOMMIT|"
                       "SET\\s+(SESSION\\s+)?TRANSACTION)"),
        QRegularExpression::CaseInsensitiveOption);
    return kind.match(statement).hasMatch();
}

// START TRANSACTION directly followed by COMMIT: a pair around nothing.
int empty_pairs(const QStringList &statements)
{
    int pairs = 0;
    for (qsizetype i = 0; i + 1 < statements.size(); ++i)
        if (statements[i].trimmed().startsWith(QLatin1String("START TRANSACTION"), Qt::CaseInsensitive) &&
            statements[i + 1].trimmed().startsWith(QLatin1String("COMMIT"), Qt::CaseInsensitive))
            ++pairs;
    return pairs;
}
} // namespace

class TestReadOnly : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!test_server_available())
            QSKIP("no test server (QUORVEL_TEST_SOCKET)");
        QVERIFY(create_tat_database(DATABASE));
        QVERIFY(insert_rows(DATABASE, "hreqtest_tat",
                            {record(1, "08:00:00"), record(2, "08:30:00"), record(3, "09:00:00")}));
        QVERIFY(insert_rows(DATABASE, "reqtest_tat", {record(4, "10:00:00").mid(1)})); // no numhistoric
        QVERIFY(scenario::create_reader(DATABASE, USER, PASSWORD));
        QVERIFY(scenario::write_settings(DATABASE, USER, PASSWORD));
        QVERIFY(scenario::log_statements());
    }

    void a_session_of_reads_sends_no_transaction()
    {
        scenario::run([] {
            QVERIFY(scenario::connect());

            // The historic grid: its count and first page; then three cells
            // of a row cleared by the Delete key.
            QVERIFY(scenario::click_text(QStringLiteral("Hreqtest (raw datas)")));
            QVERIFY(scenario::wait_until([] { return scenario::grid() && scenario::cell(1, 2) == QStringLiteral("O1"); }));
            QVERIFY(scenario::click_cell(2, 3));
            QVERIFY(scenario::click_cell(2, 5, Qt::ShiftModifier));
            scenario::key(Qt::Key_Delete);
            scenario::key(Qt::Key_Escape);
            QVERIFY(scenario::wait_until([] { return scenario::texts().contains(QStringLiteral("Date range report")); }));

            // The report of the default range.
            QVERIFY(scenario::click_text(QStringLiteral("Date range report")));
            QVERIFY(scenario::wait_until([] { return scenario::grid() != nullptr; }));
            QVERIFY(scenario::click_text(QStringLiteral("GO")));
            QVERIFY(scenario::wait_until([] {
                return !scenario::statements(USER).filter(QStringLiteral("FROM hreqtest_tat WHERE dattat0")).isEmpty();
            }));
            scenario::key(Qt::Key_Escape);

            const QStringList seen = scenario::statements(USER);
            QVERIFY2(!seen.filter(QStringLiteral("FROM hreqtest_tat")).isEmpty(), qPrintable(seen.join('\n')));
            QCOMPARE(empty_pairs(seen), 0);
            QStringList found;
            for (const QString &statement : seen)
                if (transaction_statement(statement))
                    found << statement;
            QVERIFY2(found.isEmpty(), qPrintable(found.join('\n')));
        });
    }
};

QUORVEL_TEST_MAIN(TestReadOnly)
#include "test_read_only.moc"
