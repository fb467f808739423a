// A laboratory manager's second hour with Quorvel, by input events alone: the
// report left and entered again (its figures, view and comparison kept, the
// period compared with named, printed only with figures), the drill-down's
// way back (the historic grid's sort with it), an export cancelled from its
// one progress window, the database prompt saying what Abort does, and the
// report's choices kept for the next start.
#include "tests/scenarios/scenario.h"

#include "draw/elements.h"
#include "gridview/gridctrl.h"
#include "kit/platform.h"
#include "shell/screens.h"
#include "kit/settings.h"
#include "kit/waiting.h"
#include "res/strings.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLegend>
#include <QLegendMarker>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QProgressDialog>
#include <QScrollBar>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QXYSeries>
#include <QtTest>

namespace {
// The month's test rows live here. The two cases that need a slow server point the reader account
// and the settings at SLOW_DATABASE and put them back on this one when they end.
const QByteArray DATABASE = "quorvel_scenario_second";
// Built inside export_cancelled_from_its_one_progress_window and used again by
// range_header_readable_while_it_loads, so the export case has to come first. Qt Test runs the
// slots in the order they are declared.
const QByteArray SLOW_DATABASE = "quorvel_scenario_second_slow";
const QByteArray USER = "scenario_second";
const QByteArray PASSWORD = "second-reader-1";
// Counted as scenario::cell counts, with the row header as column 0. The Qt header has no section
// for the row header, so the same column is section 5 there, hence the TIMDIFF01 - 1 further down.
constexpr int TIMDIFF01 = 6; // raw grid column

// The inserted rows and the expected texts are all reckoned from this day, so the cases hold in
// whatever month they run.
QDate first_day()
{
    const QDate today = QDate::currentDate();
    return QDate(today.year(), today.month(), 1);
}

QString date_text(const QDate &d)
{
    return d.toString(QStringLiteral("dd/MM/yyyy"));
}

// A finished test: number, day, hour, code, its four durations.
QList<QByteArray> record(int id, const QDate &day, int hour, const QByteArray &code, const QList<QByteArray> &d)
{
    // The hour is padded to two digits: 8 gives "08:00:00".
    const QByteArray stamp = day.toString(Qt::ISODate).toLatin1() + ' ' +
                             QByteArray::number(hour).rightJustified(2, '0') + ":00:00";
    // The values follow the column order of hreqtest_tat, 17 in all: number, order, sample, code,
    // four pairs of stamp and duration, a last stamp, then four times of one hour. d[0] is the
    // sixth value, which is why the raw grid shows it in column TIMDIFF01.
    return {QByteArray::number(id), "O" + QByteArray::number(id), "S" + QByteArray::number(id), code,
            stamp, d[0], stamp, d[1], stamp, d[2], stamp, d[3], stamp, "1:00:00", "1:00:00", "1:00:00", "1:00:00"};
}

QList<QByteArray> all(const QByteArray &duration)
{
    return {duration, duration, duration, duration};
}

// The period the report of this month is compared with: as many days, just before.
QString previous_period()
{
    // The length counts both ends, hence the + 1. For June it is 30 days, which gives 2 May to 31
    // May. It is therefore not the calendar month before: for a March of 31 days the period starts
    // in late January.
    const QDate first = first_day();
    const qint64 length = first.daysTo(first.addMonths(1).addDays(-1)) + 1;
    return date_text(first.addDays(-length)) + QStringLiteral(" - ") + date_text(first.addDays(-1));
}

// The title alone would not do, as the main screen's entry that opens the report bears the same
// text. The grid and the GO button tell the two apart.
bool on_report_screen()
{
    return scenario::texts().contains(QStringLiteral("Date range report")) && scenario::grid() &&
           scenario::texts().contains(QStringLiteral("GO"));
}

// False before the connection is made as well as on the grid screens, so a wait on it also proves
// that the session is still connected.
bool on_main_screen()
{
    return scenario::texts().contains(QStringLiteral("Online")) && !scenario::grid();
}

// The shown element whose text is `text` (null when none).
screen_element *element_of(screen_element *e, const QString &text)
{
    // A hidden element ends the search of its whole branch, so a text under a hidden parent is
    // never found even if the child itself is not marked hidden.
    if (!e || (e->state & STATE_HIDDEN))
        return nullptr;
    // A text computed at run time goes before the fixed resource text. The test is isNull, not
    // isEmpty: a source that returns an empty but non-null string keeps it, and the resource is
    // not looked up.
    QString shown = e->text_source ? e->text_source() : QString();
    if (shown.isNull() && e->text_id != STR_NONE)
        shown = resource_text(e->text_id);
    if (shown == text)
        return e;
    // Depth first, the parent before its children and the children in order, so the first of
    // several elements with the same text wins. The pointer leads into the live screen tree and is
    // not a copy.
    for (uint32_t i = 0; i < e->child_count; ++i)
        if (screen_element *found = element_of(&e->children[i], text))
            return found;
    return nullptr;
}
// Looks only in the screen now shown. The text must match whole, so a text that carries a figure
// has to be read first with text_containing and passed as it stands.
screen_element *shown_element(const QString &text)
{
    return element_of(screen_machine().shown_screen, text);
}

// Each run ends where a start begins (the screen is the process's, not the window's).
void back_to_main()
{
    // Nothing is clicked when the main screen is already there. The result of the wait is dropped
    // on purpose of the call: this is a way home after a case, and it adds no failure of its own.
    if (!on_main_screen() && scenario::click_text(QStringLiteral("\u2191")))
        scenario::wait_until(on_main_screen);
}

// A run whose steps (failed or not) end on the main screen.
void run_and_return(const std::function<void()> &steps)
{
    // A failed QVERIFY returns only from the function it stands in, here the steps lambda, so
    // back_to_main still runs after it. For the same reason run_and_return itself returns normally
    // after a failure, and code that follows it in a case is still executed.
    scenario::run([&] {
        steps();
        back_to_main();
    });
}

// The main screen shows the same title on its entry, so the grid is needed to know that the screen
// has really opened.
bool on_historic_screen()
{
    return scenario::texts().contains(QStringLiteral("Hreqtest (raw datas)")) && scenario::grid();
}

// Null means that the table is shown: a chart view that exists under the grid but is hidden counts
// as none. The cases wait on this to follow the "Table / Chart" button both ways.
QChartView *chart_view()
{
    CGridCtrl *g = scenario::grid();
    QChartView *view = g ? g->findChild<QChartView *>() : nullptr;
    return view && view->isVisible() ? view : nullptr;
}

// Chooses an entry of the open menu by a click on it.
void choose(QWidget *popup, const QString &entry)
{
    // The popup comes from on_next_dialog, which hands over menus as well as dialogs. The cast
    // fails the test if some other window opened first.
    auto *menu = qobject_cast<QMenu *>(popup);
    QVERIFY(menu);
    for (QAction *action : menu->actions())
        if (action->text() == entry) {
            // A click at the entry's own place rather than QAction::trigger, so the menu goes
            // through the same mouse handling as for a user.
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            return;
        }
    QFAIL(qPrintable(QStringLiteral("no menu entry ") + entry));
}

// Ctrl+P answered by "Print to File (PDF)" into `path`.
void print_to(const QString &path)
{
    // The answer is set before Ctrl+P because it serves the next dialog to open. The path is
    // captured by value, since the handler may run after the caller's argument is gone. Callers
    // wait for a file that exists and is not empty, as this function does not wait for the
    // printing.
    scenario::on_next_dialog([path](QWidget *dialog) {
        auto *printers = dialog->findChild<QComboBox *>(QStringLiteral("printers"));
        auto *file = dialog->findChild<QLineEdit *>(QStringLiteral("filename"));
        QVERIFY(printers && file);
        printers->setFocus();
        // Typing in the focused combo box picks the entry by its first letters, so the choice does
        // not depend on which printers the machine has before it in the list.
        QTest::keyClicks(printers, QStringLiteral("Print")); // "Print to File (PDF)"
        scenario::type_into(file, path);
        QVERIFY(scenario::press_button(dialog, QStringLiteral("Print")));
    });
    scenario::key(Qt::Key_P, Qt::ControlModifier);
}

QString pdf_text(const QString &path)
{
    QProcess pdftotext;
    // The lone "-" sends the text to standard output, and -layout keeps the columns side by side.
    // If the tool cannot be started the result is an empty string, so the text checks of the
    // caller fail instead of passing unnoticed.
    pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    pdftotext.waitForFinished(30000);
    return QString::fromUtf8(pdftotext.readAllStandardOutput());
}

// The box around what is drawn on a page of the PDF, above its footer.
QRect drawn_box(const QString &pdf, int page, QSize *page_size)
{
    const QString stem = QDir::temp().filePath(QStringLiteral("quorvel-scenario-second-page"));
    QProcess render;
    // With -singlefile the picture is named stem.png without a page number, which is the name read
    // below. At 40 dots per inch a page is a few hundred pixels each way, so the pixel loop stays
    // short.
    render.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("40"), QStringLiteral("-f"),
                                              QString::number(page), QStringLiteral("-l"), QString::number(page),
                                              QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf, stem});
    render.waitForFinished(30000);
    QImage image(stem + QStringLiteral(".png"));
    // The image is already in memory, so its file can go at once and the next call cannot read an
    // old page by mistake.
    QFile::remove(stem + QStringLiteral(".png"));
    *page_size = image.size();
    QRect box;
    // The lowest tenth is left out because of the footer: of a page 460 pixels high, rows 0 to 413
    // are looked at.
    const int bottom = image.height() * 9 / 10;
    // Each pixel darker than grey 235 widens the box by one point, so white and very pale tints do
    // not count. If the picture could not be loaded its height is 0, the loop does nothing and the
    // box stays empty, which the caller checks.
    for (int y = 0; y < bottom; ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 235)
                box |= QRect(x, y, 1, 1);
    return box;
}

// Sets a range 0:00:00 to 0:06:00 on the raw grid's timdiff01, rows outside hidden.
void answer_range_up_to_six_minutes()
{
    // This only sets the answer. The dialog opens when the caller right-clicks the column's header
    // cell, which must come after this call.
    scenario::on_next_dialog([](QWidget *dialog) {
        scenario::type_into(dialog->findChild<QLineEdit *>("upper_hours"), QStringLiteral("0"));
        scenario::type_into(dialog->findChild<QLineEdit *>("upper_minutes"), QStringLiteral("6"));
        scenario::type_into(dialog->findChild<QLineEdit *>("upper_seconds"), QStringLiteral("0"));
        // A click toggles the box, so it is made only when the box is not ticked yet; otherwise it
        // would show the rows outside the range again.
        if (auto *box = dialog->findChild<QAbstractButton *>("filter_check"); box && !box->isChecked())
            QTest::mouseClick(box, Qt::LeftButton);
        scenario::press_button(dialog, QStringLiteral("OK"));
    });
}

void click_header(int section)
{
    // The section is counted without the row header: section 3 is grid column 4, codtest. The
    // viewport position takes sideways scrolling into account, and the click goes to the viewport
    // because that is where a Qt item view receives the mouse.
    QHeaderView *header = scenario::grid()->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                             header->height() / 2));
}
} // namespace

// The cases share one process, one settings file and one server, so what one leaves chosen in the
// report (view, comparison, range) is met by the next. Cases that need a given view therefore look
// at the present state before they click, and those that resize the window or change the database
// set them back.
class TestSecondTrial : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // A skip here skips all the cases of the class, as none can run without the server.
        if (!test_server_available())
            QSKIP("no test server (QUORVEL_TEST_SOCKET)");
        QVERIFY(create_tat_database(DATABASE));
        const QDate first = first_day();
        // The figures expected later come from these five rows. Records 1 to 4 are in this month
        // (Total: 4) and 1 and 2 share the hour 08. Up to six minutes there are three: 5, 2 and 1
        // minutes. Record 4 has no first duration and record 5 took 20 minutes. GLU alone has rows
        // in both periods.
        QVERIFY(insert_rows(DATABASE, "hreqtest_tat",
                            {record(1, first, 8, "NA", all("0:05:00")), record(2, first, 8, "GLU", all("0:02:00")),
                             record(3, first.addDays(1), 9, "K", all("0:01:00")),
                             // A stage never stamped: counted, left out of the spread.
                             record(4, first.addDays(1), 9, "GLU", {"", "0:10:00", "0:10:00", "0:10:00"}),
                             // The period before.
                             record(5, first.addDays(-1), 10, "GLU", all("0:20:00"))}));
        // The application under test signs in with this account, while the fixtures are written
        // through fixture_exec.
        QVERIFY(scenario::create_reader(DATABASE, USER, PASSWORD));
        QVERIFY(scenario::write_settings(DATABASE, USER, PASSWORD));
    }

    // The report left for the main screen and entered again shows the last
    // run's figures in their view, with the comparison it asked for; they are
    // printed as shown (the period compared with named), and nothing is
    // printed before a run. The summary row totals the tests left out.
    void report_kept_across_visits()
    {
        const QString printed = QDir::temp().filePath(QStringLiteral("quorvel-scenario-second.pdf"));
        const QString chart_pdf = QDir::temp().filePath(QStringLiteral("quorvel-scenario-second-chart.pdf"));
        // Files left by an earlier run would satisfy the waits for a printed file before anything
        // is printed.
        QFile::remove(printed);
        QFile::remove(chart_pdf);
        run_and_return([&] {
            QVERIFY(scenario::connect());
            QVERIFY(scenario::click_text(QStringLiteral("Date range report")));
            QVERIFY(scenario::wait_until(on_report_screen));

            // No figures yet: nothing printed, and why.
            scenario::answer_message();
            scenario::key(Qt::Key_P, Qt::ControlModifier);
            QVERIFY(scenario::wait_until([] { return !scenario::messages().isEmpty(); }));
            QCOMPARE(scenario::messages().last(), QStringLiteral("Nothing to print: press GO to run the report first."));

            QVERIFY(scenario::click_text(QStringLiteral("GO")));
            // The hourly table has its names in row 0, the hours 00 to 23 in rows 1 to 24 and the
            // totals in row 25, so this text appears only once the figures are in.
            QVERIFY(scenario::wait_until([] { return scenario::cell(25, 4) == QStringLiteral("Total: 4"); }));
            // The one test left out is record 4, whose first stage has no duration; it still
            // counts in the total of 4.
            QCOMPARE(scenario::cell(0, 9), QStringLiteral("Left out"));
            QCOMPARE(scenario::cell(26, 9), QStringLiteral("1"));
            QCOMPARE(scenario::cell(25, 9), QStringLiteral("Total: 1"));

            // Compared with the period before, by test.
            QVERIFY(scenario::click_text_containing(QStringLiteral("Compare with the previous period")));
            QVERIFY(scenario::click_text(QStringLiteral("By test")));
            QVERIFY(scenario::click_text(QStringLiteral("GO")));
            // The comparison column's name marks the end of the second run; without this wait the
            // next lines could read the table of the first one.
            QVERIFY(scenario::wait_until([] { return scenario::cell(0, 8) == QStringLiteral("\u0394 Median"); }));
            QCOMPARE(scenario::cell(1, 0), QStringLiteral("GLU"));
            // The whole row is kept to be compared after the way out and back, where GO is not
            // pressed again: equal texts show that the figures were kept.
            const QStringList glu = scenario::row_texts(1);
            const QString compared = QStringLiteral("Previous period: ") + previous_period();
            QVERIFY2(!scenario::text_containing(compared).isEmpty(), qPrintable(scenario::texts().join('|')));

            // To the main screen by the arrow, and back.
            QVERIFY(scenario::click_text(QStringLiteral("\u2191")));
            QVERIFY(scenario::wait_until(on_main_screen));
            QVERIFY(scenario::click_text(QStringLiteral("Date range report")));
            QVERIFY(scenario::wait_until(on_report_screen));
            QVERIFY(scenario::wait_until([] { return scenario::cell(1, 0) == QStringLiteral("GLU"); }));
            QCOMPARE(scenario::row_texts(1), glu);
            QCOMPARE(scenario::cell(0, 8), QStringLiteral("\u0394 Median"));
            QVERIFY(scenario::texts().contains(QStringLiteral("By hour"))); // the toggle back to hours
            QVERIFY(!scenario::text_containing(compared).isEmpty());
            scenario::screenshot(QStringLiteral("scenario_second_report_again"));

            // Printed as shown: the figures, their comparison, its period.
            print_to(printed);
            QVERIFY(scenario::wait_until([&] { return QFile::exists(printed) && QFileInfo(printed).size() > 0; }));

            // The chart: the previous period's series marked in the legend as
            // drawn (dashed), not as a plain box.
            QVERIFY(scenario::click_text(QStringLiteral("Table / Chart")));
            QVERIFY(scenario::wait_until([] { return chart_view() != nullptr; }));
            // Counted so that a legend with no marker for the previous period fails below, rather
            // than passing because the loop had nothing to check.
            int previous_markers = 0;
            for (QLegendMarker *marker : chart_view()->chart()->legend()->markers()) {
                if (!marker->label().contains(QStringLiteral("previous period")))
                    continue;
                ++previous_markers;
                // MarkerShapeDefault on a marker means that it follows the legend's own setting,
                // so the shape really drawn has to be taken from the legend in that case.
                const QLegend::MarkerShape shape = marker->shape() == QLegend::MarkerShapeDefault
                                                       ? chart_view()->chart()->legend()->markerShape()
                                                       : marker->shape();
                QCOMPARE(shape, QLegend::MarkerShapeFromSeries);
                auto *series = qobject_cast<QXYSeries *>(marker->series());
                QVERIFY(series);
                QCOMPARE(series->pen().style(), Qt::DashLine);
            }
            QVERIFY(previous_markers > 0);

            // "Export chart..." proposes a name: the view and range, as the export.
            QString proposed;
            // Two answers are queued in the order the windows open: first the context menu, then
            // the file dialog that its entry brings up.
            scenario::on_next_dialog([](QWidget *menu) { choose(menu, QStringLiteral("Export chart...")); });
            scenario::on_next_dialog([&](QWidget *dialog) {
                auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
                QVERIFY(name);
                // The name is read before Cancel closes the dialog. It is also what the wait below
                // looks at, so an empty proposal fails by timeout.
                proposed = name->text();
                scenario::press_button(dialog, QStringLiteral("Cancel"));
            });
            // QChartView is a graphics view and takes its mouse events on the viewport, so the
            // right click is sent there.
            QWidget *chart = chart_view()->viewport();
            QTest::mouseClick(chart, Qt::RightButton, {}, chart->rect().center());
            QVERIFY(scenario::wait_until([&] { return !proposed.isEmpty(); }));
            QString range = date_text(first_day()) + QStringLiteral("-") +
                            date_text(first_day().addMonths(1).addDays(-1));
            // Slashes cannot stand in a file name, so 01/06 becomes 01-06 in the expected name, as
            // do the other parts of both dates.
            range.replace('/', '-');
            QCOMPARE(proposed, QStringLiteral("quorvel-report-by-test-") + range + QStringLiteral("-chart.png"));

            // The chart printed keeps its ratio (wider than high) on the page.
            print_to(chart_pdf);
            QVERIFY(scenario::wait_until([&] { return QFile::exists(chart_pdf) && QFileInfo(chart_pdf).size() > 0; }));
            QVERIFY(scenario::click_text(QStringLiteral("Table / Chart")));
        });
        // The steps may have failed before the files were printed; the checks below would then add
        // misleading failures about missing text.
        if (QTest::currentTestFailed())
            return;
        const QString text = pdf_text(printed);
        QVERIFY2(text.contains(QStringLiteral("GLU")), qPrintable(text.left(600)));
        QVERIFY2(text.contains(QStringLiteral("\u0394 Median")), qPrintable(text.left(600)));
        QVERIFY2(text.contains(QStringLiteral("Previous period: ") + previous_period()), qPrintable(text.left(600)));
        QSize page;
        // The chart is looked for on page 2 of its PDF.
        const QRect box = drawn_box(chart_pdf, 2, &page);
        // The box of the ink is measured, not the page: with a height of 200 pixels the width must
        // be over 250. A chart stretched to fill an upright page would come out higher than wide.
        // The page size serves only the failure message.
        QVERIFY2(!box.isEmpty() && box.width() > box.height() * 5 / 4,
                 qPrintable(QStringLiteral("chart drawn in %1x%2 of a %3x%4 page")
                                .arg(box.width()).arg(box.height()).arg(page.width()).arg(page.height())));
        QFile::remove(printed);
        QFile::remove(chart_pdf);
    }

    // A whole-table export cancelled from its progress window: one Cancel on
    // the screen at a time (the progress window's, titled for the export, not
    // the wait's as well), and the cancel said.
    void export_cancelled_from_its_one_progress_window()
    {
        // A table read slowly (half a millisecond a row) by a view.
        QVERIFY(fixture_exec("DROP DATABASE IF EXISTS `" + SLOW_DATABASE + "`; CREATE DATABASE `" + SLOW_DATABASE +
                             "`; CREATE TABLE `" + SLOW_DATABASE + "`.h_rows LIKE `" + DATABASE + "`.hreqtest_tat"));
        // The application's other table is there too, empty, so that the slow database has the
        // same two names as the usual one.
        QVERIFY(fixture_exec("CREATE TABLE `" + SLOW_DATABASE + "`.reqtest_tat LIKE `" + DATABASE + "`.reqtest_tat"));
        // SLEEP returns 0 when it ends normally, so every row passes the condition after half a
        // millisecond. Reading the 6000 rows takes at least three seconds, which leaves time to
        // look at the screen during the work.
        QVERIFY(fixture_exec("CREATE VIEW `" + SLOW_DATABASE + "`.hreqtest_tat AS SELECT * FROM `" + SLOW_DATABASE +
                             "`.h_rows WHERE SLEEP(0.0005)=0"));
        // seq_1_to_6000 is a virtual table of MariaDB's Sequence engine. Only the number and the
        // order code are filled, so none of these rows has a duration for the range case to find.
        QVERIFY(fixture_exec("INSERT INTO `" + SLOW_DATABASE + "`.h_rows (numhistoric, codoid) SELECT seq, 'O' FROM "
                             "seq_1_to_6000"));
        QVERIFY(scenario::create_reader(SLOW_DATABASE, USER, PASSWORD));
        QVERIFY(scenario::write_settings(SLOW_DATABASE, USER, PASSWORD));
        const QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("table.csv"));
        run_and_return([&] {
            QVERIFY(scenario::connect());
            QVERIFY(scenario::click_text(QStringLiteral("Hreqtest (raw datas)")));
            QVERIFY(scenario::wait_until(on_historic_screen, 30000));
            QVERIFY(scenario::wait_until([] { return scenario::cell(1, 1) == QStringLiteral("1"); }, 30000));
            // Three windows are answered in turn: the file dialog here, the progress window, then
            // the closing message. The empty handler for the progress window keeps its place in
            // the queue, so that the file and message answers do not go to it.
            scenario::on_next_dialog([path](QWidget *dialog) {
                auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
                QVERIFY(name);
                scenario::type_into(name, path);
                QTest::keyClick(name, Qt::Key_Return);
            });
            scenario::on_next_dialog([](QWidget *) {}); // the progress window: answered below
            scenario::answer_message();
            int both_shown = 0, progress_shown = 0;
            QString title;
            bool pressed = false;
            QTimer poll;
            poll.setInterval(20);
            // The timer looks at the windows every 20 ms while the export runs. Polls without a
            // progress window, or after the click, are not counted.
            QObject::connect(&poll, &QTimer::timeout, [&] {
                QProgressDialog *progress = nullptr;
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (auto *p = qobject_cast<QProgressDialog *>(w); p && p->isVisible())
                        progress = p;
                QWidget *overlay = wait_display_overlay();
                const bool overlay_shown = overlay && overlay->isVisible();
                if (!progress || pressed)
                    return;
                title = progress->windowTitle();
                ++progress_shown;
                if (overlay_shown)
                    ++both_shown;
                if (progress_shown == 25) { // half a second on the screen
                    for (QPushButton *b : progress->findChildren<QPushButton *>())
                        if (b->text() == QStringLiteral("Cancel"))
                            QTest::mouseClick(b, Qt::LeftButton);
                    // Stops the counting, so that Cancel is clicked once and a wait display shown
                    // after the cancel is not held against the export.
                    pressed = true;
                }
            });
            poll.start();
            scenario::key(Qt::Key_S, Qt::ControlModifier);
            QVERIFY(scenario::wait_until([&] { return pressed; }, 30000));
            QVERIFY(scenario::wait_until([&] { return !scenario::messages().isEmpty(); }, 5000));
            poll.stop();
            // Meaningful because Cancel is pressed only at the 25th sighting: the progress window
            // was seen at least 25 times, and not once together with the wait display.
            QCOMPARE(both_shown, 0);
            QCOMPARE(title, QStringLiteral("Export"));
            QCOMPARE(scenario::messages().last(), QStringLiteral("Export cancelled: no file written"));
            QVERIFY(!QFile::exists(path));
        });
        // Outside the steps, so the usual database is put back even when one of them failed.
        QVERIFY(scenario::create_reader(DATABASE, USER, PASSWORD));
        QVERIFY(scenario::write_settings(DATABASE, USER, PASSWORD));
    }

    // While the rows in a new duration range are read (slowly here), the
    // column's header shows the range whole, not its end.
    void range_header_readable_while_it_loads()
    {
        // Relies on the 6000 slow rows made by the export case above.
        QVERIFY(scenario::create_reader(SLOW_DATABASE, USER, PASSWORD));
        QVERIFY(scenario::write_settings(SLOW_DATABASE, USER, PASSWORD));
        run_and_return([] {
            QVERIFY(scenario::connect());
            QVERIFY(scenario::click_text(QStringLiteral("Hreqtest (raw datas)")));
            QVERIFY(scenario::wait_until(on_historic_screen, 30000));
            QVERIFY(scenario::wait_until([] { return scenario::cell(1, 1) == QStringLiteral("1"); }, 30000));
            answer_range_up_to_six_minutes();
            // The width starts at -1 to mean "not measured yet", which is what the wait after the
            // right click looks for.
            int width = -1, needed = 0;
            bool loading = false;
            // Set before the click so that it fires during the reading: the rows take three
            // seconds or more, the measure is taken after one. The grid column and the header
            // section are one apart, as the header does not count the row header.
            QTimer::singleShot(1000, [&] {
                loading = wait_display_active();
                QHeaderView *header = scenario::grid()->horizontalHeader();
                width = header->sectionSize(TIMDIFF01 - 1);
                needed = header->fontMetrics().horizontalAdvance(scenario::cell(0, TIMDIFF01));
            });
            QVERIFY(scenario::right_click_cell(0, TIMDIFF01));
            QVERIFY(scenario::wait_until([&] { return width >= 0; }, 30000));
            // Without this the width could have been measured after the reading, when it says
            // nothing about the header during the load.
            QVERIFY(loading);
            QVERIFY2(width >= needed, qPrintable(QStringLiteral("%1 px for a header of %2 px").arg(width).arg(needed)));
            QVERIFY(scenario::wait_until([] { return scenario::texts().contains(QStringLiteral("6000 (0 in range)")); },
                                         30000));
        });
        QVERIFY(scenario::create_reader(DATABASE, USER, PASSWORD));
        QVERIFY(scenario::write_settings(DATABASE, USER, PASSWORD));
    }

    // The historic grid sorted by codtest under a range; a report row's
    // records, back to the report, the main screen, the historic grid: the
    // range and the sort are both back.
    void sort_back_after_a_drill_down()
    {
        run_and_return([] {
            QVERIFY2(scenario::connect(), qPrintable(scenario::texts().join('|') + " / " + scenario::messages().join('|')));
            QVERIFY(scenario::click_text(QStringLiteral("Hreqtest (raw datas)")));
            QVERIFY(scenario::wait_until(on_historic_screen));
            QVERIFY(scenario::wait_until([] { return scenario::cell(1, 1) == QStringLiteral("1"); }));
            answer_range_up_to_six_minutes();
            QVERIFY(scenario::right_click_cell(0, TIMDIFF01));
            // Waits until the range dialog has been answered, so the header click does not go to
            // the grid while the dialog is still open.
            QVERIFY(scenario::wait_until([] { return scenario::unanswered_dialogs() == 0; }));
            click_header(3); // codtest
            QVERIFY(scenario::wait_until([] { return scenario::cell(1, 4) == QStringLiteral("GLU"); }));
            // Three records are coded GLU, but 4 has no first duration and 5 is above six minutes.
            // Under the range only record 2 is left, so the sorted grid must start with it, then K
            // and NA.
            const QString sorted_first = scenario::cell(1, 1);
            QCOMPARE(sorted_first, QStringLiteral("2"));
            scenario::key(Qt::Key_Escape);
            QVERIFY(scenario::wait_until(on_main_screen));
            QVERIFY(scenario::texts().contains(QStringLiteral("5 (3 in range)")));

            // A report row's records, and back.
            QVERIFY(scenario::click_text(QStringLiteral("Date range report")));
            QVERIFY(scenario::wait_until(on_report_screen));
            // An earlier case leaves the report by test, and the rows used below are those of the
            // hourly view.
            if (scenario::texts().contains(QStringLiteral("By hour")))
                QVERIFY(scenario::click_text(QStringLiteral("By hour")));
            QVERIFY(scenario::click_text(QStringLiteral("GO")));
            QVERIFY(scenario::wait_until([] { return scenario::cell(25, 4) == QStringLiteral("Total: 4"); }));
            QVERIFY(scenario::click_cell(9, 1)); // 08:00
            scenario::key(Qt::Key_Return);
            // Records 1 and 2 were both stamped at hour 08. From here Escape leads back to the
            // report the records were opened from, not to the main screen.
            QVERIFY(scenario::wait_until([] { return on_historic_screen() && scenario::texts().contains("2 in selection"); }));
            scenario::key(Qt::Key_Escape);
            QVERIFY(scenario::wait_until(on_report_screen));
            QVERIFY(scenario::click_text(QStringLiteral("\u2191")));
            QVERIFY2(scenario::wait_until(on_main_screen), qPrintable(scenario::texts().join('|')));
            // The same text as before the drill-down: the selection of two records has not taken
            // the place of the user's range.
            QVERIFY(scenario::texts().contains(QStringLiteral("5 (3 in range)")));

            QVERIFY(scenario::click_text(QStringLiteral("Hreqtest (raw datas)")));
            QVERIFY2(scenario::wait_until(on_historic_screen), qPrintable(scenario::texts().join('|')));
            // Waits for any first row, not for the expected one. An unsorted grid would start with
            // record 1 and fail the comparison below.
            QVERIFY(scenario::wait_until([] { return !scenario::cell(1, 1).isEmpty(); }));
            QCOMPARE(scenario::cell(1, 1), sorted_first);
            QCOMPARE(scenario::cell(1, 4), QStringLiteral("GLU"));
            QCOMPARE(scenario::cell(2, 4), QStringLiteral("K"));
            QCOMPARE(scenario::grid()->GetSortColumn(), 4); // its triangle too
            // Sorted the other way by the same header, as before the drill-down.
            click_header(3);
            // The first click turns the order round, NA first, and the second turns it back. This
            // shows that the header still knows which way the restored sort goes, beyond the rows
            // being in the right order.
            QVERIFY(scenario::wait_until([] { return scenario::cell(1, 4) == QStringLiteral("NA"); }));
            click_header(3);
            QVERIFY(scenario::wait_until([] { return scenario::cell(1, 4) == QStringLiteral("GLU"); }));
            // Unsorted again, for the next cases.
            scenario::key(Qt::Key_Escape);
            QVERIFY(scenario::wait_until(on_main_screen));
        });
    }

    // The failure prompt says, before any button is pressed, that Abort
    // quits Quorvel.
    void prompt_says_what_abort_does()
    {
        // The fixture statements name the table in full, as they are not run from within this
        // database.
        const QByteArray db = "`" + DATABASE + "`.";
        run_and_return([&] {
            QVERIFY(scenario::connect());
            QVERIFY(scenario::click_text(QStringLiteral("Date range report")));
            QVERIFY(scenario::wait_until(on_report_screen));
            // A table the server can no longer read: a failure it prompts for.
            QVERIFY(fixture_exec("RENAME TABLE " + db + "hreqtest_tat TO " + db + "gone; CREATE VIEW " + db +
                                 "hreqtest_tat AS SELECT * FROM " + db + "gone; RENAME TABLE " + db + "gone TO " + db +
                                 "gone2"));
            // The view was made over one name and the table then renamed away, so hreqtest_tat
            // still exists but each read of it fails. "Ignore" is chosen because the run has to go
            // on to the checks.
            scenario::answer_message(QStringLiteral("Ignore"));
            QVERIFY(scenario::click_text(QStringLiteral("GO")));
            QVERIFY(scenario::wait_until([] { return !scenario::messages().isEmpty(); }));
            // The table is put back before the text is checked, so a wrong wording does not spoil
            // the later cases. The view must be dropped first, since it holds the name that the
            // table takes again.
            QVERIFY(fixture_exec("DROP VIEW " + db + "hreqtest_tat; RENAME TABLE " + db + "gone2 TO " + db +
                                 "hreqtest_tat"));
            const QString prompt = scenario::messages().last();
            QVERIFY2(prompt.startsWith(QStringLiteral("An error occurred while accessing the database (")),
                     qPrintable(prompt));
            QVERIFY2(prompt.contains(QStringLiteral("Abort quits Quorvel")), qPrintable(prompt));
        });
    }

    // The report's range, view and comparison are there again at the next
    // start (section report of the settings).
    void report_choices_kept_for_the_next_start()
    {
        // Taken once, so that the settings and the second run are compared with the same day.
        const QDate today = QDate::currentDate();
        run_and_return([] {
            QVERIFY(scenario::connect());
            QVERIFY(scenario::click_text(QStringLiteral("Date range report")));
            QVERIFY(scenario::wait_until(on_report_screen));
            scenario::on_next_dialog([](QWidget *menu) { choose(menu, QStringLiteral("Last 7 days")); });
            QVERIFY(scenario::click_text(QStringLiteral("Quick range...")));
            QVERIFY(scenario::wait_until([] { return scenario::unanswered_dialogs() == 0; }));
            QVERIFY(scenario::click_text(QStringLiteral("By day")));
            // The check box is a toggle and may be ticked already from an earlier case; a blind
            // click could turn the comparison off.
            if (scenario::text_containing(QStringLiteral("\u2611 Compare")).isEmpty())
                QVERIFY(scenario::click_text_containing(QStringLiteral("Compare with the previous period")));
            QVERIFY(!scenario::text_containing(QStringLiteral("\u2611 Compare")).isEmpty());
        });
        // Read from the file itself after the run has ended, so this checks what a new start would
        // find and not what the screen remembers.
        QSettings file(settings_file_path(), QSettings::IniFormat);
        // "Last 7 days" includes today, so it starts six days back: on the 20th it runs from the
        // 14th to the 20th.
        QCOMPARE(file.value(QStringLiteral("report/from")).toString(), date_text(today.addDays(-6)));
        QCOMPARE(file.value(QStringLiteral("report/to")).toString(), date_text(today));
        QCOMPARE(file.value(QStringLiteral("report/view")).toString(), QStringLiteral("day"));
        QCOMPARE(file.value(QStringLiteral("report/compare")).toString(), QStringLiteral("on"));
        run_and_return([today] {
            QVERIFY(scenario::connect());
            QVERIFY(scenario::click_text(QStringLiteral("Date range report")));
            QVERIFY(scenario::wait_until(on_report_screen));
            QVERIFY2(scenario::texts().contains(QStringLiteral("From: ") + date_text(today.addDays(-6))),
                     qPrintable(scenario::texts().join('|')));
            QVERIFY(scenario::texts().contains(QStringLiteral("to: ") + date_text(today)));
            QVERIFY(scenario::texts().contains(QStringLiteral("\u25cf By day")));
            QVERIFY(!scenario::text_containing(QStringLiteral("\u2611 Compare")).isEmpty());
            // Back to this month and the hourly view, no comparison, for the next start.
            QVERIFY(scenario::click_text_containing(QStringLiteral("Compare with the previous period")));
            QVERIFY(scenario::click_text(QStringLiteral("By hour")));
            scenario::on_next_dialog([](QWidget *menu) { choose(menu, QStringLiteral("This month")); });
            QVERIFY(scenario::click_text(QStringLiteral("Quick range...")));
            QVERIFY(scenario::wait_until([] { return scenario::unanswered_dialogs() == 0; }));
        });
        // A second object on the same file, read after the second run: going back to the first
        // choices must be stored as well, not only the change away from them.
        QSettings again(settings_file_path(), QSettings::IniFormat);
        QCOMPARE(again.value(QStringLiteral("report/view")).toString(), QStringLiteral("hour"));
        QCOMPARE(again.value(QStringLiteral("report/compare")).toString(), QStringLiteral("off"));
    }

    // Ctrl+A, Ctrl+C on the report: the column names first, then the rows.
    void copy_of_whole_columns_has_their_names()
    {
        run_and_return([] {
            QVERIFY(scenario::connect());
            QVERIFY(scenario::click_text(QStringLiteral("Date range report")));
            QVERIFY(scenario::wait_until(on_report_screen));
            if (scenario::texts().contains(QStringLiteral("By hour")))
                QVERIFY(scenario::click_text(QStringLiteral("By hour")));
            QVERIFY(scenario::click_text(QStringLiteral("GO")));
            QVERIFY(scenario::wait_until([] { return scenario::cell(25, 4) == QStringLiteral("Total: 4"); }));
            // Emptied first, so that text left by something else cannot pass for the copy.
            QApplication::clipboard()->clear();
            // The click puts the grid in charge of the keyboard, so that Ctrl+A and Ctrl+C reach
            // it.
            QVERIFY(scenario::click_cell(9, 1));
            scenario::key(Qt::Key_A, Qt::ControlModifier);
            scenario::key(Qt::Key_C, Qt::ControlModifier);
            const QStringList lines = QApplication::clipboard()->text().split('\n');
            // Also guards the indexes below. The names, 24 hours and a total make 26 lines,
            // numbered 0 to 25.
            QVERIFY2(lines.size() > 25, qPrintable(lines.join('|')));
            QVERIFY2(lines[0].startsWith(QStringLiteral("Hours\tGlobal TAT\tPre ana TAT")), qPrintable(lines[0]));
            QVERIFY2(lines[9].startsWith(QStringLiteral("08\t")), qPrintable(lines[9]));
        });
    }

    // With "Compare" on, the hourly view's columns and their three Δ
    // columns fit a window 1270 pixels wide: no sideways scroll.
    void compared_columns_fit_the_frame()
    {
        run_and_return([] {
            QVERIFY(scenario::connect());
            scenario::window()->resize(1270, 800);
            // The layout follows the surface, not the window's request, so the step waits until
            // the new width has arrived there.
            QVERIFY(scenario::wait_until([] { return scenario::surface()->width() == 1270; }));
            scenario::wait(200);
            QVERIFY(scenario::click_text(QStringLiteral("Date range report")));
            QVERIFY(scenario::wait_until(on_report_screen));
            if (scenario::texts().contains(QStringLiteral("By hour")))
                QVERIFY(scenario::click_text(QStringLiteral("By hour")));
            if (scenario::text_containing(QStringLiteral("\u2611 Compare")).isEmpty())
                QVERIFY(scenario::click_text_containing(QStringLiteral("Compare with the previous period")));
            QVERIFY(scenario::click_text(QStringLiteral("GO")));
            // The hourly view has columns 0 to 9, and the comparison adds 10 to 12. Waiting for
            // the last one ensures that all three are there before the scroll bar is looked at.
            QVERIFY(scenario::wait_until([] { return scenario::cell(0, 12) == QStringLiteral("\u0394 Within target"); }));
            scenario::wait(200);
            scenario::screenshot(QStringLiteral("scenario_second_compare_1270"));
            CGridCtrl *grid = scenario::grid();
            const QHeaderView *header = grid->horizontalHeader();
            // Only for the failure message: the sum of the sections plus the row header, to be set
            // against the grid's width.
            const int columns = header->length() + grid->verticalHeader()->width();
            QVERIFY2(!grid->horizontalScrollBar()->isVisible(),
                     qPrintable(QStringLiteral("%1 px of columns in a grid of %2 px").arg(columns).arg(grid->width())));
            // The comparison and the window size are put back for the cases that follow.
            QVERIFY(scenario::click_text_containing(QStringLiteral("Compare with the previous period")));
            scenario::window()->resize(800, 500);
        });
    }

    // Chart, then back to Table, then the pointer onto the grid: "Table /
    // Chart" keeps neither its pressed nor its hover look.
    void chart_button_left_unselected()
    {
        run_and_return([] {
            QVERIFY(scenario::connect());
            QVERIFY(scenario::click_text(QStringLiteral("Date range report")));
            QVERIFY(scenario::wait_until(on_report_screen));
            QVERIFY(scenario::click_text(QStringLiteral("GO")));
            QVERIFY(scenario::wait_until([] { return scenario::grid() != nullptr && scenario::grid()->GetRowCount() > 1; }));
            QVERIFY(scenario::click_text(QStringLiteral("Table / Chart")));
            QVERIFY(scenario::wait_until([] { return chart_view() != nullptr; }));
            // The same button again, back to the table: its pressed look must not outlast this
            // second click.
            QVERIFY(scenario::click_text(QStringLiteral("Table / Chart")));
            QVERIFY(scenario::wait_until([] { return chart_view() == nullptr; }));
            CGridCtrl *grid = scenario::grid();
            QVERIFY(grid);
            // The pointer is moved off the button onto the grid, as a button still under the
            // pointer would rightly keep its hover look.
            QTest::mouseMove(grid->viewport(), grid->viewport()->rect().center());
            scenario::wait(200);
            // The state bits are read from the element tree rather than from pixels, so the check
            // does not depend on the colours in use.
            const screen_element *button = shown_element(QStringLiteral("Table / Chart"));
            QVERIFY(button);
            QVERIFY2(!(button->state & (STATE_HOVER | STATE_PRESSED)),
                     qPrintable(QStringLiteral("state %1").arg(button->state)));
        });
    }

    // The main screen at full HD and at the first size: "Disconnect" clear
    // of its tile's line, the counters in the bottom left corner named and
    // drawn whole inside the window.
    void main_screen_fits_at_every_size()
    {
        run_and_return([] {
            QVERIFY(scenario::connect());
            // The window goes large, small, then medium, so the layout is checked after shrinking
            // as well as after growing. The screenshot below is of the last size.
            for (const QSize size : {QSize(1920, 1080), QSize(800, 500), QSize(1280, 1024)}) {
                scenario::window()->resize(size);
                QVERIFY(scenario::wait_until([size] { return scenario::surface()->size() == size; }));
                scenario::wait(100);
                // The pointer is parked near the top edge, away from the texts to be measured, and
                // the short waits let the layout and drawing settle.
                QTest::mouseMove(scenario::surface(), QPoint(size.width() / 2, 5));
                scenario::wait(100);
                const QString tag = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
                // The state line spans 0.7 of the connection tile from its left.
                const QRect online = scenario::element_rect(QStringLiteral("Online"));
                const int tile_right = online.left() + int(online.width() / 0.7);
                const screen_element *disconnect = shown_element(QStringLiteral("Disconnect"));
                QVERIFY(disconnect);
                // This is where the text was drawn, not the element's own rectangle, so a text
                // that runs out of its element is noticed.
                const QRectF drawn = disconnect->text_box;
                // A margin of 2 % of the tile is kept: with a tile of 300 pixels the text must end
                // more than 6 pixels before its right edge.
                QVERIFY2(drawn.right() < tile_right - online.width() / 0.7 * 0.02,
                         qPrintable(tag + QStringLiteral(": Disconnect ends at %1, its tile at %2")
                                              .arg(drawn.right()).arg(tile_right)));
                // The counters change as the session runs, so their full text is read first and
                // then used to find the element.
                const QString statements = scenario::text_containing(QStringLiteral("Statements: "));
                const QString failed = scenario::text_containing(QStringLiteral("Failed: "));
                QVERIFY2(!statements.isEmpty() && !failed.isEmpty(), qPrintable(scenario::texts().join('|')));
                // Clear of the tiles' lines too: right of the state tile.
                for (const QString &text : {statements, failed}) {
                    const QRectF box = shown_element(text)->text_box;
                    // An empty box would mean that nothing was drawn, so it fails as well. The
                    // last pixel on the right and at the bottom is kept free: at 800 by 500 the
                    // text may reach 799 and 499.
                    QVERIFY2(!box.isEmpty() && box.left() > tile_right && box.right() <= size.width() - 1 &&
                                 box.bottom() <= size.height() - 1,
                             qPrintable(tag + QStringLiteral(": %1 drawn at %2,%3 %4x%5")
                                                  .arg(text).arg(box.left()).arg(box.top()).arg(box.width())
                                                  .arg(box.height())));
                }
            }
            scenario::screenshot(QStringLiteral("scenario_second_main_1280"));
            scenario::window()->resize(800, 500);
        });
    }

};

// The moc output is included below because the Q_OBJECT class is declared in this source file and
// not in a header.
QUORVEL_TEST_MAIN(TestSecondTrial)
#include "test_second_trial.moc"
