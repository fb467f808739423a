// STUB: replaced by the connect dialog and command.
#include "db/connect.h"
namespace dialogs {
connect::connect(QWidget *parent) : QDialog(parent), ui(nullptr) {}
connect::~connect() {}
void connect::accept() { QDialog::accept(); }
void connect::showEvent(QShowEvent *e) { QDialog::showEvent(e); }
} // namespace dialogs
int connect_command() { return 0; }
