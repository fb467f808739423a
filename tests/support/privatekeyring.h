#pragma once
// A private session bus and keyring for the tests of the password stores: a
// bus daemon of its own (no service activation, so nothing else starts on
// it) and a Secret Service (the desktop's keyring daemon, its secrets part
// only, headless, unlocked with a password given on its standard input), both
// under a temporary folder and ended by the destructor. The environment of the
// test process points at the bus once start_bus() succeeded.
#include "kit/keyring.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <csignal>

class private_keyring {
public:
    ~private_keyring()
    {
        for (QProcess *p : {&m_keyring, &m_bus}) {
            if (p->state() == QProcess::NotRunning)
                continue;
            ::kill(pid_t(p->processId()), SIGCONT);
            p->kill();
            p->waitForFinished(5000);
        }
    }

    // Empty when the bus runs (and the environment names it), else the reason.
    QString start_bus()
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            return QStringLiteral("dbus-daemon is not installed (scripts/install-deps)");
        if (!m_dir.isValid())
            return QStringLiteral("no temporary folder");
        QFile config(m_dir.filePath(QStringLiteral("bus.conf")));
        if (!config.open(QIODevice::WriteOnly))
            return QStringLiteral("cannot write the bus configuration");
        config.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                     " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                     "<busconfig><type>session</type><listen>unix:path=" +
                     QFile::encodeName(m_dir.filePath(QStringLiteral("bus"))) +
                     "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                     "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                     "<allow own=\"*\"/></policy></busconfig>\n");
        config.close();
        m_bus.setProcessChannelMode(QProcess::SeparateChannels);
        m_bus.start(daemon, {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                             QStringLiteral("--print-address=1")});
        if (!m_bus.waitForStarted(5000))
            return QStringLiteral("dbus-daemon did not start");
        QByteArray address;
        QElapsedTimer waited;
        waited.start();
        while (!m_bus.canReadLine() && waited.elapsed() < 10000 && m_bus.state() == QProcess::Running)
            m_bus.waitForReadyRead(200);
        address = m_bus.readLine().trimmed();
        if (address.isEmpty())
            return QStringLiteral("dbus-daemon gave no address: ") + QString::fromLocal8Bit(m_bus.readAllStandardError());
        m_address = address;
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        return QString();
    }

    // Empty when the keyring answers on the bus, else the reason.
    QString start_keyring()
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
        if (daemon.isEmpty())
            return QStringLiteral("gnome-keyring-daemon is not installed (scripts/install-deps)");
        if (m_address.isEmpty())
            return QStringLiteral("no bus");
        const QString runtime = m_dir.filePath(QStringLiteral("run"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(m_address));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("HOME"), m_dir.path());
        m_keyring.setProcessEnvironment(env);
        m_keyring.setProcessChannelMode(QProcess::MergedChannels);
        m_keyring.start(daemon, {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                                 QStringLiteral("--components=secrets")});
        if (!m_keyring.waitForStarted(5000))
            return QStringLiteral("gnome-keyring-daemon did not start");
        m_keyring.write("unlock-the-test-keyring");
        m_keyring.waitForBytesWritten(5000);
        m_keyring.closeWriteChannel();
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 15000 && m_keyring.state() == QProcess::Running) {
            if (keyring_available())
                return QString();
            m_keyring.waitForFinished(100);
        }
        return QStringLiteral("the keyring did not appear on the bus: ") +
               QString::fromLocal8Bit(m_keyring.readAll());
    }

    // Ends the keyring daemon (the bus stays): no keyring is running.
    void stop_keyring()
    {
        ::kill(pid_t(m_keyring.processId()), SIGCONT);
        m_keyring.kill();
        m_keyring.waitForFinished(5000);
    }

    // Freezes or thaws the keyring daemon (SIGSTOP, SIGCONT); the destructor thaws.
    void freeze_keyring(bool frozen) { ::kill(pid_t(m_keyring.processId()), frozen ? SIGSTOP : SIGCONT); }
    void freeze_bus(bool frozen) { ::kill(pid_t(m_bus.processId()), frozen ? SIGSTOP : SIGCONT); }

private:
    QTemporaryDir m_dir;
    QProcess m_bus, m_keyring;
    QByteArray m_address;
};
