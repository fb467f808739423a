// Quorvel started as `main` starts it on odd tables: the finished tests lack
// a column and hold a value of a megabyte, the tests in progress are not
// there. The screens say so, every value stays under its own header, and the
// export keeps the whole value.
#include "tests/scenarios/scenario.h"

#include "gridview/gridctrl.h"

#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

namespace {
const QByteArray DATABASE = "quorvel_scenario_odd";
const QByteArray USER = "scenario_odd";
const QByteArray PASSWORD = "odd-reader-1";
} // namespace

// initTestCase prepares the tables before the window starts and leaves the big value in huge,
// which odd_tables later looks for in the exported file.
class TestOddTables : public QObject {
    Q_OBJECT
    QByteArray huge;

private slots:
    void initTestCase()
    {
        if (!test_server_available())
            QSKIP("no test server (QUORVEL_TEST_SOCKET)");
        QVERIFY(create_tat_database(DATABASE));
        // A megabyte exceeds the 65,535 bytes of a TEXT column, so the type is widened before the
        // rows go in.
        QVERIFY(fixture_exec("ALTER TABLE " + DATABASE + ".hreqtest_tat MODIFY codtest MEDIUMTEXT NOT NULL"));
        // The running number makes successive pieces differ, so a lost or repeated stretch would
        // change the value. The last piece may overshoot, hence the cut to exactly 1,048,576
        // bytes.
        for (int i = 0; huge.size() < (1 << 20); ++i)
            huge += "Wkq7Lmzi" + QByteArray::number(i);
        huge.truncate(1 << 20);
        // One value for each of the 17 columns, in table order; timdiff12 is the eighth, 0:20:00.
        const QList<QByteArray> row{"1", "O1", "S1", "GLU", "2014-06-05 08:00:00", "0:10:00",
                                    "2014-06-05 08:10:00", "0:20:00", "2014-06-05 08:30:00", "0:30:00",
                                    "2014-06-05 09:00:00", "0:40:00", "2014-06-05 09:40:00",
                                    "1:00:00", "1:00:00", "1:00:00", "1:00:00"};
        QList<QByteArray> odd = row;
        odd[0] = "2";
        odd[3] = huge;
        QVERIFY(insert_rows(DATABASE, "hreqtest_tat", {row, odd}));
        QVERIFY(scenario::create_reader(DATABASE, USER, PASSWORD));
        QVERIFY(scenario::write_settings(DATABASE, USER, PASSWORD));
        // Dropped only after the insert, since the rows above still carry a value for this column.
        // It sits mid-table, so reading the rest by position would shift every later value one
        // place left.
        QVERIFY(fixture_exec("ALTER TABLE " + DATABASE + ".hreqtest_tat DROP COLUMN timdiff12"));
        QVERIFY(fixture_exec("RENAME TABLE " + DATABASE + ".reqtest_tat TO " + DATABASE + ".reqtest_old"));
    }

    void odd_tables()
    {
        // A fresh directory means the wait for the file below cannot be met by a leftover export.
        const QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("finished.csv"));
        const QByteArray expected_huge = huge;
        scenario::run([&] {
            QVERIFY(scenario::connect());
            // A missing table is not an empty one.
            const QString gone = QStringLiteral("Table reqtest_tat does not exist on ") + QString::fromUtf8(test_server());
            QVERIFY2(scenario::texts().contains(gone), qPrintable(scenario::texts().join('|')));

            QVERIFY(scenario::click_text(QStringLiteral("Hreqtest (raw datas)")));
            QVERIFY(scenario::wait_until([] { return scenario::grid() && scenario::cell(2, 2) == QStringLiteral("O1"); }));
            QVERIFY(scenario::wait_until([] {
                return !scenario::text_containing(QStringLiteral("Column timdiff12 is missing from hreqtest_tat")).isEmpty();
            }));
            // Grid columns keep their numbers despite the gap: 8 stays empty. Were the values
            // shifted, 8 would show 08:30:00 and 17 would have nothing left to show.
            for (int r : {1, 2}) {
                QCOMPARE(scenario::cell(r, 8), QString());                                  // timdiff12
                QCOMPARE(scenario::cell(r, 9), QStringLiteral("2014-06-05 08:30:00"));      // dattat2
                QCOMPARE(scenario::cell(r, 17), QStringLiteral("1:00:00"));                 // timthresholdT3
            }
            QCOMPARE(scenario::cell(2, 4).size(), qsizetype(1 << 20));

            // The export writes the whole value.
            scenario::on_next_dialog([&](QWidget *dialog) {
                // Queued before Ctrl+S, so the answer is ready when the file dialog opens.
                auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
                QVERIFY(name);
                scenario::type_into(name, path);
                QTest::keyClick(name, Qt::Key_Return);
            });
            QVERIFY(scenario::click_cell(1, 2));
            scenario::key(Qt::Key_S, Qt::ControlModifier);
            QVERIFY(scenario::wait_until([&] { return QFile::exists(path); }));
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            // The header and two records; huge holds only letters and digits, so it adds no line
            // break and needs no quotes between its commas.
            QCOMPARE(bytes.count("\r\n"), qsizetype(3));
            QVERIFY(bytes.contains("," + expected_huge + ","));

        });
    }
};

QUORVEL_TEST_MAIN(TestOddTables)
#include "test_odd_tables.moc"
