// The "sam" format: its content sniffer and its converter entry.
#include "document/bio_chem/bio_chem.hpp"

#include <array>
#include <string_view>

#include "document/bio_chem/internal.hpp"
#include "sniff_lines.hpp"
#include "sniff_text.hpp"

namespace lq {
namespace {

using bio_chem::kU64Max;
using bio_chem::split_tabs;
using bio_chem::valid_text;
using sniff::for_each_line;
using sniff::is_unsigned_decimal;
using sniff::trim;

// Upper limit for the second column of an alignment row: 65535 passes, 70000 does not.
constexpr unsigned long long kU16Max = 0xFFFFull;

}  // namespace

bool sniff_sam(std::span<const std::uint8_t> head) {
  std::string_view text;
  if (!valid_text(head, text)) return false;
  bool found = false;
  // First pass: a header line anywhere in the head is enough. Lines are not trimmed, since the tag
  // must open the line and be followed by a tab.
  for_each_line(text, [&](std::string_view line) {
    found = line.starts_with("@HD\t") || line.starts_with("@SQ\t");
    return !found;
  });
  if (found) return true;
  // Second pass, for a head without such a header: looks for one alignment row.
  for_each_line(text, [&](std::string_view line) {
    const std::string_view t = trim(line);
    if (t.empty() || t.front() == '@') return true;
    std::array<std::string_view, 11> fields;
    // Eleven columns are the minimum; extra ones are counted but not stored, so rows with optional
    // fields still pass.
    if (split_tabs(t, fields) < fields.size()) return true;
    found = is_unsigned_decimal(fields[1], kU16Max) && is_unsigned_decimal(fields[3], kU64Max);
    // A row with bad numbers does not end the search; a later one may still match.
    return !found;
  });
  return found;
}

ConvertResult convert_sam(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagSam);
}

}  // namespace lq
