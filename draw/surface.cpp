#include "draw/surface.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPointer>
#include <QWidget>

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

QFont element_font(float em_size)
{
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    font.setStyle(QFont::StyleNormal);
    font.setWeight(QFont::Normal);
    font.setHintingPreference(QFont::PreferNoHinting);
    if (em_size > 0)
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
        p.strokePath(path, QPen(QColor::fromRgba(out), 1.0));
    }
}

// The layout flags of the rectangle form: centred both ways, wrapped at word
// boundaries and clipped to the rectangle.
constexpr int CENTRED_TEXT = Qt::AlignCenter | Qt::TextWordWrap;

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
    }
    return (a << 24) | (r << 16) | (g << 8) | b;
}

void begin_frame()
{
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
    surface_state &s = surface();
    if (progress_pass)
        show_overlay();
    else
        hide_progress();
    if (s.target_dc) {
        copy_frame_to(*s.target_dc);
    } else if (s.surface_widget && !presenting) {
        presenting = true;
        s.surface_widget->repaint();
        presenting = false;
    }
}

bool presenting_only()
{
    return presenting;
}

void hide_progress()
{
    if (overlay && overlay->isVisible()) {
        overlay->hide();
        overlay->picture = QImage();
    }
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

void draw_ellipse(int left, int top, int right, int bottom, uint32_t outline, uint32_t fill)
{
    if (!frame_painter)
        return;
    QPainterPath path;
    path.addEllipse(QRectF(left, top, right - left, bottom - top));
    fill_and_outline(path, outline, fill);
}

void draw_text(const QString &text, float em_size, uint32_t colour, int x, int y)
{
    if (!frame_painter)
        return;
    const QRgb c = convert_colour(colour);
    if (qAlpha(c) == 0)
        return;
    QPainter &p = *frame_painter;
    p.save();
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setFont(element_font(em_size));
    p.setPen(QColor::fromRgba(c));
    // A zero-sized box that does not clip: the layout's top-left is the point.
    p.drawText(QRectF(x, y, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text);
    p.restore();
}

void draw_text(const QString &text, float em_size, uint32_t colour, int left, int top, int right, int bottom)
{
    if (!frame_painter)
        return;
    const QRgb c = convert_colour(colour);
    if (qAlpha(c) == 0)
        return;
    QPainter &p = *frame_painter;
    p.save();
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setFont(element_font(em_size));
    p.setPen(QColor::fromRgba(c));
    p.drawText(QRectF(left, top, right - left, bottom - top), CENTRED_TEXT, text);
    p.restore();
}

QImage path_gradient_image(int width, int height, QPointF centre, QRgb centre_colour, const QRgb corners[4])
{
    if (width <= 0 || height <= 0)
        return QImage();
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    image.fill(Qt::transparent);
    const QPointF v[4] = {QPointF(0, 0), QPointF(width, 0), QPointF(width, height), QPointF(0, height)};
    struct triangle {
        QPointF a, b, c;
        QRgb ca, cb, cc;
        double det;
    };
    triangle tri[4];
    int count = 0;
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        triangle t{centre, v[i], v[j], centre_colour, corners[i], corners[j], 0.0};
        t.det = (t.b.y() - t.c.y()) * (t.a.x() - t.c.x()) + (t.c.x() - t.b.x()) * (t.a.y() - t.c.y());
        if (std::fabs(t.det) > 1e-9)
            tri[count++] = t;
    }
    auto channel = [](double wa, double wb, double wc, int a, int b, int c) {
        const double value = wa * a + wb * b + wc * c;
        return qBound(0, static_cast<int>(std::lround(value)), 255);
    };
    for (int y = 0; y < height; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        const double py = y + 0.5;
        for (int x = 0; x < width; ++x) {
            const double px = x + 0.5;
            // Take the triangle whose smallest barycentric weight is largest:
            // the one holding the pixel centre (ties on shared edges agree).
            int best = -1;
            double best_min = -1e300, best_w[3] = {0, 0, 0};
            for (int k = 0; k < count; ++k) {
                const triangle &t = tri[k];
                const double wa = ((t.b.y() - t.c.y()) * (px - t.c.x()) + (t.c.x() - t.b.x()) * (py - t.c.y())) / t.det;
                const double wb = ((t.c.y() - t.a.y()) * (px - t.c.x()) + (t.a.x() - t.c.x()) * (py - t.c.y())) / t.det;
                const double wc = 1.0 - wa - wb;
                const double m = std::min({wa, wb, wc});
                if (m > best_min) {
                    best_min = m;
                    best = k;
                    best_w[0] = wa;
                    best_w[1] = wb;
                    best_w[2] = wc;
                }
                if (m >= 0)
                    break;
            }
            if (best < 0)
                continue;
            const triangle &t = tri[best];
            double w0 = std::max(0.0, best_w[0]), w1 = std::max(0.0, best_w[1]), w2 = std::max(0.0, best_w[2]);
            const double sum = w0 + w1 + w2;
            if (sum <= 0)
                continue;
            w0 /= sum;
            w1 /= sum;
            w2 /= sum;
            const int a = channel(w0, w1, w2, qAlpha(t.ca), qAlpha(t.cb), qAlpha(t.cc));
            const int r = channel(w0, w1, w2, qRed(t.ca), qRed(t.cb), qRed(t.cc));
            const int g = channel(w0, w1, w2, qGreen(t.ca), qGreen(t.cb), qGreen(t.cc));
            const int b = channel(w0, w1, w2, qBlue(t.ca), qBlue(t.cb), qBlue(t.cc));
            line[x] = qPremultiply(qRgba(r, g, b, a));
        }
    }
    return image;
}

void draw_gradient_text(const QString &text, float em_size, int left, int top, int right, int bottom, double fraction)
{
    if (!frame_painter)
        return;
    const int width = right - left, height = bottom - top;
    if (width <= 0 || height <= 0)
        return;
    double opacity = surface().surface_opacity;
    opacity = opacity > 0.0 ? (opacity < 1.0 ? opacity : 1.0) : 0.0;
    const int a = static_cast<int>(std::trunc(opacity * 255));
    if (a == 0)
        return;
    const QRgb centre_colour = qRgba(200, 200, 200, a);
    const QRgb corners[4] = {qRgba(200, 200, 200, a), qRgba(200, 200, 200, a), qRgba(0, 192, 192, a),
                             qRgba(0, 192, 192, a)};
    // Centre relative to the rectangle: horizontal middle (integer division),
    // and from the bottom edge (fraction 0) up to the top edge (fraction 1).
    const QPointF centre(width / 2, height * (1.0 - fraction));
    const QImage gradient = path_gradient_image(width, height, centre, centre_colour, corners);
    if (gradient.isNull())
        return;
    QBrush brush(gradient);
    brush.setTransform(QTransform::fromTranslate(left, top));
    QPainter &p = *frame_painter;
    p.save();
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setFont(element_font(em_size));
    p.setPen(QPen(brush, 0));
    p.drawText(QRectF(left, top, width, height), CENTRED_TEXT, text);
    p.restore();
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
    draw_gradient_text(text, static_cast<float>(s.client_height / 3.0), 0, 0, s.client_width, s.client_height,
                       percent / 100.0);
    present_frame();
    progress_pass = false;

    s.surface_opacity = kept_opacity;
    s.grid_pane_present = kept_present;
}
