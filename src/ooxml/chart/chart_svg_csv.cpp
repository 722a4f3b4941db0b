#include "ooxml/chart/chart_svg_csv.hpp"

#include <charconv>
#include <cmath>
#include <optional>
#include <vector>

#include "json_reader.hpp"
#include "reverse/text_writers.hpp"
#include "svg/svg_metadata.hpp"
#include "text_utf8.hpp"

namespace lq {

namespace {

constexpr std::string_view kKindNames[] = {"bar", "line", "pie", "donut", "doughnut", "area", "scatter"};

struct SeriesData {
  std::string name;
  std::vector<double> values;
};

struct ChartTable {
  std::vector<std::string> labels;
  std::vector<SeriesData> series;
};

bool is_kind_name(std::string_view name) {
  for (std::string_view kind : kKindNames) {
    if (kind == name) return true;
  }
  return false;
}

bool valid_kind(const JsonValue& value) {
  if (value.is_string()) return is_kind_name(value.string);
  return value.is_object() && value.members.size() == 1 && is_kind_name(value.members[0].name) &&
         value.members[0].value.is_null();
}

bool optional_text(const JsonValue* value) { return value == nullptr || value->is_null() || value->is_string(); }

std::optional<double> number_value(const JsonValue& value) {
  if (!value.is_number()) return std::nullopt;
  switch (value.number_kind) {
    case JsonValue::NumberKind::Unsigned: return static_cast<double>(value.unsigned_number);
    case JsonValue::NumberKind::Signed: return static_cast<double>(value.signed_number);
    case JsonValue::NumberKind::Float: break;
  }
  if (!std::isfinite(value.float_number)) return std::nullopt;
  return value.float_number;
}

std::optional<std::vector<std::string>> read_labels(const JsonValue& value) {
  if (!value.is_array()) return std::nullopt;
  std::vector<std::string> labels;
  for (const JsonValue& element : value.elements) {
    if (!element.is_string()) return std::nullopt;
    labels.push_back(element.string);
  }
  return labels;
}

std::optional<SeriesData> read_series(const JsonValue& value) {
  const JsonValue* name = nullptr;
  const JsonValue* data = nullptr;
  const JsonValue* color = nullptr;
  if (value.is_object()) {
    name = value.member("name");
    data = value.member("data");
    color = value.member("color");
  } else if (value.is_array() && value.elements.size() == 3) {
    name = &value.elements[0];
    data = &value.elements[1];
    color = &value.elements[2];
  } else {
    return std::nullopt;
  }
  if (name == nullptr || !name->is_string() || data == nullptr || !data->is_array() || !optional_text(color)) {
    return std::nullopt;
  }
  SeriesData series;
  series.name = name->string;
  for (const JsonValue& element : data->elements) {
    auto number = number_value(element);
    if (!number) return std::nullopt;
    series.values.push_back(*number);
  }
  return series;
}

// The chart record of the embedded source, when the text is one whole chart JSON value
// (object or array form); anything else is no chart.
std::optional<ChartTable> read_chart_source(std::string_view text) {
  JsonParseResult parsed = parse_json(text);
  if (!parsed.value) return std::nullopt;
  const JsonValue& root = *parsed.value;
  const JsonValue* type = nullptr;
  const JsonValue* title = nullptr;
  const JsonValue* labels = nullptr;
  const JsonValue* series = nullptr;
  if (root.is_object()) {
    type = root.member("type");
    title = root.member("title");
    labels = root.member("labels");
    series = root.member("series");
  } else if (root.is_array() && root.elements.size() == 4) {
    type = &root.elements[0];
    title = &root.elements[1];
    labels = &root.elements[2];
    series = &root.elements[3];
  } else {
    return std::nullopt;
  }
  if (type == nullptr || !valid_kind(*type) || !optional_text(title) || labels == nullptr || series == nullptr ||
      !series->is_array()) {
    return std::nullopt;
  }
  ChartTable table;
  auto label_list = read_labels(*labels);
  if (!label_list) return std::nullopt;
  table.labels = std::move(*label_list);
  for (const JsonValue& element : series->elements) {
    auto one = read_series(element);
    if (!one) return std::nullopt;
    table.series.push_back(std::move(*one));
  }
  return table;
}

void append_quoted(std::string& out, std::string_view text) {
  out += '"';
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

void append_number(std::string& out, double value) {
  char buf[400];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  if (ec == std::errc()) out.append(buf, end);
}

std::string table_from_spec(const ChartTable& table) {
  std::string out = "Label";
  std::size_t rows = table.labels.size();
  for (const SeriesData& series : table.series) {
    out += ',';
    append_quoted(out, series.name.empty() ? std::string_view("Value") : std::string_view(series.name));
    rows = std::max(rows, series.values.size());
  }
  out += '\n';
  for (std::size_t r = 0; r < rows; ++r) {
    if (r < table.labels.size()) {
      append_quoted(out, table.labels[r]);
    } else {
      append_quoted(out, "Item " + std::to_string(r + 1));
    }
    for (const SeriesData& series : table.series) {
      out += ',';
      if (r < series.values.size()) append_number(out, series.values[r]);
    }
    out += '\n';
  }
  return out;
}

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
    append_quoted(out, trim_unicode_white_space(rest.substr(0, rest.find('('))));
    out += '\n';
  }
  return out;
}

}  // namespace

Result<std::string> svg_to_chart_spec(std::string_view svg) {
  LQ_TRY(check_svg_utf8(svg));
  if (auto source = read_svg_embedded_content(svg)) {
    if (auto table = read_chart_source(*source)) return table_from_spec(*table);
  }
  return table_from_text(svg);
}

}  // namespace lq
