#pragma once
// Whether a paint is running (one flag for the whole process).

// A paint event that may ask for data is running (a statement started from
// drawing must not run the event loop inside that paint). The paint events of
// the drawing surface and the grids hold a painting_scope.
bool painting_now();
struct painting_scope {
    painting_scope();
    ~painting_scope();
    painting_scope(const painting_scope &) = delete;
    painting_scope &operator=(const painting_scope &) = delete;
};
