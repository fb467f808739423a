#pragma once
// Shared test set-up: a private settings folder, the offscreen platform, and
// direct access to the private MariaDB server that ./run-tests starts.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QtTest>

// Points XDG_CONFIG_HOME at a fresh temporary folder (kept for the process) and
// the session bus nowhere (no desktop keyring), and selects the offscreen
// platform unless one is set. Call before QApplication.
void prepare_test_environment();

// True when the test server is reachable (env QUORVEL_TEST_SOCKET).
bool test_server_available();
// The server text for db_connect: the socket path of the test server.
QByteArray test_server();
// Runs statements on a separate root connection (not through the session, so
// the session's counters stay untouched). Fails the test on error.
bool fixture_exec(const QByteArray &sql);
// Creates (drops first) the database `name` with the two TAT tables from
// fixtures/schema.sql.
bool create_tat_database(const QByteArray &name);
// Connects the session as root to database `name` on the test server.
bool connect_session(const QByteArray &name);
// Inserts rows: each row is the list of values in table column order; an
// empty QByteArray() (null) inserts SQL NULL.
bool insert_rows(const QByteArray &database, const QByteArray &table, const QList<QList<QByteArray>> &rows);

// Opening of a database test (in initTestCase): skips without the test
// server, creates the database `name` afresh and connects the session to it.
#define QUORVEL_OPEN_TEST_DATABASE(name)                                                           \
    do {                                                                                           \
        if (!test_server_available())                                                              \
            QSKIP("no test server (QUORVEL_TEST_SOCKET)");                                         \
        QVERIFY(create_tat_database(name));                                                        \
        QVERIFY(connect_session(name));                                                            \
    } while (false)

// Main for a Qt Test class with QApplication and the environment above.
#define QUORVEL_TEST_MAIN(TestObject)                                                              \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        prepare_test_environment();                                                                \
        QApplication app(argc, argv);                                                              \
        app.setOrganizationName(QStringLiteral("wquorvel"));                                       \
        app.setApplicationName(QStringLiteral("quorvel"));                                         \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
