#pragma once

#include <QWidget>

#include <functional>
#include <vector>

namespace quorvel {

class VeltrinApp;
class VeltrinSection;

// A titled section of a gallery page, 16 above the next.
VeltrinSection *gallerySection(const QString &title, std::vector<QWidget *> rows,
                               const QString &footnote = {});

// A patch of the overlay barrier's colour, under overlay panels drawn in place.
class GalleryBarrier : public QWidget {
protected:
    void paintEvent(QPaintEvent *event) override;
};

// A further page of the gallery, built by code outside the kit.
struct GalleryPage {
    QString title{};
    QString fileName{}; // pictures are fileName + "-light.png" and "-dark.png"
    std::function<QWidget *()> build{};
};

// The page that shows the whole kit, then `pages`, one at a time.
VeltrinApp *makeGallery(std::vector<GalleryPage> pages = {});

// Writes a light and a dark picture of every page into `dir` (gallery-light.png and
// gallery-dark.png for the kit's); false on failure.
bool writeGalleryShots(VeltrinApp *app, const QString &dir);

} // namespace quorvel
