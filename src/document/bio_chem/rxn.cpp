// The "rxn" format: its content sniffer and its converter entry.
#include "document/bio_chem/bio_chem.hpp"

#include <string>
#include <string_view>

#include "sniff_lines.hpp"
#include "sniff_text.hpp"

namespace lq {
namespace {

using sniff::for_each_line;
using sniff::trim;

}  // namespace

bool sniff_rxn(std::span<const std::uint8_t> head) {
  const std::string text = head_text(head);
  std::string_view first;
  bool any = false;
  for_each_line(text, [&](std::string_view line) {
    first = trim(line);
    any = true;
    return false;
  });
  if (!any) return false;
  return first == "$RXN" || (first.size() > 4 && first.starts_with("$RXN "));
}

ConvertResult convert_rxn(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagRxn);
}

}  // namespace lq
