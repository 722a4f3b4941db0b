#include "electronics/kicad_sch/kicad_sch_legacy.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/ascii.hpp"
#include "base/read_input.hpp"
#include "base/text_lines.hpp"
#include "base/text_utf8.hpp"
#include "electronics/schematic_paths.hpp"
#include "electronics/schematic_scene.hpp"
#include "electronics/schematic_text.hpp"

namespace lq {

namespace {

constexpr std::size_t kLegacyMaxLines = 2000000;
constexpr std::size_t kLegacyMaxLineBytes = 1048576;
constexpr std::size_t kLegacyMaxComponents = 250000;
constexpr std::size_t kLegacyMaxWires = 1000000;
constexpr std::size_t kLegacyMaxLabels = 250000;
constexpr std::uint64_t kLegacyMaxTextBytes = 8388608;
// Per-line notices beyond this many are summed up in one closing notice.
constexpr std::size_t kLegacyMaxLineNotices = 100;

struct LegacyComponent {
  std::string lib, reference, value;
  double x = 0, y = 0;
};
struct LegacyWire {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};
struct LegacyLabel {
  std::string text;
  double x = 0, y = 0, size = 50;
};

struct KicadLegacyItems {
  std::vector<LegacyComponent> components;
  std::vector<LegacyWire> wires;
  std::vector<LegacyLabel> labels;
  std::vector<std::pair<double, double>> junctions;
  Warnings notices;
  std::size_t line_notices = 0, dropped_notices = 0;
  std::uint64_t text_bytes = 0;
  std::optional<double> sheet_width, sheet_height;
  bool header_seen = false;

  void line_notice(std::string text) {
    if (line_notices >= kLegacyMaxLineNotices) {
      ++dropped_notices;
      return;
    }
    ++line_notices;
    notices.push_back(std::move(text));
  }
};

bool is_legacy_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

std::vector<std::string_view> legacy_words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_legacy_space(text[i])) ++i;
    std::size_t j = i;
    while (j < text.size() && !is_legacy_space(text[j])) ++j;
    if (j > i) words.push_back(text.substr(i, j - i));
    i = j;
  }
  return words;
}

std::optional<double> parse_legacy_number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  if (text.front() == '+') text.remove_prefix(1);
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec == std::errc() && end == text.data() + text.size()) return value;
  if (ec == std::errc::result_out_of_range) return std::numeric_limits<double>::infinity();
  return std::nullopt;
}

Result<double> parse_kicad_legacy_coordinate(std::string_view text, std::size_t line) {
  const std::optional<double> v = parse_legacy_number(text);
  if (!v) return ConvertError::invalid("KiCad coordinate on line " + std::to_string(line) + " is invalid");
  if (!std::isfinite(*v) || std::fabs(*v) > 100000000) {
    return ConvertError::limit("KiCad coordinate on line " + std::to_string(line) + " exceeds configured range");
  }
  return *v;
}

Status add_legacy_text_bytes(KicadLegacyItems& items, std::size_t n) {
  if (items.text_bytes > UINT64_MAX - n) return ConvertError::limit("KiCad schematic text byte count overflowed");
  items.text_bytes += n;
  if (items.text_bytes > kLegacyMaxTextBytes) {
    return ConvertError::limit("KiCad legacy schematic text exceeds " + std::to_string(kLegacyMaxTextBytes) + " bytes");
  }
  return ok_status();
}

// Reads the component block that starts at line `i` ("$Comp"); returns the index of its
// "$EndComp" line.
Result<std::size_t> read_component(const std::vector<std::string_view>& lines, std::size_t i, KicadLegacyItems& items) {
  const std::size_t n = i + 1;
  LegacyComponent comp;
  bool positioned = false;
  for (std::size_t k = i + 1; k < lines.size(); ++k) {
    const std::string_view t = trim_unicode_white_space(lines[k]);
    if (t == "$EndComp") {
      if (!positioned)
        return ConvertError::invalid("KiCad component at line " + std::to_string(n) + " has no position");
      if (comp.lib.empty()) {
        return ConvertError::invalid("KiCad component at line " + std::to_string(n) + " has no library identifier");
      }
      if (items.components.size() >= kLegacyMaxComponents) {
        return ConvertError::limit("KiCad legacy schematic exceeds " + std::to_string(kLegacyMaxComponents) +
                                   " components");
      }
      LQ_TRY(add_legacy_text_bytes(items, comp.lib.size() + comp.reference.size() + comp.value.size()));
      items.components.push_back(std::move(comp));
      return k;
    }
    if (t.starts_with("L ")) {
      const std::vector<std::string_view> w = legacy_words(t.substr(2));
      comp.lib = w.empty() ? "" : std::string(w[0]);
      comp.reference = w.size() > 1 ? std::string(w[1]) : "";
    } else if (t.starts_with("P ")) {
      const std::vector<std::string_view> w = legacy_words(t.substr(2));
      if (w.size() >= 2) {
        LQ_ASSIGN_OR_RETURN(comp.x, parse_kicad_legacy_coordinate(w[0], k + 1));
        LQ_ASSIGN_OR_RETURN(comp.y, parse_kicad_legacy_coordinate(w[1], k + 1));
        positioned = true;
      }
    } else if (t.starts_with("F 0 ")) {
      if (std::optional<std::string> q = parse_kicad_legacy_quoted(t)) comp.reference = std::move(*q);
    } else if (t.starts_with("F 1 ")) {
      comp.value = parse_kicad_legacy_quoted(t).value_or("");
    }
  }
  return ConvertError::invalid("KiCad component at line " + std::to_string(n) + " is unterminated");
}

bool starts_upper(std::string_view upper, std::string_view prefix) { return upper.starts_with(prefix); }

Status read_legacy_lines(const std::vector<std::string_view>& lines, KicadLegacyItems& items) {
  std::string upper;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::size_t number = i + 1;
    if (line.size() > kLegacyMaxLineBytes) {
      return ConvertError::limit("KiCad legacy schematic line " + std::to_string(number) + " exceeds " +
                                 std::to_string(kLegacyMaxLineBytes) + " bytes");
    }
    // A byte-order mark before the first line is not part of it.
    if (i == 0 && line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
    const std::string_view t = trim_unicode_white_space(line);
    if (t.empty()) continue;
    upper = ascii_upper(t);
    const std::size_t L = t.size();
    if (L >= 31 && starts_upper(upper, "EESCHEMA SCHEMATIC FILE VERSION")) {
      items.header_seen = true;
    } else if (L >= 7 && t.starts_with("$Descr ")) {
      const std::vector<std::string_view> w = legacy_words(t);
      if (w.size() >= 4) {
        Result<double> width = parse_kicad_legacy_coordinate(w[2], number);
        Result<double> height = parse_kicad_legacy_coordinate(w[3], number);
        items.sheet_width = width ? std::optional<double>(*width) : std::nullopt;
        items.sheet_height = height ? std::optional<double>(*height) : std::nullopt;
      }
    } else if (t == "$Comp") {
      LQ_ASSIGN_OR_RETURN(i, read_component(lines, i, items));
    } else if (t == "Wire Wire Line" || t == "Wire Bus Line") {
      if (i + 1 >= lines.size()) {
        return ConvertError::invalid("KiCad wire on line " + std::to_string(number) + " is missing coordinates");
      }
      const std::vector<std::string_view> w = legacy_words(trim_unicode_white_space(lines[i + 1]));
      if (w.size() != 4) {
        return ConvertError::invalid("KiCad wire on line " + std::to_string(number + 1) +
                                     " must contain four coordinates");
      }
      LegacyWire wire;
      LQ_ASSIGN_OR_RETURN(wire.x1, parse_kicad_legacy_coordinate(w[0], number + 1));
      LQ_ASSIGN_OR_RETURN(wire.y1, parse_kicad_legacy_coordinate(w[1], number + 1));
      LQ_ASSIGN_OR_RETURN(wire.x2, parse_kicad_legacy_coordinate(w[2], number + 1));
      LQ_ASSIGN_OR_RETURN(wire.y2, parse_kicad_legacy_coordinate(w[3], number + 1));
      if (items.wires.size() >= kLegacyMaxWires) {
        return ConvertError::limit("KiCad legacy schematic exceeds " + std::to_string(kLegacyMaxWires) + " wires");
      }
      items.wires.push_back(wire);
      ++i;
    } else if (t == "$EndDescr") {
    } else if ((L >= 11 && (starts_upper(upper, "TEXT LABEL ") || starts_upper(upper, "TEXT NOTES "))) ||
               (L >= 12 && (starts_upper(upper, "TEXT GLABEL ") || starts_upper(upper, "TEXT HLABEL ")))) {
      const std::vector<std::string_view> w = legacy_words(t);
      if (w.size() < 4) return ConvertError::invalid("KiCad text line " + std::to_string(number) + " is incomplete");
      LegacyLabel label;
      label.text = i + 1 < lines.size() ? std::string(trim_unicode_white_space(lines[i + 1])) : std::string();
      LQ_ASSIGN_OR_RETURN(label.x, parse_kicad_legacy_coordinate(w[2], number));
      LQ_ASSIGN_OR_RETURN(label.y, parse_kicad_legacy_coordinate(w[3], number));
      if (w.size() >= 6) {
        const std::optional<double> size = parse_legacy_number(w[5]);
        if (size && std::isfinite(*size) && *size > 0) label.size = *size;
      }
      if (label.text.empty()) items.line_notice("KiCad text label on line " + std::to_string(number) + " is empty");
      LQ_TRY(add_legacy_text_bytes(items, label.text.size()));
      if (items.labels.size() >= kLegacyMaxLabels) {
        return ConvertError::limit("KiCad legacy schematic exceeds " + std::to_string(kLegacyMaxLabels) + " labels");
      }
      items.labels.push_back(std::move(label));
      ++i;
    } else if (L >= 12 && starts_upper(upper, "CONNECTION ~")) {
      const std::vector<std::string_view> w = legacy_words(t);
      if (w.size() == 4) {
        LQ_ASSIGN_OR_RETURN(const double x, parse_kicad_legacy_coordinate(w[2], number));
        LQ_ASSIGN_OR_RETURN(const double y, parse_kicad_legacy_coordinate(w[3], number));
        items.junctions.emplace_back(x, y);
      }
    } else if (t == "$EndSCHEMATC") {
    } else if ((L >= 7 && t.starts_with("EELAYER")) || t.starts_with("LIBS:") || t.starts_with("Sheet ") ||
               t.starts_with("Title ") || t.starts_with("Date ") || t.starts_with("Rev ") || t.starts_with("Comp ") ||
               (L >= 7 && t.starts_with("Comment")) || t.starts_with("F ") || (L >= 7 && t.starts_with("NoConn ")) ||
               t.starts_with("Entry ") || t.starts_with("$Sheet") || t == "$EndSheet" || t.starts_with("$EndComp")) {
    } else if (t.starts_with("Text ")) {
      items.line_notice("unsupported KiCad text primitive on line " + std::to_string(number) + " was omitted");
    } else if (t.starts_with("$") || t.starts_with("F ")) {
    } else {
      items.line_notice("unsupported KiCad legacy schematic line " + std::to_string(number) + " was omitted");
    }
  }
  if (items.dropped_notices > 0) {
    items.notices.push_back(std::to_string(items.dropped_notices) +
                            " further unsupported KiCad legacy schematic lines were omitted");
  }
  return ok_status();
}

}  // namespace

std::optional<std::string> parse_kicad_legacy_quoted(std::string_view line) {
  const std::size_t open = line.find('"');
  if (open == std::string_view::npos) return std::nullopt;
  std::size_t close = open + 1;
  for (;; ++close) {
    if (close >= line.size()) return std::nullopt;
    if (line[close] == '"' && line[close - 1] != '\\') break;
  }
  std::string out;
  const std::string_view body = line.substr(open + 1, close - open - 1);
  for (std::size_t k = 0; k < body.size(); ++k) {
    if (body[k] == '\\' && k + 1 < body.size() && body[k + 1] == '"') {
      out += '"';
      ++k;
    } else {
      out += body[k];
    }
  }
  return out;
}

ConvertResult convert_kicad_sch_legacy_text(std::string_view text, PageSink& sink) {
  if (const std::optional<std::string> fault = utf8_error_text(text)) {
    return ConvertError::invalid("KiCad legacy schematic must be UTF-8/ASCII: " + *fault);
  }
  const std::vector<std::string_view> lines = collect_lines(text, kLegacyMaxLines + 1);
  if (lines.size() > kLegacyMaxLines) {
    return ConvertError::limit("KiCad legacy schematic exceeds " + std::to_string(kLegacyMaxLines) + " lines");
  }
  KicadLegacyItems items;
  LQ_TRY(read_legacy_lines(lines, items));
  if (!items.header_seen) return ConvertError::invalid("KiCad legacy schematic header is missing");
  if (items.components.empty() && items.wires.empty() && items.labels.empty()) {
    return ConvertError::invalid("KiCad legacy schematic contains no drawable items");
  }
  SchematicExtent extent;
  for (const auto& w : items.wires) extent.add(w.x1, w.y1), extent.add(w.x2, w.y2);
  for (const auto& c : items.components) extent.add_box(c.x, c.y, 100, 70);
  for (const auto& l : items.labels) extent.add(l.x, l.y);
  LQ_ASSIGN_OR_RETURN(SchematicScene scene,
                      begin_schematic_scene(extent, {.label = "KiCad schematic",
                                                     .source_format = "kicad_sch_legacy",
                                                     .title = "KiCad legacy schematic",
                                                     .description = "Legacy Eeschema components and wires are rendered "
                                                                    "as a bounded approximation; symbol libraries are "
                                                                    "not opened",
                                                     .max_scale = 2.0,
                                                     .sheet_width = items.sheet_width,
                                                     .sheet_height = items.sheet_height}));
  Page& page = scene.page;
  const Transform& transform = scene.transform;
  const double s = transform[0];  // text sizes are given in page points
  for (std::size_t i = 0; i < items.wires.size(); ++i) {
    const LegacyWire& w = items.wires[i];
    page.nodes.emplace_back(schematic_line("kicad-sch-wire-" + std::to_string(i), w.x1, w.y1, w.x2, w.y2,
                                           schematic_stroke("#1d4ed8", 1.4, LineCap::Round, LineJoin::Round),
                                           "kicad_schematic_wire", transform));
  }
  for (std::size_t i = 0; i < items.components.size(); ++i) {
    const LegacyComponent& c = items.components[i];
    page.nodes.emplace_back(schematic_box("kicad-sch-component-" + std::to_string(i), c.x, c.y, 90, 55,
                                          schematic_stroke("#111827", 1.2, LineCap::Butt, LineJoin::Round),
                                          "kicad_schematic_component", c.lib, transform));
    const std::string index = std::to_string(i);
    push_schematic_text(page, "kicad-sch-ref-" + index, c.reference, transform, c.x, c.y - 12, 50 * s,
                        "kicad_schematic_reference", false);
    push_schematic_text(page, "kicad-sch-value-" + index, c.value, transform, c.x, c.y + 24, 42 * s,
                        "kicad_schematic_value", false);
  }
  for (std::size_t i = 0; i < items.labels.size(); ++i) {
    const LegacyLabel& l = items.labels[i];
    push_schematic_text(page, "kicad-sch-label-" + std::to_string(i), l.text, transform, l.x, l.y, l.size * 0.72 * s,
                        "kicad_schematic_label", false);
  }
  for (std::size_t i = 0; i < items.junctions.size(); ++i) {
    page.nodes.emplace_back(schematic_dot("kicad-sch-junction-" + std::to_string(i), items.junctions[i].first,
                                          items.junctions[i].second, 18, schematic_stroke("#b91c1c", 1),
                                          "kicad_schematic_junction", transform));
  }
  return emit_schematic_page(std::move(page), dedup_strings_hashed(std::move(items.notices)), sink);
}

ConvertResult convert_kicad_sch_legacy_file(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  Result<std::vector<std::uint8_t>> bytes = read_input_bounded(
      input_path, std::min<std::uint64_t>(options.max_input_bytes, 67108864), "KiCad legacy schematic input");
  if (!bytes) return std::move(bytes).error();
  return convert_kicad_sch_legacy_text({reinterpret_cast<const char*>(bytes->data()), bytes->size()}, sink);
}

}  // namespace lq
