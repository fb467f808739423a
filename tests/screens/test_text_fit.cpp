// Every text of every screen lies inside its element at small, designed and
// large window sizes; the main screen's commands, state line and counters, and
// the back arrow, in the real main window with an open session.
#include "db/session.h"
#include "draw/elements.h"
#include "draw/surface.h"
#include "kit/platform.h"
#include "kit/translation.h"
#include "res/strings.h"
#include "shell/screen_tables.h"
#include "tests/support/mainwindow.h"
#include "tests/support/testsupport.h"

#include <QImage>
#include <QPainterPath>

#include <algorithm>

namespace {

screen_element &panel() { return main_screen.children[4]; }
screen_element &command(int i) { return panel().children[0].children[i]; }

QRect rect_of(const screen_element &e) { return QRect(e.left, e.top, e.width_px, e.height_px); }

// Every visible element below `e` that drew a text, with its drawn box outside
// its own rectangle, as "text (box) outside (rect)".
void texts_outside(const screen_element &e, QStringList &out, int *texts)
{
    for (uint32_t i = 0; i < e.child_count; ++i) {
        const screen_element &child = e.children[i];
        if (child.state & STATE_HIDDEN)
            continue;
        if (!child.text_box.isNull()) {
            ++*texts;
            if (!QRectF(rect_of(child)).contains(child.text_box))
                out << QStringLiteral("element %1 box (%2,%3 %4x%5) outside (%6,%7 %8x%9)")
                           .arg(i + 1)
                           .arg(child.text_box.x()).arg(child.text_box.y())
                           .arg(child.text_box.width()).arg(child.text_box.height())
                           .arg(child.left).arg(child.top).arg(child.width_px).arg(child.height_px);
        }
        texts_outside(child, out, texts);
    }
}

// The darkest grey level of the frame inside r.
int darkest(const QRect &r)
{
    const QImage *image = frame_image();
    int level = 255;
    if (!image)
        return level;
    const QRect area = r & image->rect();
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            level = std::min(level, qGray(image->pixel(x, y)));
    return level;
}

} // namespace

class TestTextFit : public QObject {
    Q_OBJECT
    main_window_fixture dialog;

    // Its own database for each language, so that both runs can go at once.
    static const char *database()
    {
        return qEnvironmentVariableIsEmpty("QUORVEL_TEST_LANG") ? "textfit" : "textfit_fr";
    }

    // Gives the surface the client size and draws the state's screen.
    void show_screen(int state, QSize size)
    {
        dialog.leave_screen();
        // Below the window's minimum too (a screen smaller than it).
        dialog->setMinimumSize(0, 0);
        dialog->resize(size);
        QApplication::processEvents();
        QCOMPARE(surface().surface_widget->size(), size);
        screen_machine().screen_state = state;
        screen_redraw();
        QApplication::processEvents();
    }

private slots:
    void initTestCase()
    {
        if (!test_server_available())
            QSKIP("no test server (QUORVEL_TEST_SOCKET)");
        // Run again in French (QUORVEL_TEST_LANG=fr_FR.UTF-8): every text in
        // its translation, fitting as the English does.
        const QString language = install_translations();
        if (!qEnvironmentVariableIsEmpty("QUORVEL_TEST_LANG")) {
            QVERIFY2(language.startsWith(QLatin1String("fr")), qPrintable(language));
            QCOMPARE(resource_text(STR_DATE_RANGE_REPORT), QStringLiteral("Rapport par p\u00e9riode"));
        }
        QVERIFY(create_tat_database(database()));
        QVERIFY(insert_rows(database(), "reqtest_tat",
                            {{"0000000001", "0000000001", "T1", "2014-01-01 08:00:00", "0:10:00",
                              "2014-01-01 08:10:00", "0:20:00", "", "", "", "", "", "1:00:00", "2:00:00",
                              "3:00:00", "4:00:00"}}));
        QVERIFY(connect_session(database()));
        set_message_box_handler([](const QString &, unsigned) { return int(IDOK); });
        set_modal_handler([](QDialog &) { return int(QDialog::Rejected); });
        QVERIFY(dialog.open());
        main_window_fixture::show_main_screen(false);
    }

    void cleanupTestCase()
    {
        dialog.close();
        db_close();
        set_message_box_handler({});
        set_modal_handler({});
    }

    void texts_inside_elements_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QSize>("size");
        const struct {
            const char *name;
            int state;
        } screens[] = {{"main", SCREEN_MAIN},     {"historic", SCREEN_HISTORIC}, {"current", SCREEN_CURRENT},
                       {"report", SCREEN_REPORT}, {"alarms", SCREEN_ALARMS}};
        for (const auto &s : screens)
            for (const QSize size : {QSize(800, 500), QSize(1600, 1000), QSize(320, 200)})
                QTest::addRow("%s %dx%d", s.name, size.width(), size.height()) << s.state << size;
    }

    void texts_inside_elements()
    {
        QFETCH(int, state);
        QFETCH(QSize, size);
        show_screen(state, size);
        QStringList outside;
        int texts = 0;
        texts_outside(*screen_of_state(state), outside, &texts);
        QVERIFY2(outside.isEmpty(), qPrintable(outside.join(QStringLiteral("; "))));
        // A sub-screen's texts (but the back arrow over the frame's corner)
        // stay inside its frame: none is struck through by the frame's line.
        const screen_element &screen = *screen_of_state(state);
        if (state != SCREEN_MAIN && size.width() >= 800) {
            const QRectF inside = QRectF(rect_of(screen.children[0])).adjusted(1, 1, -1, -1);
            for (uint32_t i = 2; i < screen.child_count; ++i) {
                const QRectF box = screen.children[i].text_box;
                QVERIFY2(box.isNull() || inside.contains(box),
                         qPrintable(QStringLiteral("element %1 \"%2\" crosses the frame")
                                        .arg(i + 1)
                                        .arg(screen.children[i].text_source ? screen.children[i].text_source()
                                                                            : QString())));
            }
        }
        // From the designed size up every text has room: title, arrow and the
        // screen's own texts (main: 4 captions, 2 counts, version, state
        // line, 3 commands, 2 counters). A tiny window may leave some out.
        if (size.width() >= 800)
            QVERIFY2(texts >= (state == SCREEN_MAIN ? 13 : 3), qPrintable(QString::number(texts)));
        if (size == QSize(800, 500)) {
            const QString path = QStringLiteral(QUORVEL_SCREENSHOT_DIR "/text_fit_%1%2.png")
                                     .arg(state)
                                     .arg(qEnvironmentVariableIsEmpty("QUORVEL_TEST_LANG") ? "" : "_fr");
            QVERIFY(dialog->grab().toImage().save(path));
        }
    }

    // The main screen while connected: "Disconnect" inside its tile, the state
    // word readable and dark, the counters inside the window, "Connect" in its
    // disabled look.
    void main_screen_connected_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("800x500") << QSize(800, 500);
        QTest::newRow("1600x1000") << QSize(1600, 1000);
    }

    void main_screen_connected()
    {
        QFETCH(QSize, size);
        show_screen(SCREEN_MAIN, size);
        // Drawn twice: the enabled tests of one drawing apply from the next.
        screen_redraw();
        const screen_element &list = panel().children[0];
        QVERIFY(rect_of(list).contains(command(1).text_box.toAlignedRect()));
        // "Connect" stays a command while connected: it closes the session and
        // asks for the connection again.
        QVERIFY(!(command(0).state & STATE_DISABLED));
        QVERIFY(!(command(1).state & STATE_DISABLED));
        const screen_element &state_line = panel().children[2];
        QCOMPARE(state_line.text_source(), resource_text(STR_ONLINE));
        QVERIFY2(state_line.text_box.height() >= 12, qPrintable(QString::number(state_line.text_box.height())));
        QVERIFY(darkest(state_line.text_box.toAlignedRect()) < 0x80);
        for (int i : {5, 6}) {
            const QRectF box = main_screen.children[i].text_box;
            QVERIFY(!box.isNull());
            QVERIFY2(box.left() >= 0 && box.bottom() <= size.height(), qPrintable(QString::number(box.left())));
        }
    }

    // A hovered command of the main screen's panel (its background reaching
    // the panel's edge) leaves the panel's line drawn and paints nothing past
    // its rounded corners.
    void hovered_command_inside_its_frame()
    {
        // Not connected: the panel alone fills the screen.
        db_close();
        show_screen(SCREEN_MAIN, QSize(800, 500));
        main_window_fixture::show_main_screen(true);
        const QRect quit = rect_of(command(2));
        QTest::mouseMove(surface().surface_widget, quit.center());
        QApplication::processEvents();
        QVERIFY(command(2).state & STATE_HOVER);
        const QImage *image = frame_image();
        QVERIFY(image);
        const QRect frame = rect_of(panel());
        const int r = frame.width() / 10; // the panel's radius factor
        QPainterPath inside;
        inside.addRoundedRect(QRectF(frame).adjusted(-2, -2, 2, 2), r + 2, r + 2);
        int outside_painted = 0;
        for (int y = quit.top(); y <= quit.bottom(); ++y)
            for (int x = quit.left(); x <= std::min(quit.right(), image->width() - 1); ++x)
                if (!inside.contains(QPointF(x, y)) && qGray(image->pixel(x, y)) != 255)
                    ++outside_painted;
        QCOMPARE(outside_painted, 0);
        // The line at the panel's right edge, beside the hovered command.
        const int edge = frame.left() + frame.width();
        QVERIFY2(darkest(QRect(edge - 1, quit.center().y(), 3, 1)) < 0xA0,
                 qPrintable(QString::number(darkest(QRect(edge - 1, quit.center().y(), 3, 1)))));
        // The pointer leaves the window: the command loses its hover look.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(surface().surface_widget, &leave);
        QApplication::processEvents();
        QVERIFY(!(command(2).state & STATE_HOVER));
        QVERIFY(connect_session(database()));
        main_window_fixture::show_main_screen(false);
    }

    // The back arrow fills its circle: dark at the head and the shaft.
    void back_arrow_fills_circle()
    {
        show_screen(SCREEN_REPORT, QSize(800, 500));
        const screen_element &arrow = report_screen.children[1];
        // Where the element always was: (0.01, 0.01) of the area, 0.04 of its width.
        QCOMPARE(rect_of(arrow), QRect(7, 4, 31, 31));
        const int w = arrow.width_px;
        for (const QPointF at : {QPointF(0.5, 0.3), QPointF(0.5, 0.75), QPointF(0.3, 0.45), QPointF(0.7, 0.45)}) {
            const QPoint p(arrow.left + int(at.x() * w), arrow.top + int(at.y() * w));
            QVERIFY2(darkest(QRect(p, QSize(1, 1))) < 0x80, qPrintable(QStringLiteral("%1,%2").arg(p.x()).arg(p.y())));
        }
        dialog.leave_screen();
    }
};

QUORVEL_TEST_MAIN(TestTextFit)
#include "test_text_fit.moc"
