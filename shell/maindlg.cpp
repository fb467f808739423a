// STUB: replaced by the main window.
#include "shell/maindlg.h"
CwinkvxDlg::CwinkvxDlg(QWidget *parent) : QDialog(parent) {}
CwinkvxDlg::~CwinkvxDlg() {}
bool CwinkvxDlg::OnInitDialog() { return true; }
bool CwinkvxDlg::OnNotify(int, NMHDR *, long *) { return false; }
void CwinkvxDlg::OnMouseMove(int, int, bool) {}
void CwinkvxDlg::OnLButtonDown(int, int) {}
void CwinkvxDlg::OnLButtonUp(int, int) {}
void CwinkvxDlg::keyPressEvent(QKeyEvent *) {}
void CwinkvxDlg::closeEvent(QCloseEvent *e) { QDialog::closeEvent(e); }
void CwinkvxDlg::resizeEvent(QResizeEvent *e) { QDialog::resizeEvent(e); }
void CwinkvxDlg::paintEvent(QPaintEvent *e) { QDialog::paintEvent(e); }
void CwinkvxDlg::chooseCursor() {}
QWidget *main_window() { return nullptr; }
void post_close() {}
void invalidate_surface() {}
QString first_day_of_month_text(const QDate &) { return QString(); }
QString last_day_of_month_text(const QDate &) { return QString(); }
