#pragma once

namespace quorvel {

// Keeps memory the process frees for its next use instead of handing it back
// to the system at once. Answers of a megabyte arrive every few seconds, and
// memory handed back costs a page fault for every page when it is taken again:
// on a virtual machine that is more than parsing the answer. Memory freed on
// one thread serves the next allocation on any other. Call it first thing in
// main, before any thread starts; where the allocator already keeps freed
// memory it does nothing.
void keepFreedMemory();

} // namespace quorvel
