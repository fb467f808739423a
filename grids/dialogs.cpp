// STUB: replaced by the small dialogs.
#include "grids/dialogs.h"
namespace dialogs {
ctimefilter::ctimefilter(QWidget *p) : QDialog(p), ui(nullptr) {}
ctimefilter::~ctimefilter() {}
void ctimefilter::accept() { QDialog::accept(); }
void ctimefilter::showEvent(QShowEvent *e) { QDialog::showEvent(e); }
threeshold::threeshold(QWidget *p) : QDialog(p), ui(nullptr) {}
threeshold::~threeshold() {}
void threeshold::accept() { QDialog::accept(); }
void threeshold::showEvent(QShowEvent *e) { QDialog::showEvent(e); }
selectdate::selectdate(QWidget *p) : QDialog(p), ui(nullptr) {}
selectdate::~selectdate() {}
void selectdate::accept() { QDialog::accept(); }
void selectdate::showEvent(QShowEvent *e) { QDialog::showEvent(e); }
} // namespace dialogs
