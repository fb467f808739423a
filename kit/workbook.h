#pragma once
// Spreadsheet workbooks (.xlsx, through libxlsxwriter) with typed cells: one
// sheet, its header row frozen, its columns sized to their texts. Each column
// has a kind, told by its English name; a cell whose text is not of its
// column's form (empty, "Mean: 1:02:03") is written as text.
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

enum class cell_kind {
    text,
    count,           // "12": a number
    duration,        // "152:43:19": a duration [h]:mm:ss (152 hours stay 152 hours)
    signed_duration, // "+0:01:05", "-0:00:30": a signed duration
    share,           // "93.1 %": a percentage
    share_points,    // "+1.2 pp": a signed difference of percentages, in points
    date,            // "06/12/2026" or "2026-12-06": a date
    date_time,       // "2027-01-04 23:30:34": a date and time
};

// The kind of a column by its English name (a report's or the alarm list's
// heading, or a table's column name).
cell_kind column_kind(const QString &english_name);

// The most rows a sheet holds, the header row included.
inline constexpr long long WORKBOOK_MAX_ROWS = 1048576;

// A workbook written row by row (constant memory) to a temporary file, then
// to the target as every output file is (kit/outfile.h): a regular file
// replaced only when complete, a FIFO or device written in place.
class typed_workbook {
public:
    typed_workbook();
    ~typed_workbook();
    typed_workbook(const typed_workbook &) = delete;
    typed_workbook &operator=(const typed_workbook &) = delete;

    // False with the reason when the file can't be made.
    bool open(const QString &path, const QString &sheet_name, QString *error);
    // The header row (the names shown) and each column's kind.
    void write_header(const QStringList &names, const QList<cell_kind> &kinds);
    // False once the sheet is full (WORKBOOK_MAX_ROWS).
    bool write_row(const QStringList &cells);
    // Sizes the columns and writes the file; false with the reason.
    bool close(QString *error);
    // Leaves the target as it was.
    void cancel();

private:
    struct state;
    std::unique_ptr<state> d;
};

// A whole sheet at once: rows[0] the header as shown, english_names the same
// columns' English names (their kinds).
bool write_workbook(const QString &path, const QString &sheet_name, const QList<QStringList> &rows,
                    const QStringList &english_names, QString *error);
