/*
 * Finds, loads and calls the network library that makes a session's API. The load result is shared
 * by the whole process, and each request goes through the resolved entry point when there is one.
 * A failed load yields an API that refuses calls; a failed construction is thrown to the caller.
 */
#include "api/ServerApi.h"

#include "api/ApiError.h"
#include "api/SignedOutApi.h"

#include <QFileInfo>
#include <QLibrary>

#include <dlfcn.h>

namespace quorvel::api {

namespace {

struct Loaded {
    ServerApiEntry entry = nullptr;
    QString failure;
};

// Once per process; the library stays loaded to the end (gRPC keeps itself up for the
// whole process as well, see createChannel).
const Loaded &serverApiLibrary()
{
    // A failed load is kept as well, so later calls report the same reason without trying again.
    static const Loaded loaded = [] {
        Loaded result;
        QLibrary library(serverApiLibraryPath());
        if (!library.load()) {
            result.failure = library.errorString();
            return result;
        }
        result.entry = reinterpret_cast<ServerApiEntry>(library.resolve(serverApiEntryName));
        if (!result.entry)
            result.failure = library.errorString();
        return result;
    }();
    return loaded;
}

} // namespace

QString serverApiLibraryPath()
{
    Dl_info info{};
    // An address inside this binary makes dladdr name the file holding this code, which may be a
    // library rather than the main program.
    const auto *self = reinterpret_cast<const void *>(&serverApiLibraryPath);
    const QString here = dladdr(self, &info) && info.dli_fname
                             ? QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath()
                             : QString();
    return here + QStringLiteral("/" QUORVEL_SERVER_API_LIBRARY);
}

std::shared_ptr<AccessApi> makeServerApi(ServerApiRequest request)
{
    const Loaded &library = serverApiLibrary();
    if (!library.entry)
        return std::make_shared<SignedOutApi>(ApiError(
            14, QStringLiteral("The console's network library cannot be loaded: ") + library.failure));
    std::shared_ptr<AccessApi> api;
    std::exception_ptr failure;
    library.entry(&request, &api, &failure);
    if (failure)
        std::rethrow_exception(failure);
    return api;
}

} // namespace quorvel::api
