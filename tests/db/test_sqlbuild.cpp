// The row cache's statements without a server: sorts both ways, filters (text
// and duration, values quoted through the escape given), the report row's
// selection, offsets, key pages, counts.
#include "db/schema.h"
#include "db/sqlbuild.h"

#include <QtTest>

namespace {

constexpr int ROWS = 100; // a page

// Written out by hand and not read from the schema, so a column added, dropped or moved there must
// be changed here too. The position in this list is the column number the tests use: numhistoric
// is 0, codtest 3, timdiff01 5.
const QByteArray HISTORIC_COLUMNS = "numhistoric,codoid,codsid,codtest,dattat0,timdiff01,dattat1,timdiff12,dattat2,"
                                    "timdiff23,dattat3,timdiff34,dattat4,timthresholdT0,timthresholdT1,"
                                    "timthresholdT2,timthresholdT3";
// sizeof counts the literal's terminating null, 11 letters + 1 = 12, which here stands in for the
// comma, so the list starts at codoid. Every column number is therefore one lower than in the
// historic table: codtest is 2, timdiff01 is 4. It must stay below HISTORIC_COLUMNS, since the
// constants are initialised in order.
const QByteArray CURRENT_COLUMNS = HISTORIC_COLUMNS.mid(int(sizeof "numhistoric"));
const QByteArray SELECT_HISTORIC = "SELECT " + HISTORIC_COLUMNS + " FROM hreqtest_tat";
const QByteArray SELECT_CURRENT = "SELECT " + CURRENT_COLUMNS + " FROM reqtest_tat";

// Every column of the current table as a tie-break, each with the suffix.
QByteArray current_ties(const char *suffix)
{
    // Each name brings its own leading comma, so the result can be appended straight after the
    // first sort term: " DESC" gives ",codoid DESC,codsid DESC" and so on. The sorted column is
    // repeated among them, and durations appear here as plain column names, not in seconds.
    QByteArray ties;
    for (const QByteArray &name : CURRENT_COLUMNS.split(','))
        ties += ',' + name + suffix;
    return ties;
}

// The escape the session applies, in the server's backslash form.
QByteArray escape(const QByteArray &text)
{
    QByteArray out;
    for (char c : text) {
        // The backslash has to be escaped along with the quotes, or one already in the text would
        // swallow the escape that follows it. a\b"c becomes a\\b\"c.
        if (c == '\\' || c == '\'' || c == '"')
            out += '\\';
        out += c;
    }
    return out;
}

QByteArray seconds(const QByteArray &column)
{
    // The expected text comes from the builder's own conversion, so the tests fix where a duration
    // is converted and not how the conversion is spelled. It is given quoted literals as well as
    // column names.
    return sql_duration_seconds(column);
}

void clear_filters()
{
    // The ranges outlive a single test, so both tables are reset, each column with empty bounds
    // and the flag 0 that switches its filter off.
    for (int t : {TABLE_HISTORIC, TABLE_CURRENT})
        for (int i = 0; i < table(t).column_count; ++i)
            set_column_range(t, i, QByteArray(), QByteArray(), 0);
}

} // namespace

// Qt Test runs the private slots, and a slot named with _data supplies the rows for the slot of
// the same name without it. The column names given to addColumn must match those in QFETCH and
// QTEST, and so must their types.
class TestSqlBuild : public QObject {
    Q_OBJECT
private slots:
    // Runs ahead of each data row as well as each plain test, so a range set by one row can't leak
    // into the condition expected by the next.
    void init() { clear_filters(); }
    void cleanupTestCase() { clear_filters(); }

    void filter_conditions_data()
    {
        // Ranges set on historic columns as `column:lower:upper` rows, the
        // selection, and the condition built.
        QTest::addColumn<QStringList>("ranges");
        QTest::addColumn<QByteArray>("selection");
        QTest::addColumn<QByteArray>("condition");
        QTest::newRow("none") << QStringList{} << QByteArray() << QByteArray("");
        QTest::newRow("a text column") << QStringList{"3:A:M"} << QByteArray()
                                       << QByteArray("codtest>='A' AND codtest<='M'");
        // Upper and lower bounds both pass through the escape before they are put between quotes.
        QTest::newRow("values quoted") << QStringList{"3:O'K:a\\b\"c"} << QByteArray()
                                       << QByteArray("codtest>='O\\'K' AND codtest<='a\\\\b\\\"c'");
        // Both bounds are converted as the column is, so the comparison is between numbers of
        // seconds. As text, '10:00:00' would sort before '9:00:00'.
        QTest::newRow("a duration column, in seconds")
            << QStringList{"5:0:05:00:1:00:00"} << QByteArray()
            << seconds("timdiff01") + " BETWEEN " + seconds("'0:05:00'") + " AND " + seconds("'1:00:00'");
        // The ranges are set for column 4 first and then column 1, yet the condition lists column
        // 1 first: the order follows the table, not the calls.
        QTest::newRow("two columns, in column order")
            << QStringList{"4:2026-12-01:2026-12-31", "1:O1:O9"} << QByteArray()
            << QByteArray("codoid>='O1' AND codoid<='O9' AND dattat0>='2026-12-01' AND dattat0<='2026-12-31'");
        QTest::newRow("a selection alone") << QStringList{} << QByteArray("codtest='GLU'")
                                           << QByteArray("(codtest='GLU')");
        // The selection needs its parentheses: AND binds tighter than OR, so without them
        // codtest='NA' would let rows through that are outside the range A to M.
        QTest::newRow("a range and a selection")
            << QStringList{"3:A:M"} << QByteArray("HOUR(dattat0)=8 OR codtest='NA'")
            << QByteArray("codtest>='A' AND codtest<='M' AND (HOUR(dattat0)=8 OR codtest='NA')");
    }
    void filter_conditions()
    {
        QFETCH(QStringList, ranges);
        QFETCH(QByteArray, selection);
        for (const QString &range : ranges) {
            // column:lower:upper, a duration's bounds holding ':' themselves.
            const QStringList parts = range.split(QLatin1Char(':'));
            const int column = parts[0].toInt();
            // What follows the column number is split into two equal halves, so both bounds must
            // hold the same number of colons. "5:0:05:00:1:00:00" gives 7 parts, half is 3, and
            // the bounds are rejoined as 0:05:00 and 1:00:00.
            const int half = int(parts.size() - 1) / 2;
            set_column_range(TABLE_HISTORIC, column, parts.mid(1, half).join(QLatin1Char(':')).toUtf8(),
                             parts.mid(1 + half).join(QLatin1Char(':')).toUtf8(), 1);
        }
        QTEST(sql_filter_condition(table(TABLE_HISTORIC), selection, escape), "condition");
    }

    void filter_off_is_left_out()
    {
        // Bounds are present but the flag is 0: the flag decides whether a column filters, not the
        // presence of values.
        set_column_range(TABLE_HISTORIC, 3, "A", "M", 0);
        QCOMPARE(sql_filter_condition(table(TABLE_HISTORIC), QByteArray(), escape), QByteArray(""));
        // An empty condition must give no WHERE at all, since a bare keyword would be a syntax
        // error. A null and an empty QByteArray compare equal here.
        QCOMPARE(sql_where(""), QByteArray());
        QCOMPARE(sql_where("a=1"), QByteArray(" WHERE a=1"));
    }

    void offset_pages_data()
    {
        QTest::addColumn<QByteArray>("condition");
        // A sort key is the column number plus one, negative for descending, with 0 left to mean
        // unsorted. In the current table 3 is codtest and -5 is timdiff01 descending.
        QTest::addColumn<int>("key");
        QTest::addColumn<QByteArray>("selection_order");
        // Rows are counted from 1 while LIMIT counts from 0, so first 401 becomes LIMIT 400,100.
        QTest::addColumn<int>("first");
        QTest::addColumn<QByteArray>("statement");
        QTest::newRow("row 1, unsorted") << QByteArray() << 0 << QByteArray() << 1
                                         << SELECT_CURRENT + " LIMIT 0,100";
        QTest::newRow("a later page") << QByteArray() << 0 << QByteArray() << 401
                                      << SELECT_CURRENT + " LIMIT 400,100";
        // Each page is a separate query, and the server may return rows with equal sort values in
        // a different order each time. Breaking ties on every column keeps a row from showing up
        // on two pages or on none.
        QTest::newRow("ascending: every column breaks ties")
            << QByteArray() << 3 << QByteArray() << 1
            << SELECT_CURRENT + " ORDER BY codtest" + current_ties("") + " LIMIT 0,100";
        QTest::newRow("descending duration, in seconds")
            << QByteArray() << -5 << QByteArray() << 201
            << SELECT_CURRENT + " ORDER BY " + seconds("timdiff01") + " DESC" + current_ties(" DESC") +
                   " LIMIT 200,100";
        QTest::newRow("filtered") << QByteArray("codtest>='A'") << 0 << QByteArray() << 1
                                  << SELECT_CURRENT + " WHERE codtest>='A' LIMIT 0,100";
        // The selection's order is used as it stands, with no tie-break columns added.
        QTest::newRow("the selection's order") << QByteArray("(codtest='NA')") << 0 << QByteArray("dattat0 DESC")
                                               << 101
                                               << SELECT_CURRENT + " WHERE (codtest='NA') ORDER BY dattat0 DESC"
                                                                   " LIMIT 100,100";
        // The selection's order is dropped entirely here, not kept as a second sort term.
        QTest::newRow("a sort wins over the selection's order")
            << QByteArray() << 1 << QByteArray("dattat0 DESC") << 1
            << SELECT_CURRENT + " ORDER BY codoid" + current_ties("") + " LIMIT 0,100";
    }
    void offset_pages()
    {
        QFETCH(QByteArray, condition);
        QFETCH(int, key);
        QFETCH(QByteArray, selection_order);
        QFETCH(int, first);
        QTEST(sql_offset_page(table(TABLE_CURRENT), condition, key, selection_order, first, ROWS),
              "statement");
    }

    void key_orders_data()
    {
        QTest::addColumn<QByteArray>("condition");
        QTest::addColumn<int>("key");
        QTest::addColumn<QByteArray>("selection_order");
        QTest::addColumn<QByteArray>("keys");
        QTest::addColumn<QByteArray>("top");
        const QByteArray keys = "SELECT numhistoric FROM hreqtest_tat";
        QTest::newRow("unsorted") << QByteArray() << 0 << QByteArray() << keys + " ORDER BY numhistoric"
                                  << SELECT_HISTORIC + " ORDER BY numhistoric LIMIT 0,100";
        // When the sort column is the key itself, it is not appended again as a tie-break.
        QTest::newRow("by the key, descending") << QByteArray() << -1 << QByteArray()
                                                << keys + " ORDER BY numhistoric DESC"
                                                << SELECT_HISTORIC + " ORDER BY numhistoric DESC LIMIT 0,100";
        // numhistoric alone settles ties in this table, where the current table needs all its
        // columns.
        QTest::newRow("a text column: equal values by key")
            << QByteArray() << 4 << QByteArray() << keys + " ORDER BY codtest,numhistoric"
            << SELECT_HISTORIC + " ORDER BY codtest,numhistoric LIMIT 0,100";
        // The tie-break takes the direction of the sort, so the descending order is the exact
        // reverse of the ascending one.
        QTest::newRow("a duration descending")
            << QByteArray("codtest>='A'") << -6 << QByteArray()
            << keys + " WHERE codtest>='A' ORDER BY " + seconds("timdiff01") + " DESC,numhistoric DESC"
            << SELECT_HISTORIC + " WHERE codtest>='A' ORDER BY " + seconds("timdiff01") +
                   " DESC,numhistoric DESC LIMIT 0,100";
        // The key stays ascending even though the selection sorts descending: its direction comes
        // from the sort key, which is 0 here.
        QTest::newRow("the selection's order, then the key")
            << QByteArray("(HOUR(dattat0)=8)") << 0 << QByteArray("dattat4 DESC")
            << keys + " WHERE (HOUR(dattat0)=8) ORDER BY dattat4 DESC,numhistoric"
            << SELECT_HISTORIC + " WHERE (HOUR(dattat0)=8) ORDER BY dattat4 DESC,numhistoric LIMIT 0,100";
    }
    void key_orders()
    {
        QFETCH(QByteArray, condition);
        QFETCH(int, key);
        QFETCH(QByteArray, selection_order);
        const table_descriptor &d = table(TABLE_HISTORIC);
        QTEST(sql_view_keys(d, condition, key, selection_order), "keys");
        QTEST(sql_top_page(d, condition, key, selection_order, 1, ROWS), "top");
        // The whole view (the export) in the same order, without a limit.
        QFETCH(QByteArray, top);
        // The expected text is the top page's statement cut before its LIMIT, so the two orders
        // can't drift apart. The last argument, true, asks for ties broken by the key; false gives
        // the offset pages' order.
        QCOMPARE(sql_view(d, condition, key, selection_order, true), top.left(top.lastIndexOf(" LIMIT ")));
    }

    void whole_view_by_offset_order()
    {
        QCOMPARE(sql_view(table(TABLE_CURRENT), "codtest>='A'", -3, QByteArray(), false),
                 SELECT_CURRENT + " WHERE codtest>='A' ORDER BY codtest DESC" + current_ties(" DESC"));
        QCOMPARE(sql_view(table(TABLE_CURRENT), QByteArray(), 0, "dattat0", false),
                 SELECT_CURRENT + " ORDER BY dattat0");
        QCOMPARE(sql_view(table(TABLE_CURRENT), QByteArray(), 0, QByteArray(), false), SELECT_CURRENT);
    }

    void key_pages_data()
    {
        QTest::addColumn<bool>("keys_only");
        QTest::addColumn<bool>("bounded");
        QTest::addColumn<bool>("with_key");
        QTest::addColumn<QByteArray>("op");
        QTest::addColumn<qint64>("key");
        QTest::addColumn<bool>("descending");
        QTest::addColumn<bool>("has_offset");
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<qint64>("rows");
        QTest::addColumn<QByteArray>("statement");
        // with_key is false, so the operator and key in this row are ignored and must not appear
        // in the statement.
        QTest::newRow("from the start") << false << true << false << QByteArray(">") << qint64(0) << false << true
                                        << qint64(200) << qint64(100)
                                        << SELECT_HISTORIC + " WHERE numhistoric<=5000 ORDER BY numhistoric"
                                                             " LIMIT 200,100";
        // The offset counts from the known key, not from the table's start: LIMIT 99,100 skips the
        // first 99 rows above key 41.
        QTest::newRow("after a known key") << false << true << true << QByteArray(">") << qint64(41) << false << true
                                           << qint64(99) << qint64(100)
                                           << SELECT_HISTORIC + " WHERE numhistoric<=5000 AND numhistoric>41"
                                                                " ORDER BY numhistoric LIMIT 99,100";
        // Reading backwards returns the nearest lower keys first, so the rows arrive in reverse of
        // the ascending order. A zero offset is still written out when has_offset is set.
        QTest::newRow("back from a known key") << false << false << true << QByteArray("<") << qint64(9000) << true
                                               << true << qint64(0) << qint64(100)
                                               << SELECT_HISTORIC + " WHERE numhistoric<9000"
                                                                    " ORDER BY numhistoric DESC LIMIT 0,100";
        // Finds one key by position: the 5000th above -7, at offset 4999. Negative keys are valid
        // and are written with their sign.
        QTest::newRow("a key looked up") << true << true << true << QByteArray(">") << qint64(-7) << false << true
                                         << qint64(4999) << qint64(1)
                                         << QByteArray("SELECT numhistoric FROM hreqtest_tat WHERE numhistoric<=5000"
                                                       " AND numhistoric>-7 ORDER BY numhistoric LIMIT 4999,1");
        // With >= the computed key itself belongs to the page, and without has_offset the LIMIT
        // holds the row count alone.
        QTest::newRow("from a computed key, no offset")
            << false << true << true << QByteArray(">=") << qint64(250001) << false << false << qint64(0)
            << qint64(100)
            << SELECT_HISTORIC + " WHERE numhistoric<=5000 AND numhistoric>=250001 ORDER BY numhistoric LIMIT 100";
        QTest::newRow("nothing known, descending") << false << false << false << QByteArray(">") << qint64(0) << true
                                                   << false << qint64(0) << qint64(100)
                                                   << SELECT_HISTORIC + " ORDER BY numhistoric DESC LIMIT 100";
    }
    void key_pages()
    {
        QFETCH(bool, keys_only);
        QFETCH(bool, bounded);
        QFETCH(bool, with_key);
        QFETCH(QByteArray, op);
        QFETCH(qint64, key);
        QFETCH(bool, descending);
        QFETCH(bool, has_offset);
        QFETCH(qint64, offset);
        QFETCH(qint64, rows);
        key_range_read read;
        read.keys_only = keys_only;
        read.bounded = bounded;
        // Set for every row, but it reaches the statement as numhistoric<=5000 only where bounded
        // is true.
        read.bound = 5000;
        // Points into the fetched array, which lives until this function returns and so outlasts
        // the call that reads it.
        read.op = op.constData();
        read.with_key = with_key;
        read.key = key;
        read.descending = descending;
        read.has_offset = has_offset;
        read.offset = offset;
        read.rows = rows;
        QTEST(sql_key_range(table(TABLE_HISTORIC), read), "statement");
    }

    void rows_by_keys()
    {
        // The two positions form a half-open range counted from 0: 1 to 3 takes 7 and -9, and 3 to
        // 4 takes 11 alone. Keys are listed in the order given, not sorted.
        const std::vector<int64_t> keys{5, 7, -9, 11};
        QCOMPARE(sql_rows_by_keys(table(TABLE_HISTORIC), keys, 1, 3),
                 SELECT_HISTORIC + " WHERE numhistoric IN (7,-9)");
        QCOMPARE(sql_rows_by_keys(table(TABLE_HISTORIC), keys, 3, 4), SELECT_HISTORIC + " WHERE numhistoric IN (11)");
    }

    void counts_data()
    {
        QTest::addColumn<int>("t");
        QTest::addColumn<QByteArray>("condition");
        QTest::addColumn<bool>("with_bound");
        QTest::addColumn<bool>("with_total");
        QTest::addColumn<QByteArray>("statement");
        QTest::newRow("current") << int(TABLE_CURRENT) << QByteArray() << false << false
                                 << QByteArray("SELECT count(*) FROM reqtest_tat");
        // The result's columns come in a fixed order: count, highest key, lowest key.
        QTest::newRow("historic with its key's ends")
            << int(TABLE_HISTORIC) << QByteArray() << true << false
            << QByteArray("SELECT count(*),(SELECT max(numhistoric) FROM hreqtest_tat),"
                          "(SELECT min(numhistoric) FROM hreqtest_tat) FROM hreqtest_tat");
        // The whole count is a subquery of its own, so the filter narrows the first number and
        // leaves the second untouched.
        QTest::newRow("filtered, with the whole count")
            << int(TABLE_CURRENT) << QByteArray("codtest>='A'") << false << true
            << QByteArray("SELECT count(*),(SELECT count(*) FROM reqtest_tat) FROM reqtest_tat WHERE codtest>='A'");
    }
    void counts()
    {
        QFETCH(int, t);
        QFETCH(QByteArray, condition);
        QFETCH(bool, with_bound);
        QFETCH(bool, with_total);
        QTEST(sql_count(table(t), condition, with_bound, with_total), "statement");
    }

    void count_above_a_key()
    {
        // The count covers only rows above the key, while the maximum is taken over the whole
        // table. One statement returns both numbers.
        QCOMPARE(sql_count_above(41), QByteArray("SELECT (SELECT count(*) FROM hreqtest_tat WHERE numhistoric>41),"
                                                 "(SELECT max(numhistoric) FROM hreqtest_tat)"));
        QCOMPARE(sql_count_above(-3), QByteArray("SELECT (SELECT count(*) FROM hreqtest_tat WHERE numhistoric>-3),"
                                                 "(SELECT max(numhistoric) FROM hreqtest_tat)"));
    }

    // A sort key is applied as the row cache gives it: the order term of its column.
    void order_terms()
    {
        const table_descriptor &d = table(TABLE_HISTORIC);
        QCOMPARE(sql_order_term(d, 4, 3), QByteArray("codtest"));
        QCOMPARE(sql_order_term(d, -4, 3), QByteArray("codtest DESC"));
        // Threshold columns are durations too and are sorted by their seconds. The key is 14 and
        // the column 13, one apart as for the other keys.
        QCOMPARE(sql_order_term(d, 14, 13), seconds("timthresholdT0"));
        QCOMPARE(sql_order_term(d, -14, 13), seconds("timthresholdT0") + " DESC");
    }

    // The records of a report row by their keys: short runs listed, long ones
    // as ranges, none selecting nothing.
    void key_conditions_data()
    {
        using runs = std::vector<std::pair<uint64_t, uint64_t>>;
        // Each pair is a first key and a count, not a first and last key: {10, 4} stands for 10,
        // 11, 12 and 13.
        QTest::addColumn<runs>("keys");
        QTest::addColumn<QByteArray>("condition");
        // No keys must match no rows. An empty condition would drop the WHERE and select the whole
        // table, and an empty IN list is not valid in MySQL.
        QTest::newRow("none") << runs{} << QByteArray("FALSE");
        QTest::newRow("one") << runs{{7, 1}} << QByteArray("(numhistoric IN (7))");
        QTest::newRow("short runs") << runs{{1, 3}, {9, 1}} << QByteArray("(numhistoric IN (1,2,3,9))");
        // A run of 3 is listed key by key, as in the row above, while a run of 4 becomes a range.
        // Ranges come first and the remaining keys share one IN list, whatever order the runs came
        // in. The outer parentheses keep the OR together when the condition is joined to others by
        // AND.
        QTest::newRow("a range and singles")
            << runs{{1, 1}, {10, 4}, {20, 1}} << QByteArray("(numhistoric BETWEEN 10 AND 13 OR numhistoric IN (1,20))");
        // The first key is 2 to the power 32, so this row fails if a key is cut to 32 bits. The
        // last key is first + count - 1, 4294967300.
        QTest::newRow("large keys") << runs{{4294967296ull, 5}}
                                    << QByteArray("(numhistoric BETWEEN 4294967296 AND 4294967300)");
    }

    void key_conditions()
    {
        using runs = std::vector<std::pair<uint64_t, uint64_t>>;
        // The alias is needed because the macro would split the full type at its comma.
        QFETCH(runs, keys);
        QFETCH(QByteArray, condition);
        QCOMPARE(sql_key_condition("numhistoric", keys), condition);
    }

    void force_index()
    {
        // The hint goes right after the table's name, ahead of WHERE. A backtick inside the index
        // name is doubled so that it doesn't end the quoted name.
        QCOMPARE(sql_force_index("SELECT a FROM hreqtest_tat WHERE x", "hreqtest_tat", "dat`tat0"),
                 QByteArray("SELECT a FROM hreqtest_tat FORCE INDEX (`dat``tat0`) WHERE x"));
        // A statement that doesn't read from the named table gives an empty result, not the
        // statement unchanged, so a caller has to check for it.
        QVERIFY(sql_force_index("SELECT a FROM reqtest_tat WHERE x", "hreqtest_tat", "i").isEmpty());
    }
};

// Supplies a main with a QCoreApplication, so no display is needed. The moc file is included below
// it because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSqlBuild)
#include "test_sqlbuild.moc"
