#pragma once
// Whether a paint is running (one flag for the whole process), and the check
// that nothing waits for the database inside one.

// A paint event that may ask for data is running. The paint events of the
// drawing surface and the grids hold a painting_scope.
bool painting_now();
struct painting_scope {
    painting_scope();
    ~painting_scope();
    painting_scope(const painting_scope &) = delete;
    painting_scope &operator=(const painting_scope &) = delete;
};

// Called where a statement starts (what: its kind, for the message). A paint
// never starts one: one started while a paint runs is counted, and a debug
// build (or a process that asked for it, as the tests do) stops at once.
void check_not_painting(const char *what);
// Statements started while a paint ran, since the process started.
unsigned statements_in_paint();
// Makes check_not_painting fatal in any build (the tests turn it on).
void set_paint_check_fatal(bool fatal);
