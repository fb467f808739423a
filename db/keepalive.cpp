// The keepalive check of an idle session, read from the event loop.
#include "db/session_run.h"

#include <QElapsedTimer>
#include <QTimer>

using namespace session_detail;

namespace {

// How long a statement waits for the answer to a ping under way (ms).
constexpr int PING_ANSWER_WAIT_MS = 1000;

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
    keepalive.pinging = false;
    keepalive.socket.reset();
    shut_session_socket();
    if (session_link != link_state::lost_idle) {
        mark_link(link_state::lost_idle);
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
    keepalive_step(mysql_ping_cont(&keepalive.result, session_detail::session_mysql(), bits));
}

void keepalive_step(int status)
{
    keepalive.status = status;
    MYSQL *m = session_detail::session_mysql();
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
            keepalive.status = mysql_ping_cont(&keepalive.result, session_detail::session_mysql(), MYSQL_WAIT_TIMEOUT);
        keepalive_failed();
    });
    keepalive.timeout->start(libraries ? library : limit);
}

void keepalive_tick()
{
    db_session_t &s = db_session();
    if (!s.open || run.active || db_background_running() || keepalive.pinging || prompt_open)
        return;
    if (session_link != link_state::sound)
        return; // cut or lost: the next statement opens it again
    MYSQL *m = session_detail::session_mysql();
    keepalive.pinging = true;
    keepalive.result = 0;
    keepalive.socket = std::make_unique<nonblocking_socket>(m);
    keepalive_step(mysql_ping_start(&keepalive.result, m));
}

} // namespace

namespace session_detail {

// A statement needs the connection while a ping is under way: the ping's
// answer, a round trip away, is waited for a moment (the timers of the
// refresh and of the keepalive often fire together); without it in that
// time, or when the ping failed, the ping is given up with the connection,
// which the statement opens again.
void keepalive_yield()
{
    if (!keepalive.pinging)
        return;
    keepalive_disarm();
    MYSQL *m = session_detail::session_mysql();
    QElapsedTimer clock;
    clock.start();
    while (keepalive.status) {
        const int ready = wait_until(m, keepalive.status, clock, PING_ANSWER_WAIT_MS);
        if (ready < 0)
            break;
        keepalive.status = mysql_ping_cont(&keepalive.result, m, ready);
    }
    const bool answered = keepalive.status == 0 && keepalive.result == 0;
    keepalive.pinging = false;
    keepalive.socket.reset();
    if (answered)
        return;
    shut_session_socket();
    for (int i = 0; keepalive.status && i < 16; ++i)
        keepalive.status = mysql_ping_cont(&keepalive.result, m, MYSQL_WAIT_TIMEOUT);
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

bool keepalive_pinging()
{
    return keepalive.pinging;
}

void keepalive_ping_now()
{
    keepalive_tick();
}

} // namespace session_detail
