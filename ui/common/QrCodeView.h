#pragma once

#include <QPainter>
#include <QWidget>

#include <optional>

#include "ui/common/QrCode.h"

namespace quorvel::ui {

// Draws a text as a QR code in a white square with a quiet zone of three modules.
class QrCodeView : public QWidget {
    Q_OBJECT

public:
    static constexpr int defaultSize = 200;

    explicit QrCodeView(const QString &data = {}, QWidget *parent = nullptr);

    void setData(const QString &data);
    const std::optional<QrSymbol> &symbol() const { return m_symbol; }

    // Paints the symbol into a square of the given width: cell = width / (n + 6),
    // each dark module 0.4 larger than its cell so neighbours overlap without seams.
    static void paintSymbol(QPainter &painter, const QrSymbol &symbol, qreal width);

    QSize sizeHint() const override { return {defaultSize, defaultSize}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<QrSymbol> m_symbol;
};

} // namespace quorvel::ui
