/*
 * Three modal dialogs that edit a duration range, a threshold and a date, exchanging values with
 * their caller as text in public members. The caller sets those members before showing the dialog;
 * showEvent loads them into the widgets, and accept checks the input and writes them back. A
 * refused input shows a message and keeps the dialog open with the result members unchanged. The
 * two duration dialogs share the box helpers below, while the date dialog also watches typing, so
 * that a half-typed date is not silently replaced.
 */
#include "grids/dialogs.h"

#include "kit/platform.h"
#include "kit/text.h"
#include "kit/updown.h"
#include "ui_ctimefilter.h"
#include "ui_selectdate.h"
#include "ui_threeshold.h"

#include <QDate>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QShowEvent>

#include <algorithm>
#include <QCoreApplication>

namespace {

// A duration text given to a dialog is taken only when it is not empty and has
// exactly three ':' fields; the fields go into the boxes unchanged.
bool split_duration(const QString &text, QString fields[3])
{
    // Only the number of fields is tested here; what they hold is checked by read_boxes when the
    // dialog is accepted.
    if (text.isEmpty() || count_fields(QLatin1Char(':'), text) != 3)
        return false;
    for (int i = 0; i < 3; ++i)
        fields[i] = wide_text_field(QLatin1Char(':'), text, i);
    return true;
}

void fill_boxes(const QString &text, QLineEdit *h, QLineEdit *m, QLineEdit *s, const char *dh,
                const char *dm, const char *ds)
{
    QString fields[3];
    if (split_duration(text, fields)) {
        h->setText(fields[0]);
        m->setText(fields[1]);
        s->setText(fields[2]);
    } else {
        // A text that cannot be split counts as "nothing set" and shows the caller's defaults
        // instead.
        h->setText(QString::fromLatin1(dh));
        m->setText(QString::fromLatin1(dm));
        s->setText(QString::fromLatin1(ds));
    }
}

// The three boxes of one duration: digits only (blanks around them allowed),
// hours 0 to 100,000, minutes and seconds 0 to 59, the whole at most
// 100000:00:00. On a refusal, *refused names the rule and the box is focused.
bool read_boxes(QLineEdit *h, QLineEdit *m, QLineEdit *s, const QString &which, QString *text,
                QString *refused)
{
    static const char *const names[3] = {"hours", "minutes", "seconds"};
    // The per-box limits, in the order of `boxes`; the hours limit follows from the overall
    // maximum.
    static const int64_t limits[3] = {DURATION_MAX_SECONDS / 3600, 59, 59};
    QLineEdit *boxes[3] = {h, m, s};
    int64_t value[3] = {0, 0, 0};
    const QString rule = QCoreApplication::translate("dialogs", "a duration takes hours from 0 to 100000 and minutes and seconds "
                                        "from 0 to 59 (at most 100000:00:00).");
    for (int i = 0; i < 3; ++i) {
        const QString typed = boxes[i]->text().trimmed();
        // Nine digits at most keep the conversion far from overflow, and an empty box is refused
        // rather than read as zero.
        bool digits = !typed.isEmpty() && typed.size() <= 9;
        // Comparing with '0' and '9' admits ASCII digits only, so signs, decimal points and digits
        // of other scripts are refused.
        for (QChar c : typed)
            digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (digits)
            value[i] = typed.toLongLong();
        // The first bad box ends the check. All values go into one arg call, so a "%1" typed by
        // the user is not taken for a placeholder.
        if (!digits || value[i] > limits[i]) {
            *refused = QCoreApplication::translate("dialogs", "%1: \"%2\" is not allowed for the %3; %4")
                           .arg(which, boxes[i]->text(), QLatin1String(names[i]), rule);
            boxes[i]->setFocus();
            boxes[i]->selectAll();
            return false;
        }
    }
    // Each box can be within its limit while the sum is not: 100000:00:01 passes the loop and is
    // refused here.
    if (value[0] * 3600 + value[1] * 60 + value[2] > DURATION_MAX_SECONDS) {
        *refused = QCoreApplication::translate("dialogs", "%1: %2:%3:%4 is too long; %5")
                       .arg(which, h->text().trimmed(), m->text().trimmed(), s->text().trimmed(), rule);
        h->setFocus();
        return false;
    }
    *text = format_duration(uint32_t(value[0]), uint32_t(value[1]), uint32_t(value[2]));
    return true;
}

// The range given here is for the up-down control; read_boxes applies its own limits, which allow
// hours well above the 999 passed by the dialogs.
void bind(UpDown *updown, QLineEdit *edit, int upper)
{
    updown->setBuddy(edit);
    updown->setRange(0, upper);
}

// A click on the wrapped caption beside a check box toggles the box.
class caption_click : public QObject {
public:
    // `parent` owns the filter, while the box is only pointed to and must live as long as clicks
    // can arrive.
    caption_click(QObject *parent, QAbstractButton *box) : QObject(parent), m_box(box) {}
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonRelease && m_box->isEnabled()) {
            // click() acts like a user's click, signals included. The event is then consumed; with
            // a disabled box it passes on untouched.
            m_box->click();
            return true;
        }
        return false;
    }
private:
    QAbstractButton *m_box;
};

} // namespace

namespace dialogs {

ctimefilter::ctimefilter(QWidget *parent, const QString &column) : QDialog(parent), ui(new Ui::ctimefilter)
{
    ui->setupUi(this);
    // Without a column name the title from the form stays.
    if (!column.isEmpty())
        setWindowTitle(QCoreApplication::translate("dialogs", "Duration range - ") + column);
    connect(ui->clear_button, &QPushButton::clicked, this, &ctimefilter::clear_range);
    // accept is virtual, so this connection reaches the override below and its checks, not the
    // base version directly.
    connect(ui->ok_button, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->cancel_button, &QPushButton::clicked, this, &QDialog::reject);
    ui->filter_label->installEventFilter(new caption_click(this, ui->filter_check));
    ui->filter_check->setAccessibleName(ui->filter_label->text());
}

ctimefilter::~ctimefilter()
{
    // Frees only the structure of pointers; the widgets themselves are children of the dialog and
    // go with it.
    delete ui;
}

void ctimefilter::showEvent(QShowEvent *event)
{
    // Spontaneous show events come from the window system, for example on restoring a minimised
    // window. Loading the members again then would wipe out what the user has typed.
    if (!event->spontaneous()) {
        ui->filter_check->setChecked(filter != 0);
        bind(ui->lower_hours_updown, ui->lower_hours, 999);
        bind(ui->lower_minutes_updown, ui->lower_minutes, 59);
        bind(ui->lower_seconds_updown, ui->lower_seconds, 59);
        bind(ui->upper_hours_updown, ui->upper_hours, 999);
        bind(ui->upper_minutes_updown, ui->upper_minutes, 59);
        bind(ui->upper_seconds_updown, ui->upper_seconds, 59);
        // Filled after the binding, so the stored fields are the last thing written to the boxes.
        // With no stored range the dialog shows 0:0:0 to 999:59:59.
        fill_boxes(lower_text, ui->lower_hours, ui->lower_minutes, ui->lower_seconds, "0", "0", "0");
        fill_boxes(upper_text, ui->upper_hours, ui->upper_minutes, ui->upper_seconds, "999", "59", "59");
    }
    QDialog::showEvent(event);
}

void ctimefilter::accept()
{
    QString lower, upper, refused;
    // The upper boxes are read only if the lower ones passed, so one attempt gives one message.
    if (!read_boxes(ui->lower_hours, ui->lower_minutes, ui->lower_seconds, QCoreApplication::translate("dialogs", "Lower bound"), &lower,
                    &refused) ||
        !read_boxes(ui->upper_hours, ui->upper_minutes, ui->upper_seconds, QCoreApplication::translate("dialogs", "Upper bound"), &upper,
                    &refused)) {
        message_box(refused);
        return;
    }
    int64_t low = 0, high = 0;
    // Equal bounds are allowed. A range of 1:00:00 to 0:30:00 compares 3600 with 1800 and is
    // refused, even when the filter box is not ticked.
    if (duration_seconds(lower, &low) && duration_seconds(upper, &high) && low > high) {
        // No duration lies in an inverted range: refused, the dialog stays.
        message_box(QCoreApplication::translate("dialogs", "The minimum %1 is above the maximum %2: no duration can be in this range. "
                                   "Give a minimum at most the maximum.")
                        .arg(lower, upper),
                    MB_OK | MB_ICONERROR);
        return;
    }
    // Both bounds have passed by now, so the caller never sees one new bound beside an old one.
    lower_text = lower;
    upper_text = upper;
    filter = ui->filter_check->isChecked() ? 1 : 0;
    QDialog::accept();
}

void ctimefilter::clear_range()
{
    lower_text.clear();
    upper_text.clear();
    filter = 0;
    // Calls the base version on purpose: this class's accept would read the boxes again and put a
    // range back into the cleared texts.
    QDialog::accept();
}

threeshold::threeshold(QWidget *parent) : QDialog(parent), ui(new Ui::threeshold)
{
    ui->setupUi(this);
    connect(ui->ok_button, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->cancel_button, &QPushButton::clicked, this, &QDialog::reject);
}

threeshold::~threeshold()
{
    delete ui;
}

void threeshold::showEvent(QShowEvent *event)
{
    if (!event->spontaneous()) {
        bind(ui->hours_updown, ui->hours, 999);
        bind(ui->minutes_updown, ui->minutes, 59);
        bind(ui->seconds_updown, ui->seconds, 59);
        // Without a usable stored threshold the boxes propose one minute.
        fill_boxes(threshold_text, ui->hours, ui->minutes, ui->seconds, "0", "01", "00");
    }
    QDialog::showEvent(event);
}

void threeshold::accept()
{
    QString text, refused;
    // Zero is a valid threshold: read_boxes sets no lower limit other than the digits themselves.
    if (!read_boxes(ui->hours, ui->minutes, ui->seconds, QCoreApplication::translate("dialogs", "Threshold"), &text, &refused)) {
        message_box(refused);
        return;
    }
    threshold_text = text;
    QDialog::accept();
}

selectdate::selectdate(QWidget *parent, date_role role) : QDialog(parent), ui(new Ui::selectdate)
{
    ui->setupUi(this);
    setWindowTitle(role == DATE_FROM ? QCoreApplication::translate("dialogs", "From date") : QCoreApplication::translate("dialogs", "To date"));
    ui->date_edit->setDisplayFormat(QString::fromLatin1(DATE_FORM));
    // Today is the starting value, and it remains if showEvent finds no usable date in date_text.
    ui->date_edit->setDate(QDate::currentDate());
    // Typed the natural way (01/12/2026): a separator right after a section
    // that filled up and moved on by itself is not a second move.
    ui->date_edit->installEventFilter(this);
    // What was typed, while it makes no date: the picker puts its last date
    // back when the focus leaves it (for OK), which must not pass silently.
    if (QLineEdit *line = ui->date_edit->findChild<QLineEdit *>())
        connect(line, &QLineEdit::textEdited, this, [this](const QString &text) {
            // textEdited fires for the user's edits, not for texts set by code, so the picker
            // restoring its old date does not erase the remembered text.
            unfinished_text = ui->date_edit->hasAcceptableInput() ? QString() : text;
        });
    // Must follow the title and the display format, since both enter into the measured widths.
    fit_to_contents();
    connect(ui->ok_button, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->cancel_button, &QPushButton::clicked, this, &QDialog::reject);
}

void selectdate::fit_to_contents()
{
    // The form's places with the room this platform's fonts and style need:
    // the picker above, Cancel at the left and OK at the right below it.
    const int margin = ui->date_edit->x();
    // QRect::bottom() is the last row inside the rectangle, hence the extra 1: a picker at y 10
    // with height 20 has bottom 29, and a button at y 40 leaves a gap of 10.
    const int gap = ui->cancel_button->y() - ui->date_edit->geometry().bottom() - 1;
    // expandedTo takes the larger of each dimension, so a widget can grow beyond the form's size
    // but not shrink below it.
    const QSize picker = ui->date_edit->size().expandedTo(ui->date_edit->sizeHint());
    const QSize cancel = ui->cancel_button->size().expandedTo(ui->cancel_button->sizeHint());
    const QSize ok = ui->ok_button->size().expandedTo(ui->ok_button->sizeHint());
    const int buttons = std::max(cancel.height(), ok.height());
    // The caption must not be cut in the title bar either (its buttons beside).
    const int caption = fontMetrics().horizontalAdvance(windowTitle()) + 4 * buttons;
    // The widest need wins. With margin 10, picker 120, two buttons of 80 and caption 160, the
    // candidates are 120, 170 and 140: inner is 170, the window 190 wide, and OK starts at x 100,
    // 10 after Cancel ends.
    const int inner = std::max({picker.width(), cancel.width() + margin + ok.width(), caption - 2 * margin});
    ui->date_edit->setGeometry(margin, ui->date_edit->y(), inner, picker.height());
    const int row = ui->date_edit->geometry().bottom() + 1 + gap;
    ui->cancel_button->setGeometry(margin, row, cancel.width(), buttons);
    ui->ok_button->setGeometry(margin + inner - ok.width(), row, ok.width(), buttons);
    setFixedSize(inner + 2 * margin, row + buttons + ui->date_edit->y() - 4);
}

selectdate::~selectdate()
{
    delete ui;
}

void selectdate::showEvent(QShowEvent *event)
{
    if (!event->spontaneous() && count_fields(QLatin1Char('/'), date_text) == 3) {
        int64_t part[3];
        // The fields are read as day, month, year, the order in which accept writes them.
        for (int i = 0; i < 3; ++i)
            part[i] = text_to_integer(wide_text_field(QLatin1Char('/'), date_text, i));
        // Checked while still 64 bits wide, because a huge number narrowed to int could turn into
        // a plausible day or year.
        const bool in_int = part[0] >= 1 && part[0] <= 31 && part[1] >= 1 && part[1] <= 12 &&
                            part[2] >= 1 && part[2] <= 9999;
        const QDate date = in_int ? QDate(int(part[2]), int(part[1]), int(part[0])) : QDate();
        // Days that the month lacks are caught here: 31/02/2026 passes the range test but makes no
        // valid QDate, and the picker keeps its date.
        if (date.isValid() && date >= ui->date_edit->minimumDate() && date <= ui->date_edit->maximumDate())
            ui->date_edit->setDate(date);
    }
    QDialog::showEvent(event);
}

bool selectdate::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->date_edit && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const QString typed = key->text();
        const QLineEdit *line = ui->date_edit->findChild<QLineEdit *>();
        // Only printable characters that are neither letters, digits nor spaces count as
        // separators, so Tab, Backspace and the arrow keys pass through.
        if (line && typed.size() == 1 && !typed[0].isLetterOrNumber() && !typed[0].isSpace() && typed[0].isPrint()) {
            const int at = line->cursorPosition();
            // After "01" the cursor has moved past the '/', and a typed '/' is swallowed. After a
            // single "1" the character before the cursor is a digit, so the '/' goes on to the
            // picker and ends the section.
            const QString text = line->text();
            // At the start of a section, just past its separator.
            if (at > 0 && at <= text.size() && !text[at - 1].isLetterOrNumber())
                return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void selectdate::accept()
{
    // A text that makes no date (a field left half typed) is refused, with
    // the form, rather than the previous date kept without a word.
    const QString typed = ui->date_edit->hasAcceptableInput() ? unfinished_text : ui->date_edit->text();
    if (!typed.isEmpty()) {
        message_box(QCoreApplication::translate("selectdate", "\"%1\" is not a date: type it as DD/MM/YYYY, for "
                                                              "example 01/12/2026.")
                        .arg(typed));
        // Forgotten after one message; otherwise the next OK would be refused again although the
        // picker now shows a valid date.
        unfinished_text.clear();
        ui->date_edit->setFocus();
        return;
    }
    const QDate date = ui->date_edit->date();
    // Zero-padded whatever the locale: 1 December 2026 gives "01/12/2026".
    date_text = QString::asprintf("%02d/%02d/%04d", date.day(), date.month(), date.year());
    QDialog::accept();
}

} // namespace dialogs
