#pragma once

#include <memory>

#include <grpcpp/support/client_interceptor.h>

namespace quorvel::api {

inline constexpr const char *unreadableAnswerMessage =
    "The identity service sent an answer that cannot be read.";

// The callback API reports an answer it could not parse (or a unary reply
// that carried no message at all) as a success with an empty message. This
// turns such a unary call's status into INTERNAL with a readable text, so the
// caller never works with a made-up answer.
std::unique_ptr<grpc::experimental::ClientInterceptorFactoryInterface> unreadableAnswerCheck();

} // namespace quorvel::api
