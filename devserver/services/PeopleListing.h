// One page of people: filtered by state and search text, ordered by display
// name, with page tokens that stay valid while people are added or changed.
#pragma once

#include "model/Directory.h"

#include <grpcpp/support/status.h>

namespace quorvel::devserver {

grpc::Status listPeople(Directory &directory, const v1::ListPeopleRequest &request,
                        v1::ListPeopleResponse &response);

} // namespace quorvel::devserver
