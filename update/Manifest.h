#pragma once

#include "update/ReleaseRecords.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <optional>
#include <stdexcept>

namespace quorvel::update {

// Every refusal of a manifest, with the text people are shown.
class ManifestException : public std::runtime_error {
public:
    explicit ManifestException(const QString &message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

// The verified payload: its sequence number and every application's entry,
// read only when asked for.
class Manifest {
public:
    Manifest(qint64 seq, const nlohmann::json &apps);

    qint64 seq() const { return m_seq; }
    // This console's entry, or none when the manifest has none for it.
    std::optional<AppEntry> app() const;
    std::optional<AppEntry> app(const QString &appId) const;

private:
    qint64 m_seq;
    std::shared_ptr<const nlohmann::json> m_apps;
};

// The record readers; each throws a ManifestException naming what is wrong.
AppEntry appEntryFromJson(const nlohmann::json &value);
Release releaseFromJson(const nlohmann::json &value);
MinimumBuild minimumBuildFromJson(const nlohmann::json &value);
Withdrawn withdrawnFromJson(const nlohmann::json &value);

} // namespace quorvel::update
