#pragma once

#include "kit/VeltrinTheme.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

class VeltrinNavigator;
class VeltrinOverlay;

// Through a key, parts outside the navigator's tree (the menu bar) reach the navigator.
class VeltrinNavigatorKey {
public:
    VeltrinNavigator *navigator() const { return m_navigator; }

private:
    friend class VeltrinApp;
    QPointer<VeltrinNavigator> m_navigator;
};

// Shows the home screen and, above it, the modal layers of sheets, dialogs and menus.
class VeltrinNavigator : public QWidget {
    Q_OBJECT

public:
    explicit VeltrinNavigator(QWidget *home, QWidget *parent = nullptr);

    // The navigator that `context` is shown in (or whose VeltrinApp holds it); none outside one.
    static VeltrinNavigator *of(const QWidget *context);

    // Marks `screen` as a screen: what the root shows, or a section's screen within it.
    // A sheet, dialog or menu opened from inside a screen belongs to it, and closes as
    // dismissed once the screen is hidden or destroyed.
    static void markScreen(QWidget *screen);
    // What an overlay opened from `context` belongs to: the nearest screen or open layer
    // at or above `context`; none when there is none.
    static QWidget *ownerOf(const QWidget *context);
    // The outermost screen that the home shows; the home itself when none is marked.
    QWidget *shownScreen() const;

    QWidget *home() const { return m_home; }
    // Open layers, bottom first; a closing layer has already left this list.
    QList<VeltrinOverlay *> overlays() const;
    VeltrinOverlay *topOverlay() const;

    // Closes the topmost layer with `result`; nothing happens when none is open.
    void pop(std::optional<QVariant> result = std::nullopt);

    // Places `layer` on top of everything the navigator shows.
    void open(VeltrinOverlay *layer);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class VeltrinOverlay;
    void forget(VeltrinOverlay *layer);

    QPointer<QWidget> m_home;
    QList<QPointer<VeltrinOverlay>> m_overlays;
};

struct VeltrinAppProps {
    QWidget *home = nullptr;
    QString appTitle{};
    VeltrinThemeData theme{};
    std::shared_ptr<VeltrinNavigatorKey> navigatorKey{};
    // Wraps the navigator in the controls to show in its place; none shows the navigator.
    std::function<QWidget *(QWidget *navigator)> builder{};
};

// The content root of the window: the navigator with the home screen, the builder's
// wrappers around it, the kit's theme and the single locale English (United States).
class VeltrinApp : public QWidget {
    Q_OBJECT

public:
    using Props = VeltrinAppProps;

    explicit VeltrinApp(Props props, QWidget *parent = nullptr);

    VeltrinNavigator *navigator() const { return m_navigator; }
    const VeltrinThemeData &theme() const { return m_theme; }
    const QString &appTitle() const { return m_title; }

private:
    void applyPalette();

    VeltrinNavigator *m_navigator;
    VeltrinThemeData m_theme;
    QString m_title;
};

} // namespace quorvel
