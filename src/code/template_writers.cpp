// Vue and Svelte components and the standalone HTML page: the SVG lines inside each
// format's fixed skeleton.
#include "code/component_code.hpp"
#include "code/internal.hpp"

namespace lq {

namespace {

// Text braces become character references, which both template languages show as the
// characters themselves and never read as an interpolation or expression.
constexpr code_detail::BraceRules kVueRules = {"&#123;", "&#125;", false, true};
constexpr code_detail::BraceRules kSvelteRules = {"&#123;", "&#125;", true, false};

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

Result<std::string> svg_to_vue(std::string_view svg) {
  LQ_ASSIGN_OR_RETURN(std::string text, code_detail::decoded_without_comments(svg));
  text = code_detail::escape_markup_braces(text, kVueRules);
  std::string out = "<template>\n";
  for (std::string_view line : svg_markup_lines(text)) {
    out += "  ";
    out += line;
    out += '\n';
  }
  out += "</template>\n\n<script setup>\n// Vue 3 SVG Icon component\n</script>\n";
  return out;
}

Result<std::string> svg_to_svelte(std::string_view svg) {
  LQ_ASSIGN_OR_RETURN(std::string text, code_detail::decoded_without_comments(svg));
  text = code_detail::escape_markup_braces(text, kSvelteRules);
  std::string out = "<script>\n  // Svelte SVG Icon component\n</script>\n\n";
  bool spread_done = false;
  for (std::string_view line : svg_markup_lines(text)) {
    if (!spread_done && code_detail::is_svg_start_line(line)) {
      out += code_detail::spread_props(line, "{...$$restProps}");
      spread_done = true;
    } else {
      out += line;
    }
    out += '\n';
  }
  return out;
}

Result<std::string> svg_to_html_page(std::string_view svg, std::string_view title) {
  LQ_ASSIGN_OR_RETURN(std::string text, code_detail::decoded_without_comments(svg));
  std::string out(kHtmlHead);
  out += "  <title>";
  out += escape_html_text(title);
  out += "</title>\n";
  out += kHtmlStyle;
  for (std::string_view line : svg_markup_lines(text)) {
    out += "    ";
    out += line;
    out += '\n';
  }
  out += "  </div>\n</body>\n</html>\n";
  return out;
}

}  // namespace lq
