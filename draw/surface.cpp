#include "draw/surface.h"

#include "draw/theme.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

// The frame is a 96 dpi device, so a font size in points maps to
// points * 96 / 72 = points * 4 / 3 pixels. 3780 dots per metre is the value
// that QImage reports back as exactly 96 logical dpi (qRound(3780 * 0.0254)).
constexpr int FRAME_DOTS_PER_METRE = 3780;

QImage *frame = nullptr;
QPainter *frame_painter = nullptr;
bool presenting = false;        // a synchronous repaint that only copies the frame
bool progress_pass = false;     // show_progress is drawing and presenting
bool finished = true;           // no frame is being drawn since the last present

// The percentage display shown above every other child of the main window
// (grid windows included) until the next screen drawing is presented.
class ProgressOverlay : public QWidget {
public:
    explicit ProgressOverlay(QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QImage picture;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(rect(), Qt::white);
        p.drawImage(QPoint(0, 0), picture);
    }
};

QPointer<ProgressOverlay> overlay;

void show_overlay()
{
    surface_state &s = surface();
    if (!frame || !s.surface_widget || !s.surface_widget->parentWidget())
        return;
    QWidget *host = s.surface_widget->parentWidget();
    if (!overlay)
        overlay = new ProgressOverlay(host);
    overlay->picture = frame->copy(0, 0, s.client_width, s.client_height);
    overlay->setGeometry(0, 0, s.client_width, s.client_height);
    overlay->raise();
    overlay->show();
    overlay->repaint();
}

// A font needs a positive, finite em size; with any other nothing is drawn.
bool usable_em_size(float em_size)
{
    return em_size > 0.0f && std::isfinite(em_size);
}

QFont element_font(float em_size)
{
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    font.setStyle(QFont::StyleNormal);
    font.setWeight(QFont::Normal);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setPointSizeF(em_size);
    return font;
}

QPainterPath box_path(int left, int top, int right, int bottom, int radius)
{
    const qreal x = left, y = top, w = right - left, h = bottom - top;
    QPainterPath path;
    if (radius > 0) {
        // Quarter circles in 2r squares; Qt measures angles counter-clockwise,
        // so each corner sweeps -90 degrees going clockwise round the box.
        const qreal r = radius, d = 2.0 * radius;
        path.moveTo(x + r, y);
        path.arcTo(QRectF(x + w - d, y, d, d), 90, -90);
        path.arcTo(QRectF(x + w - d, y + h - d, d, d), 0, -90);
        path.arcTo(QRectF(x, y + h - d, d, d), 270, -90);
        path.arcTo(QRectF(x, y, d, d), 180, -90);
        path.closeSubpath();
    } else {
        path.moveTo(x, y);
        path.lineTo(x + w, y);
        path.lineTo(x + w, y + h);
        path.lineTo(x, y + h);
        path.closeSubpath();
    }
    return path;
}

void fill_and_outline(const QPainterPath &path, uint32_t outline, uint32_t fill)
{
    if (!frame_painter)
        return;
    const QRgb out = convert_colour(outline);
    const QRgb in = convert_colour(fill);
    QPainter &p = *frame_painter;
    if (qAlpha(in) != 0)
        p.fillPath(path, QBrush(QColor::fromRgba(in)));
    if (qAlpha(out) != 0) {
        QPen pen(QColor::fromRgba(out), 1.0);
        pen.setJoinStyle(Qt::MiterJoin);
        p.strokePath(path, pen);
    }
}

// The layout flags of the rectangle form: centred both ways, wrapped at word
// boundaries and clipped to the rectangle.
constexpr int CENTRED_TEXT = Qt::AlignCenter | Qt::TextWordWrap;
// The point form: the layout's top-left corner at the point, no wrapping.
constexpr int POINT_TEXT = Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip;

} // namespace

surface_state &surface()
{
    static surface_state s;
    return s;
}

pane_state &panes()
{
    static pane_state p;
    return p;
}

void publish_pane_rect(int x, int y, int width, int height)
{
    pane_state &p = panes();
    p.x = x;
    p.y = y;
    p.width = width;
    p.height = height;
    surface_state &s = surface();
    s.grid_pane_rect[0] = x;
    s.grid_pane_rect[1] = y;
    s.grid_pane_rect[2] = x + width;
    s.grid_pane_rect[3] = y + height;
    s.grid_pane_present = 1;
}

const QImage *frame_image()
{
    return frame;
}

uint32_t convert_colour(uint32_t element_colour)
{
    const uint32_t r = element_colour & 0xFFu;
    const uint32_t g = (element_colour >> 8) & 0xFFu;
    const uint32_t b = (element_colour >> 16) & 0xFFu;
    uint32_t a = element_colour >> 24;
    if (!(r == 0xFF && g == 0xFF && b == 0xFF)) {
        double opacity = surface().surface_opacity;
        if (!(opacity > 0.0))
            opacity = 0.0;
        else if (opacity > 1.0)
            opacity = 1.0;
        a = static_cast<uint32_t>(std::trunc(a * opacity));
    } else {
        // White is the page: the palette's background under a dark palette.
        return (a << 24) | (current_theme().page & 0x00FFFFFFu);
    }
    return (a << 24) | (r << 16) | (g << 8) | b;
}

void begin_frame()
{
    finished = false;
    surface_state &s = surface();
    if (s.client_width != s.frame_width || s.client_height != s.frame_height) {
        s.layout_width = s.client_width;
        s.layout_height = s.client_height;
        release_surface();
    }
    if (!frame && s.client_width > 0 && s.client_height > 0) {
        frame = new QImage(s.client_width, s.client_height, QImage::Format_ARGB32_Premultiplied);
        if (frame->isNull()) {
            delete frame;
            frame = nullptr;
        } else {
            frame->setDotsPerMeterX(FRAME_DOTS_PER_METRE);
            frame->setDotsPerMeterY(FRAME_DOTS_PER_METRE);
            frame->fill(Qt::white);
            frame_painter = new QPainter;
            if (!frame_painter->begin(frame)) {
                delete frame_painter;
                frame_painter = nullptr;
                delete frame;
                frame = nullptr;
            } else {
                frame_painter->setRenderHint(QPainter::Antialiasing, true);
                frame_painter->setRenderHint(QPainter::TextAntialiasing, true);
            }
        }
    }
    s.frame_width = s.client_width;
    s.frame_height = s.client_height;
}

void copy_frame_to(QPainter &target)
{
    if (!frame)
        return;
    const surface_state &s = surface();
    const QRect bounds = QRect(0, 0, s.client_width, s.client_height) & frame->rect();
    auto copy = [&](const QRect &r) {
        const QRect part = r & bounds;
        if (!part.isEmpty())
            target.drawImage(part.topLeft(), *frame, part);
    };
    target.save();
    target.setCompositionMode(QPainter::CompositionMode_Source);
    if (s.grid_pane_present <= 0) {
        copy(bounds);
    } else {
        const int left = s.grid_pane_rect[0], top = s.grid_pane_rect[1];
        const int right = s.grid_pane_rect[2], bottom = s.grid_pane_rect[3];
        copy(QRect(0, 0, left, s.client_height));
        copy(QRect(right, 0, s.client_width - right, s.client_height));
        copy(QRect(0, 0, s.client_width, top));
        copy(QRect(0, bottom, s.client_width, s.client_height - bottom));
    }
    target.restore();
}

void present_frame()
{
    finished = true;
    surface_state &s = surface();
    if (progress_pass)
        show_overlay();
    else
        hide_progress();
    if (s.target_dc) {
        copy_frame_to(*s.target_dc);
    } else if (s.surface_widget && !presenting) {
        presenting = true;
        if (s.grid_pane_present > 0) {
            // The grid over the pane draws itself: repainting it with the
            // frame would cost a whole page of cells at every pointer move.
            QRegion outside(0, 0, s.client_width, s.client_height);
            outside -= QRect(QPoint(s.grid_pane_rect[0], s.grid_pane_rect[1]),
                             QPoint(s.grid_pane_rect[2] - 1, s.grid_pane_rect[3] - 1));
            s.surface_widget->repaint(outside);
        } else {
            s.surface_widget->repaint();
        }
        presenting = false;
    }
}

bool presenting_only()
{
    return presenting;
}

bool frame_finished()
{
    return finished;
}

void hide_progress()
{
    if (overlay && overlay->isVisible()) {
        overlay->hide();
        overlay->picture = QImage();
    }
}

void invalidate_surface()
{
    if (QWidget *w = surface().surface_widget)
        w->update();
}

void release_surface()
{
    if (frame_painter) {
        if (frame_painter->isActive())
            frame_painter->end();
        delete frame_painter;
        frame_painter = nullptr;
    }
    if (frame) {
        delete frame;
        frame = nullptr;
    }
}

void draw_box(int left, int top, int right, int bottom, uint32_t outline, uint32_t fill, int radius)
{
    if (!frame_painter)
        return;
    fill_and_outline(box_path(left, top, right, bottom, radius), outline, fill);
}

void begin_inside_box(int left, int top, int right, int bottom, int radius)
{
    if (!frame_painter)
        return;
    frame_painter->save();
    // Inside the 1-pixel line drawn on the box's edge.
    frame_painter->setClipPath(box_path(left + 1, top + 1, right - 1, bottom - 1, std::max(0, radius - 1)),
                               Qt::IntersectClip);
}

void end_inside_box()
{
    if (frame_painter)
        frame_painter->restore();
}

void draw_ellipse(int left, int top, int right, int bottom, uint32_t outline, uint32_t fill)
{
    if (!frame_painter)
        return;
    QPainterPath path;
    path.addEllipse(QRectF(left, top, right - left, bottom - top));
    fill_and_outline(path, outline, fill);
}

namespace {

// Saves the frame painter and sets it up for a text of that size and colour;
// false (nothing saved) when there is nothing to draw.
bool begin_text(float em_size, uint32_t colour)
{
    if (!frame_painter || !usable_em_size(em_size))
        return false;
    const QRgb c = convert_colour(colour);
    if (qAlpha(c) == 0)
        return false;
    QPainter &p = *frame_painter;
    p.save();
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setFont(element_font(em_size));
    p.setPen(QColor::fromRgba(c));
    return true;
}

} // namespace

void draw_text(const QString &text, float em_size, uint32_t colour, int x, int y)
{
    if (!begin_text(em_size, colour))
        return;
    QPainter &p = *frame_painter;
    // A zero-sized box that does not clip: the layout's top-left is the point.
    p.drawText(QRectF(x, y, 0, 0), POINT_TEXT, text);
    p.restore();
}

void draw_text(const QString &text, float em_size, uint32_t colour, int left, int top, int right, int bottom)
{
    const int width = right - left, height = bottom - top;
    if (width < 0 || height < 0 || !begin_text(em_size, colour))
        return;
    QPainter &p = *frame_painter;
    if (width > 0 && height > 0) {
        p.drawText(QRectF(left, top, width, height), CENTRED_TEXT, text);
    } else {
        // A layout box of zero width (height) sets no bound in that direction:
        // no wrapping there, clipped only in the other direction, centred on
        // the box's edge.
        constexpr qreal UNBOUNDED = 1e6;
        p.setClipRect(QRectF(width > 0 ? left : -UNBOUNDED, height > 0 ? top : -UNBOUNDED,
                             width > 0 ? width : 2 * UNBOUNDED, height > 0 ? height : 2 * UNBOUNDED),
                      Qt::IntersectClip);
        const int wrap = width > 0 ? Qt::TextWordWrap : 0;
        p.drawText(QRectF(left, top, width, height), Qt::AlignCenter | Qt::TextDontClip | wrap, text);
    }
    p.restore();
}

namespace {

// Metrics on a 96 dpi device: the frame, or a stand-in before the first frame.
const QPaintDevice *metrics_device()
{
    if (frame)
        return frame;
    static QImage stand_in = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        image.setDotsPerMeterX(FRAME_DOTS_PER_METRE);
        image.setDotsPerMeterY(FRAME_DOTS_PER_METRE);
        return image;
    }();
    return &stand_in;
}

QRectF layout_box(const QString &text, float em_size, const QRectF &box, int flags)
{
    if (!usable_em_size(em_size))
        return QRectF();
    return QFontMetricsF(element_font(em_size), const_cast<QPaintDevice *>(metrics_device()))
        .boundingRect(box, flags, text);
}

bool lies_inside(const QRectF &inner, const QRectF &outer)
{
    constexpr qreal SLACK = 0.01;
    return inner.left() >= outer.left() - SLACK && inner.top() >= outer.top() - SLACK &&
           inner.right() <= outer.right() + SLACK && inner.bottom() <= outer.bottom() + SLACK;
}

// Shrinks the size in proportion to the overflow (at least 5 % a step) until
// the layout box lies inside the bounds.
template <typename Box>
float fit_em_size(float em_size, const QRectF &bounds, Box box_at)
{
    if (!usable_em_size(em_size) || bounds.width() <= 0 || bounds.height() <= 0)
        return 0.0f;
    float size = em_size;
    while (size >= MIN_FITTED_EM_SIZE) {
        const QRectF drawn = box_at(size);
        if (lies_inside(drawn, bounds))
            return size;
        double ratio = 0.95;
        if (drawn.width() > bounds.width())
            ratio = std::min(ratio, bounds.width() / drawn.width());
        if (drawn.height() > bounds.height())
            ratio = std::min(ratio, bounds.height() / drawn.height());
        size = static_cast<float>(size * ratio);
    }
    return 0.0f;
}

} // namespace

QRectF text_box_at(const QString &text, float em_size, int x, int y)
{
    return layout_box(text, em_size, QRectF(x, y, 0, 0), POINT_TEXT);
}

QRectF text_box_in(const QString &text, float em_size, int left, int top, int right, int bottom)
{
    return layout_box(text, em_size, QRectF(left, top, right - left, bottom - top), CENTRED_TEXT);
}

float fit_text_at(const QString &text, float em_size, int x, int y, const QRect &bounds)
{
    return fit_em_size(em_size, QRectF(bounds), [&](float size) { return text_box_at(text, size, x, y); });
}

float fit_text_in(const QString &text, float em_size, int left, int top, int right, int bottom)
{
    return fit_em_size(em_size, QRectF(left, top, right - left, bottom - top),
                       [&](float size) { return text_box_in(text, size, left, top, right, bottom); });
}

QString elide_text_middle(const QString &text, float em_size, int width)
{
    if (!usable_em_size(em_size) || width <= 0)
        return text;
    // A little inside the width: the centred layout rounds its box outwards.
    return QFontMetricsF(element_font(em_size), const_cast<QPaintDevice *>(metrics_device()))
        .elidedText(text, Qt::ElideMiddle, width - 2);
}

void draw_ring(int left, int top, int right, int bottom, int radius, bool ellipse, QRgb colour, double width)
{
    if (!frame_painter || right <= left || bottom <= top)
        return;
    QPainterPath path;
    if (ellipse)
        path.addEllipse(QRectF(left, top, right - left, bottom - top));
    else
        path = box_path(left, top, right, bottom, radius);
    QPen pen(QColor::fromRgba(colour), width);
    pen.setJoinStyle(Qt::RoundJoin);
    frame_painter->strokePath(path, pen);
}

void draw_up_arrow(int left, int top, int size, uint32_t colour)
{
    if (!frame_painter || size <= 0)
        return;
    // Head from the tip down to the middle, shaft below it; every corner lies
    // inside the circle inscribed in the square.
    const qreal s = size, x = left, y = top;
    QPainterPath path;
    path.moveTo(x + 0.5 * s, y + 0.12 * s);
    path.lineTo(x + 0.8 * s, y + 0.5 * s);
    path.lineTo(x + 0.6 * s, y + 0.5 * s);
    path.lineTo(x + 0.6 * s, y + 0.86 * s);
    path.lineTo(x + 0.4 * s, y + 0.86 * s);
    path.lineTo(x + 0.4 * s, y + 0.5 * s);
    path.lineTo(x + 0.2 * s, y + 0.5 * s);
    path.closeSubpath();
    fill_and_outline(path, 0, colour);
}

QImage path_gradient_image(int width, int height, QPointF centre, QRgb centre_colour, const QRgb corners[4],
                           const QRect &area)
{
    if (width <= 0 || height <= 0)
        return QImage();
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    image.fill(Qt::transparent);
    const QRect todo = area.isNull() ? image.rect() : (area & image.rect());
    if (todo.isEmpty())
        return image;

    // Within each triangle (centre, corner i, corner i + 1) every channel is
    // an affine function of the position: value = c + dx * x + dy * y. The
    // barycentric weights are affine too; a pixel centre belongs to the
    // triangle whose three weights are all >= 0.
    const QPointF v[4] = {QPointF(0, 0), QPointF(width, 0), QPointF(width, height), QPointF(0, height)};
    struct affine {
        double c, dx, dy;
        double at(double x, double y) const { return c + dx * x + dy * y; }
    };
    struct triangle {
        affine w[2];     // weights of the first two vertices; the third is 1 - both
        affine channel[4]; // a, r, g, b
    };
    triangle tri[4];
    int count = 0;
    for (int i = 0; i < 4; ++i) {
        const QPointF a = centre, b = v[i], c = v[(i + 1) % 4];
        const double det = (b.y() - c.y()) * (a.x() - c.x()) + (c.x() - b.x()) * (a.y() - c.y());
        if (std::fabs(det) < 1e-9)
            continue; // degenerate: the centre lies on this edge
        triangle &t = tri[count++];
        t.w[0] = {((b.y() - c.y()) * -c.x() + (c.x() - b.x()) * -c.y()) / det, (b.y() - c.y()) / det,
                  (c.x() - b.x()) / det};
        t.w[1] = {((c.y() - a.y()) * -c.x() + (a.x() - c.x()) * -c.y()) / det, (c.y() - a.y()) / det,
                  (a.x() - c.x()) / det};
        const QRgb colours[3] = {centre_colour, corners[i], corners[(i + 1) % 4]};
        int (*const get[4])(QRgb) = {qAlpha, qRed, qGreen, qBlue};
        for (int ch = 0; ch < 4; ++ch) {
            const double ca = get[ch](colours[0]), cb = get[ch](colours[1]), cc = get[ch](colours[2]);
            // value = wa * ca + wb * cb + (1 - wa - wb) * cc
            t.channel[ch] = {cc + t.w[0].c * (ca - cc) + t.w[1].c * (cb - cc),
                             t.w[0].dx * (ca - cc) + t.w[1].dx * (cb - cc),
                             t.w[0].dy * (ca - cc) + t.w[1].dy * (cb - cc)};
        }
    }
    if (count == 0)
        return image;
    auto clamp_channel = [](double value) { return value <= 0 ? 0 : value >= 255 ? 255 : int(value + 0.5); };
    constexpr double EPS = -1e-9;
    int k = 0;
    for (int y = todo.top(); y <= todo.bottom(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        const double py = y + 0.5;
        for (int x = todo.left(); x <= todo.right(); ++x) {
            const double px = x + 0.5;
            // Neighbouring pixels mostly share a triangle: try the last first.
            int found = -1;
            double best_min = -1e300;
            int best = 0;
            for (int n = 0; n < count; ++n) {
                const int j = (k + n) % count;
                const double wa = tri[j].w[0].at(px, py), wb = tri[j].w[1].at(px, py);
                const double m = std::min(std::min(wa, wb), 1.0 - wa - wb);
                if (m >= EPS) {
                    found = j;
                    break;
                }
                if (m > best_min) {
                    best_min = m;
                    best = j;
                }
            }
            k = found >= 0 ? found : best;
            const triangle &t = tri[k];
            const int a = clamp_channel(t.channel[0].at(px, py));
            const int r = clamp_channel(t.channel[1].at(px, py));
            const int g = clamp_channel(t.channel[2].at(px, py));
            const int b = clamp_channel(t.channel[3].at(px, py));
            line[x] = qPremultiply(qRgba(r, g, b, a));
        }
    }
    return image;
}

void draw_gradient_text(const QString &text, float em_size, int left, int top, int right, int bottom, double fraction)
{
    if (!frame_painter || !usable_em_size(em_size))
        return;
    const int width = right - left, height = bottom - top;
    if (width <= 0 || height <= 0)
        return;
    double opacity = surface().surface_opacity;
    opacity = opacity > 0.0 ? (opacity < 1.0 ? opacity : 1.0) : 0.0;
    const int a = static_cast<int>(std::trunc(opacity * 255));
    if (a == 0)
        return;
    // The designed grey and teal, or the nearest darker shades that stand 3:1
    // (a large text) against the page, with a little to spare for their blends.
    const QRgb page = current_theme().page;
    const QRgb grey = readable_shade(qRgb(200, 200, 200), page, 3.3) & 0x00FFFFFFu;
    const QRgb teal = readable_shade(qRgb(0, 192, 192), page, 3.3) & 0x00FFFFFFu;
    const QRgb alpha = QRgb(a) << 24;
    const QRgb centre_colour = grey | alpha;
    const QRgb corners[4] = {grey | alpha, grey | alpha, teal | alpha, teal | alpha};
    // Centre relative to the rectangle: horizontal middle (integer division),
    // and from the bottom edge (fraction 0) up to the top edge (fraction 1).
    const QPointF centre(width / 2, height * (1.0 - fraction));
    const QFont font = element_font(em_size);
    const QRectF box(left, top, width, height);
    // Only the pixels the text can cover need the gradient.
    const QRect text_area = QFontMetricsF(font, frame).boundingRect(box, CENTRED_TEXT, text)
                                .toAlignedRect()
                                .adjusted(-2, -2, 2, 2)
                                .translated(-left, -top);
    const QImage gradient = path_gradient_image(width, height, centre, centre_colour, corners, text_area);
    if (gradient.isNull())
        return;
    QBrush brush(gradient);
    brush.setTransform(QTransform::fromTranslate(left, top));
    QPainter &p = *frame_painter;
    p.save();
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setFont(font);
    p.setPen(QPen(brush, 0));
    p.drawText(box, CENTRED_TEXT, text);
    p.restore();
}

float progress_em_size(int width, int height)
{
    // A third of the height, unless "100%" on one line would not fit nine
    // tenths of the width: in a narrow window the centred text would wrap and
    // the centring push its first line out of view (a giant "9%" of "19%").
    float em = static_cast<float>(height / 3.0);
    const QString widest = QStringLiteral("100%");
    for (int i = 0; i < 40 && usable_em_size(em) && text_box_at(widest, em, 0, 0).width() > 0.9 * width; ++i)
        em *= 0.9f;
    return em;
}

void show_progress(unsigned percent)
{
    surface_state &s = surface();
    if (percent == s.last_progress_percent)
        return;
    const double kept_opacity = s.surface_opacity;
    const int kept_present = s.grid_pane_present;
    s.last_progress_percent = percent;
    s.grid_pane_present = 0;
    s.surface_opacity = 1.0;

    progress_pass = true;
    begin_frame();
    draw_box(0, 0, s.client_width, s.client_height, 0, 0xFFFFFFFFu, 0);
    const QString text = QStringLiteral("%1%").arg(percent);
    draw_gradient_text(text, progress_em_size(s.client_width, s.client_height), 0, 0, s.client_width,
                       s.client_height, percent / 100.0);
    present_frame();
    progress_pass = false;

    s.surface_opacity = kept_opacity;
    s.grid_pane_present = kept_present;
}
