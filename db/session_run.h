#pragma once
// What the session's sources share (connection.cpp, socketwait.cpp,
// statement.cpp, background.cpp, canceller.cpp, keepalive.cpp): the stored
// connection parameters, the statement in flight, the socket waits and the
// copying of result rows.
#include "db/session.h"
#include "kit/painting.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QSocketNotifier>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mysql.h>
#include <memory>
#include <sys/socket.h>

namespace session_detail {

// The client library's connection of the session, and the columns of the
// result being delivered (during a row callback; null otherwise).
MYSQL *session_mysql();
const MYSQL_FIELD *&session_row_fields();

// Internal codes of a statement's end, turned into a db_result when it returns.
enum : int { DB_CODE_CANCELLED = -4, DB_CODE_BUSY = -6 };
// The result of a background statement that ended with code.
db_result db_background_result(int code, const QString &reason, unsigned error);
// The installed waiting display (empty: none).
db_wait_view_factory &wait_view_factory();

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

connect_parameters &parameters();

// Options shared by the session and the cancelling connection (set before
// connecting). Statements run with the library's non-blocking calls.
void set_connection_options(MYSQL *m, const server_address &a, const db_connect_options &options,
                            unsigned connect_timeout);
// Starts a connect on m with the stored parameters; the library's status.
int connect_start(MYSQL **ret, MYSQL *m, const connect_parameters &p);
// Empties the TLS library's error queue, which is the thread's: an error that
// a side connection's failure (the cancelling one, the local copy's) left in
// it makes the session's next non-blocking read on an encrypted connection
// look failed (the client library asks the queue why a read returned
// nothing), and the session's connection is then lost. Called after every
// step of a side connection. Nothing when the TLS library has no such queue.
void clear_tls_errors();
// Whether the connected m is as encrypted as the TLS mode requires (the gate
// of authgate.h already refused to authenticate otherwise; checked again on
// the open connection).
bool encrypted_as_required(MYSQL *m, int tls_mode);
// Connects m with the session's parameters through the non-blocking calls,
// waiting as the running statement does, the whole attempt within the connect
// timeout; the connected handle or null.
MYSQL *connect_driven(MYSQL *m, const connect_parameters &p);
// Why the last wait or connect of the running statement ended by our own
// clock; empty when it did not.
QString own_timeout_text();
// Called when the connection state changes without a statement.
state_hook &state_changed();

// The statement (or connect) in flight.
struct statement_run {
    bool active = false;
    bool cancel_requested = false;
    bool quiet = true; // wait without running the event loop (there is none)
    bool last_cancelled = false; // the last one ended by a cancel
    // Kept by our own clock (the library keeps no timeout on an encrypted
    // connection): a wait for the server ends after wait_limit_ms without
    // progress, and a connect attempt within connect_limit_ms of its start.
    int wait_limit_ms = -1;
    int connect_limit_ms = -1; // -1: no connect under way
    QElapsedTimer connect_clock;
    // While a result is read: the reader's count of rows handed over, and the
    // clock since that count last moved (read at each wait only, never per
    // row). A result that gives no complete row for wait_limit_ms is timed
    // out as a wait is, however its bytes trickle in.
    const uint64_t *progress_rows = nullptr;
    uint64_t progress_seen = 0;
    QElapsedTimer progress_clock;
    uint64_t progress_checks = 0; // its clock reads (benchmarks)
    bool timed_out = false;         // the last wait ran out of wait_limit_ms
    bool connect_timed_out = false; // the last connect ran out of connect_limit_ms
    unsigned generation = 0;
    QElapsedTimer since_events;
    QElapsedTimer since_start;
};
extern statement_run run;

// True while the database error prompt is shown.
extern bool prompt_open;
// The running statement's failure is the caller's to handle: no prompt.
extern bool unprompted;
// How the open session's link stands; the next statement opens any but a
// sound one again first. Ordered: a link only moves up until reopened.
enum class link_state {
    sound,
    cut,       // cut here (a cancel, a wait past its timeout): same server first
    lost,      // found lost by a statement: the next server listed first
    lost_idle, // a keepalive check failed: as lost, and shown "Connection lost"
};
extern link_state session_link;
// How many times the open session's link was found lost (a statement's or a
// keepalive check's): what was read through another connection of the
// session (the local copy) belongs to the connection before.
extern uint64_t session_losses;
// Moves the link to `to` unless it stands further already.
inline void mark_link(link_state to)
{
    if (to > session_link) {
        if (to >= link_state::lost && session_link < link_state::lost)
            ++session_losses;
        session_link = to;
    }
}
// Bounds the progress of a result by the count *rows (the row clock starts
// now) for the life of the object.
// Off only in a benchmark that measures what the bound costs.
extern bool progress_bound_off;
class progress_bound {
public:
    explicit progress_bound(const uint64_t *rows)
    {
        run.progress_rows = progress_bound_off ? nullptr : rows;
        run.progress_seen = *rows;
        run.progress_clock.start();
    }
    ~progress_bound() { run.progress_rows = nullptr; }
    progress_bound(const progress_bound &) = delete;
    progress_bound &operator=(const progress_bound &) = delete;
};
// The time left (ms) before the result read under a progress_bound is timed
// out for giving no row (the clock restarted when the count moved); -1 when
// none is read or no limit holds.
int progress_left_ms();

// Shuts the session's socket down and marks the connection to be reopened.
void shut_session_socket();

// poll() on the connection's socket for what the status asks; the ready bits,
// MYSQL_WAIT_TIMEOUT when a timeout the library asked for ran out, 0 when
// timeout_ms ran out otherwise.
int poll_socket(MYSQL *m, int status, int timeout_ms);
// The wait the library asked for, in ms; -1 when it asked for none.
int library_timeout_ms(MYSQL *m, int status);
// What the _cont call is told when a wait's time ran out.
int out_of_time_bits(int status);
// Waits for the socket until deadline_ms on the clock; -1 once it has passed.
int wait_until(MYSQL *m, int status, const QElapsedTimer &clock, int deadline_ms);
// Waits for the socket as the running statement does (in the event loop, or
// quietly without one); the status bits for the _cont call.
int wait_socket(MYSQL *m, int status);
// KILL QUERY for the session's thread on the connection kept for it, within a
// short limit; false when it could not be sent in time.
bool kill_query(unsigned long thread_id);
// That connection: opened in the event loop unless it is open or opening
// (when a statement first waits in the window), and closed (with the
// session, or when the session moves to another server).
void canceller_prepare();
void canceller_close();

// The keepalive check (keepalive.cpp): started by db_connect with the
// period, stopped by db_close; a statement that needs the connection while a
// check is under way waits a moment for its answer, else gives the check up
// with the connection (keepalive_yield).
void keepalive_start(unsigned seconds);
void keepalive_stop();
void keepalive_yield();
bool keepalive_pinging();
// Starts a check now, as its timer does (when the session is idle and sound).
void keepalive_ping_now();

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

// Marks the session's statement as running for the life of one db_execute or
// db_connect: other statements fail at once, and the window keeps repainting
// while input is swallowed.
class execution_scope {
public:
    execution_scope()
    {
        run.active = true;
        run.cancel_requested = false;
        ++run.generation;
        run.quiet = !QCoreApplication::instance();
        run.timed_out = false;
        run.wait_limit_ms = int(std::min(parameters().options.read_timeout, 86400u)) * 1000;
        run.since_events.start();
        run.since_start.start();
        if (!run.quiet) {
            if (wait_view_factory())
                display = wait_view_factory()([] { db_cancel(); });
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
    std::unique_ptr<db_wait_view> display;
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
        session_row_fields() = mysql_fetch_fields(result);
        callback(user_data, int(columns), array);
        s.row_lengths = nullptr;
        session_row_fields() = nullptr;
        return true;
    }
};

// What one attempt at a statement came to.
struct attempt_result {
    int code = 0;           // 0, -2 or -3 when it ran; -1 when it failed
    unsigned error = 0;     // the client library's error number of a failure
    QString text;           // and its text
    bool rows_started = false; // the failure came while rows were being read
    bool reopen_failed = false; // no server listed answered the reopening
    bool cancelled = false;
};

attempt_result failure(MYSQL *m, bool rows_started);
// Opens the session's connection again after it was cut here.
attempt_result reopen_session(db_session_t &s);
// Ignore on a lost connection: the session is closed until the user connects
// again.
void lose_connection();

} // namespace session_detail
