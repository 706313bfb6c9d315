// The access matrix answer, written straight from the directory's records.
#pragma once

#include "model/Directory.h"

#include <grpcpp/support/status.h>

#include <string>

namespace quorvel::devserver {

// Serialises the GetAccessMatrixResponse for `request` into `out`. Each row's
// person is written from the directory's own record rather than copied into
// an answer message first: with ten thousand people the copies were most of
// the time the directory stayed locked.
grpc::Status writeAccessMatrix(Directory &directory, const v1::GetAccessMatrixRequest &request,
                               std::string &out);

} // namespace quorvel::devserver
