#include "base/index_workers.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace lq {

namespace {

// The items of one call, shared by the threads that take them.
class IndexClaims {
 public:
  IndexClaims(std::size_t count, const IndexedWork& work) : end_(count), work_(work) {}

  // Takes items in turn until none is left or one failed.
  void take(std::size_t worker) {
    for (;;) {
      const std::size_t i = next_.fetch_add(1, std::memory_order_relaxed);
      if (i >= end_.load(std::memory_order_acquire)) return;
      bool ok = false;
      try {
        ok = work_(i, worker);
      } catch (...) {
        std::lock_guard lock(mutex_);
        if (!fault_) fault_ = std::current_exception();
      }
      if (!ok) stop_after(i);
    }
  }
  void rethrow() const {
    if (fault_) std::rethrow_exception(fault_);
  }

 private:
  // No item past i is claimed any more.
  void stop_after(std::size_t i) {
    std::size_t end = end_.load(std::memory_order_relaxed);
    while (i + 1 < end && !end_.compare_exchange_weak(end, i + 1, std::memory_order_acq_rel)) {
    }
  }
  std::atomic<std::size_t> next_{0};
  std::atomic<std::size_t> end_;
  const IndexedWork& work_;
  std::mutex mutex_;
  std::exception_ptr fault_;
};

}  // namespace

void run_indexed(std::size_t count, unsigned helpers, const IndexedWork& work) {
  IndexClaims claims(count, work);
  std::vector<std::thread> threads;
  const std::size_t started = std::min<std::size_t>(helpers, count > 0 ? count - 1 : 0);
  try {
    threads.reserve(started);
    for (std::size_t k = 0; k < started; ++k) threads.emplace_back([&claims, k] { claims.take(k + 1); });
  } catch (const std::system_error&) {  // fewer helpers: the others take their share
  } catch (const std::bad_alloc&) {
  }
  claims.take(0);
  for (std::thread& thread : threads) thread.join();
  claims.rethrow();
}

unsigned helper_threads(unsigned wanted) {
  const unsigned hardware = std::thread::hardware_concurrency();
  if (hardware <= 2) return 0;
  return std::min(wanted, hardware / 2);
}

}  // namespace lq
