// The fixed-prefix input of the header converters (DWG, JT, OP2): the file is opened once,
// its size taken from the open descriptor and tested against the cap, and then exactly the
// bytes the converter needs are read from the start. Nothing past them is ever read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/options.hpp"

namespace lq::text_records {

class HeaderFile {
 public:
  // Opens the path read-only; a size above `cap` fails with LimitExceeded
  // "{label} input exceeds maximum bytes ({cap})". Io errors carry the system's text.
  static Result<HeaderFile> open(const Path& path, std::uint64_t cap, std::string_view label);

  HeaderFile(HeaderFile&& other) noexcept : fd_(other.fd_), size_(other.size_), label_(std::move(other.label_)) {
    other.fd_ = -1;
  }
  HeaderFile& operator=(HeaderFile&&) = delete;
  HeaderFile(const HeaderFile&) = delete;
  ~HeaderFile();

  std::uint64_t size() const { return size_; }

  // Exactly `count` bytes from the start, reads cut by signals retried. A file that ends
  // first is an Io error in plain words: "{label} header needs {count} bytes; the file has
  // {got}".
  Result<std::vector<std::uint8_t>> read_prefix(std::size_t count);

 private:
  HeaderFile(int fd, std::uint64_t size, std::string label) : fd_(fd), size_(size), label_(std::move(label)) {}
  int fd_;
  std::uint64_t size_;
  std::string label_;
};

}  // namespace lq::text_records

#include "blocks_html/document_blocks.hpp"
#include "core/converter.hpp"
#include "core/page_sink.hpp"
#include "table/table.hpp"

namespace lq::text_records {

// The one page of a header converter: the heading (also the kind label), the paragraph and
// a "Metric"/"Value" table of the rows, stamped with the format id, the notice sentence and
// the warnings, which are also the success value.
inline ConvertResult render_metric_page(std::string format_id, std::string heading, std::string paragraph,
                                        std::vector<std::vector<std::string>> rows, std::string notice_sentence,
                                        Warnings warnings, const ConvertOptions& options, PageSink& sink) {
  Table table;
  table.header = {"Metric", "Value"};
  table.rows = std::move(rows);
  table.alignments = {ColumnAlignment::Left, ColumnAlignment::Right};
  std::vector<DocumentBlock> blocks;
  blocks.push_back({DocumentBlock::Heading{heading, 1}});
  blocks.push_back({DocumentBlock::Paragraph{std::move(paragraph)}});
  blocks.push_back({DocumentBlock::Table{std::move(table)}});
  FormatNotice notice(sink, std::move(format_id), std::move(heading), LabelRule::WhenTitleEmpty,
                      std::move(notice_sentence), warnings);
  LQ_TRY(render_document_blocks(std::move(blocks), notice, options));
  return warnings;
}

}  // namespace lq::text_records
