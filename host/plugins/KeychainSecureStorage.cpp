#include "host/plugins/KeychainSecureStorage.h"

#include <qt6keychain/keychain.h>

#include <QFileInfo>

#include <qcoro/qcorosignal.h>

namespace quorvel::host {

namespace {

// Runs a job to its end. A job that fails at once (no keychain at all) may
// report before start() returns, so the report is caught from the start.
QCoro::Task<> run(QKeychain::Job &job)
{
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    bool finished = false;
    QObject::connect(&job, &QKeychain::Job::finished, &job, [&finished] { finished = true; });
    job.start();
    if (!finished) {
        auto jobFinished = qCoro(&job, &QKeychain::Job::finished);
        co_await std::move(jobFinished);
    }
}

SecureStorageError failure(const QKeychain::Job &job)
{
    return SecureStorageError(job.errorString().toStdString());
}

// Outside macOS the store is a Secret Service on the session bus. Without a bus
// there is none holding what this console stored, and asking would have D-Bus
// start a bus and a keyring daemon (tens of milliseconds at start-up) to find nothing.
void needStore()
{
#ifndef Q_OS_MACOS
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || !QFileInfo::exists(runtime + QStringLiteral("/bus")))
        throw SecureStorageError("No secret service is running: there is no session bus.");
#endif
}

} // namespace

QCoro::Task<std::optional<QString>> KeychainSecureStorage::read(QString key)
{
    needStore();
    QKeychain::ReadPasswordJob job(service);
    job.setKey(key);
    auto runCall = run(job);
    co_await std::move(runCall);
    if (job.error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job.error() != QKeychain::NoError)
        throw failure(job);
    co_return job.textData();
}

QCoro::Task<> KeychainSecureStorage::write(QString key, QString value)
{
    needStore();
    QKeychain::WritePasswordJob job(service);
    job.setKey(key);
    job.setTextData(value);
    auto runCall = run(job);
    co_await std::move(runCall);
    if (job.error() != QKeychain::NoError)
        throw failure(job);
}

QCoro::Task<> KeychainSecureStorage::remove(QString key)
{
    needStore();
    QKeychain::DeletePasswordJob job(service);
    job.setKey(key);
    auto runCall = run(job);
    co_await std::move(runCall);
    if (job.error() != QKeychain::NoError && job.error() != QKeychain::EntryNotFound)
        throw failure(job);
}

} // namespace quorvel::host
