#pragma once

#include "ui/common/ListExport.h"

#include <memory>

namespace quorvel::state {
class AppsStore;
}

namespace quorvel::ui {

// The access matrix for `appId` (every app when empty), with or without disabled and
// offboarded people, read afresh from the server as a CSV file: a header row, then one record
// per person with their roles in each app by name, as the matrix shows them, and their next
// expiry in UTC (ISO 8601).
CsvList matrixCsvList(std::shared_ptr<state::AppsStore> store, QString appId, bool includeInactive);

} // namespace quorvel::ui
