/*
 * Steps a number that lives only as text in the bound line edit. Button clicks and filtered arrow
 * keys both end in stepBy, which reads the text through position, adds the steps and writes back
 * through setPosition. No copy of the number is kept, so whatever the user typed last is the
 * starting point.
 */
#include "kit/updown.h"

#include "kit/text.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

UpDown::UpDown(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_up = new QToolButton(this);
    m_up->setObjectName(QStringLiteral("up"));
    m_down = new QToolButton(this);
    m_down->setObjectName(QStringLiteral("down"));
    for (QToolButton *button : {m_up, m_down}) {
        // Clicking an arrow leaves the keyboard focus where it was, and holding it down repeats
        // the clicked signal.
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoRepeat(true);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        button->setMinimumSize(1, 1);
        layout->addWidget(button);
    }
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    connect(m_up, &QToolButton::clicked, this, [this] { stepBy(1); });
    connect(m_down, &QToolButton::clicked, this, [this] { stepBy(-1); });
}

void UpDown::setBuddy(QLineEdit *edit)
{
    // The old box must lose the filter first, or its arrow keys would still arrive here. Null
    // unbinds.
    if (m_buddy)
        m_buddy->removeEventFilter(this);
    m_buddy = edit;
    if (m_buddy)
        m_buddy->installEventFilter(this);
}

void UpDown::setRange(int lower, int upper)
{
    // Swapped bounds are put in order because std::clamp requires lower <= upper. The box's text
    // is not touched until the next write.
    m_lower = std::min(lower, upper);
    m_upper = std::max(lower, upper);
}

int UpDown::position() const
{
    const int64_t value = m_buddy ? text_to_integer(m_buddy->text()) : 0;
    return int(std::clamp<int64_t>(value, m_lower, m_upper));
}

void UpDown::setPosition(int position)
{
    if (m_buddy)
        m_buddy->setText(QString::number(std::clamp(position, m_lower, m_upper)));
}

void UpDown::stepBy(int steps)
{
    // Added in 64 bits so that a position near the int limits cannot overflow. In 0 to 100, a
    // typed "250" reads as 100, and one step down writes 99.
    const int64_t next = int64_t(position()) + steps;
    setPosition(int(std::clamp<int64_t>(next, m_lower, m_upper)));
}

bool UpDown::eventFilter(QObject *watched, QEvent *event)
{
    // While this control is disabled the keys go on to the edit box; otherwise returning true
    // keeps the box from also handling them.
    if (watched == m_buddy && event->type() == QEvent::KeyPress && isEnabled()) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
            stepBy(key->key() == Qt::Key_Up ? 1 : -1);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
