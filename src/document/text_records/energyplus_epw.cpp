// The "energyplus-epw" format: its content sniffer and its converter entry.
#include "document/text_records/text_records.hpp"

#include <string>
#include <string_view>

#include "sniff_lines.hpp"
#include "sniff_text.hpp"
#include "xml/xml_reader.hpp"

namespace lq {
namespace {

using sniff::for_each_line;

}  // namespace

bool sniff_energyplus_epw(std::span<const std::uint8_t> head) {
  const std::string text = head_text(head);
  std::string_view first;
  for_each_line(text, [&](std::string_view line) {
    first = line;
    return false;
  });
  return !first.empty() && sniff::starts_with_upper(first, "LOCATION,");
}

ConvertResult convert_energyplus_epw(const Path& /*input_path*/, const ConvertOptions& /*options*/,
                                     PageSink& /*sink*/) {
  return no_converter(kTagEnergyplusEpw);
}

}  // namespace lq
