// Markup handling shared by the component writers: comments, lines, and the escape pass.
#include <optional>

#include "base/ascii.hpp"
#include "base/text_utf8.hpp"
#include "code/component_code.hpp"
#include "code/internal.hpp"
#include "core/writer/svg_escape.hpp"
#include "svg/text_writers.hpp"
#include "xml/xml_names.hpp"
#include "xml/xml_reader.hpp"

namespace lq {

namespace code_detail {

// Quotes count only inside a tag: an apostrophe in text content changes nothing, and a '>' in a
// quoted value does not end the tag. `quote` is set on entering Quoted and read only there, so the
// other kind of quote does not close the value.
void step_markup_state(MarkupState& state, char& quote, char c) {
  switch (state) {
    case MarkupState::Text:
      if (c == '<') state = MarkupState::Tag;
      break;
    case MarkupState::Tag:
      if (c == '>') {
        state = MarkupState::Text;
      } else if (c == '"' || c == '\'') {
        state = MarkupState::Quoted;
        quote = c;
      }
      break;
    case MarkupState::Quoted:
      if (c == quote) state = MarkupState::Tag;
      break;
  }
}

// One pass in which the state follows the input characters, never the replacements. A brace skips
// the step because it changes no state.
std::string escape_markup_braces(std::string_view text, const BraceRules& rules) {
  std::string out;
  out.reserve(text.size());
  MarkupState state = MarkupState::Text;
  char quote = '"';
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '{' || c == '}') {
      const bool literal = state == MarkupState::Text || (state == MarkupState::Quoted && rules.escape_quoted);
      if (literal) {
        out += c == '{' ? rules.text_open : rules.text_close;
      } else if (state == MarkupState::Quoted) {
        out += c;
      }
      // Inside a tag but outside a value a brace would open an expression: dropped.
      continue;
    }
    // In a tag, the character after white space is taken as the start of an attribute name: v-if
    // becomes data-v-if, while viewBox has no dash after its v and stays. The test of `i` must
    // precede the read of text[i - 1].
    if (rules.neutralize_vue_directives && state == MarkupState::Tag && i > 0 && is_ascii_white_space(text[i - 1])) {
      const bool directive =
          c == ':' || c == '@' || c == '#' || c == '.' || (c == 'v' && i + 1 < text.size() && text[i + 1] == '-');
      if (directive) out += "data-";
    }
    out += c;
    step_markup_state(state, quote, c);
  }
  return out;
}

Result<std::string> decoded_without_comments(std::string_view svg) {
  LQ_TRY(check_svg_utf8(svg));
  return strip_xml_comments(svg);
}

// The closing control character keeps numbers apart: without it, the search for style 1 would also
// match the start of style 10. The token holds no brace, quote, angle bracket or line end, so the
// escape pass and the line split leave it whole.
std::string style_placeholder(std::size_t index) { return "\x01style" + std::to_string(index) + "\x02"; }

std::string sfc_style_text(std::string_view css) {
  std::string out;
  for (std::size_t i = 0; i < css.size(); ++i) {
    out += css[i];
    if (css[i] == '<' && i + 1 < css.size() && css[i + 1] == '/') out += '\\';
  }
  return out;
}

namespace {

// Text content as it stands, but '>' written as a reference: JSX and Svelte read a bare
// '>' in text as a syntax error, and every target reads "&gt;" as the character.
void append_text_content(std::string& out, std::string_view raw) {
  for (char c : raw) {
    if (c == '>') {
      out += "&gt;";
    } else {
      out += c;
    }
  }
}

}  // namespace

// Rebuilds the markup from the raw spelling of the reader's events and diverts style content to
// its own sheet. Only the UTF-8 check returns an error; a parse error still gives a page.
Result<PageMarkup> read_page_markup(std::string_view svg) {
  LQ_TRY(check_svg_utf8(svg));
  PageMarkup page;
  xml::XmlReader reader(svg);
  // End of the last event read, so after a parse error the remainder starts there and nothing is
  // copied twice.
  std::size_t consumed = 0;
  std::optional<std::size_t> style_depth;  // the depth of the open style element
  for (;;) {
    auto event = reader.next();
    if (!event.ok()) {
      // Not well formed (the sanitizer lets no such page through): the rest as it stands,
      // without comments.
      page.text += strip_xml_comments(svg.substr(consumed));
      return page;
    }
    const xml::XmlEvent& ev = *event;
    if (ev.kind == xml::XmlEventKind::Eof) break;
    consumed = ev.offset + ev.raw.size();
    // Inside a style element nothing goes to page.text: nested tags are dropped and their text
    // joins the sheet. The end tag is swallowed too, so writers that keep the element add it back
    // themselves.
    if (style_depth) {
      PageMarkup::Style& style = page.styles.back();
      // The depth has already dropped at an End event: a style at depth 2 closes at depth 1, while
      // an element nested in it ends at depth 2 and leaves the sheet open.
      if (ev.kind == xml::XmlEventKind::End && reader.depth() < *style_depth) {
        style_depth.reset();
      } else if (ev.kind == xml::XmlEventKind::Text || ev.kind == xml::XmlEventKind::CData) {
        style.css += ev.content;
      } else if (ev.kind == xml::XmlEventKind::Reference) {
        append_text_reference(ev.content, style.css);
      }
      continue;
    }
    switch (ev.kind) {
      case xml::XmlEventKind::Start:
        if (equals_ascii_ci(xml::local_name(ev.tag.name), "style")) {
          // Taken before the push, so the number equals the index of the new entry.
          page.text += style_placeholder(page.styles.size());
          page.styles.push_back({std::string(ev.raw), {}});
          style_depth = reader.depth();
          break;
        }
        page.text += ev.raw;
        break;
      case xml::XmlEventKind::Empty:
        // An empty style element holds no sheet.
        if (!equals_ascii_ci(xml::local_name(ev.tag.name), "style")) page.text += ev.raw;
        break;
      case xml::XmlEventKind::End:
      case xml::XmlEventKind::Reference:
        page.text += ev.raw;
        break;
      case xml::XmlEventKind::Text:
        // White space around the root is not part of the picture.
        if (reader.depth() > 0) append_text_content(page.text, ev.raw);
        break;
      // CDATA content is literal, so it needs escaping once unwrapped: a<b becomes a&lt;b.
      case xml::XmlEventKind::CData: page.text += lq::escape_xml_text(ev.content, false); break;
      default:
        break;  // comments, declarations, processing instructions, document types
    }
  }
  return page;
}

bool is_svg_start_line(std::string_view line) { return trim_unicode_white_space(line).starts_with("<svg"); }

// The spread goes ahead of the written attributes, so in JSX and Svelte a written attribute wins
// over a prop of the same name. This must run after the brace pass, which would drop these braces
// as standing inside a tag.
std::string spread_props(std::string_view line, std::string_view spread) {
  std::string out;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t found = line.find("<svg", pos);
    if (found == std::string_view::npos) break;
    out += line.substr(pos, found - pos);
    out += "<svg ";
    out += spread;
    pos = found + 4;
  }
  out += line.substr(pos);
  return out;
}

}  // namespace code_detail

std::string strip_xml_comments(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  for (;;) {
    const std::size_t open = text.find("<!--", pos);
    if (open == std::string_view::npos) {
      out += text.substr(pos);
      return out;
    }
    out += text.substr(pos, open - pos);
    // The search starts past the opener, so its own dashes cannot count towards the closing ones.
    // A comment that never closes takes the rest of the text with it.
    const std::size_t close = text.find("-->", open + 4);
    if (close == std::string_view::npos) return out;
    pos = close + 3;
  }
}

// The lines are views into `text`, which must outlive them. Blank lines are kept, but a final line
// end adds no empty line.
std::vector<std::string_view> svg_markup_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    std::string_view line;
    if (end == std::string_view::npos) {
      line = text.substr(pos);
      pos = text.size();
    } else {
      line = text.substr(pos, end - pos);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      pos = end + 1;
    }
    const std::string_view rest = trim_unicode_white_space(line);
    if (rest.starts_with("<?xml") || rest.starts_with("<!DOCTYPE")) continue;
    lines.push_back(line);
  }
  return lines;
}

}  // namespace lq
