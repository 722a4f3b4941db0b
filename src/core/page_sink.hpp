// PageSink: the one interface between a converter and the core. A converter hands each
// finished page to emit_page by value; the sink writes it (DirectoryPageSink) or stamps it
// and passes it on (FormatNotice). A sink is used from one thread and has no lock.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/limited_target.hpp"
#include "core/options.hpp"
#include "core/page.hpp"
#include "core/page_body_format.hpp"
#include "core/temp_file.hpp"

namespace lq {

class PageSink {
 public:
  virtual ~PageSink() = default;
  // Takes the finished page; on failure the producer stops and returns the error.
  virtual Status emit_page(Page page) = 0;
  // The node list of a page emitted earlier that the sink is done with, nodes and all, for
  // the producer to make its next page's nodes in (assigning over them); empty when there
  // is none. A sink that keeps none returns an empty list.
  virtual std::vector<Node> take_spent_nodes() { return {}; }
  // How a producer may write the nodes of its next page ahead into a PageBody, as it draws
  // them, instead of holding them: none where the sink, or one it passes pages on to, reads
  // the nodes of the pages it is given.
  virtual std::optional<PageBodyFormat> body_format() const { return std::nullopt; }
};

// What the directory sink keeps of each written page.
struct PageSummary {
  std::string svg;  // file name, e.g. "page-0001.svg"
  std::vector<std::string> warnings;
  std::uint64_t number = 0;
  double width_points = 0;
  double height_points = 0;
  std::uint64_t node_count = 0;
  std::uint64_t warning_count = 0;
  std::uint64_t estimated_ir_bytes = 0;
};

// The core's sink: writes each page as page-NNNN.svg into the output directory through a
// temporary file and a no-replace move, and keeps only its summary. The pages' bytes are
// held to the output budget, per page and in all. It holds its own copy
// of the output directory, so the path it was given may go away after construction.
//
// From the second page on, a page of moderate size goes down a pipeline of two steps of the
// sink's own while the converter builds the next pages: the filler serialises each page of a
// batch, measures it and writes it as an anonymous file (the pages of a batch side by side,
// on a few helper threads) and holds them to the output budget in page order; the placer
// names the files, in page order. Pages go in batches of a few MiB (a few batches waiting at
// each step). The
// threads start with the first full batch; a document that never fills one has its pages
// written in line when it ends. The first page, and any page whose scene is large, is
// written in line, after the pages before it. A page that fails in the pipeline (over
// budget, or its file not placed) fails the next emit_page, or finish(): the converter stops
// there, the pages after the failed one are dropped, and the pages before it stay, as when
// the write is in line. pages(), budget_exhausted() and take_pages() wait for the pages in
// flight.
class DirectoryPageSink final : public PageSink {
 public:
  DirectoryPageSink(Path output_directory, const ConvertOptions& options, OutputBudget budget = {});
  ~DirectoryPageSink() override;
  DirectoryPageSink(const DirectoryPageSink&) = delete;
  DirectoryPageSink& operator=(const DirectoryPageSink&) = delete;

  Status emit_page(Page page) override;
  // From the first call on, the sink keeps the node lists of a few of the small pages the
  // pipeline is done with, instead of freeing them, and hands them out here.
  std::vector<Node> take_spent_nodes() override;
  // The page's precision and byte budget, while the total budget leaves room for a whole page.
  std::optional<PageBodyFormat> body_format() const override;
  // Waits until every emitted page is written and returns the first failure in page order
  // of the pages emitted so far, if any.
  Status finish();

  const std::vector<PageSummary>& pages();
  // Whether the conversion as a whole ran out of budget: its page budget is spent, or a page
  // would have taken the output past its total. The pages of such a conversion are removed by
  // the driver; a page that fails for its own content leaves the pages before it.
  bool budget_exhausted();
  std::vector<PageSummary> take_pages();
  // Holds the page files to the preview's caps as each is placed, so that a preview stops at
  // the first page past them instead of converting the rest for nothing.
  void stop_at_preview_caps(const PreviewBudgets& caps) { preview_caps_ = caps; }

 private:
  template <class Item>
  class Stage;
  class FillPool;
  struct PendingPage {
    Page page;
    std::optional<std::uint64_t> ir_bytes;  // the scene's size, once counted
  };
  struct PendingFile {
    PageSummary summary;
    std::string svg;
    // The page serialised under the page budget alone; the placer holds it to the total.
    Status serialised = ok_status();
    OutputDirectory::Unnamed file;  // written ahead by the filler, where it could be
  };
  LimitedTarget budget_target(ByteTarget& inner, std::uint64_t number) const;
  // The page's SVG written into `limited` whole, or the first failure.
  Status serialise(const Page& page, LimitedTarget& limited) const;
  void note_budget_failure(const Status& failed);
  // The preview's caps for a page file just placed.
  Status check_preview_caps(std::uint64_t number, std::uint64_t size);
  // In line: serialises and places the page.
  Status write_page(Page& page, std::uint64_t ir_bytes);
  // The steps of the pipeline, each on its own thread.
  Status fill_batch(std::vector<PendingPage>& batch);
  Status place_batch(std::vector<PendingFile>& batch);
  // On the filler's threads: the page and its file, held to the page budget alone.
  void fill_page(PendingPage& pending, PendingFile& file, OutputDirectory* dir);
  // On the filler's thread, in page order: the page held to the output budget.
  Status admit_page(const Page& page, PendingFile& file);
  Status place_page(PendingFile& pending);
  // In line: the pages gathered while no pipeline runs.
  Status write_pending();
  bool start_pipeline();
  // The first failure of the pipeline in page order, without waiting.
  Status pipeline_failure();
  // The output directory held open, once it could be opened; null where it cannot (each page
  // is then written by its path, which reports why).
  OutputDirectory* directory();
  template <class Fill>
  Status write_file(const std::string& name, Fill&& fill);

  std::vector<PageSummary> pages_;
  std::uint64_t precision_;
  bool include_metadata_;
  Path output_directory_;
  std::uint64_t max_pages_;
  OutputBudget budget_;
  std::uint64_t total_bytes_ = 0;
  bool total_exhausted_ = false;
  std::optional<PreviewBudgets> preview_caps_;
  std::uint64_t preview_bytes_ = 0;   // the page files placed so far, as the preview counts them
  std::uint64_t emitted_ = 0;         // pages accepted: written, or on their way down the pipeline
  std::vector<PendingPage> pending_;  // the batch the converter's thread is filling
  std::uint64_t pending_bytes_ = 0;
  Status pending_failure_ = ok_status();  // the first failure of write_pending
  // Pages the filler is done with, destroyed on the converter's thread that made them:
  // memory freed on the thread that allocated it is taken again at once, hot in its caches,
  // and the allocator's lock is not fought over. Likewise the filler takes again the text
  // buffers of the files the placer has named.
  std::mutex spent_mutex_;
  std::vector<std::vector<PendingPage>> spent_pages_;
  std::vector<std::string> spent_svgs_;
  std::uint64_t spent_svg_bytes_ = 0;
  // On the converter's thread: the node lists kept for take_spent_nodes, once it is called.
  bool keep_spent_nodes_ = false;
  std::vector<std::vector<Node>> spent_nodes_;
  // Page files the placer has named, still open: the filler's threads close them, which costs
  // the kernel about as much as naming them.
  std::vector<OutputDirectory::Unnamed> placed_files_;
  void release_spent_pages();
  std::string reused_svg();
  void give_back_svg(std::string&& svg);
  void keep_placed(OutputDirectory::Unnamed&& file);
  void close_placed();
  std::optional<OutputDirectory> directory_;
  bool directory_tried_ = false;
  bool pipeline_tried_ = false;
  // Declared in reverse order of the pipeline, so that each step stops before the one it feeds
  // (the filler's helpers after the filler).
  std::unique_ptr<Stage<PendingFile>> placer_;
  std::unique_ptr<FillPool> fill_pool_;
  std::unique_ptr<Stage<PendingPage>> filler_;
};

// The summary the sink keeps of a written page.
PageSummary page_summary(Page&& page, std::uint64_t ir_bytes);

// Consumes the sink: its page summaries, or "input contains no renderable pages".
Result<std::vector<PageSummary>> ensure_pages(DirectoryPageSink&& sink);

// The page file name for a page number: "page-" + number zero-padded to 4 digits + ".svg".
std::string page_file_name(std::uint64_t number);

enum class LabelRule { WhenTitleEmpty, Always };

// Per-converter wrapper that stamps format id, kind label and notice on every page and
// merges the converter-level warnings before passing the page on.
class FormatNotice final : public PageSink {
 public:
  FormatNotice(PageSink& inner, std::optional<std::string> format_id, std::optional<std::string> kind_label,
               LabelRule label_rule, std::optional<std::string> notice, const std::vector<std::string>& warnings)
      : inner_(inner),
        format_id_(std::move(format_id)),
        kind_label_(std::move(kind_label)),
        label_rule_(label_rule),
        notice_(std::move(notice)),
        warnings_(warnings) {}

  Status emit_page(Page page) override;
  std::vector<Node> take_spent_nodes() override { return inner_.take_spent_nodes(); }
  std::optional<PageBodyFormat> body_format() const override { return inner_.body_format(); }

 private:
  PageSink& inner_;
  std::optional<std::string> format_id_;
  std::optional<std::string> kind_label_;
  LabelRule label_rule_;
  std::optional<std::string> notice_;
  const std::vector<std::string>& warnings_;
};

}  // namespace lq
