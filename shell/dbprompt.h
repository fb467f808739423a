#pragma once
// The window's side of the database session: the prompt on a failed statement
// ("An error occurred while accessing the database (...)" with Abort, Retry and
// Ignore; Abort ends the program) and the waiting display of a statement.
#include "db/session.h"

// The prompt's answer to a failed statement; does not return on Abort.
db_answer database_failure_prompt(const db_result &failure);
// Installs the prompt and the waiting display into the session (the window
// and the command line do, before their first statement).
void install_database_prompt();
