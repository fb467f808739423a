#include "reports/progress.h"

#include "db/session.h"
#include "draw/surface.h"

#include <QElapsedTimer>

namespace {

struct progress_run {
    QElapsedTimer clock;
    qint64 next_ms = PROGRESS_DELAY_MS; // no drawing before this
    unsigned drawings = 0;
    uint32_t calls = 0;
};

progress_run &progress()
{
    static progress_run run;
    return run;
}

void draw_progress(unsigned percent)
{
    progress_run &p = progress();
    if (percent != surface().last_progress_percent) {
        show_progress(percent);
        ++p.drawings;
    }
    p.next_ms = p.clock.elapsed() + PROGRESS_INTERVAL_MS;
}

} // namespace

void progress_start()
{
    progress_run &p = progress();
    p.clock.start();
    p.next_ms = PROGRESS_DELAY_MS;
    p.drawings = 0;
    p.calls = 0;
    surface().last_progress_percent = 101; // the first drawing of a run always draws
}

void progress_rows(uint64_t done, uint64_t total)
{
    progress_run &p = progress();
    // The clock is read every 64th call only.
    if ((p.calls++ & 63u) != 0 || !p.clock.isValid() || p.clock.elapsed() < p.next_ms)
        return;
    // No estimate, or one the reading outgrew: the rows read, not a
    // percentage stuck below 100.
    if (total == 0 || done >= total) {
        show_progress_count(done);
        ++p.drawings;
        p.next_ms = p.clock.elapsed() + PROGRESS_INTERVAL_MS;
        return;
    }
    uint64_t percent = done * 100 / total;
    if (percent > 99)
        percent = 99;
    draw_progress(unsigned(percent));
}

void progress_finish()
{
    progress_run &p = progress();
    if (p.drawings > 0)
        draw_progress(100);
    p.clock.invalidate();
}

void progress_result_rows()
{
    const db_session_t &s = db_session();
    progress_rows(s.current_row_index, s.result_row_count);
}

unsigned progress_drawings()
{
    return progress().drawings;
}
