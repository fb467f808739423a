// The session's connection: the server address, TLS, connecting (and
// reopening), closing with its listeners, transactions, texts and escaping.
//
// The session's state (db_session_t, session.h; the statement in flight in
// session_run.h):
//
//   connection  none --db_connect--> open        --db_connect refused--> none
//               open --db_close--> none          (close listeners first)
//               open --a lost connection answered Ignore, or no prompt
//                      (lose_connection)--> lost --db_connect--> open
//   link        (session_link, while open; it only moves up until reopened)
//               sound --a cancel, a wait past its timeout
//                       (shut_session_socket)--> cut
//               sound, cut --a lost connection seen by a statement--> lost
//                       (the reopening tries the next server listed first)
//               any --a keepalive ping failed (keepalive_failed)--> lost_idle
//                       (the state line says "Connection lost")
//               cut, lost, lost_idle --the next statement's attempt
//                       (reopen_session)--> sound; db_connect, db_close--> sound
//   statement   idle --db_execute, db_connect, db_background_finish
//                      (execution_scope)--> active --its end--> idle
//               active --a failure to prompt--> prompt_open --answered--> active
//               active --db_cancel--> cancel_requested: KILL QUERY, then
//                      the socket shut after CANCEL_GRACE_MS --> idle
//               idle --db_background_start--> background (rows read from the
//                      event loop) --done, db_background_stop (any other
//                      statement, db_close)--> idle
//   No statement starts inside a paint (check_not_painting).
#include "db/session_run.h"

#include "db/authgate.h"
#include "res/strings.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <QStringList>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <errmsg.h>
#include <netinet/in.h>
#include <vector>
#include <QCoreApplication>

using namespace session_detail;

db_session_t &db_session()
{
    static db_session_t session;
    return session;
}

MYSQL *session_detail::session_mysql()
{
    static MYSQL mysql{};
    return &mysql;
}

const MYSQL_FIELD *&session_detail::session_row_fields()
{
    static const MYSQL_FIELD *fields = nullptr;
    return fields;
}

unsigned long db_connection_id()
{
    return db_session().open ? mysql_thread_id(session_detail::session_mysql()) : 0;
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

// An IPv6 address, with or without a zone ("fe80::1%eth0"); no NUL inside.
bool ipv6_literal(const QByteArray &text)
{
    const qsizetype percent = text.indexOf('%');
    const QByteArray address = percent < 0 ? text : text.left(percent);
    const QByteArray zone = percent < 0 ? QByteArray("-") : text.mid(percent + 1);
    if (zone.isEmpty() || zone.contains('%') || zone.contains(':'))
        return false;
    in6_addr parsed{};
    return inet_pton(AF_INET6, address.constData(), &parsed) == 1;
}

} // namespace

QList<QByteArray> split_servers(const QByteArray &servers)
{
    QList<QByteArray> list;
    for (const QByteArray &part : servers.split(',')) {
        const QByteArray server = part.trimmed();
        if (!server.isEmpty())
            list << server;
    }
    return list;
}

QString server_text_fault(const QByteArray &server)
{
    const auto said = [&server](const char *rule) {
        return QCoreApplication::translate("server_text", rule).arg(QString::fromUtf8(server));
    };
    if (server.startsWith('/'))
        return QString();
    if (server.isEmpty())
        return QCoreApplication::translate("server_text", "the server text is empty");
    if (server.contains('\0'))
        return said(QT_TRANSLATE_NOOP("server_text", "the server \"%1\" holds a NUL character"));
    const auto port_fault = [&](const QByteArray &port) -> QString {
        unsigned value = 0;
        if (parse_port(port, &value))
            return QString();
        bool digits = !port.isEmpty();
        for (char c : port)
            digits = digits && c >= '0' && c <= '9';
        if (digits)
            return said(QT_TRANSLATE_NOOP("server_text", "the port of the server \"%1\" is outside 1-65535"));
        return said(
            QT_TRANSLATE_NOOP("server_text", "the port of the server \"%1\" is not a number from 1 to 65535"));
    };
    if (server.startsWith('[')) {
        const qsizetype close = server.indexOf(']');
        if (close < 0)
            return said(QT_TRANSLATE_NOOP("server_text", "the server \"%1\" opens a bracket it does not close "
                                                         "(write [IPv6 address]:port)"));
        in6_addr address{};
        const QByteArray inside = server.mid(1, close - 1);
        if (!ipv6_literal(inside) && inet_pton(AF_INET, inside.constData(), &address) != 1)
            return said(QT_TRANSLATE_NOOP("server_text", "the server \"%1\" has no IP address inside its brackets"));
        if (close == server.size() - 1)
            return QString();
        if (server.at(close + 1) != ':')
            return said(QT_TRANSLATE_NOOP("server_text", "the server \"%1\" has text after its closing bracket "
                                                         "(write [IPv6 address]:port)"));
        return port_fault(server.mid(close + 2));
    }
    if (server.contains('[') || server.contains(']'))
        return said(
            QT_TRANSLATE_NOOP("server_text", "the server \"%1\" has a bracket that is not around an IP address"));
    const qsizetype colon = server.indexOf(':');
    if (colon < 0)
        return QString();
    if (server.indexOf(':', colon + 1) >= 0) {
        if (ipv6_literal(server))
            return QString(); // a bare IPv6 address
        return said(QT_TRANSLATE_NOOP("server_text", "the server \"%1\" has more than one port (an IPv6 "
                                                     "address with a port is written [address]:port)"));
    }
    if (colon == 0)
        return said(QT_TRANSLATE_NOOP("server_text", "the server \"%1\" has no host before its port"));
    return port_fault(server.mid(colon + 1));
}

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

state_hook &state_changed()
{
    static state_hook hook;
    return hook;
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
    mysql_options(m, MYSQL_OPT_CONNECT_TIMEOUT, &connect_timeout);
    // The timeouts are kept by our own clock (the library keeps none on an
    // encrypted connection); the library's, a second later, only back it up.
    const unsigned read_timeout = options.read_timeout + 1, write_timeout = options.write_timeout + 1;
    mysql_options(m, MYSQL_OPT_READ_TIMEOUT, &read_timeout);
    mysql_options(m, MYSQL_OPT_WRITE_TIMEOUT, &write_timeout);
    set_tls_options(m, options);
    if (db_compress_wanted(a, options.compress))
        mysql_options(m, MYSQL_OPT_COMPRESS, nullptr);
    set_auth_gate(m, options.tls);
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

void clear_tls_errors()
{
    // The TLS library is the client library's, loaded with it.
    using clear_fn = void (*)();
    static const clear_fn clear = reinterpret_cast<clear_fn>(dlsym(RTLD_DEFAULT, "ERR_clear_error"));
    if (clear)
        clear();
}

bool encrypted_as_required(MYSQL *m, int tls_mode)
{
    return tls_mode == TLS_PREFERRED || mysql_get_ssl_cipher(m) != nullptr;
}

// Connects m with the session's parameters through the non-blocking calls,
// waiting as the running statement does; the connected handle or null.
MYSQL *connect_driven(MYSQL *m, const connect_parameters &p)
{
    set_connection_options(m, p.address, p.options, p.options.connect_timeout);
    MYSQL *connected = nullptr;
    // The whole attempt within the connect timeout, however the peer trickles.
    run.connect_timed_out = false;
    run.connect_limit_ms = int(std::min(p.options.connect_timeout, 86400u)) * 1000;
    run.connect_clock.start();
    drive(
        m, [&] { return connect_start(&connected, m, p); },
        [&](int ready) { return mysql_real_connect_cont(&connected, m, ready); });
    run.connect_limit_ms = -1;
    return connected;
}

// Why the last wait or connect of the running statement ended by our own
// clock; empty when it did not.
QString own_timeout_text()
{
    const db_connect_options &o = parameters().options;
    if (run.connect_timed_out)
        return resource_text_arg(STR_CONNECT_TIMED_OUT, QString::number(o.connect_timeout));
    if (run.timed_out)
        return resource_text_arg(STR_SERVER_DID_NOT_ANSWER, QString::number(o.read_timeout));
    return QString();
}

// One connect of the initialised handle m to the server of p.address; on
// failure the handle is closed and the error number and reason are given.
bool connect_one(MYSQL *m, const connect_parameters &p, unsigned *error, QString *why)
{
    MYSQL *connected = connect_driven(m, p);
    if (connected && !run.cancel_requested && encrypted_as_required(m, p.options.tls))
        return true;
    *error = mysql_errno(m);
    if (run.cancel_requested) {
        *why = resource_text(STR_CANCELLED);
    } else if (connected) {
        *error = CR_SSL_CONNECTION_ERROR;
        *why = resource_text(STR_NO_ENCRYPTION_OFFERED);
    } else {
        *why = own_timeout_text();
        if (why->isEmpty())
            *why = auth_gate_refusal(m);
        if (why->isEmpty()) {
            *why = QString::fromUtf8(mysql_error(m));
            if (p.options.tls == TLS_VERIFY && *error == CR_SSL_CONNECTION_ERROR)
                *why += QStringLiteral("; ") +
                        resource_text_arg(STR_CERTIFICATE_CHECKED_AGAINST, p.options.tls_ca.isEmpty() ? resource_text(STR_SYSTEM_AUTHORITIES)
                                                                           : QString::fromUtf8(p.options.tls_ca));
        }
    }
    mysql_close(m); // frees what the attempt allocated
    return false;
}

// Tries the servers in the order given, from the initialised handle m; the
// server connected to becomes the one in use. False with the last error
// number and every server's reason (the handle then initialised afresh).
bool connect_servers(MYSQL *m, const QList<int> &order, unsigned *error, QString *why)
{
    connect_parameters &p = parameters();
    QStringList reasons;
    for (qsizetype k = 0; k < order.size(); ++k) {
        if (k > 0 && !mysql_init(m)) {
            *error = CR_OUT_OF_MEMORY;
            reasons << QCoreApplication::translate("connection", "out of memory");
            break;
        }
        p.in_use = order[k];
        p.address = parse_server(p.servers.value(p.in_use));
        QString reason;
        if (connect_one(m, p, error, &reason))
            return true;
        reasons << (p.servers.size() > 1 ? QString::fromUtf8(p.servers.value(p.in_use)) + QStringLiteral(": ") + reason
                                         : reason);
        if (run.cancel_requested)
            break;
    }
    *why = reasons.join(QStringLiteral("; "));
    mysql_init(m); // closed by the caller as an unconnected handle
    return false;
}

// Opens the session's connection again after it was cut or lost, with the
// non-blocking connect of db_connect (the library's own reconnection inside a
// statement would leave an encrypted socket blocking, and the statement's
// wait would then neither repaint nor take a cancel). A lost connection moves
// on to the next server listed (the one in use last); one cut here starts
// with the one in use.
attempt_result reopen_session(db_session_t &s)
{
    MYSQL *m = session_detail::session_mysql();
    mysql_close(m);
    canceller_close();
    attempt_result a;
    a.code = -1;
    connect_parameters &p = parameters();
    if (!mysql_init(m)) {
        a.error = CR_OUT_OF_MEMORY;
        a.text = QCoreApplication::translate("connection", "out of memory");
        return a;
    }
    const int n = int(std::max<qsizetype>(1, p.servers.size()));
    QList<int> order;
    for (int k = 0; k < n; ++k)
        order << (p.in_use + (session_link >= link_state::lost ? 1 : 0) + k) % n;
    const QByteArray before = s.server;
    if (!connect_servers(m, order, &a.error, &a.text)) {
        a.cancelled = run.cancel_requested;
        return a;
    }
    s.server = p.servers.value(p.in_use);
    s.replica_text.clear();
    const bool shown_lost = session_link == link_state::lost_idle;
    session_link = link_state::sound;
    if (s.server != before && state_changed())
        state_changed()();
    if (shown_lost && state_changed())
        state_changed()();
    a.code = 0;
    return a;
}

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
    // While the prompt of a wait that ran out or a lost connection is open,
    // the link is cut or lost until the answer: not online.
    if (s.open)
        return session_link == link_state::lost_idle || (prompt_open && session_link != link_state::sound)
                   ? CONNECTION_LOST
                   : CONNECTION_OPEN;
    return s.state == CONNECTION_LOST ? CONNECTION_LOST : CONNECTION_NONE;
}

void db_set_state_hook(state_hook hook)
{
    state_changed() = std::move(hook);
}

namespace {
// Why the options cannot be used, or an empty text.
QString unusable_options(const db_connect_options &options)
{
    if (options.tls != TLS_PREFERRED && options.tls != TLS_REQUIRED && options.tls != TLS_VERIFY)
        return resource_text_arg(STR_UNKNOWN_TLS_SETTING, QString::number(options.tls));
    if (!options.tls_ca.isEmpty()) {
        const QFileInfo ca(QString::fromUtf8(options.tls_ca));
        if (!ca.exists() || !ca.isReadable())
            return resource_text_arg(STR_TLS_CA_UNREADABLE, ca.filePath());
    }
    return QString();
}
} // namespace

int db_connect(const QByteArray &server, const QByteArray &database, const QByteArray &user,
               const QByteArray &password, const db_connect_options &options)
{
    check_not_painting("a connect");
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
    // Nothing is looked up or connected for a text that does not parse.
    QStringList faults;
    for (const QByteArray &one : split_servers(server)) {
        const QString fault = server_text_fault(one);
        if (!fault.isEmpty())
            faults << fault;
    }
    if (!faults.isEmpty()) {
        s.last_error_text = faults.join(QStringLiteral("; "));
        return -2;
    }
    if (!mysql_init(session_detail::session_mysql()))
        return -1;
    connect_parameters &p = parameters();
    p.clear();
    p.servers = split_servers(server);
    if (p.servers.isEmpty())
        p.servers << server; // the library's default
    p.database = database;
    p.user = user;
    p.password = password;
    p.options = options;

    bool connected = false;
    unsigned error = 0;
    QString why;
    {
        execution_scope scope;
        QList<int> order;
        for (int i = 0; i < p.servers.size(); ++i)
            order << i;
        connected = connect_servers(session_detail::session_mysql(), order, &error, &why);
    }
    if (!connected) {
        s.last_error_text = why;
        mysql_close(session_detail::session_mysql());
        p.clear();
        s.open = 0;
        s.state = CONNECTION_NONE;
        return -2;
    }
    s.tls = options.tls;
    s.server = p.servers.value(p.in_use);
    s.replica_text.clear();
    s.open = 1;
    session_link = link_state::sound;
    s.state = CONNECTION_OPEN;
    keepalive_start(options.keepalive);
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
    keepalive_stop();
    for (close_listener listener : close_listeners())
        listener();
    db_session_t &s = db_session();
    canceller_close();
    if (s.open) {
        mysql_close(session_detail::session_mysql());
        mysql_server_end();
    }
    parameters().clear();
    session_link = link_state::sound;
    s.replica_text.clear();
    s.open = 0;
    s.state = CONNECTION_NONE;
    return 0;
}

int db_is_open()
{
    return db_session().open;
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

int db_compress_mode(const QString &text)
{
    const QString mode = text.trimmed().toLower();
    if (mode == QLatin1String("auto"))
        return COMPRESS_AUTO;
    if (mode == QLatin1String("on"))
        return COMPRESS_ON;
    if (mode == QLatin1String("off"))
        return COMPRESS_OFF;
    return -1;
}

bool db_compress_wanted(const server_address &address, int mode)
{
    if (mode == COMPRESS_ON)
        return true;
    if (mode != COMPRESS_AUTO)
        return false;
    if (!address.socket.isEmpty() || address.host.isEmpty() || address.host.toLower() == "localhost")
        return false;
    in_addr v4{};
    if (inet_pton(AF_INET, address.host.constData(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) != 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, address.host.constData(), &v6) == 1)
        return !IN6_IS_ADDR_LOOPBACK(&v6) && !(IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
    return true; // a host name: not looked up here
}

bool db_compressed()
{
    db_session_t &s = db_session();
    return s.open && session_detail::session_mysql()->net.compress;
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
    const char *name = s.open ? mysql_get_ssl_cipher(session_detail::session_mysql()) : nullptr;
    const char *protocol = nullptr;
    if (name)
        mariadb_get_infov(session_detail::session_mysql(), MARIADB_CONNECTION_TLS_VERSION, &protocol);
    if (version)
        *version = QString::fromUtf8(protocol);
    if (cipher)
        *cipher = QString::fromUtf8(name);
    return name != nullptr;
}

QString db_encryption_text()
{
    // Nothing to say of a link that is not there (a socket shut down reads
    // as unencrypted).
    if (!db_is_open() || db_connection_state() != CONNECTION_OPEN)
        return QString();
    QString version;
    if (!db_encryption(&version))
        return resource_text(STR_NOT_ENCRYPTED);
    // "TLSv1.3" -> "TLS 1.3"
    if (version.startsWith(QLatin1String("TLSv")))
        version = QStringLiteral("TLS ") + version.mid(4);
    return resource_text_arg(STR_ENCRYPTED, version.isEmpty() ? QStringLiteral("TLS") : version);
}

QByteArray db_escape(const QByteArray &text)
{
    db_session_t &s = db_session();
    QByteArray out(text.size() * 2 + 1, '\0');
    if (s.open) {
        const unsigned long n = mysql_real_escape_string(session_detail::session_mysql(), out.data(), text.constData(),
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
