#pragma once
// The process's local copy of hreqtest_tat (db/copystore.h): built in the
// background after connecting, on a second connection driven by the event
// loop, by key ranges; kept in step on each visit and F5; dropped on
// Disconnect and on a lost connection. Never written to disk. Until it is
// complete and in step every path reads the server as before.
#include "db/copystore.h"

#include <QString>
#include <functional>

enum class local_copy_mode { automatic, on, off }; // setting local_copy: auto, on, off
inline constexpr int64_t LOCAL_COPY_AUTO_RECORDS = 200000; // auto: on from this many records
inline constexpr int64_t LOCAL_COPY_MAX_DEFAULT = 20000000; // setting local_copy_max

// Settings, read by the shell from section "database" and given here before
// connecting (a change applies at the next connection).
void set_local_copy_settings(local_copy_mode mode, int64_t max_records);

enum class local_copy_state {
    none,     // off, too small or too large, not connected, or dropped
    building, // being read (local_copy_progress)
    in_step,  // complete and equal to the server as last checked
    checking, // complete; a visit or F5 is bringing it in step
};
local_copy_state local_copy_state_now();
// The share read while building, 0 to 100.
int local_copy_progress();
// "Local copy: 62 %" while building; while connected and none because the
// table holds more than local_copy_max records, why; empty otherwise (the
// main screen's text).
QString local_copy_text();

// The version to serve from, valid only while the copy is in step (empty
// otherwise): callers check before every use and fall back to the server.
copy_snapshot local_copy_in_step();
// Moved on by every new version and by a drop: work computed from an older
// one is stale.
uint64_t local_copy_generation();

// Starts building after a connection (the first visit of the table's screen
// or the connect itself); no-op when off or already built.
void local_copy_start();
// A visit of the historic screen or F5: reads the records above the largest
// held key and, on F5 (full), compares per-range counts and checksums with
// the server in one statement and reads the ranges that differ again; all in
// the background. The copy is not in step meanwhile.
void local_copy_bring_in_step(bool full);
// Drops the copy (Disconnect, a lost connection, a change of settings).
void local_copy_drop();

// Called from the event loop when the state or the progress changes (the
// main screen draws its text again; a waiting sort may use the copy). Every
// listener added is called, in the order added.
using local_copy_listener = std::function<void()>;
void add_local_copy_listener(local_copy_listener listener);

// A record's checksum as the server computes it (sql_copy_checksum,
// db/sqlbuild.h): the CRC-32 of the copied columns' texts joined by 0x1f,
// NULLs left out, then the decimal mask of the NULL columns.
uint64_t local_copy_checksum(const copy_source_record &record);

// What the copy did since the process began, for tests and benchmarks.
struct local_copy_figures {
    uint64_t statements = 0;     // sent on the copy's connection
    uint64_t connections = 0;    // of the copy's connection opened
    uint64_t records_read = 0;   // rows read
    uint64_t ranges_read_again = 0; // ranges that differed on F5
    uint64_t failures = 0;       // copies dropped for their connection or statement
    int64_t longest_slice_ms = 0;   // the longest the event loop was held
};
local_copy_figures local_copy_stats();
// Records read by one statement while building (tests: a small table read
// by several); 0 puts the default back.
void set_local_copy_chunk_records(int64_t records);

// The setting texts: "auto", "on", "off" (case and surrounding blanks
// ignored); false for any other text.
bool local_copy_mode_of(const QString &text, local_copy_mode *mode);
// local_copy_max: a whole number of records from 0 to 2,000,000,000 (blanks
// around ignored); false for any other text.
bool local_copy_max_of(const QString &text, int64_t *max_records);
