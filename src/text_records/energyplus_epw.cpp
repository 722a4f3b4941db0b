// The "energyplus-epw" format: its content sniffer and its converter, which shows the shape
// of an EnergyPlus weather file (header lines, hourly rows, years, missing-value sentinels)
// without any weather value.
#include "text_records/text_records.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text_lines.hpp"
#include "base/text_utf8.hpp"
#include "core/read_input.hpp"
#include "text_records/energyplus_common.hpp"
#include "text_records/record_support.hpp"

#include "sniff/sniff_lines.hpp"
#include "sniff/sniff_text.hpp"
#include "xml/xml_reader.hpp"

namespace lq {
namespace {

using sniff::for_each_line;

}  // namespace

// Recognises a weather file by the start of its first line and reduces the whole file to counts.
// The converter loads the bytes within a cap, decodes them once and makes a single pass, in which
// the first eight lines are headers and later non-blank lines are hourly rows. Only counters,
// column counts and a set of distinct first fields outlive a line, and the two table rows are
// built from them.
bool sniff_energyplus_epw(std::span<const std::uint8_t> head) {
  const std::string decoded = head_text(head);
  // A byte-order mark before the first record is no part of it; a leading space is.
  const std::string_view text = text_records::drop_leading_bom(decoded);
  std::string_view first;
  // Returning false stops the walk after one line, so a "LOCATION," further down does not count.
  for_each_line(text, [&](std::string_view line) {
    first = line;
    return false;
  });
  return !first.empty() && sniff::starts_with_upper(first, "LOCATION,");
}

ConvertResult convert_energyplus_epw_bytes(std::span<const std::uint8_t> bytes, const ConvertOptions& options,
                                           PageSink& sink) {
  const std::string text = utf8_lossy(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  std::uint64_t header_lines = 0;
  std::uint64_t hourly_rows = 0;
  std::uint64_t missing = 0;
  std::optional<std::size_t> hourly_columns;
  std::size_t eighth_line_columns = 0;
  std::set<std::string> years;
  std::size_t lines = 0;
  TextLines reader(text);
  while (const std::optional<std::string_view> line = reader.next()) {
    if (++lines > energyplus::kMaxLines) return ConvertError::limit("EnergyPlus EPW lines exceed 2000000");
    if (line->size() > energyplus::kMaxLine) return ConvertError::limit("EnergyPlus EPW line exceeds 1048576 bytes");
    // Commas plus one: "a,b,c" has two commas and three columns, and an empty line has one. Quotes
    // are not interpreted.
    const std::size_t columns = static_cast<std::size_t>(std::count(line->begin(), line->end(), ',')) + 1;
    if (columns > 100) return ConvertError::limit("EnergyPlus EPW columns exceed 100");
    // The first eight lines are headers by position alone, whatever they hold, and the counter
    // then rests at 8.
    if (header_lines < 8) {
      if (++header_lines == 8) eighth_line_columns = columns;
      continue;
    }
    if (trim_unicode_white_space(*line).empty()) continue;
    if (hourly_rows != UINT64_MAX) ++hourly_rows;
    // The first hourly row sets the reported width; later rows are not compared with it.
    if (!hourly_columns) hourly_columns = columns;
    std::size_t start = 0;
    bool first = true;
    while (true) {
      const std::size_t comma = line->find(',', start);
      // After the last comma, find gives npos, and the computed length is still larger than what
      // is left, so substr takes the rest of the line.
      const std::string_view field = trim_unicode_white_space(line->substr(start, comma - start));
      // The first field goes into the set of years and is not tested as a sentinel. The others
      // must match as whole text: "1999,1,9999,99.9" adds the year 1999 and one missing value.
      if (first) {
        years.insert(energyplus::cut_cell(field));
        first = false;
      } else if ((field == "999" || field == "9999" || field == "99999") && missing != UINT64_MAX) {
        ++missing;
      }
      if (comma == std::string_view::npos) break;
      start = comma + 1;
    }
  }
  if (header_lines < 8 || hourly_rows == 0)
    return ConvertError::invalid("EnergyPlus EPW requires eight header rows and hourly data");
  Table table;
  table.header = {"Kind", "Value", "Detail"};
  energyplus::push_energyplus_row(table.rows, "Headers", std::to_string(header_lines),
                                  "hourly columns=" + std::to_string(hourly_columns.value_or(eighth_line_columns)));
  energyplus::push_energyplus_row(
      table.rows, "Hourly rows", std::to_string(hourly_rows),
      "missing sentinels=" + std::to_string(missing) + " years=" + std::to_string(years.size()));
  // The sink is first used here, after the whole text has been read, so a file refused above
  // leaves no partial page.
  return energyplus::render_energyplus(
      "energyplus-epw", "EnergyPlus EPW weather",
      "EnergyPlus Weather File headers and hourly-row structure are summarized without exposing weather values or "
      "running conversion.",
      std::move(table),
      {"EPW location metadata, timestamps, temperature, radiation, wind, precipitation and station values are "
       "omitted or redacted; only bounded row structure is shown",
       "EnergyPlus weather conversion, design-day synthesis, external resources and simulation never run"},
      options, sink);
}

ConvertResult convert_energyplus_epw(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(
      const std::vector<std::uint8_t> bytes,
      read_input_bounded(input_path, std::min(options.max_input_bytes, energyplus::kMaxInput), "EnergyPlus EPW input"));
  return convert_energyplus_epw_bytes(bytes, options, sink);
}

}  // namespace lq
