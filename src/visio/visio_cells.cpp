// Cell values, the two colour notations of cells, a shape's line stroke, id fragments and
// text wrapping by estimated character widths.
#include <algorithm>
#include <cmath>

#include "base/ascii.hpp"
#include "base/char_advance.hpp"
#include "base/text_utf8.hpp"
#include "visio/internal.hpp"
#include "xml/xml_attr.hpp"

namespace lq::visio {
namespace {

// Turns raw cell strings into values for drawing, with a fallback in place of an error: a bad
// number gives the caller's default, a bad colour gives no value and an empty id gives a fixed
// word. The line stroke is built on the number and colour readers. Text is walked one code point
// at a time, with a step of at least one byte so that each loop ends. The functions share no state
// and can be called in any order.
std::string hex2(unsigned value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return {kDigits[value >> 4 & 15], kDigits[value & 15]};
}

// An unsigned decimal 0..255 with an optional leading '+'.
std::optional<unsigned> channel(std::string_view piece) {
  // The three-character bound applies after the sign is dropped and keeps value at 999 or less, so
  // it cannot overflow. " +16 " gives 16; "256", "0016" and a lone "+" give nothing.
  piece = trim_unicode_white_space(piece);
  if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
  if (piece.empty() || piece.size() > 3) return std::nullopt;
  unsigned value = 0;
  for (char c : piece) {
    if (!is_ascii_digit(c)) return std::nullopt;
    value = value * 10 + unsigned(c - '0');
  }
  if (value > 255) return std::nullopt;
  return value;
}

double text_width(std::string_view text, double size) {
  double width = 0;
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Step step = decode_utf8_at(text, at);
    width += estimate_char_advance(step.scalar) * size;
    at += std::max<std::size_t>(step.length, 1);
  }
  return width;
}

bool only_white_space(std::string_view text) { return trim_unicode_white_space(text).empty(); }

}  // namespace

// A missing cell, an unreadable one and a non-finite one all give the default, so a caller cannot
// tell these cases apart.
double cell_number(const CellMap& cells, std::string_view name, double default_value) {
  const auto found = cells.find(std::string(name));
  if (found == cells.end()) return default_value;
  const auto value = xml::parse_decimal_f64(found->second);
  if (!value || !std::isfinite(*value)) return default_value;
  return *value;
}

std::optional<std::string> parse_visio_color(std::string_view text) {
  text = trim_unicode_white_space(text);
  if (!text.empty() && text.front() == '#') {
    while (!text.empty() && text.front() == '#') text.remove_prefix(1);
    // Leading '#' signs were all removed above, so "##ff8000" becomes "#FF8000"; three-digit forms
    // give no value.
    if (text.size() == 6 && std::all_of(text.begin(), text.end(), is_ascii_hex_digit)) {
      return "#" + ascii_upper(text);
    }
    return std::nullopt;
  }
  if (text.size() >= 5 && (text.starts_with("RGB(") || text.starts_with("rgb(")) && text.ends_with(')')) {
    std::string_view inner = text.substr(4, text.size() - 5);
    std::string out = "#";
    int count = 0;
    for (;;) {
      const std::size_t comma = inner.find(',');
      // Without a further comma, substr takes the rest as the last channel. "RGB(255, 0, 16)"
      // gives "#FF0010"; two or four channels give no value.
      const auto value = channel(inner.substr(0, comma));
      if (!value || ++count > 3) return std::nullopt;
      out += hex2(*value);
      if (comma == std::string_view::npos) break;
      inner.remove_prefix(comma + 1);
    }
    if (count == 3) return out;
  }
  return std::nullopt;
}

Stroke visio_line_stroke(const CellMap& cells) {
  // Only a pattern that reads as 0 hides the line; a missing or unreadable one counts as 1 and
  // draws it.
  if (cell_number(cells, "LinePattern", 1) == 0) return no_stroke();
  Stroke stroke;
  const auto color = cells.find("LineColor");
  std::optional<std::string> parsed;
  if (color != cells.end()) parsed = parse_visio_color(color->second);
  stroke.paint = PaintSolid{parsed.value_or("#334155"), 1};
  double width = cell_number(cells, "LineWeight", 0.01);
  // An out-of-range weight goes back to the default instead of the nearest bound: 1.5 becomes
  // 0.01, while 0 and 1 are kept.
  if (width < 0 || width > 1) width = 0.01;
  stroke.width = width;
  stroke.line_cap = LineCap::Butt;
  stroke.line_join = LineJoin::Miter;
  stroke.miter_limit = 4;
  return stroke;
}

std::string sanitize_visio_id(std::string_view id) {
  if (id.empty()) return "unnamed";
  std::string out;
  for (std::size_t at = 0; at < id.size();) {
    const char c = id[at];
    if (is_ascii_alnum(c) || c == '-') {
      out += c;
      ++at;
      continue;
    }
    out += '_';
    // Steps over a whole code point, so a multi-byte character leaves one underscore, not one per
    // byte: "A é" becomes "A__".
    at += std::max<std::size_t>(decode_utf8_at(id, at).length, 1);
  }
  return out;
}

std::vector<std::string> wrap_visio_text(std::string_view text, double width, double size) {
  width = std::isfinite(width) ? std::clamp(width, 0.05, 100000.0) : 1.0;
  const double space = 0.28 * size;
  std::vector<std::string> lines;
  std::string_view rest = text;
  for (bool last = false; !last;) {
    const std::size_t lf = rest.find('\n');
    last = lf == std::string_view::npos;
    const std::string_view piece = rest.substr(0, lf);
    if (!last) rest.remove_prefix(lf + 1);
    if (only_white_space(piece)) {
      // Blank lines are kept only after some text: "\na" gives one line, "a\n\nb" gives three.
      if (!lines.empty()) lines.emplace_back();
      continue;
    }
    std::string line;
    double line_width = 0;
    const auto finish = [&] {
      lines.push_back(std::move(line));
      line.clear();
      line_width = 0;
    };
    for (const std::string_view word : split_unicode_words(piece)) {
      const double word_width = text_width(word, size);
      // With a width of 1, a size of 0.2 and two words of 0.5 each, the space adds 0.056, so the
      // sum of 1.056 moves the second word to a new line.
      if (!line.empty() && line_width + space + word_width > width) finish();
      if (word_width > width && line.empty()) {
        for (std::size_t at = 0; at < word.size();) {
          const std::size_t length = std::max<std::size_t>(decode_utf8_at(word, at).length, 1);
          const double char_width = text_width(word.substr(at, length), size);
          // A character wider than the whole line still goes onto an empty one, so the split
          // always advances. The tail of a split word stays open, and the next word may join it.
          if (!line.empty() && line_width + char_width > width) finish();
          line.append(word.substr(at, length));
          line_width += char_width;
          at += length;
        }
        continue;
      }
      if (!line.empty()) {
        line += ' ';
        line_width += space;
      }
      line.append(word);
      line_width += word_width;
    }
    if (!line.empty()) finish();
  }
  // Empty or blank text comes back as a single line, so the result is never empty.
  if (lines.empty()) lines.emplace_back(text);
  return lines;
}

void merge_visio_warnings(std::vector<std::string>& converter, const std::vector<std::string>& page) {
  for (const std::string& text : page) add_warning_to_list(converter, text);
}

}  // namespace lq::visio
