#pragma once
// CSV text (RFC 4180): fields separated by commas, lines ended by CRLF, UTF-8.
// A field holding a comma, a quote, CR or LF is quoted, its quotes doubled.
// A field starting with '=', '+', '-' or '@' would be taken by spreadsheets as
// a formula: it is written quoted with a leading single quote ("'-1:00:00"),
// which spreadsheets show as the text without the quote. A NUL character is
// never written: it becomes U+FFFD (the replacement character), which a
// spreadsheet shows as such.
#include <QByteArray>
#include <QString>
#include <QStringList>

QByteArray csv_field(const QString &cell);
// One record: the fields and CRLF.
QByteArray csv_line(const QStringList &cells);
// Appends the field of a value as the server sent it (a zero-terminated
// UTF-8 text: what QString::fromUtf8 of it gives, byte for byte as
// csv_field writes it), without a QString for plain ASCII.
void csv_append_field(QByteArray &out, const char *value);
// The same for a value of `length` bytes, which may hold NUL bytes.
void csv_append_field(QByteArray &out, const char *value, qsizetype length);
