#pragma once

#include <QString>
#include <QVector>

#include <optional>

namespace quorvel::ui {

// One encoded QR symbol (error correction level M, smallest version that holds
// the text, the encoder's own choice of modes and mask).
struct QrSymbol {
    int size = 0;       // modules per side
    QVector<bool> dark; // row-major, size * size

    bool isDark(int row, int column) const { return dark[row * size + column]; }
    bool operator==(const QrSymbol &) const = default;

    // None when the text cannot be encoded (for example, too long).
    static std::optional<QrSymbol> encode(const QString &text);
};

} // namespace quorvel::ui
