#pragma once
// The off-screen frame, its primitives, the fade opacity, the pane rectangle
// that presenting leaves alone, and the full-window percentage display.
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QRgb>
#include <QString>
#include <cstdint>

class QImage;
class QPainter;
class QWidget;
class CGridCtrl;

struct surface_state {
    int client_width = 0;
    int client_height = 0;
    int layout_width = 0;
    int layout_height = 0;
    // Where present_frame copies to: the painter of the surface's paint event
    // while one runs, else null (presenting then repaints the surface widget
    // synchronously, which only copies the finished frame).
    QPainter *target_dc = nullptr;
    QWidget *surface_widget = nullptr;
    int frame_width = 0;
    int frame_height = 0;
    double surface_opacity = 1.0;
    int grid_pane_rect[4] = {0, 0, 0, 0}; // left, top, right, bottom
    int grid_pane_present = 0;
    unsigned last_progress_percent = 101;
};
surface_state &surface();

// Pane state shared by the raw data grids and the result grids (at most one
// pane exists at a time).
struct pane_state {
    CGridCtrl *current_grid = nullptr;
    int x = 0, y = 0, width = 0, height = 0; // last pane geometry
};
pane_state &panes();
// Sets the last geometry, grid_pane_rect and grid_pane_present = 1.
void publish_pane_rect(int x, int y, int width, int height);

// The frame image (null before the first begin_frame); tests read pixels.
const QImage *frame_image();

// Element colour 0xAABBGGRR to ARGB 0xAARRGGBB with the opacity rule: white
// keeps its alpha, every other colour's alpha becomes trunc(alpha * opacity).
uint32_t convert_colour(uint32_t element_colour);

// Requests a repaint of the drawing surface widget (no erase).
void invalidate_surface();

void begin_frame();
void present_frame();
void release_surface();
void draw_box(int left, int top, int right, int bottom, uint32_t outline, uint32_t fill, int radius);
void draw_ellipse(int left, int top, int right, int bottom, uint32_t outline, uint32_t fill);
// What is drawn between the two stays inside the rounded box (a frame's
// inside, its line left alone); they nest.
void begin_inside_box(int left, int top, int right, int bottom, int radius);
void end_inside_box();
void draw_text(const QString &text, float em_size, uint32_t colour, int x, int y);
void draw_text(const QString &text, float em_size, uint32_t colour, int left, int top, int right, int bottom);
// Text fitting: the em size, at most em_size, at which the text's layout box
// lies inside `bounds` when drawn at the point (x, y) / centred and wrapped in
// the rectangle; the designed size when it fits, else shrunk until it does; 0
// (nothing drawn) when no size of at least MIN_FITTED_EM_SIZE does.
inline constexpr float MIN_FITTED_EM_SIZE = 2.0f;
float fit_text_at(const QString &text, float em_size, int x, int y, const QRect &bounds);
float fit_text_in(const QString &text, float em_size, int left, int top, int right, int bottom);
// The layout box of a text drawn at the point (x, y) / centred and wrapped in
// the rectangle at that em size (empty for an unusable size).
QRectF text_box_at(const QString &text, float em_size, int x, int y);
QRectF text_box_in(const QString &text, float em_size, int left, int top, int right, int bottom);
// A ring of that pen width along the rounded box (radius) or the ellipse of
// the rectangle, in a palette colour (ARGB, not faded): the focus mark.
void draw_ring(int left, int top, int right, int bottom, int radius, bool ellipse, QRgb colour, double width);
// The text cut in the middle to fit `width` on one line at that em size.
QString elide_text_middle(const QString &text, float em_size, int width);
// An upward arrow (shaft and head) filling the square (left, top, size, size).
void draw_up_arrow(int left, int top, int size, uint32_t colour);
void draw_gradient_text(const QString &text, float em_size, int left, int top, int right, int bottom, double fraction);
void show_progress(unsigned percent);
// The percentage's em size in a client area: a third of its height, smaller
// where "100%" would not fit the width on one line.
float progress_em_size(int width, int height);
// Called by the surface widget's paint event when it only has to copy.
bool presenting_only();
// False between begin_frame and present_frame (the frame is half drawn).
bool frame_finished();
// Hides the percentage overlay (the next screen drawing replaces it).
void hide_progress();
// Copies the finished frame into the painter: the whole client area, or the
// four strips around grid_pane_rect while grid_pane_present > 0.
void copy_frame_to(QPainter &target);
// The path-gradient picture of a width x height rectangle: the colour at the
// centre point and the four corner colours (top-left, top-right, bottom-right,
// bottom-left) blended barycentrically over the triangles (centre, corner i,
// corner i + 1). Premultiplied ARGB; only `area` is computed when it is given
// (the rest stays transparent).
QImage path_gradient_image(int width, int height, QPointF centre, QRgb centre_colour, const QRgb corners[4],
                           const QRect &area = QRect());
