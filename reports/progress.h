#pragma once
// Progress of the statement being read: the share of its result rows already
// passed to the row callback, 0 to 100 (0 while the count is unknown).
unsigned result_progress_percent();
