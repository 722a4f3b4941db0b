// The "ris" format: its content sniffer and its converter entry.
#include "document/text_records/text_records.hpp"

#include <string_view>

#include "sniff_lines.hpp"
#include "sniff_text.hpp"
#include "text_utf8.hpp"
#include "xml/xml_reader.hpp"

namespace lq {
namespace {

using sniff::for_each_line;
using sniff::trim;

}  // namespace

bool sniff_ris(std::span<const std::uint8_t> head) {
  const std::string_view text = head_view(head);
  if (!is_valid_utf8(text)) return false;
  std::string_view first;
  for_each_line(text, [&](std::string_view line) {
    const std::string_view t = trim(line);
    // Blank lines are passed over; if no other line follows, `first` stays empty and the size test
    // below answers no.
    if (t.empty()) return true;
    first = t;
    return false;
  });
  // The size test must come first, as it guards the five indexed reads. "ty  - JOUR" passes, while
  // "TY - JOUR" fails because its fourth character is '-'.
  return first.size() >= 5 && ascii_upper(first[0]) == 'T' && ascii_upper(first[1]) == 'Y' && first[2] == ' ' &&
         first[3] == ' ' && first[4] == '-';
}

ConvertResult convert_ris(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagRis);
}

}  // namespace lq
