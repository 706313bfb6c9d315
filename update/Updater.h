#pragma once

#include "api/UpdateSignalSink.h"
#include "update/HttpGet.h"
#include "update/Installer.h"
#include "update/ManifestVerifier.h"
#include "update/UpdateDecision.h"
#include "util/AppIdentity.h"

#include <QFuture>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSet>
#include <QSslConfiguration>
#include <QUrl>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace quorvel::update {

// The system's authorities, then the one in the file at `bundledCaPath` (PEM; none when it
// cannot be read). The system's store is Qt's default, read by the TLS library as a chain
// needs it rather than parsed whole.
Trust systemAndBundledTrust(const QString &bundledCaPath);

enum class UpdatePhase { idle, checking, downloading, verifying, installing };

// The one object that owns the running console's update: it fetches and verifies the
// manifest, keeps the decision, follows the server's signals and runs the installation.
// changed() follows every change of the decision, phase, progress, error, info or the
// dismissed flag.
class Updater : public QObject, public api::UpdateSignalSink {
    Q_OBJECT

public:
    struct Settings {
        AppIdentity identity = AppIdentity::current();
        QUrl manifestUrl;
        QString updateDir;
        ManifestVerifier verifier;
        QString executablePath;
        qint64 processId = 0;
        // The TLS settings, with the authorities trusted, for the manifest and the downloads
        // (the installer's own `tls` is replaced by it). Run once, on a worker thread, when
        // the first check connects: starting the TLS library and reading a certificate take
        // milliseconds, which the first frame must not wait for.
        std::function<Trust()> tls = [] { return Trust(QSslConfiguration::defaultConfiguration()); };
        HttpTimeouts manifestTimeouts = {std::chrono::seconds(10), std::chrono::seconds(15),
                                         std::chrono::seconds(15)};
        // The whole fetch, however steadily a slow host drips it.
        std::chrono::milliseconds manifestDeadline = std::chrono::seconds(30);
        Installer::Options installer;
        // Ends the application; the platform's exit with code 0 unless a test says otherwise.
        std::function<void()> quit;

        // This build: its manifest address and key, its update folder, its executable.
        static Settings forThisBuild();
    };

    explicit Updater(Settings settings, QObject *parent = nullptr);
    ~Updater() override;

    // Creates the process's one updater, makes it the sink of every update channel and
    // starts the launch check without waiting for it. Later calls return the same one.
    static Updater *install();
    // The same with other settings than this build's (tests).
    static Updater *install(Settings settings);
    // The installed updater, or none before install().
    static Updater *installed();

    const AppIdentity &identity() const { return m_settings.identity; }
    const UpdateDecision &decision() const { return m_decision; }
    UpdatePhase phase() const { return m_phase; }
    std::optional<double> progress() const { return m_progress; }
    const std::optional<QString> &error() const { return m_error; }
    const std::optional<QString> &info() const { return m_info; }
    bool dismissed() const { return m_dismissed; }
    bool checkRunning() const { return m_checkRunning; }
    const std::optional<AppEntry> &entry() const { return m_entry; }
    // Why this copy cannot replace itself, or none: probed once a check, not on every
    // look of the screens.
    std::optional<QString> locationProblem() const;
    // "Checking…", "Downloading… 42%", ...: what replaces the buttons while not idle.
    QString progressText() const;

    QCoro::Task<> checkAtLaunch();
    QCoro::Task<> checkNow();
    QCoro::Task<> installNow();
    // Completes once no worker of the updater's runs: the process may end after it, since
    // the TLS library's own clean-up at exit would pull the state from under a reader.
    QCoro::Task<> settle();
    void later();
    void quit();
    void clearInfoAndError();
    void noteSignals(const api::ServerSignals &received) override;

signals:
    void changed();

private:
    struct Change {
        std::optional<UpdatePhase> phase = std::nullopt;
        std::optional<double> progress = std::nullopt;
        std::optional<QString> error = std::nullopt;
        std::optional<QString> info = std::nullopt;
        bool clearError = false;
        bool clearInfo = false;
    };
    void set(Change change);
    void recompute();
    QCoro::Task<> checkManifest(bool userInitiated);
    QCoro::Task<QByteArray> fetchManifest();
    QCoro::Task<Trust> tls();
    void failCheck(const QString &message, bool userInitiated);

    Settings m_settings;
    std::optional<QFuture<Trust>> m_tls;
    QNetworkAccessManager m_network;
    UpdateDecision m_decision;
    UpdatePhase m_phase = UpdatePhase::idle;
    std::optional<double> m_progress;
    std::optional<QString> m_error;
    std::optional<QString> m_info;
    bool m_dismissed = false;
    bool m_checkRunning = false;
    std::optional<AppEntry> m_entry;
    std::optional<qint64> m_storedMinimum;
    std::optional<QString> m_storedRefusal;
    QSet<qint64> m_announcedBuilds;
    // The probe's result until the next check; none before the first look.
    mutable std::optional<std::optional<QString>> m_locationProblem;
};

} // namespace quorvel::update
