// The program's command line, run as its own process without a display: a
// window opened by mistake fails at once on the xcb platform with no display.
#include "res/strings.h"
#include "shell/cmdline.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

class TestCmdline : public QObject {
    Q_OBJECT
private slots:
    void exit_status_and_output_data();
    void exit_status_and_output();
    void version_is_the_window_text();
    void report_without_a_server();
};

void TestCmdline::exit_status_and_output_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");  // regular expression, whole output
    QTest::addColumn<QString>("err");

    const QString version = program_version_line() + QLatin1Char('\n');
    const QString help = QStringLiteral("Usage: quorvel \\[OPTION\\]\n(.|\n)*--help +show this help and exit\n"
                                        "(.|\n)*--version +show the version and exit\n(.|\n)*");
    const QString try_help = QStringLiteral("\nTry 'quorvel --help'.\n");

    QTest::newRow("--version") << QStringList{"--version"} << 0 << QRegularExpression::escape(version) << "";
    QTest::newRow("--help") << QStringList{"--help"} << 0 << help << "";
    QTest::newRow("-h") << QStringList{"-h"} << 0 << help << "";
    QTest::newRow("help before version") << QStringList{"--help", "--version"} << 0 << help << "";
    QTest::newRow("with Qt's options") << QStringList{"-platform", "xcb", "-reverse", "--version"} << 0
                                       << QRegularExpression::escape(version) << "";
    QTest::newRow("unknown long option") << QStringList{"--frobnicate"} << 2 << ""
                                         << "quorvel: unknown option '--frobnicate'" + try_help;
    QTest::newRow("unknown after version") << QStringList{"--version", "-x"} << 2 << ""
                                           << "quorvel: unknown option '-x'" + try_help;
    QTest::newRow("stray argument") << QStringList{"report.csv"} << 2 << ""
                                    << "quorvel: unexpected argument 'report.csv'" + try_help;
    QTest::newRow("value on a flag") << QStringList{"--version=2"} << 2 << ""
                                     << "quorvel: option '--version' takes no value" + try_help;
    QTest::newRow("report: no such day") << QStringList{"report", "--from", "31/02/2026", "--to", "28/02/2026"} << 2
                                         << "" << "quorvel report: --from needs a date DD/MM/YYYY, not '31/02/2026'\n";
    QTest::newRow("report: no To") << QStringList{"report", "--from", "01/02/2026"} << 2 << ""
                                   << "quorvel report: --to needs a date DD/MM/YYYY, not ''\n";
    QTest::newRow("report: other view") << QStringList{"report", "--from", "01/02/2026", "--to", "28/02/2026", "--by", "day"}
                                        << 2 << "" << "quorvel report: --by takes hour or test, not 'day'\n";
    QTest::newRow("report: help") << QStringList{"report", "--help"} << 0
                                  << "Usage: quorvel report \\[--from DD/MM/YYYY\\](.|\n)*" << "";
}

void TestCmdline::exit_status_and_output()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(QUORVEL_BINARY), arguments);
    QVERIFY(process.waitForFinished(30000));
    const QString stdout_text = QString::fromLocal8Bit(process.readAllStandardOutput());
    const QString stderr_text = QString::fromLocal8Bit(process.readAllStandardError());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), status);
    QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(out)).match(stdout_text).hasMatch(),
             qPrintable(stdout_text));
    QCOMPARE(stderr_text, err);
}

void TestCmdline::version_is_the_window_text()
{
    // The main screen's designed text carries the same version as --version.
    QCOMPARE(QStringLiteral("Quorvel V ") + program_version_line().section(QLatin1Char(' '), 1), resource_text(138));
}

// A refused connection is said on stderr with status 1; nothing on stdout.
void TestCmdline::report_without_a_server()
{
    QTemporaryDir home;
    QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("wquorvel"))));
    QFile settings(home.filePath(QStringLiteral("wquorvel/quorvel.conf")));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write("[wkvx]\nserver=127.0.0.1:1\ndbname=lab\nusername=reader\n");
    settings.close();
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(QUORVEL_BINARY), {"report", "--from", "01/11/2026", "--to", "30/11/2026"});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 1);
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
    const QString err = QString::fromLocal8Bit(process.readAllStandardError());
    QVERIFY2(err.startsWith(QStringLiteral("quorvel report: can't connect (")), qPrintable(err));
}

QUORVEL_TEST_MAIN(TestCmdline)
#include "test_cmdline.moc"
