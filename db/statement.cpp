// Statements in the foreground: sent, their rows read as they arrive and
// handed to the callback, failures taken to the database error prompt.
#include "db/session_run.h"

#include "db/authgate.h"
#include "res/strings.h"

#include <QElapsedTimer>

#include <errmsg.h>
#include <QCoreApplication>

#include <optional>

using namespace session_detail;

namespace session_detail {

attempt_result failure(MYSQL *m, bool rows_started)
{
    attempt_result a;
    a.code = rows_started ? -3 : -1;
    a.error = mysql_errno(m);
    a.text = own_timeout_text();
    if (a.text.isEmpty())
        a.text = auth_gate_refusal(m);
    if (a.text.isEmpty())
        a.text = QString::fromUtf8(mysql_error(m));
    a.rows_started = rows_started;
    a.cancelled = run.cancel_requested;
    return a;
}

// Ignore on a lost connection: the session is closed until the user connects
// again.
void lose_connection()
{
    db_close();
    db_session().state = CONNECTION_LOST;
}

} // namespace session_detail

namespace {


// Sends the statement and reads its rows one by one as they arrive, handing
// each to the callback.
attempt_result attempt(db_session_t &s, const char *text, size_t length, row_callback callback, void *user_data)
{
    MYSQL *m = session_detail::session_mysql();
    run.timed_out = false;
    run.connect_timed_out = false;
    if (session_link != link_state::sound) {
        attempt_result opened = reopen_session(s);
        if (opened.code != 0) {
            opened.reopen_failed = true;
            return opened;
        }
    }
    if (s.tls != TLS_PREFERRED) {
        // The authentication gate refuses a reconnection that would not be
        // encrypted; this holds the line for any other way to lose TLS.
        if (!mysql_get_ssl_cipher(m)) {
            // Dropped, so that the next try reconnects afresh.
            ::shutdown(mysql_get_socket(m), SHUT_RDWR);
            attempt_result a;
            a.code = -1;
            a.error = CR_SSL_CONNECTION_ERROR;
            a.text = resource_text(STR_NO_ENCRYPTION_OFFERED);
            return a;
        }
    }
    // Non-blocking from the query to the end of its result (not around each
    // row: that cost four system calls a row).
    const nonblocking_socket socket(m);
    // From the query on, a complete row at least every timeout.
    s.rows_read = 0;
    std::optional<progress_bound> progress(std::in_place, &s.rows_read);
    int err = 0;
    drive(
        m, [&] { return mysql_real_query_start(&err, m, text, static_cast<unsigned long>(length)); },
        [&](int ready) { return mysql_real_query_cont(&err, m, ready); });
    if (err != 0)
        return failure(m, false);
    MYSQL_RES *result = mysql_use_result(m);
    if (!result) {
        if (mysql_field_count(m) != 0)
            return failure(m, false);
        attempt_result a;
        a.code = callback ? -2 : 0;
        a.cancelled = run.cancel_requested;
        return a;
    }
    s.rows_read = 0;
    row_copier copier;
    bool memory = copier.begin(result, callback);
    uint64_t index = 0;
    while (memory) {
        MYSQL_ROW row = nullptr;
        drive(
            m, [&] { return mysql_fetch_row_start(&row, result); },
            [&](int ready) { return mysql_fetch_row_cont(&row, result, ready); });
        if (!row)
            break;
        if (callback && !copier.deliver(s, result, row, index, callback, user_data)) {
            memory = false;
            break;
        }
        s.rows_read = ++index;
    }
    progress.reset(); // what is left is drained under each wait's own bound
    attempt_result a = failure(m, true);
    // Rows not read (no memory) are drained by the library.
    drive(
        m, [&] { return mysql_free_result_start(result); },
        [&](int ready) { return mysql_free_result_cont(result, ready); });
    if (a.error != 0 || !memory) {
        a.code = -3;
        return a;
    }
    s.result_row_count = index;
    a.code = 0;
    return a;

}

} // namespace

namespace {

// Why a statement did not complete, for an internal code: the text of the code,
// or the last failure's reason.
QString failure_text(int code)
{
    const db_session_t &s = db_session();
    switch (code) {
    case DB_CODE_CANCELLED:
        return resource_text(STR_CANCELLED);
    case DB_CODE_BUSY:
        return QCoreApplication::translate("statement", "another statement is running");
    case -1:
        if (!s.open)
            return resource_text(s.state == CONNECTION_LOST ? STR_CONNECTION_LOST : STR_NOT_CONNECTED);
        break;
    case -2:
        return QCoreApplication::translate("statement", "the statement returned no rows");
    case -5:
        return QCoreApplication::translate("statement", "out of memory");
    default:
        break;
    }
    if (!s.last_failure_text.isEmpty())
        return s.last_failure_text;
    return QCoreApplication::translate("statement", "error %1").arg(code);
}

db_failure_prompt &failure_prompt()
{
    static db_failure_prompt prompt;
    return prompt;
}

db_result outcome(db_outcome o, const QString &reason = QString(), unsigned error = 0)
{
    return db_result{o, reason, error};
}

// A failure that ends the statement without a prompt: counted, its reason kept.
db_result failed(db_session_t &s, db_outcome o, const QString &reason, unsigned error = 0)
{
    ++s.statement_errors;
    s.last_failure_text = reason;
    s.last_failure_error = error;
    return outcome(o, reason, error);
}

} // namespace

void db_set_failure_prompt(db_failure_prompt prompt)
{
    failure_prompt() = std::move(prompt);
}

db_result session_detail::db_background_result(int code, const QString &reason, unsigned error)
{
    switch (code) {
    case 0:
        return outcome(db_outcome::done);
    case DB_CODE_CANCELLED:
        return outcome(db_outcome::cancelled, resource_text(STR_CANCELLED));
    default:
        return outcome(db_connection_error(error) ? db_outcome::lost : db_outcome::failed,
                       reason.isEmpty() ? failure_text(code) : reason, error);
    }
}

db_result db_execute(const QByteArray &statement, row_callback callback, void *user_data)
{
    return db_execute(statement, callback, user_data, db_execute_options());
}

db_result db_execute(const QByteArray &statement, row_callback callback, void *user_data,
                     const db_execute_options &options)
{
    check_not_painting("a database statement");
    db_session_t &s = db_session();
    char *copy = static_cast<char *>(std::malloc(size_t(statement.size()) + 2));
    if (!copy)
        return outcome(db_outcome::failed, failure_text(-5));
    const std::unique_ptr<char, decltype(&std::free)> owned(copy, &std::free);
    size_t sent = size_t(statement.size());
    std::memcpy(copy, statement.constData(), sent);
    if (sent > 0 && copy[sent - 1] != ';')
        copy[sent++] = ';';
    copy[sent] = '\0';

    ++s.statements_executed;
    s.last_failure_error = 0;
    if (!s.open) {
        ++s.statement_errors;
        return outcome(s.state == CONNECTION_LOST ? db_outcome::lost : db_outcome::failed, failure_text(-1));
    }
    // One statement at a time: a repaint, a timer or a row callback asking
    // for another while one runs gets nothing (nothing is sent).
    if (run.active) {
        ++s.statement_errors;
        return outcome(db_outcome::busy, failure_text(DB_CODE_BUSY));
    }
    // What a background statement reads was ahead of need; this one is not.
    db_background_stop();
    keepalive_yield();

    execution_scope scope;
    // A connection that died while idle (a restarted server) is reopened once
    // without asking, on the next server listed that answers; with a single
    // server, one that ran out of its read timeout (a frozen server) is not:
    // the prompt comes after that timeout alone.
    // With several servers listed, a connection lost at any moment (rows
    // under way or not, a wait or the rows' progress past the timeout) moves
    // to the next server that answers without asking, the statement read
    // again from the start (restart() drops what was handed over; a caller
    // without it gets the prompt once rows were handed over), at most once
    // per server; the prompt only when no server answers.
    bool quiet_reconnect = true;
    const bool several_servers = parameters().servers.size() > 1;
    int quiet_moves = several_servers ? int(parameters().servers.size()) : 1;
    const qint64 timed_out_ms = qint64(parameters().options.read_timeout) * 1000 - 250;
    for (;;) {
        QElapsedTimer attempt_clock;
        attempt_clock.start();
        const attempt_result a = attempt(s, copy, sent, callback, user_data);
        if (!several_servers && (attempt_clock.elapsed() >= timed_out_ms || run.timed_out || run.connect_timed_out))
            quiet_reconnect = false;
        if (a.cancelled)
            return failed(s, db_outcome::cancelled, resource_text(STR_CANCELLED), a.error);
        if (a.code == 0 && a.error == 0)
            return outcome(db_outcome::done);
        if (a.error == 0) // no result set for a callback, or no memory
            return failed(s, db_outcome::failed, failure_text(a.code == -3 ? -5 : a.code));
        const bool lost = db_connection_error(a.error);
        if (lost) // opened again by the next attempt or statement
            mark_link(link_state::lost);
        if (a.reopen_failed) // every server listed was tried
            quiet_reconnect = false;
        if (lost && quiet_reconnect && quiet_moves > 0 &&
            (!a.rows_started || (several_servers && options.restart))) {
            // Reopened here, by the connect that keeps our clock (never by
            // the library's own blocking reconnection).
            if (--quiet_moves == 0)
                quiet_reconnect = false;
            if (a.rows_started)
                options.restart();
            continue;
        }
        const db_outcome failure = lost ? db_outcome::lost : db_outcome::failed;
        s.last_failure_text = a.text;
        if (!lost && options.explains && options.explains(a.error))
            return failed(s, failure, a.text, a.error);
        // A failure of rows already under way that is not a lost connection is
        // the caller's to report.
        if (a.rows_started && !lost)
            return failed(s, failure, a.text, a.error);
        // A statement asked not to prompt fails here (not counted).
        if (unprompted)
            return outcome(failure, a.text, a.error);
        // Without a prompt (nothing installed) the statement fails.
        db_answer answer = db_answer::abort;
        if (failure_prompt()) {
            scope.suspend();
            prompt_open = true;
            // The screens show the link as it stands while the prompt is open.
            if (state_changed())
                state_changed()();
            answer = failure_prompt()(outcome(failure, a.text, a.error));
            prompt_open = false;
            if (state_changed())
                state_changed()();
            scope.resume();
        }
        switch (answer) {
        case db_answer::retry:
            // Rows already handed over: the caller that can drop them runs
            // the statement again from the start; for any other, the
            // connection is reopened by the next statement and this one
            // reports it did not end.
            if (a.rows_started) {
                if (!options.restart)
                    return failed(s, failure, a.text, a.error);
                options.restart();
            }
            continue;
        case db_answer::ignore:
            ++s.statements_ignored;
            if (lost) {
                lose_connection();
                return outcome(db_outcome::lost, a.text, a.error);
            }
            return outcome(db_outcome::ignored, a.text, a.error);
        case db_answer::abort:
        default:
            return failed(s, failure, a.text, a.error);
        }
    }
}
