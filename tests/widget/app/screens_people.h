// Pictures of the people section for console_screens.
#pragma once

#include <QString>

namespace quorvel::test {

// The list, a search, four people's details, each sheet, the conflict dialog and the
// request sheet, as "people-*-LOOK.png" in `dir`.
bool shootPeople(const QString &dir, const QString &look);

} // namespace quorvel::test
