// Figures of the grid component on a virtual grid of 1,000,000 data rows:
// time and display requests of shaping, AutoSize, painting and DeleteRow, and
// the peak resident memory. Runs headless.
#include "gridview/gridctrl.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QWidget>
#include <cstdio>

namespace {

// Owner of the grid under test. A virtual grid asks for a cell's text through OnNotify when it
// needs it, so counting these requests shows how much of the table each step touches.
class Parent : public QWidget, public NotifyReceiver {
public:
    long requests = 0;
    // Highest row asked for since the last reset. A small value after AutoSize means that the step
    // did not walk the whole table.
    int maxRow = 0;
    bool OnNotify(int, NMHDR *header, long *result) override
    {
        *result = 0;
        // The header may be cast to GV_DISPINFO only for this code. The cell at row 5, column 3
        // gets the text "5:3", and the result is 1 only when text was supplied.
        if (header->code == GVN_GETDISPINFO) {
            auto *info = reinterpret_cast<GV_DISPINFO *>(header);
            ++requests;
            maxRow = std::max(maxRow, info->item.row);
            info->item.strText = QStringLiteral("%1:%2").arg(info->item.row).arg(info->item.col);
            *result = 1;
        }
        return true;
    }
    void reset()
    {
        requests = 0;
        maxRow = 0;
    }
};

// The high-water mark never falls by itself, so the last reading covers all the steps. Gives kB,
// or -1 if the status file or its line is missing.
long peak_kb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Only reads the timer and counters; the caller resets both before each step, or the figures would
// add up.
void report(const char *what, QElapsedTimer &timer, const Parent &p)
{
    std::printf("%-34s %9.1f ms  %6ld requests  max row %d\n", what, double(timer.nsecsElapsed()) / 1e6, p.requests,
                p.maxRow);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // 1,000,000 data rows and the header row.
    const int rows = 1000001;
    Parent parent;
    parent.resize(900, 600);
    parent.show();
    std::printf("virtual grid, %d rows, 18 columns, peak before %ld kB\n", rows, peak_kb());

    QElapsedTimer timer;
    timer.start();
    auto *grid = new CGridCtrl(1, 1, 1, 0);
    grid->Create(QRect(10, 10, 860, 560), &parent, 1001);
    grid->SetVirtualMode(true);
    grid->SetRowCount(rows);
    grid->SetColumnCount(18);
    grid->SetFixedRowCount(1);
    grid->SetFixedColumnCount(1);
    grid->SetAutoSizeStyle(GVS_BOTH);
    grid->SetEditable(true);
    grid->SetSingleRowSelection(true);
    grid->SetHeaderSort(true);
    grid->SetFixedRowSelection(true);
    report("construct and shape", timer, parent);

    parent.reset();
    timer.restart();
    grid->AutoSize();
    report("AutoSize", timer, parent);

    parent.reset();
    timer.restart();
    // grab() renders at once into a pixmap, so the paint's requests are all counted before the
    // report.
    grid->grab();
    report("first paint", timer, parent);

    parent.reset();
    timer.restart();
    grid->verticalScrollBar()->setValue(rows / 2);
    grid->grab();
    report("scroll to the middle and paint", timer, parent);

    parent.reset();
    timer.restart();
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
    grid->grab();
    report("scroll to the end and paint", timer, parent);

    parent.reset();
    timer.restart();
    grid->selectRow(rows - 2);
    grid->grab();
    report("select a row and paint", timer, parent);

    parent.reset();
    timer.restart();
    // The setup allowed a single row only, which would keep selectAll from selecting everything.
    grid->SetSingleRowSelection(false);
    grid->selectAll();
    grid->grab();
    report("select all and paint", timer, parent);
    // Done after the report, so its cost enters no figure and the deletes start without a
    // selection.
    grid->clearSelection();

    parent.reset();
    timer.restart();
    // Rows below move up after each delete, so the growing index removes every other original row:
    // 333333, 333335, 333337 and so on.
    for (int i = 0; i < 100; ++i)
        grid->DeleteRow(rows / 3 + i);
    report("100 x DeleteRow", timer, parent);

    parent.reset();
    timer.restart();
    grid->grab();
    report("paint after deletes", timer, parent);

    parent.reset();
    timer.restart();
    // Brings back the 100 deleted rows, from 999,901 to 1,000,001.
    grid->SetRowCount(rows);
    grid->AutoSize();
    report("SetRowCount again and AutoSize", timer, parent);

    std::printf("peak resident memory %ld kB\n", peak_kb());
    // Deleted while parent, which receives its notifications, still exists.
    delete grid;
    return 0;
}
