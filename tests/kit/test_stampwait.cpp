// The wait since a time stamp: the stamp read as wall-clock time of its zone,
// the present an instant; across the daylight-saving changes, and the rule for
// the hour that does not exist and the hour that exists twice.
#include "kit/stampwait.h"

#include <QTest>

namespace {

QDateTime utc(const char *text)
{
    return stamp_wall_time(QByteArray(text)); // a wall-clock time in UTC's spec: the instant itself
}

stamp_present present_at(const char *utc_text, const char *server_wall = nullptr)
{
    stamp_present p;
    p.utc = utc(utc_text);
    p.server_wall = server_wall ? utc(server_wall) : p.utc;
    return p;
}

stamp_zone in(const char *name)
{
    return stamp_zone{false, QTimeZone(QByteArray(name))};
}

} // namespace

class TestStampWait : public QObject {
    Q_OBJECT
private slots:
    void wait_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QByteArray>("stamp");
        QTest::addColumn<QByteArray>("present"); // UTC
        QTest::addColumn<qint64>("seconds");

        // Winter and summer: an hour and two behind UTC's wall clock.
        QTest::newRow("Paris, winter") << QByteArray("Europe/Paris") << QByteArray("2027-01-05 10:30:00")
                                       << QByteArray("2027-01-05 11:00:05") << qint64(5405);
        QTest::newRow("Paris, summer") << QByteArray("Europe/Paris") << QByteArray("2026-07-01 10:30:00")
                                       << QByteArray("2026-07-01 10:00:05") << qint64(5405);
        QTest::newRow("UTC") << QByteArray("UTC") << QByteArray("2027-01-05 10:30:00")
                             << QByteArray("2027-01-05 11:00:05") << qint64(1805);
        QTest::newRow("New York, winter") << QByteArray("America/New_York") << QByteArray("2027-01-05 06:00:00")
                                          << QByteArray("2027-01-05 12:00:00") << qint64(3600);
        // Across the spring change (2026-03-29 02:00 CET → 03:00 CEST): from
        // 01:30 CET to 03:30 CEST is one hour of real time.
        QTest::newRow("Paris, across spring") << QByteArray("Europe/Paris") << QByteArray("2026-03-29 01:30:00")
                                              << QByteArray("2026-03-29 01:30:00") << qint64(3600);
        // Across the autumn change (2026-10-25 03:00 CEST → 02:00 CET): from
        // 01:30 CEST to 03:30 CET is three hours.
        QTest::newRow("Paris, across autumn") << QByteArray("Europe/Paris") << QByteArray("2026-10-25 01:30:00")
                                              << QByteArray("2026-10-25 02:30:00") << qint64(3 * 3600);
        // The hour skipped: 02:30 does not exist; read as the earlier of the
        // instants it can mean (02:30 at +02:00, 00:30 UTC).
        QTest::newRow("Paris, skipped hour") << QByteArray("Europe/Paris") << QByteArray("2026-03-29 02:30:00")
                                             << QByteArray("2026-03-29 01:30:00") << qint64(3600);
        // The hour repeated: 02:30 exists at +02:00 (00:30 UTC) and at +01:00
        // (01:30 UTC); the earlier.
        QTest::newRow("Paris, repeated hour") << QByteArray("Europe/Paris") << QByteArray("2026-10-25 02:30:00")
                                              << QByteArray("2026-10-25 01:30:00") << qint64(3600);
        QTest::newRow("Paris, just after the repeated hour")
            << QByteArray("Europe/Paris") << QByteArray("2026-10-25 03:00:00") << QByteArray("2026-10-25 03:00:00")
            << qint64(3600);
        // Half an hour's change (Lord Howe Island, 2026-04-05 02:00 +11:00 →
        // 01:30 +10:30): 01:45 at +11:00 (14:45 UTC), the earlier.
        QTest::newRow("Lord Howe, repeated half hour")
            << QByteArray("Australia/Lord_Howe") << QByteArray("2026-04-05 01:45:00")
            << QByteArray("2026-04-04 15:15:00") << qint64(1800);
        QTest::newRow("ahead of the present") << QByteArray("Europe/Paris") << QByteArray("2027-01-05 13:00:00")
                                              << QByteArray("2027-01-05 11:00:00") << qint64(-3600);
    }

    void wait()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QByteArray, stamp);
        QFETCH(QByteArray, present);
        QFETCH(qint64, seconds);
        const stamp_zone z = in(zone.constData());
        QVERIFY(z.zone.isValid());
        int64_t waited = 0;
        QVERIFY(stamp_wait_seconds(stamp, z, present_at(present.constData()), &waited));
        QCOMPARE(qint64(waited), seconds);
        // The statement's bound: the wall-clock difference plus the margin
        // is never below the real wait.
        const stamp_present p = present_at(present.constData());
        const qint64 wall = stamp_wall_time(stamp).secsTo(present_wall_time(p, z));
        QDateTime exact_from;
        const int64_t margin = stamp_wait_margin(p, z, &exact_from);
        QVERIFY2(wall + margin >= waited, qPrintable(QStringLiteral("%1 + %2 < %3").arg(wall).arg(margin).arg(waited)));
        // From the last change on, the wall-clock difference alone.
        if (!exact_from.isValid() || stamp_wall_time(stamp) >= exact_from)
            QVERIFY2(wall >= waited, qPrintable(QStringLiteral("%1 < %2").arg(wall).arg(waited)));
    }

    // The server's clock: the difference of the wall-clock times, the
    // server's NOW() as the present.
    void server_clock()
    {
        const stamp_present p = present_at("2026-03-29 01:30:00", "2026-03-29 03:30:00");
        int64_t waited = 0;
        QVERIFY(stamp_wait_seconds("2026-03-29 01:30:00", stamp_zone{true, QTimeZone()}, p, &waited));
        QCOMPARE(qint64(waited), qint64(7200));
        QCOMPARE(stamp_wait_margin(p, stamp_zone{true, QTimeZone()}), int64_t(0));
        QCOMPARE(present_wall_time(p, stamp_zone{true, QTimeZone()}), utc("2026-03-29 03:30:00"));
    }

    void margin_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QByteArray>("present");
        QTest::addColumn<qint64>("margin");
        QTest::addColumn<QByteArray>("exact_from"); // wall-clock time
        // Stamps from the end of the repeated hour on need none.
        QTest::newRow("Paris in winter: last summer's hour")
            << QByteArray("Europe/Paris") << QByteArray("2027-01-05 11:00:00") << qint64(3600)
            << QByteArray("2026-10-25 03:00:00");
        QTest::newRow("Paris in summer") << QByteArray("Europe/Paris") << QByteArray("2026-07-01 11:00:00")
                                         << qint64(0) << QByteArray("2026-03-29 03:00:00");
        QTest::newRow("UTC") << QByteArray("UTC") << QByteArray("2027-01-05 11:00:00") << qint64(0) << QByteArray();
        QTest::newRow("Lord Howe in winter") << QByteArray("Australia/Lord_Howe") << QByteArray("2026-07-01 11:00:00")
                                             << qint64(1800) << QByteArray("2026-04-05 02:00:00");
    }

    void margin()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QByteArray, present);
        QFETCH(qint64, margin);
        QFETCH(QByteArray, exact_from);
        QDateTime from;
        QCOMPARE(qint64(stamp_wait_margin(present_at(present.constData()), in(zone.constData()), &from)), margin);
        QCOMPARE(from, exact_from.isEmpty() ? QDateTime() : stamp_wall_time(exact_from));
    }

    void not_a_stamp_data()
    {
        QTest::addColumn<QByteArray>("stamp");
        for (const char *odd : {"", "2026-02-30 10:00:00", "2026-06-05 24:00:00", "2026-06-05", "2026-06-05T10:00:00",
                                "2026-06-05 10:00:00.5", "0000-00-00 00:00:00", "2026-06-0a 10:00:00", "soon"})
            QTest::newRow(odd[0] ? odd : "empty") << QByteArray(odd);
    }

    void not_a_stamp()
    {
        QFETCH(QByteArray, stamp);
        int64_t waited = 42;
        QVERIFY(!stamp_wait_seconds(stamp, in("Europe/Paris"), present_at("2027-01-05 11:00:00"), &waited));
        QCOMPARE(waited, int64_t(42));
        // Nor without a present.
        QVERIFY(!stamp_wait_seconds("2027-01-05 10:00:00", in("Europe/Paris"), stamp_present(), &waited));
    }
};

QTEST_MAIN(TestStampWait)
#include "test_stampwait.moc"
