// The command line's report CSVs on a generated month, byte for byte as the
// files in tests/shell/golden (made by the build before the report engine;
// the day views' days since written in ISO 8601): every view, alone and
// compared with the previous period. With
// QUORVEL_WRITE_GOLDEN set to a folder, the CSVs are written there instead.
#include "tests/support/programrun.h"
#include "tests/support/testsupport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

const QByteArray DATABASE = "quorvel_t_report_golden";

// Two months of finished tests before 2026-03-02 10:30: February whole and
// the January days before it (the comparison's period).
bool generate_and_load(const QString &out)
{
    QProcess gen;
    gen.start(QStringLiteral(QUORVEL_TATGEN),
              {"--historic", "60000", "--current", "10", "--days", "62", "--seed", "39", "--now",
               "2026-03-02 10:30:00", "--first-number", "1", "--out", out});
    if (!gen.waitForFinished(120000) || gen.exitStatus() != QProcess::NormalExit || gen.exitCode() != 0) {
        qWarning("tatgen failed: %s", gen.readAllStandardError().constData());
        return false;
    }
    QProcess client;
    client.setStandardInputFile(out + QStringLiteral("/load.sql"));
    client.start(QStringLiteral("mariadb"), {"--no-defaults", "--socket=" + QString::fromUtf8(test_server()),
                                             "-uroot", "--local-infile=1", QString::fromUtf8(DATABASE)});
    if (!client.waitForFinished(120000) || client.exitStatus() != QProcess::NormalExit || client.exitCode() != 0) {
        qWarning("loading failed: %s", client.readAllStandardError().constData());
        return false;
    }
    return true;
}

} // namespace

class TestReportGolden : public QObject {
    Q_OBJECT
    QTemporaryDir generated;

private slots:
    void initTestCase()
    {
        QVERIFY2(test_server_available(), "no test server (QUORVEL_TEST_SOCKET)");
        QVERIFY(create_tat_database(DATABASE));
        QVERIFY(generate_and_load(generated.path()));
    }

    void cleanupTestCase() { fixture_exec("DROP DATABASE IF EXISTS `" + DATABASE + "`;"); }

    void csv_as_before_data()
    {
        QTest::addColumn<QString>("by");
        QTest::addColumn<bool>("compare");
        for (const char *by : {"hour", "test", "day", "distribution"}) {
            QTest::newRow(by) << QString::fromLatin1(by) << false;
            QTest::newRow((QByteArray(by) + " compared").constData()) << QString::fromLatin1(by) << true;
        }
    }

    void csv_as_before()
    {
        QFETCH(QString, by);
        QFETCH(bool, compare);
        QStringList arguments{"report", "--from", "01/02/2026", "--to", "28/02/2026", "--by", by};
        if (compare)
            arguments << "--compare";
        const program_run run = run_program(test_connection(DATABASE), arguments);
        QVERIFY2(run.status == 0, qPrintable(run.err));
        const QString name = QStringLiteral("report-%1%2.csv").arg(by, compare ? "-compared" : "");
        const QByteArray write_to = qgetenv("QUORVEL_WRITE_GOLDEN");
        if (!write_to.isEmpty()) {
            QFile out(QString::fromLocal8Bit(write_to) + QStringLiteral("/") + name);
            QVERIFY(out.open(QIODevice::WriteOnly) && out.write(run.out) == run.out.size());
            return;
        }
        QFile golden(QStringLiteral(QUORVEL_GOLDEN "/") + name);
        QVERIFY2(golden.open(QIODevice::ReadOnly), qPrintable(golden.fileName()));
        const QByteArray expected = golden.readAll();
        QVERIFY2(run.out.size() > 200, run.out.constData());
        if (run.out != expected) {
            // The first line that differs, to say where.
            const QList<QByteArray> got = run.out.split('\n'), want = expected.split('\n');
            for (qsizetype i = 0; i < qMax(got.size(), want.size()); ++i) {
                const QByteArray g = i < got.size() ? got[i] : "<none>", w = i < want.size() ? want[i] : "<none>";
                if (g != w)
                    QFAIL(qPrintable(QStringLiteral("line %1: got %2, golden %3")
                                         .arg(i + 1)
                                         .arg(QString::fromUtf8(g), QString::fromUtf8(w))));
            }
        }
        QCOMPARE(run.out, expected);
    }
};

QUORVEL_TEST_MAIN(TestReportGolden)
#include "test_reportgolden.moc"
