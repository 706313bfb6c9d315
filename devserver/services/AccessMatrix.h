// The access matrix answer, written straight from the directory's records.
#pragma once

#include "model/Directory.h"

#include <grpcpp/support/status.h>

#include <memory>
#include <string>
#include <vector>

namespace quorvel::devserver {

// What one answer needs from the directory, taken at one moment under its
// lock so that writing the answer, most of its time, holds no other call back.
// Each row's person is the record's own wire bytes, shared rather than copied.
struct AccessMatrixSnapshot {
    struct Row {
        std::shared_ptr<const std::string> person;
        int rest = -1; // index into `rests`; -1 for a person who holds nothing
    };
    std::vector<Row> rows;
    std::vector<v1::AccessMatrixRow> rests;
    v1::GetAccessMatrixResponse apps; // the registry's applications, without rows
};

// Under the directory's lock: what the answer to `request` shows.
grpc::Status takeAccessMatrix(Directory &directory, const v1::GetAccessMatrixRequest &request,
                              AccessMatrixSnapshot &snapshot);
// Needs no lock: serialises the GetAccessMatrixResponse into `out`.
void writeAccessMatrix(const AccessMatrixSnapshot &snapshot, std::string &out);

} // namespace quorvel::devserver
