#pragma once
// The commands that read the database, with the stored connection settings
// and no window or display: "quorvel report" writes the date range report and
// "quorvel alarms" the current alarm list, as CSV.
#include "shell/cmdline.h"

int run_report_command(const CommandValues &values, std::FILE *out, std::FILE *err);
int run_alarms_command(const CommandValues &values, std::FILE *out, std::FILE *err);
