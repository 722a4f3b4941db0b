// React components: the SVG with its attribute names renamed to React's, its style
// attributes turned into style objects, and the props spread onto the root element.
#include <array>
#include <vector>

#include "base/text_utf8.hpp"
#include "code/component_code.hpp"
#include "code/internal.hpp"

namespace lq {

namespace {

using code_detail::MarkupState;

constexpr std::array<std::pair<std::string_view, std::string_view>, 29> kJsxAttributeRenames = {{
    {"class=", "className="},
    {"clip-path=", "clipPath="},
    {"clip-rule=", "clipRule="},
    {"fill-opacity=", "fillOpacity="},
    {"fill-rule=", "fillRule="},
    {"stroke-dasharray=", "strokeDasharray="},
    {"stroke-dashoffset=", "strokeDashoffset="},
    {"stroke-linecap=", "strokeLinecap="},
    {"stroke-linejoin=", "strokeLinejoin="},
    {"stroke-miterlimit=", "strokeMiterlimit="},
    {"stroke-opacity=", "strokeOpacity="},
    {"stroke-width=", "strokeWidth="},
    {"font-family=", "fontFamily="},
    {"font-size=", "fontSize="},
    {"font-weight=", "fontWeight="},
    {"font-style=", "fontStyle="},
    {"text-anchor=", "textAnchor="},
    {"dominant-baseline=", "dominantBaseline="},
    {"stop-color=", "stopColor="},
    {"stop-opacity=", "stopOpacity="},
    {"xmlns:xlink=", "xmlnsXlink="},
    {"xlink:href=", "xlinkHref="},
    {"xml:space=", "xmlSpace="},
    {"color-interpolation-filters=", "colorInterpolationFilters="},
    {"flood-color=", "floodColor="},
    {"flood-opacity=", "floodOpacity="},
    {"lighting-color=", "lightingColor="},
    {"pointer-events=", "pointerEvents="},
    {"tabindex=", "tabIndex="},
}};

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t found = text.find(from, pos);
    if (found == std::string_view::npos) break;
    out += text.substr(pos, found - pos);
    out += to;
    pos = found + from.size();
  }
  out += text.substr(pos);
  return out;
}

// A JavaScript string literal body for a single-quoted string: backslashes, quotes and
// line ends escaped, so the value can never end the string.
void append_js_string_body(std::string& out, std::string_view value) {
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\'') {
      out += "\\'";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (value.substr(i).starts_with("\u2028")) {
      out += "\\u2028";
      i += 2;
    } else if (value.substr(i).starts_with("\u2029")) {
      out += "\\u2029";
      i += 2;
    } else {
      out += c;
    }
  }
}

bool is_plain_identifier(std::string_view name) {
  if (name.empty()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
    if (!letter && !(i > 0 && c >= '0' && c <= '9')) return false;
  }
  return true;
}

// "stroke-width" gives "strokeWidth": dashes dropped, the character after them upper-cased.
std::string camel_case_property(std::string_view property) {
  std::string out;
  bool upper_next = false;
  for (std::size_t pos = 0; pos < property.size();) {
    const Utf8Step step = decode_utf8_at(property, pos);
    const std::string_view ch = property.substr(pos, step.length);
    pos += step.length;
    if (ch == "-") {
      upper_next = true;
      continue;
    }
    if (upper_next && ch.size() == 1 && ch[0] >= 'a' && ch[0] <= 'z') {
      out += static_cast<char>(ch[0] - 'a' + 'A');
    } else {
      out += ch;
    }
    upper_next = false;
  }
  return out;
}

std::string style_object(std::string_view declarations) {
  std::vector<std::string> entries;
  std::size_t start = 0;
  while (start <= declarations.size()) {
    std::size_t end = declarations.find(';', start);
    if (end == std::string_view::npos) end = declarations.size();
    const std::string_view piece = trim_unicode_white_space(declarations.substr(start, end - start));
    start = end + 1;
    if (piece.empty()) continue;
    const std::size_t colon = piece.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string property = camel_case_property(trim_unicode_white_space(piece.substr(0, colon)));
    const std::string_view value = trim_unicode_white_space(piece.substr(colon + 1));
    std::string entry;
    if (is_plain_identifier(property)) {
      entry = property;
    } else {
      // A property that is no identifier is written as a string key, never as code.
      entry = "'";
      append_js_string_body(entry, property);
      entry += "'";
    }
    entry += ": '";
    append_js_string_body(entry, value);
    entry += "'";
    entries.push_back(std::move(entry));
  }
  if (entries.empty()) return "style={{}}";
  std::string out = "style={{ ";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) out += ", ";
    out += entries[i];
  }
  out += " }}";
  return out;
}

// Every "style=" that stands inside a tag (not inside a value, not in text content)
// followed by a quoted value becomes a style object.
std::string convert_styles(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  MarkupState state = MarkupState::Text;
  char quote = '"';
  std::size_t i = 0;
  while (i < text.size()) {
    if (state == MarkupState::Tag && text.substr(i).starts_with("style=") && i + 6 < text.size() &&
        (text[i + 6] == '"' || text[i + 6] == '\'')) {
      const char q = text[i + 6];
      const std::size_t close = text.find(q, i + 7);
      if (close != std::string_view::npos) {
        out += style_object(text.substr(i + 7, close - (i + 7)));
        i = close + 1;
        continue;
      }
    }
    const char c = text[i++];
    out += c;
    code_detail::step_markup_state(state, quote, c);
  }
  return out;
}

// A style sheet as a JSX child: a template literal, whose only special characters (the
// backslash, the backquote and "${") are escaped, so the CSS reaches the DOM unchanged.
std::string template_literal_child(std::string_view css) {
  std::string out = "{`";
  for (std::size_t i = 0; i < css.size(); ++i) {
    const char c = css[i];
    if (c == '\\' || c == '`' || (c == '$' && i + 1 < css.size() && css[i + 1] == '{')) out += '\\';
    out += c;
  }
  out += "`}";
  return out;
}

std::string jsx_markup(std::string_view text) {
  std::string out = code_detail::escape_markup_braces(text, {"{'{'}", "{'}'}", false, false});
  for (const auto& [from, to] : kJsxAttributeRenames) out = replace_all(out, from, to);
  return convert_styles(out);
}

// The lines of one page as JSX, the props spread onto its root.
Result<std::vector<std::string>> jsx_page_lines(std::string_view svg) {
  LQ_ASSIGN_OR_RETURN(const code_detail::PageMarkup page, code_detail::read_page_markup(svg));
  const std::string text = code_detail::place_styles(jsx_markup(page.text), page.styles, [](const auto& style) {
    return jsx_markup(style.start_tag) + template_literal_child(style.css) + "</style>";
  });
  std::vector<std::string> lines;
  bool spread_done = false;
  for (std::string_view line : svg_markup_lines(text)) {
    if (!spread_done && code_detail::is_svg_start_line(line)) {
      lines.push_back(code_detail::spread_props(line, "{...props}"));
      spread_done = true;
    } else {
      lines.emplace_back(line);
    }
  }
  return lines;
}

}  // namespace

Result<std::string> svg_to_jsx(std::span<const std::string_view> pages, std::string_view component_name,
                               bool typescript) {
  std::string out = "import React from 'react';\n\nexport const ";
  out += component_name;
  out += typescript ? ": React.FC<React.SVGProps<SVGSVGElement>> = (props) => (\n" : " = (props) => (\n";
  // Several pages are one component: a fragment that holds them in page order.
  const bool fragment = pages.size() > 1;
  const std::string_view indent = fragment ? "    " : "  ";
  if (fragment) out += "  <>\n";
  for (std::string_view svg : pages) {
    LQ_ASSIGN_OR_RETURN(const std::vector<std::string> lines, jsx_page_lines(svg));
    for (const std::string& line : lines) {
      out += indent;
      out += line;
      out += '\n';
    }
  }
  if (fragment) out += "  </>\n";
  out += ");\n\nexport default ";
  out += component_name;
  out += ";\n";
  return out;
}

Result<std::string> svg_to_jsx(std::string_view svg, std::string_view component_name, bool typescript) {
  const std::string_view pages[] = {svg};
  return svg_to_jsx(pages, component_name, typescript);
}

}  // namespace lq
