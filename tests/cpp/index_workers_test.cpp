/*
 * Runs the indexed loop with different numbers of helper threads and counts the calls for each
 * item. The callback gets an item index and a worker number, and returns false to report a
 * failure. Counters are atomic because the callback may run on several threads at once.
 */
#include "base/index_workers.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <stdexcept>
#include <vector>

namespace lq {
namespace {

TEST(IndexWorkers, EveryItemIsDoneOnceByOneOfTheWorkers) {
  for (const unsigned helpers : {0u, 1u, 3u, 8u}) {
    constexpr std::size_t kItems = 5000;
    std::vector<std::atomic<int>> done(kItems);
    std::vector<std::size_t> worker_of(kItems, 99);
    run_indexed(kItems, helpers, [&](std::size_t i, std::size_t worker) {
      ++done[i];
      // A plain vector is enough, as each item writes its own element.
      worker_of[i] = worker;
      return true;
    });
    for (std::size_t i = 0; i < kItems; ++i) {
      EXPECT_EQ(done[i].load(), 1) << i;
      // Worker numbers run from 0 to helpers, since the calling thread works too. The initial 99
      // would reveal an item never written.
      EXPECT_LE(worker_of[i], helpers) << i;
    }
  }
}

TEST(IndexWorkers, FewItemsAndNone) {
  int calls = 0;
  run_indexed(0, 3, [&](std::size_t, std::size_t) { return ++calls, true; });
  EXPECT_EQ(calls, 0);
  // One item starts no helper: it is done here, as worker 0.
  std::size_t seen = 99;
  run_indexed(1, 3, [&](std::size_t, std::size_t worker) { return seen = worker, true; });
  EXPECT_EQ(seen, 0u);
}

// Items past a failed one may be skipped, but every item before it is done, whatever the
// threads: the caller finds the first failure among them.
TEST(IndexWorkers, ItemsBeforeAFailureAreAllDone) {
  for (const unsigned helpers : {0u, 2u, 7u}) {
    for (const std::size_t failing : {std::size_t{0}, std::size_t{17}, std::size_t{999}}) {
      constexpr std::size_t kItems = 1000;
      std::vector<std::atomic<int>> done(kItems);
      run_indexed(kItems, helpers, [&](std::size_t i, std::size_t) {
        ++done[i];
        // The second failure, five items later, must not cause items before the first to be
        // skipped.
        return i != failing && i != failing + 5;
      });
      for (std::size_t i = 0; i <= failing; ++i) EXPECT_EQ(done[i].load(), 1) << helpers << " " << i;
      if (helpers == 0) {
        // Without helpers the items run in order and stop at the failure.
        for (std::size_t i = failing + 1; i < kItems; ++i) EXPECT_EQ(done[i].load(), 0) << i;
      }
    }
  }
}

TEST(IndexWorkers, AnExceptionIsThrownAgainOnTheCallingThread) {
  for (const unsigned helpers : {0u, 3u}) {
    std::atomic<int> calls = 0;
    EXPECT_THROW(run_indexed(100, helpers,
                             [&](std::size_t i, std::size_t) {
                               ++calls;
                               if (i == 40) throw std::runtime_error("item 40");
                               return true;
                             }),
                 std::runtime_error);
    // Items 0 to 40 make 41 calls, and helpers may add more before they stop.
    EXPECT_GE(calls.load(), 41);
  }
}

TEST(IndexWorkers, HelperThreadsAreBounded) {
  EXPECT_LE(helper_threads(3), 3u);
  EXPECT_EQ(helper_threads(0), 0u);
}

}  // namespace
}  // namespace lq
