/*
 * Pins down the text helpers: reading an integer from the start of a text, splitting on a
 * separator, and turning durations into seconds and back into text. The table-driven slots take
 * their rows from the slot of the same name ending in _data. Integer reading is lenient and gives
 * 0 or a saturated value, while duration parsing refuses a malformed text as a whole. Several
 * helpers exist for bytes and for QString, and the tests hold both forms to the same answers.
 */
#include "kit/text.h"
#include "tests/support/testsupport.h"

class TestText : public QObject {
    Q_OBJECT
private slots:
    void integer_rule_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<qint64>("value");
        QTest::newRow("plain") << QByteArray("42") << qint64(42);
        // Leading blanks are skipped, the sign is taken, and reading ends at the first character
        // that is not a digit.
        QTest::newRow("blanks and sign") << QByteArray("  -7x") << qint64(-7);
        // A leading zero does not switch to octal, where 08 would not be a number.
        QTest::newRow("plus") << QByteArray("+08") << qint64(8);
        QTest::newRow("no digits") << QByteArray("abc") << qint64(0);
        QTest::newRow("empty") << QByteArray("") << qint64(0);
        QTest::newRow("stops at colon") << QByteArray("12:30") << qint64(12);
        // Larger than 32 bits can hold, so a narrower type on the way would show here.
        QTest::newRow("ten digits") << QByteArray("3000000001") << qint64(3000000001LL);
        // Too many digits must stop at the largest value, not wrap round.
        QTest::newRow("saturates") << QByteArray("99999999999999999999999") << qint64(INT64_MAX);
    }
    void integer_rule()
    {
        QFETCH(QByteArray, text);
        QFETCH(qint64, value);
        QCOMPARE(text_to_integer(text), value);
        QCOMPARE(text_to_integer(QString::fromUtf8(text)), value);
    }

    void fields()
    {
        QCOMPARE(count_fields(':', QByteArray("1:00:00")), 3);
        // A text without the separator is still one field, not zero.
        QCOMPARE(count_fields(QChar('/'), QStringLiteral("2014-06-01")), 1);
        QCOMPARE(text_field(':', "1:05:07", 1), QByteArray("05"));
        // Fields count from 0. A null result means there is no such field, so index 1 of "1:05"
        // exists and index 2 does not.
        QVERIFY(!text_field(':', "1:05", 1).isNull());
        QVERIFY(text_field(':', "1:05", 2).isNull());
        QCOMPARE(text_field(' ', "2014-06-05 08:56:07", 1), QByteArray("08:56:07"));
        // An empty field that is present comes back empty but not null, which keeps it apart from
        // a missing one.
        const QByteArray empty = text_field(':', "1::3", 1);
        QVERIFY(!empty.isNull());
        QVERIFY(empty.isEmpty());
        QCOMPARE(wide_text_field(QChar('/'), QStringLiteral("01/06/2014"), 2), QStringLiteral("2014"));
        QVERIFY(wide_text_field(QChar('/'), QStringLiteral("01/06"), 2).isNull());
    }

    // The byte and the wide form give the same field for the same text.
    void field_forms_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("n");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("field");
        QTest::newRow("first") << "01/06/2014" << 0 << true << "01";
        QTest::newRow("middle") << "01/06/2014" << 1 << true << "06";
        QTest::newRow("last") << "01/06/2014" << 2 << true << "2014";
        QTest::newRow("past the end") << "01/06/2014" << 3 << false << "";
        QTest::newRow("negative") << "01/06/2014" << -1 << false << "";
        QTest::newRow("no separator") << "2014" << 0 << true << "2014";
        // Splitting an empty text gives one empty field, so index 0 is present and index 1 is not.
        QTest::newRow("empty text") << "" << 0 << true << "";
        QTest::newRow("empty text, second") << "" << 1 << false << "";
        QTest::newRow("empty between") << "1//3" << 1 << true << "";
        QTest::newRow("leading separator") << "/06" << 0 << true << "";
        QTest::newRow("trailing separator") << "01/" << 1 << true << "";
        // The letters take several bytes each in UTF-8, but none of those bytes can equal the
        // separator, so both forms cut at the same places.
        QTest::newRow("not latin") << QStringLiteral("\u00e9t\u00e9/\u0394/\u4e2d") << 2 << true << QStringLiteral("\u4e2d");
    }
    void field_forms()
    {
        QFETCH(QString, text);
        QFETCH(int, n);
        QFETCH(bool, present);
        QFETCH(QString, field);
        const QString wide = wide_text_field(QChar('/'), text, n);
        const QByteArray bytes = text_field('/', text.toUtf8(), n);
        // Null and empty strings compare equal in Qt, so the field comparisons below cannot tell a
        // missing field from an empty one; presence needs its own check.
        QCOMPARE(!wide.isNull(), present);
        QCOMPARE(!bytes.isNull(), present);
        QCOMPARE(wide, field);
        QCOMPARE(QString::fromUtf8(bytes), field);
    }

    void durations_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qint64>("seconds");
        QTest::newRow("one hour") << QByteArray("1:00:00") << true << qint64(3600);
        QTest::newRow("padded") << QByteArray("08:11:11") << true << qint64(8 * 3600 + 11 * 60 + 11);
        QTest::newRow("long hours") << QByteArray("100:00:00") << true << qint64(360000);
        // Minutes are not limited to 59: 75 * 60 gives 4500.
        QTest::newRow("minutes past 59") << QByteArray("0:75:00") << true << qint64(4500);
        QTest::newRow("two fields") << QByteArray("1:00") << false << qint64(0);
        QTest::newRow("four fields") << QByteArray("1:00:00:00") << false << qint64(0);
        QTest::newRow("empty") << QByteArray("") << false << qint64(0);
        // Each field may have leading blanks and a plus sign: 3600 + 2 * 60 + 3 is 3723.
        QTest::newRow("blanks and sign") << QByteArray(" 1:\t+02:03") << true << qint64(3723);
        // A minus sign is refused even where the value would be zero, so testing the total for
        // being negative would not be enough.
        QTest::newRow("negative zero") << QByteArray("-0:00:00") << false << qint64(0);
        QTest::newRow("negative minutes under zero hours") << QByteArray("-0:05:00") << false << qint64(0);
        QTest::newRow("negative") << QByteArray("-1:00:00") << false << qint64(0);
        QTest::newRow("negative minutes") << QByteArray("1:-5:00") << false << qint64(0);
        QTest::newRow("letters") << QByteArray("1:0x:00") << false << qint64(0);
        QTest::newRow("trailing blank") << QByteArray("1:00:00 ") << false << qint64(0);
        QTest::newRow("fraction") << QByteArray("1:00:00.5") << false << qint64(0);
        QTest::newRow("empty field") << QByteArray("1::00") << false << qint64(0);
        QTest::newRow("sign only") << QByteArray("+:00:00") << false << qint64(0);
        // The upper limit is included: 100000 * 3600 is 360000000 seconds, and the next row, one
        // second more, is refused.
        QTest::newRow("100,000 hours") << QByteArray("100000:00:00") << true << qint64(360000000);
        QTest::newRow("past 100,000 hours") << QByteArray("100000:00:01") << false << qint64(0);
        // The limit holds for the total, so a single oversized field is refused too.
        QTest::newRow("absurd seconds") << QByteArray("0:0:360000001") << false << qint64(0);
        QTest::newRow("absurd digits") << QByteArray("99999999999999999999999:00:00") << false << qint64(0);
        // The number of digits alone is no reason to refuse: the value here is 1 hour.
        QTest::newRow("leading zeros") << QByteArray("0000000000000000000000001:00:00") << true << qint64(3600);
    }
    void durations()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, valid);
        QFETCH(qint64, seconds);
        int64_t got = -1;
        QCOMPARE(duration_seconds(text, &got), valid);
        // For refused text only the return value is checked; what got holds then is left open.
        if (valid)
            QCOMPARE(qint64(got), seconds);
    }

    void formatting()
    {
        QCOMPARE(format_duration(0, 5, 7), QStringLiteral("0:05:07"));
        // Minutes are printed as given, without carrying 75 into the hours.
        QCOMPARE(format_duration(1234, 75, 0), QStringLiteral("1234:75:00"));
        // The largest unsigned 32-bit hour count must not print as -1.
        QCOMPARE(format_duration(uint32_t(-1), 0, 0), QStringLiteral("4294967295:00:00"));
        // Hours run on past a day: 90000 / 3600 is 25.
        QCOMPARE(format_duration_seconds(90000), QStringLiteral("25:00:00"));
        QCOMPARE(format_duration_seconds(500), QStringLiteral("0:08:20"));
    }
};

QUORVEL_TEST_MAIN(TestText)
#include "test_text.moc"
