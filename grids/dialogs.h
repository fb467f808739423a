#pragma once
// The duration range, threshold and date dialogs.
#include <QDialog>
#include <QString>

class QLineEdit;
namespace Ui {
class ctimefilter;
class threeshold;
class selectdate;
} // namespace Ui

namespace dialogs {

class ctimefilter : public QDialog {
    Q_OBJECT
public:
    // The caption names the column whose range it edits.
    explicit ctimefilter(QWidget *parent = nullptr, const QString &column = QString());
    ~ctimefilter() override;
    QString lower_text, upper_text;
    int filter = 0;
    void accept() override;
    // "Clear": accepted with no range (both texts empty, filter 0).
    void clear_range();
    Ui::ctimefilter *ui;
protected:
    void showEvent(QShowEvent *event) override;
};

class threeshold : public QDialog {
    Q_OBJECT
public:
    explicit threeshold(QWidget *parent = nullptr);
    ~threeshold() override;
    QString threshold_text;
    void accept() override;
    Ui::threeshold *ui;
protected:
    void showEvent(QShowEvent *event) override;
};

// Which report date the date dialog edits (its caption).
enum date_role { DATE_FROM, DATE_TO };

// The report screen's date form.
inline constexpr const char *DATE_FORM = "dd/MM/yyyy";

class selectdate : public QDialog {
    Q_OBJECT
public:
    explicit selectdate(QWidget *parent = nullptr, date_role role = DATE_FROM);
    ~selectdate() override;
    QString date_text;
    void accept() override;
    Ui::selectdate *ui;
    // The text typed last while it made no date (empty once it makes one).
    QString unfinished_text;
    bool eventFilter(QObject *watched, QEvent *event) override;
private:
    void fit_to_contents();
protected:
    void showEvent(QShowEvent *event) override;
};

} // namespace dialogs
