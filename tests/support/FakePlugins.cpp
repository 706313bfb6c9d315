#include "tests/support/FakePlugins.h"

#include "tests/support/FakeAnswers.h"

namespace quorvel::test {

namespace {

QCoro::Task<> nextTurn()
{
    auto turn = std::make_shared<Deferred<Done>>();
    // Settled before anyone waits, so nothing is posted yet; wait() then registers the coroutine
    // and posts its resumption.
    turn->resolve();
    auto waitCall = turn->wait();
    co_await std::move(waitCall);
}

SecureStorageError unreachable()
{
    return SecureStorageError("The secure store is not available.");
}

} // namespace

QCoro::Task<std::optional<QString>> FakeSecureStorage::read(QString key)
{
    log.append(QStringLiteral("read ") + key);
    auto nextTurnCall = nextTurn();
    co_await std::move(nextTurnCall);
    if (unavailable)
        throw unreachable();
    // A stored empty string is still returned as a value; only a missing key gives nullopt.
    if (!values.contains(key))
        co_return std::nullopt;
    co_return values.value(key);
}

QCoro::Task<> FakeSecureStorage::write(QString key, QString value)
{
    log.append(QStringLiteral("write ") + key);
    // Runs before `unavailable` is checked, so a hook that sets it makes this same write fail.
    if (beforeWrite)
        beforeWrite(key);
    auto nextTurnCall = nextTurn();
    co_await std::move(nextTurnCall);
    if (unavailable)
        throw unreachable();
    values.insert(key, value);
}

QCoro::Task<> FakeSecureStorage::remove(QString key)
{
    log.append(QStringLiteral("remove ") + key);
    auto nextTurnCall = nextTurn();
    co_await std::move(nextTurnCall);
    // A refused key keeps its value, though the attempt is already logged.
    if (unavailable || refuseRemoving.contains(key))
        throw unreachable();
    values.remove(key);
}

QCoro::Task<std::optional<QString>> FakeFileSelector::chooseSavePath(QString suggestedName, QString extension)
{
    asked.append({suggestedName, extension});
    auto nextTurnCall = nextTurn();
    co_await std::move(nextTurnCall);
    co_return choice;
}

QCoro::Task<std::optional<QString>> FakeFileService::choosePath(QString suggestedName,
                                                                QString extension) const
{
    savedName = suggestedName;
    savedExtension = extension;
    auto nextTurnCall = nextTurn();
    co_await std::move(nextTurnCall);
    co_return path;
}

QCoro::Task<> FakeFileService::write(QString, QByteArrayList bytes) const
{
    // Holds only the latest save, with its chunks joined; `saves` counts them all.
    savedBytes = bytes.join();
    ++saves;
    auto nextTurnCall = nextTurn();
    co_await std::move(nextTurnCall);
}

} // namespace quorvel::test
