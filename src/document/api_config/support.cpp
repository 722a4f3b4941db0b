// The helpers of internal.hpp that several formats of this folder share.
#include "document/api_config/internal.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string_view>

#include "read_input.hpp"
#include "sniff_head.hpp"
#include "sniff_text.hpp"
#include "text_utf8.hpp"

namespace lq::api_config {

bool head_is_utf8(HeadBytes head) { return is_valid_utf8(head_view(head)); }

bool has_leading_white_space(std::string_view line) { return leading_white_space_bytes(line) > 0; }

bool early_line_starts_with(std::string_view text, std::size_t max_lines, std::string_view prefix1,
                            std::string_view prefix2) {
  std::size_t seen = 0;
  bool found = false;
  any_line(text, [&](std::string_view line) {
    // Returning true here only stops the scan: found is still false from the line before, because
    // a match would have ended it already. With max_lines 80, the 81st line is never compared.
    if (seen == max_lines) return true;
    ++seen;
    const std::string_view t = skip_unicode_white_space(line);
    // An empty prefix2 means no second prefix; unguarded, it would match each line.
    found = t.starts_with(prefix1) || (!prefix2.empty() && t.starts_with(prefix2));
    return found;
  });
  return found;
}

Result<std::string> read_utf8_input(const Path& input_path, const ConvertOptions& options, std::uint64_t cap,
                                    std::string_view label, std::string_view utf8_prefix) {
  // The lower of the two limits applies, and a failed read returns from here before any decoding.
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> bytes,
                      read_input_bounded(input_path, std::min(options.max_input_bytes, cap), label));
  std::string text(bytes.begin(), bytes.end());
  if (std::optional<std::string> fault = utf8_error_text(text)) {
    return ConvertError::invalid(std::string(utf8_prefix) + *fault);
  }
  return text;
}

bool starts_as_json_object(std::string_view text) {
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  while (text.starts_with(kBom)) text.remove_prefix(kBom.size());
  const std::string_view rest = trim_start_unicode_white_space(text);
  // White space may separate two U+FEFF characters, so the text after it goes through the loop
  // again. The call strips at least one more of them, which bounds the recursion by the text
  // length.
  if (rest.starts_with(kBom)) return starts_as_json_object(rest);
  return rest.starts_with('{');
}

std::vector<DocumentBlock> summary_blocks(std::string heading, const std::vector<std::string>& lines,
                                          std::vector<std::string> header, std::vector<std::vector<std::string>> rows) {
  std::string paragraph;
  for (const std::string& line : lines) {
    // Leading empty lines add no line feed: {"", "a"} gives "a", while {"a", "", "b"} keeps its
    // gap.
    if (!paragraph.empty()) paragraph += '\n';
    paragraph += line;
  }
  std::vector<DocumentBlock> blocks;
  blocks.push_back(DocumentBlock{DocumentBlock::Heading{std::move(heading), 1}});
  blocks.push_back(DocumentBlock{DocumentBlock::Paragraph{std::move(paragraph)}});
  Table table;
  // Sized before the move below, which leaves header without a dependable size.
  table.alignments.assign(header.size(), ColumnAlignment::Left);
  table.header = std::move(header);
  table.rows = std::move(rows);
  blocks.push_back(DocumentBlock{DocumentBlock::Table{std::move(table)}});
  return blocks;
}

}  // namespace lq::api_config
