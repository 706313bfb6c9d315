/*
 * Hosts one home widget with modal layers stacked above it, and the root widget that holds them
 * all. A widget finds its navigator by walking up its parents; the navigator then adopts a layer,
 * sizes it to its own rectangle and lists it last, so the end of m_overlays is the top. ownerOf
 * and shownScreen look for a dynamic property that markScreen sets. The root creates the navigator
 * without a parent, so that a builder can first place it inside its own widgets.
 */
#include "kit/VeltrinApp.h"

#include "kit/KitAccessible.h"
#include "kit/VeltrinOverlay.h"

#include <QApplication>
#include <QLocale>
#include <QVBoxLayout>

namespace quorvel {

VeltrinNavigator::VeltrinNavigator(QWidget *home, QWidget *parent) : QWidget(parent), m_home(home)
{
    if (!m_home)
        m_home = new QWidget;
    m_home->setParent(this);
}

VeltrinNavigator *VeltrinNavigator::of(const QWidget *context)
{
    for (auto *w = context; w; w = w->parentWidget()) {
        if (auto *nav = qobject_cast<const VeltrinNavigator *>(w))
            return const_cast<VeltrinNavigator *>(nav);
        // Widgets that the builder placed beside the navigator don't have it as an ancestor; they
        // reach it through the app root.
        if (auto *app = qobject_cast<const VeltrinApp *>(w))
            return app->navigator();
    }
    return nullptr;
}

namespace {

constexpr char screenMark[] = "veltrinScreen";

} // namespace

void VeltrinNavigator::markScreen(QWidget *screen)
{
    screen->setProperty(screenMark, true);
}

QWidget *VeltrinNavigator::ownerOf(const QWidget *context)
{
    for (auto *w = context; w; w = w->parentWidget()) {
        if (w->property(screenMark).toBool() || qobject_cast<const VeltrinOverlay *>(w))
            return const_cast<QWidget *>(w);
    }
    return nullptr;
}

QWidget *VeltrinNavigator::shownScreen() const
{
    // Depth first, so a screen comes before the screens inside it.
    for (auto *w : m_home->findChildren<QWidget *>()) {
        // isVisibleTo asks whether the screen would show if the home did, so this also works
        // before the window is shown.
        if (w->property(screenMark).toBool() && w->isVisibleTo(m_home))
            return w;
    }
    return m_home;
}

QList<VeltrinOverlay *> VeltrinNavigator::overlays() const
{
    QList<VeltrinOverlay *> open;
    for (const auto &layer : m_overlays) {
        // A layer destroyed without forget() leaves a null pointer in the list, which is skipped
        // here.
        if (layer)
            open.append(layer);
    }
    return open;
}

VeltrinOverlay *VeltrinNavigator::topOverlay() const
{
    const auto open = overlays();
    return open.isEmpty() ? nullptr : open.last();
}

void VeltrinNavigator::pop(std::optional<QVariant> result)
{
    if (auto *top = topOverlay())
        top->close(std::move(result));
}

void VeltrinNavigator::open(VeltrinOverlay *layer)
{
    // Taken before the layer shows: a field inside it may take the focus as it appears.
    QWidget *focused = QApplication::focusWidget();
    // While this window is inactive the application's focus is elsewhere or null;
    // window()->focusWidget() still gives the child that last held it here.
    layer->m_previousFocus = focused && window()->isAncestorOf(focused) ? focused : window()->focusWidget();
    layer->setParent(this);
    layer->setGeometry(rect());
    m_overlays.append(layer);
    layer->show();
    layer->raise();
    // shown() comes last, once the layer is parented, sized, listed and raised.
    layer->shown();
}

void VeltrinNavigator::forget(VeltrinOverlay *layer)
{
    m_overlays.removeAll(layer);
}

void VeltrinNavigator::resizeEvent(QResizeEvent *)
{
    if (m_home)
        m_home->setGeometry(rect());
    // Closing layers are still children until their fade ends.
    for (auto *child : findChildren<VeltrinOverlay *>(Qt::FindDirectChildrenOnly))
        child->setGeometry(rect());
}

VeltrinApp::VeltrinApp(Props props, QWidget *parent)
    : QWidget(parent), m_navigator(new VeltrinNavigator(props.home)), m_theme(props.theme),
      m_title(std::move(props.appTitle))
{
    installVeltrinAccessibility();
    setWindowTitle(m_title);
    setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    // Filled before the builder runs, so wrappers can already use the key while they are built.
    if (props.navigatorKey)
        props.navigatorKey->m_navigator = m_navigator;

    QWidget *shown = props.builder ? props.builder(m_navigator) : m_navigator;
    if (!shown)
        shown = new QWidget;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(shown);
    if (!m_navigator->parent())
        m_navigator->setParent(this); // the builder left it out: keep it owned

    setAutoFillBackground(true);
    VeltrinTheme::follow(this, [this] { applyPalette(); });
}

void VeltrinApp::applyPalette()
{
    // Qt's own widgets below the root take the primary colour and screen background.
    const auto &pal = VeltrinTheme::palette();
    QPalette qp = palette();
    // setColor without a group sets active, inactive and disabled alike; roles not set here keep
    // their current values.
    qp.setColor(QPalette::Window, pal.background);
    qp.setColor(QPalette::Base, pal.control);
    qp.setColor(QPalette::AlternateBase, pal.card);
    qp.setColor(QPalette::Button, pal.control);
    qp.setColor(QPalette::Highlight, pal.accent);
    qp.setColor(QPalette::HighlightedText, pal.onAccent);
    qp.setColor(QPalette::Text, pal.text);
    qp.setColor(QPalette::WindowText, pal.text);
    qp.setColor(QPalette::ButtonText, pal.text);
    qp.setColor(QPalette::PlaceholderText, pal.textTertiary);
    qp.setColor(QPalette::Link, pal.accent);
    setPalette(qp);
}

} // namespace quorvel
