#pragma once

#include "ui/common/ListExport.h"

#include <memory>

namespace quorvel::state {
class PeopleStore;
}

namespace quorvel::ui {

// The people list as the store's search and state filter have it, every page, as a CSV file:
// a header row, then one record per person, times in UTC (ISO 8601). Each page is written
// while the next one is read.
CsvList peopleCsvList(std::shared_ptr<state::PeopleStore> store);

} // namespace quorvel::ui
