#pragma once

#include <QString>

namespace quorvel::ui {

// The "secret" query parameter of an otpauth URI; empty when the URI does not
// parse or has none.
QString secretOf(const QString &uri);

} // namespace quorvel::ui
