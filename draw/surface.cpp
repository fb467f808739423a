// STUB: replaced by the drawing surface.
#include "draw/surface.h"
surface_state &surface() { static surface_state s; return s; }
pane_state &panes() { static pane_state p; return p; }
void publish_pane_rect(int, int, int, int) {}
const QImage *frame_image() { return nullptr; }
uint32_t convert_colour(uint32_t c) { return c; }
void begin_frame() {}
void present_frame() {}
void release_surface() {}
void draw_box(int, int, int, int, uint32_t, uint32_t, int) {}
void draw_ellipse(int, int, int, int, uint32_t, uint32_t) {}
void draw_text(const QString &, float, uint32_t, int, int) {}
void draw_text(const QString &, float, uint32_t, int, int, int, int) {}
void draw_gradient_text(const QString &, float, int, int, int, int, double) {}
void show_progress(unsigned) {}
bool presenting_only() { return false; }
void hide_progress() {}
