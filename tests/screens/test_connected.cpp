// The connect and disconnect commands and the raw data screens against the
// private test server.
#include "shell/connect.h"
#include "db/rowcache.h"
#include "db/session.h"
#include "draw/elements.h"
#include "draw/surface.h"
#include "gridview/gridctrl.h"
#include "kit/platform.h"
#include "shell/maindlg.h"
#include "shell/screens.h"
#include "tests/support/mainwindow.h"
#include "tests/support/screenhelpers.h"
#include "tests/support/testsupport.h"

#include <QImage>
#include <QPointer>
#include <QRect>

namespace {

const QByteArray DATABASE = "quorvel_screens";

screen_element &main_entry(int i) { return main_screen.children[i]; }
screen_element &command(int i) { return main_screen.children[4].children[0].children[i]; }

// A real click on the main window's surface.
void mouse_click(const screen_element &e)
{
    QWidget *w = surface().surface_widget;
    const QPoint p = centre(e);
    QTest::mouseMove(w, p);
    QTest::mousePress(w, Qt::LeftButton, {}, p);
    QTest::mouseRelease(w, Qt::LeftButton, {}, p);
}

bool entries_hidden(bool hidden)
{
    for (int i = 0; i < 4; ++i)
        if (bool(main_entry(i).state & STATE_HIDDEN) != hidden)
            return false;
    return true;
}

// Opacity and a pixel of the panel's outline while the connect dialog shows.
double opacity_under_dialog = -1;
QRgb outline_under_dialog = 0;

// Answers the connect dialog with the test server and `database`, or cancels.
void answer_connect(const QByteArray &database, bool accept, int *shown = nullptr)
{
    set_modal_handler([=](QDialog &d) {
        auto *dialog = qobject_cast<dialogs::connect *>(&d);
        if (!dialog)
            return int(QDialog::Rejected);
        if (shown)
            ++*shown;
        opacity_under_dialog = surface().surface_opacity;
        const screen_element &panel = main_screen.children[4];
        const QImage *frame = frame_image();
        outline_under_dialog = frame ? frame->pixel(panel.left + panel.width_px / 2, panel.top) : 0;
        dialog->server = QString::fromUtf8(test_server());
        dialog->dbname = QString::fromUtf8(database);
        dialog->username = QStringLiteral("root");
        dialog->password = QString();
        return int(accept ? QDialog::Accepted : QDialog::Rejected);
    });
}

} // namespace

class TestConnected : public QObject {
    Q_OBJECT
    QStringList messages;
    main_window_fixture dialog;

private slots:
    void initTestCase()
    {
        if (!test_server_available())
            QSKIP("no test server");
        QVERIFY(create_tat_database(DATABASE));
        QVERIFY(insert_rows(DATABASE, "reqtest_tat",
                            {{"O1", "S1", "T1", "2014-06-05 08:00:00", "0:10:00", "2014-06-05 08:10:00", "0:10:00",
                              "2014-06-05 08:20:00", "0:10:00", "2014-06-05 08:30:00", "0:10:00",
                              "2014-06-05 08:40:00", "1:00:00", "1:00:00", "1:00:00", "1:00:00"}}));
        QList<QList<QByteArray>> historic;
        for (int i = 1; i <= 3; ++i)
            historic << QList<QByteArray>{QByteArray::number(i * 10), "O" + QByteArray::number(i), "S1", "T1",
                                          "2014-06-05 08:00:00", "0:10:00", "2014-06-05 08:10:00", "0:10:00",
                                          "2014-06-05 08:20:00", "0:10:00", "2014-06-05 08:30:00", "0:10:00",
                                          "2014-06-05 08:40:00", "1:00:00", "1:00:00", "1:00:00", "1:00:00"};
        QVERIFY(insert_rows(DATABASE, "hreqtest_tat", historic));
        // The grids are children of the main window.
        QVERIFY(dialog.open());
        dialog->resize(800, 500); // a client area of the layout examples
        QVERIFY(surface().surface_widget);
        QTRY_COMPARE(surface().surface_widget->size(), QSize(800, 500));
    }

    void cleanupTestCase() { dialog.close(); }

    void init()
    {
        interaction().last_button_down = 0;
        screen_machine().screen_state = SCREEN_MAIN;
        messages.clear();
        set_message_box_handler([this](const QString &text, unsigned) {
            messages << text;
            return int(IDOK);
        });
        if (db_is_open())
            db_close();
        set_main_entries_hidden(true);
        screen_redraw();
    }

    void cleanup()
    {
        main_window_fixture::leave_screen();
        set_modal_handler({});
        set_message_box_handler({});
        if (db_is_open())
            db_close();
    }

    void connect_and_disconnect()
    {
        QCOMPARE(connection_caption(), QStringLiteral("Not connected"));
        answer_connect(DATABASE, true);
        mouse_click(command(0));
        QVERIFY(messages.isEmpty());
        QVERIFY(db_is_open());
        QVERIFY(entries_hidden(false));
        QCOMPARE(connection_caption(), QStringLiteral("Online"));
        // Under the state line: the test server offers TLS, taken by default.
        const screen_element &tls_line = main_screen.children[4].children[3];
        QVERIFY2(tls_line.text_source().startsWith(QStringLiteral("Encrypted (TLS 1.")),
                 qPrintable(tls_line.text_source()));
        QVERIFY(tls_line.top > main_screen.children[4].children[2].top);
        QCOMPARE(surface().surface_opacity, 1.0);
        // Five tiles in three columns and two rows; "Disconnect" enabled.
        QCOMPARE(QRect(main_entry(2).left, main_entry(2).top, main_entry(2).width_px, main_entry(2).height_px),
                 QRect(535, 7, 257, 239));
        QVERIFY(!(command(1).state & STATE_DISABLED));

        mouse_click(command(1));
        QVERIFY(!db_is_open());
        QVERIFY(entries_hidden(true));
        QCOMPARE(tls_line.text_source(), QString());
        QVERIFY(messages.isEmpty());
        screen_redraw();
        QVERIFY(command(1).state & STATE_DISABLED);
        QCOMPARE(QRect(main_entry(4).left, main_entry(4).top, main_entry(4).width_px, main_entry(4).height_px),
                 QRect(7, 7, 786, 486));
    }

    void connect_while_connected_then_cancel()
    {
        QVERIFY(connect_session(DATABASE));
        set_main_entries_hidden(false);
        screen_redraw();
        int shown = 0;
        answer_connect(DATABASE, false, &shown);
        mouse_click(command(0));
        QCOMPARE(shown, 1);
        // The dialog shows over a main window faded to white.
        QCOMPARE(opacity_under_dialog, 0.0);
        QCOMPARE(outline_under_dialog, qRgb(255, 255, 255));
        QCOMPARE(surface().surface_opacity, 1.0);
        QVERIFY(messages.isEmpty());
        QVERIFY(!db_is_open());
        QVERIFY(entries_hidden(true));
    }

    void refused_connection()
    {
        answer_connect("quorvel_no_such_database", true);
        mouse_click(command(0));
        QVERIFY(!db_is_open());
        QVERIFY(entries_hidden(true));
        QCOMPARE(messages.size(), 1);
        QVERIFY(!last_error_text().isEmpty());
        QCOMPARE(messages[0], QStringLiteral("Can't connect (%1), please verify connection parameters")
                                  .arg(last_error_text()));
        QCOMPARE(screen_machine().screen_state, int(SCREEN_MAIN));
    }

    void raw_screen_builds_a_fresh_grid_per_visit_data()
    {
        QTest::addColumn<int>("entry");
        QTest::newRow("historic") << 0;
        QTest::newRow("current") << 1;
    }
    void raw_screen_builds_a_fresh_grid_per_visit()
    {
        QFETCH(int, entry);
        QVERIFY(connect_session(DATABASE));
        set_main_entries_hidden(false);
        screen_redraw();

        QPointer<CGridCtrl> first;
        for (int visit = 0; visit < 2; ++visit) {
            mouse_click(main_entry(entry));
            screen_element *root = screen_machine().shown_screen;
            QVERIFY(root == (entry == 0 ? &historic_table_screen : &current_table_screen));
            screen_element &pane = root->children[2];
            QVERIFY(pane.pane);
            QCOMPARE(panes().current_grid, pane.pane);
            QCOMPARE(surface().grid_pane_present, 1);
            QPointer<CGridCtrl> grid = pane.pane;
            if (visit == 0)
                first = grid;
            else
                QVERIFY(first.isNull());

            // Idle, the window settles: redrawing the grid does not make the
            // surface draw the screen again and again.
            PaintCounter counter;
            surface().surface_widget->installEventFilter(&counter);
            QTest::qWait(100);
            counter.paints = 0;
            QTest::qWait(300);
            surface().surface_widget->removeEventFilter(&counter);
            QVERIFY2(counter.paints <= 1, qPrintable(QString::number(counter.paints)));
            // Pointer moves over the screen draw it once each.
            const uint32_t before = db_session().statements_executed;
            QTest::mouseMove(surface().surface_widget, QPoint(5, 495));
            QTest::mouseMove(surface().surface_widget, QPoint(6, 495));
            QCoreApplication::processEvents();
            // One row count per screen drawing.
            QVERIFY2(db_session().statements_executed - before <= 3,
                     qPrintable(QString::number(db_session().statements_executed - before)));
            mouse_click(root->children[1]);
            QCOMPARE(screen_machine().screen_state, int(SCREEN_MAIN));
            QVERIFY(grid.isNull());
            QVERIFY(!pane.pane);
            QVERIFY(!panes().current_grid);
            QCOMPARE(surface().grid_pane_present, 0);
        }
    }

    // Drawing sends nothing: hovers, pointer moves, repaints and zoom frames
    // read held counts and held rows. Counts are taken when a screen is
    // entered and on F5.
    void drawing_sends_no_statement_data()
    {
        QTest::addColumn<int>("entry");
        QTest::addColumn<QByteArray>("table");
        QTest::newRow("historic") << 0 << QByteArray("hreqtest_tat");
        QTest::newRow("current") << 1 << QByteArray("reqtest_tat");
    }
    void drawing_sends_no_statement()
    {
        QFETCH(int, entry);
        QFETCH(QByteArray, table);
        QVERIFY(connect_session(DATABASE));
        set_main_entries_hidden(false);
        const auto executed = [] { return db_session().statements_executed; };
        QWidget *w = surface().surface_widget;
        const auto wander = [w] {
            for (int x = 10; x < 790; x += 60) {
                QTest::mouseMove(w, QPoint(x, 40 + x / 3));
                QTest::mouseMove(w, QPoint(x, 460 - x / 3));
            }
            w->repaint();
            QCoreApplication::processEvents();
        };

        // F5 on the main screen: one count per table, and the replica status
        // of the server line.
        uint32_t n = executed();
        QTest::keyClick(dialog.window.data(), Qt::Key_F5);
        QCOMPARE(executed(), n + 3);
        QCOMPARE(historic_row_count_text(), QStringLiteral("3"));
        QCOMPARE(current_row_count_text(), QStringLiteral("1"));
        n = executed();
        wander();
        QCOMPARE(executed(), n);

        // Entering: one count before the frames, the first page when the grid
        // is made; no frame after that sends anything.
        QList<uint32_t> frames;
        set_animation_frame_hook([&](int, int, int, int) { frames << executed(); });
        mouse_click(main_entry(entry));
        QCOMPARE(frames.size(), 10);
        QCOMPARE(frames.front(), n + 2);
        QCOMPARE(frames.back(), n + 2);
        QCOMPARE(executed(), n + 2);
        screen_element *root = screen_machine().shown_screen;
        QVERIFY(root && root->children[2].pane);
        CGridCtrl *grid = root->children[2].pane;
        n = executed();
        wander();
        for (int y = 60; y < 400; y += 40)
            QTest::mouseMove(grid->viewport(), QPoint(50 + y, y));
        grid->viewport()->repaint();
        QCOMPARE(executed(), n);

        // F5 on the table's screen: a fresh count and fresh rows.
        QList<QByteArray> added = {"O9", "S9", "T9", "2014-06-05 08:00:00", "0:10:00", "2014-06-05 08:10:00",
                                   "0:10:00", "2014-06-05 08:20:00", "0:10:00", "2014-06-05 08:30:00", "0:10:00",
                                   "2014-06-05 08:40:00", "1:00:00", "1:00:00", "1:00:00", "1:00:00"};
        if (entry == 0)
            added.prepend("99");
        QVERIFY(insert_rows(DATABASE, table, {added}));
        n = executed();
        QTest::keyClick(dialog.window.data(), Qt::Key_F5);
        QCoreApplication::processEvents();
        const int rows = entry == 0 ? 4 : 2;
        QCOMPARE(grid->GetRowCount(), rows + 1);
        QCOMPARE(entry == 0 ? historic_row_count_text() : current_row_count_text(), QString::number(rows));
        QTRY_COMPARE(executed(), n + 2); // the count and the page (read from the event loop)
        QTest::qWait(100);
        QCOMPARE(executed(), n + 2);
        QVERIFY(fixture_exec("DELETE FROM " + DATABASE + "." + table + " WHERE codoid = 'O9'"));

        // Leaving: the main screen's counts (and the replica status of its
        // server line) first, then frames that send nothing (a statement
        // after them would drop a click given meanwhile).
        frames.clear();
        n = executed();
        mouse_click(root->children[1]);
        set_animation_frame_hook({});
        QCOMPARE(screen_machine().screen_state, int(SCREEN_MAIN));
        QCOMPARE(frames.size(), 10);
        QCOMPARE(frames.front(), n + (entry == 0 ? 4 : 3));
        QCOMPARE(frames.back(), n + (entry == 0 ? 4 : 3));
        // The counts and the replica status; the historic count first counts
        // the rows above its held largest key, which went down with the row
        // removed: then all.
        QCOMPARE(executed(), n + (entry == 0 ? 4 : 3));
        n = executed();
        wander();
        QCOMPARE(executed(), n);
    }
};

QUORVEL_TEST_MAIN(TestConnected)
#include "test_connected.moc"
