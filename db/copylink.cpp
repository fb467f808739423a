// The local copy's own connection (copylink.h): a state machine over the
// library's non-blocking calls, advanced from socket notifiers and timers.
#include "db/copylink.h"

#include "db/authgate.h"
#include "res/strings.h"

#include <QTimer>

namespace session_detail {

namespace {
// Not a library bit: the slice ran out, the next step needs no wait.
constexpr int LINK_YIELD = 0x10000;

} // namespace

struct side_link::impl {
    MYSQL mysql{};
    bool initialised = false;
    bool connected = false;
    enum { NONE, CONNECT, QUERY, FETCH, FREE } phase = NONE;
    bool started = false; // the phase's _start call was made
    int status = 0;
    int err = 0;
    MYSQL *ret = nullptr;
    MYSQL_RES *result = nullptr;
    QByteArray text;
    rows_fn rows;
    slice_fn slice;
    done_fn done;
    std::unique_ptr<nonblocking_socket> socket;
    // Kept for the connection's socket and enabled for each wait (made
    // afresh for each wait, they cost more than the rows of a packet); the
    // one timer, for what its next run does.
    std::unique_ptr<QSocketNotifier> notifiers[3];
    int notifier_fd = -1;
    std::unique_ptr<QTimer> timer;
    enum : int { TIMER_BITS, TIMER_OWN };
    int timer_kind = TIMER_BITS;
    int timer_bits = 0;
    // Bounds: the whole connect, and a result's progress (rows handed over).
    QElapsedTimer connect_clock;
    uint64_t index = 0, progress_seen = 0;
    QElapsedTimer progress_clock;
    bool delivered = false; // rows since the last slice call
    side_result outcome;
    // Moved on by every close: callbacks of an older run do nothing.
    uint64_t generation = 0;

    int connect_limit_ms() const { return int(std::min(parameters().options.connect_timeout, 86400u)) * 1000; }
    int read_limit_ms() const { return int(std::min(parameters().options.read_timeout, 86400u)) * 1000; }

    void disarm()
    {
        for (auto &n : notifiers)
            if (n)
                n->setEnabled(false);
        if (timer)
            timer->stop();
    }

    // The notifiers go with the socket (deleted later: one of them may be
    // the sender of the running slot).
    void drop_notifiers()
    {
        for (auto &n : notifiers) {
            if (n) {
                n->setEnabled(false);
                n.release()->deleteLater();
            }
        }
        notifier_fd = -1;
    }

    void fail(const QString &why = QString())
    {
        MYSQL *m = &mysql;
        outcome.ok = false;
        if (outcome.reason.isEmpty()) {
            outcome.error = mysql_errno(m);
            outcome.reason = !why.isEmpty() ? why : QString::fromUtf8(mysql_error(m));
        }
        outcome.lost = outcome.lost || phase == CONNECT || db_connection_error(outcome.error);
    }

    // Advances until the library waits (its status), the run ends (0) or the
    // slice is used up (LINK_YIELD).
    int step(int ready, const QElapsedTimer &clock)
    {
        MYSQL *m = &mysql;
        for (;;) {
            switch (phase) {
            case CONNECT: {
                const int s = started ? mysql_real_connect_cont(&ret, m, ready)
                                      : connect_start(&ret, m, parameters());
                started = true;
                ready = 0;
                if (s)
                    return s;
                started = false;
                if (!ret) {
                    QString why = auth_gate_refusal(m);
                    fail(why);
                } else if (!encrypted_as_required(m, parameters().options.tls)) {
                    outcome.error = 2026;
                    fail(resource_text(STR_NO_ENCRYPTION_OFFERED));
                    outcome.lost = true;
                } else {
                    connected = true;
                    outcome.ok = true;
                }
                phase = NONE;
                return 0;
            }
            case QUERY: {
                const int s = started ? mysql_real_query_cont(&err, m, ready)
                                      : mysql_real_query_start(&err, m, text.constData(),
                                                               static_cast<unsigned long>(text.size()));
                started = true;
                ready = 0;
                if (s)
                    return s;
                started = false;
                if (err != 0) {
                    fail();
                    phase = NONE;
                    return 0;
                }
                result = mysql_use_result(m);
                if (!result) {
                    if (mysql_field_count(m) != 0) {
                        fail();
                    } else {
                        outcome.ok = true;
                    }
                    phase = NONE;
                    return 0;
                }
                phase = FETCH;
                break;
            }
            case FETCH: {
                MYSQL_ROW row = nullptr;
                const int s = started ? mysql_fetch_row_cont(&row, result, ready) : mysql_fetch_row_start(&row, result);
                started = true;
                ready = 0;
                if (s)
                    return s;
                started = false;
                if (!row) {
                    if (mysql_errno(m) != 0)
                        fail();
                    else
                        outcome.ok = true;
                    phase = FREE;
                    break;
                }
                if (rows) {
                    const uint64_t g = generation;
                    rows(row, mysql_fetch_lengths(result));
                    if (g != generation)
                        return 0; // closed by the callback
                }
                delivered = true;
                ++index;
                if ((index & 63) == 0 && clock.elapsed() >= SLICE_MS)
                    return LINK_YIELD;
                break;
            }
            case FREE: {
                const int s = started ? mysql_free_result_cont(result, ready) : mysql_free_result_start(result);
                started = true;
                ready = 0;
                if (s)
                    return s;
                started = false;
                result = nullptr;
                phase = NONE;
                return 0;
            }
            case NONE:
                return 0;
            }
        }
    }

    // Hands the slice over; false when that closed the link.
    bool end_slice()
    {
        if (!delivered || !slice)
            return true;
        delivered = false;
        const uint64_t g = generation;
        slice();
        return g == generation;
    }

    void finish()
    {
        disarm();
        socket.reset();
        const side_result r = outcome;
        done_fn d = std::move(done);
        rows = nullptr;
        slice = nullptr;
        done = nullptr;
        text.clear();
        if (!r.ok && initialised) {
            // A failed connection is not used again.
            shut_and_close();
        }
        if (d)
            d(r);
    }

    void ready_bits(int bits)
    {
        if (phase == NONE && status == 0)
            return;
        disarm();
        QElapsedTimer clock;
        clock.start();
        const uint64_t g = generation;
        // The whole step holds the event loop: the rows, the caller's slice
        // and its end.
        const auto held = [&clock] {
            clear_tls_errors();
            qint64 &longest = longest_slice_ms();
            longest = std::max(longest, clock.elapsed());
        };
        status = step(bits, clock);
        // What the socket already holds is read in the same slice: a round
        // of the event loop for each packet would cost more than the rows.
        while (g == generation && status != 0 && status != LINK_YIELD && clock.elapsed() < SLICE_MS) {
            const int ready = poll_socket(&mysql, status & ~MYSQL_WAIT_TIMEOUT, 0);
            if (!ready)
                break;
            status = step(ready, clock);
        }
        if (g != generation)
            return held();
        if (!end_slice())
            return held();
        if (status == 0 && phase == NONE) {
            finish();
            return held();
        }
        arm();
        held();
    }

    void start_timer(int kind, int ms, int bits)
    {
        if (!timer) {
            timer = std::make_unique<QTimer>();
            timer->setSingleShot(true);
            QObject::connect(timer.get(), &QTimer::timeout, [this] { timer_ran(); });
        }
        timer_kind = kind;
        timer_bits = bits;
        timer->start(ms);
    }

    void after(int ms, int bits) { start_timer(TIMER_BITS, ms, bits); }

    void timer_ran()
    {
        if (timer_kind == TIMER_BITS) {
            ready_bits(timer_bits);
            return;
        }
        // Out of our own time: the socket is shut and the library fails the
        // step.
        const db_connect_options &o = parameters().options;
        outcome.reason = phase == CONNECT
                             ? resource_text_arg(STR_CONNECT_TIMED_OUT, QString::number(o.connect_timeout))
                             : resource_text_arg(STR_SERVER_DID_NOT_ANSWER, QString::number(o.read_timeout));
        outcome.error = 2013;
        outcome.lost = true;
        const int fd = int(mysql_get_socket(&mysql));
        if (fd >= 0)
            ::shutdown(fd, SHUT_RDWR);
        ready_bits(timer_bits & ~MYSQL_WAIT_TIMEOUT);
    }

    // Enables the notifiers for what the status asks on the socket fd.
    void watch(int fd)
    {
        static const struct {
            int bit;
            QSocketNotifier::Type type;
        } kinds[3] = {{MYSQL_WAIT_READ, QSocketNotifier::Read},
                      {MYSQL_WAIT_WRITE, QSocketNotifier::Write},
                      {MYSQL_WAIT_EXCEPT, QSocketNotifier::Exception}};
        if (fd < 0)
            return;
        if (fd != notifier_fd)
            drop_notifiers();
        notifier_fd = fd;
        for (int i = 0; i < 3; ++i) {
            if (!(status & kinds[i].bit))
                continue;
            if (!notifiers[i]) {
                notifiers[i] = std::make_unique<QSocketNotifier>(fd, kinds[i].type);
                const int bit = kinds[i].bit;
                QObject::connect(notifiers[i].get(), &QSocketNotifier::activated, notifiers[i].get(),
                                 [this, bit] { ready_bits(bit); });
            }
            notifiers[i]->setEnabled(true);
        }
    }

    // Waits in the event loop for what the status asks, within the bounds.
    void arm()
    {
        if (status == LINK_YIELD || status == 0) {
            after(0, 0);
            return;
        }
        MYSQL *m = &mysql;
        const int fd = int(mysql_get_socket(m));
        watch(fd);
        int own;
        if (phase == CONNECT) {
            own = std::max(0, connect_limit_ms() - int(std::min<qint64>(connect_clock.elapsed(), INT32_MAX)));
        } else {
            if (index != progress_seen || !progress_clock.isValid()) {
                progress_seen = index;
                progress_clock.start();
            }
            const int limit = read_limit_ms();
            own = std::max(0, limit - int(std::min<qint64>(progress_clock.elapsed(), limit)));
        }
        const int library = library_timeout_ms(m, status);
        if ((library >= 0 && library < own) || fd < 0) {
            after(library >= 0 ? library : 10, out_of_time_bits(status));
            return;
        }
        start_timer(TIMER_OWN, own, status);
    }

    // Ends a run under way at once and closes the handle.
    void shut_and_close()
    {
        disarm();
        MYSQL *m = &mysql;
        if (!initialised)
            return;
        const int fd = int(mysql_get_socket(m));
        if (status != 0 && status != LINK_YIELD && fd >= 0)
            ::shutdown(fd, SHUT_RDWR);
        if (status != 0 && status != LINK_YIELD) {
            // The library fails the step on the shut socket (as abandon() does).
            for (int i = 0; status && i < 16; ++i) {
                int s = 0;
                switch (phase) {
                case CONNECT: s = mysql_real_connect_cont(&ret, m, MYSQL_WAIT_TIMEOUT); break;
                case QUERY: s = mysql_real_query_cont(&err, m, MYSQL_WAIT_TIMEOUT); break;
                case FETCH: {
                    MYSQL_ROW row = nullptr;
                    s = mysql_fetch_row_cont(&row, result, MYSQL_WAIT_TIMEOUT);
                    break;
                }
                case FREE:
                    s = mysql_free_result_cont(result, MYSQL_WAIT_TIMEOUT);
                    if (s == 0)
                        result = nullptr;
                    break;
                case NONE: break;
                }
                status = s;
            }
        } else if (result && fd >= 0) {
            // Rows still to come: not drained, the connection goes.
            ::shutdown(fd, SHUT_RDWR);
        }
        if (result) {
            mysql_free_result(result);
            result = nullptr;
        }
        socket.reset();
        drop_notifiers();
        mysql_close(m);
        clear_tls_errors();
        initialised = false;
        connected = false;
        phase = NONE;
        started = false;
        status = 0;
    }
};

side_link::side_link() : d(std::make_unique<impl>()) {}

side_link::~side_link()
{
    close();
}

qint64 &side_link::longest_slice_ms()
{
    static qint64 longest = 0;
    return longest;
}

bool side_link::open(done_fn done)
{
    const db_session_t &s = db_session();
    // A session cut here (a cancel) keeps its parameters; a lost one is the
    // caller's to see (session_losses).
    if (!s.open || !QCoreApplication::instance())
        return false;
    close();
    if (!mysql_init(&d->mysql))
        return false;
    d->initialised = true;
    const connect_parameters &p = parameters();
    // The server the session uses, as the session parsed and connected to
    // it: nothing else is looked up.
    set_connection_options(&d->mysql, p.address, p.options, p.options.connect_timeout);
    d->outcome = side_result();
    d->done = std::move(done);
    d->phase = impl::CONNECT;
    d->started = false;
    d->connect_clock.start();
    d->ready_bits(0);
    return true;
}

bool side_link::query(const QByteArray &statement, rows_fn rows, slice_fn slice, done_fn done)
{
    if (!idle())
        return false;
    d->outcome = side_result();
    d->text = statement;
    d->rows = std::move(rows);
    d->slice = std::move(slice);
    d->done = std::move(done);
    d->index = 0;
    d->progress_seen = 0;
    d->progress_clock.invalidate();
    d->delivered = false;
    d->socket = std::make_unique<nonblocking_socket>(&d->mysql);
    d->phase = impl::QUERY;
    d->started = false;
    d->status = LINK_YIELD;
    d->arm(); // from the event loop: a done callback may start the next
    return true;
}

void side_link::close()
{
    ++d->generation;
    d->shut_and_close();
    d->rows = nullptr;
    d->slice = nullptr;
    d->done = nullptr;
    d->text.clear();
}

bool side_link::is_open() const
{
    return d->initialised && d->connected;
}

bool side_link::idle() const
{
    return is_open() && d->phase == impl::NONE;
}

} // namespace session_detail
