#pragma once

#include <QString>

// Writes pictures of the approvals, audit, Me and System screens, for `look` ("light" or
// "dark", already applied), to `dir`. False when a picture could not be taken.
bool shootOversight(const QString &dir, const QString &look);
