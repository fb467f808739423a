// The one database session: statement execution with row delivery, the error
// prompt, connecting and closing, transactions and the status counters.
#include "db/session.h"

#include "kit/platform.h"
#include "kit/waiting.h"
#include "res/strings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <errmsg.h>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <sys/socket.h>
#include <vector>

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

namespace {

// The cancelling connection gets this long to log in and send KILL QUERY;
// after that (a frozen server) the session's socket is shut down instead.
constexpr int CANCEL_KILL_MS = 200;
// After KILL QUERY went through, the statement gets this long to end before
// the socket is shut down all the same.
constexpr int CANCEL_GRACE_MS = 200;
// While rows keep arriving, the window gets its events at least this often.
constexpr int EVENTS_EVERY_MS = 40;
// A statement started from a drawing (which cannot show the wait) waits at
// most this long; then it is given up and read again after the drawing.
constexpr int DRAWING_WAIT_MS = 300;

// The parameters of the open session, for the connection that cancels.
struct connect_parameters {
    server_address address;
    QByteArray database, user, password;
    db_connect_options options;
    void clear()
    {
        password.fill('\0');
        *this = connect_parameters();
    }
};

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

// The statement (or connect) in flight.
struct statement_run {
    bool active = false;
    bool cancel_requested = false;
    bool quiet = true; // wait without running the event loop
    bool from_drawing = false;
    bool left = false; // given up by the drawing that started it
    bool last_cancelled = false; // the last one ended by a cancel
    unsigned generation = 0;
    QElapsedTimer since_events;
    QElapsedTimer since_start;
};
statement_run run;

// True while the database error prompt is shown.
bool prompt_open = false;

short poll_events(int status)
{
    short events = 0;
    if (status & MYSQL_WAIT_READ)
        events |= POLLIN;
    if (status & MYSQL_WAIT_WRITE)
        events |= POLLOUT;
    if (status & MYSQL_WAIT_EXCEPT)
        events |= POLLPRI;
    return events;
}

// poll() on the connection's socket for what the status asks; the ready bits,
// MYSQL_WAIT_TIMEOUT when a timeout the library asked for ran out, 0 when
// timeout_ms ran out otherwise.
int poll_socket(MYSQL *m, int status, int timeout_ms)
{
    const int fd = int(mysql_get_socket(m));
    pollfd p{fd, poll_events(status), 0};
    if (fd < 0 || p.events == 0) {
        if (timeout_ms > 0)
            ::poll(nullptr, 0, timeout_ms);
        return (status & MYSQL_WAIT_TIMEOUT) ? MYSQL_WAIT_TIMEOUT : (status & ~MYSQL_WAIT_TIMEOUT);
    }
    int n;
    do
        n = ::poll(&p, 1, timeout_ms);
    while (n < 0 && errno == EINTR);
    if (n <= 0)
        return n == 0 && (status & MYSQL_WAIT_TIMEOUT) ? MYSQL_WAIT_TIMEOUT : 0;
    int ready = 0;
    if ((status & MYSQL_WAIT_READ) && (p.revents & (POLLIN | POLLHUP | POLLERR)))
        ready |= MYSQL_WAIT_READ;
    if ((status & MYSQL_WAIT_WRITE) && (p.revents & (POLLOUT | POLLHUP | POLLERR)))
        ready |= MYSQL_WAIT_WRITE;
    if ((status & MYSQL_WAIT_EXCEPT) && (p.revents & POLLPRI))
        ready |= MYSQL_WAIT_EXCEPT;
    return ready;
}

int library_timeout_ms(MYSQL *m, int status)
{
    return (status & MYSQL_WAIT_TIMEOUT) ? int(mysql_get_timeout_value_ms(m)) : -1;
}

// Socket notifiers on fd for the waits the status asks for; each calls
// on_ready with its bit.
template <typename F>
void watch_socket(int fd, int status, std::unique_ptr<QSocketNotifier> (&notifiers)[3], F on_ready)
{
    static const struct {
        int bit;
        QSocketNotifier::Type type;
    } kinds[3] = {{MYSQL_WAIT_READ, QSocketNotifier::Read},
                  {MYSQL_WAIT_WRITE, QSocketNotifier::Write},
                  {MYSQL_WAIT_EXCEPT, QSocketNotifier::Exception}};
    if (fd < 0)
        return;
    for (int i = 0; i < 3; ++i) {
        if (!(status & kinds[i].bit))
            continue;
        notifiers[i] = std::make_unique<QSocketNotifier>(fd, kinds[i].type);
        const int bit = kinds[i].bit;
        QObject::connect(notifiers[i].get(), &QSocketNotifier::activated, notifiers[i].get(),
                         [on_ready, bit] { on_ready(bit); });
    }
}

// What the _cont call is told when a wait's time ran out.
int out_of_time_bits(int status)
{
    return (status & MYSQL_WAIT_TIMEOUT) ? MYSQL_WAIT_TIMEOUT : (status & ~MYSQL_WAIT_TIMEOUT);
}

// Waits for the socket in the window's event loop (repaints, timers and the
// cancel keep running); returns the status bits for the _cont call.
int wait_with_events(MYSQL *m, int status)
{
    const int ready = poll_socket(m, status & ~MYSQL_WAIT_TIMEOUT, 0);
    if (ready) {
        if (run.since_events.elapsed() >= EVENTS_EVERY_MS) {
            QCoreApplication::processEvents();
            run.since_events.restart();
        }
        return ready;
    }
    const int fd = int(mysql_get_socket(m));
    QEventLoop loop;
    int result = 0;
    std::unique_ptr<QSocketNotifier> notifiers[3];
    watch_socket(fd, status, notifiers, [&result, &loop](int bit) {
        result |= bit;
        loop.quit();
    });
    QTimer timeout;
    timeout.setSingleShot(true);
    const int ms = library_timeout_ms(m, status);
    if (ms >= 0 || fd < 0) {
        QObject::connect(&timeout, &QTimer::timeout, &loop, [&result, &loop, status] {
            result |= out_of_time_bits(status);
            loop.quit();
        });
        timeout.start(ms >= 0 ? ms : 10);
    }
    loop.exec();
    run.since_events.restart();
    return result;
}

// Waits for the socket until deadline_ms on the clock; -1 once it has passed.
int wait_until(MYSQL *m, int status, const QElapsedTimer &clock, int deadline_ms)
{
    const int left = deadline_ms - int(clock.elapsed());
    if (left <= 0)
        return -1;
    const int library = library_timeout_ms(m, status);
    const int ms = library >= 0 && library < left ? library : left;
    const int ready = poll_socket(m, status & ~MYSQL_WAIT_TIMEOUT, ms);
    if (ready)
        return ready;
    if (library >= 0 && library < left)
        return MYSQL_WAIT_TIMEOUT;
    return -1;
}

void shut_session_socket();

// A statement started from a drawing cannot show its wait: after
// DRAWING_WAIT_MS it is given up (its connection cut, so that the library
// fails it and the next statement reconnects) and its caller reads again
// after the drawing.
int wait_from_drawing(MYSQL *m, int status)
{
    if (!run.left) {
        const int ready = wait_until(m, status, run.since_start, DRAWING_WAIT_MS);
        if (ready >= 0)
            return ready;
        run.left = true;
        shut_session_socket();
    }
    // The shut socket reports ready at once; the library's read then fails.
    const int ready = poll_socket(m, status & ~MYSQL_WAIT_TIMEOUT, 100);
    return ready ? ready : out_of_time_bits(status);
}

int wait_socket(MYSQL *m, int status)
{
    if (run.from_drawing)
        return wait_from_drawing(m, status);
    if (run.quiet)
        return poll_socket(m, status, library_timeout_ms(m, status));
    return wait_with_events(m, status);
}

// Holds the connection's socket non-blocking while a statement runs. The
// library leaves an encrypted connection's socket blocking after the
// handshake, and there its reads wait inside the TLS layer instead of handing
// the wait back. Its blocking calls between statements (ping, close) expect
// the socket as it left it, so it is put back afterwards. Connecting, and a
// reconnection during the statement, leave the mode to the library, which
// sets it itself around the TLS handshake (changing it under the handshake
// breaks the handshake).
class nonblocking_socket {
public:
    explicit nonblocking_socket(MYSQL *m) : m(m)
    {
        const int fd = int(mysql_get_socket(m));
        if (fd < 0)
            return;
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0 && !(flags & O_NONBLOCK) && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0)
            changed_fd = fd;
    }
    ~nonblocking_socket()
    {
        if (changed_fd >= 0 && int(mysql_get_socket(m)) == changed_fd) {
            const int flags = ::fcntl(changed_fd, F_GETFL);
            if (flags >= 0)
                ::fcntl(changed_fd, F_SETFL, flags & ~O_NONBLOCK);
        }
    }
    nonblocking_socket(const nonblocking_socket &) = delete;
    nonblocking_socket &operator=(const nonblocking_socket &) = delete;

private:
    MYSQL *m;
    int changed_fd = -1;
};

// Runs one non-blocking operation to its end: start() gives the first status,
// cont(ready bits) each next one, until the library is done (status 0).
template <typename Start, typename Cont>
void drive(MYSQL *m, Start start, Cont cont)
{
    int status = start();
    while (status)
        status = cont(wait_socket(m, status));
}


// Ends an operation of the side connection that ran out of time: with its
// socket shut down, the library fails it at the next step.
template <typename Cont>
void abandon(MYSQL *m, int status, Cont cont)
{
    const int fd = int(mysql_get_socket(m));
    if (fd >= 0)
        ::shutdown(fd, SHUT_RDWR);
    for (int i = 0; status && i < 16; ++i)
        status = cont(MYSQL_WAIT_TIMEOUT);
}

// KILL QUERY for the session's thread on a second connection, within
// CANCEL_KILL_MS; false when it could not be sent in time.
bool kill_query(unsigned long thread_id)
{
    MYSQL side;
    if (!mysql_init(&side))
        return false;
    const connect_parameters &p = parameters();
    set_connection_options(&side, p.address, p.options, 1);
    QElapsedTimer clock;
    clock.start();
    bool done = false;
    MYSQL *connected = nullptr;
    const auto connect_cont = [&](int ready) { return mysql_real_connect_cont(&connected, &side, ready); };
    int status = connect_start(&connected, &side, p);
    while (status) {
        const int ready = wait_until(&side, status, clock, CANCEL_KILL_MS);
        if (ready < 0) {
            abandon(&side, status, connect_cont);
            connected = nullptr;
            break;
        }
        status = connect_cont(ready);
    }
    if (connected) {
        const QByteArray kill = "KILL QUERY " + QByteArray::number(qulonglong(thread_id));
        int err = 1;
        const auto query_cont = [&](int ready) { return mysql_real_query_cont(&err, &side, ready); };
        status = mysql_real_query_start(&err, &side, kill.constData(), static_cast<unsigned long>(kill.size()));
        while (status) {
            const int ready = wait_until(&side, status, clock, CANCEL_KILL_MS);
            if (ready < 0) {
                abandon(&side, status, query_cont);
                err = 1;
                break;
            }
            status = query_cont(ready);
        }
        done = err == 0;
    }
    mysql_close(&side);
    return done;
}

// The session's connection was cut here (a cancel, a statement given up by a
// drawing): the next statement opens it again first.
bool reopen_needed = false;

void shut_session_socket()
{
    const int fd = int(mysql_get_socket(&db_session().mysql));
    if (fd >= 0)
        ::shutdown(fd, SHUT_RDWR);
    reopen_needed = true;
}

// Marks the session's statement as running for the life of one db_execute or
// db_connect: other statements fail at once, and unless it was started from a
// paint, the window keeps repainting while input is swallowed.
class execution_scope {
public:
    execution_scope()
    {
        run.active = true;
        run.cancel_requested = false;
        ++run.generation;
        run.quiet = !QCoreApplication::instance() || painting_now();
        run.from_drawing = QCoreApplication::instance() && painting_now();
        run.left = false;
        run.since_events.start();
        run.since_start.start();
        if (!run.quiet)
            display = std::make_unique<wait_display>([] { db_cancel(); });
    }
    ~execution_scope()
    {
        display.reset();
        run.active = false;
        run.last_cancelled = run.cancel_requested;
        run.cancel_requested = false;
    }
    void suspend()
    {
        if (display)
            display->suspend();
    }
    void resume()
    {
        if (display)
            display->resume();
    }

private:
    std::unique_ptr<wait_display> display;
};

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

// Hands result rows to a callback as fresh, zero-terminated copies: one block
// for the pointer array, one for the values of a row, both reused from row to
// row.
struct row_copier {
    scratch pointers;
    scratch values;
    unsigned columns = 0;
    // False when the pointer array does not fit in memory.
    bool begin(MYSQL_RES *result, row_callback callback)
    {
        columns = mysql_num_fields(result);
        return !callback || pointers.reserve(sizeof(char *) * (columns ? columns : 1));
    }
    // False when the row's values do not fit in memory (nothing handed over).
    bool deliver(db_session_t &s, MYSQL_RES *result, MYSQL_ROW row, uint64_t index, row_callback callback,
                 void *user_data)
    {
        const unsigned long *lengths = mysql_fetch_lengths(result);
        size_t total = 0;
        for (unsigned i = 0; i < columns; ++i)
            total += (row[i] ? lengths[i] : 0) + 1;
        if (!values.reserve(total ? total : 1))
            return false;
        char **array = reinterpret_cast<char **>(pointers.data);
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
        s.row_lengths = lengths;
        callback(user_data, int(columns), array);
        s.row_lengths = nullptr;
        return true;
    }
};

// What one attempt at a statement came to.
struct attempt_result {
    int code = 0;           // 0, -2 or -3 when it ran; -1 when it failed
    unsigned error = 0;     // the client library's error number of a failure
    QString text;           // and its text
    bool rows_started = false; // the failure came while rows were being read
    bool cancelled = false;
};

attempt_result failure(MYSQL *m, bool rows_started)
{
    attempt_result a;
    a.code = rows_started ? -3 : -1;
    a.error = mysql_errno(m);
    a.text = QString::fromUtf8(mysql_error(m));
    a.rows_started = rows_started;
    a.cancelled = run.cancel_requested;
    return a;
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
// each to the callback.
attempt_result attempt(db_session_t &s, const char *text, size_t length, row_callback callback, void *user_data)
{
    MYSQL *m = &s.mysql;
    if (reopen_needed) {
        if (run.from_drawing) { // no connecting inside a drawing: after it
            run.left = true;
            attempt_result a;
            a.code = -1;
            return a;
        }
        const attempt_result opened = reopen_session(s);
        if (opened.code != 0)
            return opened;
    }
    if (s.tls == TLS_REQUIRED) {
        // The automatic reconnection falls back to clear text when the server
        // no longer offers TLS (only a verified certificate stops it): let a
        // ping reconnect if need be, and send nothing unencrypted.
        if (mysql_ping(m) != 0)
            return failure(m, false);
        if (!mysql_get_ssl_cipher(m)) {
            // Dropped, so that the next try reconnects afresh.
            ::shutdown(mysql_get_socket(m), SHUT_RDWR);
            attempt_result a;
            a.code = -1;
            a.error = CR_SSL_CONNECTION_ERROR;
            a.text = resource_text(305);
            return a;
        }
    }
    // Non-blocking from the query to the end of its result (not around each
    // row: that cost four system calls a row).
    const nonblocking_socket socket(m);
    int err = 0;
    drive(
        m, [&] { return mysql_real_query_start(&err, m, text, static_cast<unsigned long>(length)); },
        [&](int ready) { return mysql_real_query_cont(&err, m, ready); });
    if (err != 0)
        return failure(m, false);
    MYSQL_RES *result = mysql_use_result(m);
    if (!result) {
        if (mysql_field_count(m) != 0)
            return failure(m, false);
        attempt_result a;
        a.code = callback ? -2 : 0;
        a.cancelled = run.cancel_requested;
        return a;
    }
    s.rows_read = 0;
    row_copier copier;
    bool memory = copier.begin(result, callback);
    uint64_t index = 0;
    while (memory) {
        MYSQL_ROW row = nullptr;
        drive(
            m, [&] { return mysql_fetch_row_start(&row, result); },
            [&](int ready) { return mysql_fetch_row_cont(&row, result, ready); });
        if (!row)
            break;
        if (callback && !copier.deliver(s, result, row, index, callback, user_data)) {
            memory = false;
            break;
        }
        s.rows_read = ++index;
    }
    attempt_result a = failure(m, true);
    // Rows not read (no memory) are drained by the library.
    drive(
        m, [&] { return mysql_free_result_start(result); },
        [&](int ready) { return mysql_free_result_cont(result, ready); });
    if (a.error != 0 || !memory) {
        a.code = -3;
        return a;
    }
    s.result_row_count = index;
    a.code = 0;
    return a;
}

// Ignore on a lost connection: the session is closed until the user connects
// again.
void lose_connection()
{
    db_close();
    db_session().state = CONNECTION_LOST;
}

// The background statement: a state machine over the library's non-blocking
// calls, advanced from socket notifiers in the event loop, or to its end by
// db_background_finish or db_background_stop.
enum : int {
    // Rows are read in the event loop for at most this long at a time.
    BACKGROUND_SLICE_MS = 8,
    // A stop drains the rest for at most this long, then shuts the socket.
    BACKGROUND_DRAIN_MS = 2000,
    // Not a library bit: the slice ran out, the next step needs no wait.
    BACKGROUND_YIELD = 0x10000,
};

struct background_statement {
    QByteArray text;
    row_callback callback = nullptr;
    void *user_data = nullptr;
    background_done done;
    std::unique_ptr<nonblocking_socket> socket;
    enum { QUERY, FETCH, FREE, ENDED } phase = QUERY;
    bool started = false; // the phase's _start call was made
    int status = 0;       // what the library waits for; 0 once ended
    int err = 0;
    MYSQL_RES *result = nullptr;
    row_copier copier;
    uint64_t index = 0;
    int code = 0;
    QString failure;
    bool stopping = false; // rows are dropped
    std::unique_ptr<QSocketNotifier> notifiers[3];
    std::unique_ptr<QTimer> timer;
};
std::unique_ptr<background_statement> background;

void background_fail(background_statement &b, int code)
{
    MYSQL *m = &db_session().mysql;
    b.code = code;
    if (b.failure.isEmpty())
        b.failure = mysql_errno(m) ? QString::fromUtf8(mysql_error(m)) : db_failure_text(code);
}

// Advances the statement until the library waits (its status), the statement
// ends (0) or, when sliced, the slice is used up (BACKGROUND_YIELD).
int background_step(background_statement &b, int ready, bool sliced)
{
    db_session_t &s = db_session();
    MYSQL *m = &s.mysql;
    QElapsedTimer slice;
    slice.start();
    for (;;) {
        switch (b.phase) {
        case background_statement::QUERY: {
            const int status = b.started ? mysql_real_query_cont(&b.err, m, ready)
                                         : mysql_real_query_start(&b.err, m, b.text.constData(),
                                                                  static_cast<unsigned long>(b.text.size()));
            b.started = true;
            ready = 0;
            if (status)
                return status;
            b.started = false;
            if (b.err != 0) {
                background_fail(b, -1);
                b.phase = background_statement::ENDED;
                break;
            }
            b.result = mysql_use_result(m);
            if (!b.result) {
                if (mysql_field_count(m) != 0)
                    background_fail(b, -1);
                else if (b.callback)
                    background_fail(b, -2);
                b.phase = background_statement::ENDED;
                break;
            }
            if (b.copier.begin(b.result, b.callback)) {
                b.phase = background_statement::FETCH;
            } else {
                background_fail(b, -5);
                b.phase = background_statement::FREE;
            }
            break;
        }
        case background_statement::FETCH: {
            MYSQL_ROW row = nullptr;
            const int status =
                b.started ? mysql_fetch_row_cont(&row, b.result, ready) : mysql_fetch_row_start(&row, b.result);
            b.started = true;
            ready = 0;
            if (status)
                return status;
            b.started = false;
            if (!row) {
                if (mysql_errno(m) != 0)
                    background_fail(b, -3);
                b.phase = background_statement::FREE;
                break;
            }
            if (b.callback && !b.stopping &&
                !b.copier.deliver(s, b.result, row, b.index, b.callback, b.user_data)) {
                background_fail(b, -5);
                b.stopping = true; // the rest is drained by the free
                b.phase = background_statement::FREE;
                break;
            }
            ++b.index;
            if (sliced && (b.index & 255) == 0 && slice.elapsed() >= BACKGROUND_SLICE_MS)
                return BACKGROUND_YIELD;
            break;
        }
        case background_statement::FREE: {
            const int status = b.started ? mysql_free_result_cont(b.result, ready) : mysql_free_result_start(b.result);
            b.started = true;
            ready = 0;
            if (status)
                return status;
            b.started = false;
            b.result = nullptr;
            b.phase = background_statement::ENDED;
            break;
        }
        case background_statement::ENDED:
            return 0;
        }
    }
}

void background_disarm()
{
    background_statement &b = *background;
    for (auto &n : b.notifiers) {
        if (n) {
            n->setEnabled(false);
            n.release()->deleteLater(); // it may be the sender of the running slot
        }
    }
    if (b.timer) {
        b.timer->stop();
        b.timer.release()->deleteLater();
    }
}

// Ends the statement: the socket mode put back, counters, then done(code).
int background_end()
{
    std::unique_ptr<background_statement> b = std::move(background);
    b->socket.reset();
    db_session_t &s = db_session();
    const int code = b->code;
    if (code != 0 && code != DB_CANCELLED)
        ++s.statement_errors;
    if (b->done)
        b->done(code);
    return code;
}

void background_ready(int bits);

// Goes on with these bits after ms in the event loop.
void background_after(int ms, int bits)
{
    background_statement &b = *background;
    b.timer = std::make_unique<QTimer>();
    b.timer->setSingleShot(true);
    QObject::connect(b.timer.get(), &QTimer::timeout, [bits] { background_ready(bits); });
    b.timer->start(ms);
}

// Waits in the event loop for what the status asks, then goes on.
void background_arm(int status)
{
    background_statement &b = *background;
    b.status = status;
    if (status == 0 || status == BACKGROUND_YIELD) {
        background_after(0, 0);
        return;
    }
    const int fd = int(mysql_get_socket(&db_session().mysql));
    watch_socket(fd, status, b.notifiers, [](int bit) { background_ready(bit); });
    const int ms = library_timeout_ms(&db_session().mysql, status);
    if (ms >= 0 || fd < 0)
        background_after(ms >= 0 ? ms : 10, out_of_time_bits(status));
}

void background_ready(int bits)
{
    if (!background)
        return;
    background_disarm();
    if (run.active) {
        // The connection is the foreground's for now (not expected: every
        // foreground statement stops this one first): look again shortly.
        background_after(10, bits);
        return;
    }
    if (background->status == 0) {
        background_end();
        return;
    }
    const int status = background_step(*background, bits, true);
    background_arm(status);
}

} // namespace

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

QString db_failure_text(int code)
{
    const db_session_t &s = db_session();
    switch (code) {
    case DB_CANCELLED:
        return resource_text(193);
    case DB_BUSY:
        return QStringLiteral("another statement is running");
    case DB_LEFT:
        return QStringLiteral("left until the drawing ends");
    case -1:
        if (!s.open)
            return resource_text(s.state == CONNECTION_LOST ? 194 : 152);
        break;
    case -2:
        return QStringLiteral("the statement returned no rows");
    case -5:
        return QStringLiteral("out of memory");
    default:
        break;
    }
    if (!s.last_failure_text.isEmpty())
        return s.last_failure_text;
    return QStringLiteral("error %1").arg(code);
}

bool db_busy()
{
    return run.active;
}

bool db_statement_left()
{
    return run.left;
}

bool db_statement_cancelled()
{
    return run.last_cancelled;
}

int db_connection_state()
{
    const db_session_t &s = db_session();
    return s.open ? CONNECTION_OPEN : s.state == CONNECTION_LOST ? CONNECTION_LOST : CONNECTION_NONE;
}

void db_cancel()
{
    if (!run.active || prompt_open)
        return;
    db_session_t &s = db_session();
    if (run.cancel_requested) {
        shut_session_socket(); // a second press: at once
        return;
    }
    run.cancel_requested = true;
    const unsigned long id = s.open ? mysql_thread_id(&s.mysql) : 0;
    if (id == 0 || !kill_query(id)) {
        shut_session_socket();
        return;
    }
    const unsigned generation = run.generation;
    QTimer::singleShot(CANCEL_GRACE_MS, [generation] {
        if (run.active && run.generation == generation && !prompt_open)
            shut_session_socket();
    });
}

bool db_background_start(const QByteArray &statement, row_callback callback, void *user_data,
                         background_done done)
{
    db_session_t &s = db_session();
    if (!s.open || run.active || !QCoreApplication::instance())
        return false;
    db_background_stop();
    if (reopen_needed) // the foreground statement opens the connection again
        return false;
    MYSQL *m = &s.mysql;
    // As in the foreground: nothing is sent unencrypted on a connection that
    // must be encrypted (the foreground statement then reports it).
    if (s.tls == TLS_REQUIRED && (mysql_ping(m) != 0 || !mysql_get_ssl_cipher(m)))
        return false;
    auto b = std::make_unique<background_statement>();
    b->text = statement;
    b->callback = callback;
    b->user_data = user_data;
    b->done = std::move(done);
    ++s.statements_executed;
    b->socket = std::make_unique<nonblocking_socket>(m);
    background = std::move(b);
    background_arm(background_step(*background, 0, true));
    return true;
}

bool db_background_running()
{
    return background != nullptr;
}

int db_background_finish()
{
    if (!background || run.active)
        return 0;
    background_disarm();
    {
        execution_scope scope;
        MYSQL *m = &db_session().mysql;
        int status = background->status;
        while (status) {
            const int ready = status == BACKGROUND_YIELD ? 0 : wait_socket(m, status);
            status = background_step(*background, ready, false);
        }
        background->status = 0;
        if (run.left) {
            background->code = DB_LEFT;
        } else if (run.cancel_requested) {
            background->code = DB_CANCELLED;
            db_session().last_failure_text = resource_text(193);
        } else if (background->code != 0) {
            db_session().last_failure_text = background->failure;
        }
    }
    return background_end();
}

void db_background_stop()
{
    if (!background || run.active)
        return;
    background_disarm();
    background_statement &b = *background;
    b.stopping = true;
    if (b.status != 0) {
        MYSQL *m = &db_session().mysql;
        const unsigned long id = mysql_thread_id(m);
        bool shut = id == 0 || !kill_query(id);
        if (shut)
            shut_session_socket();
        QElapsedTimer clock;
        clock.start();
        int status = b.status;
        while (status) {
            int ready = 0;
            if (status != BACKGROUND_YIELD) {
                const int library = library_timeout_ms(m, status);
                ready = poll_socket(m, status, library >= 0 && library < 100 ? library : 100);
            }
            if (!ready && status != BACKGROUND_YIELD) {
                if (!shut && clock.elapsed() < BACKGROUND_DRAIN_MS)
                    continue;
                if (!shut) {
                    shut_session_socket();
                    shut = true;
                    continue;
                }
                // A shut socket that still does not answer: the library
                // fails the step as timed out (as abandon() does).
                ready = MYSQL_WAIT_TIMEOUT;
            }
            status = background_step(b, ready, false);
        }
        b.status = 0;
    }
    b.code = DB_CANCELLED;
    background_end();
}

int db_execute(const QByteArray &statement, row_callback callback, void *user_data)
{
    return db_execute(statement, callback, user_data, db_execute_options());
}

namespace {
unsigned last_failure_error = 0;
} // namespace

unsigned db_failure_error()
{
    return last_failure_error;
}

int db_execute(const QByteArray &statement, row_callback callback, void *user_data,
               const db_execute_options &options)
{
    last_failure_error = 0;
    db_session_t &s = db_session();
    char *copy = static_cast<char *>(std::malloc(size_t(statement.size()) + 2));
    if (!copy)
        return -5;
    const std::unique_ptr<char, decltype(&std::free)> owned(copy, &std::free);
    size_t sent = size_t(statement.size());
    std::memcpy(copy, statement.constData(), sent);
    if (sent > 0 && copy[sent - 1] != ';')
        copy[sent++] = ';';
    copy[sent] = '\0';

    ++s.statements_executed;
    if (!s.open) {
        ++s.statement_errors;
        return -1;
    }
    // One statement at a time: a repaint, a timer or a row callback asking
    // for another while one runs gets nothing (nothing is sent).
    if (run.active) {
        ++s.statement_errors;
        return DB_BUSY;
    }
    // What a background statement reads was ahead of need; this one is not.
    db_background_stop();

    execution_scope scope;
    // A connection that died while idle (a restarted server) is reopened by
    // the library once without asking; one that ran out of its read timeout
    // (a frozen server) is not: the prompt comes after that timeout alone.
    bool quiet_reconnect = true;
    const qint64 timed_out_ms = qint64(parameters().options.read_timeout) * 1000 - 250;
    for (;;) {
        QElapsedTimer attempt_clock;
        attempt_clock.start();
        const attempt_result a = attempt(s, copy, sent, callback, user_data);
        if (run.left) {
            // Given up by the drawing that asked for it: no prompt, no retry.
            s.last_failure_text = db_failure_text(DB_LEFT);
            return DB_LEFT;
        }
        if (attempt_clock.elapsed() >= timed_out_ms)
            quiet_reconnect = false;
        if (a.cancelled) {
            ++s.statement_errors;
            s.last_failure_text = resource_text(193);
            return DB_CANCELLED;
        }
        if (a.code == 0 && a.error == 0)
            return 0;
        if (a.error == 0) { // no result set for a callback, or no memory
            ++s.statement_errors;
            s.last_failure_text = db_failure_text(a.code == -3 ? -5 : a.code);
            return a.code;
        }
        const bool lost = db_connection_error(a.error);
        if (lost && quiet_reconnect && !a.rows_started) {
            quiet_reconnect = false;
            continue;
        }
        s.last_failure_text = a.text;
        last_failure_error = a.error;
        if (!lost && options.explains && options.explains(a.error)) {
            ++s.statement_errors;
            return DB_EXPLAINED;
        }
        // A failure of rows already under way that is not a lost connection is
        // the caller's to report.
        if (a.rows_started && !lost) {
            ++s.statement_errors;
            return -3;
        }
        scope.suspend();
        prompt_open = true;
        const int answer = message_box(resource_text_arg(133, a.text), MB_ABORTRETRYIGNORE | MB_ICONERROR);
        prompt_open = false;
        scope.resume();
        switch (answer) {
        case IDABORT:
            ++s.statement_errors;
            std::_Exit(255);
        case IDRETRY:
            // Rows already handed over: the caller that can drop them runs
            // the statement again from the start; for any other, the
            // connection is reopened by the next statement and this one
            // reports it did not end.
            if (a.rows_started) {
                if (!options.restart) {
                    ++s.statement_errors;
                    return -3;
                }
                if (lost)
                    reopen_needed = true;
                options.restart();
            }
            continue;
        case IDIGNORE:
            ++s.statements_ignored;
            if (lost)
                lose_connection();
            return a.rows_started ? -3 : 0;
        default:
            ++s.statement_errors;
            return -1;
        }
    }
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
