// Listing, reading, creating and changing people.
#pragma once

#include "rpc/Calls.h"

#include "veltrin/identity/v1/identity.grpc.pb.h"

namespace quorvel::devserver {

// Declares the server side of the people calls in gRPC's callback style: a method gets the call's
// context, request and response, and hands back a reactor through which the call is finished. The
// library owns the messages and keeps them valid until then. Calls can arrive on several library
// threads at once, so a handler must not block one of them while it waits. The Calls object given
// to the constructor is the one thing the handlers share here.
class PeopleService final : public v1::PeopleService::CallbackService {
public:
    explicit PeopleService(Calls &calls);

    grpc::ServerUnaryReactor *ListPeople(grpc::CallbackServerContext *context,
                                         const v1::ListPeopleRequest *request,
                                         v1::ListPeopleResponse *response) override;
    grpc::ServerUnaryReactor *GetPerson(grpc::CallbackServerContext *context,
                                        const v1::GetPersonRequest *request,
                                        v1::GetPersonResponse *response) override;
    grpc::ServerUnaryReactor *CreatePerson(grpc::CallbackServerContext *context,
                                           const v1::CreatePersonRequest *request,
                                           v1::CreatePersonResponse *response) override;
    // The reply is a bare Person, so a field meant for this call alone would have to go into a
    // type that other calls return too.
    grpc::ServerUnaryReactor *UpdatePerson(grpc::CallbackServerContext *context,
                                           const v1::UpdatePersonRequest *request,
                                           v1::Person *response) override;
    grpc::ServerUnaryReactor *DisablePerson(grpc::CallbackServerContext *context,
                                            const v1::DisablePersonRequest *request,
                                            v1::Person *response) override;
    // Replies with an ApprovalRequest, not with a Person as DisablePerson does, so a client cannot
    // read the person's new state from this reply.
    grpc::ServerUnaryReactor *EnablePerson(grpc::CallbackServerContext *context,
                                           const v1::EnablePersonRequest *request,
                                           v1::ApprovalRequest *response) override;
    grpc::ServerUnaryReactor *OffboardPerson(grpc::CallbackServerContext *context,
                                             const v1::OffboardPersonRequest *request,
                                             v1::OffboardPersonResponse *response) override;
    grpc::ServerUnaryReactor *ResetPassword(grpc::CallbackServerContext *context,
                                            const v1::ResetPasswordRequest *request,
                                            v1::ResetPasswordResponse *response) override;
    grpc::ServerUnaryReactor *ResetSecondFactor(grpc::CallbackServerContext *context,
                                                const v1::ResetSecondFactorRequest *request,
                                                v1::ResetSecondFactorResponse *response) override;
    grpc::ServerUnaryReactor *UnlockSignIn(grpc::CallbackServerContext *context,
                                           const v1::UnlockSignInRequest *request,
                                           v1::Person *response) override;
    grpc::ServerUnaryReactor *SetLinkedAccounts(grpc::CallbackServerContext *context,
                                                const v1::SetLinkedAccountsRequest *request,
                                                v1::Person *response) override;

private:
    // Held by reference and not owned: the Calls object must outlive this service.
    Calls &calls_;
};

} // namespace quorvel::devserver
