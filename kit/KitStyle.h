#pragma once

namespace quorvel {

// Makes the application's style the platform's own with one change: the menu bar's
// overflow button has its chevrons drawn here. The platform style reads that image from
// a PNG, and Qt reads the first PNG by loading every image format plug-in there is (to
// ask each whether it reads PNG): at start, while the window is first built, for a
// button that shows only when the menus do not fit. Once per process.
void installKitStyle();

} // namespace quorvel
