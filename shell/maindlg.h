#pragma once
// The main window: a dialog covered by the drawing surface, routing paint and
// mouse events into the screen state machine and grid notifications into the
// grid controller.
#include "gridview/notify.h"

#include <QDate>
#include <QDialog>
#include <QWidget>

class SurfaceWidget;

class CwinkvxDlg : public QDialog, public NotifyReceiver {
    Q_OBJECT
public:
    explicit CwinkvxDlg(QWidget *parent = nullptr);
    ~CwinkvxDlg() override;

    bool OnInitDialog();
    bool OnNotify(int id, NMHDR *header, long *result) override;
    void OnOK() {}
    void OnCancel() {}
    SurfaceWidget *surfaceWidget() const { return m_surface; }

    // Mouse handlers in client coordinates (the surface forwards its events).
    void OnMouseMove(int x, int y, bool leftDown);
    void OnLButtonDown(int x, int y);
    void OnLButtonUp(int x, int y);

protected:
    void accept() override {}
    void reject() override {}
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // Client size into the surface state and no painter: presenting from a
    // mouse handler repaints the surface synchronously.
    void prepareEvent();
    void chooseCursor();
    SurfaceWidget *m_surface = nullptr;
    bool m_destroyed = false;
    bool m_initialised = false;
};

// The main window while it exists (null otherwise).
QWidget *main_window();
// Asks the main window to close after the current event returns.
void post_close();

// First and last day of the month of `today`, as dd/mm/yyyy.
QString first_day_of_month_text(const QDate &today);
QString last_day_of_month_text(const QDate &today);
