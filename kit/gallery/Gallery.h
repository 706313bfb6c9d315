#pragma once

#include <QWidget>

namespace quorvel {

class VeltrinApp;

// The page that shows the whole kit; `interactive` adds buttons that open real overlays.
VeltrinApp *makeGallery();

// Writes gallery-light.png and gallery-dark.png of `app` into `dir`; false on failure.
bool writeGalleryShots(VeltrinApp *app, const QString &dir);

} // namespace quorvel
