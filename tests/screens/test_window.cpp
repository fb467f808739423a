// The main screen in the real main window, driven by mouse events on its
// drawing surface (offscreen platform): hover looks, presses dragged off, the
// disabled command and "Quit".
#include "db/session.h"
#include "draw/elements.h"
#include "draw/surface.h"
#include "kit/platform.h"
#include "shell/app.h"
#include "shell/maindlg.h"
#include "shell/screens.h"
#include "tests/support/mainwindow.h"
#include "tests/support/screenhelpers.h"
#include "tests/support/testsupport.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QTimer>

namespace {

// The panel is found by its position among the main screen's children, so reordering that table
// changes what every test here points at.
screen_element &panel() { return main_screen.children[4]; }
// Index 1 is the command that is disabled without a session and index 2 is "Quit". The geometry
// read from these elements is usable only after a layout, which is why init waits for a width
// above 0.
screen_element &command(int i) { return panel().children[0].children[i]; }

// A point inside a command's band, right of its text.
QPoint band_point(const screen_element &e) { return QPoint(e.left + e.width_px - 20, e.top + e.height_px / 2); }

// Returns 0 when there is no frame or the point lies outside it. The grey level of 0 is 0, so a
// missing frame can't pass for the white band that the hover tests compare with 255.
QRgb frame_pixel(QPoint p)
{
    const QImage *image = frame_image();
    if (!image || !image->valid(p))
        return 0;
    return image->pixel(p);
}

} // namespace

class TestWindow : public QObject {
    Q_OBJECT
    main_window_fixture dialog;
    QWidget *surface_widget() { return surface().surface_widget; }

private slots:
    void init()
    {
        // Message boxes and modal dialogs get their answer from these handlers at once, so no test
        // stops to wait for a user.
        set_message_box_handler([](const QString &, unsigned) { return int(IDOK); });
        set_modal_handler([](QDialog &) { return int(QDialog::Rejected); });
        set_main_entries_hidden(true);
        screen_machine().screen_state = SCREEN_MAIN;
        QVERIFY(dialog.open());
        QVERIFY(surface_widget());
        // Parks the pointer in the margin outside the panel, so that no command starts out
        // hovered.
        QTest::mouseMove(surface_widget(), QPoint(2, 2));
        QTRY_VERIFY(command(0).width_px > 0);
    }

    void cleanup()
    {
        dialog.close();
        set_message_box_handler({});
        set_modal_handler({});
    }

    void main_screen_disconnected()
    {
        QCOMPARE(surface().client_width, surface_widget()->width());
        // One tile: the panel over the whole area.
        const QRect expected(7, 7, surface().layout_width - 14, surface().layout_height - 14);
        // The margin is one hundredth of the layout width, cut to a whole number. It comes to 7
        // for widths from 701 to 800, so a different default window size needs other numbers here.
        QCOMPARE(QRect(panel().left, panel().top, panel().width_px, panel().height_px), expected);
        const QImage shot = dialog->grab().toImage();
        const QString path = QStringLiteral(QUORVEL_SCREENSHOT_DIR "/main_disconnected.png");
        QVERIFY(shot.save(path));
        qInfo("screenshot: %s", qPrintable(path));
        // The panel's outline is dark grey on white.
        const QRgb outline = frame_pixel(QPoint(panel().left + panel().width_px / 2, panel().top));
        QVERIFY2(qRed(outline) < 0xA0, qPrintable(QString::number(outline, 16)));
    }

    void resized_window_lays_out_again_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("400x300") << QSize(400, 300);
        QTest::newRow("1200x800") << QSize(1200, 800);
        QTest::newRow("tiny") << QSize(24, 12);
    }
    void resized_window_lays_out_again()
    {
        QFETCH(QSize, size);
        // Below the window's minimum too (a screen smaller than it).
        dialog->setMinimumSize(0, 0);
        dialog->resize(size);
        QTRY_COMPARE(surface_widget()->size(), size);
        QTest::mouseMove(surface_widget(), QPoint(1, 1));
        QTest::mouseMove(surface_widget(), QPoint(2, 2));
        QCOMPARE(surface().layout_width, size.width());
        QCOMPARE(surface().layout_height, size.height());
        // The float 0.01f is slightly below 0.01, and the cut to int shows it: 400 gives 3 and not
        // 4, 1200 gives 11 and not 12, and 24 gives 0. For 400x300 the panel is therefore expected
        // at 3, 3 with a size of 394x294.
        const int m = int(double(0.01f) * size.width());
        QCOMPARE(QRect(panel().left, panel().top, panel().width_px, panel().height_px),
                 QRect(m, m, size.width() - 2 * m, size.height() - 2 * m));
        QVERIFY(frame_image());
        QCOMPARE(frame_image()->size(), size);
    }

    void hover_follows_pointer()
    {
        const QPoint connect = band_point(command(0));
        QCOMPARE(qGray(frame_pixel(connect)), 255);
        QTest::mouseMove(surface_widget(), connect);
        // The value is the index of the command under the pointer, and -1 stands for none.
        QTRY_COMPARE(interaction().pointer_over_button, 1);
        QVERIFY(command(0).state & STATE_HOVER);
        // Half-transparent grey band over white.
        QVERIFY2(qGray(frame_pixel(connect)) < 245, qPrintable(QString::number(frame_pixel(connect), 16)));
        QTest::mouseMove(surface_widget(), QPoint(3, 3));
        QTRY_COMPARE(interaction().pointer_over_button, -1);
        QCOMPARE(qGray(frame_pixel(connect)), 255);
    }

    void disabled_disconnect_shows_no_hover()
    {
        const QPoint p = band_point(command(1));
        QTest::mouseMove(surface_widget(), p);
        // The second move stays inside the same band, so the command has had two chances to react
        // before the checks.
        QTest::mouseMove(surface_widget(), p + QPoint(1, 0));
        QVERIFY(command(1).state & STATE_DISABLED);
        QCOMPARE(interaction().pointer_over_button, -1);
        QCOMPARE(qGray(frame_pixel(p)), 255);
        QTest::mousePress(surface_widget(), Qt::LeftButton, {}, p);
        QTest::mouseRelease(surface_widget(), Qt::LeftButton, {}, p);
        QVERIFY(dialog->isVisible());
    }

    void quit_dragged_off_and_back_does_nothing()
    {
        const QPoint quit = centre(command(2));
        QTest::mouseMove(surface_widget(), quit);
        QTest::mousePress(surface_widget(), Qt::LeftButton, {}, quit);
        QVERIFY(command(2).state & STATE_PRESSED);
        // Leaving with the button held drops the pressed look. Coming back brings the hover look
        // alone, so the release that follows does not count as a click.
        QTest::mouseMove(surface_widget(), QPoint(3, 3));
        QVERIFY(!(command(2).state & STATE_PRESSED));
        QTest::mouseMove(surface_widget(), quit);
        QVERIFY(command(2).state & STATE_HOVER);
        QVERIFY(!(command(2).state & STATE_PRESSED));
        QTest::mouseRelease(surface_widget(), Qt::LeftButton, {}, quit);
        // Lets the event loop run for a moment, so that a close that was only queued would show
        // before the window is checked.
        QTest::qWait(50);
        QVERIFY(dialog && dialog->isVisible());
    }

    void quit_closes_the_window()
    {
        const QPoint quit = centre(command(2));
        QTest::mouseMove(surface_widget(), quit);
        QTest::mousePress(surface_widget(), Qt::LeftButton, {}, quit);
        QTest::mouseRelease(surface_widget(), Qt::LeftButton, {}, quit);
        // The window may be hidden or already destroyed by now, so the pointer is tested first,
        // and the result is read only while the object still exists.
        QTRY_VERIFY(!dialog || !dialog->isVisible());
        if (dialog)
            QCOMPARE(dialog->result(), 1000);
    }

    void quit_ends_the_application_run()
    {
        // The window opened by init goes first, so that the poll below does not find it in place
        // of the one the run creates.
        delete dialog;
        // The whole run: the application object's modal dialog, ended by a
        // click on "Quit" once it shows.
        bool clicked = false;
        QTimer poll;
        poll.setInterval(20);
        // InitInstance does not return until its dialog has ended, so the click has to come from a
        // timer that fires inside the dialog's own event loop.
        connect(&poll, &QTimer::timeout, this, [&] {
            QWidget *w = surface().surface_widget;
            // Waits until the window shows, its surface exists and "Quit" has been laid out. The
            // flag keeps later ticks from clicking a second time.
            if (clicked || !main_window() || !main_window()->isVisible() || !w || command(2).width_px == 0)
                return;
            clicked = true;
            const QPoint quit = centre(command(2));
            QTest::mouseMove(w, quit);
            QTest::mousePress(w, Qt::LeftButton, {}, quit);
            QTest::mouseRelease(w, Qt::LeftButton, {}, quit);
        });
        poll.start();
        // Closes the window after 20 seconds if the click had no effect, so that a failure ends
        // the test and does not hang it.
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, this, [] {
            if (main_window())
                main_window()->close();
        });
        guard.start(20000);
        QElapsedTimer timer;
        timer.start();
        CwinkvxApp app;
        QCOMPARE(app.InitInstance(), false);
        QVERIFY(clicked);
        QVERIFY(guard.isActive()); // ended by the click, not by the guard
        QVERIFY(!main_window());
    }
};

QUORVEL_TEST_MAIN(TestWindow)
#include "test_window.moc"
