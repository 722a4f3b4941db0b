// Vue and Svelte components and the standalone HTML page: the SVG lines inside each
// format's fixed skeleton.
#include "code/component_code.hpp"
#include "code/internal.hpp"
#include "core/writer/svg_escape.hpp"

namespace lq {

namespace {

// Text braces become character references, which both template languages show as the
// characters themselves and never read as an interpolation or expression.
constexpr code_detail::BraceRules kVueRules = {"&#123;", "&#125;", false, true};
// Svelte evaluates braces inside quoted attribute values too, so they are replaced there as well.
// Vue does not, but it reads directives from attribute names, hence the opposite flags.
constexpr code_detail::BraceRules kSvelteRules = {"&#123;", "&#125;", true, false};

// Takes plain text, not markup: each input character is replaced once, so a title that already
// holds &lt; comes out as &amp;lt; and shows as typed.
std::string escape_html_text(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c; break;
    }
  }
  return out;
}

// The head stays open here. svg_to_html_page adds the title, then kHtmlStyle closes the head and
// opens the body and the container, which the end of that method closes; the pieces fit only in
// this order.
constexpr std::string_view kHtmlHead =
    "<!DOCTYPE html>\n"
    "<html lang=\"en\">\n"
    "<head>\n"
    "  <meta charset=\"utf-8\">\n"
    "  <meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";

constexpr std::string_view kHtmlStyle =
    "  <style>\n"
    "    * { box-sizing: border-box; margin: 0; padding: 0; }\n"
    "    body {\n"
    "      display: flex;\n"
    "      justify-content: center;\n"
    "      align-items: center;\n"
    "      min-height: 100vh;\n"
    "      background-color: #f8fafc;\n"
    "      padding: 1.5rem;\n"
    "    }\n"
    "    @media (prefers-color-scheme: dark) {\n"
    "      body { background-color: #0f172a; }\n"
    "    }\n"
    "    .svg-container {\n"
    "      max-width: 100%;\n"
    "      max-height: 100vh;\n"
    "      display: flex;\n"
    "      justify-content: center;\n"
    "      align-items: center;\n"
    "    }\n"
    "    svg {\n"
    "      max-width: 100%;\n"
    "      height: auto;\n"
    "      box-shadow: 0 10px 15px -3px rgb(0 0 0 / 0.1), 0 4px 6px -4px rgb(0 0 0 / 0.1);\n"
    "      border-radius: 4px;\n"
    "    }\n"
    "  </style>\n"
    "</head>\n"
    "<body>\n"
    "  <div class=\"svg-container\">\n";

}  // namespace

namespace {

// The lines of one page for a component whose sheets move to its own style block: every
// style element leaves the markup and its sheet is added to `sheets`.
Result<std::vector<std::string>> component_page_lines(std::string_view svg, const code_detail::BraceRules& rules,
                                                      std::string_view spread, std::string& sheets) {
  LQ_ASSIGN_OR_RETURN(const code_detail::PageMarkup page, code_detail::read_page_markup(svg));
  // The escape pass runs while the sheets are still placeholders, so the braces of their rules are
  // not taken for text.
  const std::string text = code_detail::place_styles(code_detail::escape_markup_braces(page.text, rules), page.styles,
                                                     [&](const code_detail::PageMarkup::Style& style) {
                                                       sheets += code_detail::sfc_style_text(style.css);
                                                       // Keeps one sheet's last line apart from the next
                                                       // sheet's first, also across pages, since the
                                                       // callers pass the same `sheets` for every page.
                                                       sheets += '\n';
                                                       return std::string();
                                                     });
  std::vector<std::string> lines;
  // An empty spread counts as done, so the lines for Vue pass through unchanged.
  bool spread_done = spread.empty();
  for (std::string_view line : svg_markup_lines(text)) {
    // Only the first line that begins with the svg tag gets the spread; a nested svg on a later
    // line is left as it is.
    if (!spread_done && code_detail::is_svg_start_line(line)) {
      lines.push_back(code_detail::spread_props(line, spread));
      spread_done = true;
    } else {
      // Copied, because the views point into `text`, which ends with this call.
      lines.emplace_back(line);
    }
  }
  return lines;
}

// Called after the page loop, when the sheets of all pages are gathered. Without sheets the
// component gets no style block.
void append_style_block(std::string& out, std::string_view sheets) {
  if (sheets.empty()) return;
  out += "\n<style>\n";
  out += sheets;
  out += "</style>\n";
}

}  // namespace

Result<std::string> svg_to_vue(std::span<const std::string_view> pages) {
  std::string out = "<template>\n";
  std::string sheets;
  for (std::string_view svg : pages) {
    // A page that fails returns its error at once, and the output built so far is discarded.
    LQ_ASSIGN_OR_RETURN(const std::vector<std::string> lines, component_page_lines(svg, kVueRules, {}, sheets));
    for (const std::string& line : lines) {
      out += "  ";
      out += line;
      out += '\n';
    }
  }
  out += "</template>\n\n<script setup>\n// Vue 3 SVG Icon component\n</script>\n";
  append_style_block(out, sheets);
  return out;
}

// A Svelte file needs no element around its markup, so the pages follow the script at top level
// without indent. With several pages, the root of each takes the same rest props.
Result<std::string> svg_to_svelte(std::span<const std::string_view> pages) {
  std::string out = "<script>\n  // Svelte SVG Icon component\n</script>\n\n";
  std::string sheets;
  for (std::string_view svg : pages) {
    LQ_ASSIGN_OR_RETURN(const std::vector<std::string> lines,
                        component_page_lines(svg, kSvelteRules, "{...$$restProps}", sheets));
    for (const std::string& line : lines) {
      out += line;
      out += '\n';
    }
  }
  append_style_block(out, sheets);
  return out;
}

// Braces mean nothing to HTML, so there is no escape pass, and each style element goes back to its
// place in the picture.
Result<std::string> svg_to_html_page(std::span<const std::string_view> pages, std::string_view title) {
  std::string out(kHtmlHead);
  out += "  <title>";
  out += escape_html_text(title);
  out += "</title>\n";
  out += kHtmlStyle;
  for (std::string_view svg : pages) {
    LQ_ASSIGN_OR_RETURN(const code_detail::PageMarkup page, code_detail::read_page_markup(svg));
    const std::string text = code_detail::place_styles(page.text, page.styles, [](const auto& style) {
      // An HTML parser resolves references in a style element inside an svg, so the sheet is
      // escaped here. The top-level style block of a component takes its sheet unescaped.
      return style.start_tag + escape_xml_text(style.css, false) + "</style>";
    });
    for (std::string_view line : svg_markup_lines(text)) {
      out += "    ";
      out += line;
      out += '\n';
    }
  }
  out += "  </div>\n</body>\n</html>\n";
  return out;
}

// The local array selects the span overload, so this does not call itself, and it lives until that
// call returns.
Result<std::string> svg_to_vue(std::string_view svg) {
  const std::string_view pages[] = {svg};
  return svg_to_vue(pages);
}

Result<std::string> svg_to_svelte(std::string_view svg) {
  const std::string_view pages[] = {svg};
  return svg_to_svelte(pages);
}

Result<std::string> svg_to_html_page(std::string_view svg, std::string_view title) {
  const std::string_view pages[] = {svg};
  return svg_to_html_page(pages, title);
}

}  // namespace lq
