#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

namespace quorvel {

// One field of a CSV file (RFC 4180), in UTF-8: quoted when it holds a comma, a quote or a
// line break, with its quotes doubled. A value a spreadsheet would run as a formula (one
// that starts with =, +, - or @) is written with an apostrophe before it, so it reads as text.
QByteArray csvField(const QString &value);

// A record: its fields separated by commas, ended by CRLF.
QByteArray csvRecord(const QStringList &fields);

// Records written field by field into one buffer, as csvField and csvRecord write them,
// from text already in UTF-8 (as protocol strings are) without a detour through QString.
class CsvRecords {
public:
    void field(QByteArrayView utf8);
    void field(const QByteArray &utf8) { field(QByteArrayView(utf8)); }
    void field(const QString &value) { field(QByteArrayView(value.toUtf8())); }
    void endRecord();

    qsizetype records() const { return m_records; }
    qsizetype bytes() const { return m_bytes.size(); }
    QByteArray take();
    void reserve(qsizetype bytes) { m_bytes.reserve(bytes); }

private:
    QByteArray m_bytes;
    bool m_recordStarted = false;
    qsizetype m_records = 0;
};

} // namespace quorvel
