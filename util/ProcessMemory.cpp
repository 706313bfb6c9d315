#include "util/ProcessMemory.h"

#include <cstdlib> // defines __GLIBC__ where it applies

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace quorvel {

void keepFreedMemory()
{
#if defined(__GLIBC__)
    // Fixed rather than adjusted as blocks come and go: a block up to 32 MB
    // comes from the heap, and up to 64 MB of free heap is kept, in every arena.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
#endif
}

} // namespace quorvel
