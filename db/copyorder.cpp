// A sorted or filtered hreqtest_tat view from the local copy: its count, and
// its order of keys computed by a worker thread. One job at a time: a job
// for another view (or another version of the copy) stops the one before.
//
//   job   none --copy_order_start, or a page that needs the order--> computing
//         computing --first keys arrive (the event loop)--> first
//         computing, first --the whole order arrives--> done (installed as
//                  the view's order of keys)
//         any --the view's generation or the copy's moved on, the copy no
//                  longer in step (on arrival, or when the copy says so)-->
//                  none (the result dropped; a waiting page reads the server)
//         any --another view's job, copy_order_forget--> none (stopped)
#include "db/copyorder.h"

#include "db/columns.h"
#include "db/localcopy.h"
#include "db/rowcache.h"
#include "db/session_run.h"
#include "db/tableview.h"
#include "kit/painting.h"
#include "kit/text.h"
#include "res/strings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

// While a page waits for the order, the conditions are checked again this
// often (an arrival ends the wait at once).
constexpr int WAIT_CHECK_MS = 20;

struct copy_job {
    int t = TABLE_HISTORIC;
    unsigned generation = 0;      // the view's, when the job started
    uint64_t copy_generation = 0; // the copy's
    int key = 0;
    QByteArray order_condition;
    copy_view source;
    size_t first_wanted = TOP_ROWS;
    std::atomic<bool> stop{false};
    bool first_ready = false;
    std::vector<int64_t> first;
    bool done = false;
};

std::shared_ptr<copy_job> job;
std::atomic<int> planted_delay_ms{0};
// The event loop of a page waiting for the order (ended by an arrival).
QEventLoop *waiting_loop = nullptr;

bool job_fresh(const copy_job &j)
{
    return view(j.t).generation == j.generation && local_copy_generation() == j.copy_generation &&
           local_copy_state_now() == local_copy_state::in_step;
}

void drop_job()
{
    if (job)
        job->stop = true;
    job.reset();
}

void wake(int t)
{
    if (waiting_loop)
        waiting_loop->quit();
    page_request_wake(t);
}

// On the event loop: a result of job j. Dropped unless j is still the job and
// the view and the copy are as they were when it started.
void arrived(const std::shared_ptr<copy_job> &j, unsigned generation, uint64_t copy_generation, bool whole,
             const std::shared_ptr<std::vector<int64_t>> &keys)
{
    if (j != job)
        return;
    if (view(j->t).generation != generation || local_copy_generation() != copy_generation || !job_fresh(*j)) {
        drop_job();
        wake(j->t);
        return;
    }
    table_view &v = view(j->t);
    if (whole) {
        v.keys.swap(*keys);
        v.order_built = true;
        v.order_sort = j->key;
        v.order_condition = j->order_condition;
        j->done = true;
        std::vector<int64_t>().swap(j->first);
    } else {
        j->first.swap(*keys);
        j->first_ready = true;
    }
    wake(j->t);
}

// Hands a result to the event loop, with the generations it was computed for.
void hand_back(const std::shared_ptr<copy_job> &j, bool whole, std::vector<int64_t> &&keys)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || j->stop)
        return;
    auto result = std::make_shared<std::vector<int64_t>>(std::move(keys));
    const unsigned generation = j->generation;
    const uint64_t copy_generation = j->copy_generation;
    QMetaObject::invokeMethod(
        app, [j, generation, copy_generation, whole, result] { arrived(j, generation, copy_generation, whole, result); },
        Qt::QueuedConnection);
}

// On a worker thread: the order of the job's view.
void compute(const std::shared_ptr<copy_job> &j)
{
    copy_job *raw = j.get();
    const auto stop = [raw] { return raw->stop.load(std::memory_order_relaxed); };
    for (int slept = 0; slept < planted_delay_ms && !stop(); slept += 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (stop())
        return;
    const copy_view &s = j->source;
    // The first page's keys first (a partial sort), then the whole order; in
    // key order the whole is one scan already.
    if (s.column != int(tat_column::numhistoric)) {
        std::vector<int64_t> first = s.snapshot.first_keys(s.column, s.descending, s.filters, j->first_wanted, stop);
        if (stop())
            return;
        if (first.size() < j->first_wanted) { // the whole view
            hand_back(j, true, std::move(first));
            return;
        }
        hand_back(j, false, std::move(first));
    }
    std::vector<int64_t> keys = s.snapshot.ordered_keys(s.column, s.descending, s.filters, stop);
    if (stop())
        return;
    hand_back(j, true, std::move(keys));
}

bool job_is_for(const copy_job &j, int t, int key, const QByteArray &order_condition, const copy_view &cv)
{
    const table_view &v = view(t);
    // A finished job counts while its order is the view's.
    const bool held = !j.done || (v.order_built && v.order_sort == key && v.order_condition == order_condition);
    return j.t == t && j.generation == v.generation && j.copy_generation == cv.copy_generation && j.key == key &&
           j.order_condition == order_condition && held;
}

// The copy changed state (a drop, a new version, a check under way): a job
// it made stale is dropped at once, and a page waiting for it reads the server.
void copy_changed()
{
    if (waiting_loop && local_copy_state_now() != local_copy_state::checking)
        waiting_loop->quit();
    if (job && !job->done && !job_fresh(*job)) {
        const int t = job->t;
        drop_job();
        wake(t);
    }
}

[[maybe_unused]] const bool follows_copy = (add_local_copy_listener(copy_changed), true);

// The waiting display of a statement, for a page that waits for the order.
class order_wait {
public:
    order_wait()
    {
        if (session_detail::wait_view_factory())
            display_ = session_detail::wait_view_factory()([this] { cancelled_ = true; });
    }
    bool cancelled() const { return cancelled_; }
    // Runs the event loop until an arrival or WAIT_CHECK_MS.
    void turn()
    {
        QEventLoop loop;
        waiting_loop = &loop;
        QTimer::singleShot(WAIT_CHECK_MS, &loop, &QEventLoop::quit);
        loop.exec();
        waiting_loop = nullptr;
    }

private:
    std::unique_ptr<db_wait_view> display_;
    bool cancelled_ = false;
};

} // namespace

namespace {
bool copy_view_when(int t, int key, copy_view *out, bool any_state)
{
    if (t != TABLE_HISTORIC || !valid_table(t) || table_selected(t) || view(t).keys_failed)
        return false;
    if (!any_state && local_copy_state_now() != local_copy_state::in_step)
        return false;
    const table_descriptor &d = table(t);
    const table_shape shape = table_shape_of(d.name);
    if (shape.table_missing || !shape.missing.isEmpty())
        return false;
    const int s = key < 0 ? -key : key;
    copy_view cv;
    cv.column = s == 0 ? int(tat_column::numhistoric) : s - 1;
    cv.descending = key < 0;
    if (cv.column >= d.column_count || !copy_orders_column(cv.column))
        return false;
    cv.snapshot = local_copy_in_step();
    // Stamps beyond what the copy compares as the server does: the server's.
    if (cv.column == int(tat_column::dattat0) && !cv.snapshot.stamp_order_exact())
        return false;
    for (int i = 0; i < d.column_count; ++i) {
        if (!d.filter_on[i])
            continue;
        int64_t lower = 0, upper = 0;
        // A text filter, or a bound the server reads as NULL: the server's.
        if (!d.is_duration[i] || !copy_orders_column(i) || !duration_seconds(d.filter_lower[i], &lower) ||
            !duration_seconds(d.filter_upper[i], &upper))
            return false;
        cv.filters.push_back({i, lower, upper});
    }
    cv.copy_generation = local_copy_generation();
    *out = std::move(cv);
    return true;
}
} // namespace

bool copy_view_of(int t, int key, copy_view *out)
{
    return copy_view_when(t, key, out, false);
}

bool copy_view_settled(int t, int key, copy_view *out)
{
    if (local_copy_state_now() == local_copy_state::checking) {
        copy_view any;
        if (!copy_view_when(t, key, &any, true) || !copy_settled())
            return false;
    }
    return copy_view_of(t, key, out);
}

bool copy_settled()
{
    if (local_copy_state_now() != local_copy_state::checking || !QCoreApplication::instance())
        return local_copy_state_now() == local_copy_state::in_step;
    check_not_painting("the local copy brought in step");
    QElapsedTimer waited;
    waited.start();
    order_wait waiting;
    while (local_copy_state_now() == local_copy_state::checking && !waiting.cancelled() &&
           waited.elapsed() < COPY_SETTLE_MS)
        waiting.turn();
    return local_copy_state_now() == local_copy_state::in_step;
}

uint64_t copy_view_count(const copy_view &cv)
{
    if (cv.filters.empty())
        return cv.snapshot.records();
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return cv.snapshot.count_within(cv.filters);
    // A scan of every record: on a worker, the event loop turning meanwhile.
    check_not_painting("the count of a duration range");
    auto counted = std::make_shared<std::atomic<int64_t>>(-1);
    QThreadPool::globalInstance()->start([snapshot = cv.snapshot, filters = cv.filters, counted, app] {
        counted->store(int64_t(snapshot.count_within(filters)));
        QMetaObject::invokeMethod(
            app, [] {
                if (waiting_loop)
                    waiting_loop->quit();
            },
            Qt::QueuedConnection);
    });
    order_wait waiting;
    while (counted->load() < 0)
        waiting.turn();
    return uint64_t(counted->load());
}

void copy_order_start(int t, int key, const QByteArray &order_condition, const copy_view &cv)
{
    if (job && job_is_for(*job, t, key, order_condition, cv))
        return;
    drop_job();
    table_view &v = view(t);
    // The order held is another view's.
    v.order_built = false;
    std::vector<int64_t>().swap(v.keys);
    auto j = std::make_shared<copy_job>();
    j->t = t;
    j->generation = v.generation;
    j->copy_generation = cv.copy_generation;
    j->key = key;
    j->order_condition = order_condition;
    j->source = cv;
    job = j;
    QThreadPool::globalInstance()->start([j] { compute(j); });
}

copy_page_keys copy_keys_for_page(int t, int key, const QByteArray &order_condition, const copy_view &cv, int end,
                                  bool wait, const std::vector<int64_t> **first_keys)
{
    copy_order_start(t, key, order_condition, cv);
    const std::shared_ptr<copy_job> j = job;
    const unsigned generation = view(t).generation;
    std::unique_ptr<order_wait> waiting;
    for (;;) {
        if (view(t).generation != generation)
            return copy_page_keys::changed;
        if (job != j)
            return copy_page_keys::server; // dropped: the copy moved on
        if (j->done)
            return copy_page_keys::whole;
        if (j->first_ready && (size_t(end - 1) <= j->first.size() || j->first.size() < j->first_wanted)) {
            *first_keys = &j->first;
            return copy_page_keys::first;
        }
        if (!wait)
            return copy_page_keys::pending;
        if (!waiting) {
            check_not_painting("the order of a sorted view");
            waiting = std::make_unique<order_wait>();
        }
        if (waiting->cancelled()) {
            db_session().last_failure_text = resource_text(STR_CANCELLED);
            return copy_page_keys::cancelled;
        }
        waiting->turn();
        if (job == j && !job_fresh(*j)) {
            drop_job();
            return copy_page_keys::server;
        }
    }
}

bool copy_order_pending(int t, int first, int end)
{
    (void)first;
    if (t != TABLE_HISTORIC || !valid_table(t))
        return false;
    table_view &v = view(t);
    const int key = effective_sort(sort_key(), table(t).column_count);
    const QByteArray condition = db_filter_condition(t);
    if (paging_mode_of(t, key, !condition.isEmpty(), v.keys_failed) != PAGING_KEY_ORDER)
        return false;
    const QByteArray order_condition = condition + v.selection.order;
    if (v.order_built && v.order_sort == key && v.order_condition == order_condition)
        return false;
    copy_view cv;
    if (!copy_view_of(t, key, &cv))
        return false;
    const std::vector<int64_t> *first_keys = nullptr;
    return copy_keys_for_page(t, key, order_condition, cv, end, false, &first_keys) == copy_page_keys::pending;
}

void copy_order_forget()
{
    const int t = job ? job->t : 0;
    drop_job();
    if (t)
        wake(t);
}

bool copy_order_running()
{
    return job && !job->done;
}

void set_copy_order_delay_for_tests(int ms)
{
    planted_delay_ms = ms;
}
