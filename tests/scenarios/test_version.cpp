// The version a user sees is the one of debian/changelog, its one home: the
// main screen's text of the window started as `main` starts it and --version
// of the built program ("1.001~beta" shown as "1.001 beta"); the window names
// the launcher entry the package installs.
#include "tests/scenarios/scenario.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>

class TestVersion : public QObject {
    Q_OBJECT
private slots:
    void window_and_version_option_show_the_changelog_version()
    {
        QProcess parse;
        parse.start(QStringLiteral("dpkg-parsechangelog"), {QStringLiteral("-l"), QStringLiteral(QUORVEL_CHANGELOG),
                                                             QStringLiteral("-S"), QStringLiteral("Version")});
        QVERIFY(parse.waitForFinished(30000));
        QCOMPARE(parse.exitCode(), 0);
        const QString changelog = QString::fromUtf8(parse.readAllStandardOutput()).trimmed();
        QVERIFY2(QRegularExpression(QStringLiteral("^[0-9]+(\\.[0-9]+)*(~[a-z][a-z0-9]*)?$")).match(changelog).hasMatch(),
                 qPrintable(changelog));
        const QString shown = QString(changelog).replace(QLatin1Char('~'), QLatin1Char(' '));

        QProcess program;
        program.start(QStringLiteral(QUORVEL_BINARY), {QStringLiteral("--version")});
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(QString::fromLocal8Bit(program.readAllStandardOutput()), QStringLiteral("quorvel ") + shown + '\n');

        scenario::run([shown] {
            QCOMPARE(scenario::text_containing(QStringLiteral("Quorvel V")), QStringLiteral("Quorvel V ") + shown);
            const QString entry = QGuiApplication::desktopFileName() + QStringLiteral(".desktop");
            QVERIFY2(QFileInfo::exists(QStringLiteral(QUORVEL_PACKAGING "/") + entry), qPrintable(entry));
        });
    }
};

QUORVEL_TEST_MAIN(TestVersion)
#include "test_version.moc"
