/*
 * Compares two JSON texts and lists the fields that differ. fieldChanges turns each side into an
 * object with objectOf, and compare walks the two together, calling itself for nested objects and
 * appending to one shared vector.
 */
#include "ui/audit/FieldChanges.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <set>

namespace quorvel::ui {

namespace {

std::optional<QJsonObject> objectOf(const QString &json)
{
    // A blank side counts as a record with no fields, so a new record lists each of its top-level
    // fields as added, and a deleted one as removed.
    if (json.trimmed().isEmpty())
        return QJsonObject();
    QJsonParseError error;
    const auto document = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

QString compact(const QJsonValue &value)
{
    // A value alone is written as the one item of an array, without the brackets.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // The string "active" is wrapped as ["active"], 10 bytes; the 8 from index 1 on are the value
    // with its quotes.
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

void compare(const QJsonObject &before, const QJsonObject &after, const QString &prefix,
             std::vector<FieldChange> &out)
{
    // The set holds the keys of both sides once each and in sorted order, so the result does not
    // depend on which side a key came from.
    std::set<QString> keys;
    for (auto it = before.begin(); it != before.end(); ++it)
        keys.insert(it.key());
    for (auto it = after.begin(); it != after.end(); ++it)
        keys.insert(it.key());
    for (const QString &key : keys) {
        const QString path = prefix.isEmpty() ? key : prefix + u'.' + key;
        const auto old = before.find(key);
        const auto now = after.find(key);
        // Each key is in at least one of the objects, so one missing from `after` must be in
        // `before`, and `old` can be dereferenced.
        if (now == after.end()) {
            out.push_back({FieldChange::Kind::removed, path, compact(*old), {}});
        } else if (old == before.end()) {
            out.push_back({FieldChange::Kind::added, path, {}, compact(*now)});
        } else if (old->isObject() && now->isObject()) {
            compare(old->toObject(), now->toObject(), path, out);
        } else if (*old != *now) {
            out.push_back({FieldChange::Kind::changed, path, compact(*old), compact(*now)});
        }
    }
}

} // namespace

std::optional<std::vector<FieldChange>> fieldChanges(const QString &beforeJson, const QString &afterJson)
{
    // An entry that changed no record (a sign-in) has nothing to compare.
    if (beforeJson.trimmed().isEmpty() && afterJson.trimmed().isEmpty())
        return std::nullopt;
    const auto before = objectOf(beforeJson);
    const auto after = objectOf(afterJson);
    if (!before || !after)
        return std::nullopt;
    std::vector<FieldChange> changes;
    compare(*before, *after, {}, changes);
    return changes;
}

} // namespace quorvel::ui
