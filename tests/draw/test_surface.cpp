#include "draw/surface.h"
#include "tests/support/testsupport.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <cmath>

namespace {
constexpr QRgb WHITE = 0xFFFFFFFFu;
constexpr QRgb RED = 0xFFFF0000u;    // ARGB
constexpr uint32_t RED_ELEMENT = 0xFF0000FFu; // 0xAABBGGRR

QRgb pixel(int x, int y)
{
    return frame_image()->pixel(x, y);
}

// A fresh frame of the given size, cleared to white, opacity 1, no pane.
void fresh_frame(int w, int h)
{
    surface_state &s = surface();
    s.surface_opacity = 1.0;
    s.grid_pane_present = 0;
    s.target_dc = nullptr;
    s.client_width = w;
    s.client_height = h;
    begin_frame();
    QVERIFY(frame_image());
    draw_box(0, 0, w, h, 0, 0xFFFFFFFFu, 0);
}

// The bounding box of the pixels that are not white.
QRect ink_box(const QImage &image)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != WHITE)
                box |= QRect(x, y, 1, 1);
    return box;
}
} // namespace

class TestSurface : public QObject {
    Q_OBJECT
private slots:
    void cleanup()
    {
        surface().surface_opacity = 1.0;
        surface().grid_pane_present = 0;
        surface().target_dc = nullptr;
        surface().surface_widget = nullptr;
    }

    void colour_conversion_data()
    {
        QTest::addColumn<uint>("element");
        QTest::addColumn<double>("opacity");
        QTest::addColumn<uint>("argb");
        QTest::newRow("opaque dark grey") << 0xFF404040u << 1.0 << 0xFF404040u;
        QTest::newRow("red low byte") << 0xFF0000FFu << 1.0 << 0xFFFF0000u;
        QTest::newRow("blue high byte") << 0x80FF0000u << 1.0 << 0x800000FFu;
        QTest::newRow("half light grey") << 0x80C8C8C8u << 1.0 << 0x80C8C8C8u;
        QTest::newRow("nothing") << 0x00000000u << 1.0 << 0x00000000u;
        QTest::newRow("grey at half") << 0xFF404040u << 0.5 << 0x7F404040u;
        QTest::newRow("trunc 128*0.5") << 0x80102030u << 0.5 << 0x40302010u;
        QTest::newRow("trunc 255*0.3") << 0xFF000000u << 0.3 << 0x4C000000u;
        QTest::newRow("faded out") << 0xFF404040u << 0.0 << 0x00404040u;
        QTest::newRow("white never fades") << 0xFFFFFFFFu << 0.0 << 0xFFFFFFFFu;
        QTest::newRow("half white never fades") << 0x80FFFFFFu << 0.25 << 0x80FFFFFFu;
        QTest::newRow("near white fades") << 0xFFFFFFFEu << 0.5 << 0x7FFEFFFFu;
    }
    void colour_conversion()
    {
        QFETCH(uint, element);
        QFETCH(double, opacity);
        QFETCH(uint, argb);
        surface().surface_opacity = opacity;
        QCOMPARE(convert_colour(element), static_cast<uint32_t>(argb));
    }

    // Fitting keeps the designed size where the text fits, shrinks it until
    // the layout box lies inside where it does not, gives 0 where no size does.
    void text_fitting_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QRect>("box");
        QTest::addColumn<float>("designed");
        QTest::addColumn<int>("outcome"); // 0 kept, 1 shrunk, 2 nothing
        QTest::newRow("fits") << "GO" << QRect(0, 0, 200, 60) << 10.0f << 0;
        QTest::newRow("too wide") << "Disconnect" << QRect(10, 10, 77, 31) << 15.5f << 1;
        QTest::newRow("too tall") << "Online" << QRect(0, 0, 300, 8) << 12.0f << 1;
        QTest::newRow("no room") << "Statements" << QRect(0, 0, 3, 3) << 10.0f << 2;
    }
    void text_fitting()
    {
        QFETCH(QString, text);
        QFETCH(QRect, box);
        QFETCH(float, designed);
        QFETCH(int, outcome);
        const int l = box.left(), t = box.top(), r = box.left() + box.width(), b = box.top() + box.height();
        for (bool centred : {true, false}) {
            const float size = centred ? fit_text_in(text, designed, l, t, r, b) : fit_text_at(text, designed, l, t, box);
            const QRectF drawn = centred ? text_box_in(text, size, l, t, r, b) : text_box_at(text, size, l, t);
            switch (outcome) {
            case 0:
                QCOMPARE(size, designed);
                break;
            case 1:
                QVERIFY2(size > 0 && size < designed, qPrintable(QString::number(size)));
                // Not shrunk far beyond what fitting needs.
                QVERIFY2(size > designed / 4, qPrintable(QString::number(size)));
                break;
            default:
                QCOMPARE(size, 0.0f);
                continue;
            }
            QVERIFY2(QRectF(box).adjusted(-0.01, -0.01, 0.01, 0.01).contains(drawn),
                     qPrintable(QStringLiteral("%1 %2 %3 %4").arg(drawn.x()).arg(drawn.y()).arg(drawn.width()).arg(drawn.height())));
        }
    }

    void frame_follows_client_size()
    {
        fresh_frame(120, 80);
        const QImage *first = frame_image();
        QCOMPARE(first->size(), QSize(120, 80));
        QCOMPARE(first->format(), QImage::Format_ARGB32_Premultiplied);
        surface().layout_width = 10; // a zoom changed it
        begin_frame();
        QCOMPARE(frame_image(), first); // kept across frames of one size
        QCOMPARE(surface().layout_width, 10);
        surface().client_width = 200;
        surface().client_height = 90;
        begin_frame();
        QCOMPARE(frame_image()->size(), QSize(200, 90));
        QCOMPARE(surface().layout_width, 200);
        QCOMPARE(surface().layout_height, 90);
        QCOMPARE(surface().frame_width, 200);
        release_surface();
        QVERIFY(!frame_image());
        // Drawing without a frame does nothing and does not crash.
        draw_box(0, 0, 10, 10, RED_ELEMENT, RED_ELEMENT, 3);
        draw_text(QStringLiteral("x"), 10, RED_ELEMENT, 0, 0);
        present_frame();
    }

    void square_corners_at_radius_zero()
    {
        fresh_frame(100, 100);
        draw_box(10, 20, 60, 70, 0, RED_ELEMENT, 0);
        QCOMPARE(pixel(10, 20), RED);
        QCOMPARE(pixel(59, 20), RED);
        QCOMPARE(pixel(10, 69), RED);
        QCOMPARE(pixel(59, 69), RED);
        QCOMPARE(pixel(9, 20), WHITE);
        QCOMPARE(pixel(10, 19), WHITE);
        QCOMPARE(pixel(60, 69), WHITE);
        QCOMPARE(pixel(59, 70), WHITE);
    }

    void quarter_circle_corners_data()
    {
        QTest::addColumn<int>("radius");
        QTest::newRow("r 4") << 4;
        QTest::newRow("r 12") << 12;
    }
    void quarter_circle_corners()
    {
        QFETCH(int, radius);
        fresh_frame(100, 100);
        const int l = 10, t = 20, r = 80, b = 90;
        draw_box(l, t, r, b, 0, RED_ELEMENT, radius);
        // Every corner: pixels wholly outside the circle of radius r stay
        // white, pixels wholly inside are filled.
        const double rr = radius;
        const QPointF centres[4] = {{l + rr, t + rr}, {r - rr, t + rr}, {r - rr, b - rr}, {l + rr, b - rr}};
        const QRect squares[4] = {QRect(l, t, radius, radius), QRect(r - radius, t, radius, radius),
                                  QRect(r - radius, b - radius, radius, radius),
                                  QRect(l, b - radius, radius, radius)};
        for (int c = 0; c < 4; ++c) {
            for (int y = squares[c].top(); y <= squares[c].bottom(); ++y) {
                for (int x = squares[c].left(); x <= squares[c].right(); ++x) {
                    double nearest = 1e9, farthest = 0;
                    for (double dx : {0.0, 1.0})
                        for (double dy : {0.0, 1.0}) {
                            const double d = std::hypot(x + dx - centres[c].x(), y + dy - centres[c].y());
                            farthest = std::max(farthest, d);
                        }
                    const double cx = std::clamp(centres[c].x(), double(x), double(x + 1));
                    const double cy = std::clamp(centres[c].y(), double(y), double(y + 1));
                    nearest = std::hypot(cx - centres[c].x(), cy - centres[c].y());
                    if (nearest > rr + 0.05)
                        QVERIFY2(pixel(x, y) == WHITE, qPrintable(QStringLiteral("outside %1,%2").arg(x).arg(y)));
                    else if (farthest < rr - 0.05)
                        QVERIFY2(pixel(x, y) == RED, qPrintable(QStringLiteral("inside %1,%2").arg(x).arg(y)));
                }
            }
        }
        // The straight edges between the arcs are full.
        QCOMPARE(pixel(l + radius, t), RED);
        QCOMPARE(pixel(r - 1, t + radius), RED);
        QCOMPARE(pixel(l, b - radius - 1), RED);
    }

    void ellipse_inside_its_rectangle()
    {
        fresh_frame(100, 100);
        draw_ellipse(10, 10, 90, 50, 0, RED_ELEMENT);
        QCOMPARE(pixel(50, 30), RED);
        QCOMPARE(pixel(11, 11), WHITE); // corner of the rectangle
        QCOMPARE(pixel(11, 30), RED);   // left end of the horizontal axis
        QCOMPARE(pixel(50, 51), WHITE);
    }

    void outline_drawn_after_fill()
    {
        fresh_frame(60, 60);
        draw_box(10, 10, 50, 50, 0xFF000000u, RED_ELEMENT, 0);
        // A one-pixel pen centred on the edge covers the outer half of the
        // edge pixels and the inner half of the fill's border pixels.
        const QRgb edge = pixel(10, 30);
        QVERIFY(qRed(edge) < 200);
        QCOMPARE(pixel(30, 30), RED);
        QVERIFY(pixel(9, 30) != WHITE);
    }

    void alpha_zero_draws_nothing()
    {
        fresh_frame(60, 60);
        draw_box(0, 0, 60, 60, 0, 0xFF808080u, 0);
        const QImage before = *frame_image();
        draw_box(5, 5, 55, 55, 0x00000000u, 0x000000FFu, 5);
        draw_ellipse(5, 5, 55, 55, 0x00FF0000u, 0);
        draw_text(QStringLiteral("Hidden"), 12, 0x00000000u, 5, 5);
        draw_text(QStringLiteral("Hidden"), 12, 0x00000000u, 0, 0, 60, 60);
        // Opacity 0 fades every non-white colour to nothing as well.
        surface().surface_opacity = 0.0;
        draw_box(5, 5, 55, 55, 0xFF000000u, RED_ELEMENT, 0);
        draw_text(QStringLiteral("Faded"), 12, 0xFF000000u, 5, 5);
        QCOMPARE(*frame_image(), before);
    }

    void fade_keeps_white()
    {
        fresh_frame(40, 40);
        draw_box(0, 0, 40, 40, 0, 0xFF000000u, 0); // black background
        surface().surface_opacity = 0.5;
        draw_box(0, 0, 20, 40, 0, 0xFFFFFFFFu, 0);  // white: full strength
        draw_box(20, 0, 40, 40, 0, RED_ELEMENT, 0); // red: half strength
        QCOMPARE(pixel(10, 20), WHITE);
        const QRgb faded = pixel(30, 20);
        QVERIFY(qAbs(qRed(faded) - 127) <= 1);
        QCOMPARE(qGreen(faded), 0);
        QCOMPARE(qAlpha(faded), 255);
    }

    void text_at_point_and_size()
    {
        fresh_frame(200, 100);
        // 30 pt at 96 dpi = 40 px em; a capital H of Arial/Liberation Sans is
        // 0.716 em high: about 28.6 px (it would be 21.5 px at 1 pt = 1 px).
        draw_text(QStringLiteral("H"), 30.0f, 0xFF000000u, 20, 10);
        const QRect ink = ink_box(*frame_image());
        QVERIFY(!ink.isEmpty());
        QVERIFY2(ink.height() >= 27 && ink.height() <= 30, qPrintable(QString::number(ink.height())));
        // Layout box at the point: ink to the right of and below it, the cap
        // top about (ascent - cap height) = 0.905 - 0.716 em = 7.6 px below.
        QVERIFY2(ink.left() >= 20 && ink.left() <= 26, qPrintable(QString::number(ink.left())));
        QVERIFY2(ink.top() >= 15 && ink.top() <= 20, qPrintable(QString::number(ink.top())));
    }

    void text_centred_in_rectangle()
    {
        fresh_frame(300, 120);
        draw_text(QStringLiteral("Quorvel"), 14.0f, 0xFF000000u, 100, 20, 260, 100);
        const QRect ink = ink_box(*frame_image());
        QVERIFY(!ink.isEmpty());
        QVERIFY2(qAbs((ink.left() + ink.right() + 1) / 2.0 - 180) <= 2.0, qPrintable(QString::number(ink.left())));
        // The line box is centred; the ink of a capital-led word sits about
        // the middle of it.
        QVERIFY2(qAbs((ink.top() + ink.bottom() + 1) / 2.0 - 60) <= 4.0, qPrintable(QString::number(ink.top())));
    }

    void text_without_size_draws_nothing()
    {
        fresh_frame(120, 60);
        const QImage before = *frame_image();
        draw_text(QStringLiteral("None"), 0.0f, 0xFF000000u, 10, 10);
        draw_text(QStringLiteral("None"), 0.0f, 0xFF000000u, 0, 0, 120, 60);
        draw_text(QStringLiteral("None"), -3.0f, 0xFF000000u, 0, 0, 120, 60);
        draw_text(QStringLiteral("None"), 10.0f, 0xFF000000u, 60, 0, 50, 60); // inverted box
        QCOMPARE(*frame_image(), before);
    }

    void zero_width_box_does_not_bound_the_text()
    {
        fresh_frame(200, 60);
        // No width: one line centred on x = 100, clipped only to y 10..50.
        draw_text(QStringLiteral("Wide text"), 10.0f, 0xFF000000u, 100, 10, 100, 50);
        const QRect ink = ink_box(*frame_image());
        QVERIFY(ink.width() > 30);
        QVERIFY(qAbs((ink.left() + ink.right() + 1) / 2.0 - 100) <= 2);
        QVERIFY(ink.top() >= 10 && ink.bottom() < 50);
        QVERIFY(ink.height() < 20); // not wrapped word by word
    }

    void gradient_picture()
    {
        const QRgb grey = qRgba(200, 200, 200, 255), teal = qRgba(0, 192, 192, 255);
        const QRgb corners[4] = {grey, grey, teal, teal};
        const QImage g = path_gradient_image(100, 100, QPointF(50, 50), qRgba(100, 50, 0, 255), corners);
        QCOMPARE(g.size(), QSize(100, 100));
        // Near the centre: the centre colour.
        const QRgb c = g.pixel(50, 50);
        QVERIFY(qAbs(qRed(c) - 100) <= 3 && qAbs(qGreen(c) - 50) <= 3 && qBlue(c) <= 3);
        // Near the corners: the corner colours.
        const QRgb tl = g.pixel(0, 0), br = g.pixel(99, 99);
        QVERIFY(qAbs(qRed(tl) - 200) <= 4 && qAbs(qBlue(tl) - 200) <= 4);
        QVERIFY(qRed(br) <= 4 && qAbs(qGreen(br) - 192) <= 4);
        // Middle of the right edge: half way between its two corners.
        const QRgb right = g.pixel(99, 50);
        QVERIFY(qAbs(qRed(right) - 100) <= 4);
        QVERIFY(qAbs(qGreen(right) - 196) <= 4);
        // Half way from the centre to the top edge's middle: the blend.
        const QRgb half = g.pixel(50, 25);
        QVERIFY(qAbs(qRed(half) - 150) <= 3 && qAbs(qGreen(half) - 125) <= 3 && qAbs(qBlue(half) - 100) <= 3);
        // A part computed alone equals the same part of the whole picture.
        const QRect part(30, 60, 40, 25);
        const QImage partial = path_gradient_image(100, 100, QPointF(50, 50), qRgba(100, 50, 0, 255), corners, part);
        QCOMPARE(partial.copy(part), g.copy(part));
        QCOMPARE(qAlpha(partial.pixel(10, 10)), 0);
        // Centre on the bottom edge (fraction 0): no gap in the picture.
        const QImage bottom = path_gradient_image(100, 100, QPointF(50, 100), grey, corners);
        for (int y = 0; y < 100; y += 9)
            for (int x = 0; x < 100; x += 9)
                QCOMPARE(qAlpha(bottom.pixel(x, y)), 255);
    }

    void present_copies_around_the_pane()
    {
        fresh_frame(100, 80);
        draw_box(0, 0, 100, 80, 0, RED_ELEMENT, 0);
        QImage target(100, 80, QImage::Format_ARGB32_Premultiplied);
        target.fill(Qt::blue);
        {
            QPainter p(&target);
            surface().target_dc = &p;
            publish_pane_rect(20, 10, 50, 40);
            QCOMPARE(surface().grid_pane_rect[2], 70);
            QCOMPARE(surface().grid_pane_rect[3], 50);
            QCOMPARE(panes().width, 50);
            present_frame();
            surface().target_dc = nullptr;
        }
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 100; ++x) {
                const bool in_pane = x >= 20 && x < 70 && y >= 10 && y < 50;
                QCOMPARE(target.pixel(x, y), in_pane ? QColor(Qt::blue).rgba() : RED);
            }
        // Without a pane the whole frame is copied.
        surface().grid_pane_present = 0;
        {
            QPainter p(&target);
            surface().target_dc = &p;
            present_frame();
            surface().target_dc = nullptr;
        }
        QCOMPARE(target.pixel(40, 30), RED);
    }

    void progress_draws_once_per_percentage()
    {
        fresh_frame(240, 120);
        surface().last_progress_percent = 101;
        surface().surface_opacity = 0.25;
        publish_pane_rect(10, 10, 50, 50);
        show_progress(0);
        // Restored afterwards.
        QCOMPARE(surface().surface_opacity, 0.25);
        QCOMPARE(surface().grid_pane_present, 1);
        QCOMPARE(surface().last_progress_percent, 0u);
        QCOMPARE(pixel(0, 0), WHITE);
        QVERIFY(!ink_box(*frame_image()).isEmpty()); // "0%" drawn

        // Same percentage: nothing drawn.
        surface().surface_opacity = 1.0;
        draw_box(0, 0, 240, 120, 0, RED_ELEMENT, 0);
        show_progress(0);
        QCOMPARE(pixel(0, 0), RED);
        // A new one draws again, over the whole client area.
        show_progress(42);
        QCOMPARE(pixel(0, 0), WHITE);
        QCOMPARE(pixel(30, 30), WHITE);
        const QRect ink = ink_box(*frame_image());
        QVERIFY(!ink.isEmpty());
        // Text of client height / 3 points = 4/9 of the height in pixels, centred.
        QVERIFY(qAbs((ink.left() + ink.right() + 1) / 2.0 - 120) <= 4);
        show_progress(42);
        QCOMPARE(surface().last_progress_percent, 42u);
        surface().grid_pane_present = 0;
    }

    // The percentage stays one line inside the window whatever its shape
    // (a third of the height alone wrapped "19%" in a narrow window and
    // pushed its "1" out of view).
    void progress_fits_the_window_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<unsigned>("percent");
        QTest::newRow("designed window") << 800 << 500 << 9u;
        QTest::newRow("narrow, 19%") << 300 << 700 << 19u;
        QTest::newRow("portrait screen, 100%") << 1080 << 1920 << 100u;
        QTest::newRow("half a screen, 99%") << 960 << 1080 << 99u;
    }
    void progress_fits_the_window()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(unsigned, percent);
        fresh_frame(width, height);
        surface().last_progress_percent = 101;
        show_progress(percent);
        const QRect ink = ink_box(*frame_image());
        QVERIFY(!ink.isEmpty());
        // Inside the window, and one line: no taller than the designed type
        // (4/9 of the height in pixels).
        QVERIFY2(ink.left() > 0 && ink.top() > 0 && ink.right() < width - 1 && ink.bottom() < height - 1,
                 qPrintable(QStringLiteral("ink %1,%2 %3x%4").arg(ink.left()).arg(ink.top()).arg(ink.width()).arg(ink.height())));
        QVERIFY2(ink.height() <= height * 4 / 9, qPrintable(QStringLiteral("ink height %1").arg(ink.height())));
        surface().last_progress_percent = 101;
    }

    void progress_shows_over_the_grid()
    {
        QWidget window;
        window.resize(200, 120);
        QWidget *surface_widget = new QWidget(&window);
        surface_widget->setGeometry(0, 0, 200, 120);
        QWidget *grid = new QWidget(&window);
        grid->setGeometry(20, 20, 80, 60);
        grid->setAutoFillBackground(true);
        QPalette pal = grid->palette();
        pal.setColor(QPalette::Window, Qt::green);
        grid->setPalette(pal);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        surface().surface_widget = surface_widget;
        fresh_frame(200, 120);
        publish_pane_rect(20, 20, 80, 60);
        surface().last_progress_percent = 101;

        show_progress(7);
        QImage shot = window.grab().toImage();
        QCOMPARE(shot.pixel(25, 25), WHITE); // the percentage covers the grid

        // The next screen drawing removes the overlay; the grid shows again.
        begin_frame();
        draw_box(0, 0, 200, 120, 0, 0xFFFFFFFFu, 0);
        present_frame();
        shot = window.grab().toImage();
        QCOMPARE(QColor(shot.pixel(25, 25)), QColor(Qt::green));
        surface().grid_pane_present = 0;
    }
};

QUORVEL_TEST_MAIN(TestSurface)
#include "test_surface.moc"
