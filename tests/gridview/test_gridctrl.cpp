/*
 * Drives a CGridCtrl with simulated mouse and key input and with direct calls, then checks the
 * widget's state and the notifications it sent to its parent window. A Receiver plays that parent:
 * it logs the notifications and supplies the texts of virtual grids, while normal grids hold their
 * own. init() makes a new Receiver before each test run, virtual_grid() and normal_grid() put a
 * grid inside it, and cleanup() deletes both. The sort key, set through set_sort_key() and read
 * through sort_key(), lives outside the grids, so init() sets it back to 0. Because painting also
 * produces notifications, tests clear the log right before the action they measure.
 */
#include "db/rowcache.h"
#include "gridview/gridctrl.h"
#include "tests/support/testsupport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QToolTip>

#include <malloc.h>

namespace {

// One logged notification. Row and column stay -1 for codes whose handler reads no cell, but a
// click beside the cells also reports -1, so the code is needed to tell these apart. The text is
// filled for GVN_SETTEXT only.
struct Note {
    int code = 0;
    int row = -1;
    int col = -1;
    QString text;
};

// A parent window that records every notification and answers display
// requests with "row,col" (or a text set for the cell).
class Receiver : public QWidget, public NotifyReceiver {
public:
    // In order of arrival, and mixed with the requests that a repaint causes; clear it just before
    // the step under test when counts matter.
    QList<Note> notes;
    // Keys are (grid row, grid column) with the fixed cells counted, so (0, 2) is the header of
    // grid column 2 and (3, 0) is the label of row 3.
    QHash<QPair<int, int>, QString> texts;
    QSet<int> emptyRows;
    // The answer to GVN_BEGINLABELEDIT. The tests use 0 to let an edit start and -1 to refuse it.
    long beginResult = 0;
    // The answer to GVN_ENDLABELEDIT. Both 1 and 0 accept the new text; -1 rejects it.
    long endResult = 1;
    bool badPrefill = false; // a display request not prefilled with defaults
    // A copy of the latest cache hint, so its range can still be checked after the call that sent
    // it has returned. A later hint overwrites it.
    GV_CACHEHINT lastHint;

    // The header is cast to the larger structure that belongs to its code, which holds only while
    // that structure begins with its NMHDR. The result starts at 0 and is changed just by the
    // codes that need another answer; the return value is true even for codes without a case of
    // their own.
    bool OnNotify(int, NMHDR *header, long *result) override
    {
        Note note;
        note.code = header->code;
        *result = 0;
        switch (header->code) {
        case GVN_GETDISPINFO: {
            auto *info = reinterpret_cast<GV_DISPINFO *>(header);
            note.row = info->item.row;
            note.col = info->item.col;
            // The text must arrive empty but not null, which QString treats as two states:
            // QString() is null, an empty literal is not. The flag is sticky, so one bad request
            // anywhere in a test makes cleanup() fail.
            if (info->item.crBkClr != CLR_DEFAULT || info->item.crFgClr != CLR_DEFAULT ||
                !info->item.strText.isEmpty() || info->item.strText.isNull())
                badPrefill = true;
            const auto key = qMakePair(info->item.row, info->item.col);
            // A text set for the cell wins over an emptied row, and the default comes last:
            // without an entry, row 2 and column 3 give "2,3". Tests can therefore tell from the
            // text alone which cell the grid asked for.
            if (texts.contains(key))
                info->item.strText = texts.value(key);
            else if (emptyRows.contains(info->item.row))
                info->item.strText = QString();
            else
                info->item.strText = QStringLiteral("%1,%2").arg(info->item.row).arg(info->item.col);
            // One fixed cell, (2, 3), gets colours. A COLORREF keeps red in its low byte, so
            // 0x0000FF is red and should reach the view as QColor(255, 0, 0).
            if (info->item.row == 2 && info->item.col == 3) {
                info->item.crBkClr = 0x0000FF;
                info->item.crFgClr = 0xFFFFFF;
            }
            *result = 1;
            break;
        }
        // The new text goes into the log only, never into texts. A later display request gets the
        // same answer as before the edit, which lets a test prove that a virtual grid keeps
        // nothing itself.
        case GVN_SETTEXT: {
            auto *info = reinterpret_cast<GV_DISPINFO *>(header);
            note.row = info->item.row;
            note.col = info->item.col;
            note.text = info->item.strText;
            break;
        }
        case GVN_ODCACHEHINT:
            lastHint = *reinterpret_cast<GV_CACHEHINT *>(header);
            *result = 1;
            break;
        case GVN_BEGINLABELEDIT:
        case GVN_ENDLABELEDIT:
        case NM_CLICK:
        case NM_DBLCLK:
        case NM_RETURN:
        case NM_RCLICK: {
            auto *nm = reinterpret_cast<NM_GRIDVIEW *>(header);
            note.row = nm->iRow;
            note.col = nm->iColumn;
            if (header->code == GVN_BEGINLABELEDIT)
                *result = beginResult;
            else if (header->code == GVN_ENDLABELEDIT)
                *result = endResult;
            break;
        }
        default:
            break;
        }
        // Codes without a case, such as GVN_CLEARBEGIN and GVN_CLEAREND, are logged as well, so
        // the order of a whole clearing run can be checked.
        notes.append(note);
        return true;
    }

    // Keeps the order of arrival: of(GVN_SETTEXT)[1] is the second text that was set. The result
    // is a copy and does not change when notes grows or is cleared.
    QList<Note> of(int code) const
    {
        QList<Note> out;
        for (const Note &n : notes)
            if (n.code == code)
                out.append(n);
        return out;
    }
    // Codes in order, display requests, left and double clicks left out.
    QList<int> flow() const
    {
        // Cache hints are dropped too, since drawing and measuring may send them at moments an
        // edit test does not control. NM_RCLICK and NM_RETURN stay in.
        QList<int> out;
        for (const Note &n : notes)
            if (n.code != GVN_GETDISPINFO && n.code != GVN_ODCACHEHINT && n.code != NM_CLICK && n.code != NM_DBLCLK)
                out.append(n.code);
        return out;
    }
};

// Clicks the grid cell (fixed ones included) through the child widget under it.
void click_cell(CGridCtrl *grid, int row, int col, Qt::MouseButton button = Qt::LeftButton, bool twice = false)
{
    // CellRect() answers in the grid's own coordinates, while the event has to go to the child
    // that shows the cell, the viewport or one of the headers. Hence the lookup with childAt() and
    // the mapping of the point into that child. The cell must be scrolled into view first, or the
    // point finds no child or a different one.
    const QRect rect = grid->CellRect(row, col);
    QVERIFY2(!rect.isEmpty(), "no such cell");
    const QPoint p = rect.center();
    QWidget *target = grid->childAt(p);
    QVERIFY(target);
    const QPoint local = target->mapFrom(grid, p);
    // A widget double click arrives as press, release, then the double click.
    QTest::mouseClick(target, button, Qt::NoModifier, local);
    if (twice)
        QTest::mouseDClick(target, button, Qt::NoModifier, local);
}

} // namespace

// A slot whose name ends in _data supplies the rows for the slot of the same name, which then runs
// once per row. init() and cleanup() run around each of these runs, so no grid or log carries over
// from one row to the next.
class TestGridCtrl : public QObject {
    Q_OBJECT

    Receiver *parent = nullptr;

    // The raw-data grid as the system sets it up.
    CGridCtrl *virtual_grid(int rows, int cols = 18)
    {
        // The order of calls matters: SetVirtualMode() sets both counts to 0 and turns editing
        // off, so counts and SetEditable() come after it. The row count includes the header row
        // and the column count the label column: 11 rows are 10 data rows. The grid becomes a
        // child of the Receiver, which deletes it.
        auto *grid = new CGridCtrl(1, 1, 1, 0);
        grid->Create(QRect(10, 10, 560, 300), parent, 1001);
        // Lets a click on a column header reach the shared sort key; sort_key() is how the tests
        // see the chosen column and direction.
        QObject::connect(grid, &CGridCtrl::sortKeyChanged, set_sort_key);
        grid->SetVirtualMode(true);
        grid->SetRowCount(rows);
        grid->SetColumnCount(cols);
        grid->SetFixedRowCount(1);
        grid->SetFixedColumnCount(1);
        grid->SetAutoSizeStyle(GVS_BOTH);
        grid->SetEditable(true);
        grid->SetSingleRowSelection(true);
        grid->SetHeaderSort(true);
        grid->SetFixedRowSelection(true);
        return grid;
    }

    // A result grid: normal mode, texts stored.
    CGridCtrl *normal_grid(int rows, int cols)
    {
        // Built with its final counts, one fixed row and one fixed column, and without the
        // selection and header sort settings of virtual_grid(). Tests that depend on those set
        // them themselves.
        auto *grid = new CGridCtrl(rows, cols, 1, 1);
        grid->Create(QRect(10, 10, 560, 300), parent, 1003);
        QObject::connect(grid, &CGridCtrl::sortKeyChanged, set_sort_key);
        return grid;
    }

private slots:
    void init()
    {
        // The window must be exposed before a test starts, since the clicks, paints and visibility
        // checks rely on a window that is really shown.
        parent = new Receiver;
        parent->resize(600, 400);
        parent->show();
        QVERIFY(QTest::qWaitForWindowExposed(parent));
        set_sort_key(0);
    }
    void cleanup()
    {
        // The flag is copied out before the Receiver goes away. The check comes last because a
        // failing QVERIFY returns at once and would skip the delete and the reset of the pointer.
        const bool badPrefill = parent->badPrefill;
        delete parent;
        parent = nullptr;
        QVERIFY(!badPrefill);
    }

    void shape_of_raw_grid()
    {
        CGridCtrl *grid = virtual_grid(1001);
        QVERIFY(grid->GetVirtualMode());
        QCOMPARE(grid->GetRowCount(), 1001);
        QCOMPARE(grid->GetColumnCount(), 18);
        QCOMPARE(grid->GetFixedRowCount(), 1);
        QCOMPARE(grid->GetFixedColumnCount(), 1);
        QCOMPARE(grid->GetDlgCtrlID(), 1001);
        QCOMPARE(grid->parentWidget(), parent);
        QCOMPARE(grid->geometry(), QRect(10, 10, 560, 300));
        QVERIFY(grid->isVisible());
        // Grid coordinates count the fixed cells and the model does not: 1001 rows and 18 columns
        // become 1000 and 17. With one fixed row and one fixed column, grid cell (r, c) is model
        // index (r - 1, c - 1), a shift used throughout these tests.
        QCOMPARE(grid->model()->rowCount(), 1000);
        QCOMPARE(grid->model()->columnCount(), 17);
        QVERIFY(grid->IsEditable());
    }

    void virtual_mode_empties_and_locks()
    {
        CGridCtrl *grid = normal_grid(5, 4);
        grid->SetItemText(1, 1, QStringLiteral("x"));
        grid->SetFixedRowSelection(true);
        grid->SetVirtualMode(true);
        QCOMPARE(grid->GetRowCount(), 0);
        QCOMPARE(grid->GetColumnCount(), 0);
        QVERIFY(!grid->IsEditable());
        grid->SetRowCount(3);
        grid->SetColumnCount(3);
        parent->notes.clear();
        // The stored "x" is gone after the switch. Reading one cell costs exactly one display
        // request, and its answer comes from the Receiver.
        QCOMPARE(grid->GetItemText(1, 1), QStringLiteral("1,1"));
        QCOMPARE(parent->of(GVN_GETDISPINFO).size(), 1);
        // Colours of a virtual grid come with the parent's answer, so setting one on the grid is
        // refused.
        QVERIFY(!grid->SetItemBkColour(1, 1, 0x0000FF));
    }

    void only_visible_cells_are_asked_data()
    {
        QTest::addColumn<int>("scrollTo");
        QTest::newRow("top") << 0;
        QTest::newRow("middle") << 500000;
        // The scroll bar clamps its value to the maximum, so asking for 1000000 ends on the last
        // page.
        QTest::newRow("end") << 1000000;
    }
    void only_visible_cells_are_asked()
    {
        QFETCH(int, scrollTo);
        CGridCtrl *grid = virtual_grid(1000001);
        grid->AutoSize();
        // The events still pending from sizing and scrolling are handled before the log is
        // cleared, so that the counts below belong to the one paint made by grab().
        grid->verticalScrollBar()->setValue(scrollTo);
        QCoreApplication::processEvents();
        parent->notes.clear();
        grid->grab();

        // rowAt() gives model rows, hence the + 1 to get grid rows. It returns -1 when the
        // viewport reaches below the last row; the last model row then stands in, here 999999,
        // which is grid row 1000000.
        const int first = grid->rowAt(0) + 1;
        int last = grid->rowAt(grid->viewport()->height() - 1);
        last = (last < 0 ? grid->model()->rowCount() - 1 : last) + 1;
        QVERIFY(first >= 1 && last >= first);
        const QList<Note> asked = parent->of(GVN_GETDISPINFO);
        QVERIFY(!asked.isEmpty());
        const int visibleRows = last - first + 1;
        // The limit is the rows in view plus the header row, times 18 columns: with 10 rows in
        // view, at most 11 * 18 = 198 requests. Any per-row work over the whole grid would break
        // it at once.
        QVERIFY2(asked.size() <= (visibleRows + 1) * 18,
                 qPrintable(QStringLiteral("%1 requests for %2 rows").arg(asked.size()).arg(visibleRows)));
        QSet<QPair<int, int>> seen;
        bool header = false, rowNumber = false;
        for (const Note &n : asked) {
            QVERIFY2(n.row == 0 || (n.row >= first && n.row <= last),
                     qPrintable(QStringLiteral("row %1 outside %2..%3").arg(n.row).arg(first).arg(last)));
            QVERIFY2(!seen.contains(qMakePair(n.row, n.col)), "cell asked twice in one paint");
            seen.insert(qMakePair(n.row, n.col));
            // The corner (0, 0) counts for neither flag; a column caption and a row label must
            // each have been asked for.
            header |= n.row == 0 && n.col >= 1;
            rowNumber |= n.row >= first && n.col == 0;
        }
        QVERIFY(header);
        QVERIFY(rowNumber);

        // A second paint asks again; RedrawNow() redraws every part at once.
        parent->notes.clear();
        // An equal count shows that answers are not kept between paints, so changed data appears
        // at the next one. RedrawNow() has to paint before it returns, as no events are processed
        // between the call and the check.
        grid->grab();
        QCOMPARE(parent->of(GVN_GETDISPINFO).size(), asked.size());
        parent->notes.clear();
        grid->RedrawNow();
        QCOMPARE(parent->of(GVN_GETDISPINFO).size(), asked.size());
    }

    void autosize_measures_first_hundred_rows()
    {
        CGridCtrl *grid = virtual_grid(1000001);
        const QString wide = QStringLiteral("a rather long value that widens its column");
        // Row 50 lies within the first hundred data rows, row 150 beyond them. The text in row 150
        // is twice as long, so the width of its column shows whether that row was measured.
        parent->texts.insert(qMakePair(50, 4), wide);
        parent->texts.insert(qMakePair(150, 6), wide + wide);
        parent->notes.clear();
        grid->AutoSize();

        QVERIFY(!parent->notes.isEmpty());
        // The hint has to come before the first display request; only then can a parent fetch the
        // range in one go before it is asked for single cells.
        QCOMPARE(parent->notes.first().code, GVN_ODCACHEHINT);
        QCOMPARE(parent->of(GVN_ODCACHEHINT).size(), 1);
        QCOMPARE(parent->lastHint.minRow, 0);
        // Rows 0 to 100 are the header row and 100 data rows, 101 in all.
        QCOMPARE(parent->lastHint.maxRow, 100);
        QCOMPARE(parent->lastHint.minCol, 0);
        QCOMPARE(parent->lastHint.maxCol, 17);
        const QList<Note> asked = parent->of(GVN_GETDISPINFO);
        int maxRow = 0;
        for (const Note &n : asked)
            maxRow = std::max(maxRow, n.row);
        QVERIFY2(maxRow <= 100, qPrintable(QString::number(maxRow)));
        // One request per measured cell, 101 * 18 = 1818, plus one more row's worth of 18, makes
        // 1836.
        QVERIFY2(asked.size() <= 101 * 18 + 18, qPrintable(QString::number(asked.size())));

        const int textWidth = grid->fontMetrics().horizontalAdvance(wide);
        // Sections are numbered like model columns: section 3 is grid column 4 with the long text
        // in row 50, and section 5 is grid column 6, which must stay narrower than even the single
        // text.
        QVERIFY(grid->horizontalHeader()->sectionSize(3) >= textWidth);
        QVERIFY(grid->horizontalHeader()->sectionSize(5) < textWidth);
        // Every row has the one height, the measured ones and the rest.
        QVERIFY(grid->rowHeight(1) >= grid->verticalHeader()->defaultSectionSize());
        QCOMPARE(grid->rowHeight(500000), grid->rowHeight(1));
    }

    // Five million rows cost the grid nothing per row: the row labels are
    // drawn for the rows in view, the scroll extent and the places of rows
    // are computed, and a label far down still answers clicks and keys.
    void millions_of_rows_hold_nothing_per_row()
    {
        constexpr int ROWS = 5000001; // the header row and 5,000,000 data rows
        // uordblks is the number of bytes the process currently has allocated from malloc. The
        // limit of 1 MiB for 5,000,001 rows is about 0.2 bytes per row, so storing a single byte
        // for each row would already fail. Comparing with before + 1 MiB avoids an unsigned
        // subtraction that wraps when less memory is in use afterwards.
        const size_t before = mallinfo2().uordblks;
        CGridCtrl *grid = virtual_grid(ROWS);
        const size_t after = mallinfo2().uordblks;
        QVERIFY2(after < before + 1024 * 1024, qPrintable(QStringLiteral("%1 bytes").arg(after - before)));
        // The header widget must not be told of the rows, since a QHeaderView keeps data for its
        // sections. Labels are therefore checked through display requests and CellRect(), not
        // through header sections.
        QCOMPARE(grid->verticalHeader()->count(), 0);
        grid->AutoSize();
        QCoreApplication::processEvents();

        QScrollBar *bar = grid->verticalScrollBar();
        const int height = grid->rowHeight(1);
        // The whole rows that fit, rounded down. The bar counts in rows and its value is the top
        // row, so if 11 rows fit, the maximum is 5,000,000 - 11 = 4,999,989.
        const int fit = grid->viewport()->height() / height;
        QCOMPARE(bar->maximum(), ROWS - 1 - fit);
        bar->setValue(bar->maximum());
        QCoreApplication::processEvents();
        parent->notes.clear();
        grid->grab();
        // The labels drawn on the last page, gathered as grid rows. The lower bound below leaves
        // room for two rows more than those that fit fully.
        QSet<int> labels;
        for (const Note &n : parent->of(GVN_GETDISPINFO))
            if (n.col == 0 && n.row > 0)
                labels.insert(n.row);
        QVERIFY(labels.contains(ROWS - 1));
        for (int row : labels)
            QVERIFY2(row > ROWS - 1 - fit - 2, qPrintable(QString::number(row)));
        // Position and row must be inverse even at the far end, where a pixel offset computed for
        // the whole grid would be largest. ROWS - 2 is the last model row.
        QCOMPARE(grid->rowAt(grid->rowViewportPosition(ROWS - 2)), ROWS - 2);

        // The last row's label: in the row header, and a click there selects the row.
        const QRect label = grid->CellRect(ROWS - 1, 0);
        QVERIFY(grid->verticalHeader()->geometry().contains(label.center()));
        QCOMPARE(grid->CellAt(label.center()), QPoint(ROWS - 1, 0));
        parent->notes.clear();
        click_cell(grid, ROWS - 1, 0);
        const QList<Note> clicks = parent->of(NM_CLICK);
        QCOMPARE(clicks.size(), 1);
        QCOMPARE(clicks[0].row, ROWS - 1);
        QVERIFY(grid->selectionModel()->isRowSelected(ROWS - 2, QModelIndex()));
        QCOMPARE(grid->SelectedRowSpan(), 1);

        // Ctrl+Home and Ctrl+End move between the ends.
        QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(bar->value(), 0);
        QCOMPARE(grid->currentIndex().row(), 0);
        QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(grid->currentIndex().row(), ROWS - 2);
        QCOMPARE(bar->value(), bar->maximum());
        // One page is the number of whole rows that fit, so the current row moves up by exactly
        // that many.
        QTest::keyClick(grid, Qt::Key_PageUp);
        QCOMPARE(grid->currentIndex().row(), ROWS - 2 - fit);
    }

    void autosize_small_grid_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("cols");
        // The edge cases of the measured range: no data row at all, fewer rows than the limit, and
        // exactly the limit of 101 rows with the header.
        QTest::newRow("header only") << 1 << 18;
        QTest::newRow("three data rows") << 4 << 3;
        QTest::newRow("exactly 101 rows") << 101 << 2;
    }
    void autosize_small_grid()
    {
        QFETCH(int, rows);
        QFETCH(int, cols);
        CGridCtrl *grid = virtual_grid(rows, cols);
        parent->notes.clear();
        grid->AutoSize();
        QCOMPARE(parent->of(GVN_ODCACHEHINT).size(), 1);
        // The hint is cut to the rows that exist. With 4 rows and 3 columns it ends at row 3 and
        // column 2, and with the header alone it covers row 0 only.
        QCOMPARE(parent->lastHint.maxRow, rows - 1);
        QCOMPARE(parent->lastHint.maxCol, cols - 1);
        QSet<QPair<int, int>> cells;
        for (const Note &n : parent->of(GVN_GETDISPINFO)) {
            QVERIFY(n.row >= 0 && n.row < rows && n.col >= 0 && n.col < cols);
            cells.insert(qMakePair(n.row, n.col));
        }
        // Collecting the requests in a set allows a cell to be asked for twice but requires each
        // one at least once: 4 rows of 3 columns give 12 entries.
        QCOMPARE(cells.size(), rows * cols);
        parent->notes.clear();
        // Three data rows leave part of the viewport blank, and painting that part must not ask
        // for rows past the end.
        grid->grab();
        for (const Note &n : parent->of(GVN_GETDISPINFO))
            QVERIFY(n.row < rows);
    }

    // A column's meaning is its header's tooltip; without one, a header shows
    // its full text there only when it is clipped.
    void header_tooltips()
    {
        CGridCtrl *grid = virtual_grid(11);
        // The setter counts grid columns and headerData() counts sections, so column 2 is section
        // 1. Setting an empty text takes the tip away again, and the model then answers with a
        // null value.
        grid->SetColumnToolTip(2, QStringLiteral("codoid - order (request) code"));
        QCOMPARE(grid->model()->headerData(1, Qt::Horizontal, Qt::ToolTipRole).toString(),
                 QStringLiteral("codoid - order (request) code"));
        QVERIFY(grid->model()->headerData(2, Qt::Horizontal, Qt::ToolTipRole).isNull());
        grid->SetColumnToolTip(2, QString());
        QVERIFY(grid->model()->headerData(1, Qt::Horizontal, Qt::ToolTipRole).isNull());
    }

    void header_texts_come_from_requests()
    {
        CGridCtrl *grid = virtual_grid(11);
        parent->texts.insert(qMakePair(0, 0), QString());
        parent->texts.insert(qMakePair(0, 2), QStringLiteral("codoid"));
        // Each expected text follows from the shift by one: section 1 is grid column 2, section 4
        // is column 5 ("0,5"), vertical section 6 is row 7 ("7,0"), and model index (1, 2) is cell
        // (2, 3).
        QCOMPARE(grid->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("codoid"));
        QCOMPARE(grid->model()->headerData(4, Qt::Horizontal).toString(), QStringLiteral("0,5"));
        QCOMPARE(grid->model()->headerData(6, Qt::Vertical).toString(), QStringLiteral("7,0"));
        QCOMPARE(grid->model()->data(grid->model()->index(1, 2)).toString(), QStringLiteral("2,3"));
        QCOMPARE(grid->GetItemText(0, 0), QString());
        const QList<Note> asked = parent->of(GVN_GETDISPINFO);
        QVERIFY(!asked.isEmpty());
        // Colours answered by the parent reach the view.
        QCOMPARE(grid->model()->data(grid->model()->index(1, 2), Qt::BackgroundRole).value<QBrush>().color(),
                 QColor(255, 0, 0));
        QCOMPARE(grid->model()->data(grid->model()->index(1, 2), Qt::ForegroundRole).value<QBrush>().color(),
                 QColor(255, 255, 255));
        // A neighbour without its own colour gives an invalid variant instead of some default
        // brush, which leaves the choice of colour to the view.
        QVERIFY(!grid->model()->data(grid->model()->index(1, 1), Qt::BackgroundRole).isValid());
        const CGridCell cell = grid->GetCell(2, 3);
        QCOMPARE(cell.bk, COLORREF(0x0000FF));
        QCOMPARE(cell.fg, COLORREF(0xFFFFFF));
    }

    void percent_text_shown_as_stored()
    {
        // The text holds sequences that both printf-style formatting and QString::arg() would
        // replace. It must pass unchanged through the virtual path and the stored one, so cell
        // texts may never serve as format strings.
        const QString text = QStringLiteral("50% of %s %d %1");
        CGridCtrl *grid = virtual_grid(5);
        parent->texts.insert(qMakePair(1, 1), text);
        QCOMPARE(grid->model()->data(grid->model()->index(0, 0)).toString(), text);
        QCOMPARE(grid->GetCell(1, 1).GetText(), text);
        grid->grab();

        CGridCtrl *normal = normal_grid(3, 3);
        normal->SetItemText(1, 1, text);
        QCOMPARE(normal->GetItemText(1, 1), text);
        QCOMPARE(normal->model()->data(normal->model()->index(0, 0)).toString(), text);
    }

    void header_click_sorts_data()
    {
        QTest::addColumn<QList<int>>("clicks");
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<bool>("ascending");
        // The second list holds the expected shared key after each click. Its size is the grid
        // column and its sign the direction: 3 is ascending and -3 descending on column 3.
        QTest::newRow("first click") << QList<int>{3} << QList<int>{3} << true;
        QTest::newRow("second click") << QList<int>{3, 3} << QList<int>{3, -3} << false;
        QTest::newRow("third click") << QList<int>{3, 3, 3} << QList<int>{3, -3, 3} << true;
        QTest::newRow("other column") << QList<int>{3, 3, 5} << QList<int>{3, -3, 5} << true;
        // Key 0 has no sign, so it is the same in both directions. The second click on the corner
        // still turns the direction round, which shows only in GetSortAscending() being false.
        QTest::newRow("corner") << QList<int>{3, 0, 0} << QList<int>{3, 0, 0} << false;
        QTest::newRow("last column") << QList<int>{17} << QList<int>{17} << true;
    }
    void header_click_sorts()
    {
        QFETCH(QList<int>, clicks);
        QFETCH(QList<int>, keys);
        QFETCH(bool, ascending);
        CGridCtrl *grid = virtual_grid(101);
        grid->AutoSize();
        for (qsizetype i = 0; i < clicks.size(); ++i) {
            // Scrolls back to a data cell and selects it, so that the header click has a selection
            // to clear. The next scroll brings the clicked column into view, because click_cell()
            // cannot reach a header that is out of sight.
            grid->scrollTo(grid->model()->index(3, 0));
            click_cell(grid, 4, 2);
            if (clicks[i] >= 1)
                grid->scrollTo(grid->model()->index(3, clicks[i] - 1));
            QVERIFY(grid->selectionModel()->hasSelection());
            click_cell(grid, 0, clicks[i]);
            QCOMPARE(sort_key(), keys[i]);
            QCOMPARE(grid->GetSortColumn(), clicks[i]);
            QVERIFY(!grid->selectionModel()->hasSelection());
            QVERIFY(!grid->selectionModel()->currentIndex().isValid());
        }
        QCOMPARE(grid->GetSortAscending(), ascending);
        const int last = clicks.last();
        QHeaderView *header = grid->horizontalHeader();
        // The grid reports the sort column in grid numbers, the header its indicator in sections,
        // one less. The corner has no section, so after a click there the indicator must be off.
        if (last >= 1) {
            QVERIFY(header->isSortIndicatorShown());
            QCOMPARE(header->sortIndicatorSection(), last - 1);
        } else {
            QVERIFY(header->sortIndicatorSection() < 0 || !header->isSortIndicatorShown());
        }
    }

    void sort_without_header_sort_does_nothing()
    {
        CGridCtrl *grid = virtual_grid(11);
        grid->SetHeaderSort(false);
        // A value other than the starting 0 makes a reset of the key visible as well as a change.
        // A sort column of -1 stands for a grid that has not been sorted.
        set_sort_key(7);
        click_cell(grid, 0, 3);
        QCOMPARE(sort_key(), 7);
        QCOMPARE(grid->GetSortColumn(), -1);
        // Fixed row selection then selects the column.
        QCOMPARE(grid->selectionModel()->selectedIndexes().size(), 0); // single-row mode
        // Whole columns are selected only with single-row selection off and fixed row selection
        // on. The steps try the settings in turn: with single-row mode on, or with fixed row
        // selection off, the click selects nothing.
        grid->SetSingleRowSelection(false);
        grid->SetFixedRowSelection(false);
        click_cell(grid, 0, 3);
        QVERIFY(!grid->selectionModel()->hasSelection());
        grid->SetFixedRowSelection(true);
        click_cell(grid, 0, 3);
        QVERIFY(grid->selectionModel()->isColumnSelected(2, QModelIndex()));
    }

    void sort_items_beyond_columns_keeps_key()
    {
        CGridCtrl *grid = virtual_grid(11);
        set_sort_key(4);
        // Columns run from 0 to 17, so 18 is one past the end. The call still returns true and is
        // remembered as the sort column, but the shared key keeps its 4; the valid column 6 then
        // gives -6.
        QVERIFY(grid->SortItems(18, true));
        QCOMPARE(sort_key(), 4);
        QCOMPARE(grid->GetSortColumn(), 18);
        QVERIFY(grid->SortItems(6, false));
        QCOMPARE(sort_key(), -6);
    }

    // Normal mode with a sort key function: the rows themselves move, colours
    // and row labels with them; cells without a valid key stay last.
    void sort_rows_by_key_data()
    {
        QTest::addColumn<bool>("ascending");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("ascending") << true << QStringList{"r9", "r10", "r100", "ra", "rb"};
        // Only the rows with a valid key turn round. The rows "ra" and "rb" stay at the end in the
        // same order.
        QTest::newRow("descending") << false << QStringList{"r100", "r10", "r9", "ra", "rb"};
    }
    void sort_rows_by_key()
    {
        QFETCH(bool, ascending);
        QFETCH(QStringList, order);
        CGridCtrl *grid = normal_grid(6, 3);
        // Column 2 holds numbers (not in text order); "b" and "a" are not
        // numbers and go last by text in both directions.
        const QStringList values{"10", "9", "b", "a", "100"};
        for (int r = 1; r <= 5; ++r) {
            // The label repeats the row's value, so the order of the labels afterwards shows that
            // whole rows moved, not just the cells of the sorted column.
            grid->SetItemText(r, 0, QStringLiteral("r") + values[r - 1]);
            grid->SetItemText(r, 2, values[r - 1]);
        }
        grid->SetItemBkColour(5, 2, 0x0000FF);
        // toLongLong() sets valid to false for "a" and "b" and returns 0, so the number must not
        // be used unless valid is true; the text then decides the order.
        grid->SetSortKeyFunction([](const CGridCell &cell, int) {
            CGridSortKey key;
            key.text = cell.text;
            key.number = cell.text.toLongLong(&key.valid);
            return key;
        });
        set_sort_key(3);
        QVERIFY(grid->SortItems(2, ascending));
        QCOMPARE(sort_key(), 3); // the raw grids' key is not theirs
        QStringList labels;
        for (int r = 1; r <= 5; ++r)
            labels << grid->GetItemText(r, 0);
        QCOMPARE(labels, order);
        // Where the coloured row should end up: "r100" is third when ascending, so grid row 3, and
        // first when descending, so grid row 1.
        const int red = int(order.indexOf("r100")) + 1;
        QCOMPARE(grid->GetItemBkColour(red, 2), COLORREF(0x0000FF));
        QCOMPARE(grid->GetItemText(red, 2), QStringLiteral("100"));

        // A row added later takes its place at the next Resort.
        grid->SetRowCount(7);
        grid->SetItemText(6, 0, QStringLiteral("r50"));
        grid->SetItemText(6, 2, QStringLiteral("50"));
        grid->Resort();
        QCOMPARE(grid->GetItemText(ascending ? 3 : 2, 0), QStringLiteral("r50"));
    }

    // Rows with a text in the sort-last column come after the others in
    // both directions, each group in the sort's order.
    void sort_last_column_data()
    {
        QTest::addColumn<bool>("ascending");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("ascending") << true << QStringList{"r1", "r5", "r9", "x2", "x7"};
        QTest::newRow("descending") << false << QStringList{"r9", "r5", "r1", "x7", "x2"};
    }
    void sort_last_column()
    {
        QFETCH(bool, ascending);
        QFETCH(QStringList, order);
        CGridCtrl *grid = normal_grid(6, 3);
        const QStringList labels{"x7", "r5", "r1", "x2", "r9"};
        for (int r = 1; r <= 5; ++r) {
            // The digit of the label is also the sort value in column 1, and rows marked x get a
            // text in column 2. Ascending, x2 would stand between r1 and r5 by number alone, but
            // has to wait until after r9.
            grid->SetItemText(r, 0, labels[r - 1]);
            grid->SetItemText(r, 1, labels[r - 1].mid(1));
            if (labels[r - 1].startsWith(QLatin1Char('x')))
                grid->SetItemText(r, 2, QStringLiteral("last"));
        }
        grid->SetSortKeyFunction([](const CGridCell &cell, int) {
            CGridSortKey key;
            key.text = cell.text;
            key.number = cell.text.toLongLong(&key.valid);
            return key;
        });
        grid->SetSortLastColumn(2);
        QVERIFY(grid->SortItems(1, ascending));
        QStringList sorted;
        for (int r = 1; r <= 5; ++r)
            sorted << grid->GetItemText(r, 0);
        QCOMPARE(sorted, order);
        // Without it, one order of all rows.
        grid->SetSortLastColumn(-1);
        grid->Resort();
        QCOMPARE(grid->GetItemText(ascending ? 5 : 1, 0), QStringLiteral("r9"));
    }

    void right_click_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("col");
        QTest::newRow("header cell") << 0 << 6;
        QTest::newRow("data cell") << 3 << 2;
        QTest::newRow("row number") << 4 << 0;
        QTest::newRow("corner") << 0 << 0;
    }
    void right_click()
    {
        QFETCH(int, row);
        QFETCH(int, col);
        CGridCtrl *grid = virtual_grid(11);
        grid->AutoSize();
        parent->notes.clear();
        // The header and the corner also send their cell, with row 0 or column 0, and a right
        // click there must leave the sort key alone.
        click_cell(grid, row, col, Qt::RightButton);
        const QList<Note> clicks = parent->of(NM_RCLICK);
        QCOMPARE(clicks.size(), 1);
        QCOMPARE(clicks[0].row, row);
        QCOMPARE(clicks[0].col, col);
        QCOMPARE(sort_key(), 0);
    }

    // A left click on a data cell or a row label names its cell; one on the
    // header sorts and names nothing.
    void left_click_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("col");
        QTest::addColumn<int>("clicks");
        QTest::newRow("data cell") << 3 << 2 << 1;
        QTest::newRow("row number") << 4 << 0 << 1;
        QTest::newRow("header cell") << 0 << 6 << 0;
    }
    void left_click()
    {
        QFETCH(int, row);
        QFETCH(int, col);
        QFETCH(int, clicks);
        CGridCtrl *grid = virtual_grid(11);
        grid->AutoSize();
        parent->notes.clear();
        click_cell(grid, row, col, Qt::LeftButton);
        const QList<Note> got = parent->of(NM_CLICK);
        QCOMPARE(got.size(), clicks);
        if (clicks) {
            QCOMPARE(got[0].row, row);
            QCOMPARE(got[0].col, col);
        }
        QVERIFY(parent->of(NM_RCLICK).isEmpty());
        // The header row of the table has sorted by column 6 and so changed the shared key.
        set_sort_key(0);
    }

    // A double click names its cell or row label, Enter the current cell; on
    // an editable grid the double click is the editor's alone.
    void double_click_and_enter_data()
    {
        QTest::addColumn<bool>("editable");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("col");
        QTest::addColumn<int>("doubles");
        QTest::newRow("data cell") << false << 3 << 2 << 1;
        QTest::newRow("row label") << false << 4 << 0 << 1;
        QTest::newRow("editable grid") << true << 3 << 2 << 0;
    }
    void double_click_and_enter()
    {
        QFETCH(bool, editable);
        QFETCH(int, row);
        QFETCH(int, col);
        QFETCH(int, doubles);
        CGridCtrl *grid = normal_grid(6, 4);
        grid->SetEditable(editable);
        parent->notes.clear();
        // An editable grid must not send NM_DBLCLK, or one gesture would both open the editor and
        // trigger the parent's own action.
        click_cell(grid, row, col, Qt::LeftButton, true);
        const QList<Note> got = parent->of(NM_DBLCLK);
        QCOMPARE(got.size(), doubles);
        if (doubles) {
            QCOMPARE(got[0].row, row);
            QCOMPARE(got[0].col, col);
        }
        if (editable)
            return;
        // A plain click makes (2, 3) the current cell; Enter takes its row and column from there,
        // not from the earlier double click.
        click_cell(grid, 2, 3);
        QTest::keyClick(grid, Qt::Key_Return);
        const QList<Note> enter = parent->of(NM_RETURN);
        QCOMPARE(enter.size(), 1);
        QCOMPARE(enter[0].row, 2);
        QCOMPARE(enter[0].col, 3);
    }

    // A block by Shift+click, Shift+arrows or Ctrl+A; Ctrl+C copies it as
    // tab-separated lines (with the column names for whole columns).
    void copy_block_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("copied");
        const QString block = QStringLiteral("a1\tb1\na2\tb2\n");
        QTest::newRow("Shift+click") << "click" << block;
        QTest::newRow("Shift+arrows") << "arrows" << block;
        // Ctrl+A takes in whole columns, so the captions "A" and "B" come first. The 2 x 2 block
        // covers only part of its columns and is copied without them.
        QTest::newRow("Ctrl+A") << "all" << QStringLiteral("A\tB\na1\tb1\na2\tb2\na3\tb3\n");
    }
    void copy_block()
    {
        QFETCH(QString, how);
        QFETCH(QString, copied);
        CGridCtrl *grid = normal_grid(4, 3);
        grid->SetEditable(false);
        grid->SetSingleRowSelection(false);
        grid->SetItemText(0, 1, QStringLiteral("A"));
        grid->SetItemText(0, 2, QStringLiteral("B"));
        for (int r = 1; r < 4; ++r)
            for (int c = 1; c < 3; ++c)
                grid->SetItemText(r, c, QString(QChar('a' + c - 1)) + QString::number(r));
        // This first click sets the corner from which Shift+click and the Shift+arrow keys extend
        // the block to (2, 2). Single-row selection is switched off above because it allows no
        // such block.
        click_cell(grid, 1, 1);
        if (how == QLatin1String("click")) {
            const QPoint p = grid->CellRect(2, 2).center();
            QWidget *target = grid->childAt(p);
            QTest::mouseClick(target, Qt::LeftButton, Qt::ShiftModifier, target->mapFrom(grid, p));
        } else if (how == QLatin1String("arrows")) {
            QTest::keyClick(grid, Qt::Key_Down, Qt::ShiftModifier);
            QTest::keyClick(grid, Qt::Key_Right, Qt::ShiftModifier);
        } else {
            QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier);
        }
        // Emptied first, so that text left by an earlier run cannot pass for a copy.
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), copied);
    }

    void right_click_outside_cells()
    {
        CGridCtrl *grid = virtual_grid(3, 3);
        grid->AutoSize();
        const QRect last = grid->CellRect(2, 2);
        // Two short data rows leave most of the viewport free, so a point 30 pixels under the last
        // one lies inside the viewport but on no cell. The click is still reported, with -1 for
        // both row and column.
        const QPoint below(last.center().x(), last.bottom() + 30);
        QCOMPARE(grid->CellAt(below), QPoint(-1, -1));
        QWidget *target = grid->childAt(below);
        QCOMPARE(target, grid->viewport());
        parent->notes.clear();
        QTest::mouseClick(target, Qt::RightButton, Qt::NoModifier, target->mapFrom(grid, below));
        const QList<Note> clicks = parent->of(NM_RCLICK);
        QCOMPARE(clicks.size(), 1);
        QCOMPARE(clicks[0].row, -1);
        QCOMPARE(clicks[0].col, -1);
    }

    void cell_at_matches_cell_rect()
    {
        CGridCtrl *grid = virtual_grid(50, 6);
        grid->AutoSize();
        // CellAt() returns the row in x and the column in y, not a position on screen. The corner,
        // header, label and data cells must all map back to themselves; row 50 is one past the
        // last row and gives an empty rectangle.
        for (int r : {0, 1, 5})
            for (int c : {0, 1, 4})
                QCOMPARE(grid->CellAt(grid->CellRect(r, c).center()), QPoint(r, c));
        QVERIFY(grid->CellRect(50, 0).isEmpty());
    }

    void edit_in_virtual_mode()
    {
        CGridCtrl *grid = virtual_grid(11);
        grid->AutoSize();
        parent->notes.clear();
        // The double click opens the editor as a QLineEdit child of the grid, filled with the
        // parent's answer for the cell. Tests find it by type because the grid hands out no
        // pointer to it.
        click_cell(grid, 2, 3, Qt::LeftButton, true);
        auto *editor = grid->findChild<QLineEdit *>();
        QVERIFY(editor);
        QCOMPARE(editor->text(), QStringLiteral("2,3"));
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("12:00"));
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents(); // the commit is queued
        QCOMPARE(parent->flow(), (QList<int>{GVN_BEGINLABELEDIT, GVN_SETTEXT, GVN_ENDLABELEDIT}));
        const QList<Note> set = parent->of(GVN_SETTEXT);
        QCOMPARE(set[0].row, 2);
        QCOMPARE(set[0].col, 3);
        QCOMPARE(set[0].text, QStringLiteral("12:00"));
        QCOMPARE(parent->of(GVN_BEGINLABELEDIT)[0].row, 2);
        QCOMPARE(parent->of(GVN_ENDLABELEDIT)[0].col, 3);
        // Nothing is kept: the cell shows what the parent answers.
        QCOMPARE(grid->GetItemText(2, 3), QStringLiteral("2,3"));
    }

    void destroying_grid_while_editing_drops_the_edit()
    {
        // Leaving a screen destroys its grid, possibly while a cell is being edited.
        CGridCtrl *grid = virtual_grid(11);
        grid->AutoSize();
        click_cell(grid, 2, 3, Qt::LeftButton, true);
        auto *editor = grid->findChild<QLineEdit *>();
        QVERIFY(editor);
        QTest::keyClicks(editor, QStringLiteral("changed"));
        // Cleared after typing, so whatever is logged from here on comes from the destruction of
        // the grid. Deleting the grid also removes it from its parent's children, so cleanup()
        // does not delete it again.
        parent->notes.clear();
        delete grid;
        // Commits are queued, so events are processed once more to prove that none fires after the
        // grid is gone.
        QCoreApplication::processEvents();
        QVERIFY(parent->of(GVN_SETTEXT).isEmpty());
        QVERIFY(parent->of(GVN_ENDLABELEDIT).isEmpty());
    }

    void edit_refused_or_rejected()
    {
        CGridCtrl *grid = virtual_grid(11);
        grid->AutoSize();
        parent->beginResult = -1;
        parent->notes.clear();
        click_cell(grid, 2, 3, Qt::LeftButton, true);
        // A refused edit may leave no editor or a hidden one; both pass, as long as the user sees
        // none.
        QVERIFY(!grid->findChild<QLineEdit *>() || !grid->findChild<QLineEdit *>()->isVisible());
        QCOMPARE(parent->flow(), QList<int>{GVN_BEGINLABELEDIT});

        parent->beginResult = 0;
        parent->endResult = -1;
        parent->notes.clear();
        click_cell(grid, 4, 5, Qt::LeftButton, true);
        auto *editor = grid->findChild<QLineEdit *>();
        QVERIFY(editor);
        editor->setText(QStringLiteral("x"));
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents(); // the commit is queued
        // A virtual grid has already handed the new text to the parent when the end is rejected.
        // It therefore sends a second GVN_SETTEXT with the old text, here "4,5", so that the
        // parent can put it back.
        QCOMPARE(parent->flow(), (QList<int>{GVN_BEGINLABELEDIT, GVN_SETTEXT, GVN_ENDLABELEDIT, GVN_SETTEXT}));
        QCOMPARE(parent->of(GVN_SETTEXT)[1].text, QStringLiteral("4,5"));
    }

    void edit_unchanged_text_sends_no_end()
    {
        CGridCtrl *grid = virtual_grid(11);
        grid->AutoSize();
        parent->notes.clear();
        click_cell(grid, 2, 3, Qt::LeftButton, true);
        auto *editor = grid->findChild<QLineEdit *>();
        QVERIFY(editor);
        // Enter without a change sends neither the text nor the end notification, so a parent
        // cannot count on an end for every begin.
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents(); // the commit is queued
        QCOMPARE(parent->flow(), QList<int>{GVN_BEGINLABELEDIT});
    }

    void edit_in_normal_mode_data()
    {
        QTest::addColumn<long>("endResult");
        QTest::addColumn<QString>("kept");
        QTest::newRow("accepted") << 1L << QStringLiteral("new");
        // Only -1 rejects; 0, which is also the result of a parent that sets no answer, keeps the
        // new text.
        QTest::newRow("accepted with 0") << 0L << QStringLiteral("new");
        QTest::newRow("rejected") << -1L << QStringLiteral("old");
    }
    void edit_in_normal_mode()
    {
        QFETCH(long, endResult);
        QFETCH(QString, kept);
        CGridCtrl *grid = normal_grid(5, 5);
        grid->SetItemText(2, 3, QStringLiteral("old"));
        grid->AutoSize();
        parent->endResult = endResult;
        parent->notes.clear();
        click_cell(grid, 2, 3, Qt::LeftButton, true);
        auto *editor = grid->findChild<QLineEdit *>();
        QVERIFY(editor);
        QCOMPARE(editor->text(), QStringLiteral("old"));
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("new"));
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents(); // the commit is queued
        // No GVN_SETTEXT here, unlike in virtual mode: the grid stores the text itself and asks
        // the parent only whether to keep it.
        QCOMPARE(parent->flow(), (QList<int>{GVN_BEGINLABELEDIT, GVN_ENDLABELEDIT}));
        QCOMPARE(grid->GetItemText(2, 3), kept);
    }

    void not_editable_opens_no_editor()
    {
        CGridCtrl *grid = normal_grid(5, 5);
        grid->SetEditable(false);
        grid->SetItemText(2, 3, QStringLiteral("old"));
        parent->notes.clear();
        click_cell(grid, 2, 3, Qt::LeftButton, true);
        QVERIFY(!grid->findChild<QLineEdit *>());
        // The click gives the Delete key a cell to work on. On a grid that is not editable not
        // even GVN_CLEARBEGIN goes out, so the parent sees no sign of the key.
        click_cell(grid, 2, 3);
        QTest::keyClick(grid, Qt::Key_Delete);
        QVERIFY(parent->flow().isEmpty());
        QCOMPARE(grid->GetItemText(2, 3), QStringLiteral("old"));
    }

    void delete_key_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("col");
        QTest::addColumn<bool>("emptyRow");
        QTest::addColumn<int>("cleared");
        // The last column is the number of cells that get a new text. A whole row has 17, the 18
        // columns less the label; cells that are already empty count as 0.
        QTest::newRow("whole row") << 2 << 0 << false << 17;
        QTest::newRow("single cell") << 3 << 4 << false << 1;
        QTest::newRow("empty row") << 5 << 0 << true << 0;
        QTest::newRow("empty cell") << 5 << 2 << true << 0;
    }
    void delete_key()
    {
        QFETCH(int, row);
        QFETCH(int, col);
        QFETCH(bool, emptyRow);
        QFETCH(int, cleared);
        CGridCtrl *grid = virtual_grid(11);
        grid->AutoSize();
        if (emptyRow)
            parent->emptyRows.insert(row);
        click_cell(grid, row, col);
        parent->notes.clear();
        QTest::keyClick(grid, Qt::Key_Delete);

        const QList<int> flow = parent->flow();
        // The pair of clear notifications encloses the run even when nothing is cleared, so a
        // parent can rely on one GVN_CLEAREND for each GVN_CLEARBEGIN.
        QVERIFY(flow.size() >= 2);
        QCOMPARE(flow.first(), GVN_CLEARBEGIN);
        QCOMPARE(flow.last(), GVN_CLEAREND);
        const int cells = col == 0 ? 17 : 1;
        // Every selected cell is announced with a begin, empty or not; the text and the end follow
        // only for cells that held something. An empty row gives 17 begins and no texts.
        QCOMPARE(parent->of(GVN_BEGINLABELEDIT).size(), cells);
        const QList<Note> set = parent->of(GVN_SETTEXT);
        QCOMPARE(set.size(), cleared);
        QCOMPARE(parent->of(GVN_ENDLABELEDIT).size(), cleared);
        for (qsizetype i = 0; i < set.size(); ++i) {
            QCOMPARE(set[i].row, row);
            // Cells are cleared from left to right: the text at index 0 belongs to grid column 1
            // and the one at index 16 to column 17.
            QCOMPARE(set[i].col, col == 0 ? int(i) + 1 : col);
            QVERIFY(set[i].text.isEmpty());
        }
        // Each cleared cell: begin, set text, end, in that order.
        if (cleared == 1)
            QCOMPARE(flow, (QList<int>{GVN_CLEARBEGIN, GVN_BEGINLABELEDIT, GVN_SETTEXT, GVN_ENDLABELEDIT,
                                       GVN_CLEAREND}));
        // The Delete key empties texts and removes no row; that is what DeleteRow() is for.
        QCOMPARE(grid->GetRowCount(), 11);
    }

    void delete_skips_refused_cells()
    {
        CGridCtrl *grid = virtual_grid(11);
        grid->AutoSize();
        click_cell(grid, 2, 0);
        // Set after the click and before the key, so it applies to the clearing. A refusal skips
        // just that cell: all 17 are still asked, and the closing notification still comes.
        parent->beginResult = -1;
        parent->notes.clear();
        QTest::keyClick(grid, Qt::Key_Delete);
        QCOMPARE(parent->of(GVN_BEGINLABELEDIT).size(), 17);
        QCOMPARE(parent->of(GVN_SETTEXT).size(), 0);
        QCOMPARE(parent->flow().last(), GVN_CLEAREND);
    }

    void delete_in_normal_mode_data()
    {
        QTest::addColumn<long>("endResult");
        QTest::addColumn<QString>("after");
        QTest::newRow("accepted") << 1L << QString();
        QTest::newRow("rejected") << -1L << QStringLiteral("v");
    }
    void delete_in_normal_mode()
    {
        QFETCH(long, endResult);
        QFETCH(QString, after);
        CGridCtrl *grid = normal_grid(5, 5);
        grid->SetItemText(2, 3, QStringLiteral("v"));
        grid->SetItemText(2, 1, QStringLiteral("w"));
        grid->SetSingleRowSelection(true);
        parent->endResult = endResult;
        click_cell(grid, 2, 0);
        parent->notes.clear();
        QTest::keyClick(grid, Qt::Key_Delete);
        // The row has 5 columns less the label, so 4 begins. Only columns 1 and 3 hold a text, so
        // there are 2 ends, and normal mode sends no GVN_SETTEXT.
        QCOMPARE(parent->of(GVN_BEGINLABELEDIT).size(), 4);
        QCOMPARE(parent->of(GVN_ENDLABELEDIT).size(), 2);
        QCOMPARE(parent->of(GVN_SETTEXT).size(), 0);
        QCOMPARE(grid->GetItemText(2, 3), after);
        QCOMPARE(grid->GetItemText(0, 3), QString());
    }

    void row_number_click_selects_one_row()
    {
        CGridCtrl *grid = virtual_grid(11);
        grid->AutoSize();
        click_cell(grid, 2, 0);
        QVERIFY(grid->selectionModel()->isRowSelected(1, QModelIndex()));
        click_cell(grid, 4, 0);
        QVERIFY(grid->selectionModel()->isRowSelected(3, QModelIndex()));
        QVERIFY(!grid->selectionModel()->isRowSelected(1, QModelIndex()));
        // All 17 data cells of the one row and nothing of row 2. A click on a data cell then
        // selects that cell alone, not its row.
        QCOMPARE(grid->selectionModel()->selectedIndexes().size(), 17);
        click_cell(grid, 5, 5);
        QCOMPARE(grid->selectionModel()->selectedIndexes().size(), 1);
        QCOMPARE(sort_key(), 0);
    }

    void delete_row_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("done");
        QTest::newRow("middle") << 3 << true;
        // With 11 rows the valid numbers are 0 to 10, so 10 is the last row and 11 the first one
        // that is refused. A refused call must leave the count as it was.
        QTest::newRow("last") << 10 << true;
        QTest::newRow("negative") << -1 << false;
        QTest::newRow("beyond") << 11 << false;
    }
    void delete_row()
    {
        QFETCH(int, row);
        QFETCH(bool, done);
        CGridCtrl *grid = virtual_grid(11);
        QCOMPARE(grid->DeleteRow(row), done);
        const int rows = done ? 10 : 11;
        QCOMPARE(grid->GetRowCount(), rows);
        QCOMPARE(grid->model()->rowCount(), rows - 1);
        // A virtual grid only lowers its count; the numbers close up and each row still stands for
        // itself. After row 3 is deleted, a request for row 3 goes out as 3, so the parent must
        // have taken the row out of its own data.
        for (int r = 0; r < rows; ++r)
            QCOMPARE(grid->SourceRow(r), r);
        QCOMPARE(grid->SourceRow(rows), -1);
        parent->notes.clear();
        QCOMPARE(grid->GetCell(3, 0).GetText(), QStringLiteral("3,0"));
        QCOMPARE(parent->of(GVN_GETDISPINFO)[0].row, 3);
    }

    void delete_row_on_million_rows()
    {
        CGridCtrl *grid = virtual_grid(1000001);
        // Deleted from the end towards the start. Three deletions leave 999,998 rows, the last of
        // them 999,997, and the later SetRowCount(20) starts again from plain numbering.
        for (int r : {999999, 500000, 1})
            QVERIFY(grid->DeleteRow(r));
        QCOMPARE(grid->GetRowCount(), 999998);
        QCOMPARE(grid->SourceRow(999997), 999997);
        grid->SetRowCount(20);
        QCOMPARE(grid->SourceRow(19), 19);
    }

    void delete_row_normal_mode()
    {
        CGridCtrl *grid = normal_grid(5, 2);
        // Rows 0 to 4 hold a to e. Without row 2 the "c" is gone, "b" stays in row 1, and "d" and
        // "e" each move up by one.
        for (int r = 0; r < 5; ++r)
            grid->SetItemText(r, 1, QString(QChar('a' + r)));
        QVERIFY(grid->DeleteRow(2));
        QCOMPARE(grid->GetRowCount(), 4);
        QCOMPARE(grid->GetItemText(1, 1), QStringLiteral("b"));
        QCOMPARE(grid->GetItemText(2, 1), QStringLiteral("d"));
        QCOMPARE(grid->GetItemText(3, 1), QStringLiteral("e"));
    }

    // Ctrl+C: the selected cells as tab-separated lines, the header texts
    // first when whole columns are selected; the cells stay.
    void copy_selection_data()
    {
        QTest::addColumn<QList<QPoint>>("cells"); // (grid row, grid column); row 0: the whole column
        QTest::addColumn<QString>("text");
        QTest::newRow("3x2 block") << QList<QPoint>{{1, 1}, {1, 2}, {2, 1}, {2, 2}, {3, 1}, {3, 2}}
                                   << QStringLiteral("r1c1\tr1c2\nr2c1\tr2c2\nr3c1\tr3c2\n");
        QTest::newRow("one cell") << QList<QPoint>{{2, 3}} << QStringLiteral("r2c3\n");
        // Rows and columns without any selected cell are left out, here row 2 and column 2. An
        // unselected cell in a remaining row and column becomes an empty field, so (1, 1) and (3,
        // 3) give a 2 x 2 copy with two empty fields.
        QTest::newRow("gap") << QList<QPoint>{{1, 1}, {3, 3}} << QStringLiteral("r1c1\t\n\tr3c3\n");
        QTest::newRow("whole columns") << QList<QPoint>{{0, 1}, {0, 3}}
                                       << QStringLiteral("h1\th3\nr1c1\tr1c3\nr2c1\tr2c3\nr3c1\tr3c3\nr4c1\tr4c3\n");
    }

    void copy_selection()
    {
        QFETCH(QList<QPoint>, cells);
        QFETCH(QString, text);
        CGridCtrl *grid = normal_grid(5, 4);
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 4; ++c)
                grid->SetItemText(r, c, r == 0 ? QStringLiteral("h%1").arg(c) : QStringLiteral("r%1c%2").arg(r).arg(c));
        QItemSelectionModel *selection = grid->selectionModel();
        selection->clear();
        // A point holds the row in x and the column in y. Row 0 has no model index, so it stands
        // for the whole column, selected through the Columns flag; the other cells shift by one in
        // both directions.
        for (const QPoint &cell : cells) {
            if (cell.x() == 0)
                selection->select(grid->model()->index(0, cell.y() - 1),
                                  QItemSelectionModel::Select | QItemSelectionModel::Columns);
            else
                selection->select(grid->model()->index(cell.x() - 1, cell.y() - 1), QItemSelectionModel::Select);
        }
        QGuiApplication::clipboard()->clear();
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), text);
        QCOMPARE(grid->GetItemText(1, 1), QStringLiteral("r1c1"));
    }

    // A normal-mode row is one buffer of all its cells: every cell keeps its
    // own text and colours through rewrites of its neighbours, a change of
    // the column count and a sort.
    void normal_mode_row_buffer_keeps_each_cell()
    {
        CGridCtrl *grid = normal_grid(4, 5);
        // 100,000 accented letters and one character outside the basic plane, which takes two
        // UTF-16 units: 100,002 units in all. A length counted in bytes or in characters instead
        // of units would show up here.
        const QString wide = QString(100000, QChar(0x00E9)) + QStringLiteral("\U0001F600");
        const QStringList texts{QStringLiteral("r\u00E9sultat"), QString(), wide, QStringLiteral("2 \u2192 3"),
                                QStringLiteral("tab\there")};
        // Written from the last column to the first, so each text lands in front of cells that are
        // already filled and must not disturb them.
        for (int c = 4; c >= 0; --c)
            QVERIFY(grid->SetItemText(2, c, texts[c]));
        QVERIFY(grid->SetItemBkColour(2, 3, 0x0000FF));
        QVERIFY(grid->SetItemFgColour(2, 1, 0xFFFFFF));
        QVERIFY(grid->SetItemText(2, 2, wide + wide)); // a neighbour grows
        QVERIFY(grid->SetItemText(2, 2, wide));        // and shrinks again
        for (int c = 0; c < 5; ++c)
            QCOMPARE(grid->GetItemText(2, c), texts[c]);
        QCOMPARE(grid->GetItemBkColour(2, 3), COLORREF(0x0000FF));
        // The two colours are independent: a cell with only a background still reports the default
        // text colour, and the other way round. Setting CLR_DEFAULT takes a colour away again.
        QCOMPARE(grid->GetItemFgColour(2, 3), CLR_DEFAULT);
        QCOMPARE(grid->GetItemFgColour(2, 1), COLORREF(0xFFFFFF));
        QCOMPARE(grid->GetItemBkColour(2, 1), CLR_DEFAULT);
        QVERIFY(grid->SetItemBkColour(2, 3, CLR_DEFAULT));
        QCOMPARE(grid->GetItemBkColour(2, 3), CLR_DEFAULT);
        QCOMPARE(grid->GetItemText(1, 2), QString());

        // Fewer columns drop the last cells (text and colour); more come back empty.
        QVERIFY(grid->SetItemBkColour(2, 4, 0x00FF00));
        QVERIFY(grid->SetColumnCount(3));
        QVERIFY(grid->SetColumnCount(5));
        QCOMPARE(grid->GetItemText(2, 2), wide);
        QCOMPARE(grid->GetItemText(2, 4), QString());
        QCOMPARE(grid->GetItemBkColour(2, 4), CLR_DEFAULT);
        QCOMPARE(grid->GetItemFgColour(2, 1), COLORREF(0xFFFFFF));

        // A sort moves each row with its colours.
        grid->SetSortKeyFunction([](const CGridCell &cell, int) { return CGridSortKey{false, 0, cell.text}; });
        QVERIFY(grid->SetItemText(1, 0, QStringLiteral("z")));
        QVERIFY(grid->SetItemText(3, 0, QStringLiteral("a")));
        grid->SortItems(0, true);
        int moved = -1;
        for (int r = 1; r < 4; ++r)
            if (grid->GetItemText(r, 0) == texts[0])
                moved = r;
        QVERIFY(moved > 0);
        QCOMPARE(grid->GetItemText(moved, 2), wide);
        QCOMPARE(grid->GetItemFgColour(moved, 1), COLORREF(0xFFFFFF));
    }

    void normal_mode_texts_and_colours()
    {
        // The report grid: built without a fixed column, then given one.
        auto *grid = new CGridCtrl(26, 6, 1, 0);
        grid->Create(QRect(0, 0, 500, 300), parent, 1003);
        grid->SetItemText(0, 0, QStringLiteral("Hours"));
        grid->SetItemText(0, 1, QStringLiteral("Global TAT"));
        grid->SetItemText(1, 0, QStringLiteral("00"));
        grid->SetItemText(24, 0, QStringLiteral("23"));
        grid->SetEditable(false);
        grid->SetFixedRowCount(1);
        grid->SetFixedColumnCount(1);
        grid->SetAutoSizeStyle(GVS_BOTH);
        grid->SetSingleRowSelection(true);
        grid->AutoSize();
        // Texts are stored by grid coordinates, so turning column 0 into a fixed column moves
        // nothing: "00" in cell (1, 0) simply becomes the first row label, and the model goes from
        // 6 columns to 5.
        QCOMPARE(grid->model()->columnCount(), 5);
        QCOMPARE(grid->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Global TAT"));
        QCOMPARE(grid->model()->headerData(0, Qt::Vertical).toString(), QStringLiteral("00"));
        QCOMPARE(grid->model()->headerData(23, Qt::Vertical).toString(), QStringLiteral("23"));
        QCOMPARE(grid->GetItemText(0, 0), QStringLiteral("Hours"));
        QVERIFY(grid->horizontalHeader()->sectionSize(0) >=
                grid->fontMetrics().horizontalAdvance(QStringLiteral("Global TAT")));

        QVERIFY(grid->SetItemText(3, 2, QStringLiteral("0:15:00")));
        QVERIFY(grid->SetItemBkColour(3, 2, 0x0000FF));
        QVERIFY(grid->SetItemFgColour(3, 2, 0xFFFFFF));
        QCOMPARE(grid->GetItemText(3, 2), QStringLiteral("0:15:00"));
        QCOMPARE(grid->GetItemBkColour(3, 2), COLORREF(0x0000FF));
        QCOMPARE(grid->GetItemFgColour(3, 2), COLORREF(0xFFFFFF));
        QCOMPARE(grid->GetItemBkColour(3, 3), CLR_DEFAULT);
        const QModelIndex index = grid->model()->index(2, 1);
        QCOMPARE(index.data().toString(), QStringLiteral("0:15:00"));
        QCOMPARE(index.data(Qt::BackgroundRole).value<QBrush>().color(), QColor(255, 0, 0));
        QCOMPARE(index.data(Qt::ForegroundRole).value<QBrush>().color(), QColor(255, 255, 255));
        // With 26 rows and 6 columns, row 26 and column 6 are each one past the end; the call
        // returns false and the grid does not grow.
        QVERIFY(!grid->SetItemText(26, 0, QStringLiteral("x")));
        QVERIFY(!grid->SetItemText(0, 6, QStringLiteral("x")));
        grid->grab();

        // The alarm grid grows one row at a time and keeps its texts.
        CGridCtrl *alarm = normal_grid(1, 17);
        alarm->SetItemText(0, 0, QStringLiteral("Alarm time"));
        for (int n = 1; n <= 3; ++n) {
            // The count is raised before the text is set, because a text for a row that does not
            // exist is refused. Growing must keep the earlier rows and the header.
            alarm->SetRowCount(n + 1);
            alarm->SetItemText(n, 0, QStringLiteral("t%1").arg(n));
        }
        QCOMPARE(alarm->GetRowCount(), 4);
        QCOMPARE(alarm->GetItemText(2, 0), QStringLiteral("t2"));
        QCOMPARE(alarm->GetItemText(0, 0), QStringLiteral("Alarm time"));
        // Covers the whole test, the paint included: a normal grid never asks its parent for a
        // text.
        QCOMPARE(parent->of(GVN_GETDISPINFO).size(), 0);
    }

    // The header of the current row or column is drawn bold: its width is
    // measured for the bold text, so that a six-digit row number or a long
    // caption is not clipped once its row or column is selected.
    void headers_fit_highlighted_text()
    {
        CGridCtrl *grid = virtual_grid(250001);
        const QString caption = QStringLiteral("timdiff01 (>=1:00:00) AND (<=15:30:00)");
        parent->texts.insert(qMakePair(0, 6), caption);
        grid->AutoSize();

        QHeaderView *vh = grid->verticalHeader();
        QHeaderView *hh = grid->horizontalHeader();
        QFont bold = vh->font();
        bold.setBold(true);
        const QFontMetrics metrics(bold);
        const int margin = grid->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, vh);
        // The last row is number 250000, far past the 100 data rows that AutoSize() asks for, so
        // the label width has to allow for the largest number and not just for the measured texts.
        // The margin counts on both sides.
        const int rowNumber = metrics.horizontalAdvance(QStringLiteral("250000")) + 2 * margin;
        QVERIFY2(vh->width() >= rowNumber, qPrintable(QStringLiteral("%1 < %2").arg(vh->width()).arg(rowNumber)));
        const int captionWidth = metrics.horizontalAdvance(caption) + 2 * margin;
        QVERIFY2(hh->sectionSize(5) >= captionWidth,
                 qPrintable(QStringLiteral("%1 < %2").arg(hh->sectionSize(5)).arg(captionWidth)));
    }

    void title_tip_shows_clipped_text()
    {
        CGridCtrl *grid = virtual_grid(11);
        const QString longText = QStringLiteral("a value much wider than its narrow column");
        parent->texts.insert(qMakePair(2, 2), longText);
        grid->AutoSize();
        // Narrowed after AutoSize(), which would otherwise have made the column wide enough for
        // the text. Section 1 is grid column 2.
        grid->horizontalHeader()->resizeSection(1, 40);
        QWidget *viewport = grid->viewport();
        // Sends the tooltip event straight to the viewport, so no hover delay is involved. The
        // cell that fits is tried first, since a tip still on screen from the clipped cell could
        // be taken for its own.
        auto tip = [&](int row, int col) {
            const QPoint p = viewport->mapFrom(grid, grid->CellRect(row, col).center());
            QHelpEvent event(QEvent::ToolTip, p, viewport->mapToGlobal(p));
            QCoreApplication::sendEvent(viewport, &event);
            return QToolTip::isVisible() ? QToolTip::text() : QString();
        };
        QCOMPARE(tip(2, 3), QString());
        QCOMPARE(tip(2, 2), longText);
        QToolTip::hideText();
    }

    // A huge value does not make its column wider than 60 average characters,
    // and is measured and drawn from its first 1,000 characters and "…";
    // the cell's tip and a copy hold the whole text. Short columns keep
    // their fit.
    void autosize_caps_column_width_data()
    {
        QTest::addColumn<bool>("virtual_mode");
        QTest::addColumn<int>("length");
        QTest::newRow("virtual, 100 kB") << true << 100000;
        QTest::newRow("normal, 100 kB") << false << 100000;
        QTest::newRow("virtual, 1 MB") << true << (1 << 20);
        QTest::newRow("normal, 1 MB") << false << (1 << 20);
    }
    void autosize_caps_column_width()
    {
        QFETCH(bool, virtual_mode);
        QFETCH(int, length);
        QString huge;
        // The running number makes every piece different, so a wrong part of the text cannot pass
        // for the right one. The loop overshoots a little and truncate() then sets the exact
        // length.
        for (int i = 0; huge.size() < length; ++i)
            huge += QStringLiteral("Wkq7 Lmzi") + QString::number(i);
        huge.truncate(length);
        CGridCtrl *grid = virtual_mode ? virtual_grid(11) : normal_grid(4, 4);
        if (virtual_mode)
            parent->texts.insert(qMakePair(2, 2), huge);
        else
            grid->SetItemText(2, 2, huge);
        grid->AutoSize();
        // With an average character width of 7 pixels, for example, the cap would be 420. The huge
        // column must land between 210 and 420, close enough to show that the text was measured,
        // and its neighbour with a short text below 210.
        const int cap = grid->MaxAutoColumnWidth();
        QCOMPARE(cap, 60 * grid->fontMetrics().averageCharWidth());
        QHeaderView *hh = grid->horizontalHeader();
        QVERIFY2(hh->sectionSize(1) <= cap && hh->sectionSize(1) >= cap / 2,
                 qPrintable(QStringLiteral("%1 (cap %2)").arg(hh->sectionSize(1)).arg(cap)));
        QVERIFY(hh->sectionSize(2) < cap / 2);
        QWidget *viewport = grid->viewport();
        const QPoint p = viewport->mapFrom(grid, grid->CellRect(2, 2).center());
        QHelpEvent event(QEvent::ToolTip, p, viewport->mapToGlobal(p));
        QCoreApplication::sendEvent(viewport, &event);
        QVERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), huge);
        QToolTip::hideText();
        const QModelIndex index = grid->model()->index(1, 1);
        // The display role gives 1,000 characters and the ellipsis, 1,001 units in all. Code that
        // needs the real value must not read it from there; the tip and SelectedText() below still
        // have the whole text.
        QCOMPARE(grid->model()->data(index, Qt::DisplayRole).toString(), huge.left(1000) + QChar(0x2026));
        grid->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
        QCOMPARE(grid->SelectedText(), huge + QStringLiteral("\n"));
    }

    // The edge of the drawn text: 1,000 characters are drawn whole, one more
    // is cut to 1,000 and "…"; a pair of surrogates across the 1,000th is
    // never split (cut before it). As the grid's model gives the cell.
    void drawn_text_edge_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("drawn");
        const QString a999(999, QLatin1Char('a'));
        const QString pair = QString::fromUtf8("\xF0\x9F\xA7\xAA"); // U+1F9EA, two UTF-16 units
        const QString ellipsis(QChar(0x2026));
        QTest::newRow("999") << a999 << a999;
        QTest::newRow("1,000") << a999 + QStringLiteral("b") << a999 + QStringLiteral("b");
        QTest::newRow("1,001") << a999 + QStringLiteral("bc") << a999 + QStringLiteral("b") + ellipsis;
        // The pair would take units 1,000 and 1,001. Cutting at 1,000 would leave half of it, so
        // the cut moves to 999 and the result with the ellipsis has 1,000 units. In the next row
        // 998 + 2 makes exactly 1,000, and nothing is cut.
        QTest::newRow("pair across the 1,000th") << a999 + pair << a999 + ellipsis;
        QTest::newRow("pair ending at the 1,000th") << a999.left(998) + pair << a999.left(998) + pair;
        QTest::newRow("pair after the 1,000th") << a999 + QStringLiteral("b") + pair
                                                << a999 + QStringLiteral("b") + ellipsis;
    }
    void drawn_text_edge()
    {
        QFETCH(QString, text);
        QFETCH(QString, drawn);
        CGridCtrl *grid = normal_grid(3, 3);
        grid->SetItemText(1, 1, text);
        const QString shown = grid->model()->data(grid->model()->index(0, 0), Qt::DisplayRole).toString();
        // Lengths are compared first, as a wrong size is easier to read in a failure than two
        // texts of a thousand characters.
        QCOMPARE(shown.size(), drawn.size());
        QCOMPARE(shown, drawn);
        QCOMPARE(grid->GetItemText(1, 1), text);
    }

    void zero_fixed_cells()
    {
        auto *grid = new CGridCtrl(3, 2, 0, 0);
        grid->Create(QRect(0, 0, 300, 200), parent, 7);
        QVERIFY(grid->horizontalHeader()->isHidden());
        QVERIFY(grid->verticalHeader()->isHidden());
        // Without fixed cells both headers are hidden and the shift by one disappears: grid cell
        // (0, 0) is model index (0, 0), and all 3 rows are data rows.
        QCOMPARE(grid->model()->rowCount(), 3);
        grid->SetItemText(0, 0, QStringLiteral("first"));
        QCOMPARE(grid->model()->index(0, 0).data().toString(), QStringLiteral("first"));
        QCOMPARE(grid->CellAt(grid->CellRect(0, 0).center()), QPoint(0, 0));
    }

    void send_notify_fills_header()
    {
        CGridCtrl *grid = virtual_grid(3);
        NM_GRIDVIEW nm;
        parent->notes.clear();
        // The caller passes an unfilled header; SendNotify() writes the sender, the id given to
        // Create() and the code into it, and returns the result the parent left, 0 for a right
        // click.
        QCOMPARE(grid->SendNotify(&nm.hdr, NM_RCLICK), 0L);
        QCOMPARE(nm.hdr.hwndFrom, grid);
        QCOMPARE(nm.hdr.idFrom, 1001);
        QCOMPARE(nm.hdr.code, NM_RCLICK);
        // This grid was never given to a parent through Create(), so nobody can answer and the
        // result is 0. It lives on the stack because no Receiver would delete it.
        CGridCtrl orphan(2, 2, 1, 1);
        QCOMPARE(orphan.SendNotify(&nm.hdr, GVN_GETDISPINFO), 0L);
    }
};

// The moc output is included below because the Q_OBJECT class is defined in a .cpp file; without
// it the class would lack its meta-object code, which Qt Test uses to find the slots.
QUORVEL_TEST_MAIN(TestGridCtrl)
#include "test_gridctrl.moc"
