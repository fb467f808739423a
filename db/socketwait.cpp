// The socket waits of the session's statements, with the cancel: the event
// loop runs (repaints, the waiting display, Escape) while the server is awaited.
#include "db/session_run.h"

#include <QEventLoop>
#include <QTimer>

#include <cerrno>
#include <cstdint>
#include <poll.h>

using namespace session_detail;

namespace {

// After KILL QUERY went through, the statement gets this long to end before
// the socket is shut down all the same.
constexpr int CANCEL_GRACE_MS = 200;
// While rows keep arriving, the window gets its events at least this often.
constexpr int EVENTS_EVERY_MS = 40;

} // namespace

namespace session_detail {

statement_run run;
bool prompt_open = false;
bool unprompted = false;
link_state session_link = link_state::sound;
uint64_t session_losses = 0;
bool progress_bound_off = false;

namespace {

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

} // namespace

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

// What the _cont call is told when a wait's time ran out.
int out_of_time_bits(int status)
{
    return (status & MYSQL_WAIT_TIMEOUT) ? MYSQL_WAIT_TIMEOUT : (status & ~MYSQL_WAIT_TIMEOUT);
}

namespace {

// How long the next wait may last by our own clock (ms): the rest of the
// connect attempt, else the timeout of a wait; -1 without a limit.
int own_limit_ms()
{
    if (run.connect_limit_ms >= 0)
        return std::max(0, run.connect_limit_ms - int(run.connect_clock.elapsed()));
    const int progress = progress_left_ms();
    return progress >= 0 ? progress : run.wait_limit_ms;
}

// The wait ran out of our own time: the connection is cut (the next
// statement opens it again) and the library is let fail the step.
int time_out(MYSQL *m, int status)
{
    if (run.connect_limit_ms >= 0)
        run.connect_timed_out = true;
    else
        run.timed_out = true;
    if (m == session_detail::session_mysql()) {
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

} // namespace

int progress_left_ms()
{
    if (!run.progress_rows || run.wait_limit_ms < 0)
        return -1;
    ++run.progress_checks;
    if (*run.progress_rows != run.progress_seen) {
        run.progress_seen = *run.progress_rows;
        run.progress_clock.start();
        return run.wait_limit_ms;
    }
    return std::max(0, run.wait_limit_ms - int(std::min<qint64>(run.progress_clock.elapsed(), INT32_MAX)));
}

// Waits for the socket in the window's event loop (repaints, timers and the
// cancel keep running); returns the status bits for the _cont call.
int wait_with_events(MYSQL *m, int status)
{
    const int ready = poll_socket(m, status & ~MYSQL_WAIT_TIMEOUT, 0);
    if (ready && run.connect_limit_ms < 0 && progress_left_ms() == 0)
        return time_out(m, status); // bytes, but no row for the timeout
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

int wait_socket(MYSQL *m, int status)
{
    if (run.quiet) {
        bool own = false;
        const int ms = wait_bound_ms(m, status, &own);
        if (own && ms == 0 && int(mysql_get_socket(m)) >= 0)
            return time_out(m, status); // out of time before waiting (no row for the timeout)
        const int ready = poll_socket(m, own ? status & ~MYSQL_WAIT_TIMEOUT : status, ms);
        if (!ready && own && int(mysql_get_socket(m)) >= 0)
            return time_out(m, status);
        return ready;
    }
    return wait_with_events(m, status);
}



void shut_session_socket()
{
    const int fd = int(mysql_get_socket(session_detail::session_mysql()));
    if (fd >= 0)
        ::shutdown(fd, SHUT_RDWR);
    mark_link(link_state::cut);
}

} // namespace session_detail

db_wait_view_factory &session_detail::wait_view_factory()
{
    static db_wait_view_factory factory;
    return factory;
}

void db_set_wait_view(db_wait_view_factory factory)
{
    wait_view_factory() = std::move(factory);
}

bool db_busy()
{
    return run.active;
}

bool db_statement_cancelled()
{
    return run.last_cancelled;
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
    const unsigned long id = s.open ? mysql_thread_id(session_detail::session_mysql()) : 0;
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
