#include "core/page_sink.hpp"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "core/temp_file.hpp"
#include "core/warning_cap.hpp"
#include "svg/page_writer.hpp"

namespace lq {
namespace {

// Large enough that a page of long path data (text drawn as outlines) goes out in few
// writes: measured by page_writer_bench's BM_WriteOutlinePageToFile, 256 KiB writes such a
// page 15-20 % faster than 64 KiB, and larger buffers gain nothing more.
constexpr std::size_t kPageBufferBytes = 262144;
constexpr std::uint64_t kInitialPageRecords = 1024;

}  // namespace

std::string page_file_name(std::uint64_t number) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "page-%04llu.svg", static_cast<unsigned long long>(number));
  return buf;
}

DirectoryPageSink::DirectoryPageSink(Path output_directory, const ConvertOptions& options, OutputBudget budget)
    : precision_(options.precision),
      include_metadata_(options.include_metadata),
      output_directory_(std::move(output_directory)),
      max_pages_(options.max_pages),
      budget_(budget) {
  pages_.reserve(static_cast<std::size_t>(std::min(max_pages_, kInitialPageRecords)));
}

Status DirectoryPageSink::emit_page(Page page) {
  if (pages_.size() >= max_pages_) return ConvertError::limit("page count exceeds " + std::to_string(max_pages_));
  cap_warnings(page.warnings, kMaxPageWarnings);
  std::string name = page_file_name(page.number);
  Path target = join_path(output_directory_, name);

  // A failure removes the temporary file and leaves any existing page file of the same name
  // untouched.
  const std::uint64_t total_room = budget_.max_total_bytes - std::min(total_bytes_, budget_.max_total_bytes);
  const bool page_bound = budget_.max_page_bytes <= total_room;
  std::uint64_t page_bytes = 0;
  const Status written = write_new_file(output_directory_, target, [&](ByteTarget& file) -> Status {
    LimitedTarget limited(file, page_bound ? budget_.max_page_bytes : total_room,
                          page_bound ? "SVG page " + std::to_string(page.number) + " exceeds " +
                                           std::to_string(budget_.max_page_bytes) + " bytes"
                                     : "SVG output exceeds " + std::to_string(budget_.max_total_bytes) +
                                           " bytes in all at page " + std::to_string(page.number));
    OutBuffer out(limited, kPageBufferBytes);
    LQ_TRY(write_page_svg(out, page, precision_, include_metadata_));
    LQ_TRY(out.flush());
    page_bytes = limited.written();
    return ok_status();
  });
  if (!written.ok() && !page_bound && written.error().kind == ErrorKind::LimitExceeded) total_exhausted_ = true;
  LQ_TRY(written);
  total_bytes_ += page_bytes;

  PageSummary summary;
  summary.estimated_ir_bytes = page_json_size(page);
  summary.svg = std::move(name);
  summary.number = page.number;
  summary.width_points = page.width;
  summary.height_points = page.height;
  summary.node_count = page.nodes.size();
  summary.warning_count = page.warnings.size();
  summary.warnings = std::move(page.warnings);
  pages_.push_back(std::move(summary));
  return {};
}

Result<std::vector<PageSummary>> ensure_pages(DirectoryPageSink&& sink) {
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
