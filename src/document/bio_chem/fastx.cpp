// The "fasta" and "fastq" formats: their content sniffers and their converter entry.
#include "document/bio_chem/bio_chem.hpp"

#include <array>
#include <cstddef>
#include <string_view>

#include "document/bio_chem/internal.hpp"
#include "sniff_lines.hpp"
#include "sniff_text.hpp"

namespace lq {
namespace {

using bio_chem::first_non_blank_trimmed;
using bio_chem::valid_text;
using sniff::for_each_line;
using sniff::trim;

}  // namespace

// The first non-blank line alone decides, so a head of nothing but blank lines yields an empty
// view and answers no.
bool sniff_fasta(std::span<const std::uint8_t> head) {
  std::string_view text;
  if (!valid_text(head, text)) return false;
  return first_non_blank_trimmed(text).starts_with('>');
}

// Judges one record by its first four non-blank lines; fewer than four answer no.
bool sniff_fastq(std::span<const std::uint8_t> head) {
  std::string_view text;
  if (!valid_text(head, text)) return false;
  std::array<std::string_view, 4> lines;
  std::size_t count = 0;
  for_each_line(text, [&](std::string_view line) {
    const std::string_view t = trim(line);
    if (t.empty()) return true;
    lines[count++] = t;
    // Ends the walk once the array is full, which keeps the index above in range.
    return count < lines.size();
  });
  if (count < lines.size()) return false;
  // A sequence wrapped onto a second line puts that line at index 2, where the '+' test refuses
  // it. The last line may be longer than the sequence but not shorter: "ACGT" with "III" answers
  // no.
  return lines[0].starts_with('@') && lines[2].starts_with('+') && lines[3].size() >= lines[1].size();
}

ConvertResult convert_fastx(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/,
                            bool variant) {
  return no_converter(variant ? kTagFastq : kTagFasta);
}

}  // namespace lq
