#pragma once
// The commands that read the database, with the stored connection settings
// and no window or display: "quorvel report" writes the date range report and
// "quorvel alarms" the current alarm list, as CSV.
#include "shell/cmdline.h"

int run_report_command(const CommandValues &values, std::FILE *out, std::FILE *err);
int run_alarms_command(const CommandValues &values, std::FILE *out, std::FILE *err);
// "quorvel risk-check --from DD/MM/YYYY --to DD/MM/YYYY": the back-test of the
// tests at risk over the finished tests of the range, with the stored alarm
// settings; its figures on out.
int run_risk_check_command(const CommandValues &values, std::FILE *out, std::FILE *err);
