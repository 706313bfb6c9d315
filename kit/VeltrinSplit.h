#pragma once

#include "kit/VeltrinPalette.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace quorvel {

// The width rules of the two split layouts, against the available width W.
namespace SplitLayout {

constexpr int dividerWidth = 7;

// Sidebar: at most 0.35 × W, kept within [140, 360]; the stored width is clamped to [140, that].
int sidebarWidth(int available, int stored);
// Detail side: at most W − 280, kept within [320, 1200]; the stored width is clamped to
// [minDetail, that].
int detailWidth(int available, int stored, int minDetail);
int maxDetailWidth(int available);
int maxSidebarWidth(int available);

} // namespace SplitLayout

struct DividerProps {
    VeltrinColor color = VeltrinColor::separator;
    std::function<void(qreal dx)> onDrag{};
};

// A strip 7 wide with a 1-pixel line down its middle; horizontal drags anywhere on it
// report their deltas.
class Divider : public QWidget {
    Q_OBJECT

public:
    using Props = DividerProps;

    explicit Divider(Props props = {}, QWidget *parent = nullptr);
    void setProps(Props props) { m_props = std::move(props); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    Props m_props;
    std::optional<qreal> m_lastX;
};

struct VeltrinSplitViewProps {
    QWidget *sidebar = nullptr;
    QWidget *content = nullptr;
    bool showSidebar = true;
    int sidebarWidth = 200;
};

// The sidebar beside the content, with a draggable divider between them.
class VeltrinSplitView : public QWidget {
    Q_OBJECT

public:
    using Props = VeltrinSplitViewProps;

    explicit VeltrinSplitView(Props props = {}, QWidget *parent = nullptr);
    void setProps(Props props);

    int storedWidth() const { return m_stored; }
    // The sidebar's width at the current size (0 while hidden).
    int shownSidebarWidth() const;
    Divider *divider() const { return m_divider; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    QPointer<QWidget> m_sidebar;
    QPointer<QWidget> m_content;
    Divider *m_divider;
    bool m_showSidebar = true;
    int m_stored;
};

struct VeltrinSplitPaneProps {
    QWidget *main = nullptr;
    QWidget *detail = nullptr;
    int detailWidth = 420;
    int minDetailWidth = 320;
};

// A list on the left and its detail on the right; dragging the divider left widens the detail.
class VeltrinSplitPane : public QWidget {
    Q_OBJECT

public:
    using Props = VeltrinSplitPaneProps;

    explicit VeltrinSplitPane(Props props = {}, QWidget *parent = nullptr);
    void setProps(Props props);

    int storedWidth() const { return m_stored; }
    int shownDetailWidth() const;
    Divider *divider() const { return m_divider; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    QPointer<QWidget> m_main;
    QPointer<QWidget> m_detail;
    Divider *m_divider;
    int m_stored;
    int m_minDetail;
};

} // namespace quorvel
