/*
 * Shows the kit's gallery in a window or writes its pictures and quits. The command line is read
 * first, one gallery is built from a single page entry, and the --screenshot option then decides
 * between the two ways. Each deletes the gallery before main returns, while the application object
 * its widgets depend on still exists.
 */
#include "kit/VeltrinApp.h"
#include "kit/gallery/Gallery.h"
#include "kit/gallery/ScreenPartsPage.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTextStream>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Every control of the Veltrin kit on one page."));
    parser.addHelpOption();
    const QCommandLineOption shots(
        QStringLiteral("screenshot"),
        QStringLiteral("Write a light and a dark picture of every page to DIR, then exit."),
        QStringLiteral("DIR"));
    parser.addOption(shots);
    // Ends the process by itself on --help or an unknown option, so no gallery is built then.
    parser.process(app);

    auto *gallery = quorvel::makeGallery({{.title = QStringLiteral("Screen parts"),
                                           .fileName = QStringLiteral("screen-parts"),
                                           .build = quorvel::makeScreenPartsPage}});
    if (parser.isSet(shots)) {
        const bool ok = quorvel::writeGalleryShots(gallery, parser.value(shots));
        delete gallery;
        if (!ok) {
            QTextStream(stderr) << "Could not write the screenshots\n";
            return 1;
        }
        return 0;
    }
    gallery->resize(1100, 800);
    gallery->show();
    const int rc = app.exec();
    delete gallery;
    return rc;
}
