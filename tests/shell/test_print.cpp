// "Print..." on the report screen: by Ctrl+P and by the grid's context menu,
// through the print dialog to a PDF file that holds the report's texts.
#include "tests/support/mainwindow.h"
#include "tests/support/panes.h"
#include "tests/support/testsupport.h"

#include "db/session.h"
#include "draw/surface.h"
#include "gridview/gridctrl.h"
#include "kit/platform.h"
#include "reports/printreport.h"
#include "reports/report.h"
#include "reports/reportchart.h"
#include "shell/screen_tables.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPdfWriter>
#include <QPageSize>
#include <QPrintDialog>
#include <QProcess>
#include <QStandardPaths>

namespace {

const QByteArray DB = "quorvel_t_print";

// Answers the print dialog as a person would: the PDF entry of the printer
// list, the file name typed, OK pressed.
void answer_print_dialog(const QString &path, int *dialogs)
{
    set_modal_handler([path, dialogs](QDialog &dialog) {
        ++*dialogs;
        if (!qobject_cast<QPrintDialog *>(&dialog))
            return int(QDialog::Rejected);
        auto *printers = dialog.findChild<QComboBox *>(QStringLiteral("printers"));
        auto *file = dialog.findChild<QLineEdit *>(QStringLiteral("filename"));
        if (!printers || !file)
            return int(QDialog::Rejected);
        const int pdf = printers->findText(QStringLiteral("PDF"), Qt::MatchContains);
        if (pdf < 0)
            return int(QDialog::Rejected);
        printers->setCurrentIndex(pdf);
        file->setText(path);
        dialog.accept();
        return dialog.result();
    });
}

// The text of a PDF file by pdftotext (layout kept, so a row stays one line).
QString pdf_text(const QString &path)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

class TestPrint : public QObject {
    Q_OBJECT

    main_window_fixture window;

private slots:
    void initTestCase()
    {
        if (!test_server_available())
            QSKIP("no test server");
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("no pdftotext (scripts/install-deps installs it)");
        QVERIFY(create_tat_database(DB));
        // Hour 08: global TAT 0:40:00 and 1:00:00; hour 14: 0:20:00.
        QVERIFY(insert_rows(DB, "hreqtest_tat",
                            {{"1", "O1", "S1", "GLU", "2014-06-05 08:00:00", "0:10:00", "", "0:10:00", "", "0:10:00",
                              "", "0:10:00", "", "", "", "", ""},
                             {"2", "O2", "S2", "GLU", "2014-06-05 08:30:00", "0:15:00", "", "0:15:00", "", "0:15:00",
                              "", "0:15:00", "", "", "", "", ""},
                             {"3", "O3", "S3", "NA", "2014-06-20 14:00:00", "0:05:00", "", "0:05:00", "", "0:05:00",
                              "", "0:05:00", "", "", "", "", ""}}));
        QVERIFY2(connect_session(DB), qPrintable(last_error_text()));
    }

    void init()
    {
        QVERIFY(window.open());
        window.show_main_screen(false);
    }

    void cleanup()
    {
        set_modal_handler({});
        set_menu_handler({});
        set_message_box_handler({});
        window.close();
    }

    void cleanupTestCase()
    {
        if (db_is_open())
            db_close();
    }

    // "Export chart..." writes the PNG at the screen's pixels: twice the
    // size each way on a 2x screen (shell_test_print_scale2).
    void export_chart_at_the_screens_pixels()
    {
        screen_command(click_code::REPORT);
        CGridCtrl *grid = panes().current_grid;
        QVERIFY(grid);
        report_from_text() = QStringLiteral("01/06/2014");
        report_to_text() = QStringLiteral("30/06/2014");
        QTest::keyClick(grid, Qt::Key_F5);
        QCOMPARE(report_status_text(), QString());
        const QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("chart.png"));
        set_modal_handler([path](QDialog &dialog) {
            auto *files = qobject_cast<QFileDialog *>(&dialog);
            if (!files)
                return int(QDialog::Rejected);
            files->selectFile(path);
            dialog.accept();
            return dialog.result();
        });
        QVERIFY(choose_from_grid_menu(grid, QStringLiteral("Export chart...")).contains(QStringLiteral("Export chart...")));
        const double ratio = grid->devicePixelRatioF();
        if (qEnvironmentVariable("QT_SCALE_FACTOR") == QLatin1String("2"))
            QCOMPARE(ratio, 2.0);
        const QImage image(path);
        QVERIFY(!image.isNull());
        // No chart shown (table mode): a page's size, 1200 x 800 logical pixels.
        QCOMPARE(image.size(), QSize(qRound(1200 * ratio), qRound(800 * ratio)));
        QCOMPARE(qRound(image.dotsPerMeterX() * 0.0254), qRound(96 * ratio));
    }

    void print_to_pdf_data()
    {
        QTest::addColumn<bool>("by_menu");
        QTest::addColumn<int>("view_number");
        QTest::addColumn<QString>("figure_row"); // regular expression of one printed row
        QTest::addColumn<bool>("chart");        // shown instead of the table: printed after it
        QTest::newRow("Ctrl+P, by hour") << false << int(REPORT_BY_HOUR) << "08 +0:50:00 " << false;
        QTest::newRow("menu, by hour") << true << int(REPORT_BY_HOUR) << "14 +0:20:00 " << false;
        QTest::newRow("Ctrl+P, by test") << false << int(REPORT_BY_TEST) << "GLU +2 +2 +0:50:00 " << false;
        QTest::newRow("menu, by test") << true << int(REPORT_BY_TEST) << "NA +1 +1 +0:20:00 " << false;
        QTest::newRow("menu, by day, chart") << true << int(REPORT_BY_DAY) << "05/06/2014 +0:50:00 " << true;
    }

    // The view shown, its range, the server and the time of printing; the
    // figures of the range the grid shows, not of dates changed after the run.
    void print_to_pdf()
    {
        QFETCH(bool, by_menu);
        QFETCH(int, view_number);
        const report_view_id view = report_view_id(view_number);
        QFETCH(QString, figure_row);
        QFETCH(bool, chart);
        screen_command(click_code::REPORT);
        CGridCtrl *grid = panes().current_grid;
        QVERIFY(grid);
        report_from_text() = QStringLiteral("01/06/2014");
        report_to_text() = QStringLiteral("30/06/2014");
        QTest::keyClick(grid, Qt::Key_F5);
        QCOMPARE(report_status_text(), QString());
        set_report_view(view);
        set_report_chart_mode(chart);
        report_to_text() = QStringLiteral("01/07/2014"); // the figures stay those of June
        report_dates_changed();

        const QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("report.pdf"));
        int dialogs = 0;
        answer_print_dialog(path, &dialogs);
        const QDateTime before = QDateTime::currentDateTime();
        if (by_menu) {
            QCOMPARE(choose_from_grid_menu(grid, QStringLiteral("Print...")),
                     (QStringList{"Copy", "Export...", "Print...", "Export chart...", "", "Keys"}));
        } else {
            QTest::keyClick(grid, Qt::Key_P, Qt::ControlModifier);
        }
        QCOMPARE(dialogs, 1);

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.read(5), QByteArray("%PDF-"));
        const QString text = pdf_text(path);
        set_report_chart_mode(false);
        const char *title = view == REPORT_BY_TEST ? "TAT report by test"
                            : view == REPORT_BY_DAY ? "TAT report by day"
                                                    : "TAT report by hour";
        QVERIFY2(text.contains(title), qPrintable(text));
        // The chart on a page of its own after the table, with its title.
        const QStringList pages = text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
        QCOMPARE(pages.size(), chart ? 2 : 1);
        if (chart)
            QVERIFY2(pages[1].contains("Median and 90th percentile of the global TAT by day"), qPrintable(pages[1]));
        QVERIFY2(text.contains("Range: 01/06/2014 - 30/06/2014"), qPrintable(text));
        QVERIFY2(text.contains("Server: " + QString::fromUtf8(test_server())), qPrintable(text));
        QVERIFY2(QRegularExpression(figure_row).match(text).hasMatch(), qPrintable(text));
        // The header row as the grid shows it.
        QVERIFY2(text.contains(QRegularExpression(view == REPORT_BY_TEST  ? "Test +Number of tests +Number of tubes"
                                                  : view == REPORT_BY_DAY ? "Day +Global TAT +Pre ana TAT"
                                                                          : "Hours +Global TAT +Pre ana TAT")),
                 qPrintable(text));
        const QString printed = QLocale::system().toString(before, QLocale::LongFormat).left(10);
        QVERIFY2(text.contains("Printed: " + printed), qPrintable(text));
    }

    // Elsewhere than on the report screen, Ctrl+P prints nothing; a cancelled
    // dialog writes no file.
    void no_print_data()
    {
        QTest::addColumn<int>("screen");
        QTest::newRow("main screen") << -1;
        QTest::newRow("alarm screen") << int(click_code::ALARMS);
        QTest::newRow("report, cancelled") << int(click_code::REPORT);
    }

    void no_print()
    {
        QFETCH(int, screen);
        if (screen >= 0)
            screen_command(screen);
        int dialogs = 0;
        set_modal_handler([&dialogs](QDialog &) {
            ++dialogs;
            return int(QDialog::Rejected);
        });
        QWidget *target = panes().current_grid ? static_cast<QWidget *>(panes().current_grid)
                                               : static_cast<QWidget *>(window.window);
        QTest::keyClick(target, Qt::Key_P, Qt::ControlModifier);
        QCOMPARE(dialogs, screen == int(click_code::REPORT) ? 1 : 0);
    }

    // A report longer than a page: every page after the first starts again
    // at its top with the header row, the rows follow on without a gap or a
    // repeat, each page numbered.
    void report_over_several_pages()
    {
        printed_report report;
        report.title = QStringLiteral("TAT report by test");
        report.range = QStringLiteral("01/11/2026 - 30/11/2026");
        report.server = QStringLiteral("db.lab");
        report.printed_at = QDateTime::currentDateTime();
        report.rows << QStringList{"Test", "Number of tests", "Global TAT"};
        for (int i = 1; i <= 150; ++i)
            report.rows << QStringList{QStringLiteral("T%1").arg(i, 3, 10, QLatin1Char('0')), QString::number(i),
                                       QStringLiteral("0:10:00")};
        const QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("long.pdf"));
        {
            QPdfWriter writer(path);
            writer.setPageSize(QPageSize(QPageSize::A4));
            QVERIFY(draw_printed_report(writer, report));
        }
        const QStringList pages = pdf_text(path).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
        QVERIFY2(pages.size() >= 3, qPrintable(QString::number(pages.size())));
        int next = 1;
        for (int p = 0; p < pages.size(); ++p) {
            QStringList lines = pages[p].split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            for (QString &line : lines)
                line = line.simplified();
            lines.removeAll(QString());
            if (p == 0) {
                QCOMPARE(lines.first(), report.title);
                QVERIFY(lines.contains(QStringLiteral("Range: ") + report.range));
            } else {
                QCOMPARE(lines.first(), QStringLiteral("Test Number of tests Global TAT"));
            }
            QCOMPARE(lines.last(), QStringLiteral("Page %1").arg(p + 1));
            // The rows of this page, in order, from where the last page ended.
            const int header = int(lines.indexOf(QStringLiteral("Test Number of tests Global TAT")));
            QVERIFY(header >= 0);
            for (int i = header + 1; i < lines.size() - 1; ++i, ++next)
                QCOMPARE(lines[i], QStringLiteral("T%1 %2 0:10:00").arg(next, 3, 10, QLatin1Char('0')).arg(next));
        }
        QCOMPARE(next, 151);
    }
};

QUORVEL_TEST_MAIN(TestPrint)
#include "test_print.moc"
