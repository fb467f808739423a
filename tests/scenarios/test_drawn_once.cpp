// What the window shows a person while the screens change, read from the
// window's own pixels (what was painted and flushed, not a fresh rendering):
// every zoom frame into and out of a sub-screen shows the frame drawn for it,
// and once a screen is in place (after a zoom, after a slow drill-down from
// the report, after a slow page read) it looks as a pass drawn afresh draws it,
// with no text drawn twice over itself.
#include "draw/surface.h"
#include "gridview/gridctrl.h"
#include "kit/waiting.h"
#include "shell/screens.h"
#include "tests/scenarios/scenario.h"

#include <QDate>
#include <QImage>
#include <QTimer>

namespace {
const QByteArray DATABASE = "quorvel_scenario_drawn";
const QByteArray USER = "scenario_drawn";
const QByteArray PASSWORD = "drawn-reader-1";
constexpr int ROWS = 3000;
constexpr int HOUR_8_ROW = 9; // the report's row of 08:00 to 08:59

// Pixels of a and b that differ, the rectangle `skip` left out.
int differing(const QImage &a, const QImage &b, const QRect &skip = QRect())
{
    if (a.size() != b.size())
        return a.width() * a.height();
    int n = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *pa = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *pb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            if (pa[x] != pb[x] && !skip.contains(x, y))
                ++n;
    }
    return n;
}

// Where the grid over the pane draws itself (empty without one).
QRect grid_rect()
{
    CGridCtrl *g = scenario::grid();
    return g && g->isVisible() ? g->geometry() : QRect();
}

// Runs `action`, which zooms, and compares every frame drawn with what the
// window showed once it was presented (the grid left out): the frames whose
// pixels differ, empty when all match.
QString zoom_faults(const std::function<void()> &action)
{
    QList<QImage> shown, drawn;
    QList<QRect> grids;
    set_animation_frame_hook([&](int, int, int, int) {
        // By now the frame before this one has been presented.
        shown << scenario::shown();
        drawn << frame_image()->convertToFormat(QImage::Format_RGB32);
        const surface_state &s = surface();
        grids << (s.grid_pane_present > 0 ? QRect(QPoint(s.grid_pane_rect[0], s.grid_pane_rect[1]),
                                                  QPoint(s.grid_pane_rect[2] - 1, s.grid_pane_rect[3] - 1))
                                          : QRect());
    });
    action();
    set_animation_frame_hook({});
    QStringList faults;
    if (drawn.size() != 10)
        faults << QStringLiteral("%1 frames").arg(drawn.size());
    for (int i = 0; i + 1 < shown.size(); ++i)
        if (const int n = differing(shown[i + 1], drawn[i], grids[i]))
            faults << QStringLiteral("frame %1: %2 pixels").arg(i).arg(n);
    return faults.join(QStringLiteral(", "));
}

// The window as shown, beside the same screen drawn afresh by a pointer move
// onto the line of `text` (no element there changes its look): the pixels
// outside the grid that differ.
int differing_from_fresh_pass(const QString &text)
{
    const QRect line = scenario::element_rect(scenario::text_containing(text));
    if (line.isEmpty())
        return -1;
    const QImage before = scenario::shown();
    QTest::mouseMove(scenario::surface(), line.center());
    scenario::wait(50);
    return differing(before, scenario::shown(), grid_rect());
}

bool rows_shown()
{
    return scenario::grid() && scenario::cell(1, 1) != QString() && !wait_display_active();
}

// Runs `action` with the table locked by another session for a while, until
// `done` holds: true when the waiting display showed meanwhile.
bool waited_for_locked_table(const std::function<void()> &action, const std::function<bool()> &done)
{
    if (!fixture_exec("LOCK TABLES `" + DATABASE + "`.hreqtest_tat WRITE"))
        return false;
    QTimer::singleShot(1200, [] { fixture_exec("UNLOCK TABLES"); });
    bool seen = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&seen] {
        seen = seen || (wait_display_overlay() && wait_display_overlay()->isVisible());
    });
    watch.start(20);
    action();
    const bool finished = scenario::wait_until(done);
    scenario::wait(100);
    return finished && seen;
}
} // namespace

class TestDrawnOnce : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!test_server_available())
            QSKIP("no test server (QUORVEL_TEST_SOCKET)");
        QVERIFY(create_tat_database(DATABASE));
        // Today, so that the report of this month finds them.
        QVERIFY(scenario::insert_timed_records(DATABASE, ROWS, QDate::currentDate()));
        QVERIFY(scenario::create_reader(DATABASE, USER, PASSWORD));
        QVERIFY(scenario::write_settings(DATABASE, USER, PASSWORD));
    }

    void screens_change_without_stale_or_doubled_drawing()
    {
        scenario::run([] {
            QVERIFY(scenario::connect());

            // Into the historic table and back: the grid is placed anew at
            // every frame and once more after the zoom.
            QString faults = zoom_faults([] { QVERIFY(scenario::click_text(QStringLiteral("Hreqtest (raw datas)"))); });
            QVERIFY2(faults.isEmpty(), qPrintable(faults));
            QVERIFY(scenario::wait_until(rows_shown));
            QCOMPARE(differing_from_fresh_pass(QStringLiteral("Left click on column names")), 0);
            faults = zoom_faults([] { scenario::key(Qt::Key_Escape); });
            QVERIFY2(faults.isEmpty(), qPrintable(faults));

            faults = zoom_faults([] { QVERIFY(scenario::click_text(QStringLiteral("Date range report"))); });
            QVERIFY2(faults.isEmpty(), qPrintable(faults));
            QVERIFY(scenario::wait_until([] { return scenario::grid() != nullptr; }));
            QVERIFY(scenario::click_text(QStringLiteral("GO")));
            QVERIFY(scenario::wait_until([] { return scenario::cell(HOUR_8_ROW, 4) == QString::number(ROWS); }));

            // A drill-down that waits for the table (the waiting display over
            // the hint line, then gone), then a far jump whose page waits.
            QVERIFY(waited_for_locked_table([] { QVERIFY(scenario::double_click_cell(HOUR_8_ROW, 1)); }, [] {
                return !scenario::text_containing(QStringLiteral("Records of 08:00")).isEmpty() && rows_shown();
            }));
            QCOMPARE(differing_from_fresh_pass(QStringLiteral("Records of 08:00")), 0);
            QVERIFY(scenario::click_cell(1, 2));
            QVERIFY(waited_for_locked_table([] { scenario::key(Qt::Key_End, Qt::ControlModifier); }, [] {
                return !scenario::cell(ROWS, 1).isEmpty() && !wait_display_active();
            }));
            QCOMPARE(differing_from_fresh_pass(QStringLiteral("Records of 08:00")), 0);

            // Back to the report, and out of it.
            scenario::key(Qt::Key_Escape);
            QVERIFY(scenario::wait_until([] { return scenario::texts().contains(QStringLiteral("Date range report")); }));
            faults = zoom_faults([] { scenario::key(Qt::Key_Escape); });
            QVERIFY2(faults.isEmpty(), qPrintable(faults));
            scenario::screenshot(QStringLiteral("scenario_drawn_once_main"));
        });
    }
};

QUORVEL_TEST_MAIN(TestDrawnOnce)
#include "test_drawn_once.moc"
