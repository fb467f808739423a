// CGridCtrl itself: construction, shape, settings, cells, sizing, sorting,
// geometry and notifications. Its model, headers and corner, and the editing
// and clearing protocol are in gridmodel.cpp, gridheaders.cpp and gridedit.cpp.
#include "gridview/gridctrl.h"

#include "gridview/gridparts.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPixmapCache>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QStyleHints>
#include <QToolTip>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Only 0 and 1 fixed rows or columns are supported.
int clamp_fixed(int n)
{
    return n > 0 ? 1 : 0;
}

} // namespace

namespace {
// Watches the application's presses for a grid: one outside the grid means
// the grid's last click is no longer the last press (a double click made of
// it and a press on the grid is not the grid's).
class PressesElsewhere : public QObject {
public:
    // The grid is this object's parent, so the grid's child clean-up destroys it. The two flags
    // belong to the grid's private data: the watcher only clears them, and notePress, noteRelease
    // and ownDoubleClick set and read them.
    PressesElsewhere(CGridCtrl *grid, bool *clicked, bool *pressed)
        : QObject(grid), m_grid(grid), m_clicked(clicked), m_pressed(pressed)
    {
    }

protected:
    // Installed on the application, this sees the events of other windows and dialogs as well. It
    // returns false for each of them, so it observes presses and never swallows one.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick)
            return false;
        auto *w = qobject_cast<QWidget *>(watched);
        // A press also passes here for the QWindow that receives it before any widget does. That
        // is no QWidget, so the cast gives null and it is skipped; otherwise a press on the grid
        // itself would clear the flags. The ancestor test covers the viewport, the headers and the
        // other children.
        if (w && w != m_grid && !m_grid->isAncestorOf(w)) {
            *m_clicked = false;
            *m_pressed = false;
        }
        return false;
    }

private:
    CGridCtrl *m_grid;
    bool *m_clicked;
    bool *m_pressed;
};
} // namespace

// Headers, corner and model must exist before reshape runs at the end, because reshape shows or
// hides the headers, sets the sort indicator and lays out the corner.
CGridCtrl::CGridCtrl(int nRows, int nCols, int nFixedRows, int nFixedCols)
    : m_model(nullptr), d(new Private)
{
    d->hh = new GridHeader(Qt::Horizontal, this);
    d->vh = new GridHeader(Qt::Vertical, this);
    setHorizontalHeader(d->hh);
    setVerticalHeader(d->vh);
    d->corner = new GridCorner(this);
    // GridCorner takes the place of the view's own corner button, so that a press there does not
    // select the whole table.
    setCornerButtonEnabled(false);

    m_model = new GridModel(this);
    setModel(m_model);
    setItemDelegate(new GridDelegate(this));

    // A grid is an opaque child window: repainting it never repaints what lies
    // below it (the main window's drawing surface).
    setAutoFillBackground(true);

    setWordWrap(false);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);

    for (GridHeader *h : {d->hh, d->vh}) {
        h->setSectionsClickable(true);
        h->setHighlightSections(true);
        h->setSectionResizeMode(QHeaderView::Interactive);
        h->setResizeContentsPrecision(100);
        // The view's own header handling would select columns and rows on
        // press and drag; the grid decides that itself.
        h->disconnect(SIGNAL(sectionPressed(int)), this);
        h->disconnect(SIGNAL(sectionEntered(int)), this);
        // Mouse and paint events of a header go to its viewport, so the filter has to sit there
        // and not on the header itself.
        h->viewport()->installEventFilter(this);
    }
    d->hh->setDefaultAlignment(Qt::AlignCenter);
    d->vh->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A press on a column header selects the column only while headers do not sort, and only when
    // the mode allows more than one cell. With sorting on, the same press is the start of a
    // sorting click.
    connect(d->hh, &QHeaderView::sectionPressed, this, [this](int section) {
        if (!d->headerSort && d->fixedRowSelection && selectionMode() != QAbstractItemView::SingleSelection)
            selectColumn(section);
    });
    // Header sections count data columns only. With one fixed column, section 0 is grid column 1,
    // hence the added fixedCols here and in the other translations between view and grid.
    connect(d->hh, &QHeaderView::sectionClicked, this,
            [this](int section) { headerClicked(section + d->fixedCols); });
    connect(d->vh, &QHeaderView::sectionPressed, this, [this](int section) { selectWholeRow(section); });
    viewport()->installEventFilter(this);
    // Presses elsewhere end the grid's claim to the next double click.
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(new PressesElsewhere(this, &d->clickedHere, &d->leftPressedHere));

    // One line of text at the default height, so that rows sized by AutoSize
    // and the rest look alike.
    {
        QStyleOptionViewItem opt;
        initViewItemOption(&opt);
        opt.text = QStringLiteral("Xg");
        opt.features |= QStyleOptionViewItem::HasDisplay;
        // The extra 1 is room for the grid line, the same addition AutoSize makes to a data cell's
        // size hint.
        const int cell = style()->sizeFromContents(QStyle::CT_ItemViewItem, &opt, QSize(), this).height() + 1;
        const int header = d->vh->textSize(QStringLiteral("Xg")).height();
        d->vh->setMinimumSectionSize(std::min(d->vh->minimumSectionSize(), cell));
        d->vh->setDefaultSectionSize(std::max(cell, header));
        setUniformRowHeight(d->vh->defaultSectionSize());
    }

    // Negative counts become 0 and fixed counts 0 or 1. The raw grid starts with (1, 1, 1, 0): its
    // single row is the fixed one, so the model has no data rows yet.
    reshape(std::max(0, nRows), std::max(0, nCols), clamp_fixed(nFixedRows), clamp_fixed(nFixedCols), true);
}

CGridCtrl::~CGridCtrl()
{
    // The view, headers and model must not reach the private data while the
    // widget tree is torn down.
    d->tearingDown = true;
    delete d->frozen;
    d->frozen = nullptr;
    delete d->corner;
    d->corner = nullptr;
    // The view lets go of the model before the model is deleted. The frozen view and the corner
    // are already gone by now, and updateGeometries returns early when the corner is null.
    setModel(nullptr);
    delete m_model;
    m_model = nullptr;
    delete d;
    d = nullptr;
    // The style caches the header pictures it draws under keys that include
    // the palette's cache key, and every new grid's headers resolve a palette
    // of their own: the pictures of a destroyed grid are never used again but
    // would stay cached up to the cache's limit (about 56 kB a grid). The cache
    // is only a cache: what the next grid draws is made again.
    QPixmapCache::clear();
}

// The id given here goes out in each notification, and the parent given here is the one SendNotify
// asks to answer. A virtual grid therefore has no cell contents before this call.
bool CGridCtrl::Create(const QRect &rect, QWidget *parent, int nID)
{
    d->id = nID;
    // Giving a widget a new parent hides it, so the show() below is needed even for a grid that
    // was visible before.
    setParent(parent);
    setGeometry(rect);
    show();
    return true;
}

int CGridCtrl::GetDlgCtrlID() const
{
    return d->id;
}

// ---------------------------------------------------------------------------
// Shape

void CGridCtrl::reshape(int rows, int cols, int fixedRows, int fixedCols, bool reset)
{
    // Fixed rows and columns are counted within the totals, so they cannot exceed them: 0 rows
    // with 1 fixed row becomes 0 fixed rows.
    fixedRows = std::min(fixedRows, rows);
    fixedCols = std::min(fixedCols, cols);
    // Another fixed count shifts the number of every data row or column. That cannot be told as an
    // insertion or removal at the end, so the whole model is reset.
    if (fixedRows != d->fixedRows || fixedCols != d->fixedCols)
        reset = true;
    d->invalidate();

    if (reset) {
        m_model->beginResetModel();
        d->rows = rows;
        d->cols = cols;
        d->fixedRows = fixedRows;
        d->fixedCols = fixedCols;
        resizeStorage();
        m_model->endResetModel();
    } else {
        // The model knows data rows only. With one fixed row, growing from 1 to 501 rows goes from
        // 0 to 500 data rows and is announced as an insertion of rows 0 to 499.
        const int oldDataRows = d->rows - d->fixedRows, newDataRows = rows - fixedRows;
        if (newDataRows > oldDataRows) {
            m_model->beginInsertRows(QModelIndex(), oldDataRows, newDataRows - 1);
            // The count and the storage change between the begin and end calls. Views react to the
            // end call at once and must then find the new shape in place.
            d->rows = rows;
            resizeStorage();
            m_model->endInsertRows();
        } else if (newDataRows < oldDataRows) {
            m_model->beginRemoveRows(QModelIndex(), newDataRows, oldDataRows - 1);
            d->rows = rows;
            resizeStorage();
            m_model->endRemoveRows();
        }
        // Columns are announced after the rows are complete, because the model accepts one
        // insertion or removal at a time. d->cols keeps its old value until then.
        const int oldDataCols = d->cols - d->fixedCols, newDataCols = cols - fixedCols;
        if (newDataCols > oldDataCols) {
            m_model->beginInsertColumns(QModelIndex(), oldDataCols, newDataCols - 1);
            d->cols = cols;
            resizeStorage();
            m_model->endInsertColumns();
        } else if (newDataCols < oldDataCols) {
            m_model->beginRemoveColumns(QModelIndex(), newDataCols, oldDataCols - 1);
            d->cols = cols;
            resizeStorage();
            m_model->endRemoveColumns();
        }
    }
    d->hh->setVisible(d->fixedRows > 0);
    d->vh->setVisible(d->fixedCols > 0);
    // The indicator depends on the column count and the label width on the row count, so both are
    // worked out again once the shape is final.
    showSortIndicator();
    updateRowHeaderWidth();
}

void CGridCtrl::resizeStorage()
{
    // A virtual grid asks its parent for contents and holds no rows of its own, whatever its row
    // count.
    if (d->virtualMode) {
        d->cells.clear();
        return;
    }
    d->cells.resize(size_t(d->rows));
    // A row that was never written holds nothing and stays that way. storedRowForWrite gives it
    // its columns at the first write.
    for (auto &row : d->cells)
        if (!row.empty())
            row.resize(d->cols);
}

void CGridCtrl::updateRowHeaderWidth()
{
    // Row numbers are the usual content of column 0: leave room for the
    // largest one without asking for rows that are not drawn.
    const QString widest = QString::number(std::max(0, d->rows - 1));
    // With 1001 rows the widest number is "1000". The width AutoSize measured is a lower bound, so
    // longer texts in the fixed column keep their room when the row count changes.
    d->rowHeaderWidth = std::max(d->measuredRowHeaderWidth, d->vh->textSize(widest).width());
    updateGeometries();
}

// Switching the mode empties the grid to 0 rows and 0 columns and forgets the sort. Switching it
// on also resets editing, fixed row selection and the sizing style. Counts and those settings must
// be set after this call, as raw_grid_pane does; switching it off does not bring the earlier
// settings back.
void CGridCtrl::SetVirtualMode(bool virtualMode)
{
    d->virtualMode = virtualMode;
    if (virtualMode) {
        d->editable = false;
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        d->fixedRowSelection = false;
        d->autoSizeStyle = GVS_HEADER;
    }
    d->sortCol = -1;
    d->sortAsc = true;
    d->measuredRowHeaderWidth = 0;
    d->cells.clear();
    reshape(0, 0, 0, 0, true);
}

bool CGridCtrl::GetVirtualMode() const
{
    return d->virtualMode;
}

// The count includes the fixed row: raw_grid_pane passes n + 1 for n data rows. A count of 0 takes
// the fixed row away too, and a larger count later does not bring it back, since d->fixedRows is
// then 0.
bool CGridCtrl::SetRowCount(int nRows)
{
    if (nRows < 0)
        return false;
    // The virtual row order restarts as the identity; it is not stored.
    reshape(nRows, d->cols, d->fixedRows, d->fixedCols, false);
    return true;
}

bool CGridCtrl::SetColumnCount(int nCols)
{
    if (nCols < 0)
        return false;
    reshape(d->rows, nCols, d->fixedRows, d->fixedCols, false);
    return true;
}

// The total is only raised when it is too small. A grid of 5 rows and no fixed one keeps 5 rows
// when this is called with 1: its first row becomes the header and 4 data rows remain.
bool CGridCtrl::SetFixedRowCount(int nFixedRows)
{
    if (nFixedRows < 0 || nFixedRows > 1)
        return false;
    reshape(std::max(d->rows, nFixedRows), d->cols, nFixedRows, d->fixedCols, false);
    return true;
}

bool CGridCtrl::SetFixedColumnCount(int nFixedCols)
{
    if (nFixedCols < 0 || nFixedCols > 1)
        return false;
    reshape(d->rows, std::max(d->cols, nFixedCols), d->fixedRows, nFixedCols, false);
    return true;
}

int CGridCtrl::GetRowCount() const
{
    return d->rows;
}

int CGridCtrl::GetColumnCount() const
{
    return d->cols;
}

int CGridCtrl::GetFixedRowCount() const
{
    return d->fixedRows;
}

int CGridCtrl::GetFixedColumnCount() const
{
    return d->fixedCols;
}

// ---------------------------------------------------------------------------
// Behaviour settings

void CGridCtrl::SetAutoSizeStyle(int style)
{
    d->autoSizeStyle = style;
}

void CGridCtrl::SetEditable(bool editable)
{
    d->editable = editable;
    setEditTriggers(editable ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                   QAbstractItemView::AnyKeyPressed
                             : QAbstractItemView::NoEditTriggers);
}

bool CGridCtrl::IsEditable() const
{
    return d->editable;
}

void CGridCtrl::SetDataAlignment(Qt::Alignment alignment)
{
    d->dataAlignment = alignment;
    viewport()->update();
}

void CGridCtrl::SetSingleRowSelection(bool on)
{
    d->singleRow = on;
    setSelectionMode(on ? QAbstractItemView::SingleSelection : QAbstractItemView::ExtendedSelection);
}

void CGridCtrl::SetHeaderSort(bool on)
{
    d->headerSort = on;
}

void CGridCtrl::SetFixedRowSelection(bool on)
{
    d->fixedRowSelection = on;
}

void CGridCtrl::selectWholeRow(int section)
{
    // The section is a data row, not a grid row. Callers pass rowAt() unchecked, which is -1 below
    // the last row, so that case ends here.
    if (section < 0 || section >= m_model->rowCount() || m_model->columnCount() == 0)
        return;
    // QTableView::selectRow does nothing for single selection of items, so the row is selected
    // through the selection model instead. The current cell moves first with NoUpdate;
    // ClearAndSelect then replaces the old selection with the entire row.
    if (d->singleRow || selectionMode() == QAbstractItemView::SingleSelection) {
        const QModelIndex first = m_model->index(section, 0);
        const QModelIndex last = m_model->index(section, m_model->columnCount() - 1);
        selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
        selectionModel()->select(QItemSelection(first, last), QItemSelectionModel::ClearAndSelect);
    } else {
        selectRow(section);
    }
}

// ---------------------------------------------------------------------------
// Cells

CGridCell CGridCtrl::request(int nRow, int nCol, bool forView) const
{
    // The question and its answer share this structure: the parent fills in the text and colours
    // before SendNotify returns. If no one answers, the empty text and default colours set here
    // are the result. forView tells the parent whether the cell is being drawn or read for its
    // value.
    GV_DISPINFO info;
    info.forView = forView;
    info.item.row = SourceRow(nRow);
    info.item.col = nCol;
    info.item.crBkClr = CLR_DEFAULT;
    info.item.crFgClr = CLR_DEFAULT;
    info.item.strText = QStringLiteral(""); // empty, not null
    SendNotify(&info.hdr, GVN_GETDISPINFO);
    CGridCell cell;
    cell.text = info.item.strText;
    cell.bk = info.item.crBkClr;
    cell.fg = info.item.crFgClr;
    return cell;
}

// Reads a cell for drawing and measuring. The last cell is kept because a view asks for text,
// colours and more of one cell in a row, which would otherwise cost a virtual grid one
// notification each.
CGridCell CGridCtrl::cellForView(int nRow, int nCol) const
{
    if (nRow < 0 || nRow >= d->rows || nCol < 0 || nCol >= d->cols)
        return CGridCell();
    // The kept cell is matched by position alone, so whatever changes contents, order or shape
    // must call d->invalidate() or the old contents are drawn again.
    if (d->cachedRow != nRow || d->cachedCol != nCol) {
        CGridCell cell = d->virtualMode ? request(nRow, nCol, true) : storedCell(nRow, nCol);
        d->cached = cell;
        d->cachedRow = nRow;
        d->cachedCol = nCol;
    }
    return d->cached;
}

// Storage can be shorter than the row count, in which case the row reads as empty. A negative row
// becomes a huge size_t and ends at the same test.
CGridCell CGridCtrl::storedCell(int nRow, int nCol) const
{
    CGridCell cell;
    if (size_t(nRow) >= d->cells.size())
        return cell;
    const StoredRow &row = d->cells[size_t(nRow)];
    cell.text = row.text(nCol);
    cell.bk = row.bk(nCol);
    cell.fg = row.fg(nCol);
    return cell;
}

// Returns null for a virtual grid and for a position outside the grid, so the setters need no
// further check. The pointer leads into d->cells and must not be kept across a change of the row
// count or a sort.
StoredRow *CGridCtrl::storedRowForWrite(int nRow, int nCol)
{
    if (d->virtualMode || nRow < 0 || nRow >= d->rows || nCol < 0 || nCol >= d->cols)
        return nullptr;
    if (size_t(nRow) >= d->cells.size())
        d->cells.resize(size_t(d->rows));
    StoredRow &row = d->cells[size_t(nRow)];
    if (row.columns() < d->cols)
        row.resize(d->cols);
    return &row;
}

// ---------------------------------------------------------------------------
// StoredRow

uint32_t StoredRow::word(size_t index) const
{
    // A stored row is one byte array: the column count n, n running end offsets of the texts, the
    // colour count k, k triples (column, background, foreground), then the UTF-8 texts without
    // separators. Every number is a 32-bit word in the machine's own byte order, copied with
    // memcpy so that alignment does not matter.
    uint32_t w = 0;
    std::memcpy(&w, m_bytes.constData() + sizeof w * index, sizeof w);
    return w;
}

int StoredRow::columns() const
{
    return m_bytes.isEmpty() ? 0 : int(word(0));
}

int StoredRow::colourCount() const
{
    // The colour count follows the column count and one end offset per column: for 3 columns it is
    // word 4.
    return m_bytes.isEmpty() ? 0 : int(word(size_t(1 + columns())));
}

StoredRow::colours StoredRow::colourAt(int i) const
{
    // With 3 columns the first triple takes words 5 to 7 and the second words 8 to 10.
    const size_t at = size_t(2 + columns()) + 3 * size_t(i);
    return {word(at), COLORREF(word(at + 1)), COLORREF(word(at + 2))};
}

const char *StoredRow::texts() const
{
    return m_bytes.constData() + sizeof(uint32_t) * (size_t(2 + columns()) + 3 * size_t(colourCount()));
}

// The views point into m_bytes and copy nothing, so they are valid only until the row is packed
// again. A text begins where the one before it ends, and the first begins at 0.
StoredRow::text_views StoredRow::textViews() const
{
    StoredRow::text_views views;
    const int n = columns();
    views.reserve(n);
    const char *base = texts();
    for (int c = 0; c < n; ++c) {
        const uint32_t begin = c == 0 ? 0 : end(c - 1);
        views.emplace_back(base + begin, qsizetype(end(c) - begin));
    }
    return views;
}

StoredRow::colour_list StoredRow::allColours() const
{
    StoredRow::colour_list all;
    for (int i = 0; i < colourCount(); ++i)
        all.push_back(colourAt(i));
    return all;
}

// Writes the whole row anew; every change of a text, a colour or the width ends here. A row
// without columns and colours becomes an empty array, which the readers take as 0 columns.
void StoredRow::pack(const StoredRow::text_views &texts, const StoredRow::colour_list &colours)
{
    if (texts.empty() && colours.empty()) {
        m_bytes.clear();
        return;
    }
    size_t total = 0;
    for (const QByteArrayView &t : texts)
        total += size_t(t.size());
    // The texts "ab", "" and "cde" without colours need 2 + 3 = 5 words, that is 20 bytes, and 5
    // bytes of text: 25 bytes in all.
    const size_t words = 2 + texts.size() + 3 * colours.size();
    // Made at its exact size: a row is written a few times and then held.
    QByteArray bytes(qsizetype(sizeof(uint32_t) * words + total), Qt::Uninitialized);
    char *out = bytes.data();
    const auto put = [&out](uint32_t w) {
        std::memcpy(out, &w, sizeof w);
        out += sizeof w;
    };
    put(uint32_t(texts.size()));
    // Running total of the lengths: "ab", "" and "cde" give the end offsets 2, 2 and 5. An empty
    // text repeats the offset before it.
    uint32_t at = 0;
    for (const QByteArrayView &t : texts)
        put(at += uint32_t(t.size()));
    put(uint32_t(colours.size()));
    for (const StoredRow::colours &c : colours) {
        put(c.column);
        put(uint32_t(c.bk));
        put(uint32_t(c.fg));
    }
    for (const QByteArrayView &t : texts) {
        if (!t.isEmpty())
            std::memcpy(out, t.data(), size_t(t.size()));
        out += t.size();
    }
    // Replaced only after everything is copied, because the views passed in usually point into the
    // old m_bytes.
    m_bytes = bytes;
}

// Texts of kept columns stay, new columns are empty, and colours of columns cut off are dropped
// with them, so that they do not reappear when the row grows again. Resizing to 0 leaves an empty
// row.
void StoredRow::resize(int columns)
{
    columns = std::max(0, columns);
    if (columns == this->columns())
        return;
    StoredRow::text_views views = textViews();
    // (appended one by one: resize leaves new views of a primitive type unset)
    if (views.size() > columns)
        views.resize(columns);
    while (views.size() < columns)
        views.append(QByteArrayView());
    StoredRow::colour_list kept = allColours();
    kept.removeIf([columns](const colours &c) { return c.column >= uint32_t(columns); });
    pack(views, kept);
}

// An empty text and a column outside the row both give a null string; the two cannot be told apart
// from the result.
QString StoredRow::text(int column) const
{
    if (column < 0 || column >= columns())
        return QString();
    const uint32_t begin = column == 0 ? 0 : end(column - 1), stop = end(column);
    if (stop <= begin)
        return QString();
    return QString::fromUtf8(texts() + begin, qsizetype(stop - begin));
}

void StoredRow::setText(int column, const QString &text)
{
    if (column < 0)
        return;
    if (column >= columns())
        resize(column + 1);
    // This array must live until pack has copied it, since the list of views only refers to it.
    const QByteArray utf = text.toUtf8();
    StoredRow::text_views views = textViews();
    views[column] = utf;
    pack(views, allColours());
}

// Only columns with a colour of their own have a triple, so a short search is enough, and a column
// without one has the default colour.
COLORREF StoredRow::bk(int column) const
{
    for (int i = 0; i < colourCount(); ++i)
        if (colourAt(i).column == uint32_t(column))
            return colourAt(i).bk;
    return CLR_DEFAULT;
}

COLORREF StoredRow::fg(int column) const
{
    for (int i = 0; i < colourCount(); ++i)
        if (colourAt(i).column == uint32_t(column))
            return colourAt(i).fg;
    return CLR_DEFAULT;
}

void StoredRow::setColours(int column, COLORREF bk, COLORREF fg)
{
    if (column < 0)
        return;
    if (column >= columns())
        resize(column + 1);
    // The old triple is removed first, so a column never has two. Setting both colours to
    // CLR_DEFAULT adds none back, which is how a cell loses its colours.
    StoredRow::colour_list all = allColours();
    all.removeIf([column](const colours &c) { return c.column == uint32_t(column); });
    if (bk != CLR_DEFAULT || fg != CLR_DEFAULT)
        all.push_back({uint32_t(column), bk, fg});
    pack(textViews(), all);
}

void CGridCtrl::cellChanged(int nRow, int nCol)
{
    d->invalidate();
    // While redrawing is held, a change is only remembered. SetRedraw(true) then announces all
    // cells at once instead of one signal for each change.
    if (d->redrawHeld) {
        d->changedWhileHeld = true;
        return;
    }
    // A data cell, a column header, a row label and the corner are each announced in their own
    // way, with the fixed counts taken off. With one fixed row and column, grid cell (3, 2) is
    // model index (2, 1).
    if (nRow >= d->fixedRows && nCol >= d->fixedCols) {
        const QModelIndex index = m_model->index(nRow - d->fixedRows, nCol - d->fixedCols);
        emit m_model->dataChanged(index, index);
    } else if (nRow < d->fixedRows && nCol >= d->fixedCols) {
        emit m_model->headerDataChanged(Qt::Horizontal, nCol - d->fixedCols, nCol - d->fixedCols);
    } else if (nCol < d->fixedCols && nRow >= d->fixedRows) {
        emit m_model->headerDataChanged(Qt::Vertical, nRow - d->fixedRows, nRow - d->fixedRows);
    } else {
        d->corner->update();
    }
}

bool CGridCtrl::SetItemText(int nRow, int nCol, const QString &text)
{
    if (nRow < 0 || nRow >= d->rows || nCol < 0 || nCol >= d->cols)
        return false;
    // A virtual grid has nowhere to store the text, so it is handed to the parent. False means
    // that the grid stored nothing; it does not tell what the parent did with the text.
    if (d->virtualMode) {
        GV_DISPINFO info;
        info.item.row = nRow;
        info.item.col = nCol;
        info.item.strText = text;
        SendNotify(&info.hdr, GVN_SETTEXT);
        return false;
    }
    StoredRow *row = storedRowForWrite(nRow, nCol);
    if (!row)
        return false;
    row->setText(nCol, text);
    cellChanged(nRow, nCol);
    return true;
}

// Tips are kept by grid column, the fixed column included, so the first data column beside one
// fixed column is 1. An empty tip removes the entry.
void CGridCtrl::SetColumnToolTip(int nCol, const QString &tip)
{
    if (tip.isEmpty())
        d->columnTips.remove(nCol);
    else
        d->columnTips.insert(nCol, tip);
}

QString CGridCtrl::GetItemText(int nRow, int nCol) const
{
    return GetCell(nRow, nCol).text;
}

bool CGridCtrl::SetItemBkColour(int nRow, int nCol, COLORREF colour)
{
    StoredRow *row = storedRowForWrite(nRow, nCol);
    if (!row)
        return false;
    // The two colours are stored as a pair, so the other one is read back and written again
    // unchanged.
    row->setColours(nCol, colour, row->fg(nCol));
    cellChanged(nRow, nCol);
    return true;
}

bool CGridCtrl::SetItemFgColour(int nRow, int nCol, COLORREF colour)
{
    StoredRow *row = storedRowForWrite(nRow, nCol);
    if (!row)
        return false;
    row->setColours(nCol, row->bk(nCol), colour);
    cellChanged(nRow, nCol);
    return true;
}

COLORREF CGridCtrl::GetItemBkColour(int nRow, int nCol) const
{
    return GetCell(nRow, nCol).bk;
}

COLORREF CGridCtrl::GetItemFgColour(int nRow, int nCol) const
{
    return GetCell(nRow, nCol).fg;
}

// Reads the value itself and not the drawn one: a virtual grid is asked anew with forView false,
// past the kept cell. For the raw grid this takes the path that reads the row at once, so it may
// run a statement and does not belong in drawing code.
CGridCell CGridCtrl::GetCell(int nRow, int nCol) const
{
    if (nRow < 0 || nRow >= d->rows || nCol < 0 || nCol >= d->cols)
        return CGridCell();
    if (d->virtualMode)
        return request(nRow, nCol, false);
    return storedCell(nRow, nCol);
}

bool CGridCtrl::DeleteRow(int nRow)
{
    if (nRow < 0 || nRow >= d->rows)
        return false;
    // Virtual mode: dropping the entry of grid row nRow and lowering every
    // source number above it turns the identity order into the identity order
    // of one row fewer, so the order needs no storage.
    d->invalidate();
    // Removing the fixed row changes how data rows are numbered, hence a reset. No other row takes
    // its place: the fixed count drops to 0, the header is hidden and the next row stays a data
    // row.
    if (nRow < d->fixedRows) {
        m_model->beginResetModel();
        if (!d->virtualMode && size_t(nRow) < d->cells.size())
            d->cells.erase(d->cells.begin() + nRow);
        d->rows--;
        d->fixedRows--;
        m_model->endResetModel();
        d->hh->setVisible(d->fixedRows > 0);
    } else {
        const int dataRow = nRow - d->fixedRows;
        m_model->beginRemoveRows(QModelIndex(), dataRow, dataRow);
        if (!d->virtualMode && size_t(nRow) < d->cells.size())
            d->cells.erase(d->cells.begin() + nRow);
        d->rows--;
        m_model->endRemoveRows();
    }
    updateRowHeaderWidth();
    return true;
}

// The row number sent to the parent for a grid row. The order is the identity, so only the range
// is checked; outside it the answer is -1.
int CGridCtrl::SourceRow(int nRow) const
{
    if (nRow < 0 || nRow >= d->rows)
        return -1;
    return nRow;
}

// ---------------------------------------------------------------------------
// Sizing

void CGridCtrl::AutoSize()
{
    const int rows = d->rows, cols = d->cols;
    if (rows <= 0 || cols <= 0)
        return;
    // At most grid rows 0 to 100 are measured, so the cost does not grow with the table. A wider
    // value further down does not widen its column.
    const int lastRow = std::min(100, rows - 1);
    // The hint goes out before the first cell is asked for, so the parent can prepare these rows
    // together. The cells are then asked for as drawings, which do not wait: rows not held yet
    // would measure as empty.
    if (d->virtualMode) {
        GV_CACHEHINT hint;
        hint.minRow = 0;
        hint.minCol = 0;
        hint.maxRow = lastRow;
        hint.maxCol = cols - 1;
        SendNotify(&hint.hdr, GVN_ODCACHEHINT);
    }
    const bool header = d->autoSizeStyle == GVS_DEFAULT || (d->autoSizeStyle & GVS_HEADER);
    const bool data = d->autoSizeStyle == GVS_DEFAULT || (d->autoSizeStyle & GVS_DATA);

    std::vector<int> widths(size_t(cols), 0);
    int height = 0;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const int gridLine = showGrid() ? 1 : 0;
    QAbstractItemDelegate *delegate = itemDelegate();

    d->invalidate();
    for (int r = 0; r <= lastRow; ++r) {
        for (int c = 0; c < cols; ++c) {
            // Fixed cells are measured with the header's text size and data cells with the
            // delegate's hint. The style can leave out either group, and a column with nothing
            // measured keeps the width 0 here.
            const bool fixed = r < d->fixedRows || c < d->fixedCols;
            if (fixed ? !header : !data)
                continue;
            QSize size;
            if (fixed) {
                const CGridCell cell = cellForView(r, c);
                size = (r < d->fixedRows ? d->hh : d->vh)->textSize(cell.text);
            } else {
                const QModelIndex index = m_model->index(r - d->fixedRows, c - d->fixedCols);
                size = delegate->sizeHint(option, index) + QSize(gridLine, gridLine);
            }
            widths[size_t(c)] = std::max(widths[size_t(c)], size.width());
            // The header row's height does not count towards the data rows, but the height of the
            // row labels does.
            if (r >= d->fixedRows)
                height = std::max(height, size.height());
        }
    }
    d->invalidate();

    // A long value does not make its column wider than the cap; the cell's
    // tooltip shows the whole text.
    const int cap = MaxAutoColumnWidth();
    for (int &width : widths)
        width = std::min(width, cap);
    // A width of 0 means that nothing was measured, and the column keeps its present width instead
    // of vanishing. The fixed column is no section of this header; its width goes through
    // measuredRowHeaderWidth.
    for (int c = d->fixedCols; c < cols; ++c)
        if (widths[size_t(c)] > 0)
            d->hh->resizeSection(c - d->fixedCols, widths[size_t(c)]);
    if (d->fixedCols > 0)
        d->measuredRowHeaderWidth = widths[0];

    // Every row has one height: the default one, or the tallest measured row.
    setUniformRowHeight(std::max(height, d->vh->defaultSectionSize()));

    updateRowHeaderWidth();
    Invalidate();
}

QString CGridCtrl::DrawnText(const QString &text)
{
    if (text.size() <= DRAW_CHARACTERS)
        return text;
    qsizetype n = DRAW_CHARACTERS;
    // Characters beyond the basic plane take two UTF-16 units. If the cut falls between them, the
    // first half is dropped as well, as a lone half cannot be drawn.
    if (text.at(n - 1).isHighSurrogate())
        --n;
    return text.left(n) + QChar(0x2026);
}

int CGridCtrl::MaxAutoColumnWidth() const
{
    return AUTO_WIDTH_CHARACTERS * fontMetrics().averageCharWidth();
}

// ---------------------------------------------------------------------------
// Sorting

void CGridCtrl::headerClicked(int nCol)
{
    if (!d->headerSort) {
        // The header flips its indicator on a click by itself; keep ours.
        showSortIndicator();
        emit headerClickIgnored(nCol);
        return;
    }
    // The first click on a column sorts it ascending, and each further click on it turns the
    // direction. Going to another column starts ascending again.
    if (nCol != d->sortCol)
        SortItems(nCol, true);
    else
        SortItems(nCol, !d->sortAsc);
    Invalidate();
}

// Sorts the stored rows here when a key function is set. Otherwise the grid only shows the
// indicator and reports the key, and whoever receives it has to bring the rows in that order.
bool CGridCtrl::SortItems(int nCol, bool bAscending)
{
    d->sortCol = nCol;
    d->sortAsc = bAscending;
    showSortIndicator();
    // Selected and current cells are positions, and after the sort other rows stand there, so both
    // are cleared.
    clearSelection();
    selectionModel()->clearCurrentIndex();
    // The key is the column, negative for descending: column 3 gives 3 or -3. SortItems(-1, true)
    // sends -1, which reads the same as column 1 descending, so a caller that removes the sort
    // must set its own key afterwards, as order_dropped does.
    if (d->sortKey && !d->virtualMode)
        sortRows();
    else if (nCol < d->cols)
        emit sortKeyChanged(bAscending ? nCol : -nCol);
    Invalidate();
    return true;
}

// Shows an order that is already in force: nothing is sorted, no signal goes out and the selection
// stays. raw_grid_pane uses it so that a rebuilt grid does not set the key again.
void CGridCtrl::ShowSort(int nCol, bool bAscending)
{
    d->sortCol = nCol;
    d->sortAsc = bAscending;
    showSortIndicator();
}

void CGridCtrl::SetSortKeyFunction(SortKeyFunction function)
{
    d->sortKey = function;
}

// Rows with any text in this column stay below the others in both directions. A column outside the
// grid, such as -1, turns this off when the sort runs.
void CGridCtrl::SetSortLastColumn(int nCol)
{
    d->sortLastCol = nCol;
}

// Applies the present sort again after stored cells have changed. Without a key function or a sort
// column, and in virtual mode, it does nothing.
void CGridCtrl::Resort()
{
    if (d->sortKey && !d->virtualMode && d->sortCol >= 0)
        sortRows();
}

void CGridCtrl::sortRows()
{
    const int col = d->sortCol;
    const int first = d->fixedRows;
    if (col < 0 || col >= d->cols || d->rows - first < 2)
        return;
    // Storage may be shorter than the row count. It is filled up first because the rows are moved
    // out below by their index.
    d->cells.resize(size_t(d->rows));
    // One key per row, then a stable sort of the row indices.
    struct entry {
        CGridSortKey key;
        int row;
        bool last;
    };
    // Keys are worked out once for each row before sorting, so the key function does not run again
    // for every comparison.
    std::vector<entry> entries;
    entries.reserve(size_t(d->rows - first));
    const int lastCol = d->sortLastCol >= 0 && d->sortLastCol < d->cols ? d->sortLastCol : -1;
    for (int r = first; r < d->rows; ++r)
        entries.push_back({d->sortKey(storedCell(r, col), col), r,
                           lastCol >= 0 && !storedCell(r, lastCol).text.isEmpty()});
    const bool ascending = d->sortAsc;
    // The direction applies only among valid keys. Keys 10, 5 and an invalid "x" give 5, 10, x
    // ascending and 10, 5, x descending. Invalid keys come after valid ones and are ordered by
    // text upwards both ways; valid keys with equal numbers are ordered by their text, and full
    // ties keep their present order.
    std::stable_sort(entries.begin(), entries.end(), [ascending](const entry &a, const entry &b) {
        if (a.last != b.last)
            return b.last;
        if (a.key.valid != b.key.valid)
            return a.key.valid;
        if (a.key.valid && a.key.number != b.key.number)
            return ascending ? a.key.number < b.key.number : a.key.number > b.key.number;
        const int c = a.key.text.compare(b.key.text);
        return ascending || !a.key.valid ? c < 0 : c > 0;
    });
    emit m_model->layoutAboutToBeChanged();
    std::vector<StoredRow> sorted;
    sorted.reserve(d->cells.size());
    for (int r = 0; r < first; ++r)
        sorted.push_back(std::move(d->cells[size_t(r)]));
    // Each entry names a different row, so no stored row is moved from twice. Fixed rows were
    // moved across first and keep their place.
    for (entry &e : entries)
        sorted.push_back(std::move(d->cells[size_t(e.row)]));
    d->cells = std::move(sorted);
    d->invalidate();
    emit m_model->layoutChanged();
}

void CGridCtrl::showSortIndicator()
{
    const int section = d->sortCol - d->fixedCols;
    // No indicator is shown without a sort, for a sort on the fixed column, which has no section
    // here, or for a column beyond the present count. d->sortCol itself is kept, so the indicator
    // returns when the column does.
    if (d->sortCol < 0 || section < 0 || section >= m_model->columnCount()) {
        d->hh->setSortIndicatorShown(false);
        d->hh->setSortIndicator(-1, Qt::AscendingOrder);
        return;
    }
    // The view draws Qt::DescendingOrder as the upward triangle; the grid's
    // triangle points up for ascending.
    d->hh->setSortIndicatorShown(true);
    d->hh->setSortIndicator(section, d->sortAsc ? Qt::DescendingOrder : Qt::AscendingOrder);
}

int CGridCtrl::GetSortColumn() const
{
    return d->sortCol;
}

bool CGridCtrl::GetSortAscending() const
{
    return d->sortAsc;
}

// ---------------------------------------------------------------------------
// Geometry and hit testing

void CGridCtrl::SetFrozenColumnCount(int n)
{
    // The second view is made at the first positive count and then kept, also when the count
    // returns to 0. Its viewports need the grid's event filter and its header the same click
    // handler, since it lies over the grid's own columns and takes their mouse input.
    d->frozenCols = std::max(0, n);
    if (d->frozenCols > 0 && !d->frozen) {
        d->frozen = new GridFrozen(this);
        d->frozen->viewport()->installEventFilter(this);
        d->frozen->horizontalHeader()->viewport()->installEventFilter(this);
        connect(d->frozen->horizontalHeader(), &QHeaderView::sectionClicked, this,
                [this](int section) { headerClicked(section + d->fixedCols); });
    }
    if (d->frozen)
        d->frozen->follow();
}

int CGridCtrl::GetFrozenColumnCount() const
{
    return d->frozenCols;
}

void CGridCtrl::updateGeometries()
{
    GridTable::updateGeometries();
    if (!d || !d->corner)
        return;
    if (d->frozen)
        d->frozen->follow();
    // The corner exists only where both headers meet. It is raised because it has to lie above the
    // view's other children there.
    if (!d->hh->isHidden() && !d->vh->isHidden()) {
        d->corner->setGeometry(d->vh->x(), d->hh->y(), d->vh->width(), d->hh->height());
        d->corner->show();
        d->corner->raise();
    } else {
        d->corner->hide();
    }
}

// Takes a point in the grid widget's coordinates, not the viewport's. The result holds the row in
// x() and the column in y(), fixed ones included, and (-1, -1) where no cell lies.
QPoint CGridCtrl::CellAt(const QPoint &p) const
{
    const QPoint none(-1, -1);
    // The frozen view is asked first because it covers the grid's own header and cells: the
    // columns beneath it may be scrolled to something else.
    if (d->frozen && !d->frozen->isHidden() && d->frozen->geometry().contains(p)) {
        const QHeaderView *h = d->frozen->horizontalHeader();
        const QPoint q = p - d->frozen->geometry().topLeft();
        const int col = h->logicalIndexAt(q.x());
        if (col < 0)
            return none;
        if (!h->isHidden() && q.y() < h->height())
            return QPoint(0, col + d->fixedCols);
        // rowAt counts from the top of the cells, so the height of the frozen view's header is
        // taken off first.
        const int row = d->frozen->rowAt(q.y() - (h->isHidden() ? 0 : h->height()));
        return row < 0 ? none : QPoint(row + d->fixedRows, col + d->fixedCols);
    }
    if (!d->corner->isHidden() && d->corner->geometry().contains(p))
        return QPoint(0, 0);
    if (!d->hh->isHidden() && d->hh->geometry().contains(p)) {
        const int section = d->hh->logicalIndexAt(p.x() - d->hh->x());
        return section < 0 ? none : QPoint(0, section + d->fixedCols);
    }
    if (!d->vh->isHidden() && d->vh->geometry().contains(p)) {
        const int section = rowAt(p.y() - d->vh->y());
        return section < 0 ? none : QPoint(section + d->fixedRows, 0);
    }
    if (viewport()->geometry().contains(p)) {
        const QPoint q = p - viewport()->geometry().topLeft();
        const int row = rowAt(q.y()), col = columnAt(q.x());
        if (row < 0 || col < 0)
            return none;
        return QPoint(row + d->fixedRows, col + d->fixedCols);
    }
    return none;
}

// The counterpart of CellAt, in the same coordinates. The rectangle may lie partly or wholly
// outside the visible area when the cell is scrolled away.
QRect CGridCtrl::CellRect(int nRow, int nCol) const
{
    if (nRow < 0 || nRow >= d->rows || nCol < 0 || nCol >= d->cols)
        return QRect();
    const bool fixedRow = nRow < d->fixedRows, fixedCol = nCol < d->fixedCols;
    if (fixedRow && fixedCol)
        return d->corner->geometry();
    // Frozen columns are measured in the frozen view, where they are drawn; the main header would
    // give their scrolled position.
    if (fixedRow && d->frozen && !d->frozen->isHidden() && nCol - d->fixedCols < d->frozenCols) {
        const QHeaderView *h = d->frozen->horizontalHeader();
        const int section = nCol - d->fixedCols;
        return QRect(d->frozen->x() + h->sectionViewportPosition(section), d->frozen->y(), h->sectionSize(section),
                     h->height());
    }
    if (fixedRow) {
        const int section = nCol - d->fixedCols;
        return QRect(d->hh->x() + d->hh->sectionViewportPosition(section), d->hh->y(), d->hh->sectionSize(section),
                     d->hh->height());
    }
    if (fixedCol) {
        const int section = nRow - d->fixedRows;
        return QRect(d->vh->x(), d->vh->y() + rowViewportPosition(section), d->vh->width(), rowHeight(section));
    }
    if (d->frozen && !d->frozen->isHidden() && nCol - d->fixedCols < d->frozenCols) {
        // visualRect is relative to the frozen view's viewport, so two offsets are added: the
        // viewport within the frozen view and that view within the grid.
        const QRect r = d->frozen->visualRect(m_model->index(nRow - d->fixedRows, nCol - d->fixedCols));
        return r.translated(d->frozen->geometry().topLeft() + d->frozen->viewport()->geometry().topLeft());
    }
        const QRect r = visualRect(m_model->index(nRow - d->fixedRows, nCol - d->fixedCols));
    return r.translated(viewport()->geometry().topLeft());
}

void CGridCtrl::Invalidate()
{
    d->invalidate();
    viewport()->update();
    d->hh->viewport()->update();
    d->vh->viewport()->update();
    d->corner->update();
}

void CGridCtrl::SetRedraw(bool allow)
{
    // Holding is a single state and not a count: after two calls with false, one call with true
    // lets the drawing go on.
    if (allow == !d->redrawHeld)
        return;
    d->redrawHeld = !allow;
    if (!allow || !d->changedWhileHeld)
        return;
    d->changedWhileHeld = false;
    // Single changes were not recorded, so the full range of cells and headers is announced. Empty
    // ranges are left out, as they would give invalid indexes.
    const int dataRows = d->rows - d->fixedRows, dataCols = d->cols - d->fixedCols;
    if (dataRows > 0 && dataCols > 0)
        emit m_model->dataChanged(m_model->index(0, 0), m_model->index(dataRows - 1, dataCols - 1));
    if (dataCols > 0 && d->fixedRows > 0)
        emit m_model->headerDataChanged(Qt::Horizontal, 0, dataCols - 1);
    if (dataRows > 0 && d->fixedCols > 0)
        emit m_model->headerDataChanged(Qt::Vertical, 0, dataRows - 1);
    Invalidate();
}

void CGridCtrl::RedrawNow()
{
    // Marks every part dirty, then one synchronous repaint flushes them all.
    Invalidate();
    repaint();
}

// ---------------------------------------------------------------------------
// Notifications

long CGridCtrl::SendNotify(NMHDR *header, int code) const
{
    if (!header)
        return 0;
    header->hwndFrom = const_cast<CGridCtrl *>(this);
    header->idFrom = d->id;
    header->code = code;
    // The parent is looked up at each call and has to implement NotifyReceiver. Without such a
    // parent, or when it does not handle the code, the result is 0 and the caller's structure
    // keeps the values it was filled with.
    auto *receiver = dynamic_cast<NotifyReceiver *>(parentWidget());
    if (!receiver)
        return 0;
    long result = 0;
    if (!receiver->OnNotify(d->id, header, &result))
        return 0;
    return result;
}

// A click beside the cells is sent too, with row and column -1, so receivers must expect that.
void CGridCtrl::sendClick(int code, int nRow, int nCol)
{
    NM_GRIDVIEW nm;
    nm.iRow = nRow;
    nm.iColumn = nCol;
    SendNotify(&nm.hdr, code);
}

void CGridCtrl::sendRightClick(int nRow, int nCol)
{
    sendClick(NM_RCLICK, nRow, nCol);
}

void CGridCtrl::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    GridTable::currentChanged(current, previous);
    // The view repaints only the cells concerned; the row labels are drawn by their own header and
    // have to be asked separately.
    d->vh->viewport()->update(); // the current row's label is bold
}

void CGridCtrl::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    GridTable::selectionChanged(selected, deselected);
    d->vh->viewport()->update();
}

void CGridCtrl::notePress(const QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        d->leftPressedHere = true;
}

// Tells whether the left press belonging to this release was the grid's, and uses it up. The
// answer is kept in clickedHere for a double click that may follow. Other buttons are not tracked:
// they give true and leave both flags alone.
bool CGridCtrl::noteRelease(const QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return true;
    const bool pressed = d->leftPressedHere;
    d->leftPressedHere = false;
    d->clickedHere = pressed;
    return pressed;
}

bool CGridCtrl::ownDoubleClick(const QMouseEvent *)
{
    // The double click's press is given here; its release then clicks. The
    // platform judged the time and distance from the press before it, which
    // was the grid's own only when the grid's last click is still the last
    // press (any press elsewhere clears it).
    d->leftPressedHere = true;
    const bool first_here = d->clickedHere;
    d->clickedHere = false;
    return first_here;
}

void CGridCtrl::mousePressEvent(QMouseEvent *event)
{
    notePress(event);
    QTableView::mousePressEvent(event);
}

void CGridCtrl::mouseReleaseEvent(QMouseEvent *event)
{
    const bool right = event->button() == Qt::RightButton;
    const bool left = event->button() == Qt::LeftButton;
    // The event counts from the viewport while CellAt counts from the grid, so the position is
    // converted. It is taken before the base class runs, which may change the grid.
    const QPoint p = viewport()->mapTo(this, event->position().toPoint());
    // A release whose press was given elsewhere (the grid appeared under the
    // pointer meanwhile) clicks nothing.
    const bool pressed_here = noteRelease(event);
    // Handling the release can run connected code that deletes the grid, so no member is touched
    // afterwards unless the pointer still holds.
    QPointer<CGridCtrl> self(this);
    QTableView::mouseReleaseEvent(event);
    if ((right || (left && pressed_here)) && self) {
        const QPoint cell = CellAt(p);
        sendClick(right ? NM_RCLICK : NM_CLICK, cell.x(), cell.y());
    }
}

void CGridCtrl::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QPoint p = viewport()->mapTo(this, event->position().toPoint());
    QPointer<CGridCtrl> self(this);
    // ownDoubleClick also marks the press as the grid's, so the second release sends NM_CLICK
    // again: a double click arrives as click, double click, click.
    const bool own = event->button() == Qt::LeftButton && ownDoubleClick(event);
    QTableView::mouseDoubleClickEvent(event);
    // On an editable grid a double click is the in-place editor's alone.
    if (own && self && !d->editable) {
        const QPoint cell = CellAt(p);
        // The row test leaves out the header row and also the (-1, -1) of an empty place.
        if (cell.x() >= d->fixedRows && cell.y() >= 0)
            sendClick(NM_DBLCLK, cell.x(), cell.y());
    }
}

// Handles the viewports of the headers and the frozen view, whose mouse events do not reach the
// grid's own handlers, and paints of any watched part. What is not consumed here goes on to the
// base class.
bool CGridCtrl::eventFilter(QObject *watched, QEvent *event)
{
    if (!d)
        return QTableView::eventFilter(watched, event);

    if (event->type() == QEvent::Paint) {
        // Every paint asks afresh.
        d->invalidate();
    } else if (watched == d->vh->viewport() && event->type() == QEvent::MouseButtonPress) {
        // The row labels are no header sections: a press on one selects its row.
        auto *mouse = static_cast<QMouseEvent *>(event);
        // The press is noted here so that the release on the labels below counts as a click and
        // not as one begun elsewhere.
        notePress(mouse);
        if (mouse->button() == Qt::LeftButton)
            selectWholeRow(rowAt(mouse->position().toPoint().y()));
    } else if (watched == d->vh->viewport() && event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int row = rowAt(help->pos().y());
        const QString tip =
            row < 0 ? QString() : m_model->headerData(row, Qt::Vertical, Qt::ToolTipRole).toString();
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, d->vh->viewport());
        return true;
    } else if (event->type() == QEvent::MouseButtonPress && d->frozen && watched == d->frozen->viewport()) {
        notePress(static_cast<QMouseEvent *>(event));
    } else if (event->type() == QEvent::MouseButtonRelease && d->frozen &&
               (watched == d->frozen->viewport() || watched == d->frozen->horizontalHeader()->viewport())) {
        // The frozen columns notify as the grid's own cells and headers do.
        auto *mouse = static_cast<QMouseEvent *>(event);
        const QPoint cell = CellAt(static_cast<QWidget *>(watched)->mapTo(this, mouse->position().toPoint()));
        if (mouse->button() == Qt::RightButton) {
            sendRightClick(cell.x(), cell.y());
            // The right release is consumed, so the view underneath does not handle it as well.
            return true;
        }
        // A left release on the frozen header is not sent as a cell click, because that header
        // reports it through sectionClicked to headerClicked.
        if (mouse->button() == Qt::LeftButton && watched == d->frozen->viewport()) {
            const bool pressed_here = noteRelease(mouse);
            QPointer<CGridCtrl> self(this);
            const bool handled = QTableView::eventFilter(watched, event);
            if (self && pressed_here)
                sendClick(NM_CLICK, cell.x(), cell.y());
            return handled;
        }
    } else if (event->type() == QEvent::MouseButtonDblClick && watched == d->vh->viewport() && !d->editable) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton && ownDoubleClick(mouse)) {
            const QPoint p = static_cast<QWidget *>(watched)->mapTo(this, mouse->position().toPoint());
            const QPoint cell = CellAt(p);
            // Double clicks on row labels reach the parent with column 0, and only while the grid
            // is not editable, the same condition as for the cells.
            if (cell.x() >= d->fixedRows)
                sendClick(NM_DBLCLK, cell.x(), cell.y());
        }
    } else if (event->type() == QEvent::MouseButtonRelease &&
               (watched == d->hh->viewport() || watched == d->vh->viewport())) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::RightButton) {
            const QPoint p = static_cast<QWidget *>(watched)->mapTo(this, mouse->position().toPoint());
            const QPoint cell = CellAt(p);
            sendRightClick(cell.x(), cell.y());
            return true;
        }
        // A left click on a row label (the fixed column) names its row.
        if (mouse->button() == Qt::LeftButton && watched == d->vh->viewport() && noteRelease(mouse)) {
            const QPoint p = static_cast<QWidget *>(watched)->mapTo(this, mouse->position().toPoint());
            const QPoint cell = CellAt(p);
            sendClick(NM_CLICK, cell.x(), cell.y());
        }
    }
    return QTableView::eventFilter(watched, event);
}
