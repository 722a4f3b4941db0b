// The "cif" format: its content sniffer and its converter entry.
#include "document/imaging/imaging.hpp"

#include <string>
#include <string_view>

#include "sniff_lines.hpp"
#include "sniff_text.hpp"

namespace lq {

bool sniff_cif(std::span<const std::uint8_t> head) {
  const std::string text = head_text(head);
  bool found = false;
  int seen = 0;
  sniff::for_each_line(text, [&](std::string_view line) {
    found = starts_with_ascii_ci(skip_unicode_white_space(line), "_atom_site.");
    return !found && ++seen < 64;
  });
  return found;
}

ConvertResult convert_cif(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagCif);
}

}  // namespace lq
