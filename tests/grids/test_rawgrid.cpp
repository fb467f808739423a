// The raw data grids and the grid controller against the real grid component,
// the real row cache and the private MariaDB server.
#include "db/copyorder.h"
#include "db/localcopy.h"
#include "db/rowcache.h"
#include "db/session.h"
#include "draw/elements.h"
#include "draw/surface.h"
#include "grids/controller.h"
#include "grids/dialogs.h"
#include "grids/rawgrid.h"
#include "kit/platform.h"
#include "kit/painting.h"
#include "kit/waiting.h"
#include "shell/maindlg.h"
#include "tests/support/copyfill.h"
#include "tests/support/testsupport.h"
#include "ui_ctimefilter.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>

namespace {

const QByteArray DB = "grids_raw";

// One historic row: numhistoric, codsid, dattat0, timdiff01, codtest.
QList<QByteArray> historic_row(int n, const char *codsid, const char *dattat0, const char *timdiff01,
                               const char *codtest = "GLU")
{
    return {QByteArray::number(n), "O" + QByteArray::number(1000 + n), codsid, codtest, dattat0,
            timdiff01, "2014-06-05 09:00:00", "0:20:00", "2014-06-05 09:20:00", "0:05:00",
            "2014-06-05 09:25:00", "0:01:00", "2014-06-05 09:26:00", "1:00:00", "2:00:00",
            "3:00:00", "4:00:00"};
}

// The timdiff01 values of historic rows 1 to 8, in natural (key) order.
const char *const TIMDIFF01[] = {"0:10:00", "1:00:00", "1:00:01", "0:09:59",
                                 "08:11:11", "", "10:00:00", "0:30:00"};

const QStringList HISTORIC_HEADER = {
    "", "numhistoric", "codoid", "codsid", "codtest", "dattat0", "timdiff01", "dattat1", "timdiff12",
    "dattat2", "timdiff23", "dattat3", "timdiff34", "dattat4", "timthresholdT0", "timthresholdT1",
    "timthresholdT2", "timthresholdT3"};

const QStringList CURRENT_HEADER = {
    "", "codoid", "codsid", "codtest", "dattat0", "timdiff01", "dattat1", "timdiff12", "dattat2",
    "timdiff23", "dattat3", "timdiff34", "dattat4", "timthresholdT0", "timthresholdT1", "timthresholdT2",
    "timthresholdT3", ""};

// Session counter of a server statement kind (Com_begin, Com_commit).
int64_t session_status(const char *name)
{
    QByteArray buffer(4096, '\0');
    if (!db_execute(QByteArray("SHOW SESSION STATUS LIKE '") + name + "'",
                   [](void *user, int count, char **values) {
                       if (count >= 2)
                           qstrncpy(static_cast<QByteArray *>(user)->data(), values[1], 4095);
                       return 0;
                   },
                   &buffer).done())
        return -1;
    return QByteArray(buffer.constData()).toLongLong();
}

QWidget *child_at(CGridCtrl *grid, int row, int column, QPoint *local)
{
    const QPoint p = grid->CellRect(row, column).center();
    QWidget *w = grid->childAt(p);
    if (!w)
        w = grid;
    *local = w->mapFrom(grid, p);
    return w;
}

// Clicks the centre of a cell; false when the cell is not under that point.
bool click_cell(CGridCtrl *grid, int row, int column, Qt::MouseButton button = Qt::LeftButton)
{
    const QPoint centre = grid->CellRect(row, column).center();
    if (!grid->rect().contains(centre) || grid->CellAt(centre) != QPoint(row, column)) {
        qWarning("cell %d,%d is not shown", row, column);
        return false;
    }
    QPoint local;
    QWidget *w = child_at(grid, row, column, &local);
    QTest::mouseClick(w, button, Qt::NoModifier, local);
    return true;
}

// 20,000 finished tests with tube codes S00000..S19999 in scrambled key order,
// and timdiff01 in the same order (S00001 takes 00:00:01).
const QByteArray long_db = "grids_long";
bool make_long_table()
{
    return create_tat_database(long_db) &&
           fixture_exec("INSERT INTO " + long_db +
                        ".hreqtest_tat (numhistoric, codoid, codsid, codtest, timdiff01) SELECT seq, seq, "
                        "CONCAT('S', LPAD(seq * 7919 % 20000, 5, '0')), 'GLU', SEC_TO_TIME(seq * 7919 % 20000) "
                        "FROM seq_1_to_20000");
}

// For tests whose statements wait on a table locked by the fixture
// connection: such a wait gives up after 5 s, not a year, and prompts are
// recorded and answered OK. On leaving: tables unlocked, the timeout and the
// prompt handler back, the session on the usual database.
struct locked_table_waits {
    bool ready = false;
    QStringList messages;
    locked_table_waits()
    {
        ready = fixture_exec("SET GLOBAL lock_wait_timeout = 5");
        set_message_box_handler([this](const QString &text, unsigned) {
            messages << text;
            return int(IDOK);
        });
    }
    ~locked_table_waits()
    {
        fixture_exec("UNLOCK TABLES");
        fixture_exec("SET GLOBAL lock_wait_timeout = DEFAULT");
        connect_session(DB);
        set_message_box_handler({});
    }
    locked_table_waits(const locked_table_waits &) = delete;
    locked_table_waits &operator=(const locked_table_waits &) = delete;
};

} // namespace

class TestRawGrid : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void duration_range_rule_data();
    void duration_range_rule();
    void headers_data();
    void headers();
    void empty_table();
    void pane_geometry();
    void sort_clicks_data();
    void sort_clicks();
    void sort_click_on_a_long_table_data();
    void sort_click_on_a_long_table();
    void slow_page_read_after_the_drawing();
    void slow_copy_order_cancelled();
    void cancelled_far_jump_not_read_again();
    void stale_page_never_drawn_data();
    void stale_page_never_drawn();
    void fast_scroll_reads_few_pages();
    void tall_grid_reads_once();
    void page_waits_for_a_dialog_above();
    void statement_inside_a_paint_is_caught();
    void range_dialog_defaults();
    void range_filter_recounts_data();
    void range_filter_recounts();
    void range_other_cells_do_nothing();
    void current_grid_range_columns();
    void range_colours_data();
    void range_colours();
    void nul_byte_is_no_duration();
    void percent_text_shown_as_stored();
    void notifications_of_other_grids();
    void notification_results();
    void delete_selected_row();
    void delete_single_cell();
    void clear_sends_nothing();
    void refused_cells_asked_again();
    void edited_cell_shows_stored_value();
    void reentry_reads_table_afresh();
    void odd_table_contents();

private:
    CGridCtrl *open_pane(int t, const QRect &rect = QRect(0, 30, 2600, 420));
    void close_pane();
    void reset_ranges();

    CwinkvxDlg *m_window = nullptr;
    screen_element m_element{};
    bool m_db = false;
};

void TestRawGrid::initTestCase()
{
    m_db = test_server_available();
    if (m_db) {
        QVERIFY(create_tat_database(DB));
        QList<QList<QByteArray>> rows;
        const char *codsid[] = {"S05", "S02", "S08", "S01", "S07", "S03", "S06", "S04"};
        const char *dattat0[] = {"2014-06-05 08:00:03", "2014-06-05 08:00:01", "2014-06-05 08:00:08",
                                 "2014-06-05 08:00:02", "2014-06-05 08:00:06", "2014-06-05 08:00:04",
                                 "2014-06-05 08:00:07", "2014-06-05 08:00:05"};
        for (int i = 0; i < 8; ++i)
            rows.append(historic_row(i + 1, codsid[i], dattat0[i], TIMDIFF01[i], i == 2 ? "50%d%s%%n" : "GLU"));
        QVERIFY(insert_rows(DB, "hreqtest_tat", rows));
        QList<QList<QByteArray>> current;
        for (int i = 0; i < 3; ++i) {
            QList<QByteArray> row = historic_row(i + 1, "C", "2014-06-05 10:00:00", "0:15:00");
            row.removeFirst();
            current.append(row);
        }
        QVERIFY(insert_rows(DB, "reqtest_tat", current));
        QVERIFY(connect_session(DB));
    }
    m_window = new CwinkvxDlg;
    m_window->resize(800, 500);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QCOMPARE(main_window(), static_cast<QWidget *>(m_window));
}

void TestRawGrid::init()
{
    if (!m_db && QByteArray(QTest::currentTestFunction()) != "duration_range_rule")
        QSKIP("no test server");
    set_sort_key(0);
    reset_ranges();
    clear_batch() = clear_batch_t();
    // Right clicks off the range headers open the grid's menu: declined.
    set_menu_handler([](QMenu &) -> QAction * { return nullptr; });
}

void TestRawGrid::cleanup()
{
    local_copy_drop();
    set_modal_handler({});
    set_menu_handler({});
    close_pane();
    reset_ranges();
    set_sort_key(0);
}

void TestRawGrid::cleanupTestCase()
{
    delete m_window;
    m_window = nullptr;
    if (db_is_open())
        db_close();
}

CGridCtrl *TestRawGrid::open_pane(int t, const QRect &rect)
{
    m_element = screen_element{};
    m_element.type = ELEMENT_TABLE_PANE;
    m_element.id = t;
    raw_grid_pane(&m_element, rect.x(), rect.y(), rect.width(), rect.height());
    return m_element.pane;
}

void TestRawGrid::close_pane()
{
    if (!m_element.pane)
        return;
    panes().current_grid = nullptr;
    surface().grid_pane_present = 0;
    delete m_element.pane;
    m_element.pane = nullptr;
}

void TestRawGrid::reset_ranges()
{
    for (int t : {TABLE_HISTORIC, TABLE_CURRENT}) {
        for (int i = 0; i < table(t).column_count; ++i)
            set_column_range(t, i, QByteArray(), QByteArray(), 0);
        page_release(t);
    }
}

void TestRawGrid::duration_range_rule_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("lower");
    QTest::addColumn<QByteArray>("upper");
    QTest::addColumn<bool>("inside");
    QTest::newRow("lower bound") << QByteArray("0:10:00") << QByteArray("0:10:00") << QByteArray("1:00:00") << true;
    QTest::newRow("upper bound") << QByteArray("1:00:00") << QByteArray("0:10:00") << QByteArray("1:00:00") << true;
    QTest::newRow("above") << QByteArray("1:00:01") << QByteArray("0:10:00") << QByteArray("1:00:00") << false;
    QTest::newRow("below") << QByteArray("0:09:59") << QByteArray("0:10:00") << QByteArray("1:00:00") << false;
    QTest::newRow("two-digit hours") << QByteArray("08:11:11") << QByteArray("0:10:00") << QByteArray("1:00:00")
                                     << false;
    QTest::newRow("10 hours") << QByteArray("10:00:00") << QByteArray("0:10:00") << QByteArray("1:00:00") << false;
    QTest::newRow("empty value") << QByteArray("") << QByteArray("0:00:00") << QByteArray("999:59:59") << false;
    QTest::newRow("two fields") << QByteArray("0:30") << QByteArray("0:00:00") << QByteArray("1:00:00") << false;
    QTest::newRow("bad bound") << QByteArray("0:30:00") << QByteArray("0:00") << QByteArray("1:00:00") << false;
    QTest::newRow("75 minutes") << QByteArray("1:15:00") << QByteArray("0:75:00") << QByteArray("0:75:00") << true;
    QTest::newRow("blanks and plus") << QByteArray(" 0:+30:0") << QByteArray("0:30:00") << QByteArray("0:30:00")
                                     << true;
    // Malformed texts are never in range: letters, a negative value, an absurd
    // one, and a date-time text (three ':' fields too, but not digits).
    QTest::newRow("letters in a field") << QByteArray(" 0:30x:0") << QByteArray("0:00:00")
                                        << QByteArray("1:00:00") << false;
    QTest::newRow("negative") << QByteArray("-0:30:00") << QByteArray("-1:00:00") << QByteArray("1:00:00") << false;
    QTest::newRow("beyond 100,000 hours") << QByteArray("100001:00:00") << QByteArray("0:00:00")
                                          << QByteArray("99999999:00:00") << false;
    QTest::newRow("date-time text") << QByteArray("2014-06-05 08:56:07") << QByteArray("0:00:00")
                                    << QByteArray("999:59:59") << false;
    QTest::newRow("date-time text bounds") << QByteArray("2014-06-05 08:56:07") << QByteArray("2014-06-05 08:56:07")
                                           << QByteArray("2014-06-05 08:56:07") << false;
}

void TestRawGrid::duration_range_rule()
{
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, lower);
    QFETCH(QByteArray, upper);
    QFETCH(bool, inside);
    QCOMPARE(duration_in_range(value, lower, upper), inside);
}

void TestRawGrid::headers_data()
{
    QTest::addColumn<int>("t");
    QTest::addColumn<QStringList>("header");
    QTest::addColumn<int>("rows");
    QTest::newRow("historic") << int(TABLE_HISTORIC) << HISTORIC_HEADER << 9;
    QTest::newRow("current") << int(TABLE_CURRENT) << CURRENT_HEADER << 4;
}

void TestRawGrid::headers()
{
    QFETCH(int, t);
    QFETCH(QStringList, header);
    QFETCH(int, rows);
    CGridCtrl *grid = open_pane(t);
    QVERIFY(grid);
    QCOMPARE(grid->GetDlgCtrlID(), 1000 + t);
    QVERIFY(grid->GetVirtualMode());
    QVERIFY(grid->IsEditable());
    QCOMPARE(grid->GetColumnCount(), 18);
    QCOMPARE(grid->GetRowCount(), rows);
    QCOMPARE(grid->GetFixedRowCount(), 1);
    QCOMPARE(grid->GetFixedColumnCount(), 1);
    QStringList seen;
    for (int c = 0; c < 18; ++c)
        seen << grid->GetCell(0, c).GetText();
    QCOMPARE(seen, header);
    QCOMPARE(grid->GetCell(2, 0).GetText(), QStringLiteral("2"));
    // First data row: codoid of row 1.
    QCOMPARE(grid->GetCell(1, t == TABLE_HISTORIC ? 2 : 1).GetText(), QStringLiteral("O1001"));
}

void TestRawGrid::empty_table()
{
    QVERIFY(create_tat_database("grids_empty"));
    QVERIFY(connect_session("grids_empty"));
    CGridCtrl *grid = open_pane(TABLE_CURRENT);
    QVERIFY(grid);
    QCOMPARE(grid->GetRowCount(), 1);
    QStringList seen;
    for (int c = 0; c < 18; ++c)
        seen << grid->GetCell(0, c).GetText();
    QCOMPARE(seen, CURRENT_HEADER);
    close_pane();
    QVERIFY(connect_session(DB));
}

void TestRawGrid::pane_geometry()
{
    CGridCtrl *grid = open_pane(TABLE_HISTORIC, QRect(20, 30, 600, 300));
    QVERIFY(grid);
    QCOMPARE(grid->parentWidget(), static_cast<QWidget *>(m_window));
    QCOMPARE(grid->geometry(), QRect(20, 30, 600, 300));
    QCOMPARE(panes().current_grid, grid);
    QCOMPARE(surface().grid_pane_present, 1);
    QCOMPARE(surface().grid_pane_rect[0], 20);
    QCOMPARE(surface().grid_pane_rect[1], 30);
    QCOMPARE(surface().grid_pane_rect[2], 620);
    QCOMPARE(surface().grid_pane_rect[3], 330);
    int first = 0, last = 0;
    QVERIFY(page_held(TABLE_HISTORIC, &first, &last));
    QCOMPARE(first, 1);
    QCOMPARE(last, 8);

    // The same rectangle: no new grid, no count statement.
    const uint32_t before = db_session().statements_executed;
    QCOMPARE(raw_grid_pane(&m_element, 20, 30, 600, 300), -1);
    QCOMPARE(m_element.pane, grid);
    QCOMPARE(db_session().statements_executed, before);
    // Another rectangle (a zoom step): the grid moves and is sized in place.
    QCOMPARE(raw_grid_pane(&m_element, 40, 50, 500, 250), -1);
    QCOMPARE(m_element.pane, grid);
    QCOMPARE(grid->geometry(), QRect(40, 50, 500, 250));
    QCOMPARE(surface().grid_pane_rect[2], 540);
    QCOMPARE(surface().grid_pane_rect[3], 300);
    QCOMPARE(panes().width, 500);
    QCOMPARE(db_session().statements_executed, before);
}

// The grids' cases on both paths: the local copy off, or in step (sorts by
// a duration or dattat0 and duration ranges then served from it).
void add_copy_column()
{
    QTest::addColumn<bool>("copy");
    QTest::newRow("copy off") << false;
    QTest::newRow("copy in step") << true;
}

void TestRawGrid::sort_clicks_data()
{
    add_copy_column();
}

void TestRawGrid::sort_clicks()
{
    QFETCH(bool, copy);
    if (copy)
        QVERIFY(fill_local_copy());
    CGridCtrl *grid = open_pane(TABLE_HISTORIC);
    QVERIFY(grid);
    // Grid column 6 is timdiff01: no duration first, then by seconds.
    QVERIFY(click_cell(grid, 0, 6));
    QCOMPARE(sort_key(), 6);
    QCOMPARE(grid->GetCell(1, 6).GetText(), QString());
    QCOMPARE(grid->GetCell(2, 6).GetText(), QStringLiteral("0:09:59"));
    QCOMPARE(grid->GetCell(8, 6).GetText(), QStringLiteral("10:00:00"));
    QCOMPARE(grid->GetCell(7, 6).GetText(), QStringLiteral("08:11:11"));
    QVERIFY(click_cell(grid, 0, 6));
    QCOMPARE(sort_key(), -6);
    QCOMPARE(grid->GetCell(1, 6).GetText(), QStringLiteral("10:00:00"));
    QCOMPARE(grid->GetCell(1, 1).GetText(), QStringLiteral("7"));
    QCOMPARE(grid->GetCell(8, 1).GetText(), QStringLiteral("6"));
    // Grid column 3 is codsid.
    QVERIFY(click_cell(grid, 0, 3));
    QCOMPARE(sort_key(), 3);
    QCOMPARE(grid->GetCell(1, 3).GetText(), QStringLiteral("S01"));
    QCOMPARE(grid->GetCell(8, 3).GetText(), QStringLiteral("S08"));
    QVERIFY(click_cell(grid, 0, 3));
    QCOMPARE(sort_key(), -3);
    QCOMPARE(grid->GetCell(1, 3).GetText(), QStringLiteral("S08"));
    QCOMPARE(grid->GetCell(2, 3).GetText(), QStringLiteral("S07"));
    // Grid column 5 is dattat0: the earliest first.
    QVERIFY(click_cell(grid, 0, 5));
    QCOMPARE(sort_key(), 5);
    QCOMPARE(grid->GetCell(1, 5).GetText(), QStringLiteral("2014-06-05 08:00:01"));
    QCOMPARE(grid->GetCell(1, 1).GetText(), QStringLiteral("2"));
    QCOMPARE(grid->GetRowCount(), 9);
    // Column 0: natural order in both directions.
    QVERIFY(click_cell(grid, 0, 0));
    QCOMPARE(sort_key(), 0);
    QVERIFY(click_cell(grid, 0, 0));
    QCOMPARE(sort_key(), 0);
    QCOMPARE(grid->GetCell(1, 1).GetText(), QStringLiteral("1"));
}

// A header click on a long table: the first rows at once (the server's top
// rows), the order read behind them, the end of the table then in its place,
// whether asked for at once or once the order is read.
void TestRawGrid::sort_click_on_a_long_table_data()
{
    add_copy_column();
}

void TestRawGrid::sort_click_on_a_long_table()
{
    QFETCH(bool, copy);
    QVERIFY(make_long_table());
    QVERIFY(connect_session(long_db));
    const auto back = qScopeGuard([] { connect_session(DB); });
    if (copy)
        QVERIFY(fill_local_copy());
    CGridCtrl *grid = open_pane(TABLE_HISTORIC);
    QVERIFY(grid);
    QCOMPARE(grid->GetRowCount(), 20001);
    // Sorted by the tube code on the server, by timdiff01 (the same order)
    // from the copy in step.
    const int column = copy ? 6 : 3;
    for (bool wait_for_order : {false, true}) {
        const uint32_t executed = db_session().statements_executed;
        QVERIFY(click_cell(grid, 0, column));
        QCOMPARE(sort_key(), wait_for_order ? -column : column);
        const QString first = wait_for_order ? QStringLiteral("S19999") : QStringLiteral("S00000");
        const QString last = wait_for_order ? QStringLiteral("S00000") : QStringLiteral("S19999");
        QCOMPARE(grid->GetCell(1, 3).GetText(), first);
        if (copy) {
            // Its keys from the copy, its rows by key: one statement.
            QVERIFY(!db_background_running());
            QCOMPARE(db_session().statements_executed - executed, 1u);
            if (wait_for_order)
                QTRY_VERIFY(!copy_order_running());
        } else if (wait_for_order) {
            QTRY_VERIFY(!db_background_running());
        } else {
            QVERIFY(db_background_running()); // the far page waits for the rest of it
        }
        QCOMPARE(grid->GetCell(20000, 3).GetText(), last);
        QCOMPARE(grid->GetCell(10001, 3).GetText(),
                 wait_for_order ? QStringLiteral("S09999") : QStringLiteral("S10000"));
        QVERIFY(!db_background_running());
    }
    close_pane();
}

// A page read at once while the order of keys is still being computed from
// the copy waits as a statement does: the waiting display over the window,
// Escape cancels it (the sort is dropped with the reason), the grid's
// drawings meanwhile ask for nothing.
void TestRawGrid::slow_copy_order_cancelled()
{
    locked_table_waits waits;
    QVERIFY(waits.ready);
    QVERIFY(fill_local_copy());
    CGridCtrl *grid = open_pane(TABLE_HISTORIC);
    QVERIFY(grid);
    set_copy_order_delay_for_tests(3000);
    const auto restore = qScopeGuard([] { set_copy_order_delay_for_tests(0); });
    QVERIFY(click_cell(grid, 0, 6));
    QCOMPARE(sort_key(), 6);
    bool overlay_seen = false;
    uint32_t during = 0;
    const uint32_t executed = db_session().statements_executed;
    QTimer::singleShot(600, [&] {
        overlay_seen = wait_display_overlay() && wait_display_overlay()->isVisible();
        grid->viewport()->repaint();
        during = db_session().statements_executed - executed;
        QTest::keyClick(main_window(), Qt::Key_Escape);
    });
    QElapsedTimer waited;
    waited.start();
    QCOMPARE(grid->GetCell(1, 6).GetText(), QString()); // cancelled: nothing read
    QVERIFY2(waited.elapsed() < 2500, qPrintable(QString::number(waited.elapsed())));
    QVERIFY(overlay_seen);
    QCOMPARE(during, 0u);
    QTRY_VERIFY_WITH_TIMEOUT(!waits.messages.isEmpty(), 4000);
    QVERIFY2(waits.messages.front().contains(QStringLiteral("Cancelled")), qPrintable(waits.messages.front()));
    QTRY_COMPARE(sort_key(), 0);
    QCOMPARE(grid->GetCell(1, 1).GetText(), QStringLiteral("1"));
    close_pane();
}

// A page whose statement may be slow (here a sort while another connection
// holds the table locked) is not read inside the grid's drawing: the drawing
// ends at once, the page is read from the event loop with the waiting
// display, and Escape cancels it (the sort is dropped with the reason). A
// page that arrives is drawn.
void TestRawGrid::slow_page_read_after_the_drawing()
{
    locked_table_waits waits;
    QVERIFY(waits.ready);
    QStringList &messages = waits.messages;
    QVERIFY(connect_session(DB));
    CGridCtrl *grid = open_pane(TABLE_HISTORIC);
    QVERIFY(grid);
    grid->viewport()->repaint();
    QCOMPARE(grid->GetCell(1, 3).GetText(), QStringLiteral("S05"));

    // Cancelled while it waits.
    QVERIFY(fixture_exec("LOCK TABLES " + DB + ".hreqtest_tat WRITE"));
    QVERIFY(click_cell(grid, 0, 3));
    QCOMPARE(sort_key(), 3);
    QElapsedTimer drawing;
    drawing.start();
    grid->viewport()->repaint();
    QVERIFY2(drawing.elapsed() < 1000, qPrintable(QString::number(drawing.elapsed())));
    bool overlay_seen = false, repainted = false;
    QTimer::singleShot(800, [&] {
        overlay_seen = wait_display_overlay() && wait_display_overlay()->isVisible();
        grid->viewport()->repaint(); // shows what is held, asks for nothing
        repainted = true;
        QTest::keyClick(main_window(), Qt::Key_Escape);
        fixture_exec("UNLOCK TABLES");
    });
    QTRY_VERIFY_WITH_TIMEOUT(!messages.isEmpty(), 4000);
    QVERIFY(overlay_seen);
    QVERIFY(repainted);
    QVERIFY2(messages.front().contains(QStringLiteral("Cancelled")), qPrintable(messages.front()));
    QTRY_COMPARE(sort_key(), 0);
    QCOMPARE(messages.size(), 1);
    QCOMPARE(grid->GetCell(1, 3).GetText(), QStringLiteral("S05"));

    // Read after the drawing and drawn when it arrives.
    messages.clear();
    QVERIFY(click_cell(grid, 0, 3));
    QCOMPARE(sort_key(), 3);
    const uint32_t executed = db_session().statements_executed;
    grid->viewport()->repaint();
    QTRY_VERIFY(db_session().statements_executed > executed);
    QTRY_COMPARE(grid->GetCell(1, 3).GetText(), QStringLiteral("S01"));
    QVERIFY(messages.isEmpty());

    // An unsorted page whose server does not answer (the table locked): the
    // drawing ends at once and the page is read from the event loop, with the
    // waiting display, without a prompt.
    QTRY_VERIFY(!db_background_running());
    page_release(TABLE_HISTORIC);
    QVERIFY(fixture_exec("LOCK TABLES " + DB + ".hreqtest_tat WRITE"));
    overlay_seen = false;
    QTimer::singleShot(900, [&] {
        overlay_seen = wait_display_overlay() && wait_display_overlay()->isVisible();
        fixture_exec("UNLOCK TABLES");
    });
    drawing.restart();
    grid->viewport()->repaint();
    QVERIFY2(drawing.elapsed() < 1000, qPrintable(QString::number(drawing.elapsed())));
    QVERIFY(!page_held(TABLE_HISTORIC, nullptr, nullptr));
    QTRY_VERIFY(page_held(TABLE_HISTORIC, nullptr, nullptr));
    QVERIFY(overlay_seen);
    QCOMPARE(grid->GetCell(1, 3).GetText(), QStringLiteral("S01"));
    QVERIFY(messages.isEmpty());
    QCOMPARE(db_connection_state(), int(CONNECTION_OPEN));
}

// A far jump cancelled while its page waits leaves the rows blank: the
// drawings after it do not read that page again, a scroll does.
void TestRawGrid::cancelled_far_jump_not_read_again()
{
    QVERIFY(make_long_table());
    locked_table_waits waits;
    QVERIFY(waits.ready);
    QStringList &messages = waits.messages;
    QVERIFY(connect_session(long_db));
    CGridCtrl *grid = open_pane(TABLE_HISTORIC);
    QVERIFY(grid);
    grid->viewport()->repaint();
    QVERIFY(fixture_exec("LOCK TABLES " + long_db + ".hreqtest_tat WRITE"));
    QTimer::singleShot(600, [] {
        QTest::keyClick(main_window(), Qt::Key_Escape);
        fixture_exec("UNLOCK TABLES");
    });
    grid->verticalScrollBar()->setValue(10000);
    grid->viewport()->repaint();
    QTRY_VERIFY(db_statement_cancelled() && !db_busy());
    QVERIFY(!page_held(TABLE_HISTORIC, nullptr, nullptr));

    const uint32_t executed = db_session().statements_executed;
    for (int i = 0; i < 3; ++i) {
        grid->viewport()->repaint();
        QTest::qWait(20);
    }
    QCOMPARE(db_session().statements_executed, executed);

    grid->verticalScrollBar()->setValue(10001);
    grid->viewport()->repaint();
    int first = 0;
    QTRY_VERIFY(page_held(TABLE_HISTORIC, &first, nullptr));
    QVERIFY2(first > 9000, qPrintable(QString::number(first)));
    QCOMPARE(grid->GetCell(first, 1).GetText(), QString::number(first));
    QVERIFY(messages.isEmpty());
    close_pane();
}

// A page asked for under one view is never drawn under another: the sort
// clicked while the far page waits to be read (queued), or while its
// statement runs (the table locked; the click itself would wait, so the
// sort changes as the click does). The grid then shows the sorted rows.
void TestRawGrid::stale_page_never_drawn_data()
{
    QTest::addColumn<bool>("while_read");
    QTest::newRow("queued") << false;
    QTest::newRow("being read") << true;
}

void TestRawGrid::stale_page_never_drawn()
{
    QFETCH(bool, while_read);
    QVERIFY(make_long_table());
    locked_table_waits waits;
    QVERIFY(waits.ready);
    QVERIFY(connect_session(long_db));
    CGridCtrl *grid = open_pane(TABLE_HISTORIC);
    QVERIFY(grid);
    // What the drawings of row 10000 show: its tube code, S00000 unsorted,
    // S09999 sorted by it.
    constexpr int ROW = 10000;
    QStringList drawn;
    struct paint_probe : QObject {
        QStringList *drawn;
        explicit paint_probe(QStringList *d) : drawn(d) {}
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint) {
                const QString text = cell_text(3, TABLE_HISTORIC, ROW);
                if (!text.isEmpty())
                    *drawn << text;
            }
            return false;
        }
    } probe(&drawn);
    grid->viewport()->installEventFilter(&probe);
    grid->verticalScrollBar()->setValue(ROW - 1);
    if (while_read) {
        QVERIFY(fixture_exec("LOCK TABLES " + long_db + ".hreqtest_tat WRITE"));
        QTimer::singleShot(400, [] {
            set_sort_key(3);
            fixture_exec("UNLOCK TABLES");
        });
        grid->viewport()->repaint();
        QTRY_COMPARE(sort_key(), 3);
        QTRY_VERIFY(!db_busy());
    } else {
        grid->viewport()->repaint(); // the far page asked for, not read yet
        QVERIFY(page_request_pending(TABLE_HISTORIC));
        QVERIFY(click_cell(grid, 0, 3));
        QCOMPARE(sort_key(), 3);
    }
    QTRY_COMPARE(cell_text(3, TABLE_HISTORIC, ROW), QStringLiteral("S09999"));
    QVERIFY(wait_for_pages());
    grid->viewport()->removeEventFilter(&probe);
    QVERIFY(!drawn.isEmpty());
    QVERIFY2(!drawn.contains(QStringLiteral("S00000")), qPrintable(drawn.join(' ')));
    QVERIFY(waits.messages.isEmpty());
    QTRY_VERIFY(!db_background_running());
    close_pane();
}

// Dragging the scroll bar over a long table as fast as a hand does: the
// pages it passes are not each read, the last one is, and no statement
// starts inside a paint.
void TestRawGrid::fast_scroll_reads_few_pages()
{
    QVERIFY(make_long_table());
    QVERIFY(connect_session(long_db));
    const auto back = qScopeGuard([] { connect_session(DB); });
    CGridCtrl *grid = open_pane(TABLE_HISTORIC);
    QVERIFY(grid);
    QScrollBar *bar = grid->verticalScrollBar();
    QVERIFY(bar->isVisible());
    QTRY_VERIFY(!page_request_pending(TABLE_HISTORIC));
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = Qt::Vertical;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = option.sliderValue = bar->value();
    option.pageStep = bar->pageStep();
    const QRect handle = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
    QVERIFY(!handle.isEmpty());
    const QPoint start = handle.center();
    const unsigned in_paint = statements_in_paint();
    const uint32_t executed = db_session().statements_executed;
    QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, start);
    constexpr int STEPS = 40;
    const int travel = bar->height() - handle.height() - 4;
    for (int i = 1; i <= STEPS; ++i) {
        const QPoint at(start.x(), start.y() + travel * i / STEPS);
        QMouseEvent move(QEvent::MouseMove, at, bar->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &move);
        QTest::qWait(15);
    }
    QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, QPoint(start.x(), start.y() + travel));
    const int top = bar->value() + 1;
    QVERIFY2(top > 19000, qPrintable(QString::number(top)));
    QVERIFY(wait_for_pages());
    QCOMPARE(grid->GetCell(top, 1).GetText(), QString::number(top));
    int first = 0, last = 0;
    QVERIFY(page_held(TABLE_HISTORIC, &first, &last));
    QVERIFY(first <= top && top <= last);
    const uint32_t sent = db_session().statements_executed - executed;
    const int pages_passed = (top - 1) / PAGE_ROWS;
    qInfo("%u statements for %d pages passed", sent, pages_passed);
    QVERIFY2(sent >= 1 && sent * 4 <= uint32_t(pages_passed) && sent <= 12,
             qPrintable(QStringLiteral("%1 statements for %2 pages").arg(sent).arg(pages_passed)));
    QCOMPARE(statements_in_paint(), in_paint);
    close_pane();
}

// A grid showing more rows than a page: one read covers them all, and the
// grid does not ask for its halves in turn for ever.
void TestRawGrid::tall_grid_reads_once()
{
    QVERIFY(make_long_table());
    QVERIFY(connect_session(long_db));
    const auto back = qScopeGuard([] { connect_session(DB); });
    CGridCtrl *grid = open_pane(TABLE_HISTORIC, QRect(0, 30, 1200, 5200));
    QVERIFY(grid);
    const int last = grid->rowAt(grid->viewport()->height() - 1) + 1; // the header is row 0
    QVERIFY2(last > PAGE_ROWS + 20, qPrintable(QString::number(last)));
    // Drawn whole (a grab paints every row shown, in view or not).
    grid->viewport()->grab();
    QVERIFY(wait_for_pages());
    const uint32_t executed = db_session().statements_executed;
    for (int i = 0; i < 3; ++i) {
        grid->viewport()->grab();
        QVERIFY(wait_for_pages());
    }
    QCOMPARE(db_session().statements_executed - executed, 0u);
    for (const int r : {1, PAGE_ROWS, PAGE_ROWS + 1, last})
        QCOMPARE(cell_text(1, TABLE_HISTORIC, r), QString::number(r));
    close_pane();
}

// A page asked for while a dialog is open over the window is read once it
// closes: the read's wait would swallow what is typed into the dialog.
void TestRawGrid::page_waits_for_a_dialog_above()
{
    CGridCtrl *grid = open_pane(TABLE_HISTORIC);
    QVERIFY(grid);
    QVERIFY(wait_for_pages());
    page_release(TABLE_HISTORIC);
    const uint32_t executed = db_session().statements_executed;
    QDialog dialog(grid->window());
    uint32_t during = 1;
    bool pending = false;
    QTimer::singleShot(0, &dialog, [&] {
        grid->viewport()->repaint(); // asks for the page
        QTimer::singleShot(300, &dialog, [&] {
            during = db_session().statements_executed - executed;
            pending = page_request_pending(TABLE_HISTORIC);
            dialog.accept();
        });
    });
    dialog.exec();
    // The window takes the focus back, as after any dialog.
    grid->window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(grid->window()));
    QCOMPARE(during, 0u);
    QVERIFY(pending);
    QVERIFY(wait_for_pages());
    QCOMPARE(cell_text(2, TABLE_HISTORIC, 1), QStringLiteral("O1001"));
    close_pane();
}

// The check the tests run under (fatal here, as in a debug build): a
// statement started inside a paint is counted; a page a paint asks for is not.
void TestRawGrid::statement_inside_a_paint_is_caught()
{
    CGridCtrl *grid = open_pane(TABLE_HISTORIC);
    QVERIFY(grid);
    page_release(TABLE_HISTORIC);
    const unsigned before = statements_in_paint();
    grid->viewport()->repaint();
    QCOMPARE(statements_in_paint(), before);
    QVERIFY(page_request_pending(TABLE_HISTORIC));
    set_paint_check_fatal(false);
    {
        const painting_scope painting;
        db_execute("SELECT 1", nullptr, nullptr);
    }
    set_paint_check_fatal(true);
    QCOMPARE(statements_in_paint(), before + 1);
    QVERIFY(wait_for_pages());
    QCOMPARE(cell_text(2, TABLE_HISTORIC, 1), QStringLiteral("O1001"));
    close_pane();
}

void TestRawGrid::range_dialog_defaults()
{
    CGridCtrl *grid = open_pane(TABLE_HISTORIC);
    QVERIFY(grid);
    int opened = 0;
    QStringList shown;
    bool checked = true;
    set_modal_handler([&](QDialog &d) {
        ++opened;
        auto *dialog = qobject_cast<dialogs::ctimefilter *>(&d);
        if (!dialog)
            return int(QDialog::Rejected);
        const Ui::ctimefilter *ui = dialog->ui;
        shown = QStringList{ui->lower_hours->text(), ui->lower_minutes->text(), ui->lower_seconds->text(),
                            ui->upper_hours->text(), ui->upper_minutes->text(), ui->upper_seconds->text()};
        checked = ui->filter_check->isChecked();
        QTest::mouseClick(ui->ok_button, Qt::LeftButton);
        return dialog->result();
    });
    QVERIFY(click_cell(grid, 0, 6, Qt::RightButton));
    QCOMPARE(opened, 1);
    QCOMPARE(shown, QStringList({"0", "0", "0", "999", "59", "59"}));
    QVERIFY(!checked);
    QCOMPARE(table(TABLE_HISTORIC).filter_lower[5], QByteArray("0:00:00"));
    QCOMPARE(table(TABLE_HISTORIC).filter_upper[5], QByteArray("999:59:59"));
    QCOMPARE(table(TABLE_HISTORIC).filter_on[5], 0);
    QCOMPARE(grid->GetRowCount(), 9);
    QCOMPARE(grid->GetCell(0, 6).GetText(), QStringLiteral("timdiff01"));
}

void TestRawGrid::range_filter_recounts_data()
{
    add_copy_column();
}

void TestRawGrid::range_filter_recounts()
{
    QFETCH(bool, copy);
    if (copy)
        QVERIFY(fill_local_copy());
    CGridCtrl *grid = open_pane(TABLE_HISTORIC);
    QVERIFY(grid);
    bool tick = true;
    set_modal_handler([&](QDialog &d) {
        auto *dialog = qobject_cast<dialogs::ctimefilter *>(&d);
        if (!dialog)
            return int(QDialog::Rejected);
        const Ui::ctimefilter *ui = dialog->ui;
        ui->lower_minutes->setText(QStringLiteral("10"));
        ui->upper_hours->setText(QStringLiteral("1"));
        ui->upper_minutes->setText(QStringLiteral("0"));
        ui->upper_seconds->setText(QStringLiteral("0"));
        if (tick)
            QTest::mouseClick(ui->filter_check, Qt::LeftButton);
        QTest::mouseClick(ui->ok_button, Qt::LeftButton);
        return dialog->result();
    });
    // Check box clear: plain caption, same count, cells coloured.
    tick = false;
    QVERIFY(click_cell(grid, 0, 6, Qt::RightButton));
    QCOMPARE(grid->GetCell(0, 6).GetText(), QStringLiteral("timdiff01"));
    QCOMPARE(grid->GetRowCount(), 9);
    QCOMPARE(grid->GetCell(1, 6).bk, COLORREF(0x0000FF));
    QCOMPARE(grid->GetCell(3, 6).bk, COLORREF(0xFFFFFF));
    QCOMPARE(historic_row_count_text(), QStringLiteral("8"));

    // Ticked: header with the range, recount by seconds (10:00:00 is out).
    tick = true;
    const uint32_t before = db_session().statements_executed;
    QVERIFY(click_cell(grid, 0, 6, Qt::RightButton));
    QCOMPARE(table(TABLE_HISTORIC).filter_on[5], 1);
    QCOMPARE(grid->GetCell(0, 6).GetText(), QStringLiteral("timdiff01 (>=0:10:00) AND (<=1:00:00)"));
    QCOMPARE(grid->GetRowCount(), 4);
    QCOMPARE(historic_row_count_text(), QStringLiteral("8 (3 in range)")); // the table's count and the range's
    QStringList values;
    for (int r = 1; r < grid->GetRowCount(); ++r) {
        values << grid->GetCell(r, 6).GetText();
        QCOMPARE(grid->GetCell(r, 6).bk, COLORREF(0x0000FF));
        QCOMPARE(grid->GetCell(r, 6).fg, COLORREF(0xFFFFFF));
    }
    QCOMPARE(values, QStringList({"0:10:00", "1:00:00", "0:30:00"}));
    // One count (the filtered view's order of keys) and one page, or from
    // the copy in step the page alone; the row-count text reads the held
    // count.
    QCOMPARE(db_session().statements_executed, before + (copy ? 1 : 2));

    // Cancel changes nothing.
    set_modal_handler([](QDialog &d) {
        d.reject();
        return int(QDialog::Rejected);
    });
    QVERIFY(click_cell(grid, 0, 6, Qt::RightButton));
    QCOMPARE(table(TABLE_HISTORIC).filter_on[5], 1);
    QCOMPARE(grid->GetRowCount(), 4);

    // "Clear" in the dialog captioned with the column: no filter, no colour.
    QString caption;
    set_modal_handler([&](QDialog &d) {
        caption = d.windowTitle();
        QTest::mouseClick(qobject_cast<dialogs::ctimefilter *>(&d)->ui->clear_button, Qt::LeftButton);
        return d.result();
    });
    QVERIFY(click_cell(grid, 0, 6, Qt::RightButton));
    QCOMPARE(caption, QStringLiteral("Duration range - timdiff01"));
    QCOMPARE(table(TABLE_HISTORIC).filter_on[5], 0);
    QCOMPARE(grid->GetCell(0, 6).GetText(), QStringLiteral("timdiff01"));
    QCOMPARE(grid->GetRowCount(), 9);
    for (int r = 1; r < grid->GetRowCount(); ++r)
        QCOMPARE(grid->GetCell(r, 6).bk, CLR_DEFAULT);
}

void TestRawGrid::range_other_cells_do_nothing()
{
    CGridCtrl *grid = open_pane(TABLE_HISTORIC);
    QVERIFY(grid);
    int opened = 0;
    set_modal_handler([&](QDialog &) {
        ++opened;
        return int(QDialog::Rejected);
    });
    // Other cells offer the grid's own menu (declined here), never the range dialog.
    int menus = 0;
    set_menu_handler([&](QMenu &) -> QAction * {
        ++menus;
        return nullptr;
    });
    for (int c : {0, 1, 5, 7, 9, 11, 13, 17})
        QVERIFY(click_cell(grid, 0, c, Qt::RightButton));
    QVERIFY(click_cell(grid, 2, 6, Qt::RightButton));
    // Right of the last column, on the header's height: no cell.
    const QPoint beyond(grid->width() - 30, grid->CellRect(0, 6).center().y());
    QCOMPARE(grid->CellAt(beyond), QPoint(-1, -1));
    QPoint local = beyond;
    QWidget *w = grid->childAt(beyond);
    if (w)
        local = w->mapFrom(grid, beyond);
    QTest::mouseClick(w ? w : grid, Qt::RightButton, Qt::NoModifier, local);
    NM_GRIDVIEW outside;
    outside.hdr = NMHDR{grid, 1001, NM_RCLICK};
    QCOMPARE(grid_notify(&outside.hdr), 0L);
    QCOMPARE(opened, 0);
    QVERIFY(menus >= 9);
    // The four duration headers do open it.
    for (int c : {6, 8, 10, 12})
        QVERIFY(click_cell(grid, 0, c, Qt::RightButton));
    QCOMPARE(opened, 4);
}

void TestRawGrid::current_grid_range_columns()
{
    CGridCtrl *grid = open_pane(TABLE_CURRENT);
    QVERIFY(grid);
    QList<int> opened;
    set_modal_handler([&](QDialog &d) {
        auto *dialog = qobject_cast<dialogs::ctimefilter *>(&d);
        opened << (dialog ? dialog->ui->lower_hours->text().toInt() : -1);
        if (dialog) {
            dialog->ui->lower_minutes->setText(QStringLiteral("20"));
            QTest::mouseClick(dialog->ui->filter_check, Qt::LeftButton);
            QTest::mouseClick(dialog->ui->ok_button, Qt::LeftButton);
        }
        return d.result();
    });
    for (int c : {6, 8, 10, 12, 13})
        QVERIFY(click_cell(grid, 0, c, Qt::RightButton));
    QCOMPARE(opened.size(), 0);
    for (int c : {5, 7, 9, 11})
        QVERIFY(is_range_column(1002, c));
    // timdiff01 of the current table: 0:15:00 in every row, below 0:20:00.
    QVERIFY(click_cell(grid, 0, 5, Qt::RightButton));
    QCOMPARE(opened.size(), 1);
    QCOMPARE(grid->GetCell(0, 5).GetText(), QStringLiteral("timdiff01 (>=0:20:00) AND (<=999:59:59)"));
    QCOMPARE(grid->GetRowCount(), 1);
    QCOMPARE(current_row_count_text(), QStringLiteral("3 (0 in range)"));
    QCOMPARE(table(TABLE_HISTORIC).filter_on[5], 0);
}

void TestRawGrid::range_colours_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("inside");
    // Bounds 0:10:00 and 1:00:00 on timdiff01; rows hold TIMDIFF01 in order.
    QTest::newRow("0:10:00") << 1 << true;
    QTest::newRow("1:00:00") << 2 << true;
    QTest::newRow("1:00:01") << 3 << false;
    QTest::newRow("0:09:59") << 4 << false;
    QTest::newRow("08:11:11") << 5 << false;
    QTest::newRow("empty") << 6 << false;
    QTest::newRow("10:00:00") << 7 << false;
    QTest::newRow("0:30:00") << 8 << true;
}

void TestRawGrid::range_colours()
{
    QFETCH(int, row);
    QFETCH(bool, inside);
    set_column_range(TABLE_HISTORIC, 5, "0:10:00", "1:00:00", 0);
    CGridCtrl *grid = open_pane(TABLE_HISTORIC);
    QVERIFY(grid);
    const CGridCell cell = grid->GetCell(row, 6);
    QCOMPARE(cell.GetText(), QString::fromLatin1(TIMDIFF01[row - 1]));
    QCOMPARE(cell.bk, inside ? COLORREF(0x0000FF) : COLORREF(0xFFFFFF));
    QCOMPARE(cell.fg, inside ? COLORREF(0xFFFFFF) : COLORREF(0x000000));
    // Columns without both bounds, the header and the row numbers keep the defaults.
    const CGridCell plain = grid->GetCell(row, 8);
    QVERIFY(plain.bk != COLORREF(0x0000FF));
    QCOMPARE(plain.bk, grid->GetCell(row, 2).bk);
    QCOMPARE(plain.fg, grid->GetCell(row, 2).fg);
    QVERIFY(grid->GetCell(0, 6).bk != COLORREF(0x0000FF));
    QVERIFY(grid->GetCell(row, 0).bk != COLORREF(0x0000FF));
    // One bound only: no colouring.
    set_column_range(TABLE_HISTORIC, 5, "0:10:00", "", 0);
    QCOMPARE(grid->GetCell(row, 6).bk, plain.bk);
}

// A value with a NUL byte is shown whole and is no duration: its part before
// the NUL (0:30:00, inside the range) must not colour it.
void TestRawGrid::nul_byte_is_no_duration()
{
    QVERIFY(fixture_exec("UPDATE `" + DB + "`.hreqtest_tat SET timdiff01=CONCAT('0:30:00',CHAR(0),'9') "
                         "WHERE numhistoric=8"));
    set_column_range(TABLE_HISTORIC, 5, "0:10:00", "1:00:00", 0);
    table_view_refresh(TABLE_HISTORIC);
    CGridCtrl *grid = open_pane(TABLE_HISTORIC);
    const CGridCell cell = grid ? grid->GetCell(8, 6) : CGridCell();
    const CGridCell sound = grid ? grid->GetCell(1, 6) : CGridCell();
    close_pane();
    QVERIFY(fixture_exec("UPDATE `" + DB + "`.hreqtest_tat SET timdiff01='0:30:00' WHERE numhistoric=8"));
    table_view_refresh(TABLE_HISTORIC);
    QVERIFY(grid);
    QCOMPARE(cell.GetText(), QString::fromUtf8("0:30:00\0" "9", 9));
    QCOMPARE(cell.bk, COLORREF(0xFFFFFF));
    QCOMPARE(sound.bk, COLORREF(0x0000FF));
}

void TestRawGrid::percent_text_shown_as_stored()
{
    CGridCtrl *grid = open_pane(TABLE_HISTORIC);
    QVERIFY(grid);
    QCOMPARE(grid->GetCell(3, 4).GetText(), QStringLiteral("50%d%s%%n"));
    GV_DISPINFO info;
    info.hdr = NMHDR{grid, 1001, GVN_GETDISPINFO};
    info.item.row = 3;
    info.item.col = 4;
    QCOMPARE(grid_notify(&info.hdr), 1L);
    QCOMPARE(info.item.strText, QStringLiteral("50%d%s%%n"));
}

void TestRawGrid::notifications_of_other_grids()
{
    CGridCtrl *grid = open_pane(TABLE_HISTORIC);
    QVERIFY(grid);
    QCOMPARE(grid_notify(nullptr), 0L);
    for (int id : {1003, 1004, 999}) {
        for (int code : {NM_RCLICK, GVN_ODCACHEHINT, GVN_GETDISPINFO, GVN_BEGINLABELEDIT, GVN_ENDLABELEDIT,
                         GVN_SETTEXT, GVN_CLEARBEGIN, GVN_CLEAREND}) {
            GV_DISPINFO info;
            info.hdr = NMHDR{grid, id, code};
            info.item.row = 1;
            info.item.col = 2;
            QCOMPARE(grid_notify(&info.hdr), 0L);
            QVERIFY(info.item.strText.isNull());
            QCOMPARE(clear_batch().collecting, 0);
        }
    }
    QCOMPARE(grid->GetRowCount(), 9);
}

void TestRawGrid::notification_results()
{
    CGridCtrl *grid = open_pane(TABLE_HISTORIC);
    QVERIFY(grid);
    GV_CACHEHINT hint;
    hint.hdr = NMHDR{grid, 1001, GVN_ODCACHEHINT};
    hint.minRow = 1;
    hint.maxRow = 8;
    QCOMPARE(grid_notify(&hint.hdr), 1L);
    NMHDR header{grid, 1001, GVN_BEGINLABELEDIT};
    QCOMPARE(grid_notify(&header), 0L);
    header.code = GVN_ENDLABELEDIT;
    QCOMPARE(grid_notify(&header), 1L);
    header.code = -1234;
    QCOMPARE(grid_notify(&header), 0L);
    // Top-left cell: empty text.
    GV_DISPINFO info;
    info.hdr = NMHDR{grid, 1001, GVN_GETDISPINFO};
    QCOMPARE(grid_notify(&info.hdr), 1L);
    QVERIFY(!info.item.strText.isNull());
    QVERIFY(info.item.strText.isEmpty());
    // No such column: no text.
    info.item = GV_ITEM();
    info.item.row = 0;
    info.item.col = 40;
    QCOMPARE(grid_notify(&info.hdr), 0L);
    // A text set outside a clear is kept nowhere.
    info.hdr.code = GVN_SETTEXT;
    info.item.row = 2;
    info.item.col = 3;
    info.item.strText = QStringLiteral("x");
    QCOMPARE(grid_notify(&info.hdr), 0L);
    QVERIFY(clear_batch().rows.isEmpty());
    QVERIFY(clear_batch().cells.isEmpty());
}

void TestRawGrid::delete_selected_row()
{
    CGridCtrl *grid = open_pane(TABLE_HISTORIC);
    QVERIFY(grid);
    const QString stored = grid->GetCell(2, 3).GetText();
    const QString next = grid->GetCell(3, 3).GetText();
    QVERIFY(click_cell(grid, 2, 0));
    QTest::keyClick(grid, Qt::Key_Delete);
    // The emptied row is dropped from the grid; the table keeps it and the
    // grid row shows its stored values again.
    QCOMPARE(grid->GetRowCount(), 8);
    QCOMPARE(grid->GetCell(2, 3).GetText(), stored);
    QCOMPARE(grid->GetCell(3, 3).GetText(), next);
    QCOMPARE(clear_batch().collecting, 0);
    QVERIFY(clear_batch().rows.isEmpty());
    QVERIFY(clear_batch().cells.isEmpty());
    QCOMPARE(historic_row_count_text(), QStringLiteral("8"));
}

void TestRawGrid::delete_single_cell()
{
    CGridCtrl *grid = open_pane(TABLE_HISTORIC);
    QVERIFY(grid);
    const QString stored = grid->GetCell(4, 3).GetText();
    QVERIFY(!stored.isEmpty());
    const int64_t begins = session_status("Com_begin");
    QVERIFY(click_cell(grid, 4, 3));
    QTest::keyClick(grid, Qt::Key_Delete);
    QCOMPARE(grid->GetRowCount(), 9);
    QCOMPARE(grid->GetCell(4, 3).GetText(), stored);
    QCOMPARE(session_status("Com_begin"), begins);
    QVERIFY(clear_batch().cells.isEmpty());

    // An already empty cell: no text set, nothing collected, no row removed.
    QVERIFY(click_cell(grid, 6, 6));
    QTest::keyClick(grid, Qt::Key_Delete);
    QCOMPARE(grid->GetRowCount(), 9);
    QCOMPARE(grid->GetCell(6, 6).GetText(), QString());
}

// A clear changes the grid alone: the tables are only read, so no statement
// (not even an empty transaction) goes to the server.
void TestRawGrid::clear_sends_nothing()
{
    CGridCtrl *grid = open_pane(TABLE_HISTORIC);
    QVERIFY(grid);
    const int64_t begins = session_status("Com_begin");
    const int64_t commits = session_status("Com_commit");
    QVERIFY(begins >= 0 && commits >= 0);
    const uint32_t executed = db_session().statements_executed;
    // Two cells of one row, the row keeps other texts: two entries are left.
    NMHDR header{grid, 1001, GVN_CLEARBEGIN};
    QCOMPARE(grid_notify(&header), 0L);
    QCOMPARE(clear_batch().collecting, 1);
    for (int c : {3, 5}) {
        GV_DISPINFO info;
        info.hdr = NMHDR{grid, 1001, GVN_SETTEXT};
        info.item.row = 4;
        info.item.col = c;
        info.item.strText = QStringLiteral("");
        QCOMPARE(grid_notify(&info.hdr), 0L);
    }
    QCOMPARE(clear_batch().rows, QList<int>({4}));
    QCOMPARE(clear_batch().cells.size(), 2);
    header.code = GVN_CLEAREND;
    QCOMPARE(grid_notify(&header), 0L);
    QCOMPARE(grid->GetRowCount(), 9);
    QCOMPARE(db_session().statements_executed, executed);
    QCOMPARE(session_status("Com_begin"), begins);
    QCOMPARE(session_status("Com_commit"), commits);
    QCOMPARE(clear_batch().collecting, 0);
    QVERIFY(clear_batch().cells.isEmpty());

    // A row whose every non-empty cell is cleared, plus one cell of another
    // row: the row goes, one entry is left.
    header.code = GVN_CLEARBEGIN;
    grid_notify(&header);
    for (int c = 1; c < 18; ++c) {
        if (grid->GetCell(6, c).GetText().isEmpty())
            continue;
        GV_DISPINFO info;
        info.hdr = NMHDR{grid, 1001, GVN_SETTEXT};
        info.item.row = 6;
        info.item.col = c;
        grid_notify(&info.hdr);
    }
    GV_DISPINFO other;
    other.hdr = NMHDR{grid, 1001, GVN_SETTEXT};
    other.item.row = 2;
    other.item.col = 3;
    grid_notify(&other.hdr);
    QCOMPARE(clear_batch().rows, QList<int>({6, 2}));
    header.code = GVN_CLEAREND;
    grid_notify(&header);
    QCOMPARE(grid->GetRowCount(), 8);
    QCOMPARE(session_status("Com_begin"), begins);
    QCOMPARE(session_status("Com_commit"), commits);
}

// A frame leaves the grid alone; cells asked for while another statement ran
// are read after it, from the event loop, and drawn.
void TestRawGrid::refused_cells_asked_again()
{
    const QRect rect(0, 30, 2600, 420);
    CGridCtrl *grid = open_pane(TABLE_HISTORIC, rect);
    QVERIFY(grid);
    const auto frame = [&] { raw_grid_pane(&m_element, rect.x(), rect.y(), rect.width(), rect.height()); };
    grid->RedrawNow();
    frame();
    uint32_t executed = db_session().statements_executed;
    page_release(TABLE_HISTORIC);
    frame();
    QCOMPARE(db_session().statements_executed, executed);

    QTimer::singleShot(50, grid, [grid] { grid->viewport()->repaint(); });
    QCOMPARE(db_execute("SELECT SLEEP(0.3)", nullptr, nullptr).outcome, db_outcome::done);
    executed = db_session().statements_executed;
    QVERIFY(!page_held(TABLE_HISTORIC, nullptr, nullptr));
    QTRY_VERIFY(page_held(TABLE_HISTORIC, nullptr, nullptr));
    QVERIFY(db_session().statements_executed > executed);
    QCOMPARE(grid->GetCell(1, 3).GetText(), QStringLiteral("S05"));
}

void TestRawGrid::edited_cell_shows_stored_value()
{
    CGridCtrl *grid = open_pane(TABLE_HISTORIC);
    QVERIFY(grid);
    const QString stored = grid->GetCell(2, 4).GetText();
    QVERIFY(click_cell(grid, 2, 4));
    QTest::keyClick(grid, Qt::Key_F2);
    QWidget *editor = QApplication::focusWidget();
    QVERIFY(editor && editor != grid);
    auto *line = qobject_cast<QLineEdit *>(editor);
    QVERIFY(line);
    line->selectAll();
    QTest::keyClicks(line, QStringLiteral("NEW"));
    QPointer<QLineEdit> open(line);
    QTest::keyClick(line, Qt::Key_Return);
    // The view commits and closes the editor from the event loop.
    QTRY_VERIFY(!open || !open->isVisible());
    QCOMPARE(grid->GetCell(2, 4).GetText(), stored);
    QVERIFY(clear_batch().cells.isEmpty());
    QCOMPARE(grid->GetRowCount(), 9);
}

void TestRawGrid::reentry_reads_table_afresh()
{
    CGridCtrl *grid = open_pane(TABLE_CURRENT);
    QVERIFY(grid);
    QCOMPARE(grid->GetCell(1, 3).GetText(), QStringLiteral("GLU"));
    close_pane();
    // Changed by the laboratory system while another screen was shown.
    QVERIFY(fixture_exec("UPDATE " + DB + ".reqtest_tat SET codtest='NEW' WHERE codoid='O1001'"));
    grid = open_pane(TABLE_CURRENT);
    QVERIFY(grid);
    const QString shown = grid->GetCell(1, 3).GetText();
    QVERIFY(fixture_exec("UPDATE " + DB + ".reqtest_tat SET codtest='GLU' WHERE codoid='O1001'"));
    QCOMPARE(shown, QStringLiteral("NEW"));
}

// Tables as another site may keep them: fewer or more columns, NULLs, a very
// long text, bytes that are not UTF-8.
void TestRawGrid::odd_table_contents()
{
    const QByteArray odd = "grids_odd";
    QVERIFY(fixture_exec("DROP DATABASE IF EXISTS " + odd + "; CREATE DATABASE " + odd +
                         " CHARACTER SET utf8mb4; USE " + odd +
                         "; CREATE TABLE reqtest_tat (codoid VARCHAR(20), codsid VARBINARY(20), codtest MEDIUMTEXT,"
                         " dattat0 VARCHAR(19), timdiff01 VARCHAR(16))"));
    QVERIFY(insert_rows(odd, "reqtest_tat",
                        {{"O1", QByteArray("\xff\xfe" "A", 3), QByteArray(300000, 'x'), QByteArray(), "0:15:00"},
                         {QByteArray(), "", "", "2014-06-05 10:00:00", QByteArray()}}));
    QVERIFY(connect_session(odd));
    int prompts = 0;
    set_message_box_handler([&](const QString &, unsigned) {
        ++prompts;
        return int(IDIGNORE);
    });
    set_column_range(TABLE_CURRENT, 4, "0:10:00", "0:20:00", 0);
    QElapsedTimer timer;
    timer.start();
    CGridCtrl *grid = open_pane(TABLE_CURRENT);
    QVERIFY(grid);
    QCOMPARE(grid->GetRowCount(), 3);
    QCOMPARE(grid->GetCell(1, 1).GetText(), QStringLiteral("O1"));
    QCOMPARE(grid->GetCell(1, 2).GetText(), QString(QChar(0xFFFD)) + QChar(0xFFFD) + QLatin1Char('A'));
    QCOMPARE(grid->GetCell(1, 3).GetText().size(), 300000);
    QCOMPARE(grid->GetCell(1, 5).GetText(), QStringLiteral("0:15:00"));
    QCOMPARE(grid->GetCell(1, 5).bk, COLORREF(0x0000FF));
    // NULLs and the columns the table lacks read empty.
    for (int c : {1, 5, 6, 16, 17}) {
        QVERIFY(!grid->GetCell(2, c).GetText().isNull());
        QVERIFY(grid->GetCell(2, c).GetText().isEmpty());
    }
    QCOMPARE(grid->GetCell(2, 5).bk, COLORREF(0xFFFFFF));
    grid->RedrawNow();
    qInfo("grid with a 300000-character cell: %lld ms", timer.elapsed());
    QCOMPARE(prompts, 0);
    close_pane();
    set_message_box_handler({});
    QVERIFY(connect_session(DB));
}

QUORVEL_TEST_MAIN(TestRawGrid)
#include "test_rawgrid.moc"
