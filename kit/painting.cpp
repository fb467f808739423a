#include "kit/painting.h"

namespace {
int painting_depth = 0;
}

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
