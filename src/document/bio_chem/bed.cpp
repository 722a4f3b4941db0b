// The "bed" and "bedgraph" formats: their content sniffers and their converter entry.
#include "document/bio_chem/bio_chem.hpp"

#include <string>
#include <string_view>
#include <vector>

#include "document/bio_chem/internal.hpp"
#include "sniff_lines.hpp"
#include "sniff_text.hpp"
#include "text_numbers.hpp"

namespace lq {
namespace {

using bio_chem::kU64Max;
using bio_chem::valid_text;
using sniff::for_each_line;
using sniff::is_unsigned_decimal;
using sniff::trim;

// The first "BED-like" data line of a head: trimmed lines, blank, "#", "track" and
// "browser" lines passed over, the first one of at least three fields whose first field
// names a chromosome, scaffold, contig or RefSeq sequence. Its fields, or an empty list.
std::vector<std::string_view> first_bed_like_fields(std::string_view text) {
  std::vector<std::string_view> found;
  for_each_line(text, [&](std::string_view line) {
    const std::string_view t = trim(line);
    if (t.empty() || t.front() == '#' || t.starts_with("track") || t.starts_with("browser")) return true;
    std::vector<std::string_view> fields = split_number_list(t);
    if (fields.size() < 3) return true;
    const std::string_view first = fields[0];
    if (!first.starts_with("chr") && !first.starts_with("scaffold") && !first.starts_with("contig") &&
        !first.starts_with("NC_"))
      return true;
    found = std::move(fields);
    return false;
  });
  return found;
}

}  // namespace

bool sniff_bed(std::span<const std::uint8_t> head) {
  std::string_view text;
  if (!valid_text(head, text)) return false;
  const std::vector<std::string_view> fields = first_bed_like_fields(text);
  if (fields.size() < 3 || fields.size() > 12) return false;
  return is_unsigned_decimal(fields[1], kU64Max) && is_unsigned_decimal(fields[2], kU64Max);
}

bool sniff_bedgraph(std::span<const std::uint8_t> head) {
  std::string_view text;
  if (!valid_text(head, text)) return false;
  const std::string lower = ascii_lower(text);
  bool track = false;
  for_each_line(lower, [&](std::string_view line) {
    if (skip_unicode_white_space(line).starts_with("track") && contains(line, "type=bedgraph")) track = true;
    return !track;
  });
  if (track) return true;
  const std::vector<std::string_view> fields = first_bed_like_fields(text);
  return fields.size() == 4 && parse_f64_text(std::string(fields[3])).has_value();
}

ConvertResult convert_bed(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/,
                          bool variant) {
  return no_converter(variant ? kTagBedgraph : kTagBed);
}

}  // namespace lq
