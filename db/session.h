#pragma once
// The one database session: connect, close, and every statement with its row
// callback, counters and the database error prompt.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <mysql.h>

// Receives each result row: user data, column count, values (fresh copies,
// never null; NULL arrives as ""). The result is not looked at.
using row_callback = int (*)(void *user_data, int column_count, char **values);

struct db_session_t {
    int open = 0;
    MYSQL mysql{};
    uint32_t statements_executed = 0;
    uint32_t statement_errors = 0;
    uint32_t statements_ignored = 0; // failures answered with Ignore at the prompt
    uint64_t result_row_count = 0;
    uint64_t current_row_index = 0;
    QString last_error_text;
};
db_session_t &db_session();

// 0 done; -1 nothing open (nothing sent) or an unknown prompt answer; -2 no
// result set although there is a callback; -3 result not read to its end;
// -5 no memory for the statement copy.
int db_execute(const QByteArray &statement, row_callback callback, void *user_data);
// A server text taken apart: host (empty: the library's default, the local
// socket), TCP port (0: the default) and socket path.
struct server_address {
    QByteArray host;
    unsigned port = 0;
    QByteArray socket;
};
// "host", "host:port", "[IPv6]:port", "[IPv6]" or an absolute socket path
// (starts with '/'). A port is 1 to 65535, digits only. Anything unreadable is
// taken whole as the host name.
server_address parse_server(const QByteArray &server);

// server: host name or address, "host:port", "[IPv6]:port" or an absolute
// socket path. 0 connected, -1 client object not initialised, -2 refused
// (reason in last_error_text).
int db_connect(const QByteArray &server, const QByteArray &database, const QByteArray &user,
               const QByteArray &password);
int db_close();
// Called by db_close before the connection goes (every time, open or not), in
// the order registered: holders of rows read through the session drop them.
using close_listener = void (*)();
void db_add_close_listener(close_listener listener);
int db_is_open();
void db_begin_transaction();
void db_commit_transaction();
QString db_statements_text();
QString db_errors_text();
QString last_error_text();

// The client library's escaping of a string literal's contents for the
// connection (no quotes added). Without a connection, a conservative escape.
QByteArray db_escape(const QByteArray &text);
