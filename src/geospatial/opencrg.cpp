// ASAM OpenCRG road-surface files: the clear-text header summarised as a section table. The
// road data after the header is counted, never decoded; a binary payload after the header's
// end line is summarised by its size and not split into lines.
#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii.hpp"
#include "base/text_utf8.hpp"
#include "blocks_html/document_blocks.hpp"
#include "core/read_input.hpp"
#include "geospatial/geospatial_entries.hpp"
#include "geospatial/internal.hpp"
#include "summary_kit/json_summary.hpp"
#include "summary_kit/summary_helpers.hpp"

namespace lq {

namespace {

// Splits the input at line feeds and hands each line to a scanner whose whole state is one
// OpenCrgScan. A `$` line closes the open section and, when it carries a name, opens the next one,
// while other lines only raise counters. Once a line of `$` signs has ended the header, the rest
// of the input is tested as a whole, and a binary rest stops the loop and is kept as a byte count.
// The last section is closed after the loop, and the collected rows then become the table.
constexpr std::uint64_t kMaxOpenCrgInputBytes = 67108864;
constexpr std::uint64_t kMaxOpenCrgLines = 1000000;
constexpr std::size_t kMaxOpenCrgLineBytes = 1048576;
constexpr std::uint64_t kMaxOpenCrgSections = 100000;
constexpr std::size_t kMaxOpenCrgNameBytes = 256;

struct OpenCrgSection {
  std::string name;
  std::uint64_t lines = 0;
};

struct OpenCrgScan {
  std::uint64_t lines = 0;
  std::uint64_t unsectioned = 0;
  bool nul_seen = false;
  std::uint64_t sections = 0;
  std::optional<OpenCrgSection> open;
  std::vector<std::vector<std::string>> rows;
  bool header_ended = false;        // a line of `$` signs only ended the header
  std::uint64_t payload_bytes = 0;  // the binary payload after it, when there is one

  // Does nothing when no section is open, so it may run before every `$` line and once more at the
  // end of input. A section becomes a row only here, so without that last call the final section
  // would be lost.
  void close_section() {
    if (!open) return;
    rows.push_back({std::move(open->name), std::to_string(open->lines), "header section"});
    open.reset();
  }
};

bool is_crg_white_space(char c) { return is_c_white_space(c); }

// What follows the header's end line is a binary payload when it holds a NUL byte or is
// not UTF-8; a clear-text payload is read line by line like the rest.
bool is_binary_payload(std::string_view rest) {
  return rest.find('\0') != std::string_view::npos || utf8_error_text(rest).has_value();
}

Status scan_opencrg_line(std::string_view raw, OpenCrgScan& scan) {
  geo::saturating_increment(scan.lines);
  if (scan.lines > kMaxOpenCrgLines) {
    return ConvertError::limit("OpenCRG lines exceed " + std::to_string(kMaxOpenCrgLines));
  }
  const std::string decoded = utf8_lossy(raw);
  // The cap applies to the decoded text, whose length can differ from that of the raw bytes.
  if (decoded.size() > kMaxOpenCrgLineBytes) {
    return ConvertError::limit("OpenCRG line exceeds " + std::to_string(kMaxOpenCrgLineBytes) + " bytes");
  }
  const std::string_view line = trim_if(std::string_view(decoded), is_crg_white_space);
  if (line.empty() || line.front() != '$') {
    // Blank lines count inside an open section; outside one they raise only the total.
    if (scan.open) {
      geo::saturating_increment(scan.open->lines);
    } else if (!line.empty()) {
      geo::saturating_increment(scan.unsectioned);
      if (raw.find('\0') != std::string_view::npos) scan.nul_seen = true;
    }
    return {};
  }
  scan.close_section();
  const std::string_view rest = trim_start_if(
      line.substr(line.find_first_not_of('$') == std::string_view::npos ? line.size() : line.find_first_not_of('$')),
      is_crg_white_space);
  if (rest.empty()) {
    // A lone `$` closes the section but does not end the header; `$$` or longer does both.
    if (line.size() >= 2) scan.header_ended = true;
    return {};
  }
  // The name stops at the first white space, so `$ROAD_CRG ! note` gives ROAD_CRG.
  const std::string_view word =
      rest.substr(0, std::find_if(rest.begin(), rest.end(), is_crg_white_space) - rest.begin());
  geo::saturating_increment(scan.sections);
  if (scan.sections > kMaxOpenCrgSections) {
    return ConvertError::limit("OpenCRG sections exceed " + std::to_string(kMaxOpenCrgSections));
  }
  // A named section after an end line puts the scan back inside the header, which switches off the
  // binary test until the next end line.
  scan.header_ended = false;
  scan.open = OpenCrgSection{truncate_text_bytes(word, kMaxOpenCrgNameBytes), 0};
  return {};
}

}  // namespace

ConvertResult convert_opencrg_bytes(std::span<const std::uint8_t> bytes, const ConvertOptions& options,
                                    PageSink& sink) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  OpenCrgScan scan;
  std::size_t start = 0;
  while (start < text.size()) {
    // Tested before the next line is split off, so payload bytes enter neither the line counts nor
    // the line-length limit.
    if (scan.header_ended && is_binary_payload(text.substr(start))) {
      scan.payload_bytes = text.size() - start;
      break;
    }
    const std::size_t lf = text.find('\n', start);
    std::size_t end = lf == std::string_view::npos ? text.size() : lf;
    const std::size_t next = lf == std::string_view::npos ? text.size() : lf + 1;
    // The carriage return is dropped only as part of a CR LF pair, and `end > start` keeps the
    // look-back inside the current line.
    if (lf != std::string_view::npos && end > start && text[end - 1] == '\r') --end;
    LQ_TRY(scan_opencrg_line(text.substr(start, end - start), scan));
    start = next;
  }
  scan.close_section();
  if (scan.rows.empty()) return ConvertError::invalid("OpenCRG contains no clear-text header sections");

  const bool binary = scan.nul_seen || scan.payload_bytes > 0;
  Warnings warnings;
  warnings.emplace_back(
      "OpenCRG road-surface samples and binary payloads are omitted; `$ROAD_CRG_FILE` references are never followed "
      "and no tire/vehicle/surface evaluation runs");
  if (binary) {
    warnings.emplace_back("binary-looking bytes were detected outside the clear-text header and were not decoded");
  }
  // These texts read scan.rows.size(), so they must be built before the rows are moved into the
  // table below.
  std::vector<std::string> lines = {"Sections: " + std::to_string(scan.rows.size()),
                                    "Lines: " + std::to_string(scan.lines),
                                    "Unsectioned road-data lines: " + std::to_string(scan.unsectioned),
                                    std::string("Binary bytes detected: ") + (binary ? "yes" : "no")};
  if (scan.payload_bytes > 0) lines.push_back("Binary payload bytes: " + std::to_string(scan.payload_bytes));
  FormatNotice notice(sink, std::string("opencrg"), std::string("ASAM OpenCRG"), LabelRule::WhenTitleEmpty,
                      std::string("OpenCRG clear-text header metadata is rendered inertly; road surface payloads and "
                                  "referenced files are not decoded or opened"),
                      warnings);
  LQ_TRY(render_document_blocks(
      summary_kit::summary_blocks("ASAM OpenCRG", lines, {"Section", "Lines", "Content"}, std::move(scan.rows)), notice,
      options));
  return warnings;
}

ConvertResult convert_opencrg(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(
      const std::vector<std::uint8_t> bytes,
      read_input_bounded(input_path, std::min<std::uint64_t>(options.max_input_bytes, kMaxOpenCrgInputBytes),
                         "OpenCRG input"));
  return convert_opencrg_bytes(bytes, options, sink);
}

}  // namespace lq
