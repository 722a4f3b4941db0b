// The "sylk" format: its content sniffer and its converter entry.
#include "document/bio_chem/bio_chem.hpp"

#include <string_view>

#include "document/bio_chem/internal.hpp"
#include "sniff_lines.hpp"
#include "sniff_text.hpp"

namespace lq {
namespace {

using bio_chem::valid_text;
using sniff::for_each_line;
using sniff::trim;

}  // namespace

// Needs two things in order: a first non-blank line that opens with "ID;", then some later line
// that opens with "C;".
bool sniff_sylk(std::span<const std::uint8_t> head) {
  std::string_view text;
  if (!valid_text(head, text)) return false;
  bool first_seen = false;
  bool answer = false;
  for_each_line(text, [&](std::string_view line) {
    if (trim(line).empty()) return true;
    if (!first_seen) {
      first_seen = true;
      // Byte order marks are stripped from this first line only, as they would hide the "ID;".
      std::string_view rest = line;
      while (rest.starts_with("\xEF\xBB\xBF")) rest.remove_prefix(3);
      // Returning false here ends the walk with the answer still no, so later lines cannot rescue
      // a wrong first one.
      return trim(rest).starts_with("ID;");
    }
    answer = skip_unicode_white_space(line).starts_with("C;");
    return !answer;
  });
  return answer;
}

ConvertResult convert_sylk(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagSylk);
}

}  // namespace lq
