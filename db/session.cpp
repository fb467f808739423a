// The one database session: statement execution with row delivery, the error
// prompt, connecting and closing, transactions and the status counters.
#include "db/session.h"

#include "kit/platform.h"
#include "res/strings.h"

#include <QFileInfo>

#include <cstdlib>
#include <cstring>
#include <errmsg.h>
#include <sys/socket.h>
#include <vector>

db_session_t &db_session()
{
    static db_session_t session;
    return session;
}

namespace {

// Growable scratch memory owned by one db_execute call; rows reuse it.
struct scratch {
    char *data = nullptr;
    size_t size = 0;
    ~scratch() { std::free(data); }
    bool reserve(size_t n)
    {
        if (n <= size)
            return true;
        size_t want = size ? size : 256;
        while (want < n)
            want *= 2;
        void *p = std::realloc(data, want);
        if (!p)
            return false;
        data = static_cast<char *>(p);
        size = want;
        return true;
    }
};

// Releases the statement copy and the result set on every return.
struct execute_guard {
    char *statement = nullptr;
    MYSQL_RES *result = nullptr;
    ~execute_guard()
    {
        if (result)
            mysql_free_result(result);
        std::free(statement);
    }
};

// Delivers every row of a stored result. Returns 0, or -3 when the rows could
// not be delivered to the end.
int deliver_rows(db_session_t &s, MYSQL_RES *result, row_callback callback, void *user_data)
{
    const unsigned columns = mysql_num_fields(result);
    // One block for the pointer array, one for the values of a row; both are
    // reused from row to row and freed when the call ends.
    scratch pointers;
    scratch values;
    if (callback && !pointers.reserve(sizeof(char *) * (columns ? columns : 1)))
        return -3;
    char **array = reinterpret_cast<char **>(pointers.data);
    uint64_t index = 0;
    while (MYSQL_ROW row = mysql_fetch_row(result)) {
        if (callback) {
            const unsigned long *lengths = mysql_fetch_lengths(result);
            size_t total = 0;
            for (unsigned i = 0; i < columns; ++i)
                total += (row[i] ? lengths[i] : 0) + 1;
            if (!values.reserve(total ? total : 1))
                return -3;
            char *at = values.data;
            for (unsigned i = 0; i < columns; ++i) {
                const size_t n = row[i] ? lengths[i] : 0;
                if (n)
                    std::memcpy(at, row[i], n);
                at[n] = '\0';
                array[i] = at;
                at += n + 1;
            }
            s.current_row_index = index;
            callback(user_data, int(columns), array);
        }
        ++index;
    }
    return mysql_errno(&s.mysql) == 0 && mysql_eof(result) ? 0 : -3;
}

} // namespace

namespace {
// True while the database error prompt is shown.
bool prompt_open = false;

// Sends one statement; on failure *error holds the reason.
bool send_statement(db_session_t &s, const char *text, unsigned long length, QString *error)
{
    if (s.tls == TLS_REQUIRED) {
        // The automatic reconnection falls back to clear text when the server
        // no longer offers TLS (only a verified certificate stops it): let a
        // ping reconnect if need be, and send nothing unencrypted.
        if (mysql_ping(&s.mysql) != 0) {
            *error = QString::fromUtf8(mysql_error(&s.mysql));
            return false;
        }
        if (!mysql_get_ssl_cipher(&s.mysql)) {
            // Dropped, so that the next try reconnects afresh.
            ::shutdown(mysql_get_socket(&s.mysql), SHUT_RDWR);
            *error = resource_text(305);
            return false;
        }
    }
    if (mysql_real_query(&s.mysql, text, length) == 0)
        return true;
    *error = QString::fromUtf8(mysql_error(&s.mysql));
    return false;
}
} // namespace

int db_execute(const QByteArray &statement, row_callback callback, void *user_data, int mode)
{
    db_session_t &s = db_session();
    execute_guard guard;
    const size_t length = size_t(statement.size());
    guard.statement = static_cast<char *>(std::malloc(length + 2));
    if (!guard.statement)
        return -5;
    std::memcpy(guard.statement, statement.constData(), length);
    size_t sent = length;
    if (sent > 0 && guard.statement[sent - 1] != ';')
        guard.statement[sent++] = ';';
    guard.statement[sent] = '\0';

    ++s.statements_executed;
    if (!s.open) {
        ++s.statement_errors;
        return -1;
    }

    QString error;
    while (!send_statement(s, guard.statement, static_cast<unsigned long>(sent), &error)) {
        // A statement run while the prompt is open (a repaint behind it) fails
        // at once: prompts never stack on top of each other.
        if (prompt_open) {
            ++s.statement_errors;
            return -1;
        }
        const QString text = resource_text_arg(133, error);
        prompt_open = true;
        const int answer = message_box(text, MB_ABORTRETRYIGNORE | MB_ICONERROR);
        prompt_open = false;
        switch (answer) {
        case IDABORT:
            ++s.statement_errors;
            std::_Exit(255);
        case IDRETRY:
            continue;
        case IDIGNORE:
            ++s.statements_ignored;
            return 0;
        default:
            ++s.statement_errors;
            return -1;
        }
    }

    // A streamed result holds one row at a time in the client; it must be read
    // to its end before the next statement, which deliver_rows does.
    guard.result = mode == DB_STREAM ? mysql_use_result(&s.mysql) : mysql_store_result(&s.mysql);
    if (!guard.result) {
        if (!callback)
            return 0;
        ++s.statement_errors;
        return -2;
    }
    // A streamed result's size is known only at its end.
    s.result_row_count = mode == DB_STREAM ? 0 : mysql_num_rows(guard.result);
    const int rc = deliver_rows(s, guard.result, callback, user_data);
    if (mode == DB_STREAM)
        s.result_row_count = mysql_num_rows(guard.result);
    if (rc != 0)
        ++s.statement_errors;
    return rc;
}

namespace {

struct server_address {
    QByteArray host; // empty: the library's default (local socket)
    unsigned port = 0;
    QByteArray socket;
};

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

// "host", "host:port", "[IPv6]:port", "[IPv6]" or an absolute socket path.
// Anything unreadable is taken whole as the host name.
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

} // namespace

namespace {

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
    if (s.open)
        db_close();
    const QString unusable = unusable_options(options);
    if (!unusable.isEmpty()) {
        s.last_error_text = unusable;
        return -2;
    }
    if (!mysql_init(&s.mysql))
        return -1;
    mysql_options(&s.mysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    // Set before connecting: they hold for the automatic reconnection too.
    mysql_options(&s.mysql, MYSQL_OPT_CONNECT_TIMEOUT, &options.connect_timeout);
    mysql_options(&s.mysql, MYSQL_OPT_READ_TIMEOUT, &options.read_timeout);
    mysql_options(&s.mysql, MYSQL_OPT_WRITE_TIMEOUT, &options.write_timeout);
    set_tls_options(&s.mysql, options);

    const server_address a = parse_server(server);
    if (!a.socket.isEmpty()) {
        const unsigned protocol = MYSQL_PROTOCOL_SOCKET;
        mysql_options(&s.mysql, MYSQL_OPT_PROTOCOL, &protocol);
    } else if (a.port != 0) {
        // An explicit port means TCP, even for "localhost".
        const unsigned protocol = MYSQL_PROTOCOL_TCP;
        mysql_options(&s.mysql, MYSQL_OPT_PROTOCOL, &protocol);
    }
    if (!mysql_real_connect(&s.mysql, a.host.isEmpty() ? nullptr : a.host.constData(), user.constData(),
                            password.constData(), database.isEmpty() ? nullptr : database.constData(),
                            a.port, a.socket.isEmpty() ? nullptr : a.socket.constData(), 0)) {
        s.last_error_text = QString::fromUtf8(mysql_error(&s.mysql));
        if (options.tls == TLS_VERIFY && mysql_errno(&s.mysql) == CR_SSL_CONNECTION_ERROR)
            s.last_error_text += QStringLiteral("; ") +
                                 resource_text_arg(307, options.tls_ca.isEmpty() ? resource_text(308)
                                                                                 : QString::fromUtf8(options.tls_ca));
        mysql_close(&s.mysql); // frees what the attempt allocated
        s.open = 0;
        return -2;
    }
    if (options.tls != TLS_PREFERRED && !mysql_get_ssl_cipher(&s.mysql)) {
        s.last_error_text = resource_text(305);
        mysql_close(&s.mysql);
        s.open = 0;
        return -2;
    }
    const my_bool reconnect = 1;
    mysql_options(&s.mysql, MYSQL_OPT_RECONNECT, &reconnect);
    s.tls = options.tls;
    s.open = 1;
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
    for (close_listener listener : close_listeners())
        listener();
    db_session_t &s = db_session();
    if (s.open) {
        mysql_close(&s.mysql);
        mysql_server_end();
    }
    s.open = 0;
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
