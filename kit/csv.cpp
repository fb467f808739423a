/*
 * Turns values into CSV fields and records. csv_line builds a record from csv_field, while
 * csv_append_field writes raw UTF-8 bytes straight into the caller's buffer. The byte version
 * hands over to csv_field at the first NUL or non-ASCII byte, so the quoting rules of the two must
 * stay alike.
 */
#include "kit/csv.h"

#include <cstring>

QByteArray csv_field(const QString &cell)
{
    QByteArray text = (cell.contains(QChar(0)) ? QString(cell).replace(QChar(0), QChar::ReplacementCharacter) : cell)
                          .toUtf8();
    // Tested before the single quote is prepended, which would hide the first character. The value
    // -5 becomes "'-5" with its double quotes.
    const bool formula = !text.isEmpty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@');
    if (formula)
        text.prepend('\'');
    if (!formula && !text.contains(',') && !text.contains('"') && !text.contains('\r') && !text.contains('\n'))
        return text;
    text.replace("\"", "\"\"");
    return '"' + text + '"';
}

QByteArray csv_line(const QStringList &cells)
{
    QByteArray line;
    for (qsizetype i = 0; i < cells.size(); ++i) {
        if (i)
            line += ',';
        line += csv_field(cells[i]);
    }
    return line + "\r\n";
}

void csv_append_field(QByteArray &out, const char *value)
{
    csv_append_field(out, value, qsizetype(std::strlen(value)));
}

void csv_append_field(QByteArray &out, const char *value, qsizetype length)
{
    bool plain = true; // no comma, quote, CR or LF
    for (qsizetype i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(value[i]);
        if (c >= 0x80 || c == 0) {
            // Nothing has been appended yet during this scan, so passing on the whole value cannot
            // write part of it twice.
            out += csv_field(QString::fromUtf8(value, length));
            return;
        }
        if (c == ',' || c == '"' || c == '\r' || c == '\n')
            plain = false;
    }
    const qsizetype n = length;
    const char first = n ? value[0] : 0;
    const bool formula = first == '=' || first == '+' || first == '-' || first == '@';
    if (plain && !formula) {
        out.append(value, n);
        return;
    }
    out += '"';
    if (formula)
        out += '\'';
    for (qsizetype i = 0; i < n; ++i) {
        if (value[i] == '"')
            out += '"';
        out += value[i];
    }
    out += '"';
}
