// The "maf" format: its content sniffer and its converter entry.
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

bool sniff_maf(std::span<const std::uint8_t> head) {
  std::string_view text;
  if (!valid_text(head, text)) return false;
  bool found = false;
  for_each_line(text, [&](std::string_view line) {
    found = starts_with_ascii_ci(trim(line), "##maf");
    return !found;
  });
  return found;
}

ConvertResult convert_maf(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagMaf);
}

}  // namespace lq
