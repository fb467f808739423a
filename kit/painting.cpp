/*
 * Keeps a process-wide depth that painting_scope objects raise and lower, and lets code that
 * starts a statement test it, count the start and, where fatal is set, abort.
 */
#include "kit/painting.h"

#include <QtGlobal>

namespace {
// A depth, not a flag: with nested paints it returns to zero when the outermost scope ends.
int painting_depth = 0;
unsigned started_in_paint = 0;
#ifndef NDEBUG
bool fatal = true;
#else
bool fatal = false;
#endif
} // namespace

bool painting_now()
{
    return painting_depth > 0;
}

painting_scope::painting_scope()
{
    ++painting_depth;
}

painting_scope::~painting_scope()
{
    --painting_depth;
}

void check_not_painting(const char *what)
{
    if (painting_depth == 0)
        return;
    ++started_in_paint;
    if (fatal)
        qFatal("%s started while a paint runs", what);
}

unsigned statements_in_paint()
{
    return started_in_paint;
}

void set_paint_check_fatal(bool on)
{
#ifdef NDEBUG
    fatal = on;
#else
    Q_UNUSED(on); // always fatal in a debug build
#endif
}
