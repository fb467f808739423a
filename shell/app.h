#pragma once
// The application object: start-up and the main dialog's run.

class CwinkvxApp {
public:
    // Loads the alarm thresholds, runs the main dialog modally, saves the
    // thresholds; always returns false (the process then ends).
    bool InitInstance();
};

// The window's start-up once the command line has asked for it, with the
// QApplication made: the organisation name (the settings folder), then the
// application object's run. Returns when the main window has closed; the
// process's exit status. `main` and the scenario tests both start here.
int run_window();
