#include "ui/common/QrCode.h"

#include <qrencode.h>

#include <memory>

namespace quorvel::ui {

std::optional<QrSymbol> QrSymbol::encode(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // Version 0 asks for the smallest symbol that holds the data.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString(utf8.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), &QRcode_free);
    if (!code)
        return std::nullopt;
    QrSymbol symbol;
    symbol.size = code->width;
    symbol.dark.resize(code->width * code->width);
    for (int i = 0; i < symbol.dark.size(); ++i)
        symbol.dark[i] = code->data[i] & 1; // bit 0: the module is dark
    return symbol;
}

} // namespace quorvel::ui
