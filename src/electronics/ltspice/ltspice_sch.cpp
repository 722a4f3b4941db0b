/*
 * Turns LTspice schematic text into a drawn page in three steps: the bytes are decoded, the text
 * is read line by line into one SchematicItems, and the shared schematic code draws that with
 * fixed styles. The reader picks a branch by each line's first word and carries one piece of
 * drawing state between lines, the symbol that following SYMATTR lines belong to. A bad coordinate
 * on a drawn item or an exceeded limit ends the conversion with an error, while directives and
 * unsupported lines become warnings.
 */
#include "electronics/ltspice/ltspice_sch.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "base/ascii.hpp"
#include "base/text_utf8.hpp"
#include "electronics/ltspice_text.hpp"
#include "electronics/schematic_paths.hpp"
#include "electronics/schematic_reading.hpp"
#include "electronics/schematic_scene.hpp"

namespace lq {

namespace {

constexpr std::size_t kLtspiceMaxSymbols = 500000;
constexpr std::size_t kLtspiceMaxLabels = 500000;
// Shared by the texts of all labels together, not a limit for each one; 16777216 bytes is 16 MiB.
constexpr std::uint64_t kLtspiceMaxTextBytes = 16777216;

std::string join_words(const std::vector<std::string_view>& words, std::size_t from) {
  std::string out;
  for (std::size_t k = from; k < words.size(); ++k) {
    if (k > from) out += ' ';
    out += words[k];
  }
  return out;
}

// Text that is no number and a number out of range give different kinds of error; the line number
// serves only the first message.
Result<double> parse_ltspice_coordinate(std::string_view text, std::size_t line) {
  const std::optional<double> value = parse_schematic_number(text);
  if (!value) return ConvertError::invalid("LTspice coordinate on line " + std::to_string(line) + " is invalid");
  if (!in_schematic_range(*value)) {
    return ConvertError::limit("LTspice coordinate exceeds configured range");
  }
  return *value;
}

Status push_ltspice_label(SchematicItems& items, std::string text, double x, double y) {
  // Both checks come before the push, so a refused label is never stored. FLAG and TEXT records
  // draw on the same two limits.
  LQ_TRY(check_schematic_room(items.labels.size(), kLtspiceMaxLabels, "LTspice", "labels"));
  LQ_TRY(add_schematic_text_bytes(items.text_bytes, text.size(), kLtspiceMaxTextBytes, "LTspice", "LTspice"));
  items.labels.push_back({std::move(text), x, y, 2});
  return ok_status();
}

// The text of a TEXT record: everything after the fifth single white-space separator.
std::string ltspice_text_content(std::string_view line) {
  // Works on the raw line instead of its split words, so spacing inside the text survives, which
  // join_words would reduce to single spaces. "TEXT 0 0 Left 2 Gain  x;" gives "Gain  x".
  std::size_t separators = 0, at = 0;
  while (at < line.size() && separators < 5) {
    const Utf8Step step = decode_utf8_at(line, at);
    if (step.valid && is_unicode_white_space(step.scalar)) ++separators;
    at += step.length;
  }
  std::string_view rest = separators == 5 ? trim_unicode_white_space(line.substr(at)) : std::string_view();
  while (!rest.empty() && rest.back() == ';') rest.remove_suffix(1);
  return std::string(rest);
}

// A symbol's box names its library symbol and its texts are the instance name and the
// value; LINE, RECTANGLE and CIRCLE records give the graphics.
Status read_ltspice_lines(std::string_view text, SchematicItems& items) {
  LQ_ASSIGN_OR_RETURN(const std::vector<std::string_view> lines, schematic_lines(text, "LTspice schematic"));
  // An index, not a pointer, because items.symbols may reallocate as it grows.
  std::optional<std::size_t> current_symbol;
  SchematicLineNotices notices;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::size_t n = i + 1;
    std::string_view line = lines[i];
    LQ_TRY(check_schematic_line(line, n, "LTspice"));
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string_view t = trim_unicode_white_space(line);
    if (t.empty()) continue;
    const std::vector<std::string_view> w = schematic_words(t);
    // The line is trimmed and not empty here, so there is a first word to read. Upper-casing it
    // lets keywords match in any case.
    const std::string keyword = ascii_upper(w[0]);
    const std::size_t count = w.size();
    // Starts empty on each line, so a branch that does not set it closes the current symbol: after
    // SYMBOL, WIRE, a SYMATTR line has nothing to attach to.
    std::optional<std::size_t> next_symbol;
    // Does not check k; the word count tested in each branch must cover the highest index it
    // reads, as 6 words do for index 5.
    const auto coordinate = [&](std::size_t k) { return parse_ltspice_coordinate(w[k], n); };
    if (keyword == "VERSION" || keyword == "WINDOW") {
      next_symbol = current_symbol;
    } else if (keyword == "SHEET" && count >= 4) {
      // A size that cannot be read is left unset instead of ending the conversion, unlike the
      // coordinates of drawn items.
      Result<double> width = coordinate(2), height = coordinate(3);
      items.sheet_width = width ? std::optional<double>(*width) : std::nullopt;
      items.sheet_height = height ? std::optional<double>(*height) : std::nullopt;
      next_symbol = current_symbol;
    } else if (keyword == "ARC" || keyword == "IOPIN") {
    } else if (keyword == "WIRE" && count == 5) {
      SchematicSegment s;
      LQ_ASSIGN_OR_RETURN(s.x1, coordinate(1));
      LQ_ASSIGN_OR_RETURN(s.y1, coordinate(2));
      LQ_ASSIGN_OR_RETURN(s.x2, coordinate(3));
      LQ_ASSIGN_OR_RETURN(s.y2, coordinate(4));
      items.wires.push_back(s);
    } else if (keyword == "FLAG" && count >= 4) {
      LQ_ASSIGN_OR_RETURN(const double x, coordinate(1));
      LQ_ASSIGN_OR_RETURN(const double y, coordinate(2));
      LQ_TRY(push_ltspice_label(items, join_words(w, 3), x, y));
    } else if (keyword == "TEXT" && count >= 6) {
      LQ_ASSIGN_OR_RETURN(const double x, coordinate(1));
      LQ_ASSIGN_OR_RETURN(const double y, coordinate(2));
      LQ_TRY(push_ltspice_label(items, ltspice_text_content(t), x, y));
    } else if ((keyword == "LINE" || keyword == "RECTANGLE" || keyword == "CIRCLE") && count >= 6) {
      // Word 1 is not read; the coordinates are words 2 to 5, as in "LINE Normal 0 0 10 5".
      LQ_ASSIGN_OR_RETURN(const double x1, coordinate(2));
      LQ_ASSIGN_OR_RETURN(const double y1, coordinate(3));
      LQ_ASSIGN_OR_RETURN(const double x2, coordinate(4));
      LQ_ASSIGN_OR_RETURN(const double y2, coordinate(5));
      if (keyword == "LINE") {
        items.graphics.push_back({x1, y1, x2, y2});
      } else if (keyword == "RECTANGLE") {
        items.graphics.push_back({x1, y1, x2, y1});
        items.graphics.push_back({x2, y1, x2, y2});
        items.graphics.push_back({x2, y2, x1, y2});
        items.graphics.push_back({x1, y2, x1, y1});
      } else {
        // LTspice writes a circle as its bounding box: the ellipse of that box, as a
        // polygon of 48 segments.
        const double cx = (x1 + x2) / 2, cy = (y1 + y2) / 2, rx = std::fabs(x2 - x1) / 2, ry = std::fabs(y2 - y1) / 2;
        // Each step spans 7.5 degrees and ends where the next begins, the last one closing the
        // ring. A box from 0 0 to 20 10 has its centre at (10, 5) with radii 10 and 5, so the
        // first segment starts at (20, 5).
        constexpr int kSteps = 48;
        for (int k = 0; k < kSteps; ++k) {
          const double a0 = 2 * std::numbers::pi * k / kSteps, a1 = 2 * std::numbers::pi * (k + 1) / kSteps;
          items.graphics.push_back(
              {cx + rx * std::cos(a0), cy + ry * std::sin(a0), cx + rx * std::cos(a1), cy + ry * std::sin(a1)});
        }
      }
    } else if (keyword == "SYMBOL" && count >= 4) {
      LQ_TRY(check_schematic_room(items.symbols.size(), kLtspiceMaxSymbols, "LTspice", "symbols"));
      LQ_ASSIGN_OR_RETURN(const double x, coordinate(2));
      LQ_ASSIGN_OR_RETURN(const double y, coordinate(3));
      // Name and value stay empty unless SYMATTR lines fill them in.
      items.symbols.push_back({std::string(w[1]), "", "", x, y});
      next_symbol = items.symbols.size() - 1;
    } else if (keyword == "SYMATTR" && count >= 3) {
      if (current_symbol) {
        const std::string name = ascii_lower(w[1]);
        // A repeated attribute overwrites the earlier one. Other attribute names are passed over
        // without a notice, and the symbol stays open for the next line.
        if (name == "instname") items.symbols[*current_symbol].name = join_words(w, 2);
        if (name == "value") items.symbols[*current_symbol].value = join_words(w, 2);
      }
      next_symbol = current_symbol;
    } else if (t.starts_with(".") || t.starts_with("CONTROL")) {
      notices.add(items.warnings, "LTspice directive on line " + std::to_string(n) + " was kept inert");
    } else {
      // Known keywords with too few words also end up here, such as "FLAG 0 0" without a name, as
      // does a WIRE without exactly four coordinates.
      notices.add(items.warnings, "unsupported LTspice line " + std::to_string(n) + " was omitted");
    }
    // Blank lines skip this assignment through the continue above, so they do not separate a
    // symbol from its attributes.
    current_symbol = next_symbol;
  }
  notices.close(items.warnings, " further LTspice lines were omitted or kept inert");
  return ok_status();
}

}  // namespace

ConvertResult convert_ltspice_asc_bytes(std::string_view bytes, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const std::string text, decode_ltspice_text(bytes));
  SchematicItems items;
  LQ_TRY(read_ltspice_lines(text, items));
  // Graphics do not count: a schematic with only LINE, RECTANGLE or CIRCLE records is refused.
  if (items.wires.empty() && items.symbols.empty() && items.labels.empty()) {
    return ConvertError::invalid("LTspice schematic contains no drawable items");
  }
  // Added to every schematic that gets this far, whether or not it refers to such things.
  items.warnings.emplace_back(
      ".asy symbol libraries, external model paths, hierarchical sheets and simulation commands were not opened or "
      "executed");
  const SchematicLook look{
      .scene = {"LTspice schematic", "ltspice_asc", "LTspice schematic",
                "LTspice WIRE/FLAG/SYMBOL/TEXT data is rendered as a bounded approximation; .asy libraries and "
                "simulation are not executed",
                4.0},
      .wire = {"ltspice-wire-", schematic_stroke("#2563eb", 1, LineCap::Round, LineJoin::Round), "ltspice_wire"},
      .graphic = {"ltspice-graphic-", schematic_stroke("#64748b", 0.8), "ltspice_graphic"},
      .symbol = {.id = "ltspice-symbol-",
                 .hx = 20,
                 .hy = 14,
                 .reach_x = 20,
                 .reach_y = 14,
                 .outline = schematic_stroke("#111827", 1),
                 .kind = "ltspice_symbol",
                 .name = {"ltspice-instance-", -2, 10, "ltspice_text"},
                 .value = {"ltspice-value-", 10, 8, "ltspice_text"}},
      .label = {"ltspice-label-", "ltspice_text"}};
  return draw_schematic_page(std::move(items), look, sink);
}

ConvertResult convert_ltspice_asc_file(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  // The input size limit is the only option used, so the bytes converter takes none; 134217728
  // bytes is 128 MiB.
  return convert_schematic_file(input_path, options.max_input_bytes, 134217728, "LTspice schematic input",
                                [&](std::string_view bytes) { return convert_ltspice_asc_bytes(bytes, sink); });
}

}  // namespace lq
