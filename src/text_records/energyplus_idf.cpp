// The "energyplus-idf" format: its content sniffer and its converter, which counts the
// objects of an EnergyPlus input data file by class without showing any field value.
#include "text_records/text_records.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/ascii.hpp"
#include "base/text_lines.hpp"
#include "base/text_utf8.hpp"
#include "core/read_input.hpp"
#include "text_records/energyplus_common.hpp"

#include "sniff/sniff_lines.hpp"
#include "sniff/sniff_text.hpp"
#include "xml/xml_reader.hpp"

namespace lq {
namespace {

using sniff::for_each_line;
using sniff::trim;

}  // namespace

// Recognises input data by a line that opens with a known class name, and summarises such a file
// as one count per class. The converter strips comments line by line and gathers the remaining
// code in a buffer, from which it cuts an object at each semicolon, so an object may span lines
// and a line may hold several. Only the class name, the text before the first comma, reaches the
// table; the rest of an object is merely counted by its commas.
bool sniff_energyplus_idf(std::span<const std::uint8_t> head) {
  // Each start carries its separator, so "Zone,Core" matches "zone," while "Zones,Core" does not.
  // They are in lower case because the line is lowered before the comparison.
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
    // Five bytes is the length of the shortest starts, "zone," and "site:", so a shorter line
    // cannot match.
    if (lower.size() < 5) return true;
    // A line that ends at the colon, such as "output:", still matches: a std::string read at its
    // own size gives the null character, which is not a blank.
    for (std::string_view start : kObjectStarts) {
      // A class of a group ("Output:Variable") follows its colon without a blank.
      if (lower.starts_with(start) && !(start.ends_with(':') && lower[start.size()] == ' ')) found = true;
    }
    return !found;
  });
  return found;
}

ConvertResult convert_energyplus_idf_bytes(std::span<const std::uint8_t> bytes, const ConvertOptions& options,
                                           PageSink& sink) {
  const std::string text = utf8_lossy(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  constexpr std::uint64_t kMaxObjects = 200000;
  constexpr std::uint64_t kMaxFields = 2000000;
  std::uint64_t objects = 0;
  std::uint64_t fields = 0;
  std::uint64_t comments = 0;
  std::map<std::string, std::uint64_t> classes;
  std::string pending;
  std::size_t lines = 0;
  TextLines reader(text);
  while (const std::optional<std::string_view> line = reader.next()) {
    if (++lines > energyplus::kMaxLines) return ConvertError::limit("EnergyPlus IDF lines exceed 2000000");
    if (line->size() > energyplus::kMaxLine) return ConvertError::limit("EnergyPlus IDF line exceeds 1048576 bytes");
    const std::size_t bang = line->find('!');
    const std::string_view code = line->substr(0, bang);
    const bool blank = trim_unicode_white_space(code).empty();
    // Counts only lines that hold nothing but a comment; a note after code, as in "Core, !- Name",
    // is dropped uncounted.
    if (bang != std::string_view::npos && blank && comments != UINT64_MAX) ++comments;
    if (blank) continue;
    pending += code;
    std::size_t semicolon;
    // Takes out every finished object and leaves the unfinished tail for the next line:
    // "Version,9.4;Zone," yields "Version,9.4" and keeps "Zone,".
    while ((semicolon = pending.find(';')) != std::string::npos) {
      // This has to be a copy, because the erase below shifts the buffer, and the name is later a
      // view into it.
      const std::string object(trim_unicode_white_space(std::string_view(pending).substr(0, semicolon)));
      pending.erase(0, semicolon + 1);
      if (object.empty()) continue;
      const std::size_t comma = object.find(',');
      const std::string_view name = trim_unicode_white_space(std::string_view(object).substr(0, comma));
      if (name.empty()) continue;
      if (++objects > kMaxObjects) return ConvertError::limit("EnergyPlus IDF objects exceed 200000");
      // Each comma opens one field, so "Zone,Core,0,0" adds three. Without a comma the position is
      // npos and must not be used as an offset from begin().
      if (comma != std::string::npos)
        fields += static_cast<std::uint64_t>(
            std::count(object.begin() + static_cast<std::ptrdiff_t>(comma), object.end(), ','));
      if (fields > kMaxFields) return ConvertError::limit("EnergyPlus IDF fields exceed 2000000");
      // Keys are case-sensitive, so "Zone" and "ZONE" get separate rows. Long names with the same
      // cut text share one.
      ++classes[energyplus::cut_cell(name)];
    }
    // Stands for the line break, so that words on neighbouring lines do not run together inside an
    // object.
    if (!pending.empty()) pending += '\n';
  }
  // Leftover white space, including the breaks added above, is fine; other text means the last
  // object never met its semicolon.
  if (!trim_unicode_white_space(pending).empty())
    return ConvertError::invalid("EnergyPlus IDF ended with an unterminated object");
  if (objects == 0) return ConvertError::invalid("EnergyPlus IDF contains no object records");
  Table table;
  table.header = {"Object", "Count", "Detail"};
  energyplus::push_energyplus_row(table.rows, "Objects", std::to_string(objects),
                                  "fields=" + std::to_string(fields) + " comments=" + std::to_string(comments));
  for (const auto& [name, count] : classes) {
    // The totals row is already in the table, so at most 199999 classes follow it, in the map's
    // byte order.
    if (table.rows.size() >= 200000) break;
    energyplus::push_energyplus_row(table.rows, name, std::to_string(count), "field values omitted");
  }
  return energyplus::render_energyplus(
      "energyplus-idf", "EnergyPlus IDF input",
      "EnergyPlus Input Data File objects are summarized without exposing model field values or running a "
      "simulation.",
      std::move(table),
      {"EnergyPlus IDF object names are shown but field values, schedules, formulas, paths, secrets and weather "
       "references are omitted or redacted",
       "EnergyPlus IDD lookup, EPMacro, ExpandObjects, external files, scripts, weather conversion and simulation "
       "never run"},
      options, sink);
}

ConvertResult convert_energyplus_idf(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(
      const std::vector<std::uint8_t> bytes,
      read_input_bounded(input_path, std::min(options.max_input_bytes, energyplus::kMaxInput), "EnergyPlus IDF input"));
  return convert_energyplus_idf_bytes(bytes, options, sink);
}

}  // namespace lq
