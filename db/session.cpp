// The one database session: statement execution with row delivery, the error
// prompt, connecting and closing, transactions and the status counters.
#include "db/session.h"

#include "db/authgate.h"
#include "kit/platform.h"
#include "kit/waiting.h"
#include "res/strings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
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
    QList<QByteArray> servers; // in the order they are tried
    int in_use = 0;            // the one connected to (or tried)
    server_address address;    // its address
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

// The statement (or connect) in flight.
struct statement_run {
    bool active = false;
    bool cancel_requested = false;
    bool quiet = true; // wait without running the event loop
    bool from_drawing = false;
    bool left = false; // given up by the drawing that started it
    bool last_cancelled = false; // the last one ended by a cancel
    // Kept by our own clock (the library keeps no timeout on an encrypted
    // connection): a wait for the server ends after wait_limit_ms without
    // progress, and a connect attempt within connect_limit_ms of its start.
    int wait_limit_ms = -1;
    int connect_limit_ms = -1; // -1: no connect under way
    QElapsedTimer connect_clock;
    bool timed_out = false;     // the last wait ran out of wait_limit_ms
    bool connect_timed_out = false; // the last connect ran out of connect_limit_ms
    unsigned generation = 0;
    QElapsedTimer since_events;
    QElapsedTimer since_start;
};
statement_run run;

// True while the database error prompt is shown.
bool prompt_open = false;
// The running statement's failure is the caller's to handle: no prompt.
bool unprompted = false;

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

// How long the next wait may last by our own clock (ms): the rest of the
// connect attempt, else the timeout of a wait; -1 without a limit.
int own_limit_ms()
{
    if (run.connect_limit_ms >= 0)
        return std::max(0, run.connect_limit_ms - int(run.connect_clock.elapsed()));
    return run.wait_limit_ms;
}

void shut_session_socket();

// The wait ran out of our own time: the connection is cut (the next
// statement opens it again) and the library is let fail the step.
int time_out(MYSQL *m, int status)
{
    if (run.connect_limit_ms >= 0)
        run.connect_timed_out = true;
    else
        run.timed_out = true;
    if (m == &db_session().mysql) {
        shut_session_socket();
    } else if (const int fd = int(mysql_get_socket(m)); fd >= 0) {
        ::shutdown(fd, SHUT_RDWR);
    }
    // The shut socket reports ready at once; the library's step then fails.
    const int ready = poll_socket(m, status & ~MYSQL_WAIT_TIMEOUT, 100);
    return ready ? ready : out_of_time_bits(status);
}

// The shorter of the library's timeout and our own limit; *own tells which.
int wait_bound_ms(MYSQL *m, int status, bool *own)
{
    const int library = library_timeout_ms(m, status);
    const int limit = own_limit_ms();
    *own = limit >= 0 && (library < 0 || limit < library);
    return *own ? limit : library;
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
    bool own = false;
    const int ms = wait_bound_ms(m, status, &own);
    bool out_of_own_time = false;
    if (ms >= 0 || fd < 0) {
        QObject::connect(&timeout, &QTimer::timeout, &loop, [&, status] {
            if (own && fd >= 0)
                out_of_own_time = true;
            else
                result |= out_of_time_bits(status);
            loop.quit();
        });
        timeout.start(ms >= 0 ? ms : 10);
    }
    loop.exec();
    run.since_events.restart();
    if (out_of_own_time && !result)
        return time_out(m, status);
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
    if (run.quiet) {
        bool own = false;
        const int ms = wait_bound_ms(m, status, &own);
        const int ready = poll_socket(m, own ? status & ~MYSQL_WAIT_TIMEOUT : status, ms);
        if (!ready && own && int(mysql_get_socket(m)) >= 0)
            return time_out(m, status);
        return ready;
    }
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

// The connection that sends KILL QUERY: opened once, in the event loop, when
// a statement first waits in the window (so that a cancel finds it ready),
// kept while the session lasts, and opened again when it was lost. It has the
// session's server, TLS and timeout settings.
struct cancel_connection {
    MYSQL mysql{};
    enum { CLOSED, CONNECTING, OPEN } state = CLOSED;
    int status = 0; // what its connect waits for
    MYSQL *connected = nullptr;
    QElapsedTimer clock; // since its connect started
    std::unique_ptr<QSocketNotifier> notifiers[3];
    std::unique_ptr<QTimer> timer;
};
cancel_connection canceller;

void canceller_disarm()
{
    for (auto &n : canceller.notifiers) {
        if (n) {
            n->setEnabled(false);
            n.release()->deleteLater(); // it may be the sender of the running slot
        }
    }
    if (canceller.timer) {
        canceller.timer->stop();
        canceller.timer.release()->deleteLater();
    }
}

void canceller_close()
{
    canceller_disarm();
    if (canceller.state == cancel_connection::CONNECTING && canceller.status != 0) {
        // A connect under way is ended first (its socket shut, the library
        // fails it), then closed.
        abandon(&canceller.mysql, canceller.status, [](int ready) {
            return mysql_real_connect_cont(&canceller.connected, &canceller.mysql, ready);
        });
    }
    if (canceller.state != cancel_connection::CLOSED)
        mysql_close(&canceller.mysql);
    canceller.state = cancel_connection::CLOSED;
    canceller.status = 0;
    canceller.connected = nullptr;
}

int canceller_connect_ms()
{
    return int(std::min(parameters().options.connect_timeout, 86400u)) * 1000;
}

void canceller_continue(int bits);

// Its connect went on to this status: done, or waiting in the event loop.
void canceller_arm(int status)
{
    canceller_disarm();
    canceller.status = status;
    if (status == 0) {
        if (canceller.connected) {
            canceller.state = cancel_connection::OPEN;
        } else {
            mysql_close(&canceller.mysql);
            canceller.state = cancel_connection::CLOSED;
        }
        return;
    }
    const int left = canceller_connect_ms() - int(canceller.clock.elapsed());
    const int fd = int(mysql_get_socket(&canceller.mysql));
    if (left <= 0 || fd < 0) {
        canceller_close();
        return;
    }
    watch_socket(fd, status, canceller.notifiers, [](int bit) { canceller_continue(bit); });
    const int library = library_timeout_ms(&canceller.mysql, status);
    canceller.timer = std::make_unique<QTimer>();
    canceller.timer->setSingleShot(true);
    const bool libraries = library >= 0 && library < left;
    QObject::connect(canceller.timer.get(), &QTimer::timeout, [libraries] {
        if (libraries)
            canceller_continue(MYSQL_WAIT_TIMEOUT);
        else
            canceller_close();
    });
    canceller.timer->start(libraries ? library : left);
}

void canceller_continue(int bits)
{
    if (canceller.state != cancel_connection::CONNECTING)
        return;
    canceller_arm(mysql_real_connect_cont(&canceller.connected, &canceller.mysql, bits));
}

// Starts opening it in the event loop, unless it is open or opening.
void canceller_prepare()
{
    if (canceller.state != cancel_connection::CLOSED || !db_session().open || !QCoreApplication::instance())
        return;
    if (!mysql_init(&canceller.mysql))
        return;
    const connect_parameters &p = parameters();
    set_connection_options(&canceller.mysql, p.address, p.options, p.options.connect_timeout);
    canceller.state = cancel_connection::CONNECTING;
    canceller.connected = nullptr;
    canceller.clock.start();
    canceller_arm(connect_start(&canceller.connected, &canceller.mysql, p));
}

// Brings it to OPEN by deadline_ms on the clock (a connect under way is
// finished, a closed one opened); false when it could not.
bool canceller_ready(const QElapsedTimer &clock, int deadline_ms)
{
    MYSQL *m = &canceller.mysql;
    if (canceller.state == cancel_connection::CLOSED) {
        if (!mysql_init(m))
            return false;
        const connect_parameters &p = parameters();
        set_connection_options(m, p.address, p.options, p.options.connect_timeout);
        canceller.state = cancel_connection::CONNECTING;
        canceller.connected = nullptr;
        canceller.clock.start();
        canceller.status = connect_start(&canceller.connected, m, p);
    }
    canceller_disarm();
    const auto connect_cont = [](int ready) {
        return mysql_real_connect_cont(&canceller.connected, &canceller.mysql, ready);
    };
    int status = canceller.state == cancel_connection::CONNECTING ? canceller.status : 0;
    while (status) {
        const int ready = wait_until(m, status, clock, deadline_ms);
        if (ready < 0) {
            abandon(m, status, connect_cont);
            canceller.connected = nullptr;
            status = 0;
            break;
        }
        status = connect_cont(ready);
    }
    canceller_arm(0);
    return canceller.state == cancel_connection::OPEN;
}

// KILL QUERY for the session's thread on the kept connection, within
// CANCEL_KILL_MS (a lost one is opened again once within that time); false
// when it could not be sent in time.
bool kill_query(unsigned long thread_id)
{
    QElapsedTimer clock;
    clock.start();
    const QByteArray kill = "KILL QUERY " + QByteArray::number(qulonglong(thread_id));
    for (int tries = 0; tries < 2; ++tries) {
        const bool was_open = canceller.state == cancel_connection::OPEN;
        if (!canceller_ready(clock, CANCEL_KILL_MS))
            return false;
        MYSQL *m = &canceller.mysql;
        int err = 1;
        {
            const nonblocking_socket socket(m);
            const auto query_cont = [&](int ready) { return mysql_real_query_cont(&err, m, ready); };
            int status = mysql_real_query_start(&err, m, kill.constData(), static_cast<unsigned long>(kill.size()));
            while (status) {
                const int ready = wait_until(m, status, clock, CANCEL_KILL_MS);
                if (ready < 0) {
                    abandon(m, status, query_cont);
                    canceller_close(); // a frozen server: no use keeping it
                    return false;
                }
                status = query_cont(ready);
            }
        }
        if (err == 0)
            return true;
        const bool lost = db_connection_error(mysql_errno(m));
        canceller_close();
        if (!lost || !was_open)
            return false; // refused (not a lost connection), or already fresh
    }
    return false;
}

// The session's connection was cut here (a cancel, a statement given up by a
// drawing): the next statement opens it again first.
bool reopen_needed = false;
// The connection was lost (not cut here): the reopening tries the next server
// first.
bool reopen_moves_on = false;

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
        run.timed_out = false;
        run.wait_limit_ms = int(std::min(parameters().options.read_timeout, 86400u)) * 1000;
        run.since_events.start();
        run.since_start.start();
        if (!run.quiet) {
            display = std::make_unique<wait_display>([] { db_cancel(); });
            canceller_prepare();
        }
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
        s.row_fields = mysql_fetch_fields(result);
        callback(user_data, int(columns), array);
        s.row_lengths = nullptr;
        s.row_fields = nullptr;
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

QString own_timeout_text();

attempt_result failure(MYSQL *m, bool rows_started)
{
    attempt_result a;
    a.code = rows_started ? -3 : -1;
    a.error = mysql_errno(m);
    a.text = own_timeout_text();
    if (a.text.isEmpty())
        a.text = auth_gate_refusal(m);
    if (a.text.isEmpty())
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
        return resource_text_arg(313, QString::number(o.connect_timeout));
    if (run.timed_out)
        return resource_text_arg(312, QString::number(o.read_timeout));
    return QString();
}

// One connect of the initialised handle m to the server of p.address; on
// failure the handle is closed and the error number and reason are given.
bool connect_one(MYSQL *m, const connect_parameters &p, unsigned *error, QString *why)
{
    MYSQL *connected = connect_driven(m, p);
    if (connected && !run.cancel_requested && (p.options.tls == TLS_PREFERRED || mysql_get_ssl_cipher(m)))
        return true;
    *error = mysql_errno(m);
    if (run.cancel_requested) {
        *why = resource_text(193);
    } else if (connected) {
        *error = CR_SSL_CONNECTION_ERROR;
        *why = resource_text(305);
    } else {
        *why = own_timeout_text();
        if (why->isEmpty())
            *why = auth_gate_refusal(m);
        if (why->isEmpty()) {
            *why = QString::fromUtf8(mysql_error(m));
            if (p.options.tls == TLS_VERIFY && *error == CR_SSL_CONNECTION_ERROR)
                *why += QStringLiteral("; ") +
                        resource_text_arg(307, p.options.tls_ca.isEmpty() ? resource_text(308)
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
            reasons << QStringLiteral("out of memory");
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
    MYSQL *m = &s.mysql;
    mysql_close(m);
    canceller_close();
    attempt_result a;
    a.code = -1;
    connect_parameters &p = parameters();
    if (!mysql_init(m)) {
        a.error = CR_OUT_OF_MEMORY;
        a.text = QStringLiteral("out of memory");
        return a;
    }
    const int n = int(std::max<qsizetype>(1, p.servers.size()));
    QList<int> order;
    for (int k = 0; k < n; ++k)
        order << (p.in_use + (reopen_moves_on ? 1 : 0) + k) % n;
    const QByteArray before = s.server;
    if (!connect_servers(m, order, &a.error, &a.text)) {
        a.cancelled = run.cancel_requested;
        return a;
    }
    s.server = p.servers.value(p.in_use);
    s.replica_text.clear();
    reopen_needed = false;
    reopen_moves_on = false;
    if (s.server != before && state_changed())
        state_changed()();
    if (s.link_lost) {
        s.link_lost = false;
        if (state_changed())
            state_changed()();
    }
    a.code = 0;
    return a;
}

// Sends the statement and reads its rows one by one as they arrive, handing
// each to the callback.
attempt_result attempt(db_session_t &s, const char *text, size_t length, row_callback callback, void *user_data)
{
    MYSQL *m = &s.mysql;
    run.timed_out = false;
    run.connect_timed_out = false;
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
    if (s.tls != TLS_PREFERRED) {
        // The authentication gate refuses a reconnection that would not be
        // encrypted; this holds the line for any other way to lose TLS.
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
    if (ms >= 0 || fd < 0) {
        background_after(ms >= 0 ? ms : 10, out_of_time_bits(status));
        return;
    }
    // No progress for the timeout: the connection is cut and the library
    // fails the step on the shut socket.
    b.timer = std::make_unique<QTimer>();
    b.timer->setSingleShot(true);
    QObject::connect(b.timer.get(), &QTimer::timeout, [status] {
        if (!background)
            return;
        background->failure = resource_text_arg(312, QString::number(parameters().options.read_timeout));
        shut_session_socket();
        background_ready(status & ~MYSQL_WAIT_TIMEOUT);
    });
    b.timer->start(int(std::min(parameters().options.read_timeout, 86400u)) * 1000);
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

// The keepalive: a ping every keepalive seconds while the session is open and
// idle, read from the event loop. A failed one (or one without an answer for
// the timeout) cuts the connection and shows "Connection lost"; the next
// statement opens it again.
struct keepalive_check {
    std::unique_ptr<QTimer> every;   // the period
    bool pinging = false;
    int status = 0;
    int result = 0;
    std::unique_ptr<nonblocking_socket> socket;
    std::unique_ptr<QSocketNotifier> notifiers[3];
    std::unique_ptr<QTimer> timeout;
};
keepalive_check keepalive;

void keepalive_disarm()
{
    for (auto &n : keepalive.notifiers) {
        if (n) {
            n->setEnabled(false);
            n.release()->deleteLater();
        }
    }
    if (keepalive.timeout) {
        keepalive.timeout->stop();
        keepalive.timeout.release()->deleteLater();
    }
}

void keepalive_failed()
{
    db_session_t &s = db_session();
    keepalive.pinging = false;
    keepalive.socket.reset();
    shut_session_socket();
    reopen_moves_on = true;
    if (!s.link_lost) {
        s.link_lost = true;
        if (state_changed())
            state_changed()();
    }
}

void keepalive_step(int status);

void keepalive_continue(int bits)
{
    if (!keepalive.pinging)
        return;
    keepalive_disarm();
    keepalive_step(mysql_ping_cont(&keepalive.result, &db_session().mysql, bits));
}

void keepalive_step(int status)
{
    keepalive.status = status;
    MYSQL *m = &db_session().mysql;
    if (status == 0) {
        keepalive.pinging = false;
        keepalive.socket.reset();
        if (keepalive.result != 0)
            keepalive_failed();
        return;
    }
    const int fd = int(mysql_get_socket(m));
    if (fd < 0) {
        keepalive_failed();
        return;
    }
    watch_socket(fd, status, keepalive.notifiers, [](int bit) { keepalive_continue(bit); });
    const int library = library_timeout_ms(m, status);
    const int limit = int(std::min(parameters().options.read_timeout, 86400u)) * 1000;
    keepalive.timeout = std::make_unique<QTimer>();
    keepalive.timeout->setSingleShot(true);
    const bool libraries = library >= 0 && library < limit;
    QObject::connect(keepalive.timeout.get(), &QTimer::timeout, [libraries] {
        if (libraries) {
            keepalive_continue(MYSQL_WAIT_TIMEOUT);
            return;
        }
        // No answer for the timeout: the shut socket fails the ping.
        keepalive_disarm();
        shut_session_socket();
        for (int i = 0; keepalive.status && i < 16; ++i)
            keepalive.status = mysql_ping_cont(&keepalive.result, &db_session().mysql, MYSQL_WAIT_TIMEOUT);
        keepalive_failed();
    });
    keepalive.timeout->start(libraries ? library : limit);
}

void keepalive_tick()
{
    db_session_t &s = db_session();
    if (!s.open || s.link_lost || run.active || background || keepalive.pinging || prompt_open)
        return;
    if (reopen_needed)
        return; // cut here: the next statement opens it again
    MYSQL *m = &s.mysql;
    keepalive.pinging = true;
    keepalive.result = 0;
    keepalive.socket = std::make_unique<nonblocking_socket>(m);
    keepalive_step(mysql_ping_start(&keepalive.result, m));
}

// A statement needs the connection while a ping is under way: the ping is
// given up with the connection, which the statement opens again.
void keepalive_yield()
{
    if (!keepalive.pinging)
        return;
    keepalive_disarm();
    keepalive.pinging = false;
    keepalive.socket.reset();
    shut_session_socket();
    for (int i = 0; keepalive.status && i < 16; ++i)
        keepalive.status = mysql_ping_cont(&keepalive.result, &db_session().mysql, MYSQL_WAIT_TIMEOUT);
}

void keepalive_start(unsigned seconds)
{
    keepalive.every.reset();
    if (seconds == 0 || !QCoreApplication::instance())
        return;
    keepalive.every = std::make_unique<QTimer>();
    QObject::connect(keepalive.every.get(), &QTimer::timeout, [] { keepalive_tick(); });
    keepalive.every->start(int(std::min(seconds, 86400u)) * 1000);
}

void keepalive_stop()
{
    keepalive_yield();
    keepalive.every.reset();
}

} // namespace

bool db_connection_error(unsigned error_number)
{
    switch (error_number) {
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
    if (s.open)
        return s.link_lost ? CONNECTION_LOST : CONNECTION_OPEN;
    return s.state == CONNECTION_LOST ? CONNECTION_LOST : CONNECTION_NONE;
}

void db_set_state_hook(state_hook hook)
{
    state_changed() = std::move(hook);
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
    if (reopen_needed || keepalive.pinging) // the foreground statement opens the connection again
        return false;
    MYSQL *m = &s.mysql;
    // As in the foreground: nothing is sent unencrypted on a connection that
    // must be encrypted (the foreground statement then reports it).
    if (s.tls != TLS_PREFERRED && !mysql_get_ssl_cipher(m))
        return false;
    auto b = std::make_unique<background_statement>();
    b->text = statement;
    b->callback = callback;
    b->user_data = user_data;
    b->done = std::move(done);
    ++s.statements_executed;
    b->socket = std::make_unique<nonblocking_socket>(m);
    background = std::move(b);
    canceller_prepare(); // the stop sends KILL QUERY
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
    keepalive_yield();

    execution_scope scope;
    // A connection that died while idle (a restarted server) is reopened once
    // without asking, on the next server listed that answers; with a single
    // server, one that ran out of its read timeout (a frozen server) is not:
    // the prompt comes after that timeout alone.
    bool quiet_reconnect = true;
    const bool several_servers = parameters().servers.size() > 1;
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
        if (!several_servers && (attempt_clock.elapsed() >= timed_out_ms || run.timed_out || run.connect_timed_out))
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
        if (lost) { // opened again by the next attempt or statement
            reopen_needed = true;
            reopen_moves_on = true;
        }
        if (lost && quiet_reconnect && !a.rows_started) {
            // Reopened here, by the connect that keeps our clock (never by
            // the library's own blocking reconnection).
            quiet_reconnect = false;
            reopen_needed = true;
            continue;
        }
        s.last_failure_text = a.text;
        // A failure of rows already under way that is not a lost connection is
        // the caller's to report.
        if (a.rows_started && !lost) {
            ++s.statement_errors;
            return -3;
        }
        if (unprompted)
            return -1;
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
            // Rows already handed over cannot be taken back: the connection is
            // reopened by the next statement, this one reports it did not end.
            if (a.rows_started) {
                ++s.statement_errors;
                return -3;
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
        connected = connect_servers(&s.mysql, order, &error, &why);
    }
    if (!connected) {
        s.last_error_text = why;
        mysql_close(&s.mysql);
        p.clear();
        s.open = 0;
        s.state = CONNECTION_NONE;
        return -2;
    }
    s.tls = options.tls;
    s.server = p.servers.value(p.in_use);
    s.replica_text.clear();
    s.open = 1;
    s.link_lost = false;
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
        mysql_close(&s.mysql);
        mysql_server_end();
    }
    parameters().clear();
    reopen_needed = false;
    reopen_moves_on = false;
    s.link_lost = false;
    s.replica_text.clear();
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

QString db_server_text()
{
    const db_session_t &s = db_session();
    if (!s.open)
        return QString();
    const QString server = QString::fromUtf8(s.server);
    return s.replica_text.isEmpty() ? server : server + QStringLiteral(" \u00b7 ") + s.replica_text;
}

namespace {
struct replica_status {
    bool row = false;
    bool known = false;
    qint64 seconds = 0;
};

int take_replica_status(void *user_data, int column_count, char **values)
{
    auto *status = static_cast<replica_status *>(user_data);
    const MYSQL_FIELD *fields = db_session().row_fields;
    status->row = true;
    for (int i = 0; fields && i < column_count; ++i) {
        const QByteArray name(fields[i].name);
        if (name == "Seconds_Behind_Master" || name == "Seconds_Behind_Source") {
            bool ok = false;
            status->seconds = QByteArray(values[i]).toLongLong(&ok);
            status->known = ok && db_session().row_lengths[i] > 0;
        }
    }
    return 0;
}
} // namespace

void db_read_replica_lag()
{
    db_session_t &s = db_session();
    if (!s.open)
        return;
    replica_status status;
    const uint32_t errors = s.statement_errors;
    unprompted = true;
    int rc = db_execute(QByteArrayLiteral("SHOW REPLICA STATUS"), take_replica_status, &status);
    if (rc != 0 && s.open && !status.row) // a server older than the REPLICA words
        rc = db_execute(QByteArrayLiteral("SHOW SLAVE STATUS"), take_replica_status, &status);
    unprompted = false;
    // A probe: a refusal (no right to read it) is not the user's error.
    s.statement_errors = errors;
    if (rc != 0 || !status.row) {
        s.replica_text.clear();
        return;
    }
    s.replica_text = status.known ? resource_text_arg(315, QString::number(status.seconds)) : resource_text(316);
}
