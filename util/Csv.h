#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace quorvel {

// One field of a CSV file (RFC 4180), in UTF-8: quoted when it holds a comma, a quote or a
// line break, with its quotes doubled. A value a spreadsheet would run as a formula (one
// that starts with =, +, - or @) is written with an apostrophe before it, so it reads as text.
QByteArray csvField(const QString &value);

// A record: its fields separated by commas, ended by CRLF.
QByteArray csvRecord(const QStringList &fields);

} // namespace quorvel
