// Ordered parallel pages: renders the pages of one document on a pool of worker threads
// and hands them to a page sink in page order from the calling thread.
//
//   Status st = emit_pages_in_order(
//       pages.size(), options, "PDF",
//       [&](std::size_t worker) -> Result<Document> { return open_document(bytes); },
//       [&](Document& doc, std::size_t page_index) -> Result<Page> { return render(doc, page_index); },
//       sink);
//
// Rules:
// - `page_count` above `options.max_pages` fails with LimitExceeded "page count exceeds N"
//   before anything is made or rendered. No pages: success, nothing is made.
// - Inline mode (`options.jobs` below 2, or fewer than two pages): one context is made for
//   worker 0 and every page is rendered and emitted on the calling thread; no thread is
//   created.
// - Pool mode: min(`jobs`, `page_count`, kMaxPageWorkers) threads are created for this call
//   (a huge `jobs` starts no more threads than that; the output is the same for any number
//   of workers, so the cap changes nothing but the speed) and dropped
//   before it returns; a thread that cannot be created fails the call with InvalidInput
//   "cannot create <pool_name> worker pool: <error>". Pages are taken in batches of
//   min(workers, pages left) in page order. The pages of a batch are rendered in parallel and
//   emitted in page order as they become ready; the next batch starts only after the last
//   page of the previous one was emitted, so at most that many rendered pages are held at
//   a time.
// - The first failure in page order ends the call with that failure: the pages before it
//   are emitted, nothing after it is emitted, and pages after it that were not yet started
//   are not rendered. A sink error is returned unchanged the same way. The pages emitted
//   and the error returned are therefore the same for any `jobs`.
// - An exception escaping `make_context` or `render_page` on a worker is carried to the
//   calling thread and rethrown there, at the position of its page, after the workers have
//   stopped: the call behaves as the inline mode would.
//
// The callables:
// - `make_context(worker)` -> Result<Context>: called at most once per worker, on that
//   worker's own thread, just before its first page; workers are numbered from 0 and worker
//   0 is the calling thread in inline mode. Calls for different workers may run at the same
//   time. A failed context fails the page its worker was about to render. A context is used
//   by its worker's thread only and is dropped on that thread. Context must be movable.
// - `render_page(context, page_index)` -> Result<Page>: page_index counts from 0. It is
//   called for different pages at the same time (each with its own worker's context), so it
//   may read shared state but must not change it.
// Both are borrowed for the length of the call; the sink is called from the calling thread
// only and needs no lock.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/error.hpp"
#include "core/options.hpp"
#include "core/page.hpp"
#include "core/page_sink.hpp"

namespace lq {

// The most worker threads one call starts, whatever `jobs` asks for: beyond the core counts
// of ordinary machines more threads only add memory (each holds a rendered page) and
// scheduling.
inline constexpr std::size_t kMaxPageWorkers = 64;

namespace parallel_pages_internal {

// One worker's context bound to the page renderer.
class WorkerRenderer {
 public:
  virtual ~WorkerRenderer() = default;
  virtual Result<Page> render(std::size_t page_index) = 0;
};

using MakeWorkerRenderer = std::function<Result<std::unique_ptr<WorkerRenderer>>(std::size_t worker)>;

Status emit_pages(std::size_t page_count, const ConvertOptions& options, std::string_view pool_name,
                  const MakeWorkerRenderer& make_renderer, PageSink& sink);

template <class Context, class RenderPage>
class BoundRenderer final : public WorkerRenderer {
 public:
  BoundRenderer(Context context, const RenderPage& render_page)
      : context_(std::move(context)), render_page_(render_page) {}
  Result<Page> render(std::size_t page_index) override { return render_page_(context_, page_index); }

 private:
  Context context_;
  const RenderPage& render_page_;
};

}  // namespace parallel_pages_internal

template <class MakeContext, class RenderPage>
Status emit_pages_in_order(std::size_t page_count, const ConvertOptions& options, std::string_view pool_name,
                           const MakeContext& make_context, const RenderPage& render_page, PageSink& sink) {
  using ContextResult = std::invoke_result_t<const MakeContext&, std::size_t>;
  using Context = std::remove_cvref_t<decltype(std::declval<ContextResult&>().value())>;
  static_assert(std::is_same_v<ContextResult, Result<Context>>, "make_context must return Result<Context>");
  static_assert(std::is_move_constructible_v<Context>, "the worker context must be movable");
  static_assert(std::is_same_v<std::invoke_result_t<const RenderPage&, Context&, std::size_t>, Result<Page>>,
                "render_page must take (Context&, std::size_t) and return Result<Page>");

  using Bound = parallel_pages_internal::BoundRenderer<Context, RenderPage>;
  const parallel_pages_internal::MakeWorkerRenderer make_renderer =
      [&make_context,
       &render_page](std::size_t worker) -> Result<std::unique_ptr<parallel_pages_internal::WorkerRenderer>> {
    ContextResult context = make_context(worker);
    if (!context.ok()) return std::move(context).error();
    return std::unique_ptr<parallel_pages_internal::WorkerRenderer>(
        std::make_unique<Bound>(std::move(context).value(), render_page));
  };
  return parallel_pages_internal::emit_pages(page_count, options, pool_name, make_renderer, sink);
}

}  // namespace lq
