#pragma once
// The peer of tests/support/fake-server.py, run for one test: it speaks only
// the first packets of the protocol and records what it receives.
#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>

struct fake_server {
    QProcess process;
    QString record_path;
    QByteArray port;

    // mode: "switch", "greeting" or "trickle" (see the script); what it
    // receives goes to record_path. False when it did not start.
    bool start(const QString &mode, const QString &record)
    {
        record_path = record;
        QFile::remove(record_path);
        process.start(QStringLiteral("python3"), {QStringLiteral(QUORVEL_FAKE_SERVER), mode, record_path});
        if (!process.waitForStarted(10000) || !process.waitForReadyRead(10000))
            return false;
        port = process.readLine().trimmed();
        return port.toInt() > 0;
    }
    QByteArray server() const { return "127.0.0.1:" + port; }
    QByteArray received() const
    {
        QFile f(record_path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    ~fake_server()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
};
