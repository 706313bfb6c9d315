#pragma once

// A CSV file (RFC 4180) read back into its records, each as its fields, the way a spreadsheet
// reads it: quoted fields may hold commas, doubled quotes and line breaks; records end in CRLF.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace quorvel::test {

inline QList<QStringList> readCsv(const QByteArray &bytes)
{
    const QString text = QString::fromUtf8(bytes);
    QList<QStringList> records;
    QStringList fields;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"')
                field += c, ++i;
            else if (c == u'"')
                quoted = false;
            else
                field += c;
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            fields << field;
            field.clear();
        } else if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            fields << field;
            field.clear();
            records << fields;
            fields.clear();
            ++i;
        } else {
            field += c;
        }
    }
    return records;
}

// What a reader sees of `value` once the file neutralised a would-be formula.
inline QString asWritten(const QString &value)
{
    static const QString formulaStarts = QStringLiteral("=+-@");
    return !value.isEmpty() && formulaStarts.contains(value.front()) ? QLatin1Char('\'') + value : value;
}

} // namespace quorvel::test
