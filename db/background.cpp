// The background statement: rows read in the event loop while the window
// goes on, ahead of need (a sorted view's order of keys).
#include "db/session_run.h"

#include "res/strings.h"

#include <QTimer>

using namespace session_detail;

namespace {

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
    unsigned error = 0; // the library's error number of a failure
    bool stopping = false; // rows are dropped
    std::unique_ptr<QSocketNotifier> notifiers[3];
    std::unique_ptr<QTimer> timer;
};
std::unique_ptr<background_statement> background;

void background_fail(background_statement &b, int code)
{
    MYSQL *m = session_detail::session_mysql();
    b.code = code;
    if (b.failure.isEmpty()) {
        b.error = mysql_errno(m);
        b.failure = b.error ? QString::fromUtf8(mysql_error(m)) : QString();
    }
}

// Advances the statement until the library waits (its status), the statement
// ends (0) or, when sliced, the slice is used up (BACKGROUND_YIELD).
int background_step(background_statement &b, int ready, bool sliced)
{
    db_session_t &s = db_session();
    MYSQL *m = session_detail::session_mysql();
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

// Ends the statement: the socket mode put back, counters, then done(result).
db_result background_end()
{
    std::unique_ptr<background_statement> b = std::move(background);
    b->socket.reset();
    db_session_t &s = db_session();
    const int code = b->code;
    if (code != 0 && code != DB_CODE_CANCELLED)
        ++s.statement_errors;
    const db_result result = db_background_result(code, b->failure, b->error);
    if (b->done)
        b->done(result);
    return result;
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
    const int fd = int(mysql_get_socket(session_detail::session_mysql()));
    watch_socket(fd, status, b.notifiers, [](int bit) { background_ready(bit); });
    const int ms = library_timeout_ms(session_detail::session_mysql(), status);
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
        background->failure = resource_text_arg(STR_SERVER_DID_NOT_ANSWER, QString::number(parameters().options.read_timeout));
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


} // namespace

bool db_background_start(const QByteArray &statement, row_callback callback, void *user_data,
                         background_done done)
{
    check_not_painting("a background statement");
    db_session_t &s = db_session();
    if (!s.open || run.active || !QCoreApplication::instance())
        return false;
    db_background_stop();
    if (session_link != link_state::sound || keepalive_pinging()) // the foreground statement opens the connection again
        return false;
    MYSQL *m = session_detail::session_mysql();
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

db_result db_background_finish()
{
    check_not_painting("the rest of a background statement");
    if (!background || run.active)
        return db_result();
    background_disarm();
    {
        execution_scope scope;
        MYSQL *m = session_detail::session_mysql();
        int status = background->status;
        while (status) {
            const int ready = status == BACKGROUND_YIELD ? 0 : wait_socket(m, status);
            status = background_step(*background, ready, false);
        }
        background->status = 0;
        if (run.cancel_requested) {
            background->code = DB_CODE_CANCELLED;
            db_session().last_failure_text = resource_text(STR_CANCELLED);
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
        MYSQL *m = session_detail::session_mysql();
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
    b.code = DB_CODE_CANCELLED;
    background_end();
}
