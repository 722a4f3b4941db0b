// ACIS SAT files are summarised, never drawn: the records whose type is one of fifteen
// ACIS entity names are counted, and the counts are laid out as a heading, a fixed paragraph
// and a table. Coordinates, NURBS data, topology links and attributes are never read.
#include <algorithm>
#include <map>

#include "base/text_utf8.hpp"
#include "blocks_html/document_blocks.hpp"
#include "core/read_input.hpp"
#include "models/model_entries.hpp"
#include "models/model_sniff.hpp"
#include "table/table.hpp"

namespace lq {

namespace {

// An upper bound on top of the caller's own limit: the smaller of the two applies.
constexpr std::uint64_t kSatInputCap = 268435456;
constexpr std::size_t kSatLineLimit = 2000000;
constexpr std::size_t kSatLineBytes = 1048576;
constexpr std::uint64_t kSatEntityLimit = 500000;
constexpr std::size_t kSatCellBytes = 512;
constexpr std::string_view kSatTitle = "ACIS SAT model";
constexpr std::string_view kSatNotice =
    "ACIS SAT entity inventory is rendered as bounded inert metadata; geometry is not tessellated";

// The text cut at the last character boundary at or below 512 bytes, with "…" appended.
std::string sat_cell(std::string_view text) {
  if (text.size() <= kSatCellBytes) return std::string(text);
  // `text[end]` is the first byte to be dropped. While it is a UTF-8 continuation byte the cut
  // would split a character, so it moves back: with a two-byte character at bytes 511 and 512, the
  // cut goes from 512 to 511 and the whole character is dropped.
  std::size_t end = kSatCellBytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end)) + "…";
}

void push_sat_row(std::vector<std::vector<std::string>>& rows, std::string_view entity, std::string count,
                  std::string_view detail) {
  rows.push_back({sat_cell(entity), sat_cell(count), sat_cell(detail)});
}

}  // namespace

// Nothing reaches the sink until the whole text has been scanned and has passed every limit, so
// input refused there leaves no partial page.
ConvertResult convert_sat(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(
      const std::vector<std::uint8_t> bytes,
      read_input_bounded(input_path, std::min(options.max_input_bytes, kSatInputCap), "ACIS SAT input"));
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (std::optional<std::string> fault = utf8_error_text(text)) {
    return ConvertError::invalid("ACIS SAT must be UTF-8/ASCII text: " + *fault);
  }
  std::string header;
  std::uint64_t lines_after_first = 0;
  std::uint64_t entities = 0;
  // The keys are views, not copies, so `bytes` must outlive this map. They keep the letter case of
  // the file: "Body" and "body" get a row each, in byte order.
  std::map<std::string_view, std::uint64_t> counts;
  std::size_t start = 0;
  // `i` is the zero-based line number. A final line feed opens no extra line: "a\nb\n" is two
  // lines, and an empty text has none and ends in the no-entity error.
  for (std::size_t i = 0; start < text.size(); ++i) {
    const std::size_t lf = text.find('\n', start);
    std::string_view line = text.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start);
    start = lf == std::string_view::npos ? text.size() : lf + 1;
    if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    if (i >= kSatLineLimit) return ConvertError::limit("ACIS SAT lines exceed " + std::to_string(kSatLineLimit));
    if (line.size() > kSatLineBytes) {
      return ConvertError::limit("ACIS SAT line exceeds " + std::to_string(kSatLineBytes) + " bytes");
    }
    // The first line serves only as the header and is never tested for an entity name.
    if (i == 0) {
      header = sat_cell(trim_unicode_white_space(line));
      continue;
    }
    ++lines_after_first;
    if (const std::optional<std::string_view> word = acis_entity_name(line)) {
      // Counted before the test, so entity 500000 still passes and the next one fails.
      if (++entities > kSatEntityLimit) {
        return ConvertError::limit("ACIS SAT entities exceed " + std::to_string(kSatEntityLimit));
      }
      ++counts[*word];
    }
  }
  if (entities == 0) return ConvertError::invalid("ACIS SAT contains no supported entity records");

  Table table;
  table.header = {"Entity", "Count", "Detail"};
  table.alignments.assign(3, ColumnAlignment::Left);
  // The header was already cut once, and the joined detail is cut again: after "lines=12 header="
  // (16 bytes), at most 496 bytes of a long header remain before the ellipsis.
  push_sat_row(table.rows, "Model", std::to_string(entities),
               "lines=" + std::to_string(lines_after_first) + " header=" + header);
  for (const auto& [word, count] : counts) push_sat_row(table.rows, word, std::to_string(count), "geometry omitted");
  std::vector<DocumentBlock> blocks;
  blocks.push_back(DocumentBlock{DocumentBlock::Heading{std::string(kSatTitle), 1}});
  blocks.push_back(DocumentBlock{DocumentBlock::Paragraph{
      "ACIS SAT solid/surface entity structure is summarized without tessellating or exposing geometry payloads."}});
  blocks.push_back(DocumentBlock{DocumentBlock::Table{std::move(table)}});
  const Warnings warnings = {
      "ACIS SAT coordinates, NURBS coefficients, topology links, attributes, colors, IDs and model values are omitted "
      "or redacted; only entity counts are shown",
      "ACIS tessellation, healing, Boolean operations, external references and SAB/binary payloads never run"};
  FormatNotice notice(sink, std::string("sat"), std::string(kSatTitle), LabelRule::WhenTitleEmpty,
                      std::string(kSatNotice), warnings);
  LQ_TRY(render_document_blocks(blocks, notice, options));
  return warnings;
}

}  // namespace lq
