#pragma once

namespace quorvel {

// Makes the application's style the platform's own with two changes. The menu bar's
// overflow button has its chevrons drawn here: the platform style reads that image from
// a PNG, and Qt reads the first PNG by loading every image format plug-in there is (to
// ask each whether it reads PNG): at start, while the window is first built, for a
// button that shows only when the menus do not fit. And scroll bars are drawn flat in the
// theme's colours, a groove and a handle without step buttons, which costs a fraction of
// the platform's drawing in every repaint of a window with lists. Once per process.
void installKitStyle();

} // namespace quorvel
