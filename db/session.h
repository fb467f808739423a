#pragma once
// The one database session: connect, close, and every statement with its row
// callback, its result and counters; the failure prompt and the waiting
// display are installed from above.
#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

// Receives each result row: user data, column count, values (fresh copies,
// never null; NULL arrives as ""). The result is not looked at.
using row_callback = int (*)(void *user_data, int column_count, char **values);

// How the session encrypts its connection (setting "tls").
enum : int {
    TLS_PREFERRED = 0, // encrypt whenever the server offers it
    TLS_REQUIRED = 1,  // refuse an unencrypted connection
    TLS_VERIFY = 2,    // required, and the server's certificate and name checked against tls_ca
};

// Whether the client protocol is compressed (setting "compress").
enum : int {
    COMPRESS_AUTO = 0, // on unless the server is a local socket or loopback
    COMPRESS_ON = 1,
    COMPRESS_OFF = 2,
};

// Connection options, set before connecting. Timeouts are in seconds; the
// connect timeout also bounds every automatic reconnection.
struct db_connect_options {
    unsigned connect_timeout = 10;
    unsigned read_timeout = 60;  // each wait for the server's answer
    unsigned write_timeout = 60; // each wait to send to the server
    int tls = TLS_PREFERRED;
    QByteArray tls_ca; // CA file or folder for TLS_VERIFY; empty: the system's CAs
    // While connected and idle, the connection is checked this often (s) with
    // a ping; 0: never. Only where an event loop runs (the window).
    unsigned keepalive = 30;
    int compress = COMPRESS_AUTO;
};

// Whether the session can run statements: connected; lost (a lost connection
// was answered with Ignore: closed until the user connects again); or not
// connected (at start, after a disconnect or a failed connect).
enum : int { CONNECTION_NONE = 0, CONNECTION_OPEN = 1, CONNECTION_LOST = 2 };

struct db_session_t {
    int open = 0;
    int state = CONNECTION_NONE;
    int tls = TLS_PREFERRED; // the mode of the open connection
    QByteArray server;       // the server in use (one of the list given)
    // The server in use is a replica: how far behind ("Replica, 3 s
    // behind"); empty when it is not or its status cannot be read.
    QString replica_text;
    // The same as figures: a replica's status was read; its lag is known (it
    // replicates) and how many seconds it is.
    bool replica = false;
    bool replicating = false;
    qint64 replica_seconds = 0;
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
    // The error number of the last statement that failed without a prompt
    // (0 when none or not a server error); reset by each statement.
    unsigned last_failure_error = 0;
};
db_session_t &db_session();
// The server's id of the session's connection (its thread id); 0 when none.
unsigned long db_connection_id();

// How a statement ended. done: read to its end; ignored: it failed and the
// user answered Ignore at the prompt; cancelled: the user cancelled it;
// busy: another statement was running (nothing sent); failed: the server or
// the client library refused it (or rows did not fit in memory); lost: the
// connection is gone (the session is closed until the user connects again
// when Ignore was answered or no prompt is installed).
enum class db_outcome { done, ignored, cancelled, busy, failed, lost };
struct db_result {
    db_outcome outcome = db_outcome::done;
    QString reason;     // why it did not complete (the library's text, "Cancelled", ...); empty when done
    unsigned error = 0; // the server's or client library's error number; 0 when none
    bool done() const { return outcome == db_outcome::done; }
};

// The answer to a failed statement.
enum class db_answer { abort, retry, ignore };
// Asked when a statement fails (not for a cancel, a busy session or a failure
// after rows were handed over that is no lost connection), with the failure
// (outcome failed or lost). Retry sends the statement again; Ignore ends it as
// ignored (lost, with the session closed, for a lost connection); Abort ends
// it as failed (the window's prompt ends the program instead of answering
// Abort). Installed from above; without it a statement fails at once.
using db_failure_prompt = std::function<db_answer(const db_result &failure)>;
void db_set_failure_prompt(db_failure_prompt prompt);

// The window's side of a statement's wait (the waiting display), installed
// from above: made when a statement starts waiting in the event loop and
// destroyed when it ends; cancel asks for db_cancel. suspend and resume
// bracket the failure prompt.
class db_wait_view {
public:
    virtual ~db_wait_view() = default;
    virtual void suspend() {}
    virtual void resume() {}
};
using db_wait_view_factory = std::function<std::unique_ptr<db_wait_view>(std::function<void()> cancel)>;
void db_set_wait_view(db_wait_view_factory factory);

// The statement runs without blocking the window: while it waits for the
// server, repaints go on, user input is swallowed and Escape or "Cancel"
// cancels it (db_cancel). A paint never starts one (a debug build stops).
// Every result is read row by row as it arrives (nothing of it is kept).
db_result db_execute(const QByteArray &statement, row_callback callback, void *user_data);
// What a caller can take on itself, beside the failure prompt.
struct db_execute_options {
    // Can drop the rows it was handed: when the user answers Retry to a
    // failure that came after rows had arrived, restart() is called (the
    // caller discards them) and the statement runs again from the start.
    // Without it, that Retry ends the statement as failed.
    std::function<void()> restart;
    // Server errors (by number) the caller explains itself: no prompt, the
    // statement ends as failed with that error and the server's text.
    std::function<bool(unsigned error)> explains;
};
db_result db_execute(const QByteArray &statement, row_callback callback, void *user_data,
                     const db_execute_options &options);
// The server's error numbers of a table or column that is not there.
enum : unsigned { DB_NO_SUCH_TABLE = 1146, DB_NO_SUCH_COLUMN = 1054 };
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
// loop as they arrive, a few milliseconds of them at a time, and done(result)
// says how it ended: done, cancelled (stopped), or failed/lost (nothing is
// prompted; the owner reads it again in the foreground if it still needs
// it). One at a time; db_execute and db_close stop it first, since what it
// reads was only ahead of need. False (done is not called) when nothing is
// open, no event loop exists or a statement runs.
using background_done = std::function<void(const db_result &result)>;
bool db_background_start(const QByteArray &statement, row_callback callback, void *user_data,
                         background_done done);
bool db_background_running();
// Reads the rest of the running background statement as db_execute waits
// (repaints, the waiting display, Escape or "Cancel"); done is called before
// it returns. The result done got (cancelled when the user cancelled); done
// when none runs.
db_result db_background_finish();
// Stops it: KILL QUERY, then the rest drained and dropped (done gets
// cancelled). No-op when none runs.
void db_background_stop();
// Connection state for the screens: CONNECTION_OPEN, _LOST or _NONE. Lost
// also while open when the keepalive check failed (until a statement opens it
// again).
int db_connection_state();
// Called when the connection state changes without a statement (the
// keepalive check), so that the screens show it; one hook, set by the window.
using state_hook = std::function<void()>;
void db_set_state_hook(state_hook hook);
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
// (starts with '/'). A port is 1 to 65535, digits only. A text that
// server_text_fault refuses is taken whole as the host name here: db_connect
// refuses it before any lookup.
server_address parse_server(const QByteArray &server);
// The rule a single server text breaks (e.g. the port of the server
// "127.0.0.1:99999" is outside 1-65535): a port outside 1-65535 or not
// digits, a bracket not closed or not around an IP address, more than one
// port, nothing before the port, a NUL character; empty when it parses. A
// bare IPv6 address (several colons, no brackets) takes no port.
QString server_text_fault(const QByteArray &server);
// The servers of a "server" setting that lists several, separated by commas
// (blanks around each ignored, empty ones dropped), in order.
QList<QByteArray> split_servers(const QByteArray &servers);

// The compress mode named by a "compress" setting text ("auto", "on", "off";
// case and surrounding blanks ignored), or -1 for any other text.
int db_compress_mode(const QString &text);
// Whether a connection to the address is compressed under the mode. Auto
// decides from the text alone, without resolving or connecting: off for a
// socket file, the default local socket (no host), "localhost" and loopback
// addresses (127.0.0.0/8, ::1, ::ffff:127.x.x.x); on for any other host.
bool db_compress_wanted(const server_address &address, int mode);
// Whether the open connection is compressed; false when nothing is open.
bool db_compressed();

// server: host name or address, "host:port", "[IPv6]:port" or an absolute
// socket path; or several, separated by commas, tried in order (each within
// the connect timeout), the first that answers being the one in use; a
// connection lost later moves on to the next that answers. 0 connected, -1
// client object not initialised, -2 refused (reason in last_error_text: each
// server's when there are several).
int db_connect(const QByteArray &server, const QByteArray &database, const QByteArray &user,
               const QByteArray &password, const db_connect_options &options = db_connect_options());
int db_close();
// Called by db_close before the connection goes (every time, open or not), in
// the order registered: holders of rows read through the session drop them.
using close_listener = void (*)();
void db_add_close_listener(close_listener listener);
int db_is_open();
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

// The main screen's server line: the server in use, and when it is a replica
// whose status the account may read, how far behind it is ("Replica, 3 s
// behind"); empty when nothing is open.
QString db_server_text();
// Reads the replica's lag for db_server_text (SHOW REPLICA STATUS, no prompt
// when the account may not: the line then names the server alone).
void db_read_replica_lag();

// The client library's escaping of a string literal's contents for the
// connection (no quotes added). Without a connection, a conservative escape.
QByteArray db_escape(const QByteArray &text);
