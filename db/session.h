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

// How the session encrypts its connection (setting "tls").
enum : int {
    TLS_PREFERRED = 0, // encrypt whenever the server offers it
    TLS_REQUIRED = 1,  // refuse an unencrypted connection
    TLS_VERIFY = 2,    // required, and the server's certificate and name checked against tls_ca
};

// Connection options, set before connecting. Timeouts are in seconds; the
// connect timeout also bounds every automatic reconnection.
struct db_connect_options {
    unsigned connect_timeout = 10;
    unsigned read_timeout = 60;  // each wait for the server's answer
    unsigned write_timeout = 60; // each wait to send to the server
    int tls = TLS_PREFERRED;
    QByteArray tls_ca; // CA file or folder for TLS_VERIFY; empty: the system's CAs
};

struct db_session_t {
    int open = 0;
    int tls = TLS_PREFERRED; // the mode of the open connection
    MYSQL mysql{};
    uint32_t statements_executed = 0;
    uint32_t statement_errors = 0;
    uint32_t statements_ignored = 0; // failures answered with Ignore at the prompt
    uint64_t result_row_count = 0;
    uint64_t current_row_index = 0;
    QString last_error_text;
};
db_session_t &db_session();

enum : int {
    DB_STORE = 0,  // the whole result is taken before the first row is delivered
    DB_STREAM = 1, // rows are delivered as they arrive (large results)
};
// 0 done; -1 nothing open (nothing sent) or an unknown prompt answer; -2 no
// result set although there is a callback; -3 result not read to its end;
// -5 no memory for the statement copy.
int db_execute(const QByteArray &statement, row_callback callback, void *user_data, int mode = DB_STORE);
// server: host name or address, "host:port", "[IPv6]:port" or an absolute
// socket path. 0 connected, -1 client object not initialised, -2 refused
// (reason in last_error_text).
int db_connect(const QByteArray &server, const QByteArray &database, const QByteArray &user,
               const QByteArray &password, const db_connect_options &options = db_connect_options());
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

// The TLS mode named by a "tls" setting text ("preferred", "required",
// "verify"; case and surrounding blanks ignored), or -1 for any other text.
int db_tls_mode(const QString &text);
// Whether the open connection is encrypted, with its protocol version
// (e.g. "TLSv1.3") and cipher; false and empty texts when nothing is open.
bool db_encryption(QString *version = nullptr, QString *cipher = nullptr);
// State line text: "Encrypted (TLS 1.3)", "Not encrypted", or empty when
// nothing is open.
QString db_encryption_text();

// The client library's escaping of a string literal's contents for the
// connection (no quotes added). Without a connection, a conservative escape.
QByteArray db_escape(const QByteArray &text);
