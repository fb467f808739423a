/*
 * Opens the real main window and checks its placement, its drawing surface, its cursor, its
 * handling of keys and notifications, and what closing it does to the session and the settings.
 * The window, the surface and the interaction state are reached through global functions, so they
 * outlast a single test; tests set the fields they rely on first. Where a call blocks in an event
 * loop, a single-shot timer queued beforehand acts from inside that loop. The drawing tests read
 * back pixels from the screen, so they need a window that is really exposed.
 */
#include "db/session.h"
#include "draw/elements.h"
#include "draw/surface.h"
#include "grids/controller.h"
#include "kit/platform.h"
#include "kit/settings.h"
#include "reports/report.h"
#include "reports/thresholds.h"
#include "shell/app.h"
#include "shell/maindlg.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScreen>
#include <QTimer>

class TestMainDialog : public QObject {
    Q_OBJECT
private slots:
    void month_defaults_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("30-day month") << QDate(2014, 6, 15) << "01/06/2014" << "30/06/2014";
        QTest::newRow("31-day month, last day") << QDate(2014, 12, 31) << "01/12/2014" << "31/12/2014";
        QTest::newRow("february, leap year") << QDate(2024, 2, 1) << "01/02/2024" << "29/02/2024";
        QTest::newRow("february, common year") << QDate(2023, 2, 28) << "01/02/2023" << "28/02/2023";
        // Years divisible by 100 are leap years only if divisible by 400 too: 1900 ends February
        // on the 28th, 2000 on the 29th.
        QTest::newRow("february, century") << QDate(1900, 2, 10) << "01/02/1900" << "28/02/1900";
        QTest::newRow("february, 2000") << QDate(2000, 2, 10) << "01/02/2000" << "29/02/2000";
    }
    void month_defaults()
    {
        QFETCH(QDate, today);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QCOMPARE(first_day_of_month_text(today), from);
        QCOMPARE(last_day_of_month_text(today), to);
    }

    void window_set_up()
    {
        // Emptied so that the dates compared at the end must come from opening the window, not
        // from an earlier test.
        report_from_text().clear();
        report_to_text().clear();
        CwinkvxDlg dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QCOMPARE(main_window(), static_cast<QWidget *>(&dlg));
        QCOMPARE(dialog_parent(), static_cast<QWidget *>(&dlg));
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Quorvel"));
        QVERIFY(!dlg.windowIcon().isNull());
        QVERIFY(!QPixmap(QStringLiteral(":/icon.png")).isNull());
        // The designed 800 x 500 inside at the top-left corner, the whole
        // window within the available screen area (with a display scale of 2
        // an 800 x 600 screen leaves 400 x 300).
        const QRect available = dlg.screen()->availableGeometry();
        const QRect expected = main_window_placement(available);
        if (available.width() >= 800 && available.height() >= 500)
            QCOMPARE(expected.size(), QSize(800, 500));
        // Retried, because the window system may place the window and report its frame only some
        // time after it is exposed.
        QTRY_VERIFY(available.contains(dlg.frameGeometry()));
        QCOMPARE(dlg.frameGeometry().topLeft(), expected.topLeft());
        // size() leaves out the frame, frameGeometry() includes it. With a frame of 2 x 30, for
        // example, the full 800 x 500 inside needs an area of at least 802 x 530.
        const QSize frame = dlg.frameGeometry().size() - dlg.size();
        if (available.width() >= 800 + frame.width() && available.height() >= 500 + frame.height())
            QCOMPARE(dlg.size(), QSize(800, 500));
        QCOMPARE(dlg.palette().color(QPalette::Window), QColor(Qt::white));

        QWidget *s = surface().surface_widget;
        QVERIFY(s);
        QCOMPARE(s->parentWidget(), static_cast<QWidget *>(&dlg));
        QCOMPARE(s->geometry(), dlg.rect());
        // Without tracking, Qt sends move events only while a button is held, and hovering would
        // go unnoticed.
        QVERIFY(s->hasMouseTracking());

        const QDate today = QDate::currentDate();
        QCOMPARE(report_from_text(), first_day_of_month_text(today));
        QCOMPARE(report_to_text(), last_day_of_month_text(today));
    }

    void window_placement_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QString>("remembered");
        QTest::addColumn<QRect>("outer");
        QTest::newRow("large screen") << QRect(0, 0, 1920, 1040) << QString() << QRect(0, 0, 800, 500);
        QTest::newRow("1280x800 at scale 2") << QRect(0, 0, 640, 400) << QString() << QRect(0, 0, 640, 400);
        QTest::newRow("panel at the left and top") << QRect(64, 32, 1216, 768) << QString() << QRect(64, 32, 800, 500);
        // Each direction is limited by itself: the width is cut to 700, the height stays at 500.
        QTest::newRow("narrow and tall") << QRect(0, 0, 700, 1200) << QString() << QRect(0, 0, 700, 500);
        // A null rectangle sets no limit; cutting the window to it would leave nothing to show.
        QTest::newRow("unknown area") << QRect() << QString() << QRect(0, 0, 800, 500);
        QTest::newRow("remembered") << QRect(0, 0, 1920, 1040) << "300,200,1000,700" << QRect(300, 200, 1000, 700);
        // Moved, not shrunk: the left edge goes to 1280 - 1000 = 280 and the top to 800 - 700 =
        // 100.
        QTest::newRow("remembered, screen now smaller") << QRect(0, 0, 1280, 800) << "900,500,1000,700"
                                                        << QRect(280, 100, 1000, 700);
        QTest::newRow("remembered, larger than the screen") << QRect(0, 0, 640, 400) << "0,0,1000,700"
                                                            << QRect(0, 0, 640, 400);
        QTest::newRow("remembered off screen") << QRect(0, 0, 1920, 1040) << "-5000,-5000,800,500"
                                               << QRect(0, 0, 800, 500);
        // One bad number drops the whole setting; the 300 is not kept, and the window goes to the
        // area's corner at its designed size.
        QTest::newRow("malformed setting") << QRect(64, 32, 1216, 768) << "300,x,1000,700"
                                           << QRect(64, 32, 800, 500);
        // A 5 x 5 window could not be used, so its position 10,10 is dropped along with its size.
        QTest::newRow("too small") << QRect(0, 0, 1920, 1040) << "10,10,5,5" << QRect(0, 0, 800, 500);
    }
    void window_placement()
    {
        QFETCH(QRect, available);
        QFETCH(QString, remembered);
        QFETCH(QRect, outer);
        QCOMPARE(main_window_placement(available, remembered_window_rect(remembered)), outer);
    }

    void message_box_title()
    {
        QString title;
        // message_box returns only when the box is closed, so this is queued first and runs in the
        // box's loop. Return then presses the default button.
        QTimer::singleShot(0, [&] {
            QWidget *box = QApplication::activeModalWidget();
            if (!box)
                return;
            title = box->windowTitle();
            QTest::keyClick(box, Qt::Key_Return);
        });
        message_box(QStringLiteral("Can't connect"), MB_OK | MB_ICONERROR);
        QCOMPARE(title, QStringLiteral("Quorvel"));
    }

    void resize_stretches_surface()
    {
        CwinkvxDlg dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        // Cleared so that the 1 found after the resize can only have been set by it.
        interaction().last_button_down = 0;
        dlg.resize(640, 410);
        QCOMPARE(surface().surface_widget->geometry(), QRect(0, 0, 640, 410));
        QCOMPARE(interaction().last_button_down, 1);
        // The next event reports the new client size.
        QTest::mouseMove(surface().surface_widget, QPoint(30, 40));
        QCOMPARE(surface().client_width, 640);
        QCOMPARE(surface().client_height, 410);
        // A target made for the old size must not be drawn on after the size has changed.
        QVERIFY(surface().target_dc == nullptr);
    }

    void hand_cursor_follows_hover()
    {
        CwinkvxDlg dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QWidget *s = surface().surface_widget;
        // On, off and on again, so that both changes of the cursor are seen. The pointer goes to x
        // 101, 99 and 101, a new position each time, so each move is a real one.
        for (int over : {1, -1, 1}) {
            interaction().pointer_over_button = over;
            QTest::mouseMove(s, QPoint(100 + over, 100));
            // The screen machine recomputes the hover flag; the cursor follows it.
            const bool hand = interaction().pointer_over_button == 1;
            QCOMPARE(s->cursor().shape() == Qt::BitmapCursor, hand);
            if (hand) {
                QCOMPARE(s->cursor().hotSpot(), QPoint(0, 0));
                QCOMPARE(s->cursor().pixmap().size(), QSize(32, 32));
            }
        }
    }

    void notifications_from_grids()
    {
        CwinkvxDlg dlg;
        long result = 123;
        NMHDR header;
        header.idFrom = 999;
        // An id that is not handled returns false and leaves the result alone, hence the marker
        // 123; the handled id 1002 must overwrite it.
        QVERIFY(!dlg.OnNotify(999, &header, &result));
        QCOMPARE(result, 123L);
        header.idFrom = 1002;
        header.code = 0;
        QVERIFY(dlg.OnNotify(1002, &header, &result));
        QVERIFY(result != 123L);
    }

    void enter_and_escape_do_not_close()
    {
        CwinkvxDlg dlg;
        int result = -7;
        QTimer::singleShot(0, &dlg, [&] {
            QTest::keyClick(&dlg, Qt::Key_Escape);
            QTest::keyClick(&dlg, Qt::Key_Return);
            QTest::keyClick(&dlg, Qt::Key_Enter);
            QVERIFY(dlg.isVisible());
            // A key that a child widget ignores passes on to its parent, so Escape pressed on the
            // surface could reach the dialog as well.
            QTest::keyClick(surface().surface_widget, Qt::Key_Escape);
            QVERIFY(dlg.isVisible());
            dlg.close();
        });
        result = dlg.exec();
        // QDialog's own handling would give 0 for Escape and 1 for an accepted default button;
        // 1000 shows that close() ended the loop.
        QCOMPARE(result, 1000);
    }

    void quit_posts_a_queued_close()
    {
        CwinkvxDlg dlg;
        bool visible_after_post = false;
        QTimer::singleShot(0, &dlg, [&] {
            post_close();
            // Read right after posting: the window must still be there, as the close waits in the
            // queue until the event loop runs again.
            visible_after_post = dlg.isVisible();
        });
        QCOMPARE(dlg.exec(), 1000);
        QVERIFY(visible_after_post);
    }

    void close_while_connected_closes_the_session()
    {
        if (!test_server_available())
            QSKIP("no test server (QUORVEL_TEST_SOCKET)");
        QVERIFY(create_tat_database("shell_close"));
        QVERIFY(connect_session("shell_close"));
        QVERIFY(db_is_open());
        CwinkvxDlg dlg;
        // Stays -1 if the timer never runs, so the later comparison with 1 also proves that the
        // session was still open just before the close.
        int open_at_close = -1;
        QTimer::singleShot(0, &dlg, [&] {
            open_at_close = db_is_open();
            dlg.close();
        });
        QCOMPARE(dlg.exec(), 1000);
        QCOMPARE(open_at_close, 1);
        QVERIFY(!db_is_open());
    }

    void thresholds_saved_after_normal_end()
    {
        // Starts without a settings file, so that the values not set here are the program's
        // defaults.
        QDir(QFileInfo(settings_file_path()).absolutePath()).removeRecursively();
        QVERIFY(write_setting(QStringLiteral("alarms"), QStringLiteral("alarm01"), QStringLiteral("12")));
        bool ran = false;
        // Has no context object, as the window does not exist yet; InitInstance creates it and
        // runs its loop.
        QTimer::singleShot(0, [&] {
            // A failing QVERIFY in here leaves only the lambda, and a timer that never fired would
            // fail nothing; the flag is checked after InitInstance.
            ran = true;
            QVERIFY(main_window());
            QCOMPARE(alarm_threshold(0), QStringLiteral("12"));
            set_alarm_threshold(1, QStringLiteral("2:30:00"));
            main_window()->close();
        });
        CwinkvxApp app;
        // False is the result of a normal end: the window has already come and gone inside the
        // call.
        QVERIFY(!app.InitInstance());
        QVERIFY(ran);
        QVERIFY(!main_window());
        const QString a = QStringLiteral("alarms");
        QCOMPARE(read_setting(a, QStringLiteral("alarm01"), QString()), QStringLiteral("12"));
        QCOMPARE(read_setting(a, QStringLiteral("alarm12"), QString()), QStringLiteral("2:30:00"));
        // Never set in this test, yet stored: the end of the program writes the thresholds left at
        // their default too. The null fallback makes sure that 1:00:00 comes from the file.
        QCOMPARE(read_setting(a, QStringLiteral("alarm23"), QString()), QStringLiteral("1:00:00"));
        QCOMPARE(read_setting(a, QStringLiteral("alarm34"), QString()), QStringLiteral("1:00:00"));
    }

    void present_reaches_the_window_around_the_grid()
    {
        CwinkvxDlg dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QWidget grid(&dlg); // stands for a grid window above the surface
        grid.setGeometry(100, 50, 200, 100);
        // A plain child widget does not paint its background by itself; without this the green
        // would not appear.
        grid.setAutoFillBackground(true);
        QPalette pal = grid.palette();
        pal.setColor(QPalette::Window, Qt::green);
        grid.setPalette(pal);
        grid.show();
        QTest::qWait(20);

        surface_state &s = surface();
        // The surface learns its client size from events, and none is sent here, so the size is
        // given by hand before the frame begins.
        s.client_width = dlg.width();
        s.client_height = dlg.height();
        s.target_dc = nullptr;
        s.surface_opacity = 1.0;
        // The same rectangle as the grid's geometry, so that the frame is presented around it.
        publish_pane_rect(100, 50, 200, 100);
        begin_frame();
        // The colour has red in its lowest byte and alpha in its highest, so 0xFF0000FF is opaque
        // red, not blue.
        draw_box(0, 0, s.client_width, s.client_height, 0, 0xFF0000FFu, 0); // red everywhere
        present_frame();
        const QImage shot = QGuiApplication::primaryScreen()->grabWindow(dlg.winId()).toImage();
        QCOMPARE(QColor(shot.pixel(10, 10)), QColor(Qt::red));
        // The grid covers x 100 to 299 and y 50 to 149: this point lies beyond its lower right
        // corner, the next one inside it.
        QCOMPARE(QColor(shot.pixel(350, 200)), QColor(Qt::red));
        QCOMPARE(QColor(shot.pixel(150, 80)), QColor(Qt::green));

        // The percentage display covers the grid until the next drawing.
        s.last_progress_percent = 101;
        // 101 lies outside the range of percentages, so 50 differs from the last value shown and
        // is drawn.
        show_progress(50);
        const QImage progress = QGuiApplication::primaryScreen()->grabWindow(dlg.winId()).toImage();
        QCOMPARE(QColor(progress.pixel(150, 55)), QColor(Qt::white));
        // Covering the grid must not forget it; the next frame still has to leave its rectangle
        // out.
        QCOMPARE(s.grid_pane_present, 1);
        begin_frame();
        draw_box(0, 0, s.client_width, s.client_height, 0, 0xFF0000FFu, 0);
        present_frame();
        QTest::qWait(20);
        const QImage after = QGuiApplication::primaryScreen()->grabWindow(dlg.winId()).toImage();
        QCOMPARE(QColor(after.pixel(150, 80)), QColor(Qt::green));
        // The surface state is shared, so a pane left marked here would carry over into the next
        // test.
        s.grid_pane_present = 0;
    }

    void destroy_releases_the_frame()
    {
        {
            // The inner block destroys the dialog before the checks below it run.
            CwinkvxDlg dlg;
            dlg.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dlg));
            surface().client_width = dlg.width();
            surface().client_height = dlg.height();
            begin_frame();
            // Without a frame at this point, the check for none after the block would prove
            // nothing.
            QVERIFY(frame_image());
        }
        QVERIFY(!frame_image());
        QVERIFY(!surface().surface_widget);
        QVERIFY(!main_window());
    }
};

QUORVEL_TEST_MAIN(TestMainDialog)
#include "test_maindlg.moc"
