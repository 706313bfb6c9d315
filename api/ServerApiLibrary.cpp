// The network library's entry point (see ServerApi.h).
#include "api/GrpcAccessApi.h"
#include "api/ServerApi.h"

#include <QtGlobal>

extern "C" Q_DECL_EXPORT void quorvel_make_server_api(const quorvel::api::ServerApiRequest *request,
                                                      std::shared_ptr<quorvel::api::AccessApi> *out,
                                                      std::exception_ptr *failure)
{
    // Fits the entry type, or the loader would call it wrongly.
    static_assert(std::is_same_v<decltype(&quorvel_make_server_api), quorvel::api::ServerApiEntry>);
    try {
        *out = std::make_shared<quorvel::api::GrpcAccessApi>(request->caCertificates, request->onExpired,
                                                             request->target);
    } catch (...) {
        *failure = std::current_exception();
    }
}
