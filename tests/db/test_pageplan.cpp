// The page planner without a server: which paging a view takes, where a page
// is read from (which known row, how many rows skipped), when it is too far,
// when its key follows from its place, and the key texts it accepts.
#include "db/pageplan.h"
#include "db/schema.h"

#include <QtTest>
#include <climits>

namespace {

// Known rows given as row, key, row, key, ...
std::map<int, int64_t> anchors_of(const QList<qint64> &flat)
{
    // Pairs are read two at a time, so an odd value left at the end of the list is ignored. If a
    // row number is given twice, the later key replaces the earlier one. The map keeps the rows in
    // ascending order whatever order the list has.
    std::map<int, int64_t> anchors;
    for (qsizetype i = 0; i + 1 < flat.size(); i += 2)
        anchors[int(flat[i])] = flat[i + 1];
    return anchors;
}

// Stands in the expected "backward" column for a plan that has no later row to count back from.
// The test compares it with skip_backward itself, so the planner must report exactly this value.
constexpr qint64 NONE = INT64_MAX; // no row to skip back from

} // namespace

// QtTest runs the private slots. A slot X with a partner X_data runs once for each row the partner
// adds, and QFETCH and QTEST find the values by column name. The column names in each pair must
// therefore stay the same on both sides.
class TestPagePlan : public QObject {
    Q_OBJECT
private slots:
    // The sort key is a column number counted from 1, negative for descending, and 0 means
    // unsorted. The historic table's own key is column 1, so 0, 1 and -1 share one paging mode,
    // while another sort column or a filter needs the order of keys.
    void paging_mode_data()
    {
        // The constants are cast to int in the rows because QtTest checks each streamed value
        // against the type its column was declared with.
        QTest::addColumn<int>("t");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("filtered");
        QTest::addColumn<bool>("keys_failed");
        QTest::addColumn<int>("mode");
        QTest::newRow("current table: offset") << int(TABLE_CURRENT) << 0 << false << false << int(PAGING_OFFSET);
        QTest::newRow("current table sorted") << int(TABLE_CURRENT) << 4 << true << false << int(PAGING_OFFSET);
        QTest::newRow("historic unsorted") << int(TABLE_HISTORIC) << 0 << false << false << int(PAGING_NEAREST_KEY);
        QTest::newRow("historic by its key") << int(TABLE_HISTORIC) << 1 << false << false << int(PAGING_NEAREST_KEY);
        QTest::newRow("historic by its key, descending")
            << int(TABLE_HISTORIC) << -1 << false << false << int(PAGING_NEAREST_KEY);
        QTest::newRow("historic sorted") << int(TABLE_HISTORIC) << 4 << false << false << int(PAGING_KEY_ORDER);
        QTest::newRow("historic sorted descending") << int(TABLE_HISTORIC) << -6 << false << false
                                                    << int(PAGING_KEY_ORDER);
        QTest::newRow("historic filtered") << int(TABLE_HISTORIC) << 0 << true << false << int(PAGING_KEY_ORDER);
        // Sort and filter would both ask for key order here. The failed flag outranks them and
        // falls back to offsets, which need no integer keys.
        QTest::newRow("historic keys not integers") << int(TABLE_HISTORIC) << 4 << true << true << int(PAGING_OFFSET);
    }
    void paging_mode()
    {
        QFETCH(int, t);
        QFETCH(int, key);
        QFETCH(bool, filtered);
        QFETCH(bool, keys_failed);
        QFETCH(int, mode);
        QCOMPARE(int(paging_mode_of(t, key, filtered, keys_failed)), mode);
    }

    // A sort key can outlive a change to a table with fewer columns. Its column number, without
    // the sign, must lie within the table, otherwise the result is 0, unsorted.
    void effective_sort_key_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("effective");
        QTest::newRow("none") << 0 << 17 << 0;
        QTest::newRow("first column") << 1 << 17 << 1;
        QTest::newRow("last column, descending") << -17 << 17 << -17;
        QTest::newRow("past the last column") << 17 << 16 << 0;
        QTest::newRow("past the last column, descending") << -18 << 17 << 0;
        // INT_MIN has no positive counterpart in an int, so a range check that simply negates the
        // key would overflow. The case expects it to be treated like any other column out of
        // range.
        QTest::newRow("the smallest int") << INT_MIN << 17 << 0;
    }
    void effective_sort_key()
    {
        QFETCH(int, key);
        QFETCH(int, columns);
        QFETCH(int, effective);
        QCOMPARE(effective_sort(key, columns), effective);
    }

    // The end is exclusive: a first page of rows 1 to 100 has end 101. A page whose last row is
    // TOP_ROWS thus has end TOP_ROWS + 1 and still counts as the top.
    void top_rows_data()
    {
        QTest::addColumn<bool>("count_known");
        QTest::addColumn<int>("end");
        QTest::addColumn<bool>("from_top");
        QTest::newRow("first page") << true << 101 << true;
        QTest::newRow("last row within the top") << true << TOP_ROWS + 1 << true;
        QTest::newRow("one row past the top") << true << TOP_ROWS + 2 << false;
        // The same end as the first case, so the unknown count alone turns the answer to false.
        QTest::newRow("count not known (a filter changed)") << false << 101 << false;
    }
    void top_rows()
    {
        QFETCH(bool, count_known);
        QFETCH(int, end);
        QFETCH(bool, from_top);
        QCOMPARE(page_from_top(count_known, end), from_top);
    }

    // Two distances describe each plan. Forward is first - a - 1, the rows between the known row
    // before and the page; backward is b minus the page's exclusive end. With a = 0 standing for
    // the start, forward is simply first - 1.
    void near_key_data()
    {
        QTest::addColumn<QList<qint64>>("anchors");
        QTest::addColumn<bool>("count_known");
        QTest::addColumn<bool>("bound_known");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("first");
        // What the plan says: the known row before (0: the start) with its
        // key, the one after (b_keyed: a row read; else count + 1 or none),
        // the rows read, the rows skipped forward and backward, far.
        QTest::addColumn<int>("a");
        QTest::addColumn<qint64>("ka");
        QTest::addColumn<bool>("b_keyed");
        QTest::addColumn<int>("b");
        QTest::addColumn<qint64>("kb");
        QTest::addColumn<int>("rows");
        QTest::addColumn<qint64>("forward");
        QTest::addColumn<qint64>("backward");
        QTest::addColumn<bool>("far");
        using L = QList<qint64>;
        QTest::newRow("row 1, nothing known") << L{} << false << false << 0 << 1
                                              << 0 << qint64(0) << false << 0 << qint64(0) << 100 << qint64(0)
                                              << NONE << false;
        QTest::newRow("after a known row") << L{100, 5000} << false << false << 0 << 201
                                           << 100 << qint64(5000) << false << 0 << qint64(0) << 100 << qint64(100)
                                           << NONE << false;
        // The page is rows 9801 to 9900. From row 1 it is 9801 - 1 - 1 = 9799 rows forward, and
        // from row 10001 it is 10001 - 9901 = 100 rows back.
        QTest::newRow("between two, nearer the later")
            << L{1, 10, 10001, 20000} << false << false << 0 << 9801
            << 1 << qint64(10) << true << 10001 << qint64(20000) << 100 << qint64(9799) << qint64(100) << false;
        // Row 250 lies within the page 201 to 300, so it serves neither as the row before nor as
        // the row after, and the plan counts from the start.
        QTest::newRow("a known row inside the page is not before it")
            << L{250, 9} << false << false << 0 << 201
            << 0 << qint64(0) << false << 0 << qint64(0) << 100 << qint64(200) << NONE << false;
        // The page ends before row 301, so a known row exactly there qualifies as the one after,
        // with nothing to skip backward.
        QTest::newRow("a known row just after the page")
            << L{301, 9} << false << false << 0 << 201
            << 0 << qint64(0) << true << 301 << qint64(9) << 100 << qint64(200) << qint64(0) << false;
        // The forward skip of 999800 is too long, yet the page is not far: the 100 rows back from
        // the table's end are enough. Here b is count + 1, a place past the last row, so it has no
        // key of its own.
        QTest::newRow("the table's end after the page")
            << L{} << true << true << 1000000 << 999801
            << 0 << qint64(0) << false << 1000001 << qint64(0) << 100 << qint64(999800) << qint64(100) << false;
        // The count cuts the page to rows 201 to 250, hence 50 rows. The backward skip is measured
        // from the shortened page: 251 - 251 = 0.
        QTest::newRow("last page, shorter") << L{} << true << true << 250 << 201
                                            << 0 << qint64(0) << false << 251 << qint64(0) << 50 << qint64(200)
                                            << qint64(0) << false;
        // Far needs both directions to be too long: 499999 rows forward from row 1 and 1000001 -
        // 500101 = 499900 back from the end.
        QTest::newRow("far from both ends") << L{1, 10} << true << true << 1000000 << 500001
                                            << 1 << qint64(10) << false << 1000001 << qint64(0) << 100
                                            << qint64(499999) << qint64(499900) << true;
        // Same page as in the case with the table's end, but without the bound the end cannot be
        // used to read backward, so only the long forward skip remains and the page is far.
        QTest::newRow("bound unknown: the end is no known row")
            << L{} << true << false << 1000000 << 999801
            << 0 << qint64(0) << false << 0 << qint64(0) << 100 << qint64(999800) << NONE << true;
        QTest::newRow("count unknown") << L{} << false << false << 0 << 999801
                                       << 0 << qint64(0) << false << 0 << qint64(0) << 100 << qint64(999800)
                                       << NONE << true;
        // The page starts after the 50 counted rows. The count then neither shortens the page nor
        // supplies a row after it, which would give negative numbers.
        QTest::newRow("past the counted rows") << L{} << true << true << 50 << 101
                                               << 0 << qint64(0) << false << 0 << qint64(0) << 100 << qint64(100)
                                               << NONE << false;
        // The limit is inclusive: first = NEAR_ROWS + 1 skips exactly NEAR_ROWS rows and is still
        // near, and one more row makes it far.
        QTest::newRow("exactly near") << L{} << false << false << 0 << NEAR_ROWS + 1
                                      << 0 << qint64(0) << false << 0 << qint64(0) << 100 << qint64(NEAR_ROWS)
                                      << NONE << false;
        QTest::newRow("one row too far") << L{} << false << false << 0 << NEAR_ROWS + 2
                                         << 0 << qint64(0) << false << 0 << qint64(0) << 100
                                         << qint64(NEAR_ROWS + 1) << NONE << true;
    }
    void near_key()
    {
        QFETCH(QList<qint64>, anchors);
        QFETCH(bool, count_known);
        QFETCH(bool, bound_known);
        QFETCH(int, count);
        QFETCH(int, first);
        const near_plan plan =
            plan_near_key(anchors_of(anchors), count_known, bound_known, count, first, first + PAGE_ROWS);
        QTEST(plan.a, "a");
        // int64_t and qint64 can be different types of the same width (long and long long), and
        // QtTest compares equal types, hence the casts here and below.
        QTEST(qint64(plan.ka), "ka");
        QTEST(plan.b_keyed, "b_keyed");
        QFETCH(qint64, backward);
        if (backward != NONE) { // b means nothing when there is none
            QTEST(plan.b, "b");
            QTEST(qint64(plan.kb), "kb");
        }
        QTEST(plan.rows, "rows");
        QTEST(qint64(plan.skip_forward), "forward");
        QCOMPARE(qint64(plan.skip_backward), backward);
        QTEST(plan.far(), "far");
    }

    // A key can be computed when the two known places around the page are as many keys apart as
    // rows. The key is then the nearer-to-start key plus, or when descending minus, the row
    // distance.
    void computed_key_data()
    {
        QTest::addColumn<QList<qint64>>("anchors");
        QTest::addColumn<bool>("ends_known");
        QTest::addColumn<qint64>("low");
        QTest::addColumn<qint64>("bound");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("first");
        QTest::addColumn<bool>("ascending");
        QTest::addColumn<bool>("computed");
        QTest::addColumn<qint64>("key");
        using L = QList<qint64>;
        QTest::newRow("dense table, ascending") << L{} << true << qint64(1) << qint64(1000) << 1000 << 501 << true
                                                << true << qint64(501);
        // Descending, row 1 holds the largest key, so row 501 holds 1000 - 500 = 500.
        QTest::newRow("dense table, descending") << L{} << true << qint64(1) << qint64(1000) << 1000 << 501 << false
                                                 << true << qint64(500);
        QTest::newRow("keys from 41") << L{} << true << qint64(41) << qint64(1040) << 1000 << 1 << true << true
                                      << qint64(41);
        // Keys 1 to 1100 leave room for 1100 rows but there are 1000, so some are absent and the
        // key at row 501 cannot be told.
        QTest::newRow("a gap in the keys") << L{} << true << qint64(1) << qint64(1100) << 1000 << 501 << true
                                           << false << qint64(0);
        // The numbers are those of the dense table; the flag alone must prevent their use.
        QTest::newRow("ends not known") << L{} << false << qint64(1) << qint64(1000) << 1000 << 501 << true << false
                                        << qint64(0);
        // Rows 100 and 20100 are 20000 apart, and so are keys 1100 and 21100. Row 10001 therefore
        // has key 1100 + 9901 = 11001.
        QTest::newRow("between two read rows") << L{100, 1100, 20100, 21100} << false << qint64(0) << qint64(0) << 0
                                               << 10001 << true << true << qint64(11001);
        QTest::newRow("between two read rows, keys apart") << L{100, 1100, 20100, 30000} << false << qint64(0)
                                                           << qint64(0) << 0 << 10001 << true << false << qint64(0);
        // The last row, 10000, has key 12000: 9900 rows and 9900 keys after row 100. Row 5001 gets
        // 2100 + 4901 = 7001.
        QTest::newRow("read row before, table's end after") << L{100, 2100} << true << qint64(2001) << qint64(12000)
                                                            << 10000 << 5001 << true << true << qint64(7001);
        // Keys fall from 20000 to 10000 over 10000 rows, so row 5101 has 20000 - 5001 = 14999.
        QTest::newRow("descending between read rows") << L{100, 20000, 10100, 10000} << false << qint64(0)
                                                      << qint64(0) << 0 << 5101 << false << true << qint64(14999);
    }
    void computed_key()
    {
        QFETCH(QList<qint64>, anchors);
        QFETCH(bool, ends_known);
        QFETCH(qint64, low);
        QFETCH(qint64, bound);
        QFETCH(int, count);
        QFETCH(int, first);
        QFETCH(bool, ascending);
        QFETCH(bool, computed);
        const near_plan plan = plan_near_key(anchors_of(anchors), ends_known, ends_known, count, first,
                                             first + PAGE_ROWS);
        // A value that no case expects, so that a refused computation which still wrote to the key
        // would show.
        int64_t key = -12345;
        QCOMPARE(consecutive_key(plan, ends_known, low, bound, count, first, ascending, &key), computed);
        if (computed)
            QTEST(qint64(key), "key");
        else
            QCOMPARE(key, int64_t(-12345)); // left alone
    }

    // Accepted is an optional minus followed by digits, within 64 signed bits. Texts that C's
    // strtoll would take, such as a leading plus or blank, are refused.
    void key_texts_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qint64>("key");
        QTest::newRow("zero") << QByteArray("0") << true << qint64(0);
        QTest::newRow("leading zeros") << QByteArray("007") << true << qint64(7);
        QTest::newRow("negative") << QByteArray("-5") << true << qint64(-5);
        QTest::newRow("largest") << QByteArray("9223372036854775807") << true << qint64(INT64_MAX);
        // Its magnitude is one more than INT64_MAX, so reading the digits as a positive int64_t
        // and negating afterwards would not reach it.
        QTest::newRow("smallest") << QByteArray("-9223372036854775808") << true << qint64(INT64_MIN);
        QTest::newRow("one past the largest") << QByteArray("9223372036854775808") << false << qint64(0);
        // This is 2 to the power 64, which wraps to 0 in unsigned 64-bit arithmetic. An overflow
        // check made only on the wrapped result would take it for a valid zero.
        QTest::newRow("past 64 bits") << QByteArray("18446744073709551616") << false << qint64(0);
        QTest::newRow("empty") << QByteArray("") << false << qint64(0);
        QTest::newRow("a sign alone") << QByteArray("-") << false << qint64(0);
        QTest::newRow("plus") << QByteArray("+1") << false << qint64(0);
        QTest::newRow("blank") << QByteArray(" 1") << false << qint64(0);
        QTest::newRow("a letter after") << QByteArray("12a") << false << qint64(0);
        QTest::newRow("decimal") << QByteArray("1.0") << false << qint64(0);
    }
    void key_texts()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, valid);
        int64_t key = 99;
        QCOMPARE(parse_key(text.constData(), &key), valid);
        if (valid)
            QTEST(qint64(key), "key");
        else
            QCOMPARE(key, int64_t(99));
    }

    // A null pointer is a case apart from the empty text: it must be refused before any character
    // is read, and the key again stays as it was.
    void null_key_text()
    {
        int64_t key = 99;
        QVERIFY(!parse_key(nullptr, &key));
        QCOMPARE(key, int64_t(99));
    }
};

// Runs with a QCoreApplication, so no display is needed. The moc file is included after it because
// the Q_OBJECT class is defined in this source file, not in a header.
QTEST_GUILESS_MAIN(TestPagePlan)
#include "test_pageplan.moc"
