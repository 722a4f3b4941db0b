// The "rinex" format: its content sniffer and its converter entry.
#include "bio_chem/bio_chem.hpp"

#include <string>
#include <string_view>

#include "detect/sniff_lines.hpp"
#include "detect/sniff_text.hpp"

namespace lq {
namespace {

using sniff::for_each_line;

}  // namespace

bool sniff_rinex(std::span<const std::uint8_t> head) {
  const std::string text = head_text(head);
  bool found = false;
  int seen = 0;
  for_each_line(text, [&](std::string_view line) {
    std::string upper(line);
    for (char& c : upper) c = ascii_upper(c);
    found = contains(upper, "RINEX VERSION / TYPE");
    return !found && ++seen < 64;
  });
  return found;
}

ConvertResult convert_rinex(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagRinex);
}

}  // namespace lq
