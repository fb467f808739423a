#pragma once
// "quorvel report": the date range report with the stored connection
// settings, written as CSV, with no window and no display.
#include "shell/cmdline.h"

int run_report_command(const CommandValues &values, std::FILE *out, std::FILE *err);
// The program's path (argv[0]), for the application object of a command.
void set_program_path(const char *path);
