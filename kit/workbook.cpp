/*
 * Writes a table of texts as a workbook whose counts, durations, shares and dates are real values
 * with a number format. column_kind picks a kind from a column's English name, and write_row
 * converts each cell by its kind, falling back to the text as it stands. A typed_workbook goes
 * through open, write_header, write_row for the rows in order, then close. The library builds a
 * temporary file and only close copies it to the target, so a cancelled workbook leaves the target
 * alone. write_workbook runs that whole course for a table held in memory.
 */
#include "kit/workbook.h"

#include "kit/outfile.h"
#include "kit/text.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>


// Compares with the English headings and the raw column names, so a translated heading would come
// out as text. Whole names are matched, but for the prefixes "timdiff", "timthreshold" and
// "dattat": "Within target" is a share, while the same words after a delta sign are share_points.
cell_kind column_kind(const QString &name)
{
    static const QStringList counts = {QStringLiteral("Number of tests"), QStringLiteral("Number of tubes"),
                                       QStringLiteral("Left out"), QStringLiteral("numhistoric")};
    static const QStringList durations = {QStringLiteral("Global TAT"), QStringLiteral("Pre ana TAT"),
                                          QStringLiteral("Chain TAT"),  QStringLiteral("Median TAT"),
                                          QStringLiteral("90th pct TAT"), QStringLiteral("Threshold")};
    static const QStringList shares = {QStringLiteral("Within target"), QStringLiteral("Share"),
                                       QStringLiteral("Cumulative share"),
                                       QStringLiteral("Cumulative share, previous period")};
    if (counts.contains(name))
        return cell_kind::count;
    if (durations.contains(name) || name.startsWith(QLatin1String("timdiff")) ||
        name.startsWith(QLatin1String("timthreshold")))
        return cell_kind::duration;
    if (shares.contains(name))
        return cell_kind::share;
    if (name == QStringLiteral("\u0394 Median") || name == QStringLiteral("\u0394 90th pct") ||
        name == QLatin1String("Waiting") || name == QLatin1String("Duration or wait"))
        return cell_kind::signed_duration;
    if (name == QStringLiteral("\u0394 Within target"))
        return cell_kind::share_points;
    if (name == QLatin1String("Day"))
        return cell_kind::date;
    if (name == QLatin1String("Alarm time") || name.startsWith(QLatin1String("dattat")))
        return cell_kind::date_time;
    return cell_kind::text;
}

namespace {

// Holds only while date_time is the last kind. The format tables are indexed by the kind's value,
// so their order follows the enum's; entry 0 has no format.
constexpr int KINDS = int(cell_kind::date_time) + 1;
constexpr qsizetype MAX_CELL_CHARACTERS = 32767; // a spreadsheet cell's text

// The number formats of the kinds (codes a spreadsheet reads the same in
// every language).
const char *const NUMBER_FORMATS[KINDS] = {
    nullptr, "0", "[h]:mm:ss", "+[h]:mm:ss;-[h]:mm:ss;0:00:00", "0.0%", "+0.0\" pp\";-0.0\" pp\";0.0\" pp\"",
    "yyyy-mm-dd", "yyyy-mm-dd hh:mm:ss",
};

// The number of `n` digits at `at`, -1 when one is not a digit.
int digits(const QString &text, qsizetype at, int n)
{
    int value = 0;
    // The caller has checked that the text reaches to at + n.
    for (qsizetype i = at; i < at + n; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

// "2026-12-06", "06/12/2026" or "2027-01-04 23:30:34" (time zone free: read
// by hand, a parse through QDateTime looks the zone up for every cell).
bool read_stamp(const QString &text, bool with_time, lxw_datetime *when)
{
    int year, month, day;
    if (text.size() >= 10 && text.at(4) == QLatin1Char('-') && text.at(7) == QLatin1Char('-')) {
        year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
    } else if (!with_time && text.size() == 10 && text.at(2) == QLatin1Char('/') && text.at(5) == QLatin1Char('/')) {
        // Day first: "06/12/2026" is 6 December. This form is taken only in columns without a
        // time.
        day = digits(text, 0, 2), month = digits(text, 3, 2), year = digits(text, 6, 4);
    } else {
        return false;
    }
    // digits gives -1 for a field that is no number, and these checks refuse it as well: a month
    // or day of -1 makes no date, and a year of -1 is below 1900.
    if (!QDate(year, month, day).isValid() || year < 1900 || year > 9999)
        return false;
    *when = {year, month, day, 0, 0, 0.0};
    // A date column must not lose a time: "2026-12-06 10:00:00" is refused here and stays text.
    if (!with_time)
        return text.size() == 10;
    if (text.size() != 19 || text.at(10) != QLatin1Char(' ') || text.at(13) != QLatin1Char(':') ||
        text.at(16) != QLatin1Char(':'))
        return false;
    const int hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return false;
    when->hour = hour;
    when->min = minute;
    when->sec = second;
    return true;
}

// duration_seconds refuses a '-', so the sign is taken off first and put back on the value:
// "-0:05:00" is read as "0:05:00", 300 seconds, and gives -300.
bool signed_seconds(const QString &text, int64_t *seconds)
{
    const bool negative = text.startsWith(QLatin1Char('-'));
    const bool sign = negative || text.startsWith(QLatin1Char('+'));
    if (!duration_seconds(sign ? text.mid(1) : text, seconds))
        return false;
    if (negative)
        *seconds = -*seconds;
    return true;
}

// A decimal number leading the text ("93.1 %", "+1.2 pp", "-0.5 pts").
bool leading_number(const QString &text, const QString &suffix_pattern, double *value)
{
    // Compiled once per suffix and kept, as this runs for cell after cell. The suffix is itself a
    // pattern, and the text has to end after it.
    static QHash<QString, QRegularExpression> patterns;
    auto it = patterns.find(suffix_pattern);
    if (it == patterns.end())
        it = patterns.insert(suffix_pattern, QRegularExpression(QStringLiteral("^([+-]?[0-9]+(?:[.,][0-9]+)?)\\s*") +
                                                               suffix_pattern + QLatin1Char('$')));
    const QRegularExpressionMatch m = it->match(text);
    if (!m.hasMatch())
        return false;
    // A decimal comma is taken too: "93,1 %" captures "93,1" and gives 93.1.
    bool ok = false;
    *value = m.captured(1).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    return ok;
}

} // namespace

struct typed_workbook::state {
    // Null before open and after close or cancel, which is how those methods know whether there is
    // a workbook to close. The sheet and the formats belong to it and go with it.
    lxw_workbook *book = nullptr;
    lxw_worksheet *sheet = nullptr;
    lxw_format *header = nullptr;
    lxw_format *formats[KINDS] = {};
    QList<cell_kind> kinds;
    QList<int> widths; // characters
    // The next row to write, 0 being the header's.
    lxw_row_t row = 0;
    QString path;
    QTemporaryFile part; // the workbook as libxlsxwriter writes it
    QByteArray part_name, tmpdir;
    bool failed = false;
};

typed_workbook::typed_workbook() : d(std::make_unique<state>()) {}

typed_workbook::~typed_workbook()
{
    cancel();
}

bool typed_workbook::open(const QString &path, const QString &sheet_name, QString *error)
{
    cancel();
    // A fresh state, so that no row count, width or temporary file of an earlier workbook is
    // carried over.
    d = std::make_unique<state>();
    d->path = path;
    // Made in the temporary folder, then written to the target as every
    // output file is (kit/outfile: a regular file replaced whole, a FIFO or
    // device written in place).
    d->part.setFileTemplate(QDir(QDir::tempPath()).filePath(QStringLiteral("quorvel-workbook-XXXXXX.xlsx")));
    if (!d->part.open()) {
        if (error)
            *error = d->part.errorString();
        return false;
    }
    // Opening has created the file and fixed its name; the library opens it by that name itself.
    // The QTemporaryFile object removes the file when the state is destroyed.
    d->part.close();
    d->part_name = QFile::encodeName(d->part.fileName());
    d->tmpdir = QFile::encodeName(QDir::tempPath());
    lxw_workbook_options options = {};
    // Rows go to disk as they are written, which keeps memory use low for long tables, but a row
    // cannot be gone back to once a later one is begun.
    options.constant_memory = LXW_TRUE;
    options.tmpdir = d->tmpdir.data();
    d->book = workbook_new_opt(d->part_name.constData(), &options);
    if (!d->book) {
        if (error)
            *error = QCoreApplication::translate("workbook", "the workbook could not be started");
        return false;
    }
    // Sheet names: at most 31 characters, none of []:*?/\ .
    QString name = sheet_name.left(31);
    // Cut first and then replaced one for one, so the length stays within 31: "TAT 12/2026"
    // becomes "TAT 12_2026".
    name.replace(QRegularExpression(QStringLiteral("[\\[\\]:*?/\\\\]")), QStringLiteral("_"));
    // For an empty name null is passed, and the library picks a default name.
    d->sheet = workbook_add_worksheet(d->book, name.isEmpty() ? nullptr : name.toUtf8().constData());
    d->header = workbook_add_format(d->book);
    format_set_bold(d->header);
    for (int k = 1; k < KINDS; ++k) {
        d->formats[k] = workbook_add_format(d->book);
        format_set_num_format(d->formats[k], NUMBER_FORMATS[k]);
    }
    return d->sheet != nullptr;
}

// Called once, before the first write_row: the cells are read by the kinds kept here, and the
// frozen pane is the sheet's first row. The names may be translated, since the kinds come
// separately.
void typed_workbook::write_header(const QStringList &names, const QList<cell_kind> &kinds)
{
    d->kinds = kinds;
    d->widths.clear();
    for (qsizetype c = 0; c < names.size(); ++c) {
        worksheet_write_string(d->sheet, d->row, lxw_col_t(c), names[c].toUtf8().constData(), d->header);
        d->widths.append(int(names[c].size()) + 2);
    }
    worksheet_freeze_panes(d->sheet, 1, 0);
    ++d->row;
}

bool typed_workbook::write_row(const QStringList &cells)
{
    // row counts the header too, so after a header at most WORKBOOK_MAX_ROWS - 1 data rows fit. A
    // refused row leaves nothing behind.
    if (!d->sheet || d->row >= lxw_row_t(WORKBOOK_MAX_ROWS))
        return false;
    for (qsizetype c = 0; c < cells.size(); ++c) {
        const QString &text = cells[c];
        // The cell stays blank instead of holding an empty text; the cells after it keep their
        // columns.
        if (text.isEmpty())
            continue;
        // Cells beyond the kinds given with the header are written as text.
        const cell_kind kind = c < d->kinds.size() ? d->kinds[c] : cell_kind::text;
        lxw_format *format = d->formats[int(kind)];
        const lxw_col_t col = lxw_col_t(c);
        bool written = true;
        int64_t seconds = 0;
        double number = 0;
        switch (kind) {
        case cell_kind::count: {
            bool ok = false;
            const qlonglong n = text.toLongLong(&ok);
            if ((written = ok))
                worksheet_write_number(d->sheet, d->row, col, double(n), format);
            break;
        }
        case cell_kind::duration:
            // A spreadsheet counts time in days: "1:30:00" is 5400 seconds and is stored as
            // 0.0625. A text with a '-' does not fit this kind and is written as text.
            if ((written = !text.startsWith(QLatin1Char('-')) && signed_seconds(text, &seconds)))
                worksheet_write_number(d->sheet, d->row, col, double(seconds) / 86400.0, format);
            break;
        case cell_kind::signed_duration:
            if ((written = signed_seconds(text, &seconds)))
                worksheet_write_number(d->sheet, d->row, col, double(seconds) / 86400.0, format);
            break;
        case cell_kind::share:
            // The percent format multiplies by 100 for display, so "93.1 %" is stored as 0.931.
            if ((written = leading_number(text, QStringLiteral("%"), &number)))
                worksheet_write_number(d->sheet, d->row, col, number / 100.0, format);
            break;
        case cell_kind::share_points:
            // Not divided by 100: the format only adds the unit, so "+1.2 pp" is stored as 1.2.
            // Any run of characters without blanks is taken as the unit.
            if ((written = leading_number(text, QStringLiteral("\\S*"), &number)))
                worksheet_write_number(d->sheet, d->row, col, number, format);
            break;
        case cell_kind::date:
        case cell_kind::date_time: {
            lxw_datetime when;
            if ((written = read_stamp(text, kind == cell_kind::date_time, &when)))
                worksheet_write_datetime(d->sheet, d->row, col, &when, format);
            break;
        }
        case cell_kind::text: written = false; break;
        }
        // A cell holds at most 32,767 characters.
        if (!written)
            worksheet_write_string(d->sheet, d->row, col, text.left(MAX_CELL_CHARACTERS).toUtf8().constData(), nullptr);
        // A row may have more cells than the header; the columns added for it start at a width of
        // 8.
        while (d->widths.size() <= c)
            d->widths.append(8);
        // A text of 100 characters counts as 60 and asks for a width of 62, so one long cell does
        // not stretch the column without end.
        d->widths[c] = std::max(d->widths[c], int(std::min<qsizetype>(text.size(), 60)) + 2);
    }
    ++d->row;
    return true;
}

bool typed_workbook::close(QString *error)
{
    if (!d->book) {
        if (error)
            *error = QCoreApplication::translate("workbook", "the workbook could not be started");
        return false;
    }
    // Done last, when the longest text of each column is known. The limit of 62 applies here to
    // long headings too, which write_header does not cut.
    for (qsizetype c = 0; c < d->widths.size(); ++c)
        worksheet_set_column(d->sheet, lxw_col_t(c), lxw_col_t(c), std::min(d->widths[c], 62), nullptr);
    const lxw_error result = workbook_close(d->book);
    // workbook_close frees the workbook even when it fails, so the pointer is cleared before the
    // result is looked at; the destructor's cancel would otherwise close it a second time.
    d->book = nullptr;
    if (result != LXW_NO_ERROR) {
        if (error)
            *error = QString::fromUtf8(lxw_strerror(result));
        return false;
    }
    QFile made(d->part.fileName());
    output_file target(d->path);
    if (!made.open(QIODevice::ReadOnly) || !target.open_for_writing()) {
        if (error)
            *error = made.isOpen() ? target.error() : made.errorString();
        return false;
    }
    while (!made.atEnd()) {
        const QByteArray block = made.read(1 << 20);
        // An empty block before the end means that reading failed. The target's error is reported
        // first; when it has none, the fault lies with the temporary file.
        if (block.isEmpty() || target.write(block) != block.size()) {
            if (error)
                *error = target.error().isEmpty() ? made.errorString() : target.error();
            target.cancel();
            return false;
        }
    }
    if (!target.commit()) {
        if (error)
            *error = target.error();
        return false;
    }
    return true;
}

// Does nothing without an open workbook, so open and the destructor can call it in any state, also
// after a close.
void typed_workbook::cancel()
{
    if (d && d->book) {
        // Written to the temporary file, which is then removed.
        workbook_close(d->book);
        d->book = nullptr;
    }
}

bool write_workbook(const QString &path, const QString &sheet_name, const QList<QStringList> &rows,
                    const QStringList &english_names, QString *error)
{
    typed_workbook book;
    if (!book.open(path, sheet_name, error))
        return false;
    QList<cell_kind> kinds;
    for (const QString &name : english_names)
        kinds.append(column_kind(name));
    // The first of the rows is the header as shown to the user. With no rows at all, the workbook
    // holds the English names as its one row.
    book.write_header(rows.isEmpty() ? english_names : rows.front(), kinds);
    // Starts at 1, past the header. The sheet exists once open has succeeded, so a refusal here
    // means that the row limit is reached; the workbook is then given up as a whole, not cut
    // short.
    for (qsizetype r = 1; r < rows.size(); ++r)
        if (!book.write_row(rows[r])) {
            book.cancel();
            if (error)
                *error = QCoreApplication::translate("workbook", "more than %1 rows: a sheet holds no more")
                             .arg(WORKBOOK_MAX_ROWS);
            return false;
        }
    return book.close(error);
}
