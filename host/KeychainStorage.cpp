/*
 * Reads, writes and removes secrets through QtKeychain jobs awaited by coroutines. Each method
 * builds a job, waits for its finished signal and only then looks at the job's error, which
 * becomes an exception or, for a missing entry, an ordinary result.
 */
#include "host/KeychainStorage.h"

#include <qt6keychain/keychain.h>

#include <QCoroSignal>

#include <memory>

namespace quorvel::host {

namespace {

template <typename Job> std::unique_ptr<Job> makeJob(const QString &service, const QString &key)
{
    auto job = std::make_unique<Job>(service);
    // The unique_ptr owns the job and its error is read after it finished; QtKeychain's default
    // would delete it by itself.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

// Runs `job` and waits for it on the event loop.
QCoro::Task<> run(QKeychain::Job &job)
{
    job.start();
    co_await qCoro(&job, &QKeychain::Job::finished);
}

// Only the reason is kept: the values never appear in an error.
[[noreturn]] void fail(const QKeychain::Job &job)
{
    throw SecureStorageError(job.errorString().toStdString());
}

} // namespace

QCoro::Task<std::optional<QString>> KeychainStorage::read(QString key)
{
    auto job = makeJob<QKeychain::ReadPasswordJob>(m_service, key);
    co_await run(*job);
    // Tested before the general check, so a missing key gives an empty optional and no exception.
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job->error() != QKeychain::NoError)
        fail(*job);
    co_return job->textData();
}

QCoro::Task<> KeychainStorage::write(QString key, QString value)
{
    auto job = makeJob<QKeychain::WritePasswordJob>(m_service, key);
    job->setTextData(value);
    co_await run(*job);
    if (job->error() != QKeychain::NoError)
        fail(*job);
}

QCoro::Task<> KeychainStorage::remove(QString key)
{
    auto job = makeJob<QKeychain::DeletePasswordJob>(m_service, key);
    co_await run(*job);
    // Removing a key that isn't there counts as done.
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        fail(*job);
}

} // namespace quorvel::host
