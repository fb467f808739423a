#include "db/copyorder.h"
#include "db/localcopy.h"
#include "db/rowcache.h"
#include "db/session.h"
#include "kit/platform.h"
#include "kit/text.h"
#include "shell/dbprompt.h"
#include "tests/support/copyfill.h"
#include "tests/support/testsupport.h"

#include <QScopeGuard>

#include <algorithm>
#include <cstdlib>

namespace {

QByteArray num(int i, int width = 10)
{
    return QByteArray::number(i).rightJustified(width, '0');
}

// A historic row; the current table takes the same values without the first.
QList<QByteArray> tat_row(int i, const QByteArray &timdiff01 = "0:05:00")
{
    return {QByteArray::number(i), num(i), num(i + 1000), "T" + QByteArray::number(i % 7),
            "2014-06-05 08:56:07", timdiff01, "2014-06-05 09:01:07", "0:10:00", "2014-06-05 09:11:07",
            "1:00:00", "2014-06-05 10:11:07", "0:00:30", "2014-06-05 10:11:37", "0:15:00", "0:20:00",
            "1:30:00", "0:01:00"};
}

QList<QByteArray> current_row(int i)
{
    QList<QByteArray> row = tat_row(i);
    row.removeFirst();
    return row;
}

// reqtest_tat made a view whose table is gone, so that its statements fail
// with a server error that asks the prompt (a missing table or column is said
// on the screen instead), and made the table again.
const QByteArray BREAK_CURRENT = "RENAME TABLE t_rows.reqtest_tat TO t_rows.reqtest_away;"
                                 "CREATE VIEW t_rows.reqtest_tat AS SELECT * FROM t_rows.reqtest_away;"
                                 "RENAME TABLE t_rows.reqtest_away TO t_rows.reqtest_gone";
const QByteArray MEND_CURRENT = "DROP VIEW t_rows.reqtest_tat; RENAME TABLE t_rows.reqtest_gone TO t_rows.reqtest_tat";

uint32_t executed()
{
    return db_session().statements_executed;
}

// When a paging case sets its sort: before the view is counted (the order of
// keys read with the count), or after it, as a header click does.
constexpr int SORT_BEFORE_COUNT = 0, SORT_CHANGED = 1, SORT_CHANGED_LOOP = 2, SORT_CHANGED_STOPPED = 3;

void clear_filters()
{
    for (int t : {TABLE_HISTORIC, TABLE_CURRENT})
        for (int i = 0; i < table(t).column_count; ++i)
            set_column_range(t, i, "", "", 0);
}

// The texts of the duration fuzz corpus (value and threshold of each input)
// that a text column can hold: valid UTF-8, cut at a NUL byte as the program
// reads values.
QList<QByteArray> fuzz_corpus_durations()
{
    QList<QByteArray> texts;
    const QDir dir(QStringLiteral(QUORVEL_FUZZ_CORPUS "/duration"));
    for (const QString &name : dir.entryList(QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (QByteArray text : file.readAll().split('\n')) {
            text = text.left(text.indexOf('\0') < 0 ? text.size() : text.indexOf('\0'));
            if (text.size() <= 1000 && QString::fromUtf8(text).toUtf8() == text)
                texts << text;
        }
    }
    if (texts.isEmpty())
        qWarning("no duration corpus in %s", QUORVEL_FUZZ_CORPUS);
    return texts;
}

// The first value of a statement on the session.
QByteArray first_value(const QByteArray &statement)
{
    QByteArray value = "<none>";
    const auto keep = [](void *user, int count, char **values) {
        if (count > 0)
            *static_cast<QByteArray *>(user) = values[0];
        return 0;
    };
    if (!db_execute(statement, keep, &value).done())
        return "<failed>";
    return value;
}

int count_prompts = 0;
bool paging_fixture_ready = false;
bool copy_fixture_ready = false;

// Any prompt outside the cases that expect one counts as a failure.
void count_prompt_handler()
{
    set_message_box_handler([](const QString &text, unsigned) {
        ++count_prompts;
        qWarning("prompt: %s", qPrintable(text));
        return IDIGNORE;
    });
}

// Historic rows 1 to 8 with these timdiff01 values (nulls and non-durations included).
bool load_duration_rows()
{
    return create_tat_database("t_dur") &&
           insert_rows("t_dur", "hreqtest_tat",
                       {tat_row(1, "9:00:00"), tat_row(2, "10:00:00"), tat_row(3, "100:00:00"), tat_row(4, "0:30:00"),
                        tat_row(5, ""), tat_row(6, "bad"), tat_row(7, "1:00"), tat_row(8, QByteArray())});
}

} // namespace

// Each case gets fresh tables (250 historic rows, 30 current rows in t_rows)
// and a fresh session, so that a case that fails half-way (a table left
// renamed, rows left behind) fails alone.
class TestRowCache : public QObject {
    Q_OBJECT

private slots:
    void column_meanings_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("meaning");
        QTest::newRow("key") << QByteArray("numhistoric") << "numhistoric - number of the finished test's record";
        QTest::newRow("tube") << QByteArray("codsid") << "codsid - tube (sample) code";
        QTest::newRow("stamp") << QByteArray("dattat3") << "dattat3 - time stamp of stage 3";
        QTest::newRow("duration") << QByteArray("timdiff12") << "timdiff12 - duration from stage 1 to stage 2";
        QTest::newRow("threshold") << QByteArray("timthresholdT3")
                                   << "timthresholdT3 - the test's own threshold for the duration from stage 3 to stage 4";
        QTest::newRow("not a stage pair") << QByteArray("timdiff13") << QString();
        QTest::newRow("beyond the stages") << QByteArray("dattat5") << QString();
        QTest::newRow("other") << QByteArray("extra") << QString();
    }

    void column_meanings()
    {
        QFETCH(QByteArray, name);
        QFETCH(QString, meaning);
        QCOMPARE(column_meaning(name), meaning);
    }

    void initTestCase()
    {
        install_database_prompt(); // the window's prompt: the cases count its boxes
        QVERIFY2(test_server_available(), "the private test server is not running");
    }

    void init()
    {
        count_prompts = 0;
        count_prompt_handler();
        clear_filters();
        set_sort_key(0);
        QVERIFY(create_tat_database("t_rows"));
        QList<QList<QByteArray>> historic, current;
        for (int i = 1; i <= 250; ++i)
            historic << tat_row(i);
        for (int i = 1; i <= 30; ++i)
            current << current_row(i);
        QVERIFY(insert_rows("t_rows", "hreqtest_tat", historic));
        QVERIFY(insert_rows("t_rows", "reqtest_tat", current));
        QVERIFY(connect_session("t_rows"));
    }

    void cleanup()
    {
        local_copy_drop();
        db_close();
        count_prompt_handler();
        // Lets a page request left waiting end (the closed session drops it).
        QCoreApplication::processEvents();
        QVERIFY(fixture_exec("DROP DATABASE IF EXISTS t_rows; DROP DATABASE IF EXISTS t_dur"));
        QCOMPARE(count_prompts, 0);
    }

    void descriptors()
    {
        const table_descriptor &h = table(TABLE_HISTORIC);
        const table_descriptor &c = table(TABLE_CURRENT);
        QCOMPARE(QByteArray(h.name), QByteArray("hreqtest_tat"));
        QCOMPARE(QByteArray(c.name), QByteArray("reqtest_tat"));
        QCOMPARE(h.column_count, 17);
        QCOMPARE(c.column_count, 16);
        const QList<QByteArray> names = {"numhistoric", "codoid", "codsid", "codtest", "dattat0", "timdiff01",
                                         "dattat1", "timdiff12", "dattat2", "timdiff23", "dattat3", "timdiff34",
                                         "dattat4", "timthresholdT0", "timthresholdT1", "timthresholdT2",
                                         "timthresholdT3"};
        for (int i = 0; i < 17; ++i) {
            QCOMPARE(QByteArray(h.column_names[i]), names[i]);
            QCOMPARE(column_caption(TABLE_HISTORIC, i), QString::fromLatin1(names[i]));
            const bool duration = names[i].startsWith("timdiff") || names[i].startsWith("timthreshold");
            QCOMPARE(h.is_duration[i], duration);
            if (i > 0) {
                QCOMPARE(QByteArray(c.column_names[i - 1]), names[i]);
                QCOMPARE(c.is_duration[i - 1], duration);
            }
        }
        QVERIFY(h.column_names[17] == nullptr);
        QVERIFY(c.column_names[16] == nullptr);
        QVERIFY(column_caption(TABLE_CURRENT, 16).isNull());
        QVERIFY(column_caption(TABLE_HISTORIC, -1).isNull());
    }

    void paging_forward()
    {
        page_release(TABLE_HISTORIC);
        uint32_t n = executed();
        QCOMPARE(cell_text_loaded(1, TABLE_HISTORIC, 1), QStringLiteral("1"));
        QCOMPARE(executed(), n + 1);
        int first = 0, last = 0;
        QVERIFY(page_held(TABLE_HISTORIC, &first, &last));
        QCOMPARE(first, 1);
        QCOMPARE(last, 100);
        QCOMPARE(cell_text_loaded(2, TABLE_HISTORIC, 100), QString::fromLatin1(num(100)));
        QCOMPARE(cell_text_loaded(17, TABLE_HISTORIC, 100), QStringLiteral("0:01:00"));
        QCOMPARE(cell_text_loaded(0, TABLE_HISTORIC, 100), QStringLiteral("100"));
        QCOMPARE(executed(), n + 1);
        QCOMPARE(cell_text_loaded(1, TABLE_HISTORIC, 101), QStringLiteral("101"));
        QCOMPARE(executed(), n + 2);
        QVERIFY(page_held(TABLE_HISTORIC, &first, &last));
        QCOMPARE(first, 101);
        QCOMPARE(last, 200);
        // Upwards by one row misses and loads a page starting there.
        QCOMPARE(cell_text_loaded(4, TABLE_HISTORIC, 100), QStringLiteral("T2"));
        QCOMPARE(executed(), n + 3);
        QVERIFY(page_held(TABLE_HISTORIC, &first, &last));
        QCOMPARE(first, 100);
        QCOMPARE(last, 199);
        // page_load of held rows runs nothing.
        QCOMPARE(page_load(TABLE_HISTORIC, 120, 200), 0);
        QCOMPARE(page_load(TABLE_HISTORIC, -1, 5), 0);
        QCOMPARE(executed(), n + 3);
        // The tail of the table.
        QCOMPARE(cell_text_loaded(1, TABLE_HISTORIC, 201), QStringLiteral("201"));
        QVERIFY(page_held(TABLE_HISTORIC, &first, &last));
        QCOMPARE(first, 201);
        QCOMPARE(last, 250);
    }

    void short_table()
    {
        page_release(TABLE_CURRENT);
        uint32_t n = executed();
        QCOMPARE(cell_text_loaded(1, TABLE_CURRENT, 1), QString::fromLatin1(num(1)));
        int first = 0, last = 0;
        QVERIFY(page_held(TABLE_CURRENT, &first, &last));
        QCOMPARE(first, 1);
        QCOMPARE(last, 30);
        QCOMPARE(cell_text_loaded(1, TABLE_CURRENT, 30), QString::fromLatin1(num(30)));
        QCOMPARE(executed(), n + 1);
        QVERIFY(cell_text_loaded(1, TABLE_CURRENT, 31).isNull());
        QCOMPARE(executed(), n + 2);
        QVERIFY(page_held(TABLE_CURRENT, &first, &last));
        QCOMPARE(first, 31);
        QCOMPARE(last, 30);
        // The texts show held counts: nothing is counted until asked for.
        QCOMPARE(current_row_count_text(), QStringLiteral("Void"));
        QCOMPARE(row_count_refresh(TABLE_CURRENT), 30);
        QCOMPARE(row_count_refresh(TABLE_HISTORIC), 250);
        n = executed();
        QCOMPARE(row_count_text(TABLE_CURRENT), QStringLiteral("30"));
        QCOMPARE(current_row_count_text(), QStringLiteral("30"));
        QCOMPARE(historic_row_count_text(), QStringLiteral("250"));
        QCOMPARE(executed(), n);
    }

    void columns_beyond_the_table()
    {
        QVERIFY(cell_text_loaded(17, TABLE_CURRENT, 0).isNull());
        const QString data = cell_text_loaded(17, TABLE_CURRENT, 1);
        QVERIFY(!data.isNull());
        QVERIFY(data.isEmpty());
        QCOMPARE(cell_text_loaded(16, TABLE_CURRENT, 1), QStringLiteral("0:01:00"));
        QCOMPARE(cell_text_loaded(16, TABLE_CURRENT, 0), QStringLiteral("timthresholdT3"));
        QVERIFY(cell_text_loaded(19, TABLE_HISTORIC, 1).isNull());
        QVERIFY(cell_text_loaded(18, TABLE_HISTORIC, 0).isNull());
        QCOMPARE(cell_text_loaded(0, TABLE_CURRENT, 0), QStringLiteral("0"));
        QCOMPARE(cell_text_loaded(0, TABLE_CURRENT, 7), QStringLiteral("7"));
    }

    void sort_change_reloads_at_the_row()
    {
        page_release(TABLE_HISTORIC);
        QCOMPARE(cell_text_loaded(1, TABLE_HISTORIC, 1), QStringLiteral("1"));
        uint32_t n = executed();
        set_sort_key(-1); // numhistoric descending
        QCOMPARE(cell_text_loaded(1, TABLE_HISTORIC, 50), QStringLiteral("201"));
        QCOMPARE(executed(), n + 1);
        int first = 0, last = 0;
        QVERIFY(page_held(TABLE_HISTORIC, &first, &last));
        QCOMPARE(first, 50);
        QCOMPARE(last, 149);
        QCOMPARE(cell_text_loaded(2, TABLE_HISTORIC, 149), QString::fromLatin1(num(102)));
        QCOMPARE(executed(), n + 1);
        set_sort_key(2); // codoid ascending: its order of keys, then the page by keys
        QCOMPARE(cell_text_loaded(1, TABLE_HISTORIC, 60), QStringLiteral("60"));
        QCOMPARE(executed(), n + 3);
        // Another page of the same order is one statement.
        QCOMPARE(cell_text_loaded(1, TABLE_HISTORIC, 200), QStringLiteral("200"));
        QCOMPARE(executed(), n + 4);
        // Key 17 names no column of the current table: no order, no failure.
        set_sort_key(17);
        const uint32_t errors = db_session().statement_errors;
        QCOMPARE(cell_text_loaded(1, TABLE_CURRENT, 3), QString::fromLatin1(num(3)));
        QCOMPARE(db_session().statement_errors, errors);
        set_sort_key(-17);
        QCOMPARE(cell_text_loaded(17, TABLE_HISTORIC, 1), QStringLiteral("0:01:00"));
        QCOMPARE(db_session().statement_errors, errors);
    }

    // The page statement fails and waits at the error prompt; a repaint behind
    // the prompt asks for another row of the same table in a new order. It
    // gets nothing and runs no statement, and Retry fills the page the first
    // request asked for.
    void request_while_the_prompt_is_shown()
    {
        QCOMPARE(cell_text_loaded(2, TABLE_CURRENT, 1), QString::fromLatin1(num(1001)));
        set_sort_key(2); // codsid ascending: the next request misses
        QVERIFY(fixture_exec(BREAK_CURRENT));
        int prompts = 0;
        QString nested = QStringLiteral("not asked");
        bool restored = false;
        set_message_box_handler([&](const QString &, unsigned) -> int {
            if (++prompts == 1) {
                restored = fixture_exec(MEND_CURRENT);
                nested = cell_text_loaded(2, TABLE_CURRENT, 11);
            }
            return prompts < 3 ? IDRETRY : IDIGNORE;
        });
        const uint32_t n = executed();
        const QString outer = cell_text_loaded(2, TABLE_CURRENT, 1);
        count_prompt_handler();
        QVERIFY(restored);
        QCOMPARE(prompts, 1);
        QVERIFY(nested.isNull());
        QCOMPARE(executed(), n + 1);
        QCOMPARE(outer, QString::fromLatin1(num(1001)));
        int first = 0, last = 0;
        QVERIFY(page_held(TABLE_CURRENT, &first, &last));
        QCOMPARE(first, 1);
        QCOMPARE(last, 30);
        QCOMPARE(cell_text_loaded(2, TABLE_CURRENT, 30), QString::fromLatin1(num(1030)));
        // Once the load is over, the row is asked for as usual.
        QCOMPARE(cell_text_loaded(2, TABLE_CURRENT, 11), QString::fromLatin1(num(1011)));
    }

    void failed_page_prompts_once_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("ignore") << int(IDIGNORE);
        QTest::newRow("closed box") << int(IDCANCEL);
    }
    void failed_page_prompts_once()
    {
        // With the server failing, a drawing that asks for every visible
        // cell starts no statement: its page is read from the event loop,
        // with one prompt; after it the drawings ask no more until the grid
        // scrolls, and a copy of many cells prompts once.
        QFETCH(int, answer);
        page_release(TABLE_CURRENT);
        QVERIFY(fixture_exec(BREAK_CURRENT));
        int prompts = 0;
        set_message_box_handler([&](const QString &, unsigned) {
            ++prompts;
            return answer;
        });
        const auto draw = [] {
            for (int r = 1; r <= 20; ++r)
                for (int c = 1; c <= 17; ++c)
                    QVERIFY(cell_text(c, TABLE_CURRENT, r).isNull());
        };
        const uint32_t n = executed();
        draw();
        QCOMPARE(executed(), n);
        QTRY_COMPARE(prompts, 1);
        QCOMPARE(executed(), n + 1);
        for (int i = 0; i < 3; ++i) {
            draw();
            QTest::qWait(20);
        }
        QCOMPARE(prompts, 1);
        QCOMPARE(executed(), n + 1);
        for (int c = 1; c <= 17; ++c)
            QVERIFY(cell_text_loaded(c, TABLE_CURRENT, 1).isNull());
        QCOMPARE(prompts, 2);
        QCOMPARE(executed(), n + 2);
        // A scroll asks again, and the rows arrive once the table is back.
        const bool back = fixture_exec(MEND_CURRENT);
        count_prompt_handler();
        QVERIFY(back);
        QCoreApplication::processEvents();
        resume_page_reads(TABLE_CURRENT);
        QTRY_COMPARE(cell_text(2, TABLE_CURRENT, 1), QString::fromLatin1(num(1001)));
        QCOMPARE(executed(), n + 3);
    }

    void filter_condition_text()
    {
        QCOMPARE(db_filter_condition(TABLE_HISTORIC), QByteArray(""));
        // Set in reverse order; the condition follows the table order.
        set_column_range(TABLE_HISTORIC, 7, "0:05:00", "0:20:00", 1);
        set_column_range(TABLE_HISTORIC, 1, "O'Brien", "zz", 1);
        const QByteArray expected = "codoid>='O\\'Brien' AND codoid<='zz' AND " +
                                    sql_duration_seconds("timdiff12") + " BETWEEN " +
                                    sql_duration_seconds("'0:05:00'") + " AND " + sql_duration_seconds("'0:20:00'");
        QCOMPARE(db_filter_condition(TABLE_HISTORIC), expected);
        QCOMPARE(db_filter_condition(TABLE_CURRENT), QByteArray(""));
        // A column turned off drops out.
        set_column_range(TABLE_HISTORIC, 7, "0:05:00", "0:20:00", 0);
        QCOMPARE(db_filter_condition(TABLE_HISTORIC), QByteArray("codoid>='O\\'Brien' AND codoid<='zz'"));
    }

    void quote_in_bound_data()
    {
        QTest::addColumn<QByteArray>("sql_mode");
        QTest::newRow("default") << QByteArray("STRICT_TRANS_TABLES");
        QTest::newRow("no backslash escapes") << QByteArray("NO_BACKSLASH_ESCAPES");
    }
    void quote_in_bound()
    {
        QFETCH(QByteArray, sql_mode);
        QVERIFY(fixture_exec("DELETE FROM t_rows.reqtest_tat WHERE codsid = 'q';"
                             "INSERT INTO t_rows.reqtest_tat (codoid, codsid, codtest) VALUES "
                             "('O''Brien', 'q', 'q'), ('x'' OR ''1''=''1', 'q', 'q'), ('a\\\\b', 'q', 'q'),"
                             "('Zo\xc3\xab', 'q', 'q')"));
        QCOMPARE(db_execute("SET SESSION sql_mode='" + sql_mode + "'", nullptr, nullptr).outcome, db_outcome::done);
        set_column_range(TABLE_CURRENT, 0, "O'Brien", "O'Brien", 1);
        QCOMPARE(db_count_rows(TABLE_CURRENT), 1);
        page_release(TABLE_CURRENT);
        QCOMPARE(cell_text_loaded(1, TABLE_CURRENT, 1), QStringLiteral("O'Brien"));
        QVERIFY(cell_text_loaded(1, TABLE_CURRENT, 2).isNull());
        // A bound written to break out of its literal stays a literal.
        set_column_range(TABLE_CURRENT, 0, "x' OR '1'='1", "x' OR '1'='1", 1);
        QCOMPARE(db_count_rows(TABLE_CURRENT), 1);
        set_column_range(TABLE_CURRENT, 0, "a\\b", "a\\b", 1);
        QCOMPARE(db_count_rows(TABLE_CURRENT), 1);
        set_column_range(TABLE_CURRENT, 0, "\\", "\\'", 1);
        QCOMPARE(db_count_rows(TABLE_CURRENT), 0);
        // Texts are UTF-8 both ways.
        set_column_range(TABLE_CURRENT, 0, "Zo\xc3\xab", "Zo\xc3\xab", 1);
        page_release(TABLE_CURRENT);
        QCOMPARE(cell_text_loaded(1, TABLE_CURRENT, 1), QString::fromUtf8("Zo\xc3\xab"));
        QCOMPARE(cell_text_loaded(1, TABLE_CURRENT, 0), QString::fromUtf8("codoid (>=Zo\xc3\xab) AND (<=Zo\xc3\xab)"));
        QVERIFY(fixture_exec("DELETE FROM t_rows.reqtest_tat WHERE codsid = 'q'"));
        page_release(TABLE_CURRENT);
    }

    void header_of_filtered_column()
    {
        set_column_range(TABLE_HISTORIC, 5, "0:10:00", "1:00:00", 1);
        QCOMPARE(cell_text_loaded(6, TABLE_HISTORIC, 0), QStringLiteral("timdiff01 (>=0:10:00) AND (<=1:00:00)"));
        QCOMPARE(cell_text_loaded(5, TABLE_HISTORIC, 0), QStringLiteral("dattat0"));
        // Long bounds are cut to the bound size.
        set_column_range(TABLE_HISTORIC, 5, QByteArray(3000, '1'), "2", 1);
        QCOMPARE(table(TABLE_HISTORIC).filter_lower[5].size(), FILTER_BOUND_MAX);
    }

    void closed_session()
    {
        db_close();
        const uint32_t n = executed();
        const uint32_t errors = db_session().statement_errors;
        QVERIFY(cell_text_loaded(1, TABLE_HISTORIC, 1).isNull());
        QCOMPARE(row_count_text(TABLE_HISTORIC), QStringLiteral("Void"));
        QCOMPARE(current_row_count_text(), QStringLiteral("Void"));
        QCOMPARE(db_count_rows(TABLE_CURRENT), 0);
        QCOMPARE(row_count_refresh(TABLE_CURRENT), 0);
        QCOMPARE(current_row_count_text(), QStringLiteral("Void"));
        // The texts send nothing; the page, the two counts fail at once.
        QCOMPARE(executed(), n + 3);
        QCOMPARE(db_session().statement_errors, errors + 3);
        QVERIFY(!page_held(TABLE_HISTORIC, nullptr, nullptr));
        QCOMPARE(cell_text_loaded(0, TABLE_HISTORIC, 12), QStringLiteral("12"));
        QCOMPARE(cell_text_loaded(2, TABLE_HISTORIC, 0), QStringLiteral("codoid"));
    }

    void empty_table_reads_void()
    {
        QCOMPARE(row_count_refresh(TABLE_CURRENT), 30);
        QCOMPARE(row_count_text(TABLE_CURRENT), QStringLiteral("30"));
        set_column_range(TABLE_CURRENT, 0, "nothing", "nothing", 1);
        QCOMPARE(table_view_refresh(TABLE_CURRENT), 0);
        // None in range: the table's count beside it.
        QCOMPARE(row_count_text(TABLE_CURRENT), QStringLiteral("30 (0 in range)"));
        // Closed: "Void" whatever was held.
        QCOMPARE(row_count_refresh(TABLE_HISTORIC), 250);
        db_close();
        QCOMPARE(historic_row_count_text(), QStringLiteral("Void"));
    }

    // Entering the screen again counts only the rows above the held largest
    // key; a largest key that went down, an emptied table and F5 (recount)
    // count everything. The fixture holds keys 1 to 250.
    void held_count_follows_added_rows_data()
    {
        QTest::addColumn<QByteArray>("change");
        QTest::addColumn<bool>("recount");
        QTest::addColumn<int>("count");
        QTest::newRow("nothing changed") << QByteArray() << false << 250;
        QTest::newRow("rows added above") << QByteArray("INSERT INTO t_rows.hreqtest_tat (numhistoric) "
                                                        "SELECT seq FROM seq_251_to_262")
                                          << false << 262;
        QTest::newRow("rows added above, recount") << QByteArray("INSERT INTO t_rows.hreqtest_tat (numhistoric) "
                                                                 "SELECT seq FROM seq_251_to_262")
                                                   << true << 262;
        // Only the rows above the held key are counted: a row removed below
        // it shows on F5, not on entering.
        QTest::newRow("row removed below") << QByteArray("DELETE FROM t_rows.hreqtest_tat WHERE numhistoric=10")
                                           << false << 250;
        QTest::newRow("row removed below, rows added")
            << QByteArray("DELETE FROM t_rows.hreqtest_tat WHERE numhistoric=10; INSERT INTO t_rows.hreqtest_tat "
                          "(numhistoric) SELECT seq FROM seq_251_to_253")
            << false << 253;
        QTest::newRow("row removed below, recount")
            << QByteArray("DELETE FROM t_rows.hreqtest_tat WHERE numhistoric=10") << true << 249;
        QTest::newRow("largest key went down")
            << QByteArray("DELETE FROM t_rows.hreqtest_tat WHERE numhistoric>240") << false << 240;
        QTest::newRow("largest key went down, rows added")
            << QByteArray("DELETE FROM t_rows.hreqtest_tat WHERE numhistoric>200; INSERT INTO t_rows.hreqtest_tat "
                          "(numhistoric) SELECT seq FROM seq_201_to_205")
            << false << 205;
        QTest::newRow("table emptied") << QByteArray("DELETE FROM t_rows.hreqtest_tat") << false << 0;
    }

    void held_count_follows_added_rows()
    {
        QFETCH(QByteArray, change);
        QFETCH(bool, recount);
        QFETCH(int, count);
        QCOMPARE(table_view_refresh(TABLE_HISTORIC), 250);
        QCOMPARE(cell_text_loaded(1, TABLE_HISTORIC, 250), QStringLiteral("250"));
        if (!change.isEmpty())
            QVERIFY(fixture_exec(change));
        const uint32_t n = executed();
        QCOMPARE(table_view_refresh(TABLE_HISTORIC, recount), count);
        QVERIFY(executed() - n <= 2); // at most the added rows, then everything
        QCOMPARE(row_count_text(TABLE_HISTORIC), count ? QString::number(count) : QStringLiteral("Void"));
        // The pages follow the count: its last row is the largest key.
        if (count > 0) {
            const QByteArray last = first_value("SELECT max(numhistoric) FROM hreqtest_tat");
            QCOMPARE(cell_text_loaded(1, TABLE_HISTORIC, count).toUtf8(), last);
        }
    }

    // A far row of unsorted hreqtest_tat is read by its key alone (one
    // statement) when the known rows around it (the table's ends, pages
    // read) are as many keys apart as rows; a gap between them takes the
    // look-up first (two). Keys 1 to 20,000 but the gap, then rows 12,000
    // and 6,000 (far from the first and from the ends).
    void far_jump_by_consecutive_keys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QByteArray>("gap");
        QTest::addColumn<QList<int>>("statements");
        QTest::newRow("ascending") << 0 << QByteArray() << QList<int>{1, 1};
        QTest::newRow("descending") << -1 << QByteArray() << QList<int>{1, 1};
        QTest::newRow("ascending, a gap before both") << 0 << QByteArray("3000 AND 3004") << QList<int>{2, 2};
        QTest::newRow("ascending, a gap between") << 0 << QByteArray("9000 AND 9000") << QList<int>{2, 2};
        QTest::newRow("ascending, a gap past both") << 0 << QByteArray("15000 AND 15000") << QList<int>{2, 1};
        QTest::newRow("descending, a gap past both") << -1 << QByteArray("3000 AND 3000") << QList<int>{2, 1};
        QTest::newRow("descending, a gap before both") << -1 << QByteArray("17000 AND 17001") << QList<int>{2, 2};
    }

    void far_jump_by_consecutive_keys()
    {
        QFETCH(int, key);
        QFETCH(QByteArray, gap);
        QFETCH(QList<int>, statements);
        QVERIFY(fixture_exec("INSERT INTO t_rows.hreqtest_tat (numhistoric, codoid) SELECT seq, "
                             "CONCAT('O', seq) FROM seq_251_to_20000"));
        if (!gap.isEmpty())
            QVERIFY(fixture_exec("DELETE FROM t_rows.hreqtest_tat WHERE numhistoric BETWEEN " + gap));
        set_sort_key(key);
        const int count = table_view_refresh(TABLE_HISTORIC);
        const QList<int> rows{12000, 6000};
        for (int i = 0; i < rows.size(); ++i) {
            const int row = rows[i];
            const QByteArray want = first_value("SELECT numhistoric FROM hreqtest_tat ORDER BY numhistoric" +
                                                QByteArray(key < 0 ? " DESC" : "") + " LIMIT " +
                                                QByteArray::number(row - 1) + ",1");
            const uint32_t n = executed();
            QCOMPARE(cell_text_loaded(1, TABLE_HISTORIC, row).toUtf8(), want);
            QCOMPARE(int(executed() - n), statements[i]);
            QCOMPARE(cell_text_loaded(2, TABLE_HISTORIC, row).toUtf8(), "O" + want);
        }
        QVERIFY(count > 19000);
    }

    // Durations compare by value, not as text: 9 < 10 < 100 hours.
    void durations_filtered_and_ordered_data()
    {
        QTest::addColumn<QByteArray>("lower");
        QTest::addColumn<QByteArray>("upper");
        QTest::addColumn<QList<int>>("ids"); // numhistoric in ascending duration order
        QTest::newRow("all durations") << QByteArray("0:00:00") << QByteArray("1000:00:00") << QList<int>{4, 1, 2, 3};
        QTest::newRow("9 to 10 hours") << QByteArray("9:00:00") << QByteArray("10:00:00") << QList<int>{1, 2};
        QTest::newRow("from 9:30") << QByteArray("9:30:00") << QByteArray("100:00:00") << QList<int>{2, 3};
        QTest::newRow("up to 2 hours") << QByteArray("0:00:00") << QByteArray("2:00:00") << QList<int>{4};
        QTest::newRow("minutes past 60") << QByteArray("0:540:00") << QByteArray("0:600:00") << QList<int>{1, 2};
        QTest::newRow("bad lower bound") << QByteArray("9 hours") << QByteArray("100:00:00") << QList<int>{};
        QTest::newRow("bad upper bound") << QByteArray("0:00:00") << QByteArray("") << QList<int>{};
    }
    void durations_filtered_and_ordered()
    {
        QFETCH(QByteArray, lower);
        QFETCH(QByteArray, upper);
        QFETCH(QList<int>, ids);
        QVERIFY(load_duration_rows());
        QVERIFY(connect_session("t_dur"));
        // Casts that warn must not fail under strict modes.
        QCOMPARE(db_execute("SET SESSION sql_mode='STRICT_ALL_TABLES,ERROR_FOR_DIVISION_BY_ZERO,TRADITIONAL'",
                            nullptr, nullptr).outcome, db_outcome::done);
        set_column_range(TABLE_HISTORIC, 5, lower, upper, 1);
        QCOMPARE(db_count_rows(TABLE_HISTORIC), int(ids.size()));
        for (int direction : {1, -1}) {
            set_sort_key(6 * direction);
            page_release(TABLE_HISTORIC);
            QList<int> got;
            for (int r = 1; r <= 8; ++r) {
                const QString v = cell_text_loaded(1, TABLE_HISTORIC, r);
                if (v.isNull())
                    break;
                got << v.toInt();
            }
            QList<int> want = ids;
            if (direction < 0)
                std::reverse(want.begin(), want.end());
            QCOMPARE(got, want);
        }
    }

    void durations_ordered_without_filter()
    {
        QVERIFY(load_duration_rows());
        QVERIFY(connect_session("t_dur"));
        set_sort_key(6);
        page_release(TABLE_HISTORIC);
        QStringList got;
        for (int r = 1; r <= 8; ++r)
            got << cell_text_loaded(6, TABLE_HISTORIC, r);
        // Values that are no duration come first (no value), then by seconds.
        QCOMPARE(got.mid(4), (QStringList{"0:30:00", "9:00:00", "10:00:00", "100:00:00"}));
        set_sort_key(-6);
        got.clear();
        for (int r = 1; r <= 4; ++r)
            got << cell_text_loaded(6, TABLE_HISTORIC, r);
        QCOMPARE(got, (QStringList{"100:00:00", "10:00:00", "9:00:00", "0:30:00"}));
        // Text columns keep the text order.
        set_sort_key(-2);
        QCOMPARE(cell_text_loaded(2, TABLE_HISTORIC, 1), QString::fromLatin1(num(8)));
    }

    // Pages of both tables against one ORDER BY statement of all rows: every
    // row read at its place, each exactly once. hreqtest_tat holds 12,000 rows
    // with keys that are not consecutive and durations of four values only,
    // so equal values straddle every page boundary.
    void paging_cases_data()
    {
        QTest::addColumn<int>("t");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("filtered");
        QTest::addColumn<QList<int>>("starts"); // first rows of pages read, in order; -1 all forwards, -2 all backwards
        QTest::addColumn<int>("max_statements"); // per page read
        QTest::addColumn<int>("sort_change");
        QTest::addColumn<bool>("copy"); // the local copy in step (hreqtest_tat)
        // Each hreqtest_tat case on both paths: copy off, copy in step.
        const auto add = [](const char *name, int t, int key, bool filtered, const QList<int> &starts,
                            int max_statements, int sort_change) {
            QTest::newRow(name) << t << key << filtered << starts << max_statements << sort_change << false;
            if (t == TABLE_HISTORIC)
                QTest::newRow((QByteArray(name) + " (copy in step)").constData())
                    << t << key << filtered << starts << max_statements << sort_change << true;
        };
        const int H = TABLE_HISTORIC, C = TABLE_CURRENT;
        add("first page", H, 0, false, QList<int>{1}, 1, SORT_BEFORE_COUNT);
        add("next pages", H, 0, false, QList<int>{1, 101, 201, 301}, 1, SORT_BEFORE_COUNT);
        add("previous pages", H, 0, false, QList<int>{701, 601, 501, 450, 449, 1}, 1, SORT_BEFORE_COUNT);
        add("far jump", H, 0, false, QList<int>{1, 6000, 5999, 6100, 2, 11000}, 2, SORT_BEFORE_COUNT);
        add("last page", H, 0, false, QList<int>{1, 11901, 11950, 12000, 11801}, 1, SORT_BEFORE_COUNT);
        add("all forwards", H, 0, false, QList<int>{-1}, 1, SORT_BEFORE_COUNT);
        add("all backwards", H, 0, false, QList<int>{-2}, 1, SORT_BEFORE_COUNT);
        add("key descending", H, -1, false, QList<int>{1, 101, 11950, 5000, 4999, 11}, 1, SORT_BEFORE_COUNT);
        add("equal durations", H, 6, false, QList<int>{-1}, 1, SORT_BEFORE_COUNT);
        add("equal durations descending", H, -6, false, QList<int>{-2}, 1, SORT_BEFORE_COUNT);
        add("equal texts jumps", H, 4, false, QList<int>{1, 9000, 8999, 3000, 11950}, 1, SORT_BEFORE_COUNT);
        add("under a filter", H, 0, true, QList<int>{-1}, 1, SORT_BEFORE_COUNT);
        add("sorted under a filter", H, -8, true, QList<int>{-2}, 1, SORT_BEFORE_COUNT);
        // The sort changed on a counted view, as a header click does: the top
        // rows first (one statement, and the order of keys started behind
        // them), then the order waited for, read in the event loop, or
        // stopped by another statement and read again.
        add("sort changed: equal durations", H, 6, false, QList<int>{-1}, 2, SORT_CHANGED);
        // dattat0 (a text the copy orders) with its equal stamps.
        add("sort changed: equal stamps", H, -5, false, QList<int>{1, 101, 6000, 11950}, 2, SORT_CHANGED);
        add("sort changed: jumps", H, 4, false, QList<int>{1, 9000, 8999, 11950}, 2, SORT_CHANGED);
        add("sort changed: order read meanwhile", H, -6, false, QList<int>{1, 101, 6000, 11950}, 2, SORT_CHANGED_LOOP);
        add("sort changed: order stopped", H, 6, false, QList<int>{1, 101, 201, 11950}, 2, SORT_CHANGED_STOPPED);
        add("sort changed under a filter", H, -8, true, QList<int>{-1}, 2, SORT_CHANGED);
        add("sort changed: far page first", H, -8, true, QList<int>{-2}, 2, SORT_CHANGED);
        add("sort changed: second page first", H, 6, false, QList<int>{101, 1, 201}, 2, SORT_CHANGED);
        add("current: unsorted", C, 0, false, QList<int>{-1}, 1, SORT_BEFORE_COUNT);
        add("current: equal durations", C, 5, false, QList<int>{-1}, 1, SORT_BEFORE_COUNT);
        add("current: descending backwards", C, -3, false, QList<int>{-2}, 1, SORT_BEFORE_COUNT);
        add("current: sorted under a filter", C, 7, true, QList<int>{1, 101, 51, 2}, 1, SORT_BEFORE_COUNT);
    }
    void paging_cases()
    {
        QFETCH(int, t);
        QFETCH(int, key);
        QFETCH(bool, filtered);
        QFETCH(QList<int>, starts);
        QFETCH(int, max_statements);
        if (!paging_fixture_ready) {
            QVERIFY(create_tat_database("t_pages"));
            // Keys 3i + i%2 (gaps), durations of four values, codtest of six.
            const QByteArray values =
                "LPAD(seq, 10, '0'), LPAD(seq DIV 3, 10, '0'), CONCAT('T', seq % 6), "
                "'2014-06-05 08:56:07', CONCAT(seq % 4, ':00:00'), '2014-06-05 09:01:07', "
                "CONCAT('0:', LPAD(seq % 3 * 10, 2, '0'), ':00'), '2014-06-05 09:11:07', '1:00:00', "
                "'2014-06-05 10:11:07', '0:00:30', '2014-06-05 10:11:37', '0:15:00', '0:20:00', '1:30:00', "
                "'0:01:00'";
            QVERIFY(fixture_exec("INSERT INTO t_pages.hreqtest_tat SELECT seq * 3 + seq % 2, " + values +
                                 " FROM seq_1_to_12000"));
            QVERIFY(fixture_exec("INSERT INTO t_pages.reqtest_tat SELECT " + values + " FROM seq_1_to_250"));
            paging_fixture_ready = true;
        }
        QVERIFY(connect_session("t_pages"));
        QFETCH(bool, copy);
        if (copy)
            QVERIFY(fill_local_copy());
        // The copy serves sorts by the key, dattat0, durations and thresholds.
        const bool from_copy = copy && copy_orders_column(key == 0 ? 0 : std::abs(key) - 1);
        const table_descriptor &d = table(t);
        // timdiff01 from 1:00:00 to 2:00:00: half the rows.
        const int filter_column = t == TABLE_HISTORIC ? 5 : 4;
        if (filtered)
            set_column_range(t, filter_column, "1:00:00", "2:00:00", 1);
        QFETCH(int, sort_change);
        set_sort_key(sort_change == SORT_BEFORE_COUNT ? key : 0);
        const uint32_t before_count = executed();
        const int count = table_view_refresh(t);
        // A view counted by its order of keys is counted from the copy: no statement.
        const int counted_key = sort_change == SORT_BEFORE_COUNT ? key : 0;
        if (copy && t == TABLE_HISTORIC && (filtered || std::abs(counted_key) > 1) &&
            copy_orders_column(counted_key == 0 ? 0 : std::abs(counted_key) - 1))
            QCOMPARE(executed(), before_count);
        set_sort_key(key);

        // The reference: one statement, ties broken by the key or by every column.
        QByteArray reference = QByteArray("SELECT ") + d.column_names[0] + " FROM " + d.name;
        if (filtered)
            reference += " WHERE " + db_filter_condition(t);
        reference += " ORDER BY ";
        const QByteArray direction = key < 0 ? " DESC" : "";
        if (key != 0) {
            const int i = std::abs(key) - 1;
            reference += (d.is_duration[i] ? sql_duration_seconds(d.column_names[i]) : QByteArray(d.column_names[i])) +
                         direction + ",";
        }
        for (int i = 0; i < (t == TABLE_HISTORIC ? 1 : d.column_count); ++i)
            reference += QByteArray(i ? "," : "") + d.column_names[i] + direction;
        QList<QByteArray> want;
        const auto keep = [](void *user, int, char **values) {
            static_cast<QList<QByteArray> *>(user)->append(QByteArray(values[0]));
            return 0;
        };
        QCOMPARE(db_execute(reference, keep, &want).outcome, db_outcome::done);
        QCOMPARE(count, int(want.size()));
        QVERIFY(count > (filtered ? 100 : 200));

        if (starts == QList<int>{-1} || starts == QList<int>{-2}) {
            const bool backwards = starts.front() == -2;
            starts.clear();
            for (int r = 1; r <= count; r += PAGE_ROWS)
                starts << (backwards ? count + 1 - r - PAGE_ROWS + 1 : r);
            if (backwards)
                starts.back() = 1;
        }
        QMap<int, QByteArray> seen;
        for (int first : starts) {
            first = std::max(first, 1);
            const uint32_t n = executed();
            for (int r = first; r < first + PAGE_ROWS && r <= count; ++r) {
                const QString value = cell_text_loaded(1, t, r);
                QVERIFY2(!value.isNull(), qPrintable(QString::number(r)));
                QCOMPARE(value.toUtf8(), want[r - 1]);
                seen.insert(r, value.toUtf8());
            }
            QVERIFY2(executed() - n <= uint32_t(max_statements), qPrintable(QString::number(first)));
            if (first == starts.front() && first < 900 && sort_change != SORT_BEFORE_COUNT &&
                t == TABLE_HISTORIC) {
                if (from_copy) {
                    // Its keys from the copy, its rows by key: one statement,
                    // none in the background.
                    QCOMPARE(executed() - n, 1u);
                    QVERIFY(!db_background_running());
                    QTRY_VERIFY(!copy_order_running());
                    continue;
                }
                // The top rows came from one statement; the order is on its way.
                QCOMPARE(executed() - n, 2u);
                QVERIFY(db_background_running());
                if (sort_change == SORT_CHANGED_LOOP) {
                    QTRY_VERIFY(!db_background_running());
                } else if (sort_change == SORT_CHANGED_STOPPED) {
                    QCOMPARE(db_count_rows(t), count);
                    QVERIFY(!db_background_running());
                }
            }
        }
        QVERIFY(!db_background_running());
        // Read all: each row at its place, so each row once.
        if (seen.size() == count) {
            QCOMPARE(seen.firstKey(), 1);
            QCOMPARE(seen.lastKey(), count);
        }
        const uint32_t n = executed();
        QVERIFY(cell_text_loaded(1, t, count + 1).isNull() || cell_text_loaded(1, t, count + 1).isEmpty());
        QVERIFY(executed() - n <= 2);
    }

    // The order and counts from the copy equal the server's, record for
    // record, for every column the copy orders, both directions, with
    // malformed values, NULLs, equal values and a filter: the rows read by
    // key as the grid draws them, against one ORDER BY statement of the
    // server, with the copy off and in step.
    void copy_order_equals_server_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("filter_column"); // -1 none
        QTest::addColumn<QByteArray>("lower");
        QTest::addColumn<QByteArray>("upper");
        const QList<std::pair<const char *, int>> columns = {
            {"dattat0", 4}, {"timdiff01", 5}, {"timdiff12", 7}, {"timdiff23", 9}, {"timdiff34", 11},
            {"timthresholdT0", 13}, {"timthresholdT1", 14}, {"timthresholdT2", 15}, {"timthresholdT3", 16}};
        for (const auto &[name, column] : columns) {
            QTest::newRow(name) << column << -1 << QByteArray() << QByteArray();
            QTest::newRow((QByteArray(name) + ", timdiff01 in range").constData())
                << column << 5 << QByteArray("0:05:00") << QByteArray("10:00:00");
        }
        QTest::newRow("timdiff23, a threshold in range") << 9 << 14 << QByteArray("0:00:00") << QByteArray("2:00:00");
        QTest::newRow("key, timdiff12 in range") << 0 << 7 << QByteArray("0:00:00") << QByteArray("99999:59:59");
    }
    void copy_order_equals_server()
    {
        QFETCH(int, column);
        QFETCH(int, filter_column);
        QFETCH(QByteArray, lower);
        QFETCH(QByteArray, upper);
        if (!copy_fixture_ready) {
            QVERIFY(create_tat_database("t_copy"));
            // Keys with gaps; each column takes its values from odd lists at
            // its own pace, so that equal values, NULLs and malformed texts
            // meet every other value and straddle the pages.
            const QByteArray durations = "'0:05:00','0:05:00','1:00:00','10:00:00','9:00:00','100:00:00','',NULL,"
                                         "'bad','1:00','-1:00:00','0:540:00','99999:59:59','100000:00:01',"
                                         "'  2:00:00',' +3:00:00','1:60:00','0:00:00','00:05:00','838:59:59',"
                                         "'0:05:00',':',' 1:2:3'";
            const QByteArray stamps = "'2014-06-05 08:56:07','2014-06-05 08:56:07','2014-06-04 23:59:59',"
                                      "'2015-01-01 00:00:00','',NULL,'x','X','x ','2014-6-5 8:00',"
                                      "'2014-06-05 08:56:07','2014-06-05 08:56:08','9999-12-31 23:59:59'";
            const int n_durations = 23, n_stamps = 13;
            const auto pick_n = [&](const QByteArray &list, int n, int pace) {
                return "ELT(1 + (seq * " + QByteArray::number(pace) + " + seq DIV 7) % " + QByteArray::number(n) +
                       "," + list + ")";
            };
            QByteArray values = "seq * 2 + (seq % 3 = 0), LPAD(seq, 10, '0'), CONCAT('S', seq % 50), "
                                "CONCAT('T', seq % 6), " + pick_n(stamps, n_stamps, 5) + ", ";
            const int paces[8] = {3, 5, 7, 11, 13, 17, 19, 29};
            for (int k = 0; k < 4; ++k)
                values += pick_n(durations, n_durations, paces[k]) + ", '2014-06-05 09:00:00', ";
            values.chop(2); // after dattat4, the thresholds
            for (int k = 0; k < 4; ++k)
                values += ", " + pick_n(durations, n_durations, paces[4 + k]);
            QVERIFY(fixture_exec("INSERT INTO t_copy.hreqtest_tat SELECT " + values + " FROM seq_1_to_700"));
            copy_fixture_ready = true;
        }
        QVERIFY(connect_session("t_copy"));
        const table_descriptor &d = table(TABLE_HISTORIC);
        if (filter_column >= 0)
            set_column_range(TABLE_HISTORIC, filter_column, lower, upper, 1);
        for (int direction : {1, -1}) {
            const int key = (column + 1) * direction;
            // The server's own order, in one statement.
            QByteArray reference = "SELECT numhistoric, IFNULL(" + QByteArray(d.column_names[column]) +
                                   ", '') FROM hreqtest_tat" + sql_where(db_filter_condition(TABLE_HISTORIC)) +
                                   " ORDER BY ";
            if (column > 0)
                reference += sql_order_term(d, key, column) + ",";
            reference += direction < 0 ? "numhistoric DESC" : "numhistoric";
            QList<QByteArray> want;
            const auto keep = [](void *user, int, char **values) {
                static_cast<QList<QByteArray> *>(user)->append(QByteArray(values[0]) + "|" + values[1]);
                return 0;
            };
            QCOMPARE(db_execute(reference, keep, &want).outcome, db_outcome::done);
            QVERIFY(want.size() > 50);
            QCOMPARE(first_value("SELECT count(*) FROM hreqtest_tat"), QByteArray("700"));
            for (bool copy : {false, true}) {
                if (copy)
                    QVERIFY(fill_local_copy());
                else
                    local_copy_drop();
                set_sort_key(0);
                table_view_refresh(TABLE_HISTORIC);
                // As a header click: the count kept, the order asked for.
                set_sort_key(key);
                const uint32_t n = executed();
                const int count = table_view_refresh(TABLE_HISTORIC);
                // From the copy: no count or key statement.
                QCOMPARE(executed() - n, copy ? 0u : 1u);
                QCOMPARE(count, int(want.size()));
                // The copy holds the whole table's count too (the server's key
                // statement leaves the one taken last).
                const QString in_range = QString::number(want.size()) + QStringLiteral(" in range");
                if (filter_column < 0)
                    QCOMPARE(row_count_text(TABLE_HISTORIC), QString::number(want.size()));
                else if (copy)
                    QCOMPARE(row_count_text(TABLE_HISTORIC), QStringLiteral("700 (") + in_range + ")");
                else
                    QVERIFY2(row_count_text(TABLE_HISTORIC).contains(in_range), qPrintable(row_count_text(TABLE_HISTORIC)));
                QList<QByteArray> got;
                for (int r = 1; r <= count; ++r)
                    got << cell_text_loaded(1, TABLE_HISTORIC, r).toUtf8() + "|" +
                               cell_text_loaded(column + 1, TABLE_HISTORIC, r).toUtf8();
                for (int r = 0; r < count; ++r)
                    QCOMPARE(got[r], want[r]);
                // Read by key, a page at a time.
                QVERIFY(executed() - n <= uint32_t((count + PAGE_ROWS - 1) / PAGE_ROWS) + (copy ? 0 : 1));
                // Past the end: nothing.
                QVERIFY(cell_text_loaded(1, TABLE_HISTORIC, count + 1).isEmpty());
            }
        }
    }

    // What the copy cannot serve exactly is read from the server: a text
    // filter, a selection, a bound that is no duration, a copy dropped while
    // the order was computed. Rows and counts as the server's.
    void copy_falls_back_to_server_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("text filter") << QStringLiteral("text filter");
        QTest::newRow("selection") << QStringLiteral("selection");
        QTest::newRow("bound no duration") << QStringLiteral("bad bound");
        QTest::newRow("copy dropped meanwhile") << QStringLiteral("dropped");
        QTest::newRow("copy not in step") << QStringLiteral("not in step");
    }
    void copy_falls_back_to_server()
    {
        QFETCH(QString, what);
        QVERIFY(load_duration_rows());
        QVERIFY(fixture_exec("INSERT INTO t_dur.hreqtest_tat (numhistoric, codoid, codtest, timdiff01) SELECT seq, "
                             "LPAD(seq, 10, '0'), CONCAT('T', seq % 3), CONCAT('0:', LPAD(seq % 60, 2, '0'), ':00') "
                             "FROM seq_9_to_400"));
        QVERIFY(connect_session("t_dur"));
        if (what != "not in step")
            QVERIFY(fill_local_copy());
        QByteArray where;
        if (what == "text filter") {
            set_column_range(TABLE_HISTORIC, 3, "T1", "T1", 1);
            where = " WHERE codtest BETWEEN 'T1' AND 'T1'";
        } else if (what == "selection") {
            set_table_selection(TABLE_HISTORIC, "numhistoric BETWEEN 20 AND 300", QByteArray());
            where = " WHERE numhistoric BETWEEN 20 AND 300";
        } else if (what == "bad bound") {
            set_column_range(TABLE_HISTORIC, 5, "0:10:00", "ten hours", 1);
            where = " WHERE FALSE";
        }
        set_sort_key(-6);
        const auto restore = qScopeGuard([] {
            set_copy_order_delay_for_tests(0);
            clear_table_selection(TABLE_HISTORIC);
        });
        if (what == "dropped")
            set_copy_order_delay_for_tests(300);
        const uint32_t n = executed();
        const int count = table_view_refresh(TABLE_HISTORIC);
        // Counted by the server (its key statement), but for the drop, which
        // comes after the count.
        QCOMPARE(executed() - n, what == "dropped" ? 0u : 1u);
        if (what == "dropped") {
            QVERIFY(copy_order_running());
            local_copy_drop();
            QVERIFY(!copy_order_running());
        }
        QList<QByteArray> want;
        const auto keep = [](void *user, int, char **values) {
            static_cast<QList<QByteArray> *>(user)->append(QByteArray(values[0]));
            return 0;
        };
        QCOMPARE(db_execute("SELECT numhistoric FROM hreqtest_tat" + where + " ORDER BY " +
                                sql_duration_seconds("timdiff01") + " DESC, numhistoric DESC",
                            keep, &want).outcome, db_outcome::done);
        QCOMPARE(count, int(want.size()));
        for (int r = 1; r <= count; ++r)
            QCOMPARE(cell_text_loaded(1, TABLE_HISTORIC, r).toUtf8(), want[r - 1]);
    }

    // An order computed for a view or a copy that has moved on since is never
    // drawn: the sort changed, or the copy was brought in step with a record
    // that comes first, while the worker ran.
    void stale_copy_order_never_drawn_data()
    {
        QTest::addColumn<bool>("copy_changed");
        QTest::newRow("sort changed") << false;
        QTest::newRow("copy changed") << true;
    }
    void stale_copy_order_never_drawn()
    {
        QFETCH(bool, copy_changed);
        QVERIFY(load_duration_rows());
        QVERIFY(connect_session("t_dur"));
        QVERIFY(fill_local_copy());
        table_view_refresh(TABLE_HISTORIC);
        QStringList drawn; // row 1 as each arrival draws it
        set_page_arrived_hook([&drawn](int t) {
            if (t == TABLE_HISTORIC)
                drawn << cell_text(1, TABLE_HISTORIC, 1);
        });
        const auto restore = qScopeGuard([] {
            set_page_arrived_hook(nullptr);
            set_copy_order_delay_for_tests(0);
        });
        set_copy_order_delay_for_tests(300);
        set_sort_key(-6); // 100:00:00 first (key 3)
        QVERIFY(cell_text(1, TABLE_HISTORIC, 1).isNull()); // asked for, as a drawing does
        QTRY_VERIFY(copy_order_running());
        QString want;
        if (copy_changed) {
            QVERIFY(fixture_exec("INSERT INTO t_dur.hreqtest_tat (numhistoric, timdiff01) VALUES (9, '200:00:00')"));
            const uint64_t before = local_copy_generation();
            QVERIFY(bring_local_copy_in_step());
            QVERIFY(local_copy_generation() != before);
            want = QStringLiteral("9");
        } else {
            set_sort_key(6); // ascending: the records without a duration first, by key
            want = QStringLiteral("5");
        }
        set_copy_order_delay_for_tests(0);
        cell_text(1, TABLE_HISTORIC, 1); // asked for again, as the grid draws
        QVERIFY(wait_for_pages());
        QTest::qWait(400); // the first job's time is over
        QVERIFY(wait_for_pages());
        QCOMPARE(cell_text(1, TABLE_HISTORIC, 1), want);
        drawn.removeAll(QString());
        QVERIFY(!drawn.isEmpty());
        for (const QString &row : drawn)
            QCOMPARE(row, want);
    }

    // A slow order from the copy keeps the event loop going: a page asked for
    // by a drawing waits alone (no wait at all), a page read at once waits in
    // the event loop; a timer ticks meanwhile.
    void slow_copy_order_keeps_the_event_loop_data()
    {
        QTest::addColumn<bool>("at_once");
        QTest::newRow("drawing's request") << false;
        QTest::newRow("read at once") << true;
    }
    void slow_copy_order_keeps_the_event_loop()
    {
        QFETCH(bool, at_once);
        QVERIFY(load_duration_rows());
        QVERIFY(connect_session("t_dur"));
        QVERIFY(fill_local_copy());
        table_view_refresh(TABLE_HISTORIC);
        int ticks = 0;
        QTimer timer;
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
        timer.start();
        set_copy_order_delay_for_tests(500);
        const auto restore = qScopeGuard([] { set_copy_order_delay_for_tests(0); });
        set_sort_key(6);
        QString first;
        if (at_once) {
            first = cell_text_loaded(1, TABLE_HISTORIC, 1);
        } else {
            QVERIFY(cell_text(1, TABLE_HISTORIC, 1).isNull());
            QTRY_VERIFY(copy_order_running());
            const int before = ticks;
            QTRY_VERIFY(ticks >= before + 10); // while the worker runs
            QVERIFY(copy_order_running());
            QVERIFY(page_request_pending(TABLE_HISTORIC));
            QVERIFY(wait_for_pages());
            first = cell_text(1, TABLE_HISTORIC, 1);
        }
        set_copy_order_delay_for_tests(0);
        QCOMPARE(first, QStringLiteral("5"));
        QVERIFY(ticks >= 10);
    }

    // The server's reading of durations matches the program's rule.
    void sql_duration_matches_program_data()
    {
        QTest::addColumn<QByteArray>("sql_mode");
        QTest::newRow("strict") << QByteArray("STRICT_ALL_TABLES,TRADITIONAL");
        QTest::newRow("no backslash escapes") << QByteArray("NO_BACKSLASH_ESCAPES");
    }
    void sql_duration_matches_program()
    {
        // The texts below, then those of the duration fuzz corpus.
        const QList<QByteArray> texts = QList<QByteArray>{
            "0:05:07", "25:00:00", "100:00:00", "10:00:00", "9:00:00", " 5:+5:05x", "-1:30:00", "\t7:00:00",
            "05x:1:1", "1e3:0:0", "0.9:0:0", "+-5:0:0", "- 5:0:0", "abc:def:ghi", "::", "", ":", "1:2",
            "1:2:3:4", "\xc3\xa9:1:1", "838:59:59", "1000:00:00", "99999999999999999999:00:00",
            "-99999999999999999999:0:0", "9223372036854775807:59:59", "2562047788015215:0:0",
            "640511947003803:0:0", "0:38430716820228232:0", "18446744073709551615:0:0", " \t +12abc:7:8",
            "\n5:0:0", "5 :0 :0 ", "\x0b" "5:0:0", "1:\f" "2:3", "1:2:3\r", "1:2:3\n", "99999999999999:0:0",
            "999999999999999:0:0", "vf:1:1", "\\5:1:1", "12345678901234567890123456789012345678901234567890:1:1",
            // Negative, absurd and non-numeric texts, and the edges of the fast path.
            "-1:00:00", "0:-1:00", "1:-5:00", "0:0:-1", "-0:00:00", "-0:-0:-0", "100000:00:00", "100000:00:01",
            "99999:59:60", "0:6000000:00", "0:0:360000000", "0:0:360000001", "360000001:0:0", "1:00:00 ",
            "1:00:00.5", "1:60:00", "838:59:59", "839:00:00", "08:11:11", "8:11:11", "0:00:00", "1 1:02:03",
            "+1:00:00", "1:0x:00", "1:00:0a", "x", "1::", ":0:0", "0:0:", " : : ", "1:2:3\t", "\t1:\t2:\t3",
            "00000000000000000000000000000000000000000000000000000000000000000000000001:0:0",
            "-99999999999999999999999999999999999999999999999999999999999999999999999999:0:0",
            "99999999999999999999999999999999999999999999999999999999999999999999999999:0:0",
            "12:34:56", "0:05:07", "1:2:3", "1:00:00\n",
            // The edges of the common form and of the digit-only sums: non-ASCII
            // and fullwidth digits, a field too short, minutes or seconds of 60,
            // five-digit hours, blanks and signs read by the whole rule.
            "1:0a:00", "1:00:0", " 1:00:00", "\xd9\xa1:\xd9\xa0\xd9\xa0:\xd9\xa0\xd9\xa0",
            "\xef\xbc\x91:\xef\xbc\x90\xef\xbc\x90:\xef\xbc\x90\xef\xbc\x90", "99:59:59", "0:60:00",
            "0:00:60", "99999:59:59", "99999:59:60", "99999:60:00", "00099999:59:59", "123456:0:0", "12345:5:7",
            "1:5:7", "861:06:40", " +861:06:40", "\t+1:\t+2: +3", "1.5:00:00", "1:00.5:00", "1:00:00.0",
            "+99999:59:59", "0:5999999:60", " 0000000000000000000000000000000000000000000000000000000000000000000001:0:0"}
            + fuzz_corpus_durations();
        QVERIFY(fixture_exec("DROP TABLE IF EXISTS t_rows.dur_texts;"
                             "CREATE TABLE t_rows.dur_texts (id INT PRIMARY KEY, v VARCHAR(1000))"));
        QList<QList<QByteArray>> rows;
        for (int i = 0; i < texts.size(); ++i)
            rows << QList<QByteArray>{QByteArray::number(i), texts[i]};
        QVERIFY(insert_rows("t_rows", "dur_texts", rows));
        QFETCH(QByteArray, sql_mode);
        QCOMPARE(db_execute("SET SESSION sql_mode='" + sql_mode + "'", nullptr, nullptr).outcome, db_outcome::done);
        struct result {
            QList<QByteArray> values;
        } got;
        const auto keep = [](void *user, int, char **values) {
            static_cast<result *>(user)->values << QByteArray(values[0]) + "|" + QByteArray(values[1]);
            return 0;
        };
        QCOMPARE(db_execute("SELECT id, IFNULL(" + sql_duration_seconds("v") +
                                ", 'none') FROM dur_texts ORDER BY id",
                            keep, &got).outcome, db_outcome::done);
        QCOMPARE(got.values.size(), texts.size());
        for (int i = 0; i < texts.size(); ++i) {
            int64_t seconds = 0;
            const QByteArray want = QByteArray::number(i) + "|" +
                                    (duration_seconds(texts[i], &seconds) ? QByteArray::number(seconds) : "none");
            QCOMPARE(got.values[i], want);
        }
    }

    void sql_duration_on_time_columns()
    {
        QVERIFY(fixture_exec("DROP TABLE IF EXISTS t_rows.dur_times;"
                             "CREATE TABLE t_rows.dur_times (id INT PRIMARY KEY, v TIME, w VARCHAR(20) CHARACTER SET latin1);"
                             "INSERT INTO t_rows.dur_times VALUES (1, '100:00:00', '100:00:00'),"
                             "(2, '838:59:59', '838:59:59'), (3, '-10:30:00', '-10:30:00'),"
                             "(4, '0:05:07', '0:05:07'), (5, NULL, NULL)"));
        QList<QByteArray> got;
        const auto keep = [](void *user, int, char **values) {
            static_cast<QList<QByteArray> *>(user)->append(QByteArray(values[0]));
            return 0;
        };
        QCOMPARE(db_execute("SELECT IFNULL(" + sql_duration_seconds("v") + ", 'none') FROM dur_times ORDER BY id",
                            keep, &got).outcome, db_outcome::done);
        // A negative duration is malformed, as in the program's rule.
        QCOMPARE(got, (QList<QByteArray>{"360000", "3020399", "none", "307", "none"}));
        // A column in another character set reads the same.
        got.clear();
        QCOMPARE(db_execute("SELECT IFNULL(" + sql_duration_seconds("w") + ", 'none') FROM dur_times ORDER BY id",
                            keep, &got).outcome, db_outcome::done);
        QCOMPARE(got, (QList<QByteArray>{"360000", "3020399", "none", "307", "none"}));
    }
};

QUORVEL_TEST_MAIN(TestRowCache)
#include "test_rowcache.moc"
