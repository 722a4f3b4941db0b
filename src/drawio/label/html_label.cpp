// HTML labels reduced to styled text runs: entities decoded (the named references of HTML
// and character references), tags removed, line feeds where line breaks, rules and block
// tags stood, a gap between the cells of a table row, and bold,
// italic, face, size and colour taken from a few tags and inline CSS declarations. Nothing
// in the markup is fetched or run; the content of every element, scripts included, becomes
// plain text.
#include <algorithm>
#include <cmath>

#include "base/ascii.hpp"
#include "base/html_entities.hpp"
#include "base/text_utf8.hpp"
#include "drawio/internal.hpp"

namespace lq::drawio {

namespace {

constexpr std::size_t kMaxEntityName = 12;

struct HtmlReader {
  const TextRun& base;
  std::string pending;
  TextRun current;
  std::vector<TextRun> stack;
  int bold_depth = 0, italic_depth = 0;
  std::vector<TextRun> runs;
  // Cells opened in the current table row, and whether a block (a table, a paragraph, a
  // rule) ended since the last text: what follows it starts on a line of its own.
  std::size_t row_cells = 0;
  bool after_block = false;

  bool has_text() const { return !pending.empty() || !runs.empty(); }
  // Whether the text so far ends with a line break (or a run without text).
  bool at_line_start() const {
    if (!pending.empty()) return pending.back() == '\n';
    return runs.empty() || runs.back().text.empty() || runs.back().text.back() == '\n';
  }
  // Called before text is appended: the line break a closed block owes.
  void begin_text() {
    if (!after_block) return;
    after_block = false;
    if (has_text() && !at_line_start()) pending.push_back('\n');
  }
  // A block opens: it starts a line of its own, which pays what a closed block owed.
  void begin_block() {
    if (has_text() && !at_line_start()) pending.push_back('\n');
    after_block = false;
  }

  void flush() {
    if (pending.empty()) return;
    TextRun run = current;
    run.text = std::move(pending);
    pending.clear();
    runs.push_back(std::move(run));
  }
};

// The number of a character reference ("#x41", "#65", each may carry a leading "+").
std::optional<char32_t> char_reference(std::string_view name) {
  name.remove_prefix(1);
  int base = 10;
  if (!name.empty() && (name[0] == 'x' || name[0] == 'X')) {
    base = 16;
    name.remove_prefix(1);
  }
  if (!name.empty() && name[0] == '+') name.remove_prefix(1);
  if (name.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : name) {
    const int d = ascii_digit_value(c, base == 16);
    if (d < 0) return std::nullopt;
    value = value * base + d;
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  return static_cast<char32_t>(value);
}

void apply_css(HtmlReader& reader, std::string_view css) {
  std::size_t start = 0;
  while (start <= css.size()) {
    std::size_t end = css.find(';', start);
    if (end == std::string_view::npos) end = css.size();
    const std::string_view decl = css.substr(start, end - start);
    start = end + 1;
    const std::size_t colon = decl.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string property = ascii_lower(trim_unicode_white_space(decl.substr(0, colon)));
    const std::string_view value = trim_unicode_white_space(decl.substr(colon + 1));
    if (property == "color") {
      if (auto color = parse_drawio_color(value)) reader.current.fill = PaintSolid{*color, 1};
    } else if (property == "font-size") {
      std::string_view number = value;
      while (number.ends_with("px")) number.remove_suffix(2);
      const auto size = parse_float_text(number);
      if (size && std::isfinite(*size) && *size > 0) reader.current.font_size = *size;
    } else if (property == "font-style") {
      reader.current.italic = value == "italic";
    } else if (property == "font-weight") {
      const auto weight = parse_float_text(value);
      reader.current.bold = value == "bold" || (weight && *weight >= 600);
    }
  }
}

void apply_attributes(HtmlReader& reader, std::string_view rest) {
  std::size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && is_unicode_white_space(static_cast<unsigned char>(rest[i]))) ++i;
    const std::size_t name_start = i;
    while (i < rest.size() && rest[i] != '=' && !is_unicode_white_space(static_cast<unsigned char>(rest[i]))) ++i;
    std::string name = ascii_lower(rest.substr(name_start, i - name_start));
    while (!name.empty() && name.back() == '/') name.pop_back();
    if (i >= rest.size() || rest[i] != '=') {
      // A bare attribute changes nothing.
      if (i == name_start) ++i;
      continue;
    }
    ++i;
    std::string_view value;
    if (i < rest.size() && (rest[i] == '"' || rest[i] == '\'')) {
      const char quote = rest[i++];
      const std::size_t end = rest.find(quote, i);
      value = rest.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i);
      i = end == std::string_view::npos ? rest.size() : end + 1;
    } else {
      const std::size_t start = i;
      while (i < rest.size() && !is_unicode_white_space(static_cast<unsigned char>(rest[i]))) ++i;
      value = rest.substr(start, i - start);
    }
    if (name == "face") {
      reader.current.font_family = label_font_stack(parse_drawio_style("fontFamily=" + std::string(value)));
    } else if (name == "size") {
      const auto size = parse_float_text(value);
      if (size && *size >= 1 && *size <= 7) reader.current.font_size = (*size * 0.125 + 0.75) * 12;
    } else if (name == "color") {
      if (auto color = parse_drawio_color(value)) reader.current.fill = PaintSolid{*color, 1};
    } else if (name == "style") {
      apply_css(reader, value);
    }
  }
}

// Tags whose content is a block of its own: text before and after it stands on other lines.
bool is_block_tag(std::string_view name) {
  static constexpr std::string_view kBlocks[] = {"p",  "div", "li", "tr",  "ul",         "ol", "h1", "h2", "h3",
                                                 "h4", "h5",  "h6", "pre", "blockquote", "dl", "dt", "dd"};
  return std::find(std::begin(kBlocks), std::end(kBlocks), name) != std::end(kBlocks);
}

void handle_tag(HtmlReader& reader, std::string_view tag) {
  const bool closing = !tag.empty() && tag.front() == '/';
  std::string_view body = tag;
  while (!body.empty() && body.front() == '/') body.remove_prefix(1);
  body = trim_unicode_white_space(body);
  std::size_t end = 0;
  while (end < body.size() && body[end] != '/' && !is_unicode_white_space(static_cast<unsigned char>(body[end]))) ++end;
  const std::string name = ascii_lower(body.substr(0, end));
  if (name.empty()) return;
  if (name == "b" || name == "strong" || name == "i" || name == "em") {
    reader.flush();
    const bool bold = name == "b" || name == "strong";
    int& depth = bold ? reader.bold_depth : reader.italic_depth;
    depth = closing ? std::max(depth - 1, 0) : depth + 1;
    if (bold) {
      reader.current.bold = reader.bold_depth > 0 || reader.base.bold;
    } else {
      reader.current.italic = reader.italic_depth > 0 || reader.base.italic;
    }
  } else if (name == "br") {
    // After a closed block a break first ends the block's line, then its own.
    reader.begin_text();
    reader.pending.push_back('\n');
  } else if (name == "hr") {
    // A rule ends the line before it: the text after it starts a line of its own.
    reader.after_block = true;
  } else if (is_block_tag(name)) {
    if (closing) {
      reader.after_block = true;
    } else {
      reader.begin_block();
    }
    if (name == "tr") reader.row_cells = 0;
  } else if (name == "td" || name == "th") {
    // A row's cells are set apart by a gap, as the table's columns set them apart.
    // A block that ended inside the cell before owes no line break to the next cell.
    if (!closing && reader.row_cells++ > 0) {
      reader.after_block = false;
      reader.pending.push_back(' ');
    }
  } else if (name == "table") {
    reader.row_cells = 0;
    if (closing) reader.after_block = true;
  } else if (name == "font" || name == "span") {
    reader.flush();
    if (closing) {
      if (!reader.stack.empty()) {
        reader.current = std::move(reader.stack.back());
        reader.stack.pop_back();
      }
    } else {
      reader.stack.push_back(reader.current);
      apply_attributes(reader, body.substr(end));
    }
  }
}

}  // namespace

std::vector<TextRun> parse_html_label(std::string_view text, const TextRun& base) {
  HtmlReader reader{base, {}, base, {}, 0, 0, {}, 0, false};
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '<') {
      const std::size_t close = text.find('>', i + 1);
      const std::size_t end = close == std::string_view::npos ? text.size() : close;
      handle_tag(reader, text.substr(i + 1, end - i - 1));
      i = close == std::string_view::npos ? text.size() : close + 1;
      continue;
    }
    reader.begin_text();
    if (c != '&') {
      reader.pending.push_back(c);
      ++i;
      continue;
    }
    ++i;
    if (i >= text.size()) {
      reader.pending.push_back('&');
      continue;
    }
    const char next = text[i];
    const Utf8Step step = decode_utf8_at(text, i);
    if (next == ' ' || next == '&' || next == '<' || (step.valid && is_unicode_white_space(step.scalar))) {
      reader.pending.push_back('&');
      continue;
    }
    if (next == ';') {
      reader.pending.push_back('&');
      ++i;
      continue;
    }
    const std::size_t name_start = i;
    bool matched = false;
    while (i < text.size()) {
      const char k = text[i];
      if (k == ';') {
        matched = true;
        break;
      }
      const Utf8Step s = decode_utf8_at(text, i);
      if (k == ' ' || k == '&' || k == '<' || (s.valid && is_unicode_white_space(s.scalar))) break;
      if (i - name_start + s.length > kMaxEntityName) break;
      i += s.length;
    }
    const std::string_view name = text.substr(name_start, i - name_start);
    if (!matched) {
      reader.pending.push_back('&');
      reader.pending.append(name);
      continue;
    }
    ++i;  // the ';'
    const std::string lower = ascii_lower(name);
    if (lower == "lt") {
      reader.pending.push_back('<');
    } else if (lower == "gt") {
      reader.pending.push_back('>');
    } else if (lower == "amp") {
      reader.pending.push_back('&');
    } else if (lower == "quot") {
      reader.pending.push_back('"');
    } else if (lower == "apos" || lower == "#39") {
      reader.pending.push_back('\'');
    } else if (lower == "nbsp" || lower == "#160") {
      reader.pending += "\xC2\xA0";
    } else if (const auto scalar = lower.starts_with('#') ? char_reference(lower) : std::nullopt) {
      append_utf8(reader.pending, *scalar);
    } else if (const auto named = name.starts_with('#') ? std::nullopt : html_reference_text(name)) {
      reader.pending += *named;
    } else {
      reader.pending += "&" + std::string(name) + ";";
    }
  }
  reader.flush();
  if (reader.runs.empty()) {
    TextRun run = base;
    run.text.clear();
    reader.runs.push_back(std::move(run));
  }
  return std::move(reader.runs);
}

}  // namespace lq::drawio
