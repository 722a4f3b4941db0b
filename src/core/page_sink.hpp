// PageSink: the one interface between a converter and the core. A converter hands each
// finished page to emit_page by value; the sink writes it (DirectoryPageSink) or stamps it
// and passes it on (FormatNotice). A sink is used from one thread and has no lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/limited_target.hpp"
#include "core/options.hpp"
#include "core/page.hpp"

namespace lq {

class PageSink {
 public:
  virtual ~PageSink() = default;
  // Takes the finished page; on failure the producer stops and returns the error.
  virtual Status emit_page(Page page) = 0;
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
class DirectoryPageSink final : public PageSink {
 public:
  DirectoryPageSink(Path output_directory, const ConvertOptions& options, OutputBudget budget = {});
  Status emit_page(Page page) override;

  const std::vector<PageSummary>& pages() const { return pages_; }
  // Whether the conversion as a whole ran out of budget: its page budget is spent, or a page
  // would have taken the output past its total. The pages of such a conversion are removed by
  // the driver; a page that fails for its own content leaves the pages before it.
  bool budget_exhausted() const { return pages_.size() >= max_pages_ || total_exhausted_; }
  std::vector<PageSummary> take_pages() { return std::move(pages_); }

 private:
  std::vector<PageSummary> pages_;
  std::uint64_t precision_;
  bool include_metadata_;
  Path output_directory_;
  std::uint64_t max_pages_;
  OutputBudget budget_;
  std::uint64_t total_bytes_ = 0;
  bool total_exhausted_ = false;
};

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

 private:
  PageSink& inner_;
  std::optional<std::string> format_id_;
  std::optional<std::string> kind_label_;
  LabelRule label_rule_;
  std::optional<std::string> notice_;
  const std::vector<std::string>& warnings_;
};

}  // namespace lq
