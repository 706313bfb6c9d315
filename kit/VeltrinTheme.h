#pragma once

#include "kit/VeltrinPalette.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QWidget;

namespace quorvel {

enum class VeltrinLook { native };

struct VeltrinThemeData {
    VeltrinLook look = VeltrinLook::native;
};

// The appearance the kit draws with. It follows the platform's light or dark
// appearance (read from the lightness of the platform palette's window colour) and
// announces every switch, so that each kit control repaints in the other palette.
class VeltrinTheme : public QObject {
    Q_OBJECT

public:
    static VeltrinTheme &instance();

    // The palette of the current appearance.
    static const VeltrinPalette &palette();
    static VeltrinBrightness brightness();

    // Pins one appearance (tests, the gallery's screenshots); none follows the platform again.
    static void force(std::optional<VeltrinBrightness> brightness);

    // The theme data of the nearest VeltrinApp above `context`, or the native default.
    static VeltrinThemeData dataOf(const QWidget *context);

    // Runs `apply` now and after every switch while `widget` lives, then repaints `widget`.
    static void follow(QWidget *widget, std::function<void()> apply = {});

signals:
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit VeltrinTheme(QObject *parent);
    VeltrinBrightness platformBrightness() const;
    void recheck();

    std::optional<VeltrinBrightness> m_forced;
    VeltrinBrightness m_current = VeltrinBrightness::light;
};

} // namespace quorvel
