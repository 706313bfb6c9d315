// seq.json holding anything: highest() never fails, and accept() of a higher number is
// read back exactly.
#include "update/SeqStore.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <limits>

using namespace quorvel::update;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static QTemporaryDir dir;
    const SeqStore store(dir.path());
    QFile file(store.filePath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    file.write(reinterpret_cast<const char *>(data), qint64(size));
    file.close();
    const qint64 highest = store.highest();
    if (highest == std::numeric_limits<qint64>::max())
        return 0;
    store.accept(highest + 1);
    if (store.highest() != highest + 1)
        std::abort();
    return 0;
}
