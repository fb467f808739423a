// The one database session: statement execution with row delivery, the error
// prompt, connecting and closing, transactions and the status counters.
#include "db/session.h"

#include "kit/platform.h"
#include "res/strings.h"

#include <cstdlib>
#include <cstring>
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
    return mysql_eof(result) ? 0 : -3;
}

} // namespace

namespace {
// True while the database error prompt is shown.
bool prompt_open = false;
} // namespace

int db_execute(const QByteArray &statement, row_callback callback, void *user_data)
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

    while (mysql_real_query(&s.mysql, guard.statement, static_cast<unsigned long>(sent)) != 0) {
        // A statement run while the prompt is open (a repaint behind it) fails
        // at once: prompts never stack on top of each other.
        if (prompt_open) {
            ++s.statement_errors;
            return -1;
        }
        const QString text = resource_text_arg(133, QString::fromUtf8(mysql_error(&s.mysql)));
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

    guard.result = mysql_store_result(&s.mysql);
    if (!guard.result) {
        if (!callback)
            return 0;
        ++s.statement_errors;
        return -2;
    }
    s.result_row_count = mysql_num_rows(guard.result);
    const int rc = deliver_rows(s, guard.result, callback, user_data);
    if (rc != 0)
        ++s.statement_errors;
    return rc;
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

int db_connect(const QByteArray &server, const QByteArray &database, const QByteArray &user,
               const QByteArray &password)
{
    db_session_t &s = db_session();
    if (s.open)
        db_close();
    if (!mysql_init(&s.mysql))
        return -1;
    mysql_options(&s.mysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    const unsigned timeout = 10;
    mysql_options(&s.mysql, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);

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
        mysql_close(&s.mysql); // frees what the attempt allocated
        s.open = 0;
        return -2;
    }
    const my_bool reconnect = 1;
    mysql_options(&s.mysql, MYSQL_OPT_RECONNECT, &reconnect);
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
