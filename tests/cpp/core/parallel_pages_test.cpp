// The ordered parallel page emitter: page order, the batch window, the first failure in page
// order, per-worker contexts, inline mode, the page budget, and byte-identical output for
// any number of workers.
#include "core/parallel_pages.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "../page_builders.hpp"
#include "../scratch_dir.hpp"

namespace lq {
namespace {

using namespace std::chrono_literals;

// Sets just the worker count and the page budget and leaves the other options at their defaults.
// The default budget of 10000 keeps the page limit out of the way of tests with small fixed page
// counts.
ConvertOptions options_with(std::uint64_t jobs, std::uint64_t max_pages = 10000) {
  ConvertOptions o;
  o.jobs = jobs;
  o.max_pages = max_pages;
  return o;
}

// A page whose content depends on its index, so that a page emitted in the wrong place or
// written twice changes the output.
Page test_page(std::size_t page_index) {
  // Page indexes count from 0 and page numbers from 1, so index 3 becomes page number 4, with 103
  // as its varying dimension argument.
  Page page = new_page(page_index + 1, "test", 100 + static_cast<double>(page_index), 200);
  // Index 3 gives the id "p3" and the path "M0 0L10 7Z", so two different indexes never share this
  // content.
  page.nodes.emplace_back(
      testing_pages::path("p" + std::to_string(page_index), "M0 0L" + std::to_string(page_index * 3 + 1) + " 7Z"));
  page.nodes.emplace_back(testing_pages::text("t" + std::to_string(page_index),
                                              {testing_pages::run("page " + std::to_string(page_index))}));
  // The warning names its page, which lets the byte-identity test also compare the order in which
  // warnings come out.
  add_warning(page, "warning of page " + std::to_string(page_index));
  return page;
}

// A delay of up to `max_us` microseconds, fixed per page and seed, different between pages.
void page_delay(std::size_t page_index, unsigned seed, int max_us) {
  if (max_us <= 0) return;
  // A generator local to the call needs no lock between workers. Its seed depends on the page and
  // not on the thread, so the delay is the same whichever worker takes the page.
  std::mt19937 rng(static_cast<unsigned>(page_index * 7919 + seed));
  std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, max_us)(rng)));
}

// Counts the entries of /proc/self/task, where Linux keeps one directory per live thread. It
// therefore needs a mounted /proc; the iterator throws if the path can't be opened.
std::size_t process_thread_count() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// What the renderers and the sink saw during one call.
struct Probe {
  // Guards rendered, context_threads and problems while workers run. The three counters are atomic
  // and are updated without it.
  std::mutex mutex;
  // Captured when the Probe is constructed, so a Probe must be created on the same thread that
  // later makes the call under test.
  std::thread::id caller = std::this_thread::get_id();
  std::vector<std::size_t> rendered;                       // page indexes, in the order rendering began
  std::map<std::size_t, std::thread::id> context_threads;  // worker -> thread that made its context
  std::vector<std::string> problems;                       // broken rules seen inside the callables
  std::atomic<std::size_t> held{0};                        // rendered pages not yet handed to the sink
  std::atomic<std::size_t> max_held{0};
  std::atomic<std::size_t> emitted{0};

  // Takes the mutex itself, so it must not be called by code that already holds it. Problems are
  // collected here and asserted by the test after the call returns.
  void problem(std::string text) {
    std::lock_guard lock(mutex);
    problems.push_back(std::move(text));
  }
  // Returns a copy made under the lock. Duplicates collapse in the set, so comparing its size with
  // that of rendered reveals a page rendered twice.
  std::set<std::size_t> rendered_set() {
    std::lock_guard lock(mutex);
    return {rendered.begin(), rendered.end()};
  }
};

// Remembers the thread that made the context, so that a later use from another thread can be
// detected.
struct WorkerContext {
  std::size_t worker = 0;
  std::thread::id thread;
};

// Records every emitted page; can refuse the n-th page.
class RecordingSink final : public PageSink {
 public:
  // refuse_at is the number of pages accepted before the refusal: 4 accepts pages 1 to 4 and
  // refuses the fifth. The default SIZE_MAX is never reached.
  explicit RecordingSink(Probe& probe, std::size_t refuse_at = SIZE_MAX, int delay_us = 0)
      : probe_(probe), refuse_at_(refuse_at), delay_us_(delay_us) {}

  Status emit_page(Page page) override {
    if (std::this_thread::get_id() != probe_.caller) probe_.problem("emit_page called off the calling thread");
    // Lowered before the delay, so a page that a slow sink is still working on no longer counts as
    // held. The renderer must have raised the counter first, because it is unsigned and would wrap
    // below zero.
    probe_.held.fetch_sub(1);
    page_delay(numbers.size(), 99, delay_us_);
    // A refused page is neither recorded nor counted as emitted, so numbers holds accepted pages
    // alone.
    if (numbers.size() == refuse_at_) return ConvertError::io("sink refused page " + std::to_string(page.number));
    numbers.push_back(page.number);
    // Raised last, after the delay, so renderers see the page as emitted only when the sink is
    // finished with it.
    probe_.emitted.fetch_add(1);
    return {};
  }

  std::vector<std::uint64_t> numbers;

 private:
  // Held by reference, so the Probe must outlive the sink; the tests declare the Probe first.
  Probe& probe_;
  std::size_t refuse_at_;
  int delay_us_;
};

// The renderer settings of one call.
struct Renderer {
  std::uint64_t jobs = 1;
  int max_delay_us = 0;
  unsigned seed = 1;
  std::set<std::size_t> failing;   // page indexes whose rendering fails
  std::set<std::size_t> slow;      // page indexes delayed by 20 ms before anything
  std::set<std::size_t> throwing;  // page indexes whose rendering throws
  bool context_fails = false;
};

// Calls the emitter with callables that follow the Renderer settings and check the threading and
// batch rules as they run. r.jobs must be at least 1, since the render callable divides by it.
Status run(std::size_t page_count, const Renderer& r, Probe& probe, PageSink& sink, std::uint64_t max_pages = 10000) {
  const std::thread::id caller = probe.caller;
  return emit_pages_in_order(
      page_count, options_with(r.jobs, max_pages), "test",
      [&](std::size_t worker) -> Result<WorkerContext> {
        {
          std::lock_guard lock(probe.mutex);
          // emplace refuses an existing key, which exposes a second context for the same worker.
          // The message is pushed directly because the lock is already held, and probe.problem
          // would lock the same non-recursive mutex again.
          if (!probe.context_threads.emplace(worker, std::this_thread::get_id()).second) {
            probe.problems.push_back("context of worker " + std::to_string(worker) + " made twice");
          }
        }
        // Comes after the recording above, so a failed attempt still shows up in context_threads.
        if (r.context_fails) return ConvertError::invalid("no context for worker " + std::to_string(worker));
        return WorkerContext{worker, std::this_thread::get_id()};
      },
      [&](WorkerContext& context, std::size_t page_index) -> Result<Page> {
        if (context.thread != std::this_thread::get_id()) probe.problem("context used off its worker's thread");
        // With one job or fewer than two pages the calling thread is allowed to render, so the
        // check applies only when both are at least two.
        if (r.jobs >= 2 && page_count >= 2 && std::this_thread::get_id() == caller) {
          probe.problem("page rendered on the calling thread in pool mode");
        }
        // Integer division rounds down to the first index of the page's batch. With 4 jobs, index
        // 6 gives 6 / 4 * 4 = 4, so pages 0 to 3 must be emitted before it starts. With 1 job the
        // result is the index itself, which demands strict alternation of render and emit.
        const std::size_t batch_begin =
            page_index / static_cast<std::size_t>(r.jobs) * static_cast<std::size_t>(r.jobs);
        if (probe.emitted.load() < batch_begin) {
          probe.problem("page " + std::to_string(page_index) + " started before its previous batch was emitted");
        }
        {
          std::lock_guard lock(probe.mutex);
          // Recorded before any delay, failure or throw, so rendered lists pages that were
          // started, including those that never produce a result.
          probe.rendered.push_back(page_index);
        }
        if (r.slow.count(page_index)) std::this_thread::sleep_for(20ms);
        page_delay(page_index, r.seed, r.max_delay_us);
        if (r.throwing.count(page_index)) throw std::runtime_error("fault in page " + std::to_string(page_index));
        if (r.failing.count(page_index))
          return ConvertError::invalid("page " + std::to_string(page_index + 1) + " failed");
        Page page = test_page(page_index);
        // fetch_add returns the old value, so one is added to count this page too.
        const std::size_t held = probe.held.fetch_add(1) + 1;
        std::size_t seen = probe.max_held.load();
        // Raises the maximum without a lock. When the exchange fails, seen is reloaded with the
        // current value: if held is 3 and another worker has just stored 4, seen becomes 4 and the
        // loop ends without lowering the maximum.
        while (held > seen && !probe.max_held.compare_exchange_weak(seen, held)) {
        }
        return page;
      },
      sink);
}

// The expected sink record when the first n pages were emitted in order; zero gives an empty
// vector.
std::vector<std::uint64_t> numbers_up_to(std::uint64_t n) {
  std::vector<std::uint64_t> v;
  for (std::uint64_t i = 1; i <= n; ++i) v.push_back(i);
  return v;
}

TEST(ParallelPages, PagesLeaveInPageOrderUnderRandomDelays) {
  struct Case {
    std::uint64_t jobs;
    std::size_t pages;
  };
  // The cases cover full and partial last batches as well as fewer pages than jobs: 33 pages with
  // 8 jobs leave a single page after four batches, and 16 jobs meet just 5 pages.
  for (const Case c : {Case{2, 2}, Case{2, 7}, Case{3, 10}, Case{4, 10}, Case{8, 33}, Case{16, 5}}) {
    for (unsigned seed = 1; seed <= 3; ++seed) {
      SCOPED_TRACE("jobs " + std::to_string(c.jobs) + ", pages " + std::to_string(c.pages) + ", seed " +
                   std::to_string(seed));
      Probe probe;
      RecordingSink sink(probe);
      Renderer r;
      r.jobs = c.jobs;
      r.max_delay_us = 3000;
      r.seed = seed;
      ASSERT_TRUE(run(c.pages, r, probe, sink).ok());
      EXPECT_EQ(sink.numbers, numbers_up_to(c.pages));
      EXPECT_EQ(probe.rendered.size(), c.pages) << "every page rendered exactly once";
      EXPECT_EQ(probe.rendered_set().size(), c.pages);
      EXPECT_EQ(probe.problems, std::vector<std::string>{});
      // One context per worker, each made on its own thread, never more workers than pages.
      EXPECT_LE(probe.context_threads.size(), std::min<std::size_t>(c.jobs, c.pages));
      std::set<std::thread::id> threads;
      for (const auto& [worker, id] : probe.context_threads) {
        EXPECT_LT(worker, std::min<std::size_t>(c.jobs, c.pages));
        EXPECT_NE(id, probe.caller);
        threads.insert(id);
      }
      // Equal sizes mean that no two workers shared a thread.
      EXPECT_EQ(threads.size(), probe.context_threads.size());
    }
  }
}

TEST(ParallelPages, AtMostJobsRenderedPagesAreHeld) {
  // A slow sink gives fast workers every chance to run ahead of the emission.
  for (std::uint64_t jobs : {2, 3, 4}) {
    SCOPED_TRACE("jobs " + std::to_string(jobs));
    Probe probe;
    RecordingSink sink(probe, SIZE_MAX, 1500);
    Renderer r;
    r.jobs = jobs;
    // Rendering takes at most 500 microseconds of added delay against 1500 in the sink. The 13
    // pages leave one page over for each of the three job counts.
    r.max_delay_us = 500;
    ASSERT_TRUE(run(13, r, probe, sink).ok());
    EXPECT_EQ(sink.numbers, numbers_up_to(13));
    EXPECT_LE(probe.max_held.load(), jobs);
    // Guards against a vacuous pass of the upper bound: the counter must really have been raised.
    EXPECT_GE(probe.max_held.load(), 1u);
    EXPECT_EQ(probe.problems, std::vector<std::string>{}) << "a batch started before the previous one was emitted";
  }
}

TEST(ParallelPages, FirstFailureInPageOrderEndsTheCall) {
  struct Case {
    const char* name;
    std::set<std::size_t> failing;
    std::set<std::size_t> slow;
    std::size_t first_failing;
  };
  const Case cases[] = {
      {"one failure", {5}, {}, 5},
      // Page 8 fails first in time; page 6 fails later but comes first in page order.
      {"a later page fails sooner", {5, 7}, {5}, 5},
      {"the first page", {0}, {}, 0},
      {"the last page", {9}, {}, 9},
  };
  for (const Case& c : cases) {
    for (std::uint64_t jobs : {1, 2, 4, 8}) {
      SCOPED_TRACE(std::string(c.name) + ", jobs " + std::to_string(jobs));
      Probe probe;
      RecordingSink sink(probe);
      Renderer r;
      r.jobs = jobs;
      r.max_delay_us = 2000;
      r.failing = c.failing;
      r.slow = c.slow;
      Status st = run(10, r, probe, sink);
      ASSERT_FALSE(st.ok());
      EXPECT_EQ(st.error().kind, ErrorKind::InvalidInput);
      EXPECT_EQ(st.error().message, "page " + std::to_string(c.first_failing + 1) + " failed");
      EXPECT_EQ(sink.numbers, numbers_up_to(c.first_failing));
      // Nothing past the failing page's batch starts.
      const std::size_t batch_end = std::min<std::size_t>((c.first_failing / jobs + 1) * jobs, 10);
      for (std::size_t page_index : probe.rendered_set()) EXPECT_LT(page_index, batch_end);
      // An earlier page must still be started even when a later one in its batch has already
      // failed, otherwise the first failure could be missed.
      for (std::size_t page_index = 0; page_index <= c.first_failing; ++page_index) {
        EXPECT_TRUE(probe.rendered_set().count(page_index)) << page_index;
      }
      EXPECT_EQ(probe.problems, std::vector<std::string>{});
    }
  }
}

TEST(ParallelPages, SinkErrorIsReturnedUnchangedAndStopsRendering) {
  for (std::uint64_t jobs : {1, 3}) {
    SCOPED_TRACE("jobs " + std::to_string(jobs));
    Probe probe;
    RecordingSink sink(probe, 4);
    Renderer r;
    r.jobs = jobs;
    r.max_delay_us = 1000;
    Status st = run(12, r, probe, sink);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().kind, ErrorKind::Io);
    EXPECT_EQ(st.error().message, "sink refused page 5");
    EXPECT_EQ(sink.numbers, numbers_up_to(4));
    // The refused page has index 4. With 3 jobs its batch ends at (4 / 3 + 1) * 3 = 6, so pages of
    // that batch may have been rendered, but none from index 6 on.
    const std::size_t batch_end = (4 / jobs + 1) * jobs;
    for (std::size_t page_index : probe.rendered_set()) EXPECT_LT(page_index, batch_end);
  }
}

TEST(ParallelPages, FailedContextFailsTheCall) {
  for (std::uint64_t jobs : {1, 4}) {
    SCOPED_TRACE("jobs " + std::to_string(jobs));
    Probe probe;
    RecordingSink sink(probe);
    Renderer r;
    r.jobs = jobs;
    r.context_fails = true;
    Status st = run(9, r, probe, sink);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().kind, ErrorKind::InvalidInput);
    // rfind with position 0 tests for a prefix. The worker number is left open, because the test
    // doesn't fix which worker's failure is reported.
    EXPECT_EQ(st.error().message.rfind("no context for worker ", 0), 0u) << st.error().message;
    EXPECT_TRUE(sink.numbers.empty());
    EXPECT_TRUE(probe.rendered.empty());
  }
}

TEST(ParallelPages, ExceptionOnAWorkerIsRethrownOnTheCallingThreadInItsPlace) {
  for (std::uint64_t jobs : {1, 2, 4}) {
    SCOPED_TRACE("jobs " + std::to_string(jobs));
    Probe probe;
    RecordingSink sink(probe);
    Renderer r;
    r.jobs = jobs;
    r.max_delay_us = 1000;
    r.throwing = {3, 6};
    r.slow = {3};
    try {
      (void)run(8, r, probe, sink);
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      // Index 6 throws as well, but the exception of the earlier page is the one that must arrive.
      EXPECT_STREQ(e.what(), "fault in page 3");
    }
    // Indexes 0 to 2 are emitted before the exception leaves the call, including index 2, which
    // shares a batch with the faulty page when jobs is 2 or 4.
    EXPECT_EQ(sink.numbers, numbers_up_to(3));
  }
}

TEST(ParallelPages, InlineModeRunsOnTheCallingThreadWithoutCreatingOne) {
  struct Case {
    std::uint64_t jobs;
    std::size_t pages;
  };
  // Fewer than two pages never builds a pool, whatever jobs says.
  for (const Case c : {Case{1, 6}, Case{0, 3}, Case{8, 1}}) {
    SCOPED_TRACE("jobs " + std::to_string(c.jobs) + ", pages " + std::to_string(c.pages));
    Probe probe;
    RecordingSink sink(probe);
    const std::size_t threads_before = process_thread_count();
    std::vector<std::size_t> threads_seen;
    // Calls the emitter directly because the callables of run divide by jobs, which is 0 in one
    // case here.
    Status st = emit_pages_in_order(
        c.pages, options_with(c.jobs), "test",
        [&](std::size_t worker) -> Result<WorkerContext> {
          probe.context_threads.emplace(worker, std::this_thread::get_id());
          return WorkerContext{worker, std::this_thread::get_id()};
        },
        [&](WorkerContext& context, std::size_t page_index) -> Result<Page> {
          // Sampled during rendering, when a pool thread would be alive and visible; a count taken
          // after the call could miss threads already joined.
          threads_seen.push_back(process_thread_count());
          if (context.thread != probe.caller || std::this_thread::get_id() != probe.caller) {
            probe.problem("rendered off the calling thread");
          }
          // Balances the decrement that the sink makes for each page.
          probe.held.fetch_add(1);
          return test_page(page_index);
        },
        sink);
    ASSERT_TRUE(st.ok());
    EXPECT_EQ(sink.numbers, numbers_up_to(c.pages));
    ASSERT_EQ(probe.context_threads.size(), 1u);
    EXPECT_EQ(probe.context_threads.begin()->first, 0u);
    EXPECT_EQ(probe.context_threads.begin()->second, probe.caller);
    for (std::size_t n : threads_seen) EXPECT_EQ(n, threads_before);
    EXPECT_EQ(probe.problems, std::vector<std::string>{});
  }
}

TEST(ParallelPages, AHugeJobsCountStartsAtMostTheWorkerCap) {
  // More pages than twice the cap, so the cap and not the page count is what limits the number of
  // workers.
  const std::size_t pages = kMaxPageWorkers * 2 + 3;
  Probe probe;
  RecordingSink sink(probe);
  std::mutex mutex;
  std::set<std::size_t> workers;
  Status st = emit_pages_in_order(
      pages, options_with(std::uint64_t{1} << 40), "test",
      [&](std::size_t worker) -> Result<WorkerContext> {
        std::lock_guard<std::mutex> lock(mutex);
        workers.insert(worker);
        return WorkerContext{worker, std::this_thread::get_id()};
      },
      [&](WorkerContext&, std::size_t page_index) -> Result<Page> { return test_page(page_index); }, sink);
  ASSERT_TRUE(st.ok());
  EXPECT_EQ(sink.numbers, numbers_up_to(pages));
  EXPECT_LE(workers.size(), kMaxPageWorkers);
  // The set is ordered, so its last element is the highest worker index; indexes count from 0 and
  // must stay below the cap.
  EXPECT_LE(*workers.rbegin(), kMaxPageWorkers - 1);
}

TEST(ParallelPages, PageBudgetIsCheckedOnceBeforeAnything) {
  struct Case {
    std::size_t pages;
    std::uint64_t max_pages;
    bool ok;
  };
  // The budget is inclusive, so 3 pages pass a limit of 3. A limit of 0 means no pages and not
  // unlimited: an empty document passes it and a single page fails.
  for (const Case c : {Case{4, 3, false}, Case{3, 3, true}, Case{0, 0, true}, Case{1, 0, false}}) {
    for (std::uint64_t jobs : {1, 4}) {
      SCOPED_TRACE("pages " + std::to_string(c.pages) + ", max " + std::to_string(c.max_pages) + ", jobs " +
                   std::to_string(jobs));
      Probe probe;
      RecordingSink sink(probe);
      Renderer r;
      r.jobs = jobs;
      Status st = run(c.pages, r, probe, sink, c.max_pages);
      EXPECT_EQ(st.ok(), c.ok);
      if (c.ok) {
        EXPECT_EQ(sink.numbers, numbers_up_to(c.pages));
        if (c.pages == 0) {
          EXPECT_TRUE(probe.context_threads.empty());
        }
      } else {
        EXPECT_EQ(st.error().kind, ErrorKind::LimitExceeded);
        EXPECT_EQ(st.error().message, "page count exceeds " + std::to_string(c.max_pages));
        // No context and no rendering shows that the budget was rejected before any work began.
        EXPECT_TRUE(probe.context_threads.empty());
        EXPECT_TRUE(probe.rendered.empty());
        EXPECT_TRUE(sink.numbers.empty());
      }
    }
  }
}

// Reads in binary mode so that bytes are compared unaltered. Keying by file name makes the result
// independent of the order in which the directory is listed.
std::map<std::string, std::string> read_directory(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    files[entry.path().filename().string()] = bytes.str();
  }
  return files;
}

TEST(ParallelPages, OutputIsByteIdenticalForAnyNumberOfWorkers) {
  constexpr std::size_t kPages = 11;
  std::map<std::string, std::string> reference;
  std::vector<std::string> reference_warnings;
  // The single-job run must stay first, because it fills the reference that the other runs are
  // compared with.
  for (std::uint64_t jobs : {1, 4, 3, 16}) {
    SCOPED_TRACE("jobs " + std::to_string(jobs));
    test::ScratchDir dir;
    ASSERT_FALSE(dir.path().empty());
    const ConvertOptions options = options_with(jobs);
    DirectoryPageSink sink(dir.path(), options);
    Status st = emit_pages_in_order(
        kPages, options, "test", [](std::size_t worker) -> Result<std::size_t> { return worker; },
        [&](std::size_t&, std::size_t page_index) -> Result<Page> {
          // Seeding with the job count gives each run a different delay pattern, so equal output
          // can't come from equal timing.
          page_delay(page_index, static_cast<unsigned>(jobs), 2000);
          return test_page(page_index);
        },
        sink);
    ASSERT_TRUE(st.ok()) << st.error().message;
    std::vector<std::string> warnings;
    // Joins the per-page warnings in the sink's page order, so a swapped page would change the
    // list even if the files matched.
    for (const PageSummary& p : sink.pages()) warnings.insert(warnings.end(), p.warnings.begin(), p.warnings.end());
    std::map<std::string, std::string> files = read_directory(dir.path());
    ASSERT_EQ(files.size(), kPages);
    if (jobs == 1) {
      reference = std::move(files);
      reference_warnings = std::move(warnings);
      EXPECT_TRUE(reference.count("page-0001.svg"));
      EXPECT_TRUE(reference.count("page-0011.svg"));
    } else {
      EXPECT_EQ(files, reference);
      EXPECT_EQ(warnings, reference_warnings);
    }
  }
}

}  // namespace
}  // namespace lq
