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
    // One heap for every thread. Each thread that allocates otherwise gets a heap of its
    // own, which keeps what that thread freed for that thread alone: the answers arrive on
    // whichever of gRPC's threads, so the process came to hold the largest answer once per
    // thread, growing for minutes as each thread met its largest. The console has a
    // handful of threads, and small blocks come from each thread's own cache anyway.
    mallopt(M_ARENA_MAX, 1);
#endif
}

} // namespace quorvel
