// The document stage: loading (with the one cross-reference rebuild), the encryption and
// page-count refusals, and rendering the pages in order, sequentially or in batches on a
// pool of page workers that each read their own copy of the document.
#include <algorithm>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>

#include "pdf/internal.hpp"
#include "pdf/pdf_entries.hpp"
#include "read_input.hpp"

namespace lq::pdf {

namespace {

// A huge `jobs` must not start a thread per request: the pool never has more threads than
// pages, nor more than this.
constexpr std::uint64_t kMaxPageWorkers = 64;

// Pages rendered in batches of at most `threads` pages on a fixed set of worker threads.
// Each worker loads its own document over the shared bytes on first use (the library's
// objects must stay on one thread); pages of one batch come back in page order.
class PageWorkerPool {
 public:
  PageWorkerPool(std::shared_ptr<const Bytes> bytes, std::uint64_t stream_limit)
      : bytes_(std::move(bytes)), stream_limit_(stream_limit) {}

  ~PageWorkerPool() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    work_ready_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  // Starts `count` threads; the error text of a thread that cannot be started.
  std::optional<std::string> start(std::size_t count) {
    try {
      threads_.reserve(count);
      for (std::size_t i = 0; i < count; ++i) threads_.emplace_back([this] { worker(); });
    } catch (const std::system_error& e) {
      return std::string(e.what());
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
    return std::nullopt;
  }

  std::vector<Result<Page>> render(const std::vector<PageJob>& batch) {
    std::vector<std::optional<Result<Page>>> slots(batch.size());
    {
      std::lock_guard<std::mutex> lock(mutex_);
      batch_ = &batch;
      results_ = &slots;
      next_ = 0;
      done_ = 0;
      ++generation_;
    }
    work_ready_.notify_all();
    {
      std::unique_lock<std::mutex> lock(mutex_);
      batch_done_.wait(lock, [&] { return done_ == batch.size(); });
      batch_ = nullptr;
      results_ = nullptr;
    }
    std::vector<Result<Page>> out;
    out.reserve(slots.size());
    for (auto& slot : slots) out.push_back(std::move(*slot));
    return out;
  }

 private:
  void worker() {
    std::unique_ptr<PdfDocument> document;
    std::optional<ConvertError> load_error;
    std::uint64_t seen_generation = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
      work_ready_.wait(lock, [&] { return stopping_ || (batch_ != nullptr && next_ < batch_->size()); });
      if (stopping_) return;
      (void)seen_generation;
      std::size_t index = next_++;
      const PageJob job = (*batch_)[index];
      lock.unlock();
      if (!document && !load_error) {
        auto loaded = PdfDocument::load(bytes_, stream_limit_);
        if (loaded.ok()) {
          document = std::move(*loaded);
        } else {
          load_error = loaded.error();
        }
      }
      Result<Page> result = load_error ? Result<Page>(*load_error)
                                       : render_pdf_page(*document, job.number, job.id, job.content_limit,
                                                         job.outline_embedded_pdf_text, job.document_was_encrypted);
      lock.lock();
      (*results_)[index].emplace(std::move(result));
      if (++done_ == batch_->size()) batch_done_.notify_one();
    }
  }

  std::shared_ptr<const Bytes> bytes_;
  std::uint64_t stream_limit_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable batch_done_;
  const std::vector<PageJob>* batch_ = nullptr;
  std::vector<std::optional<Result<Page>>>* results_ = nullptr;
  std::size_t next_ = 0;
  std::size_t done_ = 0;
  std::uint64_t generation_ = 0;
  bool stopping_ = false;
};

Status emit_rendered(Page page, Warnings& warnings, PageSink& sink) {
  for (const std::string& w : page.warnings) warnings.push_back(w);
  return sink.emit_page(std::move(page));
}

}  // namespace

}  // namespace lq::pdf

namespace lq {

using namespace lq::pdf;

ConvertResult render_pdf_document(std::vector<std::uint8_t> input, const ConvertOptions& options, PageSink& sink) {
  if (input.size() > options.max_input_bytes) {
    return ConvertError::limit("PDF input exceeds maximum limit of " + std::to_string(options.max_input_bytes) +
                               " bytes");
  }
  const std::uint64_t stream_limit = options.max_zip_entry_bytes;
  auto bytes = std::make_shared<const Bytes>(std::move(input));
  Warnings warnings;

  auto loaded = PdfDocument::load(bytes, stream_limit);
  if (!loaded.ok()) {
    ConvertError first = loaded.error();
    if (contains_encrypt_name(*bytes)) return first;
    std::optional<Bytes> rebuilt = rebuild_xref_table(*bytes);
    if (!rebuilt) return first;
    auto rebuilt_bytes = std::make_shared<const Bytes>(std::move(*rebuilt));
    loaded = PdfDocument::load(rebuilt_bytes, stream_limit);
    if (!loaded.ok()) return first;
    bytes = std::move(rebuilt_bytes);
    warnings.push_back("PDF cross-reference table could not be parsed (" + first.message +
                       "); it was rebuilt by scanning the file for indirect objects");
  }
  std::unique_ptr<PdfDocument> document = std::move(*loaded);

  if (document->trailer().has_key("Encrypt")) {
    return ConvertError::unsupported("encrypted PDFs are rejected; access controls are not bypassed");
  }
  const bool was_encrypted = document->is_encrypted();
  LQ_ASSIGN_OR_RETURN(std::vector<PdfPageRef> pages, document->page_list());
  if (pages.size() > options.max_pages) {
    return ConvertError::limit("PDF contains " + std::to_string(pages.size()) + " pages; maximum is " +
                               std::to_string(options.max_pages));
  }
  if (pages.empty()) return dedup_strings(std::move(warnings));

  const std::uint64_t content_limit =
      std::min<std::uint64_t>(options.max_zip_entry_bytes, std::numeric_limits<std::int64_t>::max());
  auto job_of = [&](const PdfPageRef& ref) {
    return PageJob{ref.number, ref.id, content_limit, options.outline_embedded_pdf_text, was_encrypted};
  };

  if (pages.size() < 2 || options.jobs < 2) {
    for (const PdfPageRef& ref : pages) {
      const PageJob job = job_of(ref);
      LQ_ASSIGN_OR_RETURN(Page page, render_pdf_page(*document, job.number, job.id, job.content_limit,
                                                     job.outline_embedded_pdf_text, job.document_was_encrypted));
      LQ_TRY(emit_rendered(std::move(page), warnings, sink));
    }
    return dedup_strings(std::move(warnings));
  }

  const std::size_t threads =
      static_cast<std::size_t>(std::min<std::uint64_t>({options.jobs, pages.size(), kMaxPageWorkers}));
  // The calling thread's document is not used by the workers; drop it now.
  document.reset();
  PageWorkerPool pool(bytes, stream_limit);
  if (auto error = pool.start(threads)) {
    return ConvertError::invalid("cannot create PDF worker pool: " + *error);
  }
  for (std::size_t first = 0; first < pages.size(); first += threads) {
    std::size_t count = std::min(threads, pages.size() - first);
    std::vector<PageJob> batch;
    batch.reserve(count);
    for (std::size_t i = 0; i < count; ++i) batch.push_back(job_of(pages[first + i]));
    std::vector<Result<Page>> rendered = pool.render(batch);
    for (Result<Page>& result : rendered) {
      if (!result.ok()) return std::move(result).error();
      LQ_TRY(emit_rendered(std::move(*result), warnings, sink));
    }
  }
  return dedup_strings(std::move(warnings));
}

}  // namespace lq
