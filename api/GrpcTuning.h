#pragma once

// gRPC as a desktop client uses it: a handful of calls at a time, not a server's load.
// The same object holds gRPC's core count for this process (two at the most).

namespace quorvel::api {

// Once, before gRPC's first object.
void useGrpcAsADesktopClient();

} // namespace quorvel::api
