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
    explicit ctimefilter(QWidget *parent = nullptr);
    ~ctimefilter() override;
    QString lower_text, upper_text;
    int filter = 0;
    void accept() override;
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

class selectdate : public QDialog {
    Q_OBJECT
public:
    explicit selectdate(QWidget *parent = nullptr);
    ~selectdate() override;
    QString date_text;
    void accept() override;
    Ui::selectdate *ui;
protected:
    void showEvent(QShowEvent *event) override;
};

} // namespace dialogs
