// The "energyplus-idf" format: its content sniffer and its converter entry.
#include "document/text_records/text_records.hpp"

#include <array>
#include <string>
#include <string_view>

#include "sniff_lines.hpp"
#include "sniff_text.hpp"
#include "xml/xml_reader.hpp"

namespace lq {
namespace {

using sniff::for_each_line;
using sniff::trim;

}  // namespace

bool sniff_energyplus_idf(std::span<const std::uint8_t> head) {
  static constexpr std::array<std::string_view, 9> kObjectStarts = {"version,",  "building,",          "zone,",
                                                                    "material,", "construction,",      "schedule:",
                                                                    "output:",   "simulationcontrol,", "site:"};
  const std::string text = head_text(head);
  // Class names also stand in import lists ("Material,") and annotations ("output: X") of
  // program source, which an input data file never holds.
  if (has_program_source_line(text)) return false;
  bool found = false;
  for_each_line(text, [&](std::string_view line) {
    const std::string lower = ascii_lower(trim(line.substr(0, line.find('!'))));
    if (lower.size() < 5) return true;
    for (std::string_view start : kObjectStarts) {
      // A class of a group ("Output:Variable") follows its colon without a blank.
      if (lower.starts_with(start) && !(start.ends_with(':') && lower[start.size()] == ' ')) found = true;
    }
    return !found;
  });
  return found;
}

ConvertResult convert_energyplus_idf(const Path& /*input_path*/, const ConvertOptions& /*options*/,
                                     PageSink& /*sink*/) {
  return no_converter(kTagEnergyplusIdf);
}

}  // namespace lq
