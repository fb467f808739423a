#pragma once
// The one database session: connect, close, and every statement with its row
// callback, counters and the database error prompt.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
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

// Whether the session can run statements: connected; lost (a lost connection
// was answered with Ignore: closed until the user connects again); or not
// connected (at start, after a disconnect or a failed connect).
enum : int { CONNECTION_NONE = 0, CONNECTION_OPEN = 1, CONNECTION_LOST = 2 };

struct db_session_t {
    int open = 0;
    int state = CONNECTION_NONE;
    int tls = TLS_PREFERRED; // the mode of the open connection
    QByteArray server;       // the server text of the last connection made
    MYSQL mysql{};
    uint32_t statements_executed = 0;
    uint32_t statement_errors = 0;
    uint32_t statements_ignored = 0; // failures answered with Ignore at the prompt
    // Rows arrive as the server sends them: the total is unknown (0) until the
    // result has been read to its end, then it is the number of rows read.
    uint64_t result_row_count = 0;
    uint64_t current_row_index = 0;
    uint64_t rows_read = 0; // rows of the current result read so far
    // During a row callback: the byte length of each value as the server sent
    // it (a value may hold zero bytes); null otherwise.
    const unsigned long *row_lengths = nullptr;
    QString last_error_text;
    // Why the last statement that failed, was ignored or was cancelled did not
    // complete: the client library's text, or "Cancelled".
    QString last_failure_text;
};
db_session_t &db_session();

// 0 done; -1 nothing open (nothing sent) or an unknown prompt answer; -2 no
// result set although there is a callback; -3 result not read to its end;
// -4 cancelled by the user; -5 no memory for the statement copy; -6 another
// statement is running (nothing sent); -7 started from a paint and given up
// after 0.3 s (the caller reads again after the paint).
// The statement runs without blocking the window: while it waits for the
// server, repaints go on, user input is swallowed and Escape or "Cancel"
// cancels it (db_cancel). Started from inside a paint, it waits without
// running the event loop, at most 0.3 s: then its connection is cut (the next
// statement reconnects) and it returns DB_LEFT without a prompt.
// Every result is read row by row as it arrives (nothing of it is kept).
int db_execute(const QByteArray &statement, row_callback callback, void *user_data);
// What a caller can take on itself, beside the designed prompt.
struct db_execute_options {
    // Can drop the rows it was handed: when the user answers Retry to a
    // failure that came after rows had arrived, restart() is called (the
    // caller discards them) and the statement runs again from the start.
    // Without it, that Retry ends the statement with -3.
    std::function<void()> restart;
    // Server errors (by number) the caller explains itself: no prompt, the
    // statement returns DB_EXPLAINED with the text in last_failure_text.
    std::function<bool(unsigned error)> explains;
};
int db_execute(const QByteArray &statement, row_callback callback, void *user_data,
               const db_execute_options &options);
// The server's error numbers of a table or column that is not there.
enum : unsigned { DB_NO_SUCH_TABLE = 1146, DB_NO_SUCH_COLUMN = 1054 };
// The last failure's server error number (0 when none or not a server error).
unsigned db_failure_error();
enum : int { DB_CANCELLED = -4, DB_BUSY = -6, DB_LEFT = -7, DB_EXPLAINED = -8 };
// True when the last statement was given up by the paint that started it.
bool db_statement_left();
// True when the last statement (or connect) was ended by the user's cancel.
bool db_statement_cancelled();
// True while a statement (or a connect) waits for the server.
bool db_busy();
// Stops the running statement: KILL QUERY on a second short-lived connection,
// or, when that cannot get in at once, a shutdown of the session's socket
// (the session then reconnects for its next statement). No-op when idle.
void db_cancel();
// A statement read ahead while the window goes on (the order of a sorted view
// once its first page is shown): its rows reach the callback from the event
// loop as they arrive, a few milliseconds of them at a time, and done(code)
// says how it ended: 0 read to its end, DB_CANCELLED stopped, another code
// failed (nothing is prompted; the owner reads it again in the foreground if
// it still needs it). One at a time; db_execute and db_close stop it first,
// since what it reads was only ahead of need. False (done is not called) when
// nothing is open, no event loop exists or a statement runs.
using background_done = std::function<void(int code)>;
bool db_background_start(const QByteArray &statement, row_callback callback, void *user_data,
                         background_done done);
bool db_background_running();
// Reads the rest of the running background statement as db_execute waits
// (repaints, the waiting display, Escape or "Cancel"); done is called before
// it returns. The code done got (DB_CANCELLED when the user cancelled); 0 when
// none runs.
int db_background_finish();
// Stops it: KILL QUERY, then the rest drained and dropped (done gets
// DB_CANCELLED). No-op when none runs.
void db_background_stop();
// Why a statement did not complete, for the screens: the text of db_execute's
// code, or the last failure's reason (also after Ignore, which returns 0).
QString db_failure_text(int code);
// Connection state for the screens: CONNECTION_OPEN, _LOST or _NONE.
int db_connection_state();
// A client error that means the connection is gone (2002, 2003, 2006, 2013,
// 2055 and kin).
bool db_connection_error(unsigned error_number);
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
