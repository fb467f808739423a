// The duration range, threshold and date dialogs driven through their widgets.
#include "grids/dialogs.h"
#include "kit/platform.h"
#include "kit/updown.h"
#include "tests/support/testsupport.h"
#include "ui_ctimefilter.h"
#include "ui_selectdate.h"
#include "ui_threeshold.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace {

// The six box texts in the order hours, minutes, seconds, lower bound first. The "shown" lists of
// ctimefilter_opens_data use the same order.
QStringList boxes(const Ui::ctimefilter *ui)
{
    return {ui->lower_hours->text(), ui->lower_minutes->text(), ui->lower_seconds->text(),
            ui->upper_hours->text(), ui->upper_minutes->text(), ui->upper_seconds->text()};
}

// Finds a box by its object name, so that data rows can name the box to type into. A name that
// matches nothing gives a warning and null, which type_into does not accept: the names in the rows
// must be those of the form.
QLineEdit *box_named(QDialog &dialog, const QString &name)
{
    auto *edit = dialog.findChild<QLineEdit *>(name);
    if (!edit)
        qWarning("no box %s", qPrintable(name));
    return edit;
}

// Replaces a box's text by typing, as a user does.
void type_into(QLineEdit *edit, const QString &text)
{
    // The old text is deleted by a key of its own because typing an empty text sends no keys at
    // all; the "empty box" row depends on this.
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

} // namespace

// Most tests set a modal handler that plays the user: run_modal() reaches it with the dialog open,
// it types and clicks, then returns dialog.result(). What the dialog gives back is checked after
// run_modal() has returned, through its public text and filter fields.
class TestDialogs : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this after each test function and each data row, also when a check has left
    // the test early. The handlers capture locals of the test by reference, so none may outlive
    // it.
    void cleanup() { set_modal_handler({}); }

    void ctimefilter_opens_data();
    void ctimefilter_opens();
    void ctimefilter_ok_data();
    void ctimefilter_ok();
    void ctimefilter_filter_box();
    void ctimefilter_cancel_data();
    void ctimefilter_cancel();
    void updown_steps_within_range();
    void threeshold_opens_data();
    void threeshold_opens();
    void threeshold_cancel();
    void threeshold_refuses_data();
    void threeshold_refuses();
    void selectdate_opens_data();
    void selectdate_opens();
    void selectdate_picked_date();
    void dialog_sizes();
    void selectdate_caption_and_size_data();
    void selectdate_caption_and_size();
    void ctimefilter_caption_and_clear();
};

// A bound fills its boxes only when it has exactly three ':' fields, which are then shown as they
// are, neither checked nor padded. Otherwise the lower bound opens as 0, 0, 0 and the upper one as
// 999, 59, 59.
void TestDialogs::ctimefilter_opens_data()
{
    QTest::addColumn<QString>("lower");
    QTest::addColumn<QString>("upper");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("empty") << "" << "" << QStringList{"0", "0", "0", "999", "59", "59"};
    QTest::newRow("fields kept") << "0:10:00" << "1:00:00" << QStringList{"0", "10", "00", "1", "00", "00"};
    // "1:00" is not taken as minutes and seconds or as hours and minutes; with two fields both
    // bounds fall back to their defaults.
    QTest::newRow("two fields") << "1:00" << "2:00" << QStringList{"0", "0", "0", "999", "59", "59"};
    QTest::newRow("four fields") << "1:2:3:4" << "x" << QStringList{"0", "0", "0", "999", "59", "59"};
    // Opening does not judge the fields: the leading space, the letters and the sign all stay, and
    // "::" is three empty fields, not a missing bound.
    QTest::newRow("odd fields") << " 7:ab:-1" << "::" << QStringList{" 7", "ab", "-1", "", "", ""};
}

void TestDialogs::ctimefilter_opens()
{
    QFETCH(QString, lower);
    QFETCH(QString, upper);
    QFETCH(QStringList, shown);
    dialogs::ctimefilter dialog;
    dialog.lower_text = lower;
    dialog.upper_text = upper;
    QStringList seen;
    // The handler uses the captured dialog rather than its argument, since a plain QDialog has no
    // ui member.
    set_modal_handler([&](QDialog &) {
        seen = boxes(dialog.ui);
        QTest::mouseClick(dialog.ui->cancel_button, Qt::LeftButton);
        return dialog.result();
    });
    QCOMPARE(run_modal(dialog), int(QDialog::Rejected));
    QCOMPARE(seen, shown);
}

// Only the lower bound is preset, so the upper boxes start from 999, 59, 59. In refused rows the
// two output columns stay blank because ctimefilter_ok does not read them.
void TestDialogs::ctimefilter_ok_data()
{
    QTest::addColumn<QString>("lower");
    QTest::addColumn<QStringList>("typed"); // box name, text, box name, text ...
    QTest::addColumn<QString>("lower_out");
    QTest::addColumn<QString>("upper_out");
    QTest::addColumn<QString>("refused"); // start of the message; empty when accepted
    QTest::newRow("unchanged defaults") << "" << QStringList{} << "0:00:00" << "999:59:59" << "";
    // Minutes and seconds are written with two digits, hours without padding: 0, 5 and 7 become
    // "0:05:07".
    QTest::newRow("padded") << "" << QStringList{"lower_minutes", "5", "lower_seconds", "7"} << "0:05:07"
                            << "999:59:59" << "";
    // The arrows stop at 999 hours, but typing may go beyond that.
    QTest::newRow("1234 hours") << "" << QStringList{"upper_hours", "1234"} << "0:00:00" << "1234:59:59" << "";
    // Exactly the longest duration accepted. The spaces around "00" also show that a box's text is
    // trimmed before it is judged.
    QTest::newRow("100000 hours") << ""
                                  << QStringList{"upper_hours", "100000", "upper_minutes", "0", "upper_seconds", " 00 "}
                                  << "0:00:00" << "100000:00:00" << "";
    QTest::newRow("leading zeros read") << "0:10:00" << QStringList{} << "0:10:00" << "999:59:59" << "";
    QTest::newRow("75 minutes") << "" << QStringList{"lower_minutes", "75"} << "" << ""
                                << "Lower bound: \"75\" is not allowed for the minutes";
    QTest::newRow("negative hours") << "" << QStringList{"lower_hours", "-1"} << "" << ""
                                    << "Lower bound: \"-1\" is not allowed for the hours";
    QTest::newRow("not numeric") << "" << QStringList{"lower_seconds", "12abc"} << "" << ""
                                 << "Lower bound: \"12abc\" is not allowed for the seconds";
    QTest::newRow("empty box") << "" << QStringList{"upper_minutes", ""} << "" << ""
                               << "Upper bound: \"\" is not allowed for the minutes";
    QTest::newRow("60 seconds") << "" << QStringList{"upper_seconds", "60"} << "" << ""
                                << "Upper bound: \"60\" is not allowed for the seconds";
    // One more than the highest number of hours, so the hours box alone is enough to refuse it.
    QTest::newRow("100001 hours") << "" << QStringList{"upper_hours", "100001"} << "" << ""
                                  << "Upper bound: \"100001\" is not allowed for the hours";
    // Each box is within its own range here; the total is not. The minutes keep their default 59,
    // so the bound is 100000:59:1, above 100000:00:00, and the message quotes the fields without
    // padding.
    QTest::newRow("past 100000:00:00") << "" << QStringList{"upper_hours", "100000", "upper_seconds", "1"} << ""
                                       << "" << "Upper bound: 100000:59:1 is too long";
    // Twenty digits do not fit in 64 bits; the text has to be refused, not wrapped or cut to a
    // smaller number.
    QTest::newRow("huge") << "" << QStringList{"lower_hours", "99999999999999999999"} << "" << ""
                          << "Lower bound: \"99999999999999999999\" is not allowed for the hours";
}

void TestDialogs::ctimefilter_ok()
{
    QFETCH(QString, lower);
    QFETCH(QStringList, typed);
    QFETCH(QString, lower_out);
    QFETCH(QString, upper_out);
    QFETCH(QString, refused);
    dialogs::ctimefilter dialog;
    dialog.lower_text = lower;
    QStringList messages;
    // Collects the message texts instead of showing a box, and answers each with IDOK so that the
    // dialog carries on.
    set_message_box_handler([&](const QString &text, unsigned) {
        messages << text;
        return IDOK;
    });
    bool open_after_ok = false;
    set_modal_handler([&](QDialog &) {
        // The list holds pairs: box name at i, its new text at i + 1. An empty list leaves the
        // boxes as they opened.
        for (int i = 0; i + 1 < typed.size(); i += 2)
            type_into(box_named(dialog, typed[i]), typed[i + 1]);
        // Enter presses the default button, OK.
        QTest::keyClick(dialog.ui->lower_hours, Qt::Key_Return);
        // Read before Cancel is clicked, since that click hides the dialog. A dialog still visible
        // after Enter has refused the input and must be cancelled here for run_modal() to end.
        open_after_ok = dialog.isVisible();
        if (open_after_ok)
            QTest::mouseClick(dialog.ui->cancel_button, Qt::LeftButton);
        return dialog.result();
    });
    const int result = run_modal(dialog);
    // Done before the first check, because a failing check returns from the test at once, and
    // cleanup() resets only the modal handler while this one refers to the local messages.
    set_message_box_handler({});
    if (refused.isEmpty()) {
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(messages, QStringList());
        QCOMPARE(dialog.lower_text, lower_out);
        QCOMPARE(dialog.upper_text, upper_out);
    } else {
        // Refused where typed: the dialog stays open with the rule, nothing is taken.
        QVERIFY(open_after_ok);
        QCOMPARE(result, int(QDialog::Rejected));
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].startsWith(refused), qPrintable(messages[0]));
        // The message must state the whole rule, not just the field that broke it.
        QVERIFY2(messages[0].contains(QStringLiteral("hours from 0 to 100000 and minutes and seconds from 0 to 59")),
                 qPrintable(messages[0]));
        // The dialog's fields still hold what was set before opening: the preset lower text and an
        // upper text that was never given.
        QCOMPARE(dialog.lower_text, lower);
        QCOMPARE(dialog.upper_text, QString());
    }
    // No row touches the filter box, so it stays 0 whether the input was accepted or refused.
    QCOMPARE(dialog.filter, 0);
}

// Rows with a result are accepted, rows with an empty one refused. The ranges are those of the
// duration range dialog.
void TestDialogs::threeshold_refuses_data()
{
    QTest::addColumn<QStringList>("typed"); // hours, minutes, seconds
    QTest::addColumn<QString>("result");    // empty: refused
    QTest::newRow("1:00:00") << QStringList{"1", "00", "00"} << "1:00:00";
    QTest::newRow("100000:00:00") << QStringList{"100000", "0", "0"} << "100000:00:00";
    QTest::newRow("-1:00:00") << QStringList{"-1", "00", "00"} << "";
    QTest::newRow("1:99:99") << QStringList{"1", "99", "99"} << "";
    QTest::newRow("1:59:60") << QStringList{"1", "59", "60"} << "";
    // An explicit plus sign is refused even though the number behind it is in range.
    QTest::newRow("+1:00:00") << QStringList{"+1", "00", "00"} << "";
    // 4294967296 is 2 to the power 32: cut to 32 bits it would be 0 hours and pass as valid.
    QTest::newRow("4294967296 hours") << QStringList{"4294967296", "0", "0"} << "";
}

void TestDialogs::threeshold_refuses()
{
    QFETCH(QStringList, typed);
    QFETCH(QString, result);
    dialogs::threeshold dialog;
    // Differs from the result of every row, so a threshold left alone cannot be mistaken for one
    // that was taken.
    dialog.threshold_text = QStringLiteral("2:00:00");
    QStringList messages;
    set_message_box_handler([&](const QString &text, unsigned) {
        messages << text;
        return IDOK;
    });
    set_modal_handler([&](QDialog &) {
        type_into(dialog.ui->hours, typed[0]);
        type_into(dialog.ui->minutes, typed[1]);
        type_into(dialog.ui->seconds, typed[2]);
        QTest::mouseClick(dialog.ui->ok_button, Qt::LeftButton);
        // Still visible after OK means refused; Cancel then ends the modal run with Rejected.
        if (dialog.isVisible())
            QTest::mouseClick(dialog.ui->cancel_button, Qt::LeftButton);
        return dialog.result();
    });
    const int code = run_modal(dialog);
    set_message_box_handler({});
    if (result.isEmpty()) {
        QCOMPARE(code, int(QDialog::Rejected));
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].startsWith(QStringLiteral("Threshold: ")), qPrintable(messages[0]));
        QCOMPARE(dialog.threshold_text, QStringLiteral("2:00:00"));
    } else {
        QCOMPARE(code, int(QDialog::Accepted));
        QCOMPARE(messages, QStringList());
        QCOMPARE(dialog.threshold_text, result);
    }
}

// One click on the caption inverts the box, so a start of 0 must come back as 1 and a start of 1
// as 0. Both starts are run to show that the box also opens in the state given.
void TestDialogs::ctimefilter_filter_box()
{
    for (int start : {0, 1}) {
        dialogs::ctimefilter dialog;
        dialog.filter = start;
        bool shown = false;
        set_modal_handler([&](QDialog &) {
            shown = dialog.ui->filter_check->isChecked();
            // The wrapped caption toggles the box like the box itself.
            QTest::mouseClick(dialog.ui->filter_label, Qt::LeftButton);
            QTest::mouseClick(dialog.ui->ok_button, Qt::LeftButton);
            return dialog.result();
        });
        QCOMPARE(run_modal(dialog), int(QDialog::Accepted));
        QCOMPARE(shown, start == 1);
        QCOMPARE(dialog.filter, 1 - start);
        QCOMPARE(dialog.ui->filter_label->text(), QStringLiteral("Filter (hide out of range rows if checked)"));
    }
}

void TestDialogs::ctimefilter_cancel_data()
{
    QTest::addColumn<int>("how");
    QTest::newRow("cancel button") << 0;
    QTest::newRow("escape") << 1;
    QTest::newRow("close box") << 2;
}

// All three ways of leaving must drop the edits. The upper text "x" opens as the default 999, 59,
// 59, so getting "x" back shows that the default shown in the boxes was not written over it.
void TestDialogs::ctimefilter_cancel()
{
    QFETCH(int, how);
    dialogs::ctimefilter dialog;
    dialog.lower_text = QStringLiteral("0:10:00");
    dialog.upper_text = QStringLiteral("x");
    dialog.filter = 1;
    set_modal_handler([&](QDialog &) {
        // Text and check box are changed first; without edits a dialog that wrongly kept them
        // would pass as well.
        type_into(dialog.ui->lower_hours, QStringLiteral("5"));
        dialog.ui->filter_check->setChecked(false);
        if (how == 0)
            QTest::mouseClick(dialog.ui->cancel_button, Qt::LeftButton);
        else if (how == 1)
            QTest::keyClick(dialog.ui->lower_hours, Qt::Key_Escape);
        else
            dialog.close();
        return dialog.result();
    });
    QCOMPARE(run_modal(dialog), int(QDialog::Rejected));
    QCOMPARE(dialog.lower_text, QStringLiteral("0:10:00"));
    QCOMPARE(dialog.upper_text, QStringLiteral("x"));
    QCOMPARE(dialog.filter, 1);
}

// Uses show() instead of run_modal(), so no handler is needed and the boxes can be checked after
// each step. The steps build on one another: the texts compared after the last click are the sum
// of all of them.
void TestDialogs::updown_steps_within_range()
{
    dialogs::ctimefilter dialog;
    // Hours and minutes start one below their upper limits and seconds at the lower limit, so a
    // step or two reaches each edge.
    dialog.lower_text = QStringLiteral("998:58:0");
    dialog.show();
    Ui::ctimefilter *ui = dialog.ui;
    QCOMPARE(ui->lower_hours_updown->lower(), 0);
    // The limit of the arrows only; ctimefilter_ok shows that typed hours may be higher.
    QCOMPARE(ui->lower_hours_updown->upper(), 999);
    QCOMPARE(ui->upper_seconds_updown->upper(), 59);

    // Arrows of the hours: 998 -> 999, then held at 999.
    QTest::mouseClick(ui->lower_hours_updown->upButton(), Qt::LeftButton);
    QCOMPARE(ui->lower_hours->text(), QStringLiteral("999"));
    QTest::mouseClick(ui->lower_hours_updown->upButton(), Qt::LeftButton);
    QCOMPARE(ui->lower_hours->text(), QStringLiteral("999"));
    // Up/Down keys in the minutes box: 58 -> 59 -> 59 -> 58.
    ui->lower_minutes->setFocus();
    QTest::keyClick(ui->lower_minutes, Qt::Key_Up);
    QTest::keyClick(ui->lower_minutes, Qt::Key_Up);
    QCOMPARE(ui->lower_minutes->text(), QStringLiteral("59"));
    QTest::keyClick(ui->lower_minutes, Qt::Key_Down);
    QCOMPARE(ui->lower_minutes->text(), QStringLiteral("58"));
    // Seconds at 0: down stays at 0.
    QTest::mouseClick(ui->lower_seconds_updown->downButton(), Qt::LeftButton);
    QCOMPARE(ui->lower_seconds->text(), QStringLiteral("0"));
    // A typed value beyond the range is brought into it by the arrows.
    type_into(ui->upper_minutes, QStringLiteral("75"));
    // Stepping up from 75 gives the limit 59, not 76.
    QTest::mouseClick(ui->upper_minutes_updown->upButton(), Qt::LeftButton);
    QCOMPARE(ui->upper_minutes->text(), QStringLiteral("59"));
    // Any text is accepted by the box; an arrow writes a plain integer.
    type_into(ui->upper_seconds, QStringLiteral("abc"));
    QCOMPARE(ui->upper_seconds->text(), QStringLiteral("abc"));
    // A text that is not a number counts as 0 for the arrows, so one step up from "abc" writes 1.
    QTest::mouseClick(ui->upper_seconds_updown->upButton(), Qt::LeftButton);
    QCOMPARE(ui->upper_seconds->text(), QStringLiteral("1"));
    QTest::mouseClick(ui->ok_button, Qt::LeftButton);
    // The lower boxes were left at 999, 58 and 0, the upper ones at 999, 59 and 1; OK pads the
    // seconds to "00" and "01".
    QCOMPARE(dialog.lower_text, QStringLiteral("999:58:00"));
    QCOMPARE(dialog.upper_text, QStringLiteral("999:59:01"));
}

// A text without three fields opens as one minute, 0:01:00. For "1:00" that is the default and not
// a reading of the text, as the empty text gives the same.
void TestDialogs::threeshold_opens_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("result");
    QTest::newRow("three fields") << "1:00:00" << QStringList{"1", "00", "00"} << "1:00:00";
    QTest::newRow("two fields") << "1:00" << QStringList{"0", "01", "00"} << "0:01:00";
    QTest::newRow("empty") << "" << QStringList{"0", "01", "00"} << "0:01:00";
    // The boxes show the fields as given, "5" and "7"; the padding appears only in the result,
    // "25:05:07".
    QTest::newRow("long hours") << "25:5:7" << QStringList{"25", "5", "7"} << "25:05:07";
}

void TestDialogs::threeshold_opens()
{
    QFETCH(QString, text);
    QFETCH(QStringList, shown);
    QFETCH(QString, result);
    dialogs::threeshold dialog;
    dialog.threshold_text = text;
    QStringList seen;
    set_modal_handler([&](QDialog &) {
        seen = QStringList{dialog.ui->hours->text(), dialog.ui->minutes->text(), dialog.ui->seconds->text()};
        // The three arrow limits are added after the box texts, so one comparison with shown plus
        // 999, 59, 59 covers both.
        seen << QString::number(dialog.ui->hours_updown->upper()) << QString::number(dialog.ui->minutes_updown->upper())
             << QString::number(dialog.ui->seconds_updown->upper());
        QTest::mouseClick(dialog.ui->ok_button, Qt::LeftButton);
        return dialog.result();
    });
    QCOMPARE(run_modal(dialog), int(QDialog::Accepted));
    QCOMPARE(seen, shown + QStringList({"999", "59", "59"}));
    QCOMPARE(dialog.threshold_text, result);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Define threshold"));
}

// The text given has two fields and opens as 0:01:00. Cancel must hand back "1:00" itself, neither
// that default nor the typed 7 hours.
void TestDialogs::threeshold_cancel()
{
    dialogs::threeshold dialog;
    dialog.threshold_text = QStringLiteral("1:00");
    set_modal_handler([&](QDialog &) {
        type_into(dialog.ui->hours, QStringLiteral("7"));
        QTest::mouseClick(dialog.ui->cancel_button, Qt::LeftButton);
        return dialog.result();
    });
    QCOMPARE(run_modal(dialog), int(QDialog::Rejected));
    QCOMPARE(dialog.threshold_text, QStringLiteral("1:00"));
}

// A text is used only when it has three numeric fields that form a real calendar date, in the
// order day, month, year; anything else opens on the current day.
void TestDialogs::selectdate_opens_data()
{
    const QDate today = QDate::currentDate();
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("shown");
    QTest::newRow("short fields") << "1/6/2014" << QDate(2014, 6, 1);
    QTest::newRow("report form") << "31/12/2013" << QDate(2013, 12, 31);
    QTest::newRow("leap day") << "29/02/2016" << QDate(2016, 2, 29);
    // All three fields are plausible numbers, but February has no 31st: the date as a whole is
    // checked, and the day is not moved into March.
    QTest::newRow("no such day") << "31/02/2014" << today;
    QTest::newRow("two fields") << "1/6" << today;
    QTest::newRow("empty") << "" << today;
    QTest::newRow("not numbers") << "a/b/c" << today;
    QTest::newRow("month 13") << "1/13/2014" << today;
    // The year does not fit in 32 bits and must not be cut down to some other valid year.
    QTest::newRow("huge year") << "1/1/99999999999" << today;
}

void TestDialogs::selectdate_opens()
{
    QFETCH(QString, text);
    QFETCH(QDate, shown);
    dialogs::selectdate dialog;
    dialog.date_text = text;
    QDate seen;
    set_modal_handler([&](QDialog &) {
        seen = dialog.ui->date_edit->date();
        QTest::mouseClick(dialog.ui->ok_button, Qt::LeftButton);
        return dialog.result();
    });
    QCOMPARE(run_modal(dialog), int(QDialog::Accepted));
    QCOMPARE(seen, shown);
    // OK rewrites the text in padded form even when the date was not touched: "1/6/2014" comes
    // back as "01/06/2014", and an unusable text as today's date.
    QCOMPARE(dialog.date_text, shown.toString(QStringLiteral("dd/MM/yyyy")));
    QVERIFY(dialog.ui->date_edit->calendarPopup());
    QCOMPARE(dialog.ui->date_edit->displayFormat(), QStringLiteral("dd/MM/yyyy"));
    QCOMPARE(dialog.ui->date_edit->text(), shown.toString(QStringLiteral("dd/MM/yyyy")));
}

// Runs the same dialog object twice. The cancelled run must leave the text alone, and that run
// must not keep the second one from being accepted.
void TestDialogs::selectdate_picked_date()
{
    dialogs::selectdate dialog;
    dialog.date_text = QStringLiteral("1/6/2014");
    set_modal_handler([&](QDialog &) {
        dialog.ui->date_edit->setDate(QDate(2014, 6, 5));
        QTest::mouseClick(dialog.ui->cancel_button, Qt::LeftButton);
        return dialog.result();
    });
    QCOMPARE(run_modal(dialog), int(QDialog::Rejected));
    QCOMPARE(dialog.date_text, QStringLiteral("1/6/2014"));

    set_modal_handler([&](QDialog &) {
        dialog.ui->date_edit->setFocus();
        dialog.ui->date_edit->setDate(QDate(2014, 6, 5));
        // Return pressed inside the date box has to accept the dialog, without a click on OK.
        QTest::keyClick(dialog.ui->date_edit, Qt::Key_Return);
        return dialog.result();
    });
    QCOMPARE(run_modal(dialog), int(QDialog::Accepted));
    QCOMPARE(dialog.date_text, QStringLiteral("05/06/2014"));
}

void TestDialogs::dialog_sizes()
{
    // Dialog units: 1.5 px across, 1.625 px down.
    dialogs::ctimefilter range;
    dialogs::threeshold threshold;
    // 276 px are 184 units across; 146 px are 90 units down, 146.25 before rounding. The threshold
    // dialog works out the same way: 166 units give 249 px and 53 units give 86.125, so 86.
    QCOMPARE(range.size(), QSize(276, 146));
    QCOMPARE(threshold.size(), QSize(249, 86));
    // Built without a column name, so the title has no suffix; ctimefilter_caption_and_clear
    // checks the form with one.
    QCOMPARE(range.windowTitle(), QStringLiteral("Define duration range"));
    QCOMPARE(range.ui->lower_hours->geometry(), QRect(36, 10, 45, 20));
    // ctimefilter_ok relies on Enter reaching OK. If Clear were the default button, Enter would
    // wipe the bounds instead of taking them.
    QVERIFY(range.ui->ok_button->isDefault());
    QVERIFY(!range.ui->clear_button->isDefault());
    QVERIFY(range.rect().contains(range.ui->clear_button->geometry()));
}

// The role travels through the table as an int and is cast back to date_role when the dialog is
// built.
void TestDialogs::selectdate_caption_and_size_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("caption");
    QTest::newRow("From") << int(dialogs::DATE_FROM) << QStringLiteral("From date");
    QTest::newRow("To") << int(dialogs::DATE_TO) << QStringLiteral("To date");
}

void TestDialogs::selectdate_caption_and_size()
{
    QFETCH(int, role);
    QFETCH(QString, caption);
    dialogs::selectdate dialog(nullptr, dialogs::date_role(role));
    dialog.date_text = QStringLiteral("01/12/2026");
    dialog.show();
    // Sizes and positions are compared only once the window is really on screen, when the layout
    // has been applied.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.windowTitle(), caption);
    QCOMPARE(dialog.ui->date_edit->text(), QStringLiteral("01/12/2026"));
    // Every widget gets at least the room its style and font ask for, inside
    // the dialog, the buttons side by side below the picker.
    for (QWidget *w : {static_cast<QWidget *>(dialog.ui->date_edit), static_cast<QWidget *>(dialog.ui->ok_button),
                       static_cast<QWidget *>(dialog.ui->cancel_button)}) {
        QVERIFY2(w->width() >= w->sizeHint().width() && w->height() >= w->sizeHint().height(),
                 qPrintable(w->objectName()));
        QVERIFY2(dialog.rect().contains(w->geometry()), qPrintable(w->objectName()));
    }
    // Cancel ends to the left of where OK begins, so the two buttons neither overlap nor swap
    // places.
    QVERIFY(dialog.ui->cancel_button->geometry().right() < dialog.ui->ok_button->x());
    QVERIFY(dialog.ui->date_edit->geometry().bottom() < dialog.ui->ok_button->y());
    // The dialog is at least as wide as its caption measured in the dialog's own font.
    QVERIFY(dialog.width() >= dialog.fontMetrics().horizontalAdvance(caption));
}

// Clear closes the dialog as accepted, with both texts empty and the filter off. That differs from
// OK on default boxes, which returns the explicit bounds 0:00:00 and 999:59:59.
void TestDialogs::ctimefilter_caption_and_clear()
{
    dialogs::ctimefilter dialog(nullptr, QStringLiteral("timdiff12"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Duration range - timdiff12"));
    // Both bounds and the filter are set beforehand, so that the empty values at the end can only
    // come from Clear.
    dialog.lower_text = QStringLiteral("0:10:00");
    dialog.upper_text = QStringLiteral("1:00:00");
    dialog.filter = 1;
    QString button;
    set_modal_handler([&](QDialog &) {
        button = dialog.ui->clear_button->text();
        QTest::mouseClick(dialog.ui->clear_button, Qt::LeftButton);
        return dialog.result();
    });
    QCOMPARE(run_modal(dialog), int(QDialog::Accepted));
    QCOMPARE(button, QStringLiteral("Clear"));
    QVERIFY(dialog.lower_text.isEmpty());
    QVERIFY(dialog.upper_text.isEmpty());
    QCOMPARE(dialog.filter, 0);
}

// The test class with Q_OBJECT is declared in a .cpp file, so the code moc generates for it has to
// be included at the end, after the class.
QUORVEL_TEST_MAIN(TestDialogs)
#include "test_dialogs.moc"
