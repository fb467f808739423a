// A French-speaking laboratory: Quorvel under LANG=fr_FR.UTF-8 (ctest runs
// this program so) speaks French on every screen and in Qt's own dialogs; its
// report goes to a workbook whose cells a spreadsheet reads typed, from the
// window and from the command line; the command line's CSV is the same under
// the C, English and French locales.
#include "gridview/gridctrl.h"
#include "kit/translation.h"
#include "reports/alarms.h"
#include "res/strings.h"
#include "tests/scenarios/scenario.h"
#include "tests/support/csvread.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>

#include <cstdlib>

namespace {
// The same three values go to the fixture, to the reader account and to the settings, so a change
// here reaches all of them. DATABASE is also pasted between backquotes into SQL, so it must stay a
// plain identifier.
const QByteArray DATABASE = "quorvel_scenario_french";
const QByteArray USER = "scenario_french";
const QByteArray PASSWORD = "french-reader-1";

// A finished test: number, day, hour, code and its four durations.
QList<QByteArray> record(int id, const QDate &day, int hour, const QByteArray &code, const QList<QByteArray> &d)
{
    // The hour is padded to two digits, so record(1, 1 December 2026, 8, ...) gives "2026-12-01
    // 08:00:00". ISODate keeps the stamp independent of the locale the test runs under.
    const QByteArray stamp = day.toString(Qt::ISODate).toLatin1() + ' ' +
                             QByteArray::number(hour).rightJustified(2, '0') + ":00:00";
    // Every step gets the same stamp, so the durations come from `d` alone and cannot be derived
    // from the stamps. `d` must hold four entries. Counted from 1, the number is column 1, the
    // first stamp column 5 and d[0] column 6, which the raw workbook checks rely on.
    return {QByteArray::number(id), "O" + QByteArray::number(id), "S" + QByteArray::number(id), code,
            stamp, d[0], stamp, d[1], stamp, d[2], stamp, d[3], stamp,
            "1:00:00", "1:00:00", "1:00:00", "1:00:00"};
}

// Day 1 exists in every month. A day past the month's end would give an invalid QDate, whose ISO
// text is empty.
QDate this_month(int d)
{
    return QDate(QDate::currentDate().year(), QDate::currentDate().month(), d);
}

// The English texts of the screens that must not be shown in French.
const QStringList ENGLISH = {"Date range report", "Alarms list", "Quit", "Disconnect", "Connect", "Online",
                             "Hreqtest (raw datas)", "Reqtest (raw data)", "By test", "By hour", "All tests",
                             "Compare with the previous period", "Quick range..."};

// Compares whole texts, or the end of a text after a space, so a label with something in front of
// it still counts. A plain substring search would not do: the French "Quitter" contains "Quit".
bool shows_english()
{
    for (const QString &text : scenario::texts())
        for (const QString &english : ENGLISH)
            if (text == english || text.endsWith(QStringLiteral(" ") + english))
                return true;
    return false;
}

// Answers the next file dialog with `path` (typed into its name, Enter).
void save_as(const QString &path)
{
    // The handler must be registered before the key press that opens the dialog. It runs after
    // save_as has returned, hence the capture of `path` by value.
    scenario::on_next_dialog([path](QWidget *dialog) {
        // "fileNameEdit" is the object name inside Qt's own file dialog; a native dialog has no
        // such child, and the check below would then fail.
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        scenario::type_into(name, path);
        QTest::keyClick(name, Qt::Key_Return);
    });
}

// The workbook as read back by the spreadsheet library (read-xlsx.py).
QJsonObject read_workbook(const QString &path)
{
    QProcess python;
    python.start(QStringLiteral(QUORVEL_PYTHON3), {QStringLiteral(QUORVEL_READ_XLSX), path});
    // waitForFinished is false both when Python cannot start and when it runs past 60 seconds.
    // Either way, and on a non-zero exit code, the result is an empty object, which callers test
    // with isEmpty().
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        qWarning() << python.readAllStandardError();
        return {};
    }
    // Output that is not valid JSON gives a null document and so the same empty object as a failed
    // run.
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

// Cell (row, column) from 1 of the first sheet: {type, value, format}.
QJsonObject cell_of(const QJsonObject &book, int row, int column)
{
    // A linear search, as the cells come as a flat list. An absent sheet or cell list turns into
    // an empty array on the way, so the result is an empty object and not a crash. Rows and
    // columns count from 1 here but from 0 in scenario::cell, so grid column c is workbook column
    // c + 1.
    for (const QJsonValue &c : book[QStringLiteral("sheets")].toArray().at(0).toObject()[QStringLiteral("cells")].toArray())
        if (c[QStringLiteral("row")].toInt() == row && c[QStringLiteral("column")].toInt() == column)
            return c.toObject();
    return {};
}

// One-line JSON of a cell for failure messages, so a failed check shows its type, value and format
// together.
QString describe(const QJsonObject &cell)
{
    return QString::fromUtf8(QJsonDocument(cell).toJson(QJsonDocument::Compact));
}

// quorvel with the arguments under the locale (LANG and LC_ALL); exit code and
// the file it wrote.
int run_quorvel(const QStringList &arguments, const QString &locale)
{
    QProcess process;
    // Starts from this process's own environment, so whatever else the program reads from there
    // stays the same and only the language varies between runs.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LANG"), locale);
    // LC_ALL outranks LANG and the single LC_ variables, so a value inherited from the caller's
    // shell cannot win over `locale`.
    environment.insert(QStringLiteral("LC_ALL"), locale);
    // LANGUAGE can outrank the locale when Qt picks the interface languages, so an inherited one
    // could give the same language in every run.
    environment.remove(QStringLiteral("LANGUAGE"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(QUORVEL_BINARY), arguments);
    // -1 covers a program that did not start or did not end within 60 seconds; callers compare
    // with 0, so both fail. A process still running is killed when `process` goes out of scope.
    if (!process.waitForFinished(60000))
        return -1;
    if (process.exitCode() != 0)
        qWarning() << process.readAllStandardError();
    return process.exitCode();
}

QByteArray file_bytes(const QString &path)
{
    QFile file(path);
    // An unreadable file gives the same empty array as an empty one, so a comparison of two
    // results needs a separate check that they hold something. Text mode is left out so that line
    // endings are compared as written.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The order matters: csv_same_under_every_locale takes the first entry, C, as the reference for
// the other two.
const QStringList LOCALES = {QStringLiteral("C"), QStringLiteral("en_US.UTF-8"), QStringLiteral("fr_FR.UTF-8")};
// Dates are day first: 01/12/2026 is 1 December. Both ends are included, so the day view has seven
// days, and --compare sets them against 24 to 30 November. Callers append --out with a path; its
// .xlsx or .csv ending is all that tells the two kinds of run apart.
const QStringList REPORT_ARGUMENTS = {QStringLiteral("report"), QStringLiteral("--from"), QStringLiteral("01/12/2026"),
                                      QStringLiteral("--to"),   QStringLiteral("07/12/2026"), QStringLiteral("--by"),
                                      QStringLiteral("day"),    QStringLiteral("--compare")};
} // namespace

// Qt Test runs initTestCase first and then the slots in the order declared. They share the one
// database filled there and only read it, so each can run alone. The window test drives the
// screens in this process, while the other two start the program as a separate process.
class TestFrenchLab : public QObject {
    Q_OBJECT
private slots:
    // A skip or a failed check in this slot keeps Qt Test from running the others, so they may
    // take the database, account and settings for granted. The database has to exist before the
    // rows and the account are added.
    void initTestCase()
    {
        if (!test_server_available())
            QSKIP("no test server (QUORVEL_TEST_SOCKET)");
        QVERIFY(create_tat_database(DATABASE));
        const QList<QByteArray> zero{"0:00:00", "0:00:00", "0:00:00", "0:00:00"};
        // Seven rows, and later checks depend on their number and content: the raw grid has 8 rows
        // with its heading, and its workbook has 6 good durations and 1 malformed. The 28 November
        // test is the only one in the comparison period. The 152-hour test shows whether durations
        // above a day survive.
        QVERIFY(insert_rows(DATABASE, "hreqtest_tat",
                            {// 1 to 7 December 2026, and the week before it
                             record(1, QDate(2026, 12, 1), 8, "GLU", {"0:10:00", "0:05:00", "0:05:00", "0:10:00"}),
                             record(2, QDate(2026, 12, 1), 9, "NA", {"0:20:00", "0:10:00", "0:10:00", "0:20:00"}),
                             record(3, QDate(2026, 12, 6), 10, "GLU", {"152:43:19", "0:00:00", "0:00:00", "0:00:00"}),
                             record(4, QDate(2026, 11, 28), 8, "GLU", {"0:30:00", "0:00:00", "0:00:00", "0:00:00"}),
                             // this month, for the window's own dates
                             record(5, this_month(1), 8, "GLU", {"0:10:00", "0:00:00", "0:00:00", "0:00:00"}),
                             record(6, this_month(1), 9, "K", zero),
                             // a duration that is none: text in a workbook
                             record(7, QDate(2020, 1, 1), 9, "K", {"abc", "0:00:00", "0:00:00", "0:00:00"})}));
        // A test in progress waiting two hours at its request: late.
        QVERIFY(fixture_exec("INSERT INTO `" + DATABASE + "`.reqtest_tat VALUES ('W1','SW1','GLU',"
                             "DATE_FORMAT(NOW() - INTERVAL 7200 SECOND,'%Y-%m-%d %H:%i:%s'),'','','','','','','','',"
                             "'','','','')"));
        QVERIFY(scenario::create_reader(DATABASE, USER, PASSWORD));
        // The settings name the account just created. run_quorvel passes no connection argument,
        // so the command line depends on this step as the window does.
        QVERIFY(scenario::write_settings(DATABASE, USER, PASSWORD));
    }

    // Every screen in French, Qt's file dialog too; the report's workbook
    // from "Export..." with French headings and typed cells.
    void french_window()
    {
        const QString workbook = QDir::temp().filePath(QStringLiteral("quorvel-scenario-french.xlsx"));
        const QString alarm_book = QDir::temp().filePath(QStringLiteral("quorvel-scenario-french-alarms.xlsx"));
        const QString raw_book = QDir::temp().filePath(QStringLiteral("quorvel-scenario-french-raw.xlsx"));
        // Each export is awaited with QFile::exists, so a file left from an earlier run would end
        // the wait at once and be read in place of the new one. It could also bring up an
        // overwrite question that no handler answers.
        for (const QString &path : {workbook, alarm_book, raw_book})
            QFile::remove(path);
        // Filled in the dialog handler and checked after the window is done, so it must outlive
        // both lambdas.
        QString save_button;
        // A check that fails in this lambda returns from the lambda only; the checks on the
        // workbooks after it still run.
        scenario::run([&] {
            // Checked first because the clicks below find their targets by French text; without
            // the translation they would fail with less telling messages.
            QVERIFY2(install_translations().startsWith(QLatin1String("fr")), "no French translation loaded");
            // Registered ahead of the click, as a dialog cannot be answered by code that comes
            // after the call that opens it.
            scenario::on_next_dialog([](QWidget *dialog) { scenario::press_button(dialog, QStringLiteral("OK")); });
            QVERIFY(scenario::click_text(QStringLiteral("Se connecter")));
            QVERIFY(scenario::wait_until([] { return scenario::texts().contains(QStringLiteral("En ligne")); }));
            // Taken once "En ligne" is shown, so the texts are those of the connected state. The
            // same snapshot serves the search and the failure message.
            const QStringList main_texts = scenario::texts();
            for (const char *french : {"Rapport par p\u00e9riode", "Liste des alarmes", "Quitter", "Se d\u00e9connecter",
                                       "Hreqtest (donn\u00e9es brutes)", "Reqtest (donn\u00e9es brutes)"})
                QVERIFY2(main_texts.contains(QString::fromUtf8(french)), qPrintable(main_texts.join('|')));
            // Finding the French texts does not rule out an untranslated one beside them, so the
            // English ones are looked for as well.
            QVERIFY2(!shows_english(), qPrintable(main_texts.join('|')));
            scenario::screenshot(QStringLiteral("scenario_french_main"));

            // The report: its titles, options and headings.
            QVERIFY(scenario::click_text(QString::fromUtf8("Rapport par p\u00e9riode")));
            QVERIFY(scenario::wait_until([] { return scenario::grid() != nullptr; }));
            QVERIFY(scenario::click_text(QStringLiteral("GO")));
            // The opening view is by hour: the heading in row 0, 24 hours in rows 1 to 24, the
            // mean in row 25 and the total in row 26. Column 4 counts the tests, and "2" is the
            // two records of this month's first day. Waiting for it shows that the query has ended
            // before other cells are read.
            QVERIFY(scenario::wait_until([] { return scenario::cell(26, 4) == QStringLiteral("2"); }));
            QCOMPARE(scenario::cell(0, 1), QStringLiteral("TAT global"));
            QCOMPARE(scenario::cell(0, 6), QString::fromUtf8("TAT m\u00e9dian"));
            QCOMPARE(scenario::cell(0, 8), QStringLiteral("Dans la cible"));
            QCOMPARE(scenario::cell(26, 0), QStringLiteral("Toutes les analyses"));
            QVERIFY2(scenario::cell(25, 1).startsWith(QStringLiteral("Moyenne : ")), qPrintable(scenario::cell(25, 1)));
            QVERIFY(scenario::texts().contains(QStringLiteral("Par analyse")));
            QVERIFY(!scenario::text_containing(QString::fromUtf8("Comparer \u00e0 la p\u00e9riode pr\u00e9c\u00e9dente")).isEmpty());
            QVERIFY2(!shows_english(), qPrintable(scenario::texts().join('|')));
            QVERIFY(scenario::click_text(QStringLiteral("Par analyse")));
            // The first heading changes with the view, so it tells when the grid has been rebuilt;
            // the old view's cells could be read otherwise.
            QVERIFY(scenario::wait_until([] { return scenario::cell(0, 0) == QStringLiteral("Analyse"); }));
            // The total is the last row. In this view the number of rows follows the test codes
            // found, so no fixed index is used.
            QCOMPARE(scenario::cell(scenario::grid()->GetRowCount() - 1, 0), QStringLiteral("Toutes les analyses"));
            scenario::screenshot(QStringLiteral("scenario_french_report"));

            // Export... (Ctrl+S) in Qt's French file dialog, to a workbook.
            scenario::on_next_dialog([&](QWidget *dialog) {
                // Does what save_as does and also reads the accepting button's text. A file dialog
                // has either Save or Open there, depending on its mode. The text is copied before
                // Enter closes the dialog and destroys the button.
                if (auto *box = dialog->findChild<QDialogButtonBox *>())
                    if (QPushButton *accept = box->button(QDialogButtonBox::Save) ? box->button(QDialogButtonBox::Save)
                                                                                    : box->button(QDialogButtonBox::Open))
                        save_button = accept->text();
                auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
                QVERIFY(name);
                scenario::type_into(name, workbook);
                QTest::keyClick(name, Qt::Key_Return);
            });
            scenario::key(Qt::Key_S, Qt::ControlModifier);
            QVERIFY(scenario::wait_until([&] { return QFile::exists(workbook); }));

            // The alarm list: its headings.
            scenario::key(Qt::Key_Escape);
            // Escape leaves the report; the next click needs the main screen, which is back once
            // this text shows.
            QVERIFY(scenario::wait_until([] { return scenario::texts().contains(QStringLiteral("Liste des alarmes")); }));
            QVERIFY(scenario::click_text(QStringLiteral("Liste des alarmes")));
            QVERIFY(scenario::wait_until([] { return scenario::grid() != nullptr; }));
            QVERIFY(scenario::click_text(QStringLiteral("GO")));
            // The heading and one alarm, the W1 test in progress.
            QVERIFY(scenario::wait_until([] { return scenario::grid()->GetRowCount() == 2; }));
            QCOMPARE(scenario::cell(0, ALARM_TIME_COLUMN), QString::fromUtf8("Heure d'alarme"));
            QCOMPARE(scenario::cell(0, ALARM_ORDER_COLUMN), QStringLiteral("Demande"));
            QCOMPARE(scenario::cell(0, ALARM_WAITING_COLUMN), QString::fromUtf8("Dur\u00e9e ou attente"));
            QCOMPARE(scenario::cell(0, ALARM_THRESHOLD_COLUMN), QStringLiteral("Seuil"));
            QVERIFY2(!shows_english(), qPrintable(scenario::texts().join('|')));
            scenario::screenshot(QStringLiteral("scenario_french_alarms"));
            save_as(alarm_book);
            scenario::key(Qt::Key_S, Qt::ControlModifier);
            QVERIFY(scenario::wait_until([&] { return QFile::exists(alarm_book); }));
            scenario::key(Qt::Key_Escape);

            // The finished tests' whole table.
            QVERIFY(scenario::wait_until([] { return scenario::texts().contains(QString::fromUtf8("Hreqtest (donn\u00e9es brutes)")); }));
            QVERIFY(scenario::click_text(QString::fromUtf8("Hreqtest (donn\u00e9es brutes)")));
            // The heading and the seven records of initTestCase.
            QVERIFY(scenario::wait_until([] { return scenario::grid() && scenario::grid()->GetRowCount() == 8; }));
            save_as(raw_book);
            scenario::key(Qt::Key_S, Qt::ControlModifier);
            QVERIFY(scenario::wait_until([&] { return QFile::exists(raw_book); }));
            scenario::key(Qt::Key_Escape);
        });
        // Qt's own French for its dialog's button.
        QVERIFY2(save_button.contains(QStringLiteral("Enregistrer")), qPrintable(save_button));

        const QJsonObject book = read_workbook(workbook);
        QVERIFY(!book.isEmpty());
        const QJsonObject sheet = book[QStringLiteral("sheets")].toArray().at(0).toObject();
        QCOMPARE(sheet[QStringLiteral("name")].toString(), QStringLiteral("Rapport"));
        // Freezing at A2 keeps row 1, the headings, in view while the rest scrolls.
        QCOMPARE(sheet[QStringLiteral("freeze")].toString(), QStringLiteral("A2"));
        QCOMPARE(cell_of(book, 1, 1)[QStringLiteral("value")].toString(), QStringLiteral("Analyse"));
        QCOMPARE(cell_of(book, 1, 2)[QStringLiteral("value")].toString(), QStringLiteral("Nb d'analyses"));
        // GLU: 1 test of 10 minutes, within target.
        QCOMPARE(cell_of(book, 2, 1)[QStringLiteral("value")].toString(), QStringLiteral("GLU"));
        QCOMPARE(cell_of(book, 2, 2)[QStringLiteral("type")].toString(), QStringLiteral("n"));
        QCOMPARE(cell_of(book, 2, 2)[QStringLiteral("value")].toDouble(), 1.0);
        // The brackets around h make the spreadsheet show total hours; plain h would start again
        // at 0 after 24.
        QCOMPARE(cell_of(book, 2, 4)[QStringLiteral("format")].toString(), QStringLiteral("[h]:mm:ss"));
        QCOMPARE(cell_of(book, 2, 4)[QStringLiteral("python")].toString(), QStringLiteral("timedelta"));
        // Durations are read back in seconds: 10 minutes is 600.
        QCOMPARE(cell_of(book, 2, 4)[QStringLiteral("value")].toDouble(), 600.0);
        QCOMPARE(cell_of(book, 2, 7)[QStringLiteral("format")].toString(), QStringLiteral("0.0%"));
        // A share is stored as a fraction and only its format makes it a percentage: 1.0 shows as
        // 100.0%.
        QCOMPARE(cell_of(book, 2, 7)[QStringLiteral("value")].toDouble(), 1.0);
        QFile::remove(workbook);

        // The alarm list: the alarm time a date and time, the wait and the
        // threshold durations, the codes text, the stamps dates.
        const QJsonObject alarms = read_workbook(alarm_book);
        QVERIFY(!alarms.isEmpty());
        QCOMPARE(alarms[QStringLiteral("sheets")].toArray().at(0).toObject()[QStringLiteral("name")].toString(),
                 QStringLiteral("Alarmes"));
        QCOMPARE(cell_of(alarms, 1, ALARM_TIME_COLUMN + 1)[QStringLiteral("value")].toString(),
                 QString::fromUtf8("Heure d'alarme"));
        const QJsonObject seen = cell_of(alarms, 2, ALARM_TIME_COLUMN + 1);
        QCOMPARE(seen[QStringLiteral("python")].toString(), QStringLiteral("datetime"));
        QCOMPARE(seen[QStringLiteral("format")].toString(), QStringLiteral("yyyy-mm-dd hh:mm:ss"));
        const QDateTime seen_at = QDateTime::fromString(seen[QStringLiteral("value")].toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // The alarm time is taken while the window runs, so it can only be near the present; ten
        // minutes leave room for a slow run.
        QVERIFY2(std::abs(seen_at.secsTo(QDateTime::currentDateTime())) < 600, qPrintable(describe(seen)));
        const QJsonObject waited = cell_of(alarms, 2, ALARM_WAITING_COLUMN + 1);
        QCOMPARE(waited[QStringLiteral("python")].toString(), QStringLiteral("timedelta"));
        // The request was stamped 7200 seconds before the insert and the wait has grown since, so
        // only a lower bound holds.
        QVERIFY2(waited[QStringLiteral("value")].toDouble() >= 7200, qPrintable(describe(waited)));
        QCOMPARE(cell_of(alarms, 2, ALARM_THRESHOLD_COLUMN + 1)[QStringLiteral("python")].toString(), QStringLiteral("timedelta"));
        QCOMPARE(cell_of(alarms, 2, ALARM_ORDER_COLUMN + 1)[QStringLiteral("value")].toString(), QStringLiteral("W1"));
        // Grid column ALARM_VALUE_COLUMN + 3 counted from 1, the same column the CSV test checks
        // for an ISO stamp.
        QCOMPARE(cell_of(alarms, 2, ALARM_VALUE_COLUMN + 4)[QStringLiteral("python")].toString(), QStringLiteral("datetime"));
        QFile::remove(alarm_book);

        // The raw table: the record number a number, the codes text, the
        // stamps dates, the durations durations, a malformed one text.
        const QJsonObject raw = read_workbook(raw_book);
        QVERIFY(!raw.isEmpty());
        // The raw table keeps the database's column names as headings, even in French.
        QCOMPARE(cell_of(raw, 1, 1)[QStringLiteral("value")].toString(), QStringLiteral("numhistoric"));
        QCOMPARE(raw[QStringLiteral("sheets")].toArray().at(0).toObject()[QStringLiteral("freeze")].toString(), QStringLiteral("A2"));
        // Rows are counted by kind, so the check does not depend on the order in which the table
        // lists them.
        int durations = 0, malformed = 0;
        for (int row = 2; row <= 8; ++row) {
            QCOMPARE(cell_of(raw, row, 1)[QStringLiteral("python")].toString(), QStringLiteral("int"));
            QCOMPARE(cell_of(raw, row, 2)[QStringLiteral("python")].toString(), QStringLiteral("str"));
            QCOMPARE(cell_of(raw, row, 5)[QStringLiteral("python")].toString(), QStringLiteral("datetime"));
            // The first duration of record(): "abc" in one row, a valid time in the other six.
            const QJsonObject timdiff01 = cell_of(raw, row, 6);
            if (timdiff01[QStringLiteral("python")].toString() == QStringLiteral("timedelta"))
                ++durations;
            else if (timdiff01[QStringLiteral("value")].toString() == QStringLiteral("abc"))
                ++malformed;
            // 152:43:19 is 547200 + 2580 + 19 = 549799 seconds. The row holding "abc" gives 0 here
            // and is passed over.
            if (timdiff01[QStringLiteral("value")].toDouble() == 152 * 3600.0 + 43 * 60 + 19)
                QCOMPARE(timdiff01[QStringLiteral("format")].toString(), QStringLiteral("[h]:mm:ss"));
        }
        QCOMPARE(durations, 6);
        QCOMPARE(malformed, 1);
        QFile::remove(raw_book);
    }

    // The command line's workbook of the day view with the comparison, read
    // back cell by cell with its types.
    void command_line_workbook()
    {
        const QString path = QDir::temp().filePath(QStringLiteral("quorvel-scenario-french-days.xlsx"));
        // With the old file gone, a run that writes nothing cannot pass on an earlier result.
        QFile::remove(path);
        QCOMPARE(run_quorvel(REPORT_ARGUMENTS + QStringList{QStringLiteral("--out"), path}, QStringLiteral("fr_FR.UTF-8")), 0);
        const QJsonObject book = read_workbook(path);
        QVERIFY(!book.isEmpty());
        const QJsonObject sheet = book[QStringLiteral("sheets")].toArray().at(0).toObject();
        QCOMPARE(sheet[QStringLiteral("freeze")].toString(), QStringLiteral("A2"));
        // Every column sized.
        QVERIFY2(sheet[QStringLiteral("widths")].toObject().size() >= 13, qPrintable(describe(sheet[QStringLiteral("widths")].toObject())));
        // The last three columns come from --compare. The order is that of the sheet, as heading c
        // is looked up in column c + 1.
        const QStringList headings = {"Jour", "TAT global", "TAT pr\u00e9-ana", "TAT cha\u00eene", "Nb d'analyses",
                                      "Nb de tubes", "TAT m\u00e9dian", "TAT 90e centile", "Dans la cible",
                                      "\u00c9cart\u00e9es", "\u0394 M\u00e9diane", "\u0394 90e centile",
                                      "\u0394 Dans la cible"};
        for (int c = 0; c < headings.size(); ++c) {
            const QJsonObject h = cell_of(book, 1, c + 1);
            QCOMPARE(h[QStringLiteral("type")].toString(), QStringLiteral("s"));
            QCOMPARE(h[QStringLiteral("value")].toString(), headings[c]);
        }
        // 1 December: two tests, global TAT 0:30:00 and 1:00:00.
        const QJsonObject day1 = cell_of(book, 2, 1);
        QCOMPARE(day1[QStringLiteral("python")].toString(), QStringLiteral("datetime"));
        // A date cell has no type of its own: it reads back as a date and time at midnight, and
        // the format checked next hides the time.
        QCOMPARE(day1[QStringLiteral("value")].toString(), QStringLiteral("2026-12-01 00:00:00"));
        QCOMPARE(day1[QStringLiteral("format")].toString(), QStringLiteral("yyyy-mm-dd"));
        const QJsonObject mean = cell_of(book, 2, 2);
        QCOMPARE(mean[QStringLiteral("python")].toString(), QStringLiteral("timedelta"));
        QCOMPARE(mean[QStringLiteral("format")].toString(), QStringLiteral("[h]:mm:ss"));
        // The global TAT adds up a test's four durations: 10+5+5+10 = 30 minutes and 20+10+10+20 =
        // 60 minutes. Their mean is 45 minutes, or 2700 seconds.
        QCOMPARE(mean[QStringLiteral("value")].toDouble(), 2700.0);
        const QJsonObject tests = cell_of(book, 2, 5);
        QCOMPARE(tests[QStringLiteral("type")].toString(), QStringLiteral("n"));
        QCOMPARE(tests[QStringLiteral("python")].toString(), QStringLiteral("int"));
        QCOMPARE(tests[QStringLiteral("format")].toString(), QStringLiteral("0"));
        QCOMPARE(tests[QStringLiteral("value")].toDouble(), 2.0);
        const QJsonObject within = cell_of(book, 2, 9);
        QCOMPARE(within[QStringLiteral("format")].toString(), QStringLiteral("0.0%"));
        QCOMPARE(within[QStringLiteral("value")].toDouble(), 1.0);
        // 6 December: 152:43:19 stays 152 hours.
        const QJsonObject long_one = cell_of(book, 7, 2);
        QCOMPARE(cell_of(book, 7, 1)[QStringLiteral("value")].toString(), QStringLiteral("2026-12-06 00:00:00"));
        QCOMPARE(long_one[QStringLiteral("format")].toString(), QStringLiteral("[h]:mm:ss"));
        QCOMPARE(long_one[QStringLiteral("value")].toDouble(), 152 * 3600.0 + 43 * 60 + 19);
        // A day without tests: no figures, no cell.
        QVERIFY(cell_of(book, 3, 2).isEmpty());
        // All tests against the week before (one test of 0:30:00): the signed
        // durations and the difference of shares.
        const QJsonObject all = cell_of(book, 9, 1);
        QCOMPARE(all[QStringLiteral("value")].toString(), QStringLiteral("Toutes les analyses"));
        // The week's three tests last 0:30:00, 1:00:00 and 152:43:19. The middle one is the
        // median, so the long test does not shift it as it would a mean.
        const QJsonObject delta_median = cell_of(book, 9, 11);
        QCOMPARE(delta_median[QStringLiteral("python")].toString(), QStringLiteral("timedelta"));
        // The three parts apply to positive, negative and zero values, so a gain has a plus sign
        // and no change has none.
        QCOMPARE(delta_median[QStringLiteral("format")].toString(), QStringLiteral("+[h]:mm:ss;-[h]:mm:ss;0:00:00"));
        QCOMPARE(delta_median[QStringLiteral("value")].toDouble(), 1800.0); // median 1:00:00 - 0:30:00
        const QJsonObject delta_share = cell_of(book, 9, 13);
        QCOMPARE(delta_share[QStringLiteral("type")].toString(), QStringLiteral("n"));
        QVERIFY2(delta_share[QStringLiteral("format")].toString().contains(QStringLiteral("pp")), qPrintable(describe(delta_share)));
        // Sweeps the duration columns, days and total alike. Columns 5 and 6 are counts and 9 is a
        // share, so they are left out. Empty cells are passed over, since days without tests have
        // none.
        for (int row = 2; row <= 9; ++row)
            for (int c : {2, 3, 4, 7, 8})
                if (const QJsonObject cell = cell_of(book, row, c); !cell.isEmpty())
                    QVERIFY2(cell[QStringLiteral("python")].toString() == QStringLiteral("timedelta") &&
                                 cell[QStringLiteral("format")].toString() == QStringLiteral("[h]:mm:ss"),
                             qPrintable(describe(cell)));
        QFile::remove(path);
    }

    // The command line's CSV: byte for byte the same under C, en_US and
    // fr_FR; English headings, ISO dates; the alarm time in ISO with seconds.
    void csv_same_under_every_locale()
    {
        // One entry per locale, in the order of LOCALES.
        QList<QByteArray> reports, alarms;
        for (const QString &locale : LOCALES) {
            // The same two names serve every round; the files are read and removed before the next
            // one, so each run has to write its own.
            const QString report = QDir::temp().filePath(QStringLiteral("quorvel-french-report.csv"));
            const QString alarm = QDir::temp().filePath(QStringLiteral("quorvel-french-alarms.csv"));
            QCOMPARE(run_quorvel(REPORT_ARGUMENTS + QStringList{QStringLiteral("--out"), report}, locale), 0);
            QCOMPARE(run_quorvel({QStringLiteral("alarms"), QStringLiteral("--out"), alarm}, locale), 0);
            reports << file_bytes(report);
            alarms << file_bytes(alarm);
            QFile::remove(report);
            QFile::remove(alarm);
        }
        // file_bytes gives an empty array for a missing file, and three empty arrays would be
        // equal.
        QVERIFY(!reports.front().isEmpty());
        QCOMPARE(reports[1], reports[0]);
        QCOMPARE(reports[2], reports[0]);
        const QList<QStringList> rows = parse_csv(reports.front());
        QCOMPARE(rows.front().mid(0, 5), (QStringList{"Day", "Global TAT", "Pre ana TAT", "Chain TAT", "Number of tests"}));
        QCOMPARE(rows.at(1).front(), QStringLiteral("2026-12-01"));
        QCOMPARE(rows.back().front(), QStringLiteral("All tests"));

        // The alarm list: its run's own time and wait left aside, the same.
        const QRegularExpression iso(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"));
        QList<QList<QStringList>> lists;
        for (const QByteArray &bytes : alarms) {
            // A copy to be altered: two cells are blanked before the lists are compared.
            QList<QStringList> list = parse_csv(bytes);
            QCOMPARE(list.size(), 2);
            QCOMPARE(list[0][ALARM_TIME_COLUMN], QStringLiteral("Alarm time"));
            QCOMPARE(list[0][ALARM_ORDER_COLUMN], QStringLiteral("Order"));
            QVERIFY2(iso.match(list[1][ALARM_TIME_COLUMN]).hasMatch(), qPrintable(list[1][ALARM_TIME_COLUMN]));
            QVERIFY2(iso.match(list[1][ALARM_VALUE_COLUMN + 3]).hasMatch(), qPrintable(list[1][ALARM_VALUE_COLUMN + 3]));
            // Each run looks at the clock anew, so these two cells may differ between locales for
            // reasons of time alone. Both are blanked, and the alarm files are compared as parsed
            // rows, not as bytes like the reports.
            list[1][ALARM_TIME_COLUMN].clear();
            list[1][ALARM_WAITING_COLUMN].clear();
            lists << list;
        }
        QCOMPARE(lists[1], lists[0]);
        QCOMPARE(lists[2], lists[0]);
    }
};

// The moc output has to be included after the class, because Q_OBJECT is used in a source file and
// not in a header.
QUORVEL_TEST_MAIN(TestFrenchLab)
#include "test_french_lab.moc"
