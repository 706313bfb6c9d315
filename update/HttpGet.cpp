#include "update/HttpGet.h"

#include "update/UpdateException.h"

#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <coroutine>

#include <memory>
#include <optional>

namespace quorvel::update {

namespace {

// Wakes the reading loop whenever the reply has news or a time-out passed. The loop
// resumes from the event loop, never inside one of the reply's own signals, and only
// once however many signals came in between.
class ReplyWatch : public QObject {
public:
    ReplyWatch(QNetworkReply *reply, HttpTimeouts timeouts, std::chrono::milliseconds deadline)
        : m_timeouts(timeouts)
    {
        const auto giveUp = [this, reply] {
            timedOut = true;
            reply->abort();
            wake();
        };
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, giveUp);
        m_deadline.setSingleShot(true);
        connect(&m_deadline, &QTimer::timeout, this, giveUp);
        m_deadline.start(deadline);
        connect(reply, &QNetworkReply::requestSent, this, [this] {
            if (stage == Stage::connecting)
                arm(Stage::waitingForHeaders, m_timeouts.headers);
        });
        connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
            arm(Stage::reading, m_timeouts.betweenChunks);
            wake();
        });
        connect(reply, &QNetworkReply::readyRead, this, [this] {
            arm(Stage::reading, m_timeouts.betweenChunks);
            wake();
        });
        connect(reply, &QNetworkReply::finished, this, [this] {
            m_timer.stop();
            m_deadline.stop();
            wake();
        });
        arm(Stage::connecting, m_timeouts.connect);
    }

    enum class Stage { connecting, waitingForHeaders, reading };
    Stage stage = Stage::connecting;
    bool timedOut = false;

    // co_await watch.news(): resumes once something happened since the last resume.
    auto news()
    {
        struct Awaiter {
            ReplyWatch *watch;
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<> waiting) noexcept
            {
                watch->m_waiting = waiting;
                if (watch->m_news)
                    watch->scheduleResume();
            }
            void await_resume() const noexcept {}
        };
        return Awaiter{this};
    }

    // co_await watch.nextTurn(): resumes on a later turn of the event loop, so that other
    // work runs between two pieces of a long body.
    auto nextTurn()
    {
        m_news = true;
        return news();
    }

private:
    void wake()
    {
        m_news = true;
        if (m_waiting)
            scheduleResume();
    }

    void scheduleResume()
    {
        if (m_scheduled)
            return;
        m_scheduled = true;
        // Dropped with this object when the loop is gone.
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_scheduled = false;
                m_news = false;
                if (auto waiting = std::exchange(m_waiting, {}))
                    waiting.resume();
            },
            Qt::QueuedConnection);
    }

    std::coroutine_handle<> m_waiting;
    bool m_news = false;
    bool m_scheduled = false;

    void arm(Stage next, std::chrono::milliseconds timeout)
    {
        stage = next;
        m_timer.start(timeout);
    }

    HttpTimeouts m_timeouts;
    QTimer m_timer;
    QTimer m_deadline;
};

// How much of the body waits in memory, and how much is handed on in one turn.
constexpr qint64 bufferSize = 4 * 1024 * 1024;
constexpr qint64 pieceSize = 512 * 1024;

bool isSocketError(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
        return true;
    default:
        return false;
    }
}

// One GET with one set of TLS settings. False: the handshake failed and `last` is not
// set, so nothing of the answer arrived and the next settings may be tried.
QCoro::Task<bool> getOnce(QNetworkAccessManager &network, QUrl url, QSslConfiguration tls,
                          HttpTimeouts timeouts, std::chrono::milliseconds deadline, QString peer,
                          const std::function<void(const QByteArray &)> &onChunk, bool last)
{
    QNetworkRequest request(url);
    request.setSslConfiguration(tls);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);

    // Deleted in every case, also when the caller's coroutine is destroyed.
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(network.get(request),
                                                                          [](QNetworkReply *r) {
                                                                              r->abort();
                                                                              r->deleteLater();
                                                                          });
    // Bounded buffering: the body waits in the socket until it is read.
    reply->setReadBufferSize(bufferSize);
    ReplyWatch watch(reply.get(), timeouts, deadline);

    const auto statusCode = [&]() { return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute); };
    bool statusChecked = false;
    const auto checkStatus = [&] {
        if (statusChecked || !statusCode().isValid())
            return;
        statusChecked = true;
        if (statusCode().toInt() != 200)
            throw UpdateException(QStringLiteral("The %1 answered %2.").arg(peer).arg(statusCode().toInt()));
    };

    for (;;) {
        checkStatus();
        if (reply->bytesAvailable() > 0) {
            // A bounded piece a turn keeps the event loop responsive while data pours in.
            onChunk(reply->read(pieceSize));
            if (reply->bytesAvailable() > 0) {
                auto nextTurnCall = watch.nextTurn();
                co_await std::move(nextTurnCall);
            }
            continue;
        }
        if (reply->isFinished())
            break;
        auto newsCall = watch.news();
        co_await std::move(newsCall);
    }

    if (watch.timedOut)
        throw UpdateException(QStringLiteral("The %1 did not answer in time.").arg(peer));
    const QNetworkReply::NetworkError error = reply->error();
    if (error == QNetworkReply::NoError)
        co_return true;
    if (error == QNetworkReply::RemoteHostClosedError && statusChecked)
        co_return true;
    if (error == QNetworkReply::SslHandshakeFailedError && !last)
        co_return false;
    if (error == QNetworkReply::SslHandshakeFailedError)
        throw UpdateException(
            QStringLiteral("The %1 could not be trusted (%2).").arg(peer, reply->errorString()));
    if (error == QNetworkReply::TimeoutError)
        throw UpdateException(QStringLiteral("The %1 did not answer in time.").arg(peer));
    if (isSocketError(error))
        throw UpdateException(QStringLiteral("Cannot reach the %1 (%2).").arg(peer, reply->errorString()));
    throw std::runtime_error(reply->errorString().toStdString());
}

} // namespace

void requireSecureUrl(const QUrl &url)
{
    if (!url.isValid() || url.scheme() != QStringLiteral("https") || url.host().isEmpty())
        throw UpdateException(QStringLiteral("The update address is not a secure web address."));
}

QCoro::Task<void> httpGet(QNetworkAccessManager &network, QUrl url, Trust trust, HttpTimeouts timeouts,
                          std::chrono::milliseconds deadline, QString peer,
                          std::function<void(const QByteArray &)> onChunk)
{
    requireSecureUrl(url);
    if (trust.inTurn.isEmpty())
        trust.inTurn = {QSslConfiguration::defaultConfiguration()};
    const QDeadlineTimer end(deadline);
    for (qsizetype i = 0; i < trust.inTurn.size(); ++i) {
        // A manager keeps a host's connection with the settings it was first made with,
        // failed handshake or not: a later try needs a manager of its own.
        std::optional<QNetworkAccessManager> own;
        QNetworkAccessManager &through = i == 0 ? network : own.emplace();
        const auto left = std::chrono::milliseconds(std::max<qint64>(0, end.remainingTime()));
        auto get = getOnce(through, url, trust.inTurn[i], timeouts, left, peer, onChunk,
                           i + 1 == trust.inTurn.size());
        if (co_await std::move(get))
            co_return;
    }
}

} // namespace quorvel::update
