#include "shell/dataout.h"
#include "shell/screenkeys.h"

#include "db/rowcache.h"
#include "db/session.h"
#include "draw/elements.h"
#include "grids/tableexport.h"
#include "gridview/gridctrl.h"
#include "kit/outfile.h"
#include "kit/platform.h"
#include "kit/waiting.h"
#include "kit/workbook.h"
#include "reports/printreport.h"
#include "reports/report.h"
#include "reports/reportchart.h"
#include "reports/resultgrid.h"

#include <QChart>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPointer>
#include <QProgressDialog>

#include <functional>

#include <memory>
#include <QCoreApplication>

namespace {

// Does not test for null, so the caller must have done so.
bool is_raw_grid(const CGridCtrl *grid)
{
    const int t = grid->GetDlgCtrlID() - GRID_ID_BASE;
    return t == TABLE_HISTORIC || t == TABLE_CURRENT;
}

// Null gives false, which lets print_report and export_report_chart use this as their only check.
bool is_report_grid(const CGridCtrl *grid)
{
    return grid && grid->GetDlgCtrlID() == GRID_ID_BASE + REPORT_PANE_ID;
}

// Runs a whole-table export under its progress window: the window says how
// many rows the view had at the start, and its Cancel stops the export. The
// export's result: the rows written, -2 cancelled, -1 failed.
long long with_progress_window(const std::function<long long(const export_progress &)> &run)
{
    QProgressDialog progress(QCoreApplication::translate("dataout", "Exporting rows..."),
                             QCoreApplication::translate("dataout", "Cancel"), 0, 100, dialog_parent());
    progress.setWindowTitle(QCoreApplication::translate("dataout", "Export"));
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(500);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    // Its Cancel stops the statement under way (the count or the rows).
    const wait_input_window progress_input(&progress);
    QObject::connect(&progress, &QProgressDialog::canceled, [] { db_cancel(); });
    const long long rows = run([&progress](long long written, long long total) {
        if (written == 0)
            progress.setLabelText(QCoreApplication::translate("dataout", "Exporting %1 rows...").arg(total));
        progress.setValue(total > 0 ? int(std::min<long long>(100, written * 100 / total)) : 0);
        return !progress.wasCanceled();
    });
    // Gone before any box, which it would otherwise cover on a display
    // without a window manager.
    progress.hide();
    return rows;
}

// Whole table, its rows written as they arrive (with_progress_window).
// Returns false when failed or cancelled (the file is then not written;
// *cancelled says which; a write the file refused is in file.error()).
bool write_table(int t, output_file &file, bool *cancelled)
{
    const long long rows =
        with_progress_window([t, &file](const export_progress &progress) { return export_table_csv(t, file, progress); });
    if (rows == -2) {
        *cancelled = true;
        return false;
    }
    // A file that refused a write is said by the caller, with its reason.
    if (rows < 0) {
        if (file.error().isEmpty())
            message_box(QCoreApplication::translate("dataout", "Reading the rows to export failed."), MB_OK | MB_ICONERROR);
        return false;
    }
    return true;
}

// The name (without its suffix) an export or a print proposes: what the grid
// shows, and for the report the view and the range of its figures
// ("quorvel-report-by-test-01-12-2026-31-12-2026").
QString proposed_file_stem(const CGridCtrl *grid)
{
    const int pane = grid->GetDlgCtrlID() - GRID_ID_BASE;
    QString name;
    if (is_report_grid(grid)) {
        QString range = report_shown_origin().range;
        range.replace(QStringLiteral(" - "), QStringLiteral("-")).replace(QLatin1Char('/'), QLatin1Char('-'));
        name = QStringLiteral("quorvel-report-") + QString::fromUtf8(view_entry(report_view()).file_name) +
               QStringLiteral("-") + range;
    } else if (pane == ALARM_PANE_ID) {
        name = QStringLiteral("quorvel-alarms-") +
               QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmm"));
    } else if (is_raw_grid(grid)) {
        name = QStringLiteral("quorvel-") + QString::fromLatin1(table(pane).name);
    } else {
        name = QStringLiteral("quorvel");
    }
    // Only characters every file system takes.
    for (QChar &c : name)
        if (!c.isLetterOrNumber() && c != QLatin1Char('-') && c != QLatin1Char('_'))
            c = QLatin1Char('_');
    return name;
}

// The grid as a workbook with typed cells: a raw grid's whole table (with
// the progress window), a result grid's cells.
void export_grid_workbook(CGridCtrl *grid, const QString &name)
{
    QString reason;
    bool written = false;
    if (is_raw_grid(grid)) {
        const int t = grid->GetDlgCtrlID() - GRID_ID_BASE;
        typed_workbook book;
        if (!book.open(name, QString::fromLatin1(table(t).name), &reason)) {
            message_box(QCoreApplication::translate("dataout", "Can't write ") + name + QStringLiteral(": ") + reason,
                        MB_OK | MB_ICONERROR);
            return;
        }
        const long long rows = with_progress_window(
            [t, &book](const export_progress &progress) { return export_table_workbook(t, book, progress); });
        if (rows == -2) {
            book.cancel();
            message_box(QCoreApplication::translate("dataout", "Export cancelled: no file written"), MB_OK);
            return;
        }
        if (rows < 0) {
            book.cancel();
            message_box(QCoreApplication::translate("dataout", "Reading the rows to export failed."), MB_OK | MB_ICONERROR);
            return;
        }
        written = book.close(&reason);
    } else {
        written = write_result_grid_workbook(*grid, name, &reason);
    }
    if (!written)
        message_box(QCoreApplication::translate("dataout", "Can't write ") + name + QStringLiteral(": ") + reason,
                    MB_OK | MB_ICONERROR);
}

} // namespace

void export_grid(CGridCtrl *grid)
{
    if (!grid)
        return;
    QPointer<CGridCtrl> alive(grid);
    const QString name = ask_save_file_name(QCoreApplication::translate("dataout", "Export"), QCoreApplication::translate("dataout", "CSV files (*.csv)") + QStringLiteral(";;") + QCoreApplication::translate("dataout", "Excel workbooks (*.xlsx)"),
                                            QStringLiteral("csv"), proposed_file_stem(grid) + QStringLiteral(".csv"));
    if (name.isEmpty() || !alive)
        return;
    if (name.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive)) {
        export_grid_workbook(grid, name);
        return;
    }
    output_file file(name);
    if (!file.open_for_writing()) {
        message_box(QCoreApplication::translate("dataout", "Can't write ") + name + QStringLiteral(": ") + file.error(), MB_OK | MB_ICONERROR);
        return;
    }
    if (is_raw_grid(grid)) {
        const int t = grid->GetDlgCtrlID() - GRID_ID_BASE;
        // A write that failed is said below, with its reason.
        bool cancelled = false;
        if (!write_table(t, file, &cancelled) && file.error().isEmpty()) {
            file.cancel();
            if (cancelled)
                message_box(QCoreApplication::translate("dataout", "Export cancelled: no file written"), MB_OK);
            return;
        }
    } else {
        const QByteArray csv = result_grid_csv(*grid);
        file.write(csv);
    }
    if (!file.commit())
        message_box(QCoreApplication::translate("dataout", "Can't write ") + name + QStringLiteral(": ") + file.error(), MB_OK | MB_ICONERROR);
}

void print_report(CGridCtrl *grid)
{
    if (!is_report_grid(grid))
        return;
    // Empty cells on paper would read as a period without tests.
    if (!report_has_figures()) {
        message_box(QCoreApplication::translate("dataout", "Nothing to print: press GO to run the report first."),
                    MB_OK);
        return;
    }
    QPointer<CGridCtrl> alive(grid);
    QPrinter printer(QPrinter::HighResolution);
    // The view and range of the figures name the document; without a printer
    // it goes to a PDF of that name in the documents folder, as an export.
    const QString stem = proposed_file_stem(grid);
    printer.setDocName(stem);
    if (QPrinterInfo::availablePrinterNames().isEmpty())
        printer.setOutputFileName(QDir(documents_folder()).filePath(stem + QStringLiteral(".pdf")));
    QPrintDialog dialog(&printer, dialog_parent());
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    if (run_modal(dialog) != QDialog::Accepted || !alive)
        return;
    if (!draw_printed_report(printer, shown_report(*grid))) {
        const QString target = printer.outputFileName().isEmpty() ? printer.printerName() : printer.outputFileName();
        message_box(QCoreApplication::translate("dataout", "Can't print to ") + target, MB_OK | MB_ICONERROR);
    }
}

void export_report_chart(CGridCtrl *grid)
{
    if (!is_report_grid(grid))
        return;
    QPointer<CGridCtrl> alive(grid);
    const QString name = ask_save_file_name(QCoreApplication::translate("dataout", "Export chart"),
                                            QCoreApplication::translate("dataout", "PNG images (*.png);;SVG drawings (*.svg)"),
                                            QStringLiteral("png"),
                                            proposed_file_stem(grid) + QStringLiteral("-chart.png"));
    if (name.isEmpty() || !alive)
        return;
    const std::unique_ptr<QChart> chart(make_shown_report_chart());
    // The size shown on the screen, or a page's when no chart is shown.
    const QChart *shown = shown_report_chart();
    const QSize size = shown && shown->size().width() >= 200 ? shown->size().toSize() : QSize(1200, 800);
    QString reason;
    // At the screen's pixels (twice the size on a 2x screen).
    const double ratio = alive ? alive->devicePixelRatioF() : 1.0;
    if (!write_chart_file(chart.get(), name, size, &reason, ratio))
        message_box(QCoreApplication::translate("dataout", "Can't write ") + name + QStringLiteral(": ") + reason, MB_OK | MB_ICONERROR);
}

void grid_context_menu(CGridCtrl *grid, const QPoint &global_pos)
{
    if (!grid)
        return;
    QPointer<CGridCtrl> alive(grid);
    QMenu menu(grid);
    QAction *copy_action = menu.addAction(QCoreApplication::translate("dataout", "Copy"));
    copy_action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    copy_action->setEnabled(grid->SelectedRowSpan() > 0);
    QAction *export_action = menu.addAction(QCoreApplication::translate("dataout", "Export..."));
    export_action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    QAction *print_action = nullptr;
    QAction *chart_action = nullptr;
    if (is_report_grid(grid)) {
        print_action = menu.addAction(QCoreApplication::translate("dataout", "Print..."));
        print_action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
        chart_action = menu.addAction(QCoreApplication::translate("dataout", "Export chart..."));
    }
    menu.addSeparator();
    QAction *keys_action = menu.addAction(QCoreApplication::translate("keys", "Keys"));
    keys_action->setShortcut(QKeySequence(Qt::Key_F1));
    QAction *chosen = run_menu(menu, global_pos);
    if (!alive || !chosen)
        return;
    if (chosen == copy_action)
        grid->CopySelection();
    else if (chosen == export_action)
        export_grid(grid);
    else if (chosen == print_action)
        print_report(grid);
    else if (chosen == chart_action)
        export_report_chart(grid);
    else if (chosen == keys_action)
        show_keys_help();
}
