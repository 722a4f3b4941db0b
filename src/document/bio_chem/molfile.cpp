// The "mol" and "sdf" formats: their content sniffer and their converter entry.
#include "document/bio_chem/bio_chem.hpp"

#include <array>
#include <cstddef>
#include <string_view>

#include "detect_tags.hpp"
#include "document/bio_chem/internal.hpp"
#include "sniff_lines.hpp"
#include "sniff_text.hpp"

namespace lq {
namespace {

using bio_chem::kU64Max;
using bio_chem::valid_text;
using sniff::for_each_line;
using sniff::is_unsigned_decimal;
using sniff::trim;

// A fixed-column count field of a molfile counts line: bytes [from, to) of the line, which
// must reach `to` with both ends on character boundaries, trimmed, an unsigned decimal.
bool molfile_count_field(std::string_view line, std::size_t from, std::size_t to) {
  if (line.size() < to) return false;
  const auto boundary = [&](std::size_t at) {
    return at >= line.size() || (static_cast<unsigned char>(line[at]) & 0xC0) != 0x80;
  };
  if (!boundary(from) || !boundary(to)) return false;
  return is_unsigned_decimal(trim(line.substr(from, to - from)), kU64Max);
}

}  // namespace

FormatTag sniff_mol(std::span<const std::uint8_t> head) {
  std::string_view text;
  if (!valid_text(head, text)) return kNotMolfile;
  std::array<std::string_view, 4> lines;
  std::size_t count = 0;
  for_each_line(text, [&](std::string_view line) {
    lines[count++] = line;
    return count < lines.size();
  });
  if (count < lines.size()) return kNotMolfile;
  const std::string_view counts = lines[3];
  if (!molfile_count_field(counts, 0, 3) || !molfile_count_field(counts, 3, 6)) return kNotMolfile;
  for (std::string_view line : lines)
    if (contains(line, "V3000")) return detect_tags::kTagMol;
  if (contains(counts, "V2000")) return contains(text, "$$$$") ? detect_tags::kTagSdf : detect_tags::kTagMol;
  return kNotMolfile;
}

ConvertResult convert_molfile(const Path& /*input_path*/, const ConvertOptions& /*options*/, FormatTag tag,
                              PageSink& /*sink*/) {
  return no_converter(tag);
}

}  // namespace lq
