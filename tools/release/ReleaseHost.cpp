/*
 * Answers HTTPS GET requests on loopback, one per connection, with bodies from memory or a folder,
 * and distorts the answer for paths that carry a fault. A new connection goes to accept, which
 * gathers the request head and turns its target into a relative path. Then answer counts the
 * request, picks fault and source, writes the headers and hands the body to a BodyFeed or a drip
 * timer. Both are children of the socket, so a closed connection takes its transfer with it.
 */
#include "ReleaseHost.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>

#include <cstring>
#include <memory>

namespace quorvel::release {

namespace {

constexpr qint64 chunkSize = 256 * 1024;

// Feeds a body to a socket as fast as the socket drains, never holding much of it.
class BodyFeed : public QObject {
public:
    // The headers must already be written, since the first body bytes are queued from this
    // constructor. `length` is how much to take from the source, which may differ from what was
    // announced; `extra` is filler sent after it. The socket owns the feed, so callers keep no
    // pointer.
    BodyFeed(QSslSocket *socket, std::unique_ptr<QIODevice> source, qint64 length, qint64 extra,
             bool closeAfter)
        : QObject(socket), m_socket(socket), m_source(std::move(source)), m_left(length), m_extra(extra),
          m_closeAfter(closeAfter)
    {
        connect(socket, &QSslSocket::encryptedBytesWritten, this, &BodyFeed::feed);
        feed();
    }

private:
    void feed()
    {
        // Tops the queue up to about 1 MiB, counting plain and already encrypted bytes. A chunk is
        // at most 256 KiB, so roughly 1.25 MiB waits at the peak, whatever the file's size.
        // encryptedBytesWritten brings the loop back once some has drained.
        while (m_socket->encryptedBytesToWrite() + m_socket->bytesToWrite() < 4 * chunkSize) {
            if (m_left > 0) {
                const QByteArray chunk = m_source->read(std::min(m_left, chunkSize));
                // The source ended or failed before `length` bytes. Dropping the rest lets the
                // loop move on; otherwise it would spin here.
                if (chunk.isEmpty()) {
                    m_left = 0;
                    continue;
                }
                m_left -= chunk.size();
                m_socket->write(chunk);
            } else if (m_extra > 0) {
                const qint64 size = std::min(m_extra, chunkSize);
                m_extra -= size;
                m_socket->write(QByteArray(size, 'x'));
            } else {
                // disconnectFromHost still sends what is queued before it closes. Without
                // closeAfter the connection stays open, and the client keeps waiting for the
                // announced rest.
                if (m_closeAfter)
                    m_socket->disconnectFromHost();
                deleteLater();
                return;
            }
        }
    }

    QSslSocket *m_socket;
    std::unique_ptr<QIODevice> m_source;
    qint64 m_left;
    qint64 m_extra;
    bool m_closeAfter;
};

// Bytes served from memory, read the same way as a file.
class BytesDevice : public QIODevice {
public:
    explicit BytesDevice(QByteArray bytes) : m_bytes(std::move(bytes)) { open(QIODevice::ReadOnly); }

protected:
    qint64 readData(char *data, qint64 max) override
    {
        // With 10 bytes and m_at at 8, a request for 16 gives 2 and the next gives 0. The
        // resulting empty read is what tells the drip timer to close.
        const qint64 n = std::min(max, m_bytes.size() - m_at);
        std::memcpy(data, m_bytes.constData() + m_at, size_t(n));
        m_at += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_at = 0;
};

QByteArray headers(int status, const QByteArray &reason, qint64 length)
{
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
           "\r\nContent-Length: " + QByteArray::number(length) +
           "\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n\r\n";
}

} // namespace

std::optional<QString> servedPath(const QByteArray &target)
{
    if (!target.startsWith('/'))
        return std::nullopt;
    // Decoding comes before the checks, so an escaped separator or dot is judged like a plain one:
    // "/a%2F..%2Fb" becomes "a/../b" and is refused.
    const QString path = QUrl::fromPercentEncoding(target.mid(1));
    if (path.isEmpty() || path.contains(u'\\') || path.contains(QChar(0)))
        return std::nullopt;
    // An empty part means a leading, doubled or trailing slash: "/a/" splits into "a" and "",
    // hence none.
    for (const QString &part : path.split(u'/'))
        if (part.isEmpty() || part == u'.' || part == QStringLiteral(".."))
            return std::nullopt;
    return path;
}

ReleaseHost::ReleaseHost(QSslCertificate certificate, QSslKey key, QObject *parent) : QObject(parent)
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(certificate);
    tls.setPrivateKey(key);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server.setSslConfiguration(tls);
    m_server.setHandshakeTimeout(10000);
    connect(&m_server, &QSslServer::pendingConnectionAvailable, this, [this] {
        while (m_server.hasPendingConnections())
            accept(qobject_cast<QSslSocket *>(m_server.nextPendingConnection()));
    });
}

bool ReleaseHost::listen(quint16 port)
{
    return m_server.listen(QHostAddress::LocalHost, port);
}

quint16 ReleaseHost::port() const
{
    return m_server.serverPort();
}

QString ReleaseHost::urlFor(const QString &path) const
{
    return QStringLiteral("https://127.0.0.1:%1/%2").arg(port()).arg(path);
}

void ReleaseHost::serveFolder(const QString &folder)
{
    m_folder = folder;
}

void ReleaseHost::serveBytes(const QString &path, QByteArray bytes)
{
    m_bytes.insert(path, std::move(bytes));
}

void ReleaseHost::setFault(const QString &path, Fault fault)
{
    m_faults.insert(path, fault);
}

void ReleaseHost::clearFaults()
{
    m_faults.clear();
}

void ReleaseHost::accept(QSslSocket *socket)
{
    if (!socket)
        return;
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    // The head may arrive in several pieces, so the buffer is shared with the lambda and lasts
    // from one readyRead to the next.
    auto request = std::make_shared<QByteArray>();
    connect(socket, &QSslSocket::readyRead, this, [this, socket, request] {
        if (request->endsWith("\r\n\r\n"))
            return; // answered already; the client has nothing more to say
        request->append(socket->readAll());
        // Tested before looking for the blank line, so a first read above 16 KiB is dropped even
        // if it holds a complete head.
        if (request->size() > 16 * 1024) {
            socket->abort();
            return;
        }
        const qsizetype end = request->indexOf("\r\n\r\n");
        if (end < 0)
            return;
        // Cutting off whatever follows the blank line leaves the buffer ending with it, the mark
        // by which the check at the top ignores later data.
        request->truncate(end + 4);
        const QList<QByteArray> line = request->left(request->indexOf("\r\n")).split(' ');
        if (line.size() != 3 || line[0] != "GET") {
            socket->write(headers(405, "Method Not Allowed", 0));
            socket->disconnectFromHost();
            return;
        }
        const std::optional<QString> path = servedPath(line[1]);
        if (!path) {
            socket->write(headers(400, "Bad Request", 0));
            socket->disconnectFromHost();
            return;
        }
        answer(socket, *path);
    });
}

void ReleaseHost::answer(QSslSocket *socket, const QString &path)
{
    // Counted before any fault or lookup, so silent, refused and missing paths count too; requests
    // rejected in accept do not.
    ++m_requests[path];
    emit requested(path);
    const Fault fault = m_faults.value(path);
    if (fault.kind == Fault::Kind::silent)
        return;
    // Decided before the lookup, so the path need not exist. The faults handled further down need
    // a source and give way to the 404.
    if (fault.kind == Fault::Kind::status) {
        const QByteArray body = "no\n";
        socket->write(headers(int(fault.amount), "Refused", body.size()) + body);
        socket->disconnectFromHost();
        return;
    }

    std::unique_ptr<QIODevice> source;
    qint64 length = 0;
    // Bytes in memory win over a file of the same path.
    if (const auto found = m_bytes.constFind(path); found != m_bytes.constEnd()) {
        length = found->size();
        source = std::make_unique<BytesDevice>(*found);
    } else if (!m_folder.isEmpty() && !path.contains(QStringLiteral("..")) &&
               QFileInfo(QDir(m_folder).filePath(path)).isFile()) {
        auto file = std::make_unique<QFile>(QDir(m_folder).filePath(path));
        if (file->open(QIODevice::ReadOnly)) {
            length = file->size();
            source = std::move(file);
        }
    }
    if (!source) {
        const QByteArray body = "not found\n";
        socket->write(headers(404, "Not Found", body.size()) + body);
        socket->disconnectFromHost();
        return;
    }

    switch (fault.kind) {
    case Fault::Kind::extraBytes:
        // For 10 bytes and an amount of 5, 15 are announced: the 10 real ones, then 5 of filler.
        socket->write(headers(200, "OK", length + fault.amount));
        new BodyFeed(socket, std::move(source), length, fault.amount, true);
        return;
    case Fault::Kind::closeEarly:
        socket->write(headers(200, "OK", length));
        // For 10 bytes and an amount of 3, 10 are announced and 7 sent. An amount above the length
        // sends no body at all.
        new BodyFeed(socket, std::move(source), std::max<qint64>(0, length - fault.amount), 0, true);
        return;
    case Fault::Kind::drip: {
        socket->write(headers(200, "OK", length));
        auto *timer = new QTimer(socket);
        // The lambda owns the source and the timer belongs to the socket, so both go with the
        // connection. The tick after the last byte reads nothing and closes.
        connect(timer, &QTimer::timeout, socket,
                [socket, source = std::shared_ptr<QIODevice>(std::move(source))] {
                    const QByteArray byte = source->read(1);
                    if (byte.isEmpty())
                        socket->disconnectFromHost();
                    else
                        socket->write(byte);
                });
        timer->start(int(fault.amount));
        return;
    }
    case Fault::Kind::stallInBody:
        socket->write(headers(200, "OK", length));
        // No close afterwards: the client has to give up by itself.
        new BodyFeed(socket, std::move(source), std::min(length, fault.amount), 0, false);
        return;
    default:
        socket->write(headers(200, "OK", length));
        new BodyFeed(socket, std::move(source), length, 0, true);
        return;
    }
}

} // namespace quorvel::release
