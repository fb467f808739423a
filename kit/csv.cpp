#include "kit/csv.h"

QByteArray csv_field(const QString &cell)
{
    QByteArray text = cell.toUtf8();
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
