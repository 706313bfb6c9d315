#include "api/UiHandOff.h"

namespace quorvel::api {

QObject *uiThreadContext()
{
    // Never deleted: gRPC threads may still post to it while the process ends.
    static QObject *const context = new QObject;
    return context;
}

} // namespace quorvel::api
