/*
 * Writes CSV as UTF-8 bytes: csvRecord() feeds its fields to a CsvRecords, and that class and
 * csvField() both go through appendField(), so quoting and the formula apostrophe come out alike.
 */
#include "util/Csv.h"

#include <utility>

namespace quorvel {

namespace {

bool startsFormula(QByteArrayView utf8)
{
    if (utf8.isEmpty())
        return false;
    const char first = utf8.front();
    return first == '=' || first == '+' || first == '-' || first == '@';
}

bool needsQuotes(QByteArrayView utf8)
{
    for (const char c : utf8) {
        if (c == ',' || c == '"' || c == '\n' || c == '\r')
            return true;
    }
    return false;
}

// The markers and quotes are ASCII, so they are found in UTF-8 as they are.
void appendField(QByteArray &out, QByteArrayView utf8)
{
    const bool formula = startsFormula(utf8);
    if (!needsQuotes(utf8)) {
        if (formula)
            out += '\'';
        out += utf8;
        return;
    }
    // The apostrophe goes inside the quotes: =A1,"x" becomes "'=A1,""x""".
    out += '"';
    if (formula)
        out += '\'';
    // Each pass copies up to and including the next quote, then adds its double. After a closing
    // quote the tail is empty.
    for (qsizetype from = 0;;) {
        const qsizetype quote = utf8.indexOf('"', from);
        if (quote < 0) {
            out += utf8.sliced(from);
            break;
        }
        out += utf8.sliced(from, quote + 1 - from);
        out += '"';
        from = quote + 1;
    }
    out += '"';
}

} // namespace

QByteArray csvField(const QString &value)
{
    QByteArray field;
    appendField(field, value.toUtf8());
    return field;
}

QByteArray csvRecord(const QStringList &fields)
{
    CsvRecords record;
    for (const QString &field : fields)
        record.field(field);
    record.endRecord();
    return record.take();
}

void CsvRecords::field(QByteArrayView utf8)
{
    // A flag decides the comma, not the buffer, since an empty first field adds no bytes: an empty
    // field and then b give ,b.
    if (m_recordStarted)
        m_bytes += ',';
    m_recordStarted = true;
    appendField(m_bytes, utf8);
}

void CsvRecords::endRecord()
{
    m_bytes += "\r\n";
    m_recordStarted = false;
    ++m_records;
}

QByteArray CsvRecords::take()
{
    m_records = 0;
    m_recordStarted = false;
    // Leaves an empty buffer for the next batch. A record not yet ended is handed over too,
    // without its CRLF.
    return std::exchange(m_bytes, {});
}

} // namespace quorvel
