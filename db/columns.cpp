/*
 * Compares the columns a table has on the server with the ones the program expects, and keeps the
 * outcome per table in one map shared by all the functions here. A check fills the map; the select
 * list and the user's message are then built from it without asking the server again. So the check
 * has to run first: for an unchecked table every column is taken as present and the message is
 * empty.
 */
#include "db/columns.h"

#include "db/session.h"
#include <QStringList>

#include <map>
#include <string>
#include <QCoreApplication>

namespace {

std::map<std::string, table_shape> &shapes()
{
    static std::map<std::string, table_shape> held;
    return held;
}

// Registers at program start through the comma operator; db_close then empties the map, while
// reopen_session runs no close listeners and leaves it filled.
[[maybe_unused]] const bool shapes_follow_session = (db_add_close_listener(forget_table_shapes), true);

int name_callback(void *user_data, int column_count, char **values)
{
    if (column_count > 0)
        static_cast<QByteArrayList *>(user_data)->append(QByteArray(values[0]));
    return 0;
}

// Ignores case, as the server does for column names, so a column "CodOid" satisfies an expected
// "codoid".
bool holds(const QByteArrayList &names, const char *name)
{
    for (const QByteArray &n : names)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

bool shape_error(unsigned error)
{
    return error == DB_NO_SUCH_TABLE || error == DB_NO_SUCH_COLUMN;
}

db_execute_options shape_explained()
{
    db_execute_options options;
    options.explains = shape_error;
    return options;
}

bool explained_by_shape(const db_result &result)
{
    return result.outcome == db_outcome::failed && shape_error(result.error);
}

// With a, b, c expected and A, c, d on the server, missing becomes b and extra becomes d.
int check_table_shape(const char *table, const char *const *expected, int count)
{
    QByteArrayList present;
    db_execute_options options;
    // Names gathered before a restart must go, or they would be listed twice.
    options.restart = [&present] { present.clear(); };
    const bool done = db_execute("SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA=DATABASE() AND "
                              "TABLE_NAME='" + QByteArray(table) + "' ORDER BY ORDINAL_POSITION",
                              name_callback, &present, options).done();
    if (!done)
        return -1;
    table_shape shape;
    shape.checked = true;
    // information_schema answers for an unknown table with no rows, not an error. The missing list
    // then stays empty, so select_list names every column plainly.
    shape.table_missing = present.isEmpty();
    if (!shape.table_missing) {
        QByteArrayList wanted;
        for (int i = 0; i < count; ++i) {
            wanted.append(QByteArray(expected[i]));
            if (!holds(present, expected[i]))
                shape.missing.append(QByteArray(expected[i]));
        }
        for (const QByteArray &name : present)
            if (!holds(wanted, name.constData()))
                shape.extra.append(name);
    }
    shapes()[table] = shape;
    return 0;
}

table_shape table_shape_of(const char *table)
{
    const auto at = shapes().find(table);
    // find, unlike operator[], adds no entry for an unchecked table.
    return at == shapes().end() ? table_shape() : at->second;
}

void forget_table_shapes()
{
    shapes().clear();
}

// With prefix "h." and b missing from a, b, c this gives h.a,'' AS b,h.c, so each value keeps its
// position.
QByteArray select_list(const char *table, const char *const *expected, int count, const QByteArray &prefix)
{
    const table_shape shape = table_shape_of(table);
    QByteArray list;
    for (int i = 0; i < count; ++i) {
        if (i)
            list += ',';
        if (holds(shape.missing, expected[i]))
            list += "'' AS " + QByteArray(expected[i]);
        else
            list += prefix + expected[i];
    }
    return list;
}

QByteArray select_list(const char *table, const char *const *expected, int count)
{
    return select_list(table, expected, count, QByteArray());
}

QString table_shape_message(const char *table)
{
    const table_shape shape = table_shape_of(table);
    const QString name = QString::fromLatin1(table);
    // Tested before the missing columns, because that list is empty when the table itself is
    // absent.
    if (shape.table_missing)
        return QCoreApplication::translate("columns", "Table %1 does not exist on %2").arg(name, QString::fromUtf8(db_session().server));
    if (shape.missing.isEmpty())
        return QString();
    QStringList names;
    for (const QByteArray &column : shape.missing)
        names << QString::fromUtf8(column);
    if (names.size() == 1)
        return QCoreApplication::translate("columns", "Column %1 is missing from %2: its values cannot be shown").arg(names[0], name);
    return QCoreApplication::translate("columns", "Columns %1 are missing from %2: their values cannot be shown")
        .arg(names.join(QStringLiteral(", ")), name);
}

QString shape_failure_text(const char *table, const char *const *expected, int count)
{
    // Copied before the check, whose own statement may replace the session's failure text.
    const QString server_text = db_session().last_failure_text;
    if (check_table_shape(table, expected, count) != 0)
        return server_text;
    const QString message = table_shape_message(table);
    return message.isEmpty() ? server_text : message;
}
