#pragma once
// The columns Quorvel reads from a TAT table, checked against the table the
// server has: statements name their columns (a missing one read as an empty
// text, extra ones ignored), so that a dropped, added or moved column never
// puts values under another column's header.
#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include "db/session.h"

// A server error that says a table or column is not there (for
// db_execute_options::explains).
bool shape_error(unsigned error);

// Options for a statement whose missing table or column the caller says
// itself (no prompt: it fails with the server's error number).
db_execute_options shape_explained();
// Whether a statement run with shape_explained() failed for a missing table
// or column.
bool explained_by_shape(const db_result &result);

// What the last check of a table found.
struct table_shape {
    bool checked = false;       // a check has run since connecting
    bool table_missing = false; // no such table in the database
    QByteArrayList missing;     // expected columns the table lacks, in their order
    QByteArrayList extra;       // columns of the table that are not expected (ignored)
};

// Reads the columns of `table` from the server (one statement that fails for
// no missing table or column) and compares them with the `count` expected
// names. 0 checked; another value: the statement failed (the shape is then
// left as it was).
int check_table_shape(const char *table, const char *const *expected, int count);
// The last check of `table` (an unchecked shape when none ran).
table_shape table_shape_of(const char *table);
// Forgets every check (the session closes; the next read checks again).
void forget_table_shapes();

// The select list of the expected columns in their order, each a name, or
// '' AS name for a column the last check found missing.
QByteArray select_list(const char *table, const char *const *expected, int count);
// The same, with every name prefixed by `prefix` ("h." for "h.codoid").
QByteArray select_list(const char *table, const char *const *expected, int count, const QByteArray &prefix);

// What the screens say of the last check: "Table hreqtest_tat does not exist
// on <server>", "Column timdiff12 is missing from hreqtest_tat: its values
// cannot be shown" (several missing columns are named together); empty when
// the table has every expected column.
QString table_shape_message(const char *table);

// The text of a statement that failed for a table or column that is not there
// (the table changed after its check), after checking the table again: the
// shape message, or the server's own text when the check finds nothing amiss.
QString shape_failure_text(const char *table, const char *const *expected, int count);
