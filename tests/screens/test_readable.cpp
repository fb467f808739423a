// Readable screens: the contrast of every drawn text against what lies under
// it, under the light, a dark and two high-contrast palettes, in every look
// (normal, under the pointer, pressed); the designed colours kept where they
// are readable; the state and TLS lines as large as the hint line; the server
// line cut in the middle; every designed text at its size at the smallest
// window; a dark palette's screens (screenshots).
#include "db/session.h"
#include "draw/elements.h"
#include "draw/focus.h"
#include "draw/surface.h"
#include "draw/theme.h"
#include "kit/platform.h"
#include "shell/connect.h"
#include "shell/maindlg.h"
#include "shell/screenkeys.h"
#include "shell/screens.h"
#include "tests/support/mainwindow.h"
#include "tests/support/screenhelpers.h"
#include "tests/support/testsupport.h"

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QPalette>
#include <QHelpEvent>
#include <QStyle>
#include <QToolTip>

namespace {

// initTestCase creates the database under this name and connect_to_server types the same name into
// the connect dialog, so both have to use this constant.
const QByteArray DATABASE = "quorvel_readable";

// Each named palette sets the roles it cares about on a fresh QPalette. Any name not matched here,
// "light" among them, ends in the style's standard palette, so a misspelt name would silently test
// the light colours.
QPalette palette_named(const QString &name)
{
    if (name == QLatin1String("dark")) {
        QPalette p;
        p.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
        p.setColor(QPalette::WindowText, QColor(0xe6, 0xe6, 0xe6));
        p.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
        p.setColor(QPalette::Text, QColor(0xe6, 0xe6, 0xe6));
        p.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
        p.setColor(QPalette::ButtonText, QColor(0xe6, 0xe6, 0xe6));
        p.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
        p.setColor(QPalette::HighlightedText, Qt::white);
        return p;
    }
    if (name == QLatin1String("high contrast dark")) {
        // The two-colour constructor takes the button and window colours and derives the remaining
        // roles from them; only the roles set below are fixed by hand.
        QPalette p(Qt::white, Qt::black);
        p.setColor(QPalette::Window, Qt::black);
        p.setColor(QPalette::WindowText, Qt::white);
        p.setColor(QPalette::Highlight, Qt::yellow);
        return p;
    }
    if (name == QLatin1String("high contrast light")) {
        QPalette p(Qt::black, Qt::white);
        p.setColor(QPalette::Window, Qt::white);
        p.setColor(QPalette::WindowText, Qt::black);
        p.setColor(QPalette::Highlight, QColor(0, 0, 0xc0));
        return p;
    }
    return QApplication::style() ? QApplication::style()->standardPalette() : QPalette();
}

// The lowest contrast ratio accepted for a text of that em size. High contrast is decided first,
// by the start of the name, so size never relaxes it: 30 px needs 7.0 there, but 3.0 under "dark",
// where 23.9 px still needs 4.5.
double required(const QString &palette, double pixels)
{
    if (palette.startsWith(QLatin1String("high contrast")))
        return 7.0;
    return pixels >= 24.0 ? 3.0 : 4.5;
}

// Failure message for one drawn text: the text, both colours as hex names, the size to one decimal
// and the ratio to two, so a failed row can be judged without opening a screenshot.
QString describe(const drawn_text_record &r)
{
    return QStringLiteral("'%1' %2 on %3 at %4 px: %5:1")
        .arg(r.text, QColor(r.colour).name(), QColor(r.background).name())
        .arg(r.pixels, 0, 'f', 1)
        .arg(contrast_ratio(r.colour, r.background), 0, 'f', 2);
}

// The largest difference in a single channel, not a sum, and alpha is ignored: 2b2b2b against
// 2b2e2a differs by 0, 3 and 1, which gives 3. Callers compare it with a small tolerance.
int channel_distance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

screen_element &main_entry(int i) { return main_screen.children[i]; }
// The command row sits two levels down, in the first child of the main screen's fifth child. These
// indices follow the layout of the screen tree and are not range checked, so a reordered tree
// needs them changed.
screen_element &command(int i) { return main_screen.children[4].children[0].children[i]; }

// The element of the shown tree whose text source is `source`.
screen_element *with_source(screen_element *e, QString (*source)())
{
    // Depth first, each child before its own subtree, so the first match in tree order wins. The
    // element passed in is not tested itself, and a null one simply yields null.
    for (uint32_t i = 0; e && i < e->child_count; ++i) {
        if (e->children[i].text_source == source)
            return &e->children[i];
        if (screen_element *inner = with_source(&e->children[i], source))
            return inner;
    }
    return nullptr;
}

// Returns a pointer into the list of drawn texts, or null when the element drew none. Use it
// before the next drawing, or copy what is needed from it.
const drawn_text_record *record_of(const screen_element *e)
{
    for (const drawn_text_record &r : drawn_texts())
        if (r.element == e)
            return &r;
    return nullptr;
}

// The em size the element's text is designed at, in pixels.
double designed_pixels(const screen_element &e)
{
    // The size comes from the element's current layout, so it changes with the window. For a frame
    // the product is cut to an int and then divided as an int: factor 0.5 and width 200 give 100,
    // then 33 for em_pixels. A round button takes a fifth of its width, anything else half its
    // height, so 40 px high gives 20.
    switch (e.type) {
    case ELEMENT_FRAME: return em_pixels(static_cast<int>(static_cast<double>(e.radius_factor) * e.width_px) / 3);
    case ELEMENT_ROUND_BUTTON: return em_pixels(e.width_px / 5.0);
    default: return em_pixels(static_cast<float>(e.height_px * 0.5));
    }
}

} // namespace

// All tests share one main window and one connection. show() brings both into the wanted state,
// and cleanup() puts back the palette and the pointer state, so rows do not depend on the order
// they run in.
class TestReadable : public QObject {
    Q_OBJECT
    main_window_fixture dialog;
    // The application palette as it was before any test changed it; it is process-wide, so
    // cleanup() restores it after every row.
    QPalette original;

    void connect_to_server()
    {
        if (db_is_open())
            return;
        // The handler answers the connect dialog in place of a user: it fills in the fields and
        // accepts. Any other dialog is rejected, so an unexpected one cannot pass for a
        // connection.
        set_modal_handler([](QDialog &d) {
            auto *c = qobject_cast<dialogs::connect *>(&d);
            if (!c)
                return int(QDialog::Rejected);
            c->server = QString::fromUtf8(test_server());
            c->dbname = QString::fromUtf8(DATABASE);
            c->username = QStringLiteral("root");
            c->password = QString();
            return int(QDialog::Accepted);
        });
        screen_command(click_code::CONNECT);
        // The handler is removed once the command returns, so that later dialogs are not answered
        // with these connection fields.
        set_modal_handler({});
    }

    // The screen drawn at that client size with the pointer at `pointer`
    // (the button held when `down`).
    void show(const QString &screen, QSize size, QPoint pointer = QPoint(NO_POINTER, NO_POINTER), bool down = false)
    {
        // The old screen is left before the resize, and the minimum size is lifted because a
        // widget never goes below it. Events are then processed so that the new size has arrived
        // before anything is laid out.
        dialog.leave_screen();
        dialog->setMinimumSize(0, 0);
        dialog->resize(size);
        QApplication::processEvents();
        // Only the name "main disconnected" asks for a closed connection; every other screen
        // connects first if needed. Both main variants share SCREEN_MAIN and differ in the
        // connection alone.
        const bool connected = screen != QLatin1String("main disconnected");
        if (connected)
            connect_to_server();
        else if (db_is_open())
            screen_command(click_code::DISCONNECT);
        static const QStringList STATES = {QStringLiteral("main"), QStringLiteral("historic"),
                                           QStringLiteral("current"), QStringLiteral("report"),
                                           QStringLiteral("alarms")};
        // A name's position in STATES is used as the screen's state number, so the list must keep
        // the order of the state constants. A name that is not listed would give -1.
        const int state = screen.startsWith(QLatin1String("main")) ? SCREEN_MAIN : int(STATES.indexOf(screen));
        screen_machine().screen_state = state;
        screen_redraw();
        QApplication::processEvents();
        if (pointer.x() != NO_POINTER) {
            // The remembered button is cleared first, then a move with the button up puts the
            // pointer over the element. A press is a second move at the same point with the button
            // down, so pressed looks are always reached through hover.
            interaction().last_button_down = 0;
            screen_event(POINTER_MOVE, pointer.x(), pointer.y(), BUTTON_UP);
            if (down)
                screen_event(POINTER_MOVE, pointer.x(), pointer.y(), BUTTON_DOWN);
        } else {
            screen_redraw();
        }
    }

private slots:
    void initTestCase()
    {
        if (!test_server_available())
            QSKIP("no test server");
        QVERIFY(create_tat_database(DATABASE));
        original = QApplication::palette();
        QVERIFY(dialog.open());
        set_message_box_handler([](const QString &, unsigned) { return int(IDOK); });
    }

    void cleanupTestCase()
    {
        QApplication::setPalette(original);
        dialog.close();
        set_message_box_handler({});
        if (db_is_open())
            db_close();
    }

    void cleanup()
    {
        QApplication::setPalette(original);
        interaction().last_button_down = 0;
        screen_event(POINTER_RELEASE, NO_POINTER, NO_POINTER, BUTTON_UP);
        dialog.leave_screen();
    }

    void every_text_readable_data()
    {
        QTest::addColumn<QString>("palette");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("look"); // normal, hover or pressed over an element
        const QStringList palettes = {QStringLiteral("light"), QStringLiteral("dark"),
                                      QStringLiteral("high contrast dark"), QStringLiteral("high contrast light")};
        const QStringList screens = {QStringLiteral("main disconnected"), QStringLiteral("main"),
                                     QStringLiteral("historic"), QStringLiteral("current"), QStringLiteral("report"),
                                     QStringLiteral("alarms")};
        // Each palette gets ten rows: six screens in the normal look and four with the pointer
        // over or pressing an element, 40 rows in all.
        for (const QString &p : palettes) {
            for (const QString &s : screens)
                QTest::addRow("%s, %s", qPrintable(p), qPrintable(s)) << p << s << QStringLiteral("normal");
            QTest::addRow("%s, main, over a large button", qPrintable(p)) << p << QStringLiteral("main")
                                                                          << QStringLiteral("hover tile");
            QTest::addRow("%s, main, pressing a large button", qPrintable(p))
                << p << QStringLiteral("main") << QStringLiteral("pressed tile");
            QTest::addRow("%s, main, over Connect", qPrintable(p)) << p << QStringLiteral("main")
                                                                   << QStringLiteral("hover command");
            QTest::addRow("%s, report, over From", qPrintable(p)) << p << QStringLiteral("report")
                                                                  << QStringLiteral("hover from");
        }
    }
    void every_text_readable()
    {
        QFETCH(QString, palette);
        QFETCH(QString, screen);
        QFETCH(QString, look);
        QApplication::setPalette(palette_named(palette));
        // The first drawing has no pointer and serves to lay the screen out. Only after it do the
        // elements have the positions from which the pointer is computed; the screen is then shown
        // again with the pointer there.
        show(screen, QSize(800, 500));
        QPoint pointer(NO_POINTER, NO_POINTER);
        // A quarter of the height below the centre, still inside the button: 30 px lower for one
        // 120 px high.
        if (look.endsWith(QLatin1String("tile")))
            pointer = centre(main_entry(0)) + QPoint(0, main_entry(0).height_px / 4);
        else if (look == QLatin1String("hover command"))
            pointer = centre(command(0));
        else if (look == QLatin1String("hover from"))
            pointer = centre(report_screen.children[2]);
        if (pointer.x() != NO_POINTER)
            show(screen, QSize(800, 500), pointer, look.startsWith(QLatin1String("pressed")));

        const QImage *frame = frame_image();
        QVERIFY(frame);
        // Guards the loop below, which would pass without checking anything if no text had been
        // recorded.
        QVERIFY(drawn_texts().size() >= 2);
        for (const drawn_text_record &r : drawn_texts()) {
            const double ratio = contrast_ratio(r.colour, r.background);
            QVERIFY2(ratio >= required(palette, r.pixels), qPrintable(describe(r)));
            // The background is the one drawn: a pixel of the element beside its text.
            const screen_element &e = *r.element;
            if ((e.type == ELEMENT_TEXT_BOX || e.type == ELEMENT_LABEL) && r.box.left() - e.left >= 8) {
                // The sample lies halfway between the element's left edge and its text, at the
                // text's mid height: an element at 100 with its text at 140 is sampled at 120. The
                // gap of at least 8 px asked for above keeps the point off both the border and the
                // glyphs.
                const QPoint beside((e.left + int(r.box.left())) / 2, int(r.box.center().y()));
                QVERIFY2(channel_distance(frame->pixel(beside), r.background) <= 3,
                         qPrintable(describe(r) + QStringLiteral(", drawn on ") +
                                    QColor(frame->pixel(beside)).name()));
            }
            // Light palette, normal look: a readable designed colour is kept;
            // another is the same hue, darker.
            if (palette == QLatin1String("light") && !(e.state & (STATE_HOVER | STATE_DISABLED)) && e.colours) {
                // The alpha bits are forced to opaque because the colour is compared bit for bit
                // with the drawn one below.
                const QRgb designed = argb_of(e.colours->colour[0]) | 0xFF000000u;
                if (contrast_ratio(designed, r.background) >= required(palette, r.pixels)) {
                    QVERIFY2(r.colour == designed, qPrintable(describe(r)));
                } else {
                    QVERIFY2(relative_luminance(r.colour) < relative_luminance(designed), qPrintable(describe(r)));
                    // Hue is an angle, so 359 and 1 are 358 apart as numbers but only 2 degrees on
                    // the circle, and both ends are accepted. A grey has no hue and reports -1,
                    // which is why equal values pass as well.
                    const int h0 = QColor(designed).hslHue(), h1 = QColor(r.colour).hslHue();
                    QVERIFY2(h0 == h1 || std::abs(h0 - h1) <= 2 || std::abs(h0 - h1) >= 358,
                             qPrintable(describe(r)));
                }
            }
        }
        // The page follows the palette, and the window's background with it.
        QVERIFY(channel_distance(frame->pixel(1, 1) | 0xFF000000u, current_theme().page) <= 2);
        // Retried while events run, since the window's palette may follow the application's only
        // after the event loop has turned.
        QTRY_COMPARE(dialog->palette().color(QPalette::Window), QColor::fromRgb(current_theme().page));
    }

    // The designed colours that fail on white, as the light palette draws them.
    void failing_designed_colours_darkened_data()
    {
        QTest::addColumn<QRgb>("designed");
        QTest::addColumn<double>("ratio");
        // On white, C0C0C0 reaches about 1.8, 30A7AD about 2.9 and FF0000 about 4.0. The teal
        // therefore fails even the large-text ratio of 3.0 and has a row for each, while the red
        // fails only at 4.5.
        QTest::newRow("light grey texts C0C0C0") << QRgb(0xFFC0C0C0) << 4.5;
        QTest::newRow("teal commands 30A7AD") << QRgb(0xFF30A7AD) << 4.5;
        QTest::newRow("red quit FF0000, small") << QRgb(0xFFFF0000) << 4.5;
        QTest::newRow("teal commands 30A7AD, large") << QRgb(0xFF30A7AD) << 3.0;
    }
    void failing_designed_colours_darkened()
    {
        QFETCH(QRgb, designed);
        QFETCH(double, ratio);
        // The row's premise: a colour that already met the ratio would be kept, and the checks
        // below would then say nothing about darkening.
        QVERIFY(contrast_ratio(designed, 0xFFFFFFFFu) < ratio);
        const QRgb shade = readable_shade(designed, 0xFFFFFFFFu, ratio);
        QVERIFY(contrast_ratio(shade, 0xFFFFFFFFu) >= ratio);
        // The nearest: one step lighter in HSL lightness no longer meets it.
        QColor lighter = QColor(shade).toHsl();
        // Rebuilt from the designed hue and saturation, with only the lightness taken from the
        // shade and raised by 0.01, capped at 1. A grey's hue of -1 is replaced by 0, which has no
        // effect at saturation 0.
        lighter.setHslF(QColor(designed).hslHueF() < 0 ? 0 : QColor(designed).hslHueF(), QColor(designed).hslSaturationF(),
                        std::min(1.0f, lighter.lightnessF() + 0.01f));
        // The 0.15 leaves room for rounding to 8-bit channels: for a ratio of 4.5 the lighter
        // colour must stay below 4.65.
        QVERIFY(contrast_ratio(lighter.rgb(), 0xFFFFFFFFu) < ratio + 0.15);
        QVERIFY(std::abs(QColor(shade).hslHue() - QColor(designed).hslHue()) <= 2);
    }

    // The state and TLS lines no smaller than the hint line of the screens;
    // every designed text at its designed size at the smallest window.
    void line_sizes_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("designed 800x500") << QSize(800, 500);
        QTest::newRow("smallest") << MIN_CLIENT_SIZE;
        QTest::newRow("1600x900") << QSize(1600, 900);
    }
    void line_sizes()
    {
        QFETCH(QSize, size);
        show(QStringLiteral("historic"), size);
        const drawn_text_record *hint = nullptr;
        for (const drawn_text_record &r : drawn_texts())
            if (r.text.startsWith(QLatin1String("Left click on column names")))
                hint = &r;
        QVERIFY(hint);
        // Copied out before the main screen is drawn, because hint points into the list of the
        // historic screen's texts.
        const double hint_pixels = hint->pixels;
        show(QStringLiteral("main"), size);
        // The two lines are found by the function that supplies their text, not by position or
        // wording, so neither a moved element nor a changed caption breaks the lookup.
        for (auto source : {connection_caption, db_encryption_text}) {
            const drawn_text_record *r = record_of(with_source(&main_screen, source));
            QVERIFY(r);
            QVERIFY2(r->pixels >= hint_pixels - 0.01, qPrintable(describe(*r) + QStringLiteral(", hint at %1 px").arg(hint_pixels)));
        }
    }

    // Every text that fits its element at the designed size still fits at the
    // smallest window, none of the program's own under 6.5 px (the statement
    // counters are designed smaller); the window cannot be made smaller.
    void designed_texts_fit_at_the_smallest_window_data()
    {
        QTest::addColumn<QString>("screen");
        for (const char *s : {"main disconnected", "main", "historic", "current", "report", "alarms"})
            QTest::newRow(s) << QString::fromLatin1(s);
    }
    void designed_texts_fit_at_the_smallest_window()
    {
        QFETCH(QString, screen);
        show(screen, QSize(800, 500));
        // Texts already shrunk to fit at 800x500 are left out, as they never had their designed
        // size to keep. Elements are remembered by address, which works because both sizes lay out
        // the same screen tree.
        QSet<const screen_element *> fitting;
        for (const drawn_text_record &r : drawn_texts())
            if (r.pixels >= designed_pixels(*r.element) - 0.01)
                fitting.insert(r.element);
        QVERIFY(!fitting.isEmpty());

        dialog->setMinimumSize(0, 0);
        set_minimum_client_size(dialog.window);
        // A size well under the minimum is requested on purpose: the window must stop at
        // MIN_CLIENT_SIZE. show() lifts the minimum again afterwards and sets that size itself.
        dialog->resize(200, 100);
        QApplication::processEvents();
        QCOMPARE(dialog->size(), MIN_CLIENT_SIZE);
        show(screen, MIN_CLIENT_SIZE);
        QVERIFY(!drawn_texts().empty());
        for (const drawn_text_record &r : drawn_texts()) {
            // designed_pixels is computed anew from the smaller layout, so the text must fill its
            // share of the element as it is now, not keep its pixel size from 800x500.
            if (fitting.contains(r.element))
                QVERIFY2(r.pixels >= designed_pixels(*r.element) - 0.01,
                         qPrintable(describe(r) + QStringLiteral(", designed %1 px").arg(designed_pixels(*r.element))));
            if (r.element->text_source != db_statements_text && r.element->text_source != db_errors_text)
                QVERIFY2(r.pixels >= 6.5, qPrintable(describe(r)));
        }
    }

    // A long server name keeps its size, cut in the middle; the whole name in the tooltip.
    void long_server_name_cut_in_the_middle()
    {
        show(QStringLiteral("main"), QSize(800, 500));
        screen_element *line = with_source(&main_screen, db_server_text);
        QVERIFY(line);
        const QString whole = db_server_text();
        QVERIFY(!whole.isEmpty());
        // A socket path in a deep build folder: longer than the line.
        const drawn_text_record *r = record_of(line);
        QVERIFY(r);
        // A null result means the name was drawn uncut. The text must then be the whole name, and
        // the rest is skipped because there is no cut to examine.
        if (elided_whole_text(line).isNull()) {
            QVERIFY(r->text == whole);
            QSKIP("the test server's name fits the line");
        }
        QCOMPARE(elided_whole_text(line), whole);
        QVERIFY(r->text.contains(QChar(0x2026)));
        // Three characters kept at each end, with the ellipsis between them, tell a cut in the
        // middle from one at either end.
        QVERIFY(r->text.startsWith(whole.left(3)));
        QVERIFY(r->text.endsWith(whole.right(3)));
        QVERIFY2(std::abs(r->pixels - designed_pixels(*line)) < 0.01, qPrintable(describe(*r)));
        QVERIFY(r->box.right() <= line->left + line->width_px + 0.5);
        // The whole name in the tooltip over the line.
        const QPoint over = centre(*line);
        // The tooltip event is sent straight to the drawing surface, so the test needs neither a
        // real pointer nor the hover delay. It carries the point both in the widget's and in
        // global coordinates.
        QHelpEvent help(QEvent::ToolTip, over, surface().surface_widget->mapToGlobal(over));
        QApplication::sendEvent(surface().surface_widget, &help);
        QTRY_COMPARE(QToolTip::text(), whole);
        QToolTip::hideText();
    }

    // The percentage shown while a report runs: every pixel inside its
    // figures (not their smoothed edges) stands 3:1 against the page.
    void percentage_readable_data()
    {
        QTest::addColumn<QString>("palette");
        QTest::newRow("light") << QStringLiteral("light");
        QTest::newRow("dark") << QStringLiteral("dark");
    }
    void percentage_readable()
    {
        QFETCH(QString, palette);
        QApplication::setPalette(palette_named(palette));
        show(QStringLiteral("main"), QSize(800, 500));
        // 101 is no real percentage, so the value remembered as last shown differs from 48 when
        // the drawing is asked for. It is set again afterwards so that the 48 is not remembered
        // either.
        surface().last_progress_percent = 101;
        show_progress(48);
        surface().last_progress_percent = 101;
        // A copy of its own, so that later drawing cannot change the pixels while they are
        // examined.
        const QImage frame = frame_image()->copy(0, 0, 800, 500);
        const QRgb page = current_theme().page | 0xFF000000u;
        // Ink is whatever differs from the page by more than 2 in some channel; smaller
        // differences count as page.
        auto ink = [&](int x, int y) { return channel_distance(frame.pixel(x, y) | 0xFF000000u, page) > 2; };
        int inside = 0;
        // The margin of 3 keeps the 7 by 7 neighbourhood tested below inside the image. Steps of 2
        // both ways look at a quarter of the pixels, which is enough for solid figures.
        for (int y = 3; y < frame.height() - 3; y += 2)
            for (int x = 3; x < frame.width() - 3; x += 2) {
                // A pixel is interior only if all 49 pixels around and including it are ink; the
                // search stops at the first page pixel. Smoothed edges blend into the page and
                // would fail 3:1 by nature, so they must not be measured.
                bool interior = true;
                for (int dy = -3; dy <= 3 && interior; ++dy)
                    for (int dx = -3; dx <= 3 && interior; ++dx)
                        interior = ink(x + dx, y + dy);
                if (!interior)
                    continue;
                ++inside;
                const QRgb p = frame.pixel(x, y) | 0xFF000000u;
                QVERIFY2(contrast_ratio(p, page) >= 3.0,
                         qPrintable(QStringLiteral("%1 at %2,%3: %4:1").arg(QColor(p).name()).arg(x).arg(y)
                                        .arg(contrast_ratio(p, page), 0, 'f', 2)));
            }
        // Without enough interior pixels the contrast check would have proved nothing, for
        // instance if no percentage had been drawn.
        QVERIFY(inside > 500);
        screen_redraw();
    }

    // A dark palette: dark screens with light texts (saved as screenshots).
    void dark_palette_screens_data()
    {
        QTest::addColumn<QString>("screen");
        for (const char *s : {"main", "report", "alarms"})
            QTest::newRow(s) << QString::fromLatin1(s);
    }
    void dark_palette_screens()
    {
        QFETCH(QString, screen);
        QApplication::setPalette(palette_named(QStringLiteral("dark")));
        show(screen, QSize(800, 500));
        QApplication::processEvents();
        const QImage shot = dialog->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QVERIFY(shot.save(QStringLiteral(QUORVEL_SCREENSHOT_DIR "/dark-") + screen + QStringLiteral(".png")));
        // Mostly the palette's window colour, not white.
        int dark = 0, white = 0;
        for (int y = 0; y < shot.height(); y += 4)
            for (int x = 0; x < shot.width(); x += 4) {
                const QRgb p = shot.pixel(x, y);
                // Each comparison adds 0 or 1. The palette's window colour 2b2b2b has a luminance
                // near 0.02 and counts as dark; its text colour e6e6e6 is 25 below white in each
                // channel and so does not count as white.
                dark += relative_luminance(p) < 0.05;
                white += channel_distance(p, 0xFFFFFFFFu) <= 8;
            }
        // Rounded up, so slightly more than the points visited: an 800x500 image gives 126 * 201 =
        // 25326 against 25000 looked at. More than 12663 must then be dark and fewer than 506
        // white.
        const int samples = (shot.height() / 4 + 1) * (shot.width() / 4 + 1);
        QVERIFY2(dark > samples / 2, qPrintable(QStringLiteral("%1 of %2 dark").arg(dark).arg(samples)));
        QVERIFY2(white < samples / 50, qPrintable(QStringLiteral("%1 of %2 white").arg(white).arg(samples)));
        for (const drawn_text_record &r : drawn_texts()) {
            // The contrast ratio is the same whichever colour is lighter, so dark text on a light
            // patch would pass it; this check fixes the direction.
            QVERIFY2(relative_luminance(r.colour) > relative_luminance(r.background), qPrintable(describe(r)));
            QVERIFY2(contrast_ratio(r.colour, r.background) >= required(QStringLiteral("dark"), r.pixels),
                     qPrintable(describe(r)));
        }
    }
};

QUORVEL_TEST_MAIN(TestReadable)
#include "test_readable.moc"
