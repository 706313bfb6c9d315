#pragma once

namespace quorvel {

// Keeps memory the process frees for its next use instead of handing it back
// to the system at once. Answers of a megabyte arrive every few seconds, and
// memory handed back costs a page fault for every page when it is taken again:
// on a virtual machine that is more than parsing the answer. Call it first
// thing in main; where the allocator already keeps freed memory it does nothing.
void keepFreedMemory();

} // namespace quorvel
