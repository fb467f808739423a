#pragma once
// The connect dialog and the connect command.
#include <QDialog>
#include <QString>

namespace Ui { class connect; }

namespace dialogs {
class connect : public QDialog {
    Q_OBJECT
public:
    explicit connect(QWidget *parent = nullptr);
    ~connect() override;
    QString server, dbname, username, password;
    void accept() override; // box texts to members, then OK
protected:
    void showEvent(QShowEvent *event) override; // members to boxes
private:
    Ui::connect *ui;
};
} // namespace dialogs

// 0 cancelled (nothing written, nothing connected), else db_connect's result.
int connect_command();
// Connects with the stored settings, without the dialog (the command line):
// db_connect's result, or -2 with the reason in last_error_text.
int connect_stored();
// Reads local_copy and local_copy_max from section "wkvx" and gives them to
// the local copy (db/localcopy.h); a malformed one turns the copy off and is
// said in the text returned (empty when both read).
QString apply_local_copy_settings();
