#pragma once

// VeltrinRows: a table's rows held in pages that never move (util/Pages.h). A list read
// page by page grows by its new page alone, and a table given the list grown reads only
// the new rows:
//
//     VeltrinRows<Row> rows;
//     rows.append(firstPage);
//     table->setProps({.columns = ..., .pagedRows = rows, ...});
//     rows.append(nextPage); // the table, given these rows again, reads only the new page

#include "util/Pages.h"

namespace quorvel {

template <typename T> using VeltrinRows = Pages<T>;

} // namespace quorvel
