// Encrypted connections and timeouts against real private servers: the test
// server (TLS with its own CA) and a second one of this test's own, started
// without TLS, which is also the one frozen with SIGSTOP.
#include "shell/connect.h"
#include "db/session.h"
#include "kit/platform.h"
#include "kit/settings.h"
#include "res/strings.h"
#include "shell/dbprompt.h"
#include "tests/support/deadline.h"
#include "tests/support/fakeserver.h"
#include "tests/support/testsupport.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <sys/types.h>

namespace {

// initTestCase creates this account with REQUIRE SSL, so the server refuses it over an unencrypted
// connection. The name is joined into SQL between single quotes without escaping, so it must hold
// no quote or backslash.
const QByteArray SSL_ACCOUNT = "q_tls_ssl";
// The tests look for this exact text in error messages, the log, the settings file and the bytes a
// peer received, so it must be distinctive enough not to turn up there by chance. It also goes
// unescaped into a quoted SQL string.
const QByteArray SSL_PASSWORD = "Tls-only 7;x";

// Row callback for db_execute; user_data must point to a QByteArray. Queries that use it put what
// they want in the second column, often after a dummy 1. With several rows the last one wins, and
// with no row the caller's initial value stays, which the tests use to prove that nothing arrived.
int keep_second_column(void *user_data, int column_count, char **values)
{
    if (column_count > 1)
        *static_cast<QByteArray *>(user_data) = values[1];
    return 0;
}

// The session's Ssl_cipher as the server sees it.
QByteArray session_cipher()
{
    QByteArray cipher = "<none>";
    if (!db_execute("SHOW SESSION STATUS LIKE 'Ssl_cipher'", keep_second_column, &cipher).done())
        return "<failed>";
    return cipher;
}

// Makes a self-signed CA that signed nothing on the test server, and returns the path of its
// certificate, or an empty array on failure. The -nodes option leaves the key without a
// passphrase, so openssl does not stop to ask for one.
QByteArray openssl_ca(const QString &folder)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"),
            {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "30", "-subj", "/CN=Some other CA",
             "-keyout", folder + "/other-key.pem", "-out", folder + "/other-ca.pem"});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QByteArray();
    return (folder + "/other-ca.pem").toUtf8();
}

// A second private server in this test's temporary folder.
struct other_server {
    QString dir;
    QByteArray socket, port;
    // Stays 0 until start() has read the pid file. It must be checked before signalling, because
    // kill() with pid 0 signals the caller's whole process group.
    pid_t pid = 0;
    // The mode of the last successful start command, so that a test can restart the server only
    // when it needs the other mode.
    bool tls = false;

    // Runs the server script to its end with a command and this folder as arguments; TLS is chosen
    // through the environment, not the command line. On failure the script's merged output goes to
    // the test log.
    bool run(const QString &command, bool tls)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QUORVEL_DB_TLS", tls ? "on" : "off");
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral(QUORVEL_DB_SERVER), {command, dir});
        // waitForFinished() also returns false when the script cannot be started, so a missing
        // script and a run of over five minutes both count as failure.
        const bool ok = p.waitForFinished(300000) && p.exitCode() == 0;
        if (!ok)
            qWarning("db-server %s: %s", qPrintable(command), p.readAll().constData());
        return ok;
    }
    // Starts the server, then learns its socket, port and process id from files in its folder. All
    // three are read again at each start, so callers must use these fields after a restart rather
    // than copies made before it.
    bool start(bool tls)
    {
        if (!run("start", tls))
            return false;
        this->tls = tls;
        QFile env(dir + "/env");
        if (!env.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray &line : env.readAll().split('\n')) {
            // The value is what follows the first '=': "export QUORVEL_TEST_PORT=3307" gives
            // "3307". Quotes would not be stripped.
            if (line.startsWith("export QUORVEL_TEST_SOCKET="))
                socket = line.mid(line.indexOf('=') + 1);
            if (line.startsWith("export QUORVEL_TEST_PORT="))
                port = line.mid(line.indexOf('=') + 1);
        }
        QFile pidfile(dir + "/mysqld.pid");
        if (!pidfile.open(QIODevice::ReadOnly))
            return false;
        // toInt() gives 0 for anything that is not a number, which the check below rejects.
        // Trimming drops the line end of the file.
        pid = pid_t(pidfile.readAll().trimmed().toInt());
        return pid > 0 && !socket.isEmpty();
    }
    // If stopping fails, nothing is started and the fields keep their old values.
    bool restart(bool tls) { return run("stop", tls) && start(tls); }
    void stop()
    {
        // A process held by SIGSTOP does not act on an ordinary termination request until it is
        // continued, so a server left frozen is resumed before the script is asked to stop it.
        if (pid > 0)
            ::kill(pid, SIGCONT);
        run("stop", false);
    }
};

// SIGSTOP takes effect some time after kill() returns: waits until every
// thread of the process shows as stopped.
bool stop_process(pid_t pid)
{
    if (::kill(pid, SIGSTOP) != 0)
        return false;
    // Linux keeps one folder per thread here, each with its own stat file holding that thread's
    // state.
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    // Up to 1000 rounds with a pause of 2 ms, so this gives up after a little over two seconds.
    for (int i = 0; i < 1000; ++i) {
        bool stopped = true;
        for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile stat(tasks.filePath(task + QStringLiteral("/stat")));
            const QByteArray line = stat.open(QIODevice::ReadOnly) ? stat.readAll() : QByteArray();
            // The state letter follows the command name, which stands in parentheses and may
            // itself contain spaces or parentheses, hence the search from the end. In "1234
            // (mysqld) T 1" the last ')' is at 12, so the state is read at 14.
            const qsizetype paren = line.lastIndexOf(')');
            // A thread that ended between the listing and the read leaves an empty line and paren
            // at -1; it is not held against the result.
            if (paren > 0 && line.mid(paren + 2, 1) != "T")
                stopped = false;
        }
        if (stopped)
            return true;
        QThread::msleep(2);
    }
    return false;
}

// Resumes a process stopped with SIGSTOP, however the test function ends.
struct continue_guard {
    pid_t pid;
    // A failing QVERIFY or QCOMPARE returns from the test function, which still runs this
    // destructor.
    ~continue_guard() { ::kill(pid, SIGCONT); }
};

} // namespace

class TestTls : public QObject {
    Q_OBJECT
    QTemporaryDir temp;
    other_server plain;
    // Paths as UTF-8, in the form db_connect_options takes: the test server's CA, an unrelated
    // one, and a folder holding the first.
    QByteArray ca, wrong_ca, ca_folder;
    // Texts of the message boxes shown since init(), in order.
    QStringList prompts;

private slots:
    void initTestCase()
    {
        install_database_prompt(); // the window's prompt: the cases count its boxes
        QVERIFY2(test_server_available(), "the private test server is not running");
        ca = qgetenv("QUORVEL_TEST_CA");
        QVERIFY2(!ca.isEmpty() && QFile::exists(QString::fromUtf8(ca)), "the test server has no TLS CA");
        QVERIFY(create_tat_database("t_tls"));
        // The server matches an account by host as well as name: a socket login comes from
        // localhost, a TCP login from 127.0.0.1. The tests use both ways, so both accounts are
        // needed.
        for (const char *host : {"localhost", "127.0.0.1"})
            QVERIFY(fixture_exec("CREATE OR REPLACE USER '" + SSL_ACCOUNT + "'@'" + host + "' IDENTIFIED BY '" +
                                 SSL_PASSWORD + "' REQUIRE SSL; GRANT SELECT ON t_tls.* TO '" + SSL_ACCOUNT +
                                 "'@'" + host + "'"));
        QVERIFY(temp.isValid());
        wrong_ca = openssl_ca(temp.path());
        QVERIFY2(!wrong_ca.isEmpty(), "openssl could not make a CA");
        // A CA folder: the CA under its subject-hash name.
        QVERIFY(QDir(temp.path()).mkdir("cas"));
        QVERIFY(QFile::copy(QString::fromUtf8(ca), temp.path() + "/cas/ca.pem"));
        // OpenSSL finds a CA in a folder by a file name made from the hash of its subject. The
        // copied ca.pem alone would not be found; rehash adds the link with that name.
        QVERIFY(QProcess::execute("openssl", {"rehash", temp.path() + "/cas"}) == 0);
        ca_folder = (temp.path() + "/cas").toUtf8();
        plain.dir = temp.path() + "/plain-db";
        QVERIFY2(plain.start(false), "the second private server did not start");
    }

    // The second server must be stopped here, while its folder still exists: it lives inside temp,
    // which is deleted with the test object.
    void cleanupTestCase()
    {
        db_close();
        plain.stop();
        fixture_exec("DROP USER IF EXISTS '" + SSL_ACCOUNT + "'@'localhost', '" + SSL_ACCOUNT + "'@'127.0.0.1'");
    }

    void init()
    {
        prompts.clear();
        // Each box is recorded and answered Ignore at once, so a failing statement neither waits
        // for a user nor gets retried by this answer.
        set_message_box_handler([this](const QString &text, unsigned) {
            prompts << text;
            return IDIGNORE;
        });
    }

    // The message box handler captures this object and connect_settings installs a modal one; both
    // are removed so that no row inherits them. The session is closed for the same reason.
    void cleanup()
    {
        set_message_box_handler({});
        set_modal_handler({});
        db_close();
    }

    void tls_modes_data()
    {
        QTest::addColumn<bool>("plain_server"); // the second server, without TLS
        QTest::addColumn<bool>("tcp");
        QTest::addColumn<bool>("ssl_account"); // the REQUIRE SSL account, else root
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("ca"); // "right", "wrong", "folder", "missing" or empty
        QTest::addColumn<QString>("error"); // expected part of the refusal; empty: connects
        QTest::addColumn<bool>("encrypted");
        const QString refused_tls = resource_text(STR_NO_ENCRYPTION_OFFERED);
        QTest::newRow("preferred, TCP") << false << true << false << int(TLS_PREFERRED) << "" << "" << true;
        QTest::newRow("preferred, socket") << false << false << false << int(TLS_PREFERRED) << "" << "" << true;
        // The server would refuse this account without TLS, so connecting at all already shows
        // that preferred used encryption.
        QTest::newRow("preferred, REQUIRE SSL account")
            << false << true << true << int(TLS_PREFERRED) << "" << "" << true;
        // The one row that connects unencrypted: preferred goes on without TLS when the server
        // offers none.
        QTest::newRow("preferred, server without TLS")
            << true << true << false << int(TLS_PREFERRED) << "" << "" << false;
        QTest::newRow("required, REQUIRE SSL account")
            << false << false << true << int(TLS_REQUIRED) << "" << "" << true;
        QTest::newRow("required, server without TLS")
            << true << true << false << int(TLS_REQUIRED) << "" << refused_tls << false;
        QTest::newRow("verify, right CA") << false << true << true << int(TLS_VERIFY) << "right" << "" << true;
        QTest::newRow("verify, CA folder") << false << true << false << int(TLS_VERIFY) << "folder" << "" << true;
        QTest::newRow("verify, wrong CA")
            << false << true << false << int(TLS_VERIFY) << "wrong" << "certificate checked against" << false;
        // An empty CA path under verify means the system's authorities. The test server's private
        // CA is not among them, so the refusal has to mention them.
        QTest::newRow("verify, the system's CAs")
            << false << true << false << int(TLS_VERIFY) << "" << resource_text(STR_SYSTEM_AUTHORITIES) << false;
        // The CA is the right one, so that the absence of TLS is the only reason left for
        // refusing.
        QTest::newRow("verify, server without TLS")
            << true << true << false << int(TLS_VERIFY) << "right" << refused_tls << false;
        QTest::newRow("verify, CA file missing")
            << false << true << false << int(TLS_VERIFY) << "missing" << "tls_ca" << false;
    }

    void tls_modes()
    {
        QFETCH(bool, plain_server);
        QFETCH(bool, tcp);
        QFETCH(bool, ssl_account);
        QFETCH(int, mode);
        QFETCH(QString, ca);
        QFETCH(QString, error);
        QFETCH(bool, encrypted);
        const QByteArray port = plain_server ? plain.port : qgetenv("QUORVEL_TEST_PORT");
        const QByteArray server = tcp ? "127.0.0.1:" + port : (plain_server ? plain.socket : test_server());
        db_connect_options options;
        options.tls = mode;
        // The fetched ca is a keyword that hides the member of the same name, hence this->ca. An
        // empty keyword leaves the path empty.
        options.tls_ca = ca == "right" ? this->ca
                         : ca == "wrong" ? wrong_ca
                         : ca == "folder" ? ca_folder
                         : ca == "missing" ? QByteArray("/nonexistent/ca.pem")
                                           : QByteArray();
        // The database and the account were created on the test server only, so the second server
        // is entered as root with no default database.
        const int rc = ssl_account ? db_connect(server, "t_tls", SSL_ACCOUNT, SSL_PASSWORD, options)
                                   : db_connect(server, plain_server ? "" : "t_tls", "root", "", options);
        if (!error.isEmpty()) {
            // A refusal must leave nothing behind: no open session and no encryption text, with
            // the reason in the last error.
            QCOMPARE(rc, -2);
            QCOMPARE(db_is_open(), 0);
            QVERIFY2(last_error_text().contains(error), qPrintable(last_error_text()));
            QVERIFY2(!last_error_text().contains(SSL_PASSWORD), "password in the message");
            QVERIFY(db_encryption_text().isEmpty());
            qInfo("refused: %s", qPrintable(last_error_text()));
            return;
        }
        QVERIFY2(rc == 0, qPrintable(last_error_text()));
        QString version, cipher;
        // The client's view is checked first, then compared with the cipher the server reports, so
        // a wrong claim by either side fails the row.
        QCOMPARE(db_encryption(&version, &cipher), encrypted);
        const QByteArray seen = session_cipher();
        if (encrypted) {
            QVERIFY2(!seen.isEmpty() && seen != "<none>" && seen != "<failed>", seen.constData());
            QCOMPARE(cipher.toUtf8(), seen);
            QVERIFY2(version.startsWith("TLSv1."), qPrintable(version));
            // mid(4) drops "TLSv": "TLSv1.3" becomes "1.3" and the text shown says "TLS 1.3".
            QCOMPARE(db_encryption_text(), resource_text_arg(STR_ENCRYPTED, "TLS " + version.mid(4)));
            qInfo("Ssl_cipher %s, %s", seen.constData(), qPrintable(db_encryption_text()));
        } else {
            QCOMPARE(seen, QByteArray());
            QCOMPARE(db_encryption_text(), resource_text(STR_NOT_ENCRYPTED));
        }
        QVERIFY(prompts.isEmpty());
    }

    // A server that offers no TLS and asks for the password in clear text
    // (by a switch of method, or in its greeting) never gets it: under
    // required and verify nothing at all is sent, not even the user name;
    // under preferred the clear-text method is refused. The user is told why.
    void clear_text_never_unencrypted_data()
    {
        QTest::addColumn<QString>("peer");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("reason");
        for (const char *peer : {"switch", "greeting"}) {
            QTest::addRow("%s, preferred", peer) << peer << int(TLS_PREFERRED) << resource_text(STR_CLEAR_PASSWORD_REFUSED);
            QTest::addRow("%s, required", peer) << peer << int(TLS_REQUIRED) << resource_text(STR_NO_ENCRYPTION_OFFERED);
            QTest::addRow("%s, verify", peer) << peer << int(TLS_VERIFY) << resource_text(STR_NO_ENCRYPTION_OFFERED);
        }
        // A peer that offers TLS, then answers the client's TLS request in
        // clear or its handshake with junk: under required and verify, the
        // client's TLS request alone goes out, never the user name (the
        // library's own reason, whatever it is).
        for (const char *peer : {"tls-skip", "tls-fail"}) {
            QTest::addRow("%s, required", peer) << peer << int(TLS_REQUIRED) << QString();
            QTest::addRow("%s, verify", peer) << peer << int(TLS_VERIFY) << QString();
        }
    }

    void clear_text_never_unencrypted()
    {
        QFETCH(QString, peer);
        QFETCH(int, mode);
        QFETCH(QString, reason);
        fake_server fake;
        QVERIFY(fake.start(peer, temp.filePath("received")));
        db_connect_options options;
        options.tls = mode;
        options.tls_ca = mode == TLS_VERIFY ? ca : QByteArray();
        options.connect_timeout = 5;
        QCOMPARE(db_connect(fake.server(), "t_tls", SSL_ACCOUNT, SSL_PASSWORD, options), -2);
        if (reason.isEmpty())
            QVERIFY(!last_error_text().isEmpty());
        else
            QCOMPARE(last_error_text(), reason);
        const QByteArray received = fake.received();
        QVERIFY2(!received.contains(SSL_PASSWORD), received.toHex().constData());
        if (peer.startsWith(QLatin1String("tls-")))
            QVERIFY2(!received.contains(SSL_ACCOUNT), received.toHex().constData());
        else if (mode != TLS_PREFERRED)
            QVERIFY2(received.isEmpty(), received.toHex().constData());
        else
            QVERIFY2(received.contains(SSL_ACCOUNT), "the handshake answer did not arrive");
        QVERIFY(prompts.isEmpty());
    }

    // The connect command reads the tls and timeout settings; a malformed one
    // refuses to connect with a message saying which, never another mode.

    // Whether compress=auto compresses is decided from the server text alone
    // (nothing is resolved or contacted): never for a socket or loopback.
    void compress_decision_data()
    {
        QTest::addColumn<QByteArray>("server");
        QTest::addColumn<bool>("on_auto");
        QTest::newRow("socket file") << QByteArray("/run/mysqld/mysqld.sock") << false;
        QTest::newRow("default local socket") << QByteArray("") << false;
        QTest::newRow("localhost") << QByteArray("localhost") << false;
        QTest::newRow("LocalHost with a port") << QByteArray("LocalHost:3307") << false;
        QTest::newRow("127.0.0.1") << QByteArray("127.0.0.1:3306") << false;
        QTest::newRow("127.1.2.3") << QByteArray("127.1.2.3") << false;
        QTest::newRow("IPv6 loopback") << QByteArray("[::1]:3306") << false;
        QTest::newRow("IPv4-mapped loopback") << QByteArray("[::ffff:127.0.0.1]:3306") << false;
        QTest::newRow("10.1.2.3") << QByteArray("10.1.2.3") << true;
        QTest::newRow("128.0.0.1") << QByteArray("128.0.0.1:3306") << true;
        QTest::newRow("IPv4-mapped other") << QByteArray("[::ffff:10.0.0.1]") << true;
        QTest::newRow("IPv6 address") << QByteArray("[2001:db8::5]:3306") << true;
        QTest::newRow("host name") << QByteArray("db.lab.example") << true;
        // Guards against matching only the start of the name: this is a different host, so auto
        // compresses.
        QTest::newRow("name starting with localhost") << QByteArray("localhost.lab.example") << true;
    }

    void compress_decision()
    {
        QFETCH(QByteArray, server);
        QFETCH(bool, on_auto);
        const server_address a = parse_server(server);
        QCOMPARE(db_compress_wanted(a, COMPRESS_AUTO), on_auto);
        // On and off hold whatever the address; only auto looks at it.
        QCOMPARE(db_compress_wanted(a, COMPRESS_ON), true);
        QCOMPARE(db_compress_wanted(a, COMPRESS_OFF), false);
        // Case and surrounding blanks are ignored. Anything else, the empty text included, gives
        // -1 and not a default.
        QCOMPARE(db_compress_mode(" On "), int(COMPRESS_ON));
        QCOMPARE(db_compress_mode("OFF"), int(COMPRESS_OFF));
        QCOMPARE(db_compress_mode("auto"), int(COMPRESS_AUTO));
        QCOMPARE(db_compress_mode("yes"), -1);
        QCOMPARE(db_compress_mode(""), -1);
    }

    // The connect command reads the tls, timeout and compress settings; a
    // malformed one refuses to connect with a message saying which, never
    // another mode. The server here is a loopback address: auto does not
    // compress.
    void connect_settings_data()
    {
        QTest::addColumn<QString>("tls"); // null: key absent
        QTest::addColumn<QString>("timeout");
        QTest::addColumn<QString>("connect_timeout");
        QTest::addColumn<QString>("compress");
        QTest::addColumn<bool>("compressed");
        QTest::addColumn<QString>("error"); // empty: connects, encrypted
        QTest::newRow("defaults") << QString() << QString() << QString() << QString() << false << "";
        QTest::newRow("verify with the test CA") << "verify" << "5" << "3" << QString() << false << "";
        QTest::newRow("Required, blanks") << " Required " << QString() << QString() << QString() << false << "";
        QTest::newRow("unknown tls value")
            << "encrypted" << QString() << QString() << QString() << false << resource_text_arg(STR_UNKNOWN_TLS_SETTING, "encrypted");
        // QStringLiteral("") is empty but not null, so the key is written with an empty value.
        // That is an error, whereas the null QString() of other rows leaves the key out and gets
        // the default.
        QTest::newRow("empty tls value")
            << QStringLiteral("") << QString() << QString() << QString() << false << resource_text_arg(STR_UNKNOWN_TLS_SETTING, "");
        QTest::newRow("timeout zero") << QString() << "0" << QString() << QString() << false
                                      << resource_text_arg(STR_BAD_TIMEOUT, "0");
        QTest::newRow("timeout words") << QString() << "a minute" << QString() << QString() << false
                                       << resource_text_arg(STR_BAD_TIMEOUT, "a minute");
        QTest::newRow("connect_timeout negative")
            << QString() << QString() << "-5" << QString() << false << resource_text_arg(STR_BAD_CONNECT_TIMEOUT, "-5");
        // Compresses although the server is on loopback, because an explicit on overrides the
        // address rule.
        QTest::newRow("compress on") << QString() << QString() << QString() << " on" << true << "";
        QTest::newRow("compress auto on loopback") << QString() << QString() << QString() << "Auto" << false << "";
        QTest::newRow("compress off") << QString() << QString() << QString() << "off" << false << "";
        QTest::newRow("compress unknown")
            << QString() << QString() << QString() << "zlib" << false << resource_text_arg(STR_UNKNOWN_COMPRESS_SETTING, "zlib");
    }

    void connect_settings()
    {
        QFETCH(QString, tls);
        QFETCH(QString, timeout);
        QFETCH(QString, connect_timeout);
        QFETCH(QString, compress);
        QFETCH(bool, compressed);
        QFETCH(QString, error);
        // Each row starts without a settings file; otherwise keys written by an earlier row would
        // still count in rows that leave them out.
        QFile::remove(settings_file_path());
        const QString section = "wkvx";
        write_setting(section, "server", "127.0.0.1:" + qgetenv("QUORVEL_TEST_PORT"));
        write_setting(section, "dbname", "t_tls");
        write_setting(section, "username", SSL_ACCOUNT);
        write_password(SSL_PASSWORD);
        if (!tls.isNull())
            write_setting(section, "tls", tls);
        if (tls == "verify")
            write_setting(section, "tls_ca", QString::fromUtf8(ca));
        if (!timeout.isNull())
            write_setting(section, "timeout", timeout);
        if (!connect_timeout.isNull())
            write_setting(section, "connect_timeout", connect_timeout);
        if (!compress.isNull())
            write_setting(section, "compress", compress);
        // Installing a handler returns the one before it, so this call serves to fetch the handler
        // to put back later.
        QtMessageHandler previous = qInstallMessageHandler(nullptr);
        // A message handler is a plain function pointer and its lambda can capture nothing, so the
        // list has to be static. It outlives the row and is therefore cleared each time.
        static QStringList logged;
        logged.clear();
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) { logged << text; });
        // Accepts any modal dialog the command opens, which would otherwise wait for a user.
        set_modal_handler([](QDialog &) { return int(QDialog::Accepted); });
        const int rc = connect_command();
        // Restored before the first check, since a failing check returns from the function and
        // would leave the handler installed.
        qInstallMessageHandler(previous);
        if (error.isEmpty()) {
            QVERIFY2(rc == 0, qPrintable(last_error_text()));
            QCOMPARE(db_is_open(), 1);
            QVERIFY(db_encryption());
            QCOMPARE(db_compressed(), compressed);
            // As the server sees it.
            QByteArray seen;
            QVERIFY(db_execute("SHOW SESSION STATUS LIKE 'Compression'", keep_second_column, &seen).done());
            // Compares the server's own status with what db_compressed() reported, so both ends
            // must agree.
            QCOMPARE(seen, QByteArray(compressed ? "ON" : "OFF"));
        } else {
            QCOMPARE(rc, -2);
            QCOMPARE(db_is_open(), 0);
            QCOMPARE(last_error_text(), error);
        }
        // The password stays out of the settings file, the messages and the log.
        QFile file(settings_file_path());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains(SSL_PASSWORD));
        QVERIFY(!last_error_text().contains(SSL_PASSWORD));
        for (const QString &text : prompts + logged)
            QVERIFY(!text.contains(SSL_PASSWORD));
    }

    // A peer that trickles junk never holds the connect past connect_timeout.
    void trickling_peer()
    {
        fake_server fake;
        QVERIFY(fake.start("trickle", temp.filePath("trickle-received")));
        db_connect_options options;
        options.connect_timeout = 2;
        QElapsedTimer clock;
        clock.start();
        qint64 ms = 0;
        {
            // Without the bound the peer would hold it for ever: ended at 5 s.
            const qint64 pid = fake.process.processId();
            const deadline guard(5000, [pid] { ::kill(pid_t(pid), SIGKILL); });
            QCOMPARE(db_connect(fake.server(), "t_tls", "root", "", options), -2);
            ms = clock.elapsed();
        }
        qInfo("trickling peer: connect refused after %.2f s with connect_timeout=2", ms / 1000.0);
        QVERIFY2(ms >= 1800 && ms < 2600, qPrintable(QString::number(ms)));
        QCOMPARE(last_error_text(), resource_text_arg(STR_CONNECT_TIMED_OUT, "2"));
    }

    // A frozen server ends the statement within the read timeout (plus a
    // little) in the error prompt, encrypted or not; once it runs again, the
    // session reconnects.
    void frozen_server_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::newRow("not encrypted") << false;
        QTest::newRow("TLS") << true;
    }
    void frozen_server()
    {
        QFETCH(bool, tls);
        if (plain.tls != tls)
            QVERIFY(plain.restart(tls));
        db_connect_options options;
        options.read_timeout = options.write_timeout = 2;
        options.connect_timeout = 2;
        options.tls = tls ? TLS_REQUIRED : TLS_PREFERRED;
        QVERIFY2(db_connect("127.0.0.1:" + plain.port, "", "root", "", options) == 0, qPrintable(last_error_text()));
        QCOMPARE(db_encryption(), tls);
        {
            continue_guard resume{plain.pid};
            QVERIFY(stop_process(plain.pid));
            QElapsedTimer clock;
            clock.start();
            QByteArray value = "untouched";
            db_outcome ended;
            qint64 ms = 0;
            {
                // Without our own clock it would wait for ever: the server
                // goes on at 5 s, and the statement's outcome and time say so.
                const pid_t pid = plain.pid;
                const deadline guard(5000, [pid] { ::kill(pid, SIGCONT); });
                ended = db_execute("SELECT 1, 2", keep_second_column, &value).outcome;
                ms = clock.elapsed();
            }
            QCOMPARE(ended, db_outcome::lost); // answered Ignore: the session closes
            qInfo("frozen server: the error prompt after %.2f s with a read timeout of 2 s", ms / 1000.0);
            QVERIFY2(ms >= 1800 && ms < 2600, qPrintable(QString::number(ms) + " ms: " + prompts.join(" / ")));
            QCOMPARE(prompts.size(), 1);
            QCOMPARE(prompts[0].section(QStringLiteral("\n\n"), 0, 0),
                     resource_text_arg(STR_DATABASE_ERROR, resource_text_arg(STR_SERVER_DID_NOT_ANSWER, "2")));
            QCOMPARE(value, QByteArray("untouched"));
        }
        // Ignore on the lost connection closed the session until the user
        // connects again; once resumed, connecting brings it back.
        QCOMPARE(db_connection_state(), int(CONNECTION_LOST));
        QVERIFY2(db_connect("127.0.0.1:" + plain.port, "", "root", "", options) == 0, qPrintable(last_error_text()));
        QByteArray value;
        QCOMPARE(db_execute("SELECT 1, 2", keep_second_column, &value).outcome, db_outcome::done);
        QCOMPARE(value, QByteArray("2"));
        QCOMPARE(prompts.size(), 1);
    }

    // Cancel over TLS sends KILL QUERY on one connection kept for it: opened
    // while the first statement waits, used by every cancel after it, and
    // opened again when it was lost.
    void cancel_keeps_its_connection()
    {
        db_connect_options options;
        options.tls = TLS_VERIFY;
        options.tls_ca = ca;
        QVERIFY2(db_connect("127.0.0.1:" + qgetenv("QUORVEL_TEST_PORT"), "t_tls", SSL_ACCOUNT, SSL_PASSWORD,
                            options) == 0,
                 qPrintable(last_error_text()));
        QVERIFY(db_encryption());
        // Connections the server accepted for the account (the session's own
        // reopenings aside: it is not cut by a KILL QUERY that works).
        const auto logins = [] {
            // The first column is a dummy for keep_second_column. The count includes the session
            // running this query, and a failed query gives an empty text and so 0.
            QByteArray n;
            db_execute("SELECT 1, COUNT(*) FROM information_schema.PROCESSLIST WHERE USER = '" + SSL_ACCOUNT + "'",
                       keep_second_column, &n);
            return n.toInt();
        };
        const auto cancelled_sleep = [] {
            // Done doubles as "not finished yet". A sleep that was never cancelled also ends as
            // done, so the wait runs out and the caller's comparison with cancelled fails.
            db_outcome rc = db_outcome::done;
            // The statement starts from inside qWaitFor's event loop, so rc is still alive while
            // it runs. The inner timer can fire only if db_execute handles events while it waits,
            // which is what lets a user cancel.
            QTimer::singleShot(0, [&] {
                QTimer::singleShot(300, [] { db_cancel(); });
                rc = db_execute("SELECT SLEEP(30)", nullptr, nullptr).outcome;
            });
            QTest::qWaitFor([&] { return rc != db_outcome::done; }, 10000);
            return rc;
        };
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(cancelled_sleep(), db_outcome::cancelled);
            // Stays at 2 in all three rounds; a new connection left open by each cancel would make
            // it 3, then 4.
            QCOMPARE(logins(), 2); // the session and the one that cancels
        }
        // Its connection killed on the server: the next cancel opens another.
        QVERIFY(fixture_exec("SELECT 1")); // the server still answers
        QByteArray other;
        // Leaves out the session's own connection, so the one that cancels remains. With no such
        // row MAX gives NULL, the array stays empty and the next check fails.
        db_execute("SELECT 1, MAX(ID) FROM information_schema.PROCESSLIST WHERE USER = '" + SSL_ACCOUNT +
                       "' AND ID <> CONNECTION_ID()",
                   keep_second_column, &other);
        QVERIFY(!other.isEmpty());
        QVERIFY(fixture_exec("KILL " + other));
        QCOMPARE(cancelled_sleep(), db_outcome::cancelled);
        // Again 2 and not 1: the killed connection was replaced, and the cancel above worked
        // through the new one.
        QCOMPARE(logins(), 2);
        QCOMPARE(prompts, QStringList());
    }

    // A session that requires encryption never sends a statement over an
    // automatic reconnection to the same server restarted without TLS.
    void reconnection_keeps_encryption_required()
    {
        // The session has to begin encrypted, whatever mode the earlier tests left the server in.
        QVERIFY(plain.restart(true));
        db_connect_options options;
        options.tls = TLS_REQUIRED;
        options.connect_timeout = 5;
        QVERIFY2(db_connect(plain.socket, "", "root", "", options) == 0, qPrintable(last_error_text()));
        QVERIFY(db_encryption());
        // This ends the session's connection on the server side; the session finds out only with
        // its next statement.
        const bool restarted = plain.restart(false);
        QVERIFY(restarted);
        QByteArray value = "untouched";
        // Sent twice, to cover both the statement that meets the lost connection and one issued
        // after its prompt was answered Ignore. If either got through, value would become "sent".
        db_execute("SELECT 1, 'sent'", keep_second_column, &value);
        db_execute("SELECT 1, 'sent'", keep_second_column, &value);
        QCOMPARE(value, QByteArray("untouched"));
        QVERIFY(!prompts.isEmpty());
        // The last prompt must name the missing encryption, which shows that the server was
        // reached again and turned down for that reason, not merely found to be down.
        QVERIFY2(prompts.last().contains(resource_text(STR_NO_ENCRYPTION_OFFERED)), qPrintable(prompts.join('\n')));
        QVERIFY(!db_encryption());
    }
};

QUORVEL_TEST_MAIN(TestTls)
#include "test_tls.moc"
