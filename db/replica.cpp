// The main screen's server line: the server in use and a replica's lag.
#include "db/session_run.h"

#include "res/strings.h"

using namespace session_detail;

QString db_server_text()
{
    const db_session_t &s = db_session();
    if (!s.open)
        return QString();
    const QString server = QString::fromUtf8(s.server);
    // The lag text stays empty unless the last status read returned a row, so other servers show
    // their name alone.
    return s.replica_text.isEmpty() ? server : server + QStringLiteral(" \u00b7 ") + s.replica_text;
}

namespace {
struct replica_status {
    bool row = false;
    bool known = false;
    qint64 seconds = 0;
};

// Called for each result row; a later row overwrites the lag of an earlier one. Without field data
// the row still counts, but its lag stays unknown.
int take_replica_status(void *user_data, int column_count, char **values)
{
    auto *status = static_cast<replica_status *>(user_data);
    const MYSQL_FIELD *fields = session_detail::session_row_fields();
    status->row = true;
    for (int i = 0; fields && i < column_count; ++i) {
        const QByteArray name(fields[i].name);
        if (name == "Seconds_Behind_Master" || name == "Seconds_Behind_Source") {
            bool ok = false;
            status->seconds = QByteArray(values[i]).toLongLong(&ok);
            // A NULL lag arrives as an empty value: the conversion fails and the lag is unknown,
            // not 0.
            status->known = ok && db_session().row_lengths[i] > 0;
        }
    }
    return 0;
}
} // namespace

void db_read_replica_lag()
{
    db_session_t &s = db_session();
    if (!s.open)
        return;
    replica_status status;
    const uint32_t errors = s.statement_errors;
    unprompted = true;
    bool done = db_execute(QByteArrayLiteral("SHOW REPLICA STATUS"), take_replica_status, &status).done();
    // Not tried once the session has closed, nor when a row already came, since the server then
    // knew the first statement.
    if (!done && s.open && !status.row) // a server older than the REPLICA words
        done = db_execute(QByteArrayLiteral("SHOW SLAVE STATUS"), take_replica_status, &status).done();
    unprompted = false;
    // A probe: a refusal (no right to read it) is not the user's error.
    s.statement_errors = errors;
    s.replica = done && status.row;
    s.replicating = s.replica && status.known;
    // 0 also stands for an unknown lag, so replicating must be checked first.
    s.replica_seconds = s.replicating ? status.seconds : 0;
    if (!done || !status.row) {
        s.replica_text.clear();
        return;
    }
    // A lag of 12 gives the behind text with "12"; a NULL lag gives the not-replicating text.
    s.replica_text = status.known ? resource_text_arg(STR_REPLICA_BEHIND, QString::number(status.seconds)) : resource_text(STR_REPLICA_NOT_REPLICATING);
}
