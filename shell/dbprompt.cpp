/*
 * Turns a failed statement into a message box whose button becomes the session's db_answer, and
 * lends the session a wait display behind its own db_wait_view interface.
 */
#include "shell/dbprompt.h"

#include "kit/platform.h"
#include "kit/waiting.h"
#include "res/strings.h"

#include <QCoreApplication>

#include <cstdlib>

namespace {

// The display is a member, so it is built and destroyed together with the view.
class shown_wait : public db_wait_view {
public:
    explicit shown_wait(std::function<void()> cancel) : display(std::move(cancel)) {}
    void suspend() override { display.suspend(); }
    void resume() override { display.resume(); }

private:
    wait_display display;
};

} // namespace

db_answer database_failure_prompt(const db_result &failure)
{
    // What each button does, Abort above all: it ends Quorvel at once.
    const QString text = resource_text_arg(STR_DATABASE_ERROR, failure.reason) + QStringLiteral("\n\n") +
                         QCoreApplication::translate("dbprompt", "Abort quits Quorvel at once. Retry runs the statement "
                                                                 "again. Ignore leaves it undone.");
    switch (message_box(text, MB_ABORTRETRYIGNORE | MB_ICONERROR)) {
    case IDABORT:
        // Ends the process with status 255 without running destructors or atexit handlers, so
        // control cannot fall into the next case.
        std::_Exit(255);
    case IDRETRY:
        return db_answer::retry;
    case IDIGNORE:
        return db_answer::ignore;
    default: // no button (the box closed otherwise): the statement fails
        // The Abort button never gets here, as its case has already ended the process.
        return db_answer::abort;
    }
}

void install_database_prompt()
{
    db_set_failure_prompt(database_failure_prompt);
    // A factory: each call builds a new view, which the caller owns.
    db_set_wait_view([](std::function<void()> cancel) -> std::unique_ptr<db_wait_view> {
        return std::make_unique<shown_wait>(std::move(cancel));
    });
}
