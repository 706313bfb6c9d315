// An enrolment URI as the server may send it: the secret is read out of it and the
// whole URI drawn as a QR symbol; a symbol, when there is one, is square and whole.
#include "ui/common/Otpauth.h"
#include "ui/common/QrCode.h"

#include <cstdint>
#include <cstdlib>

using namespace quorvel::ui;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString uri = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    (void)secretOf(uri);
    if (const auto symbol = QrSymbol::encode(uri)) {
        if (symbol->size < 21 || symbol->size > 177 || symbol->dark.size() != symbol->size * symbol->size)
            std::abort();
    }
    return 0;
}
