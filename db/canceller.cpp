// The connection that cancels the session's statement with KILL QUERY.
#include "db/session_run.h"

#include <QTimer>

using namespace session_detail;

namespace {

// The cancelling connection gets this long to send KILL QUERY (and to log in
// when it is not open yet); after that (a frozen server) the session's socket
// is shut down instead.
constexpr int CANCEL_KILL_MS = 200;

} // namespace

namespace session_detail {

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
    clear_tls_errors();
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
    clear_tls_errors();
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
    clear_tls_errors();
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
    clear_tls_errors();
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
        clear_tls_errors();
        if (err == 0)
            return true;
        const bool lost = db_connection_error(mysql_errno(m));
        canceller_close();
        if (!lost || !was_open)
            return false; // refused (not a lost connection), or already fresh
    }
    return false;
}

} // namespace session_detail
