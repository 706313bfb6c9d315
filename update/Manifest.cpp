/*
 * Turns the manifest's JSON into plain records. Manifest keeps the JSON tree and converts an app's
 * entry only when app() asks for it, so a faulty entry for one app does not disturb another.
 * Required fields that are absent or unusable throw a ManifestException, while optional ones fall
 * back to empty.
 */
#include "update/Manifest.h"

#include "util/AppIdentity.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace quorvel::update {

using nlohmann::json;

// The base class holds a narrow copy for what(); m_message keeps the original QString.
ManifestException::ManifestException(const QString &message)
    : std::runtime_error(message.toStdString()), m_message(message)
{
}

namespace {

[[noreturn]] void missing(const char *key)
{
    throw ManifestException(QStringLiteral("The manifest is missing \"%1\".").arg(QLatin1String(key)));
}

// Only a JSON integer counts: 11.0 and "11" do not.
std::optional<qint64> integerAt(const json &object, const char *key)
{
    const auto found = object.find(key);
    if (found == object.end())
        return std::nullopt;
    // The library stores non-negative parsed integers as unsigned and counts them as integers too,
    // so this test comes first. A value above 9223372036854775807 reads as absent instead of
    // wrapping to a negative number.
    if (found->is_number_unsigned()) {
        const auto value = found->get<std::uint64_t>();
        if (value > std::uint64_t(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(value);
    }
    if (found->is_number_integer())
        return found->get<std::int64_t>();
    return std::nullopt;
}

qint64 requiredInteger(const json &object, const char *key)
{
    const auto value = integerAt(object, key);
    // missing() never returns, so the value below is present. A number of the wrong type is
    // reported as missing too.
    if (!value)
        missing(key);
    return *value;
}

QString requiredString(const json &object, const char *key)
{
    const auto found = object.find(key);
    // An empty string counts as missing.
    if (found == object.end() || !found->is_string() || found->get_ref<const std::string &>().empty())
        missing(key);
    return QString::fromStdString(found->get<std::string>());
}

// Present with another type reads as empty.
QString optionalString(const json &object, const char *key)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? QString::fromStdString(found->get<std::string>())
                                                       : QString();
}

bool isLowerHex(const QString &text)
{
    // True for empty text, so the caller tests the length as well.
    return std::all_of(text.begin(), text.end(),
                       [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); });
}

} // namespace

Release releaseFromJson(const json &value)
{
    // Lowering the case first accepts digests written in capitals and gives later comparisons one
    // form.
    const QString sha256 = requiredString(value, "zip_sha256").toLower();
    if (sha256.size() != 64 || !isLowerHex(sha256))
        throw ManifestException(QStringLiteral("The release has no valid sha256."));
    const qint64 size = requiredInteger(value, "zip_size");
    if (size < 1)
        throw ManifestException(QStringLiteral("The release has no valid size."));
    Release release;
    release.version = requiredString(value, "version");
    release.build = requiredInteger(value, "build");
    release.zipUrl = requiredString(value, "zip_url");
    release.zipSha256 = sha256;
    release.zipSize = size;
    release.notes = optionalString(value, "notes");
    return release;
}

MinimumBuild minimumBuildFromJson(const json &value)
{
    return {.build = requiredInteger(value, "build"), .reason = optionalString(value, "reason")};
}

Withdrawn withdrawnFromJson(const json &value)
{
    return {.build = requiredInteger(value, "build"), .reason = optionalString(value, "reason")};
}

AppEntry appEntryFromJson(const json &value)
{
    // find() gives end() when the value is not an object, so no separate test is needed.
    const auto latest = value.find("latest");
    if (latest == value.end() || !latest->is_object())
        throw ManifestException(QStringLiteral("The app has no latest release."));
    AppEntry entry;
    entry.bundleId = requiredString(value, "bundle_id");
    entry.latest = releaseFromJson(*latest);
    // A minimum of another type is ignored, but an object without a usable build makes the whole
    // entry fail.
    if (const auto minimum = value.find("minimum"); minimum != value.end() && minimum->is_object())
        entry.minimum = minimumBuildFromJson(*minimum);
    if (const auto withdrawn = value.find("withdrawn"); withdrawn != value.end() && withdrawn->is_array())
        for (const auto &element : *withdrawn)
            if (element.is_object())
                entry.withdrawn.append(withdrawnFromJson(element));
    return entry;
}

// The tree is copied once and is const from then on, so copies of a Manifest can share it.
Manifest::Manifest(qint64 seq, const json &apps) : m_seq(seq), m_apps(std::make_shared<const json>(apps))
{
}

std::optional<AppEntry> Manifest::app() const
{
    return app(AppIdentity::current().id);
}

std::optional<AppEntry> Manifest::app(const QString &appId) const
{
    const auto found = m_apps->find(appId.toStdString());
    // An unknown app is a normal answer, unlike an entry of the wrong type, which throws.
    if (found == m_apps->end())
        return std::nullopt;
    if (!found->is_object())
        throw ManifestException(QStringLiteral("The entry for %1 is not readable.").arg(appId));
    return appEntryFromJson(*found);
}

} // namespace quorvel::update
