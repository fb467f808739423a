#pragma once
// The percentage display of a statement being read (date range report, alarm
// list): a run that ends within PROGRESS_DELAY_MS shows nothing; a longer one
// shows its percentage at most once every PROGRESS_INTERVAL_MS, and 100 % at
// its end.
#include <cstdint>

inline constexpr int PROGRESS_DELAY_MS = 200;
inline constexpr int PROGRESS_INTERVAL_MS = 100;
void progress_start();
// Rows done of an expected total (an estimate: the percentage stays below 100
// until progress_finish; without one, or once the rows outgrow it, the count
// of rows read is shown instead). Cheap enough to call for every row.
void progress_rows(uint64_t done, uint64_t total);
// The same for the stored result being delivered by the session.
void progress_result_rows();
void progress_finish();
// Drawings of the percentage display since the start (tests and benchmarks).
unsigned progress_drawings();
