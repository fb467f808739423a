// Workbooks read back by a spreadsheet library (openpyxl, Debian's
// python3-openpyxl): each cell typed by its column's kind when its text has
// that kind's form, else kept as text; the header frozen, the columns sized.
#include "kit/workbook.h"
#include "tests/support/testsupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Runs the reader script on the workbook and parses the JSON it prints. A failed start, a timeout
// after 60 seconds, a non-zero exit code or output that is not a JSON object all give an empty
// object, which initTestCase() rejects.
QJsonObject read_back(const QString &path)
{
    QProcess python;
    python.start(QStringLiteral(QUORVEL_PYTHON3), {QStringLiteral(QUORVEL_READ_XLSX), path});
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        qWarning() << python.readAllStandardError();
        return {};
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

// Searches the first sheet's list of cells. Row and column count from 1 as in a spreadsheet: row 1
// holds the names, row 2 the texts. A cell not listed gives an empty object.
QJsonObject cell(const QJsonObject &book, int row, int column)
{
    for (const QJsonValue &c : book[QStringLiteral("sheets")].toArray().at(0)[QStringLiteral("cells")].toArray())
        if (c[QStringLiteral("row")].toInt() == row && c[QStringLiteral("column")].toInt() == column)
            return c.toObject();
    return {};
}

} // namespace

class TestWorkbook : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // Filled once by initTestCase() and only read by the tests after it.
    QJsonObject book;

    // The column of each case (its English name) and its cell's text.
    struct case_cell {
        const char *column;
        QString text;
    };
    // The order matters: the case at index i lands in column i + 1, and the tests name columns by
    // that number. A case inserted in the middle shifts those after it, so typed_or_text_data()
    // and sheet() would have to follow. Names repeat, so a cell can't be looked up by its heading.
    static QList<case_cell> cases()
    {
        return {
            {"Number of tests", QStringLiteral("12")},
            {"Number of tests", QStringLiteral("12a")},
            {"Global TAT", QStringLiteral("152:43:19")},
            {"Global TAT", QStringLiteral("-0:01:00")},
            {"Global TAT", QStringLiteral("1:00")},
            {"Waiting", QStringLiteral("-0:01:00")},
            {"\u0394 Median", QStringLiteral("+0:05:00")},
            {"Within target", QStringLiteral("93.1 %")},
            {"Within target", QStringLiteral("n/a %")},
            {"\u0394 Within target", QStringLiteral("-1,5 pts")},
            {"Day", QStringLiteral("06/12/2026")},
            {"Day", QStringLiteral("2026-02-30")},
            {"Alarm time", QStringLiteral("2027-01-04 23:30:34")},
            {"dattat0", QStringLiteral("2027-01-04 24:00:00")},
            {"dattat1", QStringLiteral("1899-12-31 08:00:00")},
            {"codtest", QStringLiteral("=1+1")},
            {"codoid", QString(40000, QLatin1Char('x'))},
        };
    }

private slots:
    void initTestCase()
    {
        QStringList names, texts;
        for (const case_cell &c : cases()) {
            names << QString::fromUtf8(c.column);
            texts << c.text;
        }
        const QString path = dir.filePath(QStringLiteral("cases.xlsx"));
        QString error;
        // The names go in twice: as the first row, the visible header, and as the list that tells
        // each column's kind. If this check fails, Qt Test runs none of the test functions.
        QVERIFY2(write_workbook(path, QStringLiteral("Cases"), {names, texts}, names, &error), qPrintable(error));
        book = read_back(path);
        QVERIFY(!book.isEmpty());
    }

    void typed_or_text_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("python");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QJsonValue>("value");
        const auto row = [](const char *name, int column, const char *python, const char *format, QJsonValue value) {
            QTest::newRow(name) << column << QString::fromLatin1(python) << QString::fromLatin1(format) << value;
        };
        row("count", 1, "int", "0", 12);
        row("count, not a number", 2, "str", "General", "12a");
        // Hours run past 24 without turning into days: 152:43:19 is 547200 + 2580 + 19 = 549799
        // seconds.
        row("duration of 152 hours", 3, "timedelta", "[h]:mm:ss", 152 * 3600 + 43 * 60 + 19);
        row("unsigned duration with a sign", 4, "str", "General", "-0:01:00");
        row("not H:MM:SS", 5, "str", "General", "1:00");
        // The same text as in column 4, where it stays text: a waiting time may be negative, a
        // global TAT may not.
        row("negative wait", 6, "timedelta", "+[h]:mm:ss;-[h]:mm:ss;0:00:00", -60);
        row("delta", 7, "timedelta", "+[h]:mm:ss;-[h]:mm:ss;0:00:00", 300);
        // Stored as a fraction that the format shows as a percentage: 93.1 % is 0.931.
        row("share", 8, "float", "0.0%", 0.931);
        row("share, not a number", 9, "str", "General", "n/a %");
        // Points are not divided by 100, unlike a share: "-1,5 pts" is stored as -1.5, and the
        // unit shown comes from the format.
        row("points, decimal comma", 10, "float", "+0.0\" pp\";-0.0\" pp\";0.0\" pp\"", -1.5);
        // The text 06/12/2026 is read day first, so it is 6 December.
        row("day", 11, "datetime", "yyyy-mm-dd", "2026-12-06 00:00:00");
        row("no such day", 12, "str", "General", "2026-02-30");
        row("alarm time", 13, "datetime", "yyyy-mm-dd hh:mm:ss", "2027-01-04 23:30:34");
        row("hour 24", 14, "str", "General", "2027-01-04 24:00:00");
        row("before 1900", 15, "str", "General", "1899-12-31 08:00:00");
        row("formula-like text", 16, "str", "General", "=1+1");
    }

    void typed_or_text()
    {
        QFETCH(int, column);
        QFETCH(QString, python);
        QFETCH(QString, format);
        QFETCH(QJsonValue, value);
        const QJsonObject c = cell(book, 2, column);
        // The whole cell as JSON, so that a failed check shows all that was read and not just the
        // differing field.
        const QString seen = QString::fromUtf8(QJsonDocument(c).toJson(QJsonDocument::Compact));
        QVERIFY2(c[QStringLiteral("python")].toString() == python, qPrintable(seen));
        QVERIFY2(c[QStringLiteral("format")].toString() == format, qPrintable(seen));
        // Numbers, durations in seconds among them, are compared with a tolerance because a
        // fraction such as 0.931 has no exact binary form. Texts and dates must match exactly.
        if (value.isDouble())
            QVERIFY2(qAbs(c[QStringLiteral("value")].toDouble() - value.toDouble()) < 1e-6, qPrintable(seen));
        else
            QVERIFY2(c[QStringLiteral("value")] == value, qPrintable(seen));
    }

    // The header row (bold names) frozen, every column sized, a text past a
    // cell's 32,767 characters cut there.
    void sheet()
    {
        const QJsonObject s = book[QStringLiteral("sheets")].toArray().at(0).toObject();
        QCOMPARE(s[QStringLiteral("name")].toString(), QStringLiteral("Cases"));
        // A2 is the first cell that still scrolls: row 1 is frozen and no column is.
        QCOMPARE(s[QStringLiteral("freeze")].toString(), QStringLiteral("A2"));
        QCOMPARE(s[QStringLiteral("widths")].toObject().size(), int(cases().size()));
        QCOMPARE(cell(book, 1, 3)[QStringLiteral("value")].toString(), QStringLiteral("Global TAT"));
        // The last case writes 40000 characters, so exactly the first 32767 may remain.
        QCOMPARE(cell(book, 2, 17)[QStringLiteral("value")].toString().size(), 32767);
    }

    // A target that can't be made reports why and leaves nothing.
    void unwritable_target()
    {
        QString error;
        QVERIFY(!write_workbook(dir.filePath(QStringLiteral("no/such/folder/x.xlsx")), QStringLiteral("x"),
                                {{QStringLiteral("a")}}, {QStringLiteral("a")}, &error));
        QVERIFY(!error.isEmpty());
    }
};

QUORVEL_TEST_MAIN(TestWorkbook)
#include "test_workbook.moc"
