#pragma once

#include "util/WindowState.h"

#include <QList>
#include <QRect>
#include <QString>

#include <optional>

namespace quorvel::host {

// A screen as the window may use it: its name and the part not taken by the platform's bars.
struct ScreenArea {
    QString name;
    QRect available;
};

// Where the main window opens, given the frame it was left with (none on a first launch) and
// the screens there are now, the primary one first. A first launch gets `content` centred on
// the primary screen. Otherwise the window comes back on its screen with its size and
// position, moved and shrunk as far as needed to lie within that screen, never below
// `minimum`; when its screen is gone, it keeps its size and is centred on the primary one.
WindowFrame placeWindow(const std::optional<WindowFrame> &saved, const QList<ScreenArea> &screens,
                        QSize content, QSize minimum);

} // namespace quorvel::host
