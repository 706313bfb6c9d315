/*
 * Names the glyphs and offers two ways to show one: a function for widgets that paint their own
 * content, and a small widget for use in layouts.
 */
#pragma once

#include "kit/KitAccessible.h"
#include "kit/VeltrinPalette.h"

#include <QWidget>

class QPainter;

namespace quorvel {

// The kit's line icons, drawn from SVG so they stay crisp at any scale.
enum class VeltrinGlyph {
    // The numeric value identifies a glyph in the caches of the .cpp file, so each must be
    // distinct.
    magnifier,
    chevronDown,
    chevronUp,
    chevronRight,
    check,
    clear,
    person,
    people,
    apps,
    approvals,
    audit,
    system,
    me,
    refresh,
    plus,
    sidebar,
    exportFile,
    copy,
    signOut,
    warning,
    info,
    lock,
    key,
    link,
    trash,
};

// Paints `glyph` in `color`, filling the square `rect`.
void paintVeltrinGlyph(QPainter &p, const QRectF &rect, VeltrinGlyph glyph, const QColor &color);

struct VeltrinIconProps {
    VeltrinGlyph icon = VeltrinGlyph::info;
    // Side of the square in logical pixels, used for both the size hint and the painting.
    int size = 15;
    // A palette entry, not a fixed colour; it is resolved when the icon paints.
    VeltrinColor color = VeltrinColor::text;
};

class VeltrinIcon : public QWidget, public VeltrinAccessibleControl {
    Q_OBJECT

public:
    QAccessibleInterface *createAccessible() override;
    using Props = VeltrinIconProps;

    explicit VeltrinIcon(Props props = {}, QWidget *parent = nullptr);
    void setProps(Props props);
    const Props &props() const { return m_props; }
    QSize sizeHint() const override { return {m_props.size, m_props.size}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Props m_props;
};

} // namespace quorvel
