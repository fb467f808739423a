#pragma once
// The application object: start-up and the main dialog's run.

class CwinkvxApp {
public:
    // Loads the alarm thresholds, runs the main dialog modally, saves the
    // thresholds; always returns false (the process then ends).
    bool InitInstance();
};
