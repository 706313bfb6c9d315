// Signing in and out, who am I, and the first-sign-in steps.
#pragma once

#include "rpc/Calls.h"

#include "veltrin/identity/v1/identity.grpc.pb.h"

namespace quorvel::devserver {

// Implements the identity API's AuthService on gRPC's callback interface. Each handler receives
// the request and the response to fill, and returns the reactor through which gRPC learns that the
// call is finished. The handlers share one Calls object and the class keeps no other state. gRPC
// can run callback handlers concurrently, so a member added here has to be fit for sharing between
// calls.
class AuthService final : public v1::AuthService::CallbackService {
public:
    explicit AuthService(Calls &calls);

    grpc::ServerUnaryReactor *Login(grpc::CallbackServerContext *context, const v1::LoginRequest *request,
                                    v1::LoginResponse *response) override;
    grpc::ServerUnaryReactor *Logout(grpc::CallbackServerContext *context, const v1::LogoutRequest *request,
                                     v1::LogoutResponse *response) override;
    grpc::ServerUnaryReactor *WhoAmI(grpc::CallbackServerContext *context, const v1::WhoAmIRequest *request,
                                     v1::WhoAmIResponse *response) override;
    grpc::ServerUnaryReactor *ChangePassword(grpc::CallbackServerContext *context,
                                             const v1::ChangePasswordRequest *request,
                                             v1::ChangePasswordResponse *response) override;
    grpc::ServerUnaryReactor *BeginEnrolment(grpc::CallbackServerContext *context,
                                             const v1::BeginEnrolmentRequest *request,
                                             v1::BeginEnrolmentResponse *response) override;
    grpc::ServerUnaryReactor *CompleteEnrolment(grpc::CallbackServerContext *context,
                                                const v1::CompleteEnrolmentRequest *request,
                                                v1::CompleteEnrolmentResponse *response) override;

private:
    // Borrowed, not owned: the Calls object has to outlive this service and the calls still
    // running in it.
    Calls &calls_;
};

} // namespace quorvel::devserver
