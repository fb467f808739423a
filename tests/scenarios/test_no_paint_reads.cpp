// No statement inside a paint whatever a person does to a raw grid: hovers,
// the zoom into its screen and out, scrolls by keys, window resizes, a sort.
#include "db/rowcache.h"
#include "db/session.h"
#include "gridview/gridctrl.h"
#include "kit/painting.h"
#include "tests/scenarios/scenario.h"

#include <QTest>

namespace {
const QByteArray DATABASE = "quorvel_scenario_paint";
const QByteArray USER = "scenario_paint";
const QByteArray PASSWORD = "paint-reader-1";
constexpr int ROWS = 3000;
constexpr int TIMDIFF01 = 6; // grid column

// timdiff01 of record n: n seconds.
QString duration_of(int n)
{
    return QString::asprintf("%d:%02d:%02d", n / 3600, (n / 60) % 60, n % 60);
}
} // namespace

class TestPaintScenario : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!test_server_available())
            QSKIP("no test server (QUORVEL_TEST_SOCKET)");
        QVERIFY(create_tat_database(DATABASE));
        QVERIFY(scenario::insert_timed_records(DATABASE, ROWS));
        QVERIFY(scenario::create_reader(DATABASE, USER, PASSWORD));
        QVERIFY(scenario::write_settings(DATABASE, USER, PASSWORD));
    }

    // Hovers, the zoom into the screen and out, scrolls by keys, window
    // resizes and a sort: the pages shown are read, none inside a paint.
    void no_statement_inside_a_paint()
    {
        scenario::run([&] {
            const unsigned in_paint = statements_in_paint();
            QVERIFY(scenario::connect());
            const uint32_t executed = db_session().statements_executed;
            const auto shows = [](int row, int column, const QString &text) {
                return scenario::wait_until([=] { return cell_text(column, TABLE_HISTORIC, row) == text; });
            };
            QVERIFY(scenario::click_text(QStringLiteral("Hreqtest (raw datas)")));
            QVERIFY(scenario::wait_until([] { return scenario::grid() != nullptr; }));
            QVERIFY(shows(1, 1, QStringLiteral("1")));
            CGridCtrl *grid = scenario::grid();
            for (int i = 0; i < 40; ++i) {
                QTest::mouseMove(grid->viewport(), QPoint(10 + i * 37 % 500, 5 + i * 11 % 300));
                QTest::mouseMove(scenario::surface(), QPoint(5 + i * 23 % 700, 8));
            }
            QVERIFY(scenario::click_cell(1, 2));
            for (int i = 0; i < 30; ++i) {
                scenario::key(Qt::Key_PageDown);
                scenario::wait(30);
            }
            scenario::key(Qt::Key_End, Qt::ControlModifier);
            QVERIFY(shows(ROWS, 1, QString::number(ROWS)));
            const QSize size = scenario::window()->size();
            scenario::window()->resize(size + QSize(200, 300));
            scenario::wait(100);
            scenario::window()->resize(size);
            scenario::key(Qt::Key_Home, Qt::ControlModifier);
            QVERIFY(shows(1, 1, QStringLiteral("1")));
            QVERIFY(scenario::click_cell(0, TIMDIFF01));
            QVERIFY(shows(1, TIMDIFF01, duration_of(1)));
            scenario::key(Qt::Key_Escape); // back to the main screen, and in again
            QVERIFY(scenario::wait_until([] { return scenario::grid() == nullptr; }));
            QVERIFY(scenario::click_text(QStringLiteral("Hreqtest (raw datas)")));
            QVERIFY(scenario::wait_until([] { return scenario::grid() != nullptr; }));
            QVERIFY(shows(1, TIMDIFF01, duration_of(1)));
            QVERIFY(scenario::click_cell(0, 0)); // the natural order again
            QVERIFY(shows(1, 1, QStringLiteral("1")));
            QCOMPARE(statements_in_paint(), in_paint);
            QVERIFY(db_session().statements_executed > executed + 4);
            scenario::key(Qt::Key_Escape);
        });
    }
};

QUORVEL_TEST_MAIN(TestPaintScenario)
#include "test_no_paint_reads.moc"
