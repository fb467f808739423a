// The risk model, its chance and the back-test, on hand-made histories whose
// figures are known exactly (no server).
#include "reports/riskcheck.h"
#include "reports/riskmodel.h"

#include <QTest>

namespace {

// n tests of a code whose step durations are `steps`.
void add_tests(risk_model_builder &b, const QByteArray &code, int n, std::array<int32_t, 4> steps)
{
    for (int i = 0; i < n; ++i)
        b.add(code, steps.data());
}

constexpr int64_t DAY = 86400;
// 2026-01-01 00:00:00 as wall-clock seconds.
const int64_t JAN_1 = (QDate(2026, 1, 1).toJulianDay() - QDate(1970, 1, 1).toJulianDay()) * DAY;

risk_check_record check_record(uint32_t code, int64_t stamp, std::array<int32_t, 4> steps)
{
    risk_check_record r;
    r.code = code;
    r.stamp = stamp;
    for (int k = 0; k < 4; ++k)
        r.durations[k] = steps[size_t(k)];
    return r;
}

} // namespace

class TestRiskModel : public QObject {
    Q_OBJECT

private slots:
    // 100 past tests of a code at stage 3: 15 took 30 min to stage 4, 85
    // took 5 h. The chance is the share of those that waited longer than the
    // test has that went on longer than what is left of its target.
    void chance_data()
    {
        QTest::addColumn<int64_t>("left");
        QTest::addColumn<int64_t>("waited");
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("known");
        QTest::addColumn<int>("percent");
        QTest::addColumn<bool>("reaches");
        QTest::newRow("85 of 100 past the time left") << int64_t(3 * 3600) << int64_t(600) << 80 << true << 85 << true;
        QTest::newRow("below the level") << int64_t(3 * 3600) << int64_t(600) << 86 << true << 85 << false;
        QTest::newRow("exactly at the level") << int64_t(3 * 3600) << int64_t(0) << 85 << true << 85 << true;
        // Waited longer than the 15 short ones: only the long ones remain.
        QTest::newRow("the short ones left behind") << int64_t(3 * 3600) << int64_t(1800) << 80 << true << 100 << true;
        // Equal to a past time is not longer than it.
        QTest::newRow("time left equal to the long ones") << int64_t(5 * 3600) << int64_t(600) << 80 << true << 0 << false;
        QTest::newRow("past every past test") << int64_t(6 * 3600) << int64_t(5 * 3600) << 80 << false << 0 << false;
        QTest::newRow("target already passed") << int64_t(300) << int64_t(600) << 80 << true << 100 << true;
    }
    void chance()
    {
        QFETCH(int64_t, left);
        QFETCH(int64_t, waited);
        QFETCH(int, level);
        risk_model_builder b;
        add_tests(b, "GLU", 15, {600, 600, 600, 1800});
        add_tests(b, "GLU", 85, {600, 600, 600, 5 * 3600});
        const std::shared_ptr<const risk_model> model = b.finish(50);
        QCOMPARE(model->codes(), 1);
        const std::vector<int32_t> *remaining = model->remaining("GLU", 3);
        QVERIFY(remaining);
        QCOMPARE(remaining->size(), size_t(100));
        const risk_chance c = chance_of(*remaining, left, waited, level);
        QTEST(c.known, "known");
        QTEST(c.percent, "percent");
        QTEST(c.reaches, "reaches");
    }

    // The remaining time from each stage is the sum of the steps after it;
    // each step is kept too, sorted.
    void remaining_per_stage()
    {
        risk_model_builder b;
        add_tests(b, "NA", 2, {60, 120, 180, 240});
        add_tests(b, "NA", 1, {10, 20, 30, 40});
        int32_t odd[4] = {10, -1, 30, 40}; // not a finished test
        b.add("NA", odd);
        const std::shared_ptr<const risk_model> model = b.finish(3);
        QCOMPARE(model->tests(), uint64_t(3));
        QCOMPARE(*model->remaining("NA", 0), (std::vector<int32_t>{100, 600, 600}));
        QCOMPARE(*model->remaining("NA", 1), (std::vector<int32_t>{90, 540, 540}));
        QCOMPARE(*model->remaining("NA", 2), (std::vector<int32_t>{70, 420, 420}));
        QCOMPARE(*model->remaining("NA", 3), (std::vector<int32_t>{40, 240, 240}));
        QCOMPARE(*model->step("NA", 1), (std::vector<int32_t>{20, 120, 120}));
        QVERIFY(!model->remaining("NA", 4));
        QVERIFY(!model->remaining("K", 0));
    }

    // A code with fewer finished tests than risk_min_tests has no model.
    void below_min_tests()
    {
        risk_model_builder b;
        add_tests(b, "K", 49, {60, 60, 60, 9 * 3600});
        add_tests(b, "NA", 50, {60, 60, 60, 9 * 3600});
        const std::shared_ptr<const risk_model> model = b.finish(50);
        QCOMPARE(model->codes(), 1);
        QVERIFY(!model->remaining("K", 3));
        QVERIFY(model->remaining("NA", 3));
    }

    void settings_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("value");
        QTest::newRow("days") << "risk_days" << " 14 " << true << 14;
        QTest::newRow("days zero") << "risk_days" << "0" << false << 0;
        QTest::newRow("days too many") << "risk_days" << "366" << false << 0;
        QTest::newRow("tests") << "risk_min_tests" << "1000000" << true << 1000000;
        QTest::newRow("tests signed") << "risk_min_tests" << "+50" << false << 0;
        QTest::newRow("level percent") << "risk_level" << "75 %" << true << 75;
        QTest::newRow("level fraction") << "risk_level" << "0.8" << false << 0;
        QTest::newRow("level text") << "risk_level" << "high" << false << 0;
        QTest::newRow("unknown key") << "risk_width" << "3" << false << 0;
    }
    void settings()
    {
        QFETCH(QString, key);
        QFETCH(QString, text);
        QFETCH(bool, ok);
        int value = 0;
        QString problem;
        QCOMPARE(parse_risk_setting(key, text, &value, &problem), ok);
        if (ok) {
            QTEST(value, "value");
            QVERIFY(problem.isEmpty());
        } else if (key.startsWith(QLatin1String("risk_d")) || key == QLatin1String("risk_level")) {
            QVERIFY2(problem.contains(key) && problem.contains(QLatin1Char('\'') + text + QLatin1Char('\'')),
                     qPrintable(problem));
        }
    }

    // The back-test on a small history computed by hand. Code A (10 past
    // tests of Jan 1: 600, 1200, 1800, 2400, 3000 s and five of 20000 s, all in
    // the first step) and B (one past test: no model with risk_min_tests 2).
    // Thresholds 2:00:00, 1:00:00, 1:00:00, 1:00:00: target 5 h. A test of A
    // at stage 0 has 5 of the 10 past the target: 5 of 7 (71 %) once it has
    // waited 1800 s, 5 of 6 (83 %) from 2400 s: flagged then.
    void back_test()
    {
        risk_check_input in;
        in.codes = {"A", "B"};
        in.settings.min_tests = 2;
        in.screen[0] = 7200;
        for (int32_t d : {600, 1200, 1800, 2400, 3000, 20000, 20000, 20000, 20000, 20000})
            in.records.push_back(check_record(0, JAN_1 + 3600, {d, 0, 0, 0}));
        in.records.push_back(check_record(1, JAN_1 + 3600, {20000, 0, 0, 0}));
        const int64_t jan_5 = JAN_1 + 4 * DAY + 8 * 3600; // 08:00:00
        in.records.push_back(check_record(0, jan_5, {1800, 0, 0, 0}));   // X1: done at 08:30, never flagged
        in.records.push_back(check_record(0, jan_5, {3000, 0, 0, 0}));   // X2: flagged 08:40, in time
        in.records.push_back(check_record(0, jan_5, {20000, 0, 0, 0}));  // X3: flagged 08:40, late (threshold 10:00)
        in.records.push_back(check_record(0, jan_5, {7200, 0, 0, 0}));   // X4: flagged 08:40, threshold 10:00, in time
        in.records.push_back(check_record(1, jan_5, {20000, 0, 0, 0}));  // X5: no model, late
        in.records.push_back(check_record(0, jan_5, {600, 20000, 0, 0})); // X6: stage 1 has no past wait, late
        in.from = JAN_1 + 4 * DAY;
        in.to = JAN_1 + 5 * DAY;
        const risk_check_figures f = run_risk_check(in);
        QCOMPARE(f.replayed, uint64_t(6));
        QCOMPARE(f.missed, uint64_t(3));       // X3, X5, X6
        QCOMPARE(f.base_rate(), 0.5);
        QCOMPARE(f.flagged, uint64_t(3));      // X2, X3, X4
        QCOMPARE(f.flagged_missed, uint64_t(1));
        QCOMPARE(f.precision(), 1.0 / 3);
        QCOMPARE(f.recall(), 1.0 / 3);
        QCOMPARE(f.reached, uint64_t(4));      // X3, X4, X5, X6
        QCOMPARE(f.reached_flagged, uint64_t(2));
        QCOMPARE(f.warned(), 0.5);
        QCOMPARE(f.leads, uint64_t(2));
        QCOMPARE(f.median_lead, int64_t(80 * 60)); // 08:40 to 10:00

        // At level 90, 5 of 6 is not enough: from 3000 s, 5 of 5 is (X2 is
        // done by then): X3 and X4 at 08:50.
        in.settings.level = 90;
        const risk_check_figures g = run_risk_check(in);
        QCOMPARE(g.flagged, uint64_t(2));      // X3 and X4 at 08:50
        QCOMPARE(g.flagged_missed, uint64_t(1));
        QCOMPARE(g.median_lead, int64_t(70 * 60));

        // Models only of tests finished before the moment: the past tests
        // moved to after the range teach nothing.
        for (size_t i = 0; i < 11; ++i)
            in.records[i].stamp = JAN_1 + 6 * DAY;
        QCOMPARE(run_risk_check(in).flagged, uint64_t(0));
    }

    void stamps_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int64_t>("seconds");
        QTest::newRow("epoch") << QByteArray("1970-01-01 00:00:00") << true << int64_t(0);
        QTest::newRow("jan 1") << QByteArray("2026-01-01 01:02:03") << true << int64_t(JAN_1 + 3723);
        QTest::newRow("no such day") << QByteArray("2026-02-30 00:00:00") << false << int64_t(0);
        QTest::newRow("short") << QByteArray("2026-01-01 1:02:03") << false << int64_t(0);
        QTest::newRow("letters") << QByteArray("2026-01-01 0a:02:03") << false << int64_t(0);
    }
    void stamps()
    {
        QFETCH(QByteArray, text);
        int64_t seconds = 0;
        QFETCH(bool, ok);
        QCOMPARE(risk_stamp_seconds(text.constData(), size_t(text.size()), &seconds), ok);
        if (ok)
            QTEST(seconds, "seconds");
    }
};

QTEST_MAIN(TestRiskModel)
#include "test_riskmodel.moc"
