#include "core/parallel_pages.hpp"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace lq::parallel_pages_internal {
namespace {

// What became of one page on a worker: its result, or the exception that escaped.
struct PageOutcome {
  std::optional<Result<Page>> result;
  std::exception_ptr fault;
};

// Worker threads that render the pages of the current batch. The calling thread opens a
// batch, takes the outcomes in page order, and opens the next batch only after it took
// every outcome of the previous one, so no worker is rendering when a batch is opened.
//
// Pages are claimed in page order up to `claim_end_`. A failed page lowers `claim_end_` to
// just past itself: the pages before it are still rendered (they are emitted), the pages
// after it that were not claimed yet never start.
class PagePool {
 public:
  PagePool(std::size_t batch_size, const MakeWorkerRenderer& make_renderer)
      : make_renderer_(make_renderer), slots_(batch_size) {}
  PagePool(const PagePool&) = delete;
  PagePool& operator=(const PagePool&) = delete;
  ~PagePool() { stop(); }

  // Creates the threads; on failure stops the ones already running.
  Status start(std::size_t workers, std::string_view pool_name) {
    threads_.reserve(workers);
    for (std::size_t worker = 0; worker < workers; ++worker) {
      try {
        threads_.emplace_back([this, worker] { work(worker); });
      } catch (const std::system_error& e) {
        stop();
        return ConvertError::invalid("cannot create " + std::string(pool_name) + " worker pool: " + e.what());
      }
    }
    return {};
  }

  void open_batch(std::size_t begin, std::size_t end) {
    {
      std::lock_guard lock(mutex_);
      batch_begin_ = begin;
      next_ = begin;
      claim_end_ = end;
      for (Slot& slot : slots_) slot.ready = false;
    }
    work_ready_.notify_all();
  }

  // Waits for the outcome of a page of the open batch and takes it out of its slot.
  PageOutcome take(std::size_t page_index) {
    std::unique_lock lock(mutex_);
    Slot& slot = slots_[page_index - batch_begin_];
    page_ready_.wait(lock, [&] { return slot.ready; });
    slot.ready = false;
    PageOutcome outcome = std::move(slot.outcome);
    slot.outcome = {};
    return outcome;
  }

  // No page is claimed any more; waits for the pages being rendered and joins the threads.
  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      claim_end_ = next_;
    }
    work_ready_.notify_all();
    for (std::thread& t : threads_) {
      if (t.joinable()) t.join();
    }
  }

 private:
  struct Slot {
    PageOutcome outcome;
    bool ready = false;
  };

  void work(std::size_t worker) {
    // Made on this thread before the first page and dropped on it when the thread ends.
    std::unique_ptr<WorkerRenderer> renderer;
    std::optional<ConvertError> context_error;
    std::unique_lock lock(mutex_);
    for (;;) {
      work_ready_.wait(lock, [&] { return stopping_ || next_ < claim_end_; });
      if (stopping_) return;
      const std::size_t page_index = next_++;
      Slot& slot = slots_[page_index - batch_begin_];
      lock.unlock();
      PageOutcome outcome = render(worker, renderer, context_error, page_index);
      const bool failed = outcome.fault || !outcome.result->ok();
      lock.lock();
      slot.outcome = std::move(outcome);
      slot.ready = true;
      if (failed) claim_end_ = std::min(claim_end_, page_index + 1);
      page_ready_.notify_one();
    }
  }

  PageOutcome render(std::size_t worker, std::unique_ptr<WorkerRenderer>& renderer,
                     std::optional<ConvertError>& context_error, std::size_t page_index) {
    PageOutcome outcome;
    try {
      if (!renderer && !context_error) {
        Result<std::unique_ptr<WorkerRenderer>> made = make_renderer_(worker);
        if (made.ok()) {
          renderer = std::move(made).value();
        } else {
          context_error = std::move(made).error();
        }
      }
      if (context_error) {
        outcome.result.emplace(*context_error);
      } else {
        outcome.result.emplace(renderer->render(page_index));
      }
    } catch (...) {
      outcome.result.reset();
      outcome.fault = std::current_exception();
    }
    return outcome;
  }

  const MakeWorkerRenderer& make_renderer_;
  std::mutex mutex_;
  std::condition_variable work_ready_;  // workers wait here for pages to claim
  std::condition_variable page_ready_;  // the calling thread waits here for outcomes
  std::vector<Slot> slots_;             // one per page of the open batch, by page_index - batch_begin_
  std::size_t batch_begin_ = 0;
  std::size_t next_ = 0;
  std::size_t claim_end_ = 0;
  bool stopping_ = false;
  // Last member: the threads are joined (by the destructor) before the state they use goes.
  std::vector<std::thread> threads_;
};

Status emit_inline(std::size_t page_count, const MakeWorkerRenderer& make_renderer, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(std::unique_ptr<WorkerRenderer> renderer, make_renderer(0));
  for (std::size_t page_index = 0; page_index < page_count; ++page_index) {
    LQ_ASSIGN_OR_RETURN(Page page, renderer->render(page_index));
    LQ_TRY(sink.emit_page(std::move(page)));
  }
  return {};
}

Status emit_on_pool(std::size_t page_count, std::size_t jobs, std::string_view pool_name,
                    const MakeWorkerRenderer& make_renderer, PageSink& sink) {
  const std::size_t batch_size = std::min(jobs, page_count);
  PagePool pool(batch_size, make_renderer);
  LQ_TRY(pool.start(batch_size, pool_name));
  for (std::size_t begin = 0; begin < page_count; begin += batch_size) {
    const std::size_t end = std::min(page_count - begin, batch_size) + begin;
    pool.open_batch(begin, end);
    for (std::size_t page_index = begin; page_index < end; ++page_index) {
      PageOutcome outcome = pool.take(page_index);
      if (outcome.fault) {
        pool.stop();
        std::rethrow_exception(outcome.fault);
      }
      if (!outcome.result->ok()) return std::move(*outcome.result).error();
      LQ_TRY(sink.emit_page(std::move(*outcome.result).value()));
    }
  }
  return {};
}

}  // namespace

Status emit_pages(std::size_t page_count, const ConvertOptions& options, std::string_view pool_name,
                  const MakeWorkerRenderer& make_renderer, PageSink& sink) {
  if (page_count > options.max_pages) {
    return ConvertError::limit("page count exceeds " + std::to_string(options.max_pages));
  }
  if (page_count == 0) return {};
  if (options.jobs < 2 || page_count < 2) return emit_inline(page_count, make_renderer, sink);
  const std::size_t jobs = static_cast<std::size_t>(std::min<std::uint64_t>(options.jobs, kMaxPageWorkers));
  return emit_on_pool(page_count, jobs, pool_name, make_renderer, sink);
}

}  // namespace lq::parallel_pages_internal
