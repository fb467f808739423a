/*
 * Turns the session's row index and count into a percentage, multiplying before dividing.
 */
#include "reports/progress.h"

#include "db/session.h"

unsigned result_progress_percent()
{
    const db_session_t &s = db_session();
    if (s.result_row_count == 0)
        return 0;
    return unsigned(s.current_row_index * 100u / s.result_row_count);
}
