#pragma once

class QWidget;

namespace quorvel {

// The screens' shared parts and sheets, drawn as the screens use them.
QWidget *makeScreenPartsPage();

} // namespace quorvel
