// STUB: replaced by the grid component.
#include "kit/gridctrl.h"
// Empty: the constructor sets d to null and no method here reads it.
struct CGridCtrl::Private {};
CGridCtrl::CGridCtrl(int, int, int, int) : m_model(nullptr), d(nullptr) {}
CGridCtrl::~CGridCtrl() {}
// Creates nothing and reports failure; the arguments are ignored.
bool CGridCtrl::Create(const QRect &, QWidget *, int) { return false; }
int CGridCtrl::GetDlgCtrlID() const { return 0; }
void CGridCtrl::SetVirtualMode(bool) {}
bool CGridCtrl::GetVirtualMode() const { return false; }
bool CGridCtrl::SetRowCount(int) { return false; }
bool CGridCtrl::SetColumnCount(int) { return false; }
bool CGridCtrl::SetFixedRowCount(int) { return false; }
bool CGridCtrl::SetFixedColumnCount(int) { return false; }
// The counts stay 0 whatever the setters were given, so a loop over rows or columns does not run.
int CGridCtrl::GetRowCount() const { return 0; }
int CGridCtrl::GetColumnCount() const { return 0; }
int CGridCtrl::GetFixedRowCount() const { return 0; }
int CGridCtrl::GetFixedColumnCount() const { return 0; }
void CGridCtrl::SetAutoSizeStyle(int) {}
void CGridCtrl::SetEditable(bool) {}
bool CGridCtrl::IsEditable() const { return false; }
void CGridCtrl::SetSingleRowSelection(bool) {}
void CGridCtrl::SetHeaderSort(bool) {}
void CGridCtrl::SetFixedRowSelection(bool) {}
void CGridCtrl::AutoSize() {}
bool CGridCtrl::SortItems(int, bool) { return false; }
// -1 means that no column is sorted, as 0 would name a real one.
int CGridCtrl::GetSortColumn() const { return -1; }
bool CGridCtrl::GetSortAscending() const { return true; }
bool CGridCtrl::SetItemText(int, int, const QString &) { return false; }
QString CGridCtrl::GetItemText(int, int) const { return QString(); }
bool CGridCtrl::SetItemBkColour(int, int, COLORREF) { return false; }
bool CGridCtrl::SetItemFgColour(int, int, COLORREF) { return false; }
// The colour setters store nothing, so the default is returned for every cell.
COLORREF CGridCtrl::GetItemBkColour(int, int) const { return CLR_DEFAULT; }
COLORREF CGridCtrl::GetItemFgColour(int, int) const { return CLR_DEFAULT; }
bool CGridCtrl::DeleteRow(int) { return false; }
// Rows map to themselves: row 5 gives 5.
int CGridCtrl::SourceRow(int r) const { return r; }
CGridCell CGridCtrl::GetCell(int, int) const { return {}; }
void CGridCtrl::CutSelectedText() {}
// (-1, -1) stands for no cell, since (0, 0) would be a valid position.
QPoint CGridCtrl::CellAt(const QPoint &) const { return QPoint(-1, -1); }
QRect CGridCtrl::CellRect(int, int) const { return QRect(); }
long CGridCtrl::SendNotify(NMHDR *, int) const { return 0; }
// Keys go on to QTableView, so its own keyboard handling still works.
void CGridCtrl::keyPressEvent(QKeyEvent *e) { QTableView::keyPressEvent(e); }
