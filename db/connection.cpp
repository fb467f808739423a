// The session's connection: the server address, TLS, connecting (and
// reopening), closing with its listeners, transactions, texts and escaping.
#include "db/session_run.h"

#include "res/strings.h"

#include <QFileInfo>

#include <errmsg.h>
#include <vector>

using namespace session_detail;

db_session_t &db_session()
{
    static db_session_t session;
    return session;
}

namespace {

// Port text: 1 to 65535, digits only.
bool parse_port(const QByteArray &text, unsigned *port)
{
    if (text.isEmpty() || text.size() > 5)
        return false;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + unsigned(c - '0');
    }
    if (value == 0 || value > 65535)
        return false;
    *port = value;
    return true;
}

} // namespace

server_address parse_server(const QByteArray &server)
{
    server_address a;
    if (server.startsWith('/')) {
        a.socket = server;
        return a;
    }
    a.host = server;
    if (server.startsWith('[')) {
        const qsizetype close = server.indexOf(']');
        if (close < 0)
            return a;
        const QByteArray inside = server.mid(1, close - 1);
        if (inside.isEmpty())
            return a;
        if (close == server.size() - 1) {
            a.host = inside;
        } else if (server.at(close + 1) == ':' && parse_port(server.mid(close + 2), &a.port)) {
            a.host = inside;
        } else {
            a.port = 0;
        }
        return a;
    }
    const qsizetype colon = server.indexOf(':');
    if (colon > 0 && server.indexOf(':', colon + 1) < 0 && parse_port(server.mid(colon + 1), &a.port))
        a.host = server.left(colon);
    else
        a.port = 0; // plain host name or bare IPv6 address
    return a;
}


namespace session_detail {

connect_parameters &parameters()
{
    static connect_parameters p;
    return p;
}

// Options shared by the session and the cancelling connection (set before
// connecting). Statements run with the library's non-blocking calls.
// The TLS options of the mode. The library encrypts whenever the server offers
// TLS once any of them is set, and falls back to clear text unless the
// certificate is verified; db_connect refuses that fallback for TLS_REQUIRED.
void set_tls_options(MYSQL *m, const db_connect_options &options)
{
    const my_bool on = 1;
    mysql_options(m, MYSQL_OPT_SSL_ENFORCE, &on);
    if (options.tls == TLS_VERIFY)
        mysql_options(m, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &on);
    if (!options.tls_ca.isEmpty()) {
        const bool folder = QFileInfo(QString::fromUtf8(options.tls_ca)).isDir();
        mysql_options(m, folder ? MYSQL_OPT_SSL_CAPATH : MYSQL_OPT_SSL_CA, options.tls_ca.constData());
    }
}

void set_connection_options(MYSQL *m, const server_address &a, const db_connect_options &options,
                            unsigned connect_timeout)
{
    mysql_options(m, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    // Set before connecting: they hold for the automatic reconnection too.
    mysql_options(m, MYSQL_OPT_CONNECT_TIMEOUT, &connect_timeout);
    mysql_options(m, MYSQL_OPT_READ_TIMEOUT, &options.read_timeout);
    mysql_options(m, MYSQL_OPT_WRITE_TIMEOUT, &options.write_timeout);
    set_tls_options(m, options);
    if (!a.socket.isEmpty()) {
        const unsigned protocol = MYSQL_PROTOCOL_SOCKET;
        mysql_options(m, MYSQL_OPT_PROTOCOL, &protocol);
    } else if (a.port != 0) {
        // An explicit port means TCP, even for "localhost".
        const unsigned protocol = MYSQL_PROTOCOL_TCP;
        mysql_options(m, MYSQL_OPT_PROTOCOL, &protocol);
    }
    mysql_options(m, MYSQL_OPT_NONBLOCK, nullptr);
}

// Starts a connect on m with the stored parameters; the library's status.
int connect_start(MYSQL **ret, MYSQL *m, const connect_parameters &p)
{
    const server_address &a = p.address;
    return mysql_real_connect_start(ret, m, a.host.isEmpty() ? nullptr : a.host.constData(), p.user.constData(),
                                    p.password.constData(), p.database.isEmpty() ? nullptr : p.database.constData(),
                                    a.port, a.socket.isEmpty() ? nullptr : a.socket.constData(), 0);
}

// Connects m with the session's parameters through the non-blocking calls,
// waiting as the running statement does; the connected handle or null.
MYSQL *connect_driven(MYSQL *m, const connect_parameters &p)
{
    set_connection_options(m, p.address, p.options, p.options.connect_timeout);
    MYSQL *connected = nullptr;
    drive(
        m, [&] { return connect_start(&connected, m, p); },
        [&](int ready) { return mysql_real_connect_cont(&connected, m, ready); });
    return connected;
}

// Lets the library reopen, bounded by the connect timeout, a connection that
// died while idle.
void allow_reconnect(MYSQL *m)
{
    const my_bool reconnect = 1;
    mysql_options(m, MYSQL_OPT_RECONNECT, &reconnect);
}

// Opens the session's connection again after it was cut here, with the
// non-blocking connect of db_connect: the library's own reconnection inside a
// statement would leave an encrypted socket blocking, and the statement's
// wait would then neither repaint nor take a cancel.
attempt_result reopen_session(db_session_t &s)
{
    MYSQL *m = &s.mysql;
    mysql_close(m);
    attempt_result a;
    a.code = -1;
    const connect_parameters &p = parameters();
    if (!mysql_init(m)) {
        a.error = CR_OUT_OF_MEMORY;
        a.text = QStringLiteral("out of memory");
        return a;
    }
    if (!connect_driven(m, p))
        return failure(m, false);
    if (p.options.tls != TLS_PREFERRED && !mysql_get_ssl_cipher(m)) {
        ::shutdown(mysql_get_socket(m), SHUT_RDWR);
        a.error = CR_SSL_CONNECTION_ERROR;
        a.text = resource_text(305);
        return a;
    }
    allow_reconnect(m);
    reopen_needed = false;
    a.code = 0;
    return a;
}

// Sends the statement and reads its rows one by one as they arrive, handing

} // namespace session_detail

bool db_connection_error(unsigned error_number)
{
    switch (error_number) {
    case 1927: // ER_CONNECTION_KILLED: the server ended the connection
    case 2001: // CR_SOCKET_CREATE_ERROR
    case 2002: // CR_CONNECTION_ERROR
    case 2003: // CR_CONN_HOST_ERROR
    case 2004: // CR_IPSOCK_ERROR
    case 2005: // CR_UNKNOWN_HOST
    case 2006: // CR_SERVER_GONE_ERROR
    case 2012: // CR_SERVER_HANDSHAKE_ERR
    case 2013: // CR_SERVER_LOST
    case 2026: // CR_SSL_CONNECTION_ERROR
    case 2055: // CR_SERVER_LOST_EXTENDED
        return true;
    default:
        return false;
    }
}

int db_connection_state()
{
    const db_session_t &s = db_session();
    return s.open ? CONNECTION_OPEN : s.state == CONNECTION_LOST ? CONNECTION_LOST : CONNECTION_NONE;
}

namespace {
// Why the options cannot be used, or an empty text.
QString unusable_options(const db_connect_options &options)
{
    if (options.tls != TLS_PREFERRED && options.tls != TLS_REQUIRED && options.tls != TLS_VERIFY)
        return resource_text_arg(304, QString::number(options.tls));
    if (!options.tls_ca.isEmpty()) {
        const QFileInfo ca(QString::fromUtf8(options.tls_ca));
        if (!ca.exists() || !ca.isReadable())
            return resource_text_arg(306, ca.filePath());
    }
    return QString();
}
} // namespace

int db_connect(const QByteArray &server, const QByteArray &database, const QByteArray &user,
               const QByteArray &password, const db_connect_options &options)
{
    db_session_t &s = db_session();
    if (run.active)
        return -1;
    if (s.open)
        db_close();
    const QString unusable = unusable_options(options);
    if (!unusable.isEmpty()) {
        s.last_error_text = unusable;
        return -2;
    }
    if (!mysql_init(&s.mysql))
        return -1;
    connect_parameters &p = parameters();
    p.clear();
    p.address = parse_server(server);
    p.database = database;
    p.user = user;
    p.password = password;
    p.options = options;

    MYSQL *connected = nullptr;
    bool cancelled = false;
    {
        execution_scope scope;
        connected = connect_driven(&s.mysql, p);
        cancelled = run.cancel_requested;
    }
    if (connected && !cancelled && options.tls != TLS_PREFERRED && !mysql_get_ssl_cipher(&s.mysql)) {
        s.last_error_text = resource_text(305);
        mysql_close(&s.mysql);
        p.clear();
        s.open = 0;
        s.state = CONNECTION_NONE;
        return -2;
    }
    if (!connected || cancelled) {
        s.last_error_text = cancelled ? resource_text(193) : QString::fromUtf8(mysql_error(&s.mysql));
        if (!cancelled && options.tls == TLS_VERIFY && mysql_errno(&s.mysql) == CR_SSL_CONNECTION_ERROR)
            s.last_error_text += QStringLiteral("; ") +
                                 resource_text_arg(307, options.tls_ca.isEmpty() ? resource_text(308)
                                                                                 : QString::fromUtf8(options.tls_ca));
        mysql_close(&s.mysql); // frees what the attempt allocated
        p.clear();
        s.open = 0;
        s.state = CONNECTION_NONE;
        return -2;
    }
    allow_reconnect(&s.mysql);
    s.tls = options.tls;
    s.server = server;
    s.open = 1;
    s.state = CONNECTION_OPEN;
    return 0;
}

namespace {
std::vector<close_listener> &close_listeners()
{
    static std::vector<close_listener> listeners;
    return listeners;
}
} // namespace

void db_add_close_listener(close_listener listener)
{
    close_listeners().push_back(listener);
}

int db_close()
{
    db_background_stop();
    for (close_listener listener : close_listeners())
        listener();
    db_session_t &s = db_session();
    if (s.open) {
        mysql_close(&s.mysql);
        mysql_server_end();
    }
    parameters().clear();
    reopen_needed = false;
    s.open = 0;
    s.state = CONNECTION_NONE;
    return 0;
}

int db_is_open()
{
    return db_session().open;
}

void db_begin_transaction()
{
    db_execute(QByteArrayLiteral("START TRANSACTION"), nullptr, nullptr);
}

void db_commit_transaction()
{
    db_execute(QByteArrayLiteral("COMMIT"), nullptr, nullptr);
    db_execute(QByteArrayLiteral("SET AUTOCOMMIT=1"), nullptr, nullptr);
}

QString db_statements_text()
{
    return QString::number(db_session().statements_executed);
}

QString db_errors_text()
{
    return QString::number(db_session().statement_errors);
}

QString last_error_text()
{
    return db_session().last_error_text;
}

int db_tls_mode(const QString &text)
{
    const QString mode = text.trimmed().toLower();
    if (mode == QLatin1String("preferred"))
        return TLS_PREFERRED;
    if (mode == QLatin1String("required"))
        return TLS_REQUIRED;
    if (mode == QLatin1String("verify"))
        return TLS_VERIFY;
    return -1;
}

bool db_encryption(QString *version, QString *cipher)
{
    db_session_t &s = db_session();
    const char *name = s.open ? mysql_get_ssl_cipher(&s.mysql) : nullptr;
    const char *protocol = nullptr;
    if (name)
        mariadb_get_infov(&s.mysql, MARIADB_CONNECTION_TLS_VERSION, &protocol);
    if (version)
        *version = QString::fromUtf8(protocol);
    if (cipher)
        *cipher = QString::fromUtf8(name);
    return name != nullptr;
}

QString db_encryption_text()
{
    if (!db_is_open())
        return QString();
    QString version;
    if (!db_encryption(&version))
        return resource_text(302);
    // "TLSv1.3" -> "TLS 1.3"
    if (version.startsWith(QLatin1String("TLSv")))
        version = QStringLiteral("TLS ") + version.mid(4);
    return resource_text_arg(301, version.isEmpty() ? QStringLiteral("TLS") : version);
}

QByteArray db_escape(const QByteArray &text)
{
    db_session_t &s = db_session();
    QByteArray out(text.size() * 2 + 1, '\0');
    if (s.open) {
        const unsigned long n = mysql_real_escape_string(&s.mysql, out.data(), text.constData(),
                                                         static_cast<unsigned long>(text.size()));
        out.resize(qsizetype(n));
        return out;
    }
    // No connection: backslash-escape everything a literal could trip on.
    qsizetype n = 0;
    for (char c : text) {
        char e = 0;
        switch (c) {
        case '\0': e = '0'; break;
        case '\n': e = 'n'; break;
        case '\r': e = 'r'; break;
        case '\\': e = '\\'; break;
        case '\'': e = '\''; break;
        case '"': e = '"'; break;
        case '\032': e = 'Z'; break;
        default: break;
        }
        if (e) {
            out[n++] = '\\';
            out[n++] = e;
        } else {
            out[n++] = c;
        }
    }
    out.resize(n);
    return out;
}
