/*
 * Turns the line-based schematic text into a list of components, wires, labels and junctions, then
 * hands that list with a table of styles to the shared schematic drawing. read_legacy_lines goes
 * through the lines once and moves its index past records that take several lines, with
 * read_component consuming whole component blocks. Broken records it needs stop the conversion
 * with an error, while unknown lines become warnings. The header and the presence of something to
 * draw are checked after the last line.
 */
#include "electronics/kicad_sch/kicad_sch_legacy.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/ascii.hpp"
#include "base/text_utf8.hpp"
#include "electronics/schematic_paths.hpp"
#include "electronics/schematic_reading.hpp"
#include "electronics/schematic_scene.hpp"

namespace lq {

namespace {

// These limits are checked before each item is stored, so a list never grows past its own.
constexpr std::size_t kLegacyMaxComponents = 250000;
constexpr std::size_t kLegacyMaxWires = 1000000;
constexpr std::size_t kLegacyMaxLabels = 250000;
// 8 MiB, shared by the texts of components and labels.
constexpr std::uint64_t kLegacyMaxTextBytes = 8388608;

// A component is a symbol whose box names its library symbol and whose texts are the
// reference and the value; the warnings are the line notices.
struct KicadLegacyItems : SchematicItems {
  // Set by a header line anywhere in the text, as it is not looked at until reading is over.
  bool header_seen = false;
};

// The line number is one-based and serves the messages. An unreadable number and one out of range
// are told apart as invalid and limit errors.
Result<double> parse_kicad_legacy_coordinate(std::string_view text, std::size_t line) {
  const std::optional<double> v = parse_schematic_number(text);
  if (!v) return ConvertError::invalid("KiCad coordinate on line " + std::to_string(line) + " is invalid");
  if (!in_schematic_range(*v)) {
    return ConvertError::limit("KiCad coordinate on line " + std::to_string(line) + " exceeds configured range");
  }
  return *v;
}

// The counter's overflow is worded as the current format's.
Status add_legacy_text_bytes(KicadLegacyItems& items, std::size_t n) {
  return add_schematic_text_bytes(items.text_bytes, n, kLegacyMaxTextBytes, "KiCad legacy schematic",
                                  "KiCad schematic");
}

// Reads the component block that starts at line `i` ("$Comp"); returns the index of its
// "$EndComp" line.
Result<std::size_t> read_component(const std::vector<std::string_view>& lines, std::size_t i, KicadLegacyItems& items) {
  // One-based number of the "$Comp" line, for messages about the block as a whole; messages on a
  // coordinate name their own line, k + 1.
  const std::size_t n = i + 1;
  SchematicSymbol comp;
  bool positioned = false;
  // Lines in the block other than the four kinds matched below are passed over without a notice.
  for (std::size_t k = i + 1; k < lines.size(); ++k) {
    const std::string_view t = trim_unicode_white_space(lines[k]);
    if (t == "$EndComp") {
      // Position and library identifier are judged here because the block's lines may come in any
      // order.
      if (!positioned)
        return ConvertError::invalid("KiCad component at line " + std::to_string(n) + " has no position");
      if (comp.source_id.empty()) {
        return ConvertError::invalid("KiCad component at line " + std::to_string(n) + " has no library identifier");
      }
      LQ_TRY(check_schematic_room(items.symbols.size(), kLegacyMaxComponents, "KiCad legacy schematic", "components"));
      LQ_TRY(add_legacy_text_bytes(items, comp.source_id.size() + comp.name.size() + comp.value.size()));
      items.symbols.push_back(std::move(comp));
      return k;
    }
    if (t.starts_with("L ")) {
      // "L Device:R R1" gives source_id "Device:R" and the name "R1". A later "F 0" line may
      // replace that name.
      const std::vector<std::string_view> w = schematic_words(t.substr(2));
      comp.source_id = w.empty() ? "" : std::string(w[0]);
      comp.name = w.size() > 1 ? std::string(w[1]) : "";
    } else if (t.starts_with("P ")) {
      const std::vector<std::string_view> w = schematic_words(t.substr(2));
      // With fewer than two words the component stays without a position, which is an error at
      // "$EndComp".
      if (w.size() >= 2) {
        LQ_ASSIGN_OR_RETURN(comp.x, parse_kicad_legacy_coordinate(w[0], k + 1));
        LQ_ASSIGN_OR_RETURN(comp.y, parse_kicad_legacy_coordinate(w[1], k + 1));
        positioned = true;
      }
    } else if (t.starts_with("F 0 ")) {
      // A line without a complete quoted text leaves the name from the "L" line in place.
      if (std::optional<std::string> q = parse_kicad_legacy_quoted(t)) comp.name = std::move(*q);
    } else if (t.starts_with("F 1 ")) {
      // Unlike the name, the value becomes empty when the quoted text is missing.
      comp.value = parse_kicad_legacy_quoted(t).value_or("");
    }
  }
  // The lines ran out before "$EndComp"; nothing of the block has been stored.
  return ConvertError::invalid("KiCad component at line " + std::to_string(n) + " is unterminated");
}

// Compares as is: the caller passes text already in upper case, and the prefix must be in upper
// case too.
bool starts_upper(std::string_view upper, std::string_view prefix) { return upper.starts_with(prefix); }

Status read_legacy_lines(const std::vector<std::string_view>& lines, KicadLegacyItems& items) {
  // Collects the notices on omitted lines; close() after the loop ends the series.
  SchematicLineNotices notices;
  std::string upper;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::size_t number = i + 1;
    LQ_TRY(check_schematic_line(line, number, "KiCad legacy schematic"));
    // A byte-order mark before the first line is not part of it.
    if (i == 0 && line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
    const std::string_view t = trim_unicode_white_space(line);
    if (t.empty()) continue;
    // The header, text and connection lines are matched without regard to case through this copy.
    // The other keywords are compared exactly, on t.
    upper = ascii_upper(t);
    const std::size_t L = t.size();
    if (L >= 31 && starts_upper(upper, "EESCHEMA SCHEMATIC FILE VERSION")) {
      items.header_seen = true;
    } else if (L >= 7 && t.starts_with("$Descr ")) {
      // In "$Descr A4 11693 8268" the width is word 2 and the height word 3, counted from 0.
      const std::vector<std::string_view> w = schematic_words(t);
      if (w.size() >= 4) {
        // The results are kept instead of returned as errors: a bad width or height leaves just
        // that value unset and reading goes on.
        Result<double> width = parse_kicad_legacy_coordinate(w[2], number);
        Result<double> height = parse_kicad_legacy_coordinate(w[3], number);
        items.sheet_width = width ? std::optional<double>(*width) : std::nullopt;
        items.sheet_height = height ? std::optional<double>(*height) : std::nullopt;
      }
    } else if (t == "$Comp") {
      // Leaves i on the "$EndComp" line, and the loop's own step then moves past it.
      LQ_ASSIGN_OR_RETURN(i, read_component(lines, i, items));
    } else if (t == "Wire Wire Line" || t == "Wire Bus Line") {
      // The coordinates stand on the line after the keyword, so a keyword on the last line is an
      // error.
      if (i + 1 >= lines.size()) {
        return ConvertError::invalid("KiCad wire on line " + std::to_string(number) + " is missing coordinates");
      }
      const std::vector<std::string_view> w = schematic_words(trim_unicode_white_space(lines[i + 1]));
      if (w.size() != 4) {
        return ConvertError::invalid("KiCad wire on line " + std::to_string(number + 1) +
                                     " must contain four coordinates");
      }
      SchematicSegment wire;
      LQ_ASSIGN_OR_RETURN(wire.x1, parse_kicad_legacy_coordinate(w[0], number + 1));
      LQ_ASSIGN_OR_RETURN(wire.y1, parse_kicad_legacy_coordinate(w[1], number + 1));
      LQ_ASSIGN_OR_RETURN(wire.x2, parse_kicad_legacy_coordinate(w[2], number + 1));
      LQ_ASSIGN_OR_RETURN(wire.y2, parse_kicad_legacy_coordinate(w[3], number + 1));
      LQ_TRY(check_schematic_room(items.wires.size(), kLegacyMaxWires, "KiCad legacy schematic", "wires"));
      items.wires.push_back(wire);
      // Steps over the coordinate line, which would otherwise be read again and reported as
      // unsupported.
      ++i;
    } else if (t == "$EndDescr") {
    } else if ((L >= 11 && (starts_upper(upper, "TEXT LABEL ") || starts_upper(upper, "TEXT NOTES "))) ||
               (L >= 12 && (starts_upper(upper, "TEXT GLABEL ") || starts_upper(upper, "TEXT HLABEL ")))) {
      // "Text Label 4500 3200 0 60" puts x in word 2, y in word 3 and the size in word 5.
      const std::vector<std::string_view> w = schematic_words(t);
      if (w.size() < 4) return ConvertError::invalid("KiCad text line " + std::to_string(number) + " is incomplete");
      SchematicLabel label;
      // The label's text is the whole next line, trimmed. At the end of the file it is empty,
      // which gives a notice and no error.
      label.text = i + 1 < lines.size() ? std::string(trim_unicode_white_space(lines[i + 1])) : std::string();
      LQ_ASSIGN_OR_RETURN(label.x, parse_kicad_legacy_coordinate(w[2], number));
      LQ_ASSIGN_OR_RETURN(label.y, parse_kicad_legacy_coordinate(w[3], number));
      // Used when the size is missing, unreadable, not finite or not positive; after the scaling
      // below it comes to 36. A given 60 comes to 43.2.
      double size = 50;
      if (w.size() >= 6) {
        const std::optional<double> given = parse_schematic_number(w[5]);
        if (given && std::isfinite(*given) && *given > 0) size = *given;
      }
      label.size = 0.72 * size;  // drawn at 72% of the size the line gives
      if (label.text.empty())
        notices.add(items.warnings, "KiCad text label on line " + std::to_string(number) + " is empty");
      // An empty label is kept as well, and counts towards the label limit.
      LQ_TRY(add_legacy_text_bytes(items, label.text.size()));
      LQ_TRY(check_schematic_room(items.labels.size(), kLegacyMaxLabels, "KiCad legacy schematic", "labels"));
      items.labels.push_back(std::move(label));
      // Steps over the text line. After a label on the last line i passes the end, which the loop
      // condition allows for.
      ++i;
    } else if (L >= 12 && starts_upper(upper, "CONNECTION ~")) {
      // "Connection ~ 4500 3200" has four words; a line with another count is passed over without
      // a notice.
      const std::vector<std::string_view> w = schematic_words(t);
      if (w.size() == 4) {
        LQ_ASSIGN_OR_RETURN(const double x, parse_kicad_legacy_coordinate(w[2], number));
        LQ_ASSIGN_OR_RETURN(const double y, parse_kicad_legacy_coordinate(w[3], number));
        items.junctions.push_back({x, y});
      }
    } else if (t == "$EndSCHEMATC") {
    } else if ((L >= 7 && t.starts_with("EELAYER")) || t.starts_with("LIBS:") || t.starts_with("Sheet ") ||
               t.starts_with("Title ") || t.starts_with("Date ") || t.starts_with("Rev ") || t.starts_with("Comp ") ||
               (L >= 7 && t.starts_with("Comment")) || t.starts_with("F ") || (L >= 7 && t.starts_with("NoConn ")) ||
               t.starts_with("Entry ") || t.starts_with("$Sheet") || t == "$EndSheet" || t.starts_with("$EndComp")) {
    } else if (t.starts_with("Text ")) {
      // Reached for text kinds other than the four read above. The index does not move on, so the
      // line that follows is judged by itself.
      notices.add(items.warnings,
                  "unsupported KiCad text primitive on line " + std::to_string(number) + " was omitted");
    } else if (t.starts_with("$") || t.starts_with("F ")) {
    } else {
      notices.add(items.warnings, "unsupported KiCad legacy schematic line " + std::to_string(number) + " was omitted");
    }
  }
  notices.close(items.warnings, " further unsupported KiCad legacy schematic lines were omitted");
  return ok_status();
}

}  // namespace

// Gives nothing without an opening or a closing quote, and an empty string for "". Other
// backslashes stay as they are: a\"b\n becomes a"b\n, with the last two characters untouched.
std::optional<std::string> parse_kicad_legacy_quoted(std::string_view line) {
  const std::size_t open = line.find('"');
  if (open == std::string_view::npos) return std::nullopt;
  std::size_t close = open + 1;
  for (;; ++close) {
    if (close >= line.size()) return std::nullopt;
    // The search starts after the opening quote, so there is always a previous character to look
    // at.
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

// Encoding is checked first, then the text is split into lines, read and drawn; the first failure
// ends the conversion and is returned.
ConvertResult convert_kicad_sch_legacy_text(std::string_view text, PageSink& sink) {
  if (const std::optional<std::string> fault = utf8_error_text(text)) {
    return ConvertError::invalid("KiCad legacy schematic must be UTF-8/ASCII: " + *fault);
  }
  LQ_ASSIGN_OR_RETURN(const std::vector<std::string_view> lines, schematic_lines(text, "KiCad legacy schematic"));
  KicadLegacyItems items;
  LQ_TRY(read_legacy_lines(lines, items));
  if (!items.header_seen) return ConvertError::invalid("KiCad legacy schematic header is missing");
  // Junctions do not count: a schematic holding nothing else is refused.
  if (items.symbols.empty() && items.wires.empty() && items.labels.empty()) {
    return ConvertError::invalid("KiCad legacy schematic contains no drawable items");
  }
  // The items carry positions and texts; colours, strokes and id prefixes are set here.
  const SchematicLook look{
      .scene = {"KiCad schematic", "kicad_sch_legacy", "KiCad legacy schematic",
                "Legacy Eeschema components and wires are rendered as a bounded approximation; symbol libraries are "
                "not opened",
                2.0},
      .wire = {"kicad-sch-wire-", schematic_stroke("#1d4ed8", 1.4, LineCap::Round, LineJoin::Round),
               "kicad_schematic_wire"},
      .symbol = {.id = "kicad-sch-component-",
                 .hx = 90,
                 .hy = 55,
                 .reach_x = 100,
                 .reach_y = 70,
                 .outline = schematic_stroke("#111827", 1.2, LineCap::Butt, LineJoin::Round),
                 .kind = "kicad_schematic_component",
                 .name = {"kicad-sch-ref-", -12, 50, "kicad_schematic_reference"},
                 .value = {"kicad-sch-value-", 24, 42, "kicad_schematic_value"}},
      .label = {"kicad-sch-label-", "kicad_schematic_label"},
      .junction = {"kicad-sch-junction-", 18, schematic_stroke("#b91c1c", 1), "kicad_schematic_junction"}};
  return draw_schematic_page(std::move(items), look, sink);
}

// File and in-memory conversion meet in the callback, so both follow the same rules. 67108864
// bytes are 64 MiB.
ConvertResult convert_kicad_sch_legacy_file(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  return convert_schematic_file(input_path, options.max_input_bytes, 67108864, "KiCad legacy schematic input",
                                [&](std::string_view text) { return convert_kicad_sch_legacy_text(text, sink); });
}

}  // namespace lq
