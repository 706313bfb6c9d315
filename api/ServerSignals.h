#pragma once

#include <QByteArray>
#include <QMultiMap>
#include <QString>

#include <optional>

namespace quorvel::api {

// One reply's metadata (headers or trailers), keys in lower case as on the wire.
using MetadataMap = QMultiMap<QByteArray, QByteArray>;

// What one reply tells the updater: the newest and the oldest build the server
// expects, and a refusal of this build.
struct ServerSignals {
    std::optional<int> latestBuild;
    std::optional<int> minimumBuild;
    std::optional<QString> refusal;

    bool isEmpty() const { return !latestBuild && !minimumBuild && !refusal; }

    // Reads "x-veltrin-app-latest", "x-veltrin-app-minimum" and, when
    // "grpc-status" is "9", the refusal in "grpc-message".
    static ServerSignals fromMetadata(const MetadataMap &metadata);

    // The refusal carried by the message of a status 9 reply (percent-encoded as
    // on the wire), or none when the message is not a refusal.
    static std::optional<QString> refusalFrom(const QByteArray &grpcMessage);

    friend bool operator==(const ServerSignals &, const ServerSignals &) = default;
};

} // namespace quorvel::api
