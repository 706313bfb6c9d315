#pragma once

#include <QByteArray>
#include <QHash>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QString>

#include <optional>

namespace quorvel::release {

// The path a request target names below the served folder: relative, normalised
// ("a/b", never "/a", "a//b", "a/./b" or "../a", also when percent-encoded), or none.
std::optional<QString> servedPath(const QByteArray &target);

// A small HTTPS host on loopback that serves a release: the signed manifest and the
// zip files, from a folder or from memory. For the demo, the tests and the benchmark;
// each address can be told to misbehave the way a broken or hostile host would.
class ReleaseHost : public QObject {
    Q_OBJECT

public:
    struct Fault {
        enum class Kind {
            none,
            extraBytes,  // sends `amount` bytes more than the file, announced as such
            closeEarly,  // announces the whole file, sends `amount` bytes less and closes
            status,      // answers `amount` as the status, with a short body
            silent,      // accepts the connection and never answers
            stallInBody, // sends the headers and `amount` bytes, then nothing
            drip,        // sends the headers, then one byte of the body every `amount` ms
        };
        Kind kind = Kind::none;
        qint64 amount = 0;
    };

    ReleaseHost(QSslCertificate certificate, QSslKey key, QObject *parent = nullptr);

    // Loopback only. Port 0 picks a free one.
    bool listen(quint16 port = 0);
    quint16 port() const;
    QString urlFor(const QString &path) const;

    // Files under `folder` are served by their relative path.
    void serveFolder(const QString &folder);
    void serveBytes(const QString &path, QByteArray bytes);
    void setFault(const QString &path, Fault fault);
    void clearFaults();

    int requestCount(const QString &path) const { return m_requests.value(path); }

signals:
    void requested(const QString &path);

private:
    void accept(QSslSocket *socket);
    void answer(QSslSocket *socket, const QString &path);

    QSslServer m_server;
    QString m_folder;
    QHash<QString, QByteArray> m_bytes;
    QHash<QString, Fault> m_faults;
    QHash<QString, int> m_requests;
};

} // namespace quorvel::release
