// The "fds" format: its content sniffer and its converter, which summarises a Fire Dynamics
// Simulator namelist deck by the groups it holds and how often each occurs. No parameter
// value is read: the job id, paths, coordinates and every setting stay off the page.
#include "text_records/text_records.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/ascii.hpp"
#include "base/text_lines.hpp"
#include "base/text_utf8.hpp"
#include "blocks_html/document_blocks.hpp"
#include "core/read_input.hpp"
#include "sniff/sniff_lines.hpp"
#include "sniff/sniff_text.hpp"
#include "table/table.hpp"

namespace lq {
namespace {

// Makes one pass over the text, keeping just a count per group name, and builds the page from
// those counts once the last line is read. The path entry point loads the file under a size limit
// and hands the bytes to the byte entry point, which checks UTF-8 before it splits lines. Going
// past a line or group limit ends the conversion before the page is rendered, while long cells and
// surplus name rows are cut instead.
constexpr std::uint64_t kFdsMaxInput = 134217728;
constexpr std::size_t kFdsMaxLines = 2000000;
constexpr std::size_t kFdsMaxLine = 1048576;
// Limits group openings, repeats included: 500001 lines that open the same group fail although
// they give one distinct name.
constexpr std::uint64_t kFdsMaxGroups = 500000;
constexpr std::size_t kFdsMaxNameRows = 199999;
constexpr std::size_t kFdsMaxCell = 512;

std::string fds_cell(std::string_view text) {
  if (text.size() <= kFdsMaxCell) return std::string(text);
  // Stepping back from byte 512 over continuation bytes keeps a character whole: if a three-byte
  // character starts at byte 511, the cut falls to 511. The ellipsis comes on top of the limit.
  std::size_t cut = kFdsMaxCell;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut)) + "\u2026";
}

void push_fds_row(std::vector<std::vector<std::string>>& rows, std::string_view a, std::string_view b,
                  std::string_view c) {
  rows.push_back({fds_cell(a), fds_cell(b), fds_cell(c)});
}

// The group a line opens: the word after a leading ampersand (before any comment), in upper
// case; empty when the line opens none.
std::string fds_group_name(std::string_view line) {
  // With no '!' the search gives npos, and substr then keeps the whole line.
  const std::size_t comment = line.find('!');
  std::string_view text = trim_unicode_white_space(line.substr(0, comment));
  if (!text.starts_with('&')) return {};
  text.remove_prefix(1);
  // "&mesh, IJK=10" gives "MESH", so spellings that differ in case share one count. A lone "&"
  // gives an empty name, which the caller skips.
  const std::size_t end = text.find_first_of("\t\n\f\r ,");
  return ascii_upper(trim_unicode_white_space(text.substr(0, end)));
}

}  // namespace

bool sniff_fds(std::span<const std::uint8_t> head) {
  std::string text = head_text(head);
  for (char& c : text) c = ascii_upper(c);
  return contains(text, "&HEAD") && contains(text, "CHID");
}

ConvertResult convert_fds_bytes(std::span<const std::uint8_t> bytes, const ConvertOptions& options, PageSink& sink) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (const std::optional<std::string> fault = utf8_error_text(text))
    return ConvertError::invalid("FDS input must be UTF-8/ASCII: " + *fault);
  std::map<std::string, std::uint64_t> counts;
  std::size_t lines = 0;
  std::uint64_t groups = 0;
  TextLines reader(text);
  while (const std::optional<std::string_view> line = reader.next()) {
    // Tested before the increment, so exactly 2000000 lines pass and the next one fails.
    if (lines >= kFdsMaxLines) return ConvertError::limit("FDS lines exceed " + std::to_string(kFdsMaxLines));
    if (line->size() > kFdsMaxLine)
      return ConvertError::limit("FDS line exceeds " + std::to_string(kFdsMaxLine) + " bytes");
    ++lines;
    std::string name = fds_group_name(*line);
    if (name.empty()) continue;
    if (++groups > kFdsMaxGroups) return ConvertError::limit("FDS blocks exceed " + std::to_string(kFdsMaxGroups));
    ++counts[std::move(name)];
  }
  // Lines without an opening are skipped silently above, so an empty file or plain prose is
  // rejected here.
  if (groups == 0) return ConvertError::invalid("FDS input contains no namelist blocks");
  Table table;
  table.header = {"Block", "Count", "Detail"};
  table.alignments = {ColumnAlignment::Left, ColumnAlignment::Left, ColumnAlignment::Left};
  push_fds_row(table.rows, "Blocks", std::to_string(groups),
               "lines=" + std::to_string(lines) + " types=" + std::to_string(counts.size()));
  // The map iterates in sorted key order, so the rows do not depend on the order of groups in the
  // deck.
  for (const auto& [name, count] : counts) {
    // The summary row is already in the table, so the loop adds at most 199999 names and stops at
    // 200000 rows.
    if (table.rows.size() > kFdsMaxNameRows) break;
    push_fds_row(table.rows, name, std::to_string(count), "values omitted");
  }
  std::vector<DocumentBlock> blocks;
  blocks.push_back({DocumentBlock::Heading{"FDS input deck", 1}});
  blocks.push_back(
      {DocumentBlock::Paragraph{"Fire Dynamics Simulator namelist blocks are summarized without executing "
                                "fire/flow calculations or opening referenced files."}});
  blocks.push_back({DocumentBlock::Table{std::move(table)}});
  const Warnings warnings = {
      "FDS block names are shown but CHID, paths, coordinates, fire parameters, device values and solver settings "
      "are omitted or redacted",
      "FDS meshes, CSV/SMV output, external files, scripts, MPI execution and CFD simulation never run"};
  FormatNotice notice(sink, std::string("fds"), std::string("FDS input deck"), LabelRule::WhenTitleEmpty,
                      std::string("Fire Dynamics Simulator namelist structure is rendered as bounded inert metadata; "
                                  "no CFD or fire calculation runs"),
                      warnings);
  LQ_TRY(render_document_blocks(std::move(blocks), notice, options));
  return warnings;
}

ConvertResult convert_fds(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  // The smaller limit wins: the caller's option can lower the format's 128 MiB but not raise it.
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> bytes,
                      read_input_bounded(input_path, std::min(options.max_input_bytes, kFdsMaxInput), "FDS input"));
  return convert_fds_bytes(bytes, options, sink);
}

}  // namespace lq
