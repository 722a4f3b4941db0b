/*
 * Turns a chart SVG into CSV by one of two routes. After the UTF-8 check, the embedded source is
 * parsed and written with one column per series. If there is none or it does not parse, the
 * visible text labels are split into label and value pairs.
 */
#include "ooxml/chart/chart_svg_csv.hpp"

#include <algorithm>
#include <string>

#include "base/text_utf8.hpp"
#include "ooxml/chart/chart_spec.hpp"
#include "svg/reader/value_text.hpp"
#include "svg/svg_metadata.hpp"
#include "svg/text_writers.hpp"

namespace lq {

namespace {

// Inner quotes are doubled, so commas and line breaks can stay in a field.
void append_quoted(std::string& out, std::string_view text) {
  out += '"';
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// The longest column sets the row count; shorter series leave empty cells.
std::string table_from_spec(const ChartSpec& table) {
  std::string out = "Label";
  std::size_t rows = table.labels.size();
  for (const ChartSeries& series : table.series) {
    out += ',';
    append_quoted(out, series.name.empty() ? std::string_view("Value") : std::string_view(series.name));
    rows = std::max(rows, series.data.size());
  }
  out += '\n';
  for (std::size_t r = 0; r < rows; ++r) {
    if (r < table.labels.size()) {
      append_quoted(out, table.labels[r]);
    } else {
      append_quoted(out, "Item " + std::to_string(r + 1));
    }
    for (const ChartSeries& series : table.series) {
      out += ',';
      if (r < series.data.size()) append_shortest_decimal(out, series.data[r]);
    }
    out += '\n';
  }
  return out;
}

// "Apples: 30 (60.0%)" becomes "Apples","30"; text without a colon, such as a title, gets an empty
// value.
std::string table_from_text(std::string_view svg) {
  std::string out = "Label,Value\n";
  for (const std::string& text : collect_svg_text_labels(svg)) {
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos) {
      append_quoted(out, text);
      out += ",\n";
      continue;
    }
    const std::string_view rest = std::string_view(text).substr(colon + 1);
    append_quoted(out, trim_unicode_white_space(std::string_view(text).substr(0, colon)));
    out += ',';
    // Without a bracket, find gives npos and substr keeps the whole rest.
    append_quoted(out, trim_unicode_white_space(rest.substr(0, rest.find('('))));
    out += '\n';
  }
  return out;
}

}  // namespace

Result<std::string> svg_to_chart_spec(std::string_view svg) {
  LQ_TRY(check_svg_utf8(svg));
  // A page whose embedded source is not one whole chart JSON document is read from its text.
  if (auto source = read_svg_embedded_content(svg)) {
    if (auto spec = parse_chart_spec(*source)) return table_from_spec(*spec);
  }
  return table_from_text(svg);
}

}  // namespace lq
