/*
 * Both functions start work on the shared local copy, then poll its state through one bounded wait
 * that keeps events running.
 */
#include "tests/support/copyfill.h"

#include "db/localcopy.h"

#include <QDeadlineTimer>
#include <QTest>

namespace {
bool wait_in_step()
{
    QDeadlineTimer deadline(30000);
    while (local_copy_state_now() != local_copy_state::in_step && !deadline.hasExpired())
        QTest::qWait(5);
    // Read afresh, since the loop also ends when the deadline expires.
    return local_copy_state_now() == local_copy_state::in_step;
}
} // namespace

bool fill_local_copy()
{
    set_local_copy_settings(local_copy_mode::on, LOCAL_COPY_MAX_DEFAULT);
    local_copy_drop();
    local_copy_start();
    return wait_in_step();
}

bool bring_local_copy_in_step()
{
    local_copy_bring_in_step(false);
    return wait_in_step();
}
