/*
 * Fetches the signed manifest, turns it together with the server's signals into one decision, and
 * drives the installation from that decision. A check runs fetchManifest(), then verification,
 * then admitManifest(), and only an admitted entry reaches recompute(). installNow() works from
 * the resulting release and takes the installer through its stages, ending in quit(). Checks and
 * installations exclude each other through the phase and the running flag, and both wait on a
 * single shared load of the TLS settings. The coroutines can outlive the object, so they test a
 * QPointer after a wait before touching members.
 */
#include "update/Updater.h"

#include "api/PilotCa.h"
#include "quorvel/BuildConfig.h"
#include "update/InstallLocation.h"
#include "update/SeqStore.h"
#include "update/UpdateException.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QPromise>
#include <QThread>

#include <qcoro/qcorofuture.h>

#include <cmath>

namespace quorvel::update {

namespace {

// Set by install() and cleared by the destructor, so the post routine's delete does nothing when
// the updater has already gone.
Updater *theUpdater = nullptr;

// Tested before a chunk is appended, so the body never grows past it: exactly 1048576 bytes pass,
// one more ends the fetch.
constexpr qint64 manifestLimit = 1024 * 1024;

} // namespace

Trust systemAndBundledTrust(const QString &bundledCaPath)
{
    // The maker's hosts present certificates from a public authority or from the
    // authority shipped in the bundle (the development host does the latter). The whole
    // system store would be some 300 certificates parsed, megabytes kept, for the one
    // a chain leads to.
    Trust trust(QSslConfiguration::defaultConfiguration());
    // A failed load leaves `trust` with the default configuration it was built from; the bundled
    // one is added only after its certificates were read.
    try {
        QSslConfiguration bundled = QSslConfiguration::defaultConfiguration();
        bundled.setCaCertificates(QSslCertificate::fromData(api::loadPilotCa(bundledCaPath), QSsl::Pem));
        trust.inTurn += bundled;
    } catch (const std::exception &) {
        // A bundle without its authority cannot sign in either; updates still work
        // against public ones.
    }
    return trust;
}

Updater::Settings Updater::Settings::forThisBuild()
{
    Settings settings;
    settings.manifestUrl = QUrl(QString::fromUtf8(build::manifestUrl));
    settings.updateDir = updateDirFor(settings.identity.bundleId);
    const QString executable = QCoreApplication::applicationFilePath();
    // The canonical path is empty when the file cannot be found; the path as reported is then
    // kept, so the bundle lookups still have something to work on.
    const QString resolved = QFileInfo(executable).canonicalFilePath();
    settings.executablePath = resolved.isEmpty() ? executable : resolved;
    settings.processId = QCoreApplication::applicationPid();
    // Only the path is worked out here. The certificate is read when the function runs, which
    // tls() leaves to its reader thread.
    settings.tls = [bundled = api::pilotCaPath(QFileInfo(settings.executablePath).path())] {
        return systemAndBundledTrust(bundled);
    };
    return settings;
}

Updater::Updater(Settings settings, QObject *parent) : QObject(parent), m_settings(std::move(settings))
{
    if (!m_settings.quit)
        m_settings.quit = [] { QCoreApplication::exit(0); };
}

Updater::~Updater()
{
    // An updater constructed directly, without install(), is neither the sink nor the global one,
    // and its end must not unhook the one that is.
    if (api::updateSignalSink() == this)
        api::registerUpdateSignalSink(nullptr);
    if (theUpdater == this)
        theUpdater = nullptr;
}

Updater *Updater::install()
{
    return theUpdater ? theUpdater : install(Settings::forThisBuild());
}

Updater *Updater::install(Settings settings)
{
    // The settings passed to a later call are dropped; the first updater keeps its own.
    if (theUpdater)
        return theUpdater;
    theUpdater = new Updater(std::move(settings), QCoreApplication::instance());
    // Its connections close while the application still exists: the TLS library looks
    // the application up as they do, and a child would go only after it.
    qAddPostRoutine([] { delete theUpdater; });
    api::registerUpdateSignalSink(theUpdater);
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle, and checkManifest() handles its failures itself.
    theUpdater->checkAtLaunch();
    return theUpdater;
}

Updater *Updater::installed()
{
    return theUpdater;
}

std::optional<QString> Updater::locationProblem() const
{
    // The outer optional says whether the probe has run, the inner one what it found. A copy
    // without a problem is therefore remembered too and not probed again until a check or an
    // installation resets it.
    if (!m_locationProblem)
        m_locationProblem = installLocationProblem(appPathFromExecutable(m_settings.executablePath),
                                                   probeNameFor(m_settings.processId));
    return *m_locationProblem;
}

QString Updater::progressText() const
{
    switch (m_phase) {
    case UpdatePhase::idle:
        return {};
    case UpdatePhase::checking:
        return QStringLiteral("Checking…");
    case UpdatePhase::downloading:
        return QStringLiteral("Downloading… %1%").arg(std::lround(m_progress.value_or(0.0) * 100));
    case UpdatePhase::verifying:
        return QStringLiteral("Checking the update…");
    case UpdatePhase::installing:
        return QStringLiteral("Restarting…");
    }
    return {};
}

// Progress is overwritten by every change, so a change that names none removes it; this is how the
// percentage disappears when downloading ends. Phase, error and info stay as they are unless named
// or cleared, and a new error or info wins over its clear flag.
void Updater::set(Change change)
{
    if (change.phase)
        m_phase = *change.phase;
    m_progress = change.progress;
    if (change.error || change.clearError)
        m_error = change.error;
    if (change.info || change.clearInfo)
        m_info = change.info;
    emit changed();
}

// A dismissal holds for one offered build. If 120 was put off and is offered again, it stays
// dismissed; when 121 takes its place, or the offer disappears, the flag is reset.
void Updater::recompute()
{
    // No release offered counts as a value of its own (-1).
    const auto offered = [this] { return m_decision.release ? m_decision.release->build : qint64(-1); };
    const qint64 previous = offered();
    m_decision = decide(m_entry, m_storedMinimum, m_storedRefusal, m_settings.identity.build);
    if (offered() != previous)
        m_dismissed = false;
}

QCoro::Task<> Updater::checkAtLaunch()
{
    return checkManifest(false);
}

QCoro::Task<> Updater::checkNow()
{
    return checkManifest(true);
}

QCoro::Task<> Updater::settle()
{
    // Nothing to wait for when no load was ever started; this must not start one itself.
    if (!m_tls)
        co_return;
    QFuture<Trust> loading = *m_tls;
    co_await loading;
}

QCoro::Task<Trust> Updater::tls()
{
    // The future is stored before the thread starts, so a second caller arriving during the load
    // waits for the same result instead of starting another reader.
    if (!m_tls) {
        auto promise = std::make_shared<QPromise<Trust>>();
        m_tls = promise->future();
        promise->start();
        // A thread of its own that ends once it has read: the TLS library lets go of its
        // per-thread state when a thread ends, which a pooled thread may not do before exit.
        QThread *reader = QThread::create([promise, load = m_settings.tls] {
            promise->addResult(load());
            promise->finish();
        });
        QObject::connect(reader, &QThread::finished, reader, &QObject::deleteLater);
        reader->start();
    }
    // A copy: the updater may go while the worker reads.
    QFuture<Trust> loading = *m_tls;
    co_return co_await loading;
}

QCoro::Task<QByteArray> Updater::fetchManifest()
{
    QPointer<Updater> self(this);
    auto trust = tls();
    const Trust tls = co_await std::move(trust);
    // The empty result is never verified: checkManifest() makes the same test right after its wait
    // and stops there.
    if (!self)
        co_return {};
    // Lives in the coroutine's frame, which lasts through the wait below, so the callback's
    // reference stays valid. After that wait only this local is used, no member.
    QByteArray body;
    auto get = httpGet(m_network, m_settings.manifestUrl, tls, m_settings.manifestTimeouts,
                       m_settings.manifestDeadline, QStringLiteral("update store"),
                       [&body](const QByteArray &chunk) {
                           if (body.size() + chunk.size() > manifestLimit)
                               throw UpdateException(QStringLiteral("The update manifest is too large."));
                           body += chunk;
                       });
    co_await std::move(get);
    co_return body;
}

QCoro::Task<> Updater::checkManifest(bool userInitiated)
{
    // A check asked for while another runs, or during an installation, is ignored rather than
    // queued. This also keeps m_entry from changing under an installation.
    if (m_checkRunning || (m_phase != UpdatePhase::idle && m_phase != UpdatePhase::checking))
        co_return;
    m_checkRunning = true;
    m_locationProblem.reset();
    set({.phase = UpdatePhase::checking, .clearError = true, .clearInfo = true});
    QPointer<Updater> self(this);
    std::optional<QString> failure;
    try {
        auto fetch = fetchManifest();
        const QByteArray text = co_await std::move(fetch);
        if (!self)
            co_return;
        const Manifest manifest = m_settings.verifier.verify(text);
        // Reached only with a verified manifest. If verification or admission throws, the entry
        // and decision of the last good check stay in force.
        m_entry = admitManifest(manifest, SeqStore(m_settings.updateDir));
        // Comes before the change to idle, so that listeners of changed() already see the new
        // decision when the buttons return.
        recompute();
        set({.phase = UpdatePhase::idle});
        if (userInitiated && m_decision.need == UpdateNeed::none) {
            set({.info = QStringLiteral("%1 is up to date (%2).").arg(identity().name, identity().label())});
        } else if (userInitiated && m_decision.need == UpdateNeed::optional) {
            // Someone who asks for a check wants to see the offer again, even the same build they
            // put off earlier.
            m_dismissed = false;
            emit changed();
        }
    } catch (const ManifestException &e) {
        failure = e.message();
    } catch (const UpdateException &e) {
        failure = e.message();
    } catch (const std::exception &e) {
        failure = QStringLiteral("Cannot check for updates: ") + QString::fromUtf8(e.what());
    }
    // The tests inside the try block are skipped when a wait ends in an exception, so the object's
    // existence is tested again here.
    if (!self)
        co_return;
    if (failure)
        failCheck(*failure, userInitiated);
    m_checkRunning = false;
}

void Updater::failCheck(const QString &message, bool userInitiated)
{
    // A failed automatic check stays silent, since nobody asked for it, unless the update is
    // mandatory and the person needs to know why it cannot proceed.
    if (userInitiated || m_decision.need == UpdateNeed::mandatory)
        set({.phase = UpdatePhase::idle, .error = message});
    else
        set({.phase = UpdatePhase::idle, .clearError = true});
}

QCoro::Task<> Updater::installNow()
{
    if (!m_decision.release || !m_entry) {
        set({.error = QStringLiteral("There is no newer version in the update store to install.")});
        co_return;
    }
    if (m_phase != UpdatePhase::idle)
        co_return;
    // Probed afresh, because the bundle may have been moved since the last check.
    m_locationProblem.reset();
    if (const auto problem = locationProblem()) {
        set({.error = *problem});
        co_return;
    }
    // Copies, because a server signal can recompute the decision during the waits below; download
    // and check must see the same release.
    const Release release = *m_decision.release;
    const AppEntry entry = *m_entry;
    set({.phase = UpdatePhase::downloading, .progress = 0.0, .clearError = true, .clearInfo = true});
    QPointer<Updater> self(this);
    auto trust = tls();
    Installer::Options options = m_settings.installer;
    options.tls = co_await std::move(trust);
    if (!self)
        co_return;
    Installer installer(m_settings.identity, m_settings.updateDir, m_network, std::move(options));
    std::optional<QString> failure;
    try {
        // Names no phase, so the phase stays at downloading; 42 of 100 bytes gives 0.42, shown as
        // 42%.
        auto download = installer.download(release, [this, self](qint64 received, qint64 total) {
            if (self)
                set({.progress = double(received) / double(total)});
        });
        const QString zip = co_await std::move(download);
        if (!self)
            co_return;
        set({.phase = UpdatePhase::verifying});
        auto unpack = installer.unpack(zip);
        const QString bundle = co_await std::move(unpack);
        if (!self)
            co_return;
        auto check = installer.check(bundle, entry, release);
        co_await std::move(check);
        if (!self)
            co_return;
        set({.phase = UpdatePhase::installing});
        auto handOff = installer.handOff(*appPathFromExecutable(m_settings.executablePath), bundle,
                                         m_settings.processId);
        co_await std::move(handOff);
        if (!self)
            co_return;
        // Only once the helper has started, since it swaps the bundle after this process ends. The
        // phase stays at installing, which keeps further checks and installations out.
        quit();
    } catch (const UpdateException &e) {
        failure = e.message();
    } catch (const std::exception &e) {
        failure = QStringLiteral("The update failed: ") + QString::fromUtf8(e.what());
    }
    if (self && failure)
        set({.phase = UpdatePhase::idle, .error = *failure});
}

void Updater::later()
{
    m_dismissed = true;
    emit changed();
}

void Updater::quit()
{
    m_settings.quit();
}

void Updater::clearInfoAndError()
{
    set({.clearError = true, .clearInfo = true});
}

void Updater::noteSignals(const api::ServerSignals &received)
{
    if (received.isEmpty())
        return;
    bool minimumChanged = false;
    // A signal without a minimum, or without a refusal, leaves the stored one standing; only a
    // value that differs leads to a new decision.
    if (received.minimumBuild && received.minimumBuild != m_storedMinimum) {
        m_storedMinimum = received.minimumBuild;
        minimumChanged = true;
    }
    if ((received.refusal && received.refusal != m_storedRefusal) || minimumChanged) {
        if (received.refusal)
            m_storedRefusal = received.refusal;
        recompute();
        emit changed();
    }
    const qint64 thisBuild = m_settings.identity.build;
    const bool newer = received.latestBuild && *received.latestBuild > thisBuild;
    if (!newer && m_decision.need != UpdateNeed::mandatory)
        return;
    // One check per announced build. With build 120 running, a first announcement of 125 starts a
    // check, a repeat does not, and 126 starts another. A mandatory update signalled without a
    // latest build is counted under 120 itself, so repeated refusals do not fetch the manifest
    // each time.
    const qint64 build = received.latestBuild.value_or(thisBuild);
    if (m_announcedBuilds.contains(build))
        return;
    m_announcedBuilds.insert(build);
    checkManifest(false);
}

} // namespace quorvel::update
