// The "gff3" and "gtf" formats: their content sniffers and their converter entry.
#include "document/bio_chem/bio_chem.hpp"

#include <array>
#include <string_view>

#include "document/bio_chem/internal.hpp"
#include "sniff_lines.hpp"
#include "sniff_text.hpp"

namespace lq {
namespace {

using bio_chem::first_non_blank_trimmed;
using bio_chem::kU64Max;
using bio_chem::split_tabs;
using bio_chem::valid_text;
using sniff::for_each_line;
using sniff::is_unsigned_decimal;
using sniff::trim;

}  // namespace

bool sniff_gff3(std::span<const std::uint8_t> head) {
  std::string_view text;
  if (!valid_text(head, text)) return false;
  return starts_with_ascii_ci(first_non_blank_trimmed(text), "##gff-version");
}

// The first row that has nine columns, its required columns filled and two numeric positions
// decides for the whole head. Rows that fail those tests are passed over, so free text before the
// data does no harm.
bool sniff_gtf(std::span<const std::uint8_t> head) {
  std::string_view text;
  if (!valid_text(head, text)) return false;
  bool answer = false;
  for_each_line(text, [&](std::string_view line) {
    const std::string_view t = trim(line);
    if (t.empty() || t.front() == '#') return true;
    std::array<std::string_view, 9> pieces;
    // split_tabs counts past the array's size, so a row of ten columns returns 10 and is skipped
    // instead of being taken for nine.
    if (split_tabs(t, pieces) != pieces.size()) return true;
    if (pieces[0].empty() || pieces[2].empty() || pieces[3].empty() || pieces[8].empty()) return true;
    if (!is_unsigned_decimal(pieces[3], kU64Max) || !is_unsigned_decimal(pieces[4], kU64Max)) return true;
    // The walk ends here whatever the answer: a first well-formed row with "ID=gene1" in the last
    // column answers no, even when a later row holds "gene_id".
    answer = contains(pieces[8], "gene_id") || contains(pieces[8], "transcript_id");
    return false;
  });
  return answer;
}

ConvertResult convert_gff(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/,
                          bool variant) {
  return no_converter(variant ? kTagGtf : kTagGff3);
}

}  // namespace lq
