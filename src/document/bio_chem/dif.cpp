// The "dif" format: its content sniffer and its converter entry.
#include "document/bio_chem/bio_chem.hpp"

#include <string_view>

#include "document/bio_chem/internal.hpp"
#include "sniff_lines.hpp"

namespace lq {
namespace {

using bio_chem::valid_text;
using sniff::for_each_line;
using sniff::trim;

}  // namespace

bool sniff_dif(std::span<const std::uint8_t> head) {
  std::string_view text;
  if (!valid_text(head, text)) return false;
  // The first non-empty line must be TABLE; DATA must then come within 16 non-empty lines.
  bool table = false;
  int after_table = 0;
  bool found = false;
  bool refused = false;
  for_each_line(text, [&](std::string_view line) {
    const std::string_view t = trim(line);
    if (t.empty()) return true;
    if (!table) {
      if (t != "TABLE") {
        refused = true;
        return false;
      }
      table = true;
      return true;
    }
    if (t == "DATA") {
      found = true;
      return false;
    }
    return ++after_table < 16;
  });
  return !refused && found;
}

ConvertResult convert_dif(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagDif);
}

}  // namespace lq
