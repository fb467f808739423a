/*
 * Prepares databases for tests over one root connection that is separate from the session the
 * tested code uses. The connection opens on first need through the socket named in the environment
 * and is then shared by the fixture calls. A test typically creates its database, inserts rows and
 * connects the session to it. Where pages are loaded in the background, it then runs the event
 * loop until no request is pending.
 */
#include "tests/support/testsupport.h"

#include "db/rowcache.h"
#include "db/session.h"
#include "kit/painting.h"

#include <QFile>
#include <QProcessEnvironment>
#include <mysql.h>

namespace {
// A statement started while a paint runs stops every test that uses the
// database, as it stops a debug build.
[[maybe_unused]] const bool paint_check_fatal = (set_paint_check_fatal(true), true);

// Only a successful connection is remembered, so a failed attempt is repeated by the next call.
// Null means no socket is set or the server refused.
MYSQL *fixture_connection()
{
    static MYSQL *conn = nullptr;
    if (conn)
        return conn;
    const QByteArray socket = qgetenv("QUORVEL_TEST_SOCKET");
    if (socket.isEmpty())
        return nullptr;
    MYSQL *m = mysql_init(nullptr);
    if (!m)
        return nullptr;
    mysql_options(m, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    // A null argument switches LOAD DATA LOCAL on for this connection.
    mysql_options(m, MYSQL_OPT_LOCAL_INFILE, nullptr);
    if (!mysql_real_connect(m, nullptr, "root", nullptr, nullptr, 0, socket.constData(),
                            CLIENT_MULTI_STATEMENTS)) {
        qWarning("fixture connection: %s", mysql_error(m));
        mysql_close(m);
        return nullptr;
    }
    conn = m;
    return conn;
}
} // namespace

bool test_server_available()
{
    return fixture_connection() != nullptr;
}

QByteArray test_server()
{
    return qgetenv("QUORVEL_TEST_SOCKET");
}

bool fixture_exec(const QByteArray &sql)
{
    MYSQL *m = fixture_connection();
    if (!m) {
        qWarning("no test server (QUORVEL_TEST_SOCKET)");
        return false;
    }
    // This reports a failure of the first statement only; later ones surface while the results are
    // drained.
    if (mysql_real_query(m, sql.constData(), sql.size()) != 0) {
        qWarning("fixture statement failed: %s\n%s", mysql_error(m), sql.left(400).constData());
        return false;
    }
    // Drain every result of a multi-statement text.
    do {
        if (MYSQL_RES *res = mysql_store_result(m))
            mysql_free_result(res);
    } while (mysql_next_result(m) == 0);
    // mysql_next_result() is nonzero at the end as well as on an error. Statements before the
    // failing one have already taken effect.
    if (mysql_errno(m) != 0) {
        qWarning("fixture statement failed: %s", mysql_error(m));
        return false;
    }
    return true;
}

bool create_tat_database(const QByteArray &name)
{
    QFile schema(QStringLiteral(QUORVEL_FIXTURES "/schema.sql"));
    if (!schema.open(QIODevice::ReadOnly))
        return false;
    // USE makes the new database the shared connection's default, so the schema's unqualified
    // names land in it.
    const QByteArray sql = "DROP DATABASE IF EXISTS `" + name + "`; CREATE DATABASE `" + name +
                           "` CHARACTER SET utf8mb4; USE `" + name + "`; " + schema.readAll();
    return fixture_exec(sql);
}

bool connect_session(const QByteArray &name)
{
    if (db_is_open())
        db_close();
    if (db_connect(test_server(), name, "root", "") == 0)
        return true;
    qWarning("cannot connect to %s: %s", name.constData(), qPrintable(last_error_text()));
    return false;
}

bool insert_rows(const QByteArray &database, const QByteArray &table, const QList<QList<QByteArray>> &rows)
{
    MYSQL *m = fixture_connection();
    if (!m)
        return false;
    // VALUES with no rows would be a syntax error; nothing to insert counts as success.
    if (rows.isEmpty())
        return true;
    // Without a column list, each row must give a value for every column in table order.
    QByteArray sql = "INSERT INTO `" + database + "`.`" + table + "` VALUES ";
    for (int r = 0; r < rows.size(); ++r) {
        if (r)
            sql += ',';
        sql += '(';
        for (int c = 0; c < rows[r].size(); ++c) {
            if (c)
                sql += ',';
            const QByteArray &v = rows[r][c];
            // A null QByteArray becomes NULL, while an empty but non-null one becomes ''.
            if (v.isNull()) {
                sql += "NULL";
            } else {
                // Escaping can double each byte and adds a terminator: the 3 bytes O'B reserve 7,
                // use 4, and are cut to those 4.
                QByteArray escaped(v.size() * 2 + 1, '\0');
                const unsigned long n = mysql_real_escape_string(m, escaped.data(), v.constData(), v.size());
                escaped.resize(int(n));
                sql += '\'' + escaped + '\'';
            }
        }
        sql += ')';
    }
    return fixture_exec(sql);
}

bool wait_for_pages(int timeout_ms)
{
    QDeadlineTimer deadline(timeout_ms);
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (!page_request_pending(TABLE_HISTORIC) && !page_request_pending(TABLE_CURRENT)) {
            QCoreApplication::processEvents(); // the grid drawn with them
            // Handling those events may have requested further pages, so both tables are checked
            // again before reporting success.
            if (!page_request_pending(TABLE_HISTORIC) && !page_request_pending(TABLE_CURRENT))
                return true;
        }
        // Tested after the pages, so even a zero timeout gets one full pass.
        if (deadline.hasExpired())
            return false;
        QTest::qWait(5);
    }
}
