// Quorvel started as `main` starts it: the settings file's connection, the
// main screen, a report run by its button, closed by Ctrl+Q.
#include "tests/scenarios/scenario.h"

#include <QCoreApplication>
#include <QDate>
#include <QMouseEvent>

namespace {
const QByteArray DATABASE = "quorvel_scenario_start";
const QByteArray USER = "scenario_start";
const QByteArray PASSWORD = "start-reader-1";

// A finished test of this month at 08:00 with four durations of `each`.
QList<QByteArray> record(int id, const QByteArray &each)
{
    const QByteArray stamp =
        QDate(QDate::currentDate().year(), QDate::currentDate().month(), 1).toString(Qt::ISODate).toLatin1() +
        " 08:00:00";
    return {QByteArray::number(id), "O" + QByteArray::number(id), "S" + QByteArray::number(id), "GLU",
            stamp, each, stamp, each, stamp, each, stamp, each, stamp, "1:00:00", "1:00:00", "1:00:00", "1:00:00"};
}
} // namespace

class TestStart : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!test_server_available())
            QSKIP("no test server (QUORVEL_TEST_SOCKET)");
        QVERIFY(create_tat_database(DATABASE));
        QVERIFY(insert_rows(DATABASE, "hreqtest_tat", {record(1, "0:10:00"), record(2, "0:20:00")}));
        QVERIFY(scenario::create_reader(DATABASE, USER, PASSWORD));
        QVERIFY(scenario::write_settings(DATABASE, USER, PASSWORD));
        QVERIFY(scenario::log_statements());
    }

    void connect_and_run_a_report()
    {
        scenario::run([] {
            QCOMPARE(scenario::window()->windowTitle(), QStringLiteral("Quorvel"));
            QVERIFY(scenario::texts().contains(QStringLiteral("Not connected")));
            QVERIFY(scenario::connect());
            QVERIFY(scenario::texts().contains(QStringLiteral("2"))); // the historic count
            QVERIFY(scenario::click_text(QStringLiteral("Date range report")));
            QVERIFY(scenario::wait_until([] { return scenario::grid() != nullptr; }));
            scenario::clear_statements();
            QVERIFY(scenario::click_text(QStringLiteral("GO")));
            QVERIFY(scenario::wait_until([] { return scenario::cell(26, 4) == QStringLiteral("2"); }));
            QCOMPARE(scenario::cell(9, 1), QStringLiteral("1:00:00")); // 08:00, the mean of 40 and 80 min
            const QStringList seen = scenario::statements(USER);
            QVERIFY2(!seen.filter(QStringLiteral("FROM hreqtest_tat WHERE")).isEmpty(), qPrintable(seen.join('\n')));
            scenario::key(Qt::Key_Escape);
            QVERIFY(scenario::wait_until([] { return scenario::texts().contains(QStringLiteral("Online")); }));
        });
    }

    // A click given while the zoom back to the main screen still runs is
    // taken once the main screen shows.
    void click_during_the_zoom_back()
    {
        scenario::run([] {
            QVERIFY(scenario::connect());
            const QRect historic = scenario::element_rect(QStringLiteral("Hreqtest (raw datas)"));
            QVERIFY(!historic.isEmpty());
            QVERIFY(scenario::click_text(QStringLiteral("Date range report")));
            QVERIFY(scenario::wait_until([] { return scenario::grid() != nullptr; }));
            const QRect back = scenario::element_rect(QStringLiteral("\u2191"));
            QVERIFY(!back.isEmpty());
            // Both clicks queued at once: the second arrives during the zoom.
            QWidget *surface = scenario::surface();
            for (const QPoint at : {back.center(), historic.center()}) {
                const QPointF global = surface->mapToGlobal(QPointF(at));
                QCoreApplication::postEvent(surface, new QMouseEvent(QEvent::MouseButtonPress, QPointF(at), global,
                                                                     Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
                QCoreApplication::postEvent(surface, new QMouseEvent(QEvent::MouseButtonRelease, QPointF(at), global,
                                                                     Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
            }
            QVERIFY2(scenario::wait_until([] { return scenario::texts().contains(QStringLiteral("Hreqtest (raw datas)")) &&
                                                      scenario::grid(); }, 5000),
                     qPrintable(scenario::texts().join('|')));
        });
    }
};

QUORVEL_TEST_MAIN(TestStart)
#include "test_start.moc"
