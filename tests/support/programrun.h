#pragma once
// The built program (QUORVEL_BINARY, given by the test's target) run as its own
// process without a display, with a settings file of the given text in a
// settings folder of its own: a window opened by mistake fails at once.
#include "tests/support/testsupport.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// What a run of the program gave (status -1: it did not end by itself).
struct program_run {
    int status = -1;
    QByteArray out;
    QString err;
};

// standard_output: a file the program's standard output goes to (run.out is
// then empty).
inline program_run run_program(const QByteArray &settings_text, const QStringList &arguments,
                               const QString &standard_output = QString())
{
    program_run run;
    QTemporaryDir home;
    if (!QDir().mkpath(home.filePath(QStringLiteral("wquorvel"))))
        return run;
    QFile settings(home.filePath(QStringLiteral("wquorvel/quorvel.conf")));
    if (!settings.open(QIODevice::WriteOnly) || settings.write(settings_text) != settings_text.size())
        return run;
    settings.close();
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    process.setProcessEnvironment(environment);
    if (!standard_output.isEmpty())
        process.setStandardOutputFile(standard_output);
    process.start(QStringLiteral(QUORVEL_BINARY), arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.status = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

// The connection section for a database of the test server, as root.
inline QByteArray test_connection(const QByteArray &database)
{
    return "[wkvx]\nserver=" + test_server() + "\ndbname=" + database + "\nusername=root\n";
}
