#pragma once
// The proxy of tests/support/cut-proxy.py, run for one test: it forwards to a
// server on loopback, then cuts or trickles after a number of bytes, or
// accepts and never answers; it tells what it did on its standard output.
#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <csignal>
#include <functional>
#include <sys/types.h>

struct cut_proxy {
    QProcess process;
    QByteArray port;
    QByteArray said; // its lines so far ("accepted 1", "cut 1", ...)

    // target: "127.0.0.1:port" or a socket path; mode and its arguments as
    // the script takes them ("cut", "100000"). False when it did not start.
    bool start(const QByteArray &target, const QStringList &mode)
    {
        process.start(QStringLiteral("python3"), QStringList{QStringLiteral(QUORVEL_CUT_PROXY),
                                                             QString::fromUtf8(target)} + mode);
        if (!process.waitForStarted(10000) || !process.waitForReadyRead(10000))
            return false;
        port = process.readLine().trimmed();
        return port.toInt() > 0;
    }
    QByteArray server() const { return "127.0.0.1:" + port; }
    // Everything said so far (reads what has arrived without waiting).
    const QByteArray &output()
    {
        process.waitForReadyRead(0);
        said += process.readAll();
        return said;
    }
    int accepted() { return int(output().count("accepted ")); }
    // Waits up to ms for the text to be said.
    bool wait_for(const QByteArray &text, int ms)
    {
        QElapsedTimer clock;
        clock.start();
        while (!output().contains(text)) {
            if (clock.elapsed() > ms)
                return false;
            process.waitForReadyRead(50);
        }
        return true;
    }
    // Ends the proxy from a deadline's thread: the connections through it
    // close, so a reading its bound failed to end ends all the same.
    std::function<void()> killer()
    {
        const qint64 pid = process.processId();
        return [pid] {
            if (pid > 0)
                ::kill(pid_t(pid), SIGKILL);
        };
    }
    ~cut_proxy()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
};
