#pragma once
// CSV written by the program, read back as a spreadsheet would.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Parses RFC 4180 text (CRLF records) into rows of fields.
inline QList<QStringList> parse_csv(const QByteArray &bytes)
{
    const QString text = QString::fromUtf8(bytes);
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (quoted) {
            if (ch == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (ch == '"') {
                quoted = false;
            } else {
                field += ch;
            }
        } else if (ch == '"') {
            quoted = true;
        } else if (ch == ',') {
            row << field;
            field.clear();
        } else if (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            row << field;
            rows << row;
            row.clear();
            field.clear();
            ++i;
        } else {
            field += ch;
        }
    }
    return rows;
}

// A cell as a spreadsheet reads it back: the guarding quote of a would-be
// formula removed.
inline QString read_back(const QString &field)
{
    return field.startsWith('\'') ? field.mid(1) : field;
}

