#pragma once
// A MariaDB server of a test's own, run by scripts/db-server in a folder of its
// own: stopping, freezing or replicating it leaves the shared test server
// alone. Stopped (thawed first) when the object goes.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/types.h>

class private_server {
public:
    // In a temporary folder of its own, or in `dir` (made by db-server).
    private_server();
    explicit private_server(const QString &dir);
    ~private_server();
    private_server(const private_server &) = delete;
    private_server &operator=(const private_server &) = delete;

    // Started with a binary log (a primary); set before the first start.
    bool binlog = false;
    // A restart listens on the port of the first start (an address given in
    // settings stays true).
    bool same_port = false;

    bool valid() const;
    const QString &dir() const { return folder; }
    QByteArray socket() const;
    // The TCP port of the last start (empty before one) and 127.0.0.1:port.
    const QByteArray &port() const { return tcp_port; }
    QByteArray address() const;

    // db-server with these arguments (the folder added after the command when
    // none is given); false, with its output as a warning, when it fails.
    bool run(const QStringList &arguments);
    bool start();
    bool stop();
    // A replica of `primary` (started with binlog), replicating.
    bool start_replica_of(const private_server &primary);

    // The server process stopped (SIGSTOP) or let go on (SIGCONT).
    void freeze();
    void thaw();
    pid_t pid() const;

    // Statements (several allowed) on a root connection of their own through
    // the socket, never the session's; results dropped.
    bool exec(const QByteArray &sql) const;

private:
    QTemporaryDir temporary;
    QString folder;
    QByteArray tcp_port;
    pid_t frozen = 0;
};
