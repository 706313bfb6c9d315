#pragma once

#include <functional>

namespace quorvel::test {

// Runs `work` on a later turn of the event loop, as a real answer would arrive.
void post(std::function<void()> work);

// Runs the event loop until nothing is left to do right now: posted work, zero
// timers and deferred deletes (timers due later are not waited for).
void settle();

} // namespace quorvel::test
