#include "core/page_sink.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "core/temp_file.hpp"
#include "core/title_cap.hpp"
#include "core/warning_cap.hpp"
#include "core/writer/page_body.hpp"
#include "core/writer/page_writer.hpp"

namespace lq {
namespace {

// The size of a waiting page's scene, counted the first time it is asked for.
template <class Pending>
std::uint64_t counted_ir_bytes(Pending& pending) {
  if (!pending.ir_bytes) pending.ir_bytes = page_json_size(pending.page);
  return *pending.ir_bytes;
}

// Writes a serialised page into its file.
auto svg_fill(const std::string& svg) {
  return [&svg](ByteTarget& file) -> Status { return file.write_all(svg.data(), svg.size()); };
}

// Large enough that a page of long path data (text drawn as outlines) goes out in few
// writes: measured by page_writer_bench's BM_WriteOutlinePageToFile, 256 KiB writes such a
// page 15-20 % faster than 64 KiB, and larger buffers gain nothing more.
constexpr std::size_t kPageBufferBytes = 262144;
constexpr std::uint64_t kInitialPageRecords = 1024;
// The writer threads take pages in batches of at most this many pages and bytes of scene
// (measured by the quick bound of its size where a page has one, which is never below it).
// Besides the batch each step works on, a few wait for it, so the bounds keep what a long
// conversion holds beside the page being rendered to a few MiB; larger batches saved no
// measurable time. A page whose scene alone is larger than kMaxPipelinedPageBytes is written
// in line, so that a conversion of large pages never holds two of them at once.
constexpr std::uint64_t kMaxBatchBytes = 1u << 20;
constexpr std::size_t kMaxBatchPages = 16;
constexpr std::uint64_t kMaxPipelinedPageBytes = 4u << 20;
// Batches that may wait for a step of the pipeline while it works on one. Files written ahead
// wait for their names as open files: few of them.
constexpr std::size_t kWaitingBatches = 4;
constexpr std::size_t kWaitingFileBatches = 1;
// Threads that serialise, measure and write the pages of a batch, the filler's own among
// them. Making and writing a small file is almost all kernel time, and a few threads share it
// well: measured on 62,000 files of 12 KiB, one thread took 3.5-4.1 s, two 2.5 s, four 1.7 s
// and eight no less. Half the machine's hardware threads where it has fewer than eight.
constexpr unsigned kMaxFillThreads = 4;

unsigned fill_threads() {
  const unsigned hardware = std::thread::hardware_concurrency();
  return std::clamp(hardware / 2, 1u, kMaxFillThreads);
}

}  // namespace

std::string page_file_name(std::uint64_t number) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "page-%04llu.svg", static_cast<unsigned long long>(number));
  return buf;
}

// One step of the sink's pipeline: a thread that takes batches from the step before it and
// processes each one in order with `process`. A few batches may wait for the thread, so that
// a step that is briefly slower does not hold up the steps before it; pages go in batches
// because waking a thread for every page costs more than a small page takes to write. The
// first failure of `process` is kept; after it the step drops the batches still waiting and
// takes no more. An exception escaping `process` (an
// allocation failure) is a failure too, and is thrown again on the thread that asks for the
// step's failure, where the module's boundary turns it into a fault as it would any other.
template <class Item>
class DirectoryPageSink::Stage {
 public:
  using Process = Status (DirectoryPageSink::*)(std::vector<Item>&);
  Stage(DirectoryPageSink& sink, Process process, std::size_t waiting)
      : sink_(sink), process_(process), waiting_(waiting) {}
  ~Stage() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  Stage(const Stage&) = delete;
  Stage& operator=(const Stage&) = delete;

  // Starts the thread; false when the system cannot start one.
  bool start() {
    try {
      thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
      return false;
    }
    return true;
  }

  // The first failure of the step so far, without waiting.
  Status failure() {
    std::unique_lock<std::mutex> lock(mutex_);
    return failure_locked(lock);
  }

  // Waits until no batch is waiting or in flight; returns the first failure of the step.
  Status wait_idle() {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
    return failure_locked(lock);
  }

  // Hands a batch over once there is room for it among the waiting ones. After a failure the
  // batch is dropped and the failure returned.
  Status hand_over(std::vector<Item>& batch) {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return queue_.size() < waiting_; });
    if (!failure_.ok()) {
      batch.clear();
      return failure_;
    }
    queue_.push_back(std::move(batch));
    batch.clear();
    lock.unlock();
    wake_.notify_one();
    return ok_status();
  }

 private:
  void run() {
    std::vector<Item> work;
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
      wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping with nothing to do
      work = std::move(queue_.front());
      queue_.pop_front();
      busy_ = true;
      lock.unlock();
      idle_.notify_all();  // room for one more batch
      Status done = ok_status();
      std::exception_ptr fault;
      try {
        done = (sink_.*process_)(work);
        work.clear();
      } catch (...) {
        fault = std::current_exception();
        done = ConvertError::invalid("page writing failed");
        work.clear();
      }
      lock.lock();
      busy_ = false;
      if (!done.ok() && failure_.ok()) {
        failure_ = std::move(done);
        fault_ = fault;
      }
      if (!failure_.ok()) queue_.clear();  // the pages after a failed one are not written
      idle_.notify_all();
    }
  }

  Status failure_locked(std::unique_lock<std::mutex>& lock) {
    if (fault_) {
      const std::exception_ptr fault = fault_;
      lock.unlock();
      std::rethrow_exception(fault);
    }
    return failure_;
  }

  DirectoryPageSink& sink_;
  Process process_;
  std::size_t waiting_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::vector<Item>> queue_;
  bool busy_ = false;
  bool stop_ = false;
  Status failure_ = ok_status();
  std::exception_ptr fault_;
  std::thread thread_;
};

// The filler's helpers: threads that take, with the filler's own, the items of one batch at a
// time by their index, so that the files of a batch are written side by side. The filler's
// thread hands a batch over with for_each and takes part in it; for_each returns once every
// item is done, so the batch goes on to the placer whole. A helper that wakes after the items
// are all taken has nothing to do, and for_each does not wait for it. An exception escaping
// `work` on a helper (an allocation failure) is thrown again from for_each, on the filler's
// thread.
class DirectoryPageSink::FillPool {
 public:
  FillPool() = default;
  ~FillPool() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& helper : helpers_) helper.join();
  }
  FillPool(const FillPool&) = delete;
  FillPool& operator=(const FillPool&) = delete;

  // Starts up to `count` helpers; as many as the system gives.
  void start(unsigned count) {
    helpers_.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
      try {
        helpers_.emplace_back([this] { run(); });
      } catch (const std::system_error&) {
        return;
      }
    }
  }

  // Calls work(i) for every i below `count`, on this thread and the helpers.
  template <class Work>
  void for_each(std::size_t count, Work& work) {
    if (helpers_.empty() || count < 2) {
      for (std::size_t i = 0; i < count; ++i) work(i);
      return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    call_ = [](void* w, std::size_t i) { (*static_cast<Work*>(w))(i); };
    work_ = &work;
    count_ = count;
    next_.store(0, std::memory_order_relaxed);
    open_ = true;
    ++generation_;
    lock.unlock();
    wake_.notify_all();
    std::exception_ptr fault;
    try {
      take();
    } catch (...) {
      fault = std::current_exception();
      next_.store(count, std::memory_order_relaxed);  // the helpers take no more
    }
    lock.lock();
    open_ = false;
    done_.wait(lock, [this] { return inside_ == 0; });
    if (!fault) fault = fault_;
    fault_ = nullptr;
    lock.unlock();
    if (fault) std::rethrow_exception(fault);
  }

 private:
  void take() {
    for (std::size_t i = next_.fetch_add(1, std::memory_order_relaxed); i < count_;
         i = next_.fetch_add(1, std::memory_order_relaxed)) {
      call_(work_, i);
    }
  }

  void run() {
    std::uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
      wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
      if (stop_) return;
      seen = generation_;
      if (!open_) continue;  // the batch is done already
      ++inside_;
      lock.unlock();
      std::exception_ptr fault;
      try {
        take();
      } catch (...) {
        fault = std::current_exception();
        next_.store(count_, std::memory_order_relaxed);
      }
      lock.lock();
      if (fault && !fault_) fault_ = fault;
      if (--inside_ == 0) done_.notify_one();
    }
  }

  std::vector<std::thread> helpers_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  // The batch in hand, set under the lock while no helper is inside it.
  void (*call_)(void*, std::size_t) = nullptr;
  void* work_ = nullptr;
  std::size_t count_ = 0;
  std::atomic<std::size_t> next_{0};
  bool open_ = false;       // helpers may still join the batch
  std::size_t inside_ = 0;  // helpers working on it
  std::uint64_t generation_ = 0;
  bool stop_ = false;
  std::exception_ptr fault_;
};

DirectoryPageSink::DirectoryPageSink(Path output_directory, const ConvertOptions& options, OutputBudget budget)
    : precision_(options.precision),
      include_metadata_(options.include_metadata),
      output_directory_(std::move(output_directory)),
      max_pages_(options.max_pages),
      budget_(budget) {
  pages_.reserve(static_cast<std::size_t>(std::min(max_pages_, kInitialPageRecords)));
}

// Every page emitted is written, also when nobody asked for the result.
DirectoryPageSink::~DirectoryPageSink() {
  try {
    (void)finish();
  } catch (...) {  // a fault of the pipeline nobody asked about any more
  }
}

bool DirectoryPageSink::start_pipeline() {
  if (!pipeline_tried_) {
    pipeline_tried_ = true;
    auto placer = std::make_unique<Stage<PendingFile>>(*this, &DirectoryPageSink::place_batch, kWaitingFileBatches);
    if (!placer->start()) return false;
    auto fill_pool = std::make_unique<FillPool>();
    fill_pool->start(fill_threads() - 1);
    auto filler = std::make_unique<Stage<PendingPage>>(*this, &DirectoryPageSink::fill_batch, kWaitingBatches);
    if (!filler->start()) return false;
    placer_ = std::move(placer);
    fill_pool_ = std::move(fill_pool);
    filler_ = std::move(filler);
  }
  return filler_ != nullptr;
}

// A file the placer failed on comes before every page the filler still had: the filler
// hands over only the pages before its own failure.
Status DirectoryPageSink::pipeline_failure() {
  if (!filler_) return pending_failure_;
  LQ_TRY(placer_->failure());
  return filler_->failure();
}

void DirectoryPageSink::release_spent_pages() {
  std::vector<std::vector<PendingPage>> spent;
  {
    std::lock_guard<std::mutex> lock(spent_mutex_);
    spent.swap(spent_pages_);
  }
  if (!keep_spent_nodes_) return;
  // About the pages of the batches in flight; a page whose scene is large is freed, so that
  // no more than a few small pages' storage is held beside the pipeline's.
  constexpr std::size_t kKeptNodeLists = 2 * kMaxBatchPages;
  constexpr std::uint64_t kKeptPageBytes = 262144;
  for (std::vector<PendingPage>& batch : spent) {
    for (PendingPage& pending : batch) {
      if (spent_nodes_.size() >= kKeptNodeLists) return;
      if (pending.ir_bytes.value_or(0) <= kKeptPageBytes) spent_nodes_.push_back(std::move(pending.page.nodes));
    }
  }
}

std::vector<Node> DirectoryPageSink::take_spent_nodes() {
  keep_spent_nodes_ = true;
  if (spent_nodes_.empty()) return {};
  std::vector<Node> nodes = std::move(spent_nodes_.back());
  spent_nodes_.pop_back();
  return nodes;
}

std::optional<PageBodyFormat> DirectoryPageSink::body_format() const {
  // Once the pipeline may run, the total is the filler's to count.
  if (pipeline_tried_) return std::nullopt;
  const std::uint64_t total_room = budget_.max_total_bytes - std::min(total_bytes_, budget_.max_total_bytes);
  if (budget_.max_page_bytes > total_room) return std::nullopt;
  return PageBodyFormat{precision_, budget_.max_page_bytes};
}

std::string DirectoryPageSink::reused_svg() {
  std::lock_guard<std::mutex> lock(spent_mutex_);
  if (spent_svgs_.empty()) return {};
  std::string svg = std::move(spent_svgs_.back());
  spent_svgs_.pop_back();
  spent_svg_bytes_ -= svg.capacity();
  return svg;
}

void DirectoryPageSink::give_back_svg(std::string&& svg) {
  // About as many as the pipeline holds at once, a few batches' bytes in all; a page much
  // larger than most keeps its own.
  constexpr std::size_t kKeptSvgs = (kWaitingBatches + kWaitingFileBatches + 3) * kMaxBatchPages;
  constexpr std::size_t kKeptSvgBytes = 262144;
  constexpr std::uint64_t kKeptBytes = 4 * kMaxBatchBytes;
  if (svg.capacity() > kKeptSvgBytes) return;
  svg.clear();
  std::lock_guard<std::mutex> lock(spent_mutex_);
  if (spent_svgs_.size() < kKeptSvgs && spent_svg_bytes_ + svg.capacity() <= kKeptBytes) {
    spent_svg_bytes_ += svg.capacity();
    spent_svgs_.push_back(std::move(svg));
  }
}

Status DirectoryPageSink::emit_page(Page page) {
  release_spent_pages();
  if (emitted_ >= max_pages_) return ConvertError::limit("page count exceeds " + std::to_string(max_pages_));
  cap_warnings(page.warnings, kMaxPageWarnings);
  cap_title(page.title);
  // The size of a page's scene is counted by the filler where a quick bound shows it small;
  // a page whose bound is large is counted here, so the choice below is the size's own.
  const std::optional<std::uint64_t> bound = page_json_size_bound(page);
  std::optional<std::uint64_t> ir_bytes;
  if (!bound || *bound > kMaxPipelinedPageBytes) ir_bytes = page_json_size(page);
  const std::uint64_t scene_bytes = ir_bytes ? *ir_bytes : *bound;
  // The pipeline's threads start with the first full batch: the pages of a shorter
  // document are written in line when it ends, as the pipeline would have written them then.
  if (emitted_ > 0 && scene_bytes <= kMaxPipelinedPageBytes && (!pipeline_tried_ || filler_)) {
    // After a failed page the sink takes no more: the converter is on its way out.
    LQ_TRY(pipeline_failure());
    pending_.push_back(PendingPage{std::move(page), ir_bytes});
    pending_bytes_ += scene_bytes;
    ++emitted_;
    if (pending_bytes_ >= kMaxBatchBytes || pending_.size() >= kMaxBatchPages) {
      pending_bytes_ = 0;
      if (start_pipeline()) return filler_->hand_over(pending_);
      return write_pending();
    }
    return {};
  }
  LQ_TRY(finish());
  LQ_TRY(write_page(page, ir_bytes ? *ir_bytes : page_json_size(page)));
  ++emitted_;
  return {};
}

// In line, in order: the pages gathered while no pipeline runs. The first failure ends the
// writing (the pages after it are dropped) and stays the sink's answer.
Status DirectoryPageSink::write_pending() {
  std::vector<PendingPage> batch = std::move(pending_);
  pending_.clear();
  pending_bytes_ = 0;
  for (PendingPage& pending : batch) {
    Status written = write_page(pending.page, counted_ir_bytes(pending));
    if (!written.ok()) {
      pending_failure_ = written;
      return written;
    }
  }
  return ok_status();
}

Status DirectoryPageSink::finish() {
  if (!filler_) {
    if (!pending_.empty()) (void)write_pending();
    return pending_failure_;
  }
  if (!pending_.empty()) {
    pending_bytes_ = 0;
    (void)filler_->hand_over(pending_);
  }
  (void)filler_->wait_idle();
  (void)placer_->wait_idle();
  release_spent_pages();
  close_placed();
  return pipeline_failure();
}

// On the filler's thread and its helpers: each page serialised, measured and written as an
// anonymous file, the pages of the batch side by side; then, in page order, each held to the
// output budget. The files before the first failure go to the placer, to be named; a file
// that cannot be written ahead is written whole by the placer, which reports why.
Status DirectoryPageSink::fill_batch(std::vector<PendingPage>& batch) {
  std::vector<OutputDirectory::Unnamed> placed;
  {
    std::lock_guard<std::mutex> lock(spent_mutex_);
    placed.swap(placed_files_);
  }
  std::vector<PendingFile> files(batch.size());
  OutputDirectory* dir = directory();
  auto fill = [&](std::size_t i) {
    if (i < placed.size()) placed[i] = OutputDirectory::Unnamed();
    if (i >= batch.size() || !placer_->failure().ok()) return;  // nothing after a failed file is placed
    fill_page(batch[i], files[i], dir);
  };
  fill_pool_->for_each(std::max(batch.size(), placed.size()), fill);
  Status failed = ok_status();
  std::size_t admitted = 0;
  // The placer failed: the pages after its failed one are not written.
  while (admitted < files.size() && placer_->failure().ok()) {
    PendingPage& pending = batch[admitted];
    failed = admit_page(pending.page, files[admitted]);
    if (!failed.ok()) break;
    files[admitted].summary = page_summary(std::move(pending.page), counted_ir_bytes(pending));
    ++admitted;
  }
  files.resize(admitted);  // a file written ahead and not admitted vanishes unnamed
  {
    std::lock_guard<std::mutex> lock(spent_mutex_);
    spent_pages_.push_back(std::move(batch));
  }
  batch.clear();
  if (!files.empty()) (void)placer_->hand_over(files);
  return failed;
}

// The page is serialised under its own budget alone, which is the whole budget while the
// total leaves room for a whole page; admit_page holds it to the total.
void DirectoryPageSink::fill_page(PendingPage& pending, PendingFile& file, OutputDirectory* dir) {
  const Page& page = pending.page;
  (void)counted_ir_bytes(pending);
  file.svg = reused_svg();
  {
    StringTarget text(file.svg);
    LimitedTarget limited(
        text, std::min(budget_.max_page_bytes, budget_.max_total_bytes),
        "SVG page " + std::to_string(page.number) + " exceeds " + std::to_string(budget_.max_page_bytes) + " bytes");
    file.serialised = serialise(page, limited);
  }
  if (file.serialised.ok() && dir != nullptr) file.file = dir->write_unnamed(svg_fill(file.svg));
}

// As a page written in line is held to the budget: under the page's own budget while the
// total leaves room for a whole page, which fill_page has done; past that point a page that
// did not fit in what is left is serialised again under it, for the failure in line.
Status DirectoryPageSink::admit_page(const Page& page, PendingFile& file) {
  const std::uint64_t total_room = budget_.max_total_bytes - std::min(total_bytes_, budget_.max_total_bytes);
  Status admitted = std::move(file.serialised);
  file.serialised = ok_status();
  if (budget_.max_page_bytes > total_room && !(admitted.ok() && file.svg.size() <= total_room)) {
    file.file = OutputDirectory::Unnamed();
    file.svg.clear();
    StringTarget text(file.svg);
    LimitedTarget limited = budget_target(text, page.number);
    admitted = serialise(page, limited);
  }
  note_budget_failure(admitted);
  LQ_TRY(admitted);
  total_bytes_ += file.svg.size();
  return {};
}

// On the placer's thread: the files in order; the ones after a failed file are not placed.
Status DirectoryPageSink::place_batch(std::vector<PendingFile>& batch) {
  for (PendingFile& pending : batch) {
    LQ_TRY(place_page(pending));
    give_back_svg(std::move(pending.svg));
  }
  return {};
}

const std::vector<PageSummary>& DirectoryPageSink::pages() {
  (void)finish();
  return pages_;
}

bool DirectoryPageSink::budget_exhausted() {
  (void)finish();
  // A file the placer failed on comes before the page that ran out of budget, if any: the
  // conversion failed for the file.
  const bool placed_all = !placer_ || placer_->failure().ok();
  return pages_.size() >= max_pages_ || (total_exhausted_ && placed_all);
}

std::vector<PageSummary> DirectoryPageSink::take_pages() {
  (void)finish();
  return std::move(pages_);
}

LimitedTarget DirectoryPageSink::budget_target(ByteTarget& inner, std::uint64_t number) const {
  const std::uint64_t total_room = budget_.max_total_bytes - std::min(total_bytes_, budget_.max_total_bytes);
  const bool page_bound = budget_.max_page_bytes <= total_room;
  return LimitedTarget(inner, page_bound ? budget_.max_page_bytes : total_room,
                       page_bound ? "SVG page " + std::to_string(number) + " exceeds " +
                                        std::to_string(budget_.max_page_bytes) + " bytes"
                                  : "SVG output exceeds " + std::to_string(budget_.max_total_bytes) +
                                        " bytes in all at page " + std::to_string(number));
}

Status DirectoryPageSink::serialise(const Page& page, LimitedTarget& limited) const {
  OutBuffer out(limited, kPageBufferBytes);
  LQ_TRY(write_page_svg(out, page, precision_, include_metadata_));
  return out.flush();
}

// A page past the conversion's total is the end of the whole conversion, not of this page.
void DirectoryPageSink::note_budget_failure(const Status& failed) {
  const std::uint64_t total_room = budget_.max_total_bytes - std::min(total_bytes_, budget_.max_total_bytes);
  if (!failed.ok() && budget_.max_page_bytes > total_room && failed.error().kind == ErrorKind::LimitExceeded) {
    total_exhausted_ = true;
  }
}

OutputDirectory* DirectoryPageSink::directory() {
  if (!directory_tried_) {
    directory_tried_ = true;
    Result<OutputDirectory> opened = OutputDirectory::open(output_directory_);
    if (opened.ok()) directory_.emplace(std::move(opened).value());
  }
  return directory_ ? &*directory_ : nullptr;
}

template <class Fill>
Status DirectoryPageSink::write_file(const std::string& name, Fill&& fill) {
  if (OutputDirectory* dir = directory()) return dir->write_new(name, fill);
  return write_new_file(output_directory_, join_path(output_directory_, name), fill);
}

Status DirectoryPageSink::place_page(PendingFile& pending) {
  if (OutputDirectory* dir = directory()) {
    LQ_TRY(dir->name_keeping_open(pending.file, pending.summary.svg, svg_fill(pending.svg)));
    keep_placed(std::move(pending.file));
  } else {
    LQ_TRY(write_file(pending.summary.svg, svg_fill(pending.svg)));
  }
  pages_.push_back(std::move(pending.summary));
  return check_preview_caps(pages_.back().number, pending.svg.size());
}

void DirectoryPageSink::keep_placed(OutputDirectory::Unnamed&& file) {
  // Enough for the files of the batches in flight; past them the placer closes its own.
  constexpr std::size_t kKeptFiles = 2 * kMaxBatchPages;
  if (file.empty()) return;
  std::lock_guard<std::mutex> lock(spent_mutex_);
  if (placed_files_.size() < kKeptFiles) placed_files_.push_back(std::move(file));
}

void DirectoryPageSink::close_placed() {
  std::vector<OutputDirectory::Unnamed> placed;
  std::lock_guard<std::mutex> lock(spent_mutex_);
  placed.swap(placed_files_);
}

Status DirectoryPageSink::check_preview_caps(std::uint64_t number, std::uint64_t size) {
  if (!preview_caps_) return {};
  const PreviewBudgets& caps = *preview_caps_;
  if (size > caps.max_svg_bytes) {
    return ConvertError::limit("preview page " + std::to_string(number) + " is " + std::to_string(size) +
                               " bytes; maximum is " + std::to_string(caps.max_svg_bytes) + " bytes");
  }
  preview_bytes_ = size > UINT64_MAX - preview_bytes_ ? UINT64_MAX : preview_bytes_ + size;
  if (preview_bytes_ > caps.max_total_svg_bytes) {
    return ConvertError::limit("preview SVG output is " + std::to_string(preview_bytes_) + " bytes; maximum is " +
                               std::to_string(caps.max_total_svg_bytes) + " bytes");
  }
  return {};
}

Status DirectoryPageSink::write_page(Page& page, std::uint64_t ir_bytes) {
  // A failure leaves no file behind and any existing page file of the same name untouched.
  std::uint64_t page_bytes = 0;
  const Status written = write_file(page_file_name(page.number), [&](ByteTarget& file) -> Status {
    LimitedTarget limited = budget_target(file, page.number);
    LQ_TRY(serialise(page, limited));
    page_bytes = limited.written();
    return ok_status();
  });
  note_budget_failure(written);
  LQ_TRY(written);
  total_bytes_ += page_bytes;
  pages_.push_back(page_summary(std::move(page), ir_bytes));
  return check_preview_caps(pages_.back().number, page_bytes);
}

PageSummary page_summary(Page&& page, std::uint64_t ir_bytes) {
  PageSummary summary;
  summary.estimated_ir_bytes = ir_bytes;
  summary.svg = page_file_name(page.number);
  summary.number = page.number;
  summary.width_points = page.width;
  summary.height_points = page.height;
  summary.node_count = page_node_count(page);
  summary.warning_count = page.warnings.size();
  summary.warnings = std::move(page.warnings);
  return summary;
}

Result<std::vector<PageSummary>> ensure_pages(DirectoryPageSink&& sink) {
  LQ_TRY(sink.finish());
  if (sink.pages().empty()) return ConvertError::invalid("input contains no renderable pages");
  return sink.take_pages();
}

Status FormatNotice::emit_page(Page page) {
  if (format_id_) page.source_format = *format_id_;
  if (kind_label_ && (label_rule_ == LabelRule::Always || page.title.empty())) page.title = *kind_label_;
  if (notice_) page.description = *notice_;
  for (const auto& w : warnings_) add_warning_str(page, w);
  return inner_.emit_page(std::move(page));
}

}  // namespace lq
