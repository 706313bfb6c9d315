#pragma once

#include "util/WindowState.h"

#include <QWidget>

namespace quorvel {
class WindowStateStore;
}

namespace quorvel::host {

// The one main window: its frame, size and title. Everything inside it is the
// console's.
class MainWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize minimumContent{1040, 680};
    static constexpr QSize content{1320, 820};

    explicit MainWindow(QWidget *parent = nullptr);

    // Opens where it was left last time, as far as the screens there are now allow; the
    // first launch keeps the default size, centred.
    void restorePlacement(const WindowStateStore &store);
    // Where it is now, for the next launch: its size and position as it is when not
    // maximised, and its screen.
    WindowFrame placement() const;
};

} // namespace quorvel::host
