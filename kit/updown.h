#pragma once
// An up-down control bound to an edit box: the box takes any text; the two
// arrows, and the Up/Down keys inside the box, step a plain integer within the
// range and write it into the box.
#include <QWidget>

class QLineEdit;
class QToolButton;

class UpDown : public QWidget {
    Q_OBJECT
public:
    explicit UpDown(QWidget *parent = nullptr);

    // Binds the edit box (the arrow keys in it step this control).
    void setBuddy(QLineEdit *edit);
    QLineEdit *buddy() const { return m_buddy; }

    void setRange(int lower, int upper);
    int lower() const { return m_lower; }
    int upper() const { return m_upper; }

    // The box's text by the text-to-integer rule, brought into the range.
    int position() const;
    // Writes the position, brought into the range, into the box.
    void setPosition(int position);
    // Moves the position by steps within the range (no wrap).
    void stepBy(int steps);

    QToolButton *upButton() const { return m_up; }
    QToolButton *downButton() const { return m_down; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *m_buddy = nullptr;
    QToolButton *m_up = nullptr;
    QToolButton *m_down = nullptr;
    int m_lower = 0;
    int m_upper = 100;
};
