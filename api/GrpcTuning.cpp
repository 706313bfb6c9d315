#include "api/GrpcTuning.h"

#include <absl/synchronization/mutex.h>
#include <grpc/support/cpu.h>

#include <algorithm>
#include <thread>

// gRPC sizes its thread pools by this count (on 15 cores: 15 event-engine threads and
// 7 that wait for callback completions), as a server would. A desktop client has a
// handful of calls at a time, so it takes the place of gRPC's own answer (which it
// resolves through the dynamic linker) with at most two. gRPC asks on every call, and
// the count is read from the system each time it is asked: once is enough.
extern "C" unsigned gpr_cpu_num_cores(void)
{
    static const unsigned cores = std::clamp(std::thread::hardware_concurrency(), 1u, 2u);
    return cores;
}

namespace quorvel::api {

void useGrpcAsADesktopClient()
{
    // gRPC's locks are abseil's, which as built here record the order of every lock taken
    // to report deadlocks: bookkeeping under one process-wide lock, on every call and on
    // every thread. A client has no use for it.
    absl::SetMutexDeadlockDetectionMode(absl::OnDeadlockCycle::kIgnore);
}

} // namespace quorvel::api
