#pragma once
// The local copy's own connection: a second connection to the server the
// session uses, with the session's credentials, options, TLS mode and
// authentication gate (set_connection_options, connect_start,
// encrypted_as_required), driven by the library's non-blocking calls from
// socket notifiers and timers in the event loop. Every wait is bounded: the
// whole connect by the connect timeout, each wait of a statement by the
// session's timeout, and a result by its progress (no complete row for the
// timeout ends it as a wait past its timeout). Rows reach the caller a few
// milliseconds of them at a time; the window never waits for it.
#include "db/session_run.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

namespace session_detail {

struct side_result {
    bool ok = false;
    bool lost = false;  // the connection is gone (or was never made)
    unsigned error = 0; // the library's or the server's error number
    QString reason;     // why it failed; empty when ok
};

class side_link {
public:
    // Each row as the library hands it (values valid until the call returns;
    // a null pointer for NULL) with the values' lengths.
    using rows_fn = std::function<void(MYSQL_ROW row, const unsigned long *lengths)>;
    // After a slice of rows, before the event loop goes on.
    using slice_fn = std::function<void()>;
    using done_fn = std::function<void(const side_result &result)>;

    side_link();
    ~side_link();
    side_link(const side_link &) = delete;
    side_link &operator=(const side_link &) = delete;

    // Starts opening it to the server the session uses; done says how it
    // went. False (done not called) when the session is not open or no
    // event loop exists.
    bool open(done_fn done);
    // Runs a statement on the open, idle connection; rows and slice as they
    // come, then done (after the last slice). False when not open and idle.
    bool query(const QByteArray &statement, rows_fn rows, slice_fn slice, done_fn done);
    // Ends whatever runs (done is not called) and closes it.
    void close();
    bool is_open() const;
    bool idle() const;
    // Its rows are read for at most this long at a time (ms).
    static constexpr int SLICE_MS = 8;
    // The longest slice so far (ms), for the benchmarks.
    static qint64 &longest_slice_ms();

private:
    struct impl;
    std::unique_ptr<impl> d;
};

} // namespace session_detail
