#pragma once
// The main window: a dialog covered by the drawing surface, routing paint and
// mouse events into the screen state machine and grid notifications into the
// grid controller.
#include "gridview/notify.h"

#include <QDate>
#include <QDialog>
#include <QRect>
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
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // Size and place at opening: where the window's inside was last closed,
    // else the designed size at the top-left corner, within the available
    // area of the window's screen.
    void place_window();
    // Once the window manager's frame is known: the whole window moved (and
    // shrunk) into the available area if it is not inside.
    void keep_frame_on_screen();
    // The window's inside in screen coordinates, as the platform has it.
    QRect inside_on_screen() const;
    int m_frame_checks = 0;
    QSize m_placed_size; // the size place_window gave
    bool m_resized_since_placed = false;
    bool m_placed_from_memory = false; // where it was closed last
    // The window's keys, all of them here; true when the key was used.
    bool handleKey(QKeyEvent *event);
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

// The rectangle of the main window at opening: where its inside was last
// closed (`remembered`, shrunk and moved to lie inside the available screen
// area), else the designed size at the top-left corner of the available area,
// shrunk to fit inside it. Also moves a framed rectangle inside the area.
QRect main_window_placement(const QRect &available, const QRect &remembered = QRect());
// The remembered rectangle as stored in the settings ("x,y,width,height"),
// or an invalid rectangle for any other text.
QRect remembered_window_rect(const QString &text);

// First and last day of the month of `today`, as dd/mm/yyyy.
QString first_day_of_month_text(const QDate &today);
QString last_day_of_month_text(const QDate &today);
