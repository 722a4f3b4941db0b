// Runs the items of one call (numbered 0 to count - 1) on the calling thread and a few
// helper threads started for that call, for work whose items are independent and whose
// result does not depend on which thread did an item (each writes only its own output).
// Items are claimed in increasing order; an item that reports failure stops the claiming of
// the items after it, while every item before it is still done. The caller then looks for
// the first failed item itself, so that the outcome is the same for any number of threads.
#pragma once

#include <cstddef>
#include <functional>

namespace lq {

// Calls work(i, worker) for each i below `count` until one returns false, on this thread
// (worker 0) and at most `helpers` threads (workers 1 on), so that each worker may keep
// state of its own across its items; every i below the smallest one that returned false is
// done. A helper that cannot be started leaves its share to the others. An exception thrown
// by work stops the claiming and is thrown again here once every thread has finished.
using IndexedWork = std::function<bool(std::size_t item, std::size_t worker)>;
void run_indexed(std::size_t count, unsigned helpers, const IndexedWork& work);

// Helper threads for a call whose work is worth sharing: at most `wanted`, and fewer on a
// machine of few hardware threads (none on one of two or fewer).
unsigned helper_threads(unsigned wanted);

}  // namespace lq
