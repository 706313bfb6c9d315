#pragma once

#include <QByteArray>
#include <QList>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>

#include <qcoro/qcorotask.h>

class QNetworkAccessManager;

namespace quorvel::update {

struct HttpTimeouts {
    std::chrono::milliseconds connect;
    std::chrono::milliseconds headers;
    std::chrono::milliseconds betweenChunks;
};

// The authorities a host's chain may lead to, as TLS settings tried in turn: the next one
// only when the handshake with the one before failed. A chain is accepted when one of them
// accepts it, which is what one list of all their authorities accepts, since a chain ends
// in one authority; but the system's store can stay Qt's own, read as a chain needs it.
struct Trust {
    Trust(QSslConfiguration only) : inTurn{std::move(only)} {}
    explicit Trust(QList<QSslConfiguration> settings) : inTurn(std::move(settings)) {}
    QList<QSslConfiguration> inTurn;
};

// "The update address is not a secure web address." unless `url` is a valid https one.
void requireSecureUrl(const QUrl &url);

// One GET over https whose body is handed to `onChunk` as it arrives; `onChunk` may
// throw to stop the transfer at once. The failures become UpdateExceptions in words
// about `peer` ("update server", "update store"):
//   a status other than 200    "The <peer> answered 404."
//   a time-out                 "The <peer> did not answer in time."
//   a socket error             "Cannot reach the <peer> (<error>)."
//   a failed TLS handshake     "The <peer> could not be trusted (<error>)."
// Anything else passes on as std::runtime_error. A connection closed by the peer in
// the middle of the body ends the body: the caller sees how much arrived.
// Redirects are not followed. `trust` names the trusted authorities; a failed handshake
// with its last settings is the failure. Past `deadline` from the start, whichever
// settings are being tried, the transfer is stopped as a time-out however steadily bytes
// still trickle in.
QCoro::Task<void> httpGet(QNetworkAccessManager &network, QUrl url, Trust trust, HttpTimeouts timeouts,
                          std::chrono::milliseconds deadline, QString peer,
                          std::function<void(const QByteArray &)> onChunk);

} // namespace quorvel::update
