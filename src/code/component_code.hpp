// SVG pages as text for web and interface work: React (JSX or TSX), Vue 3 and Svelte
// components, a standalone HTML page, a data URI and the page's path data.
//
// The markup writers keep the SVG's markup as written, line by line (comments,
// declarations and CDATA markup removed), and pass through what they do not recognise. Because the output is code, everything taken from the SVG is escaped for
// the target language first: braces in text (and, for Svelte, in attribute values) become
// literal characters, stray braces inside tags are dropped, Vue directive attributes lose
// their meaning, and style values become JavaScript strings. No text of a page can become
// an expression or a directive of the generated component.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace lq {

// Each writer makes one file of one or more pages: one component (or document) that holds
// every page in order (a JSX fragment; several roots in a Vue template or Svelte markup;
// the pages one after another in the HTML body). Style sheets become what each target
// compiles: a template-literal child in JSX, the component's own `style` block in Vue and
// Svelte (the sheets of all pages together), escaped text in HTML.
Result<std::string> svg_to_jsx(std::span<const std::string_view> pages, std::string_view component_name,
                               bool typescript);
Result<std::string> svg_to_vue(std::span<const std::string_view> pages);
Result<std::string> svg_to_svelte(std::span<const std::string_view> pages);
Result<std::string> svg_to_html_page(std::span<const std::string_view> pages, std::string_view title);
// The same for one page.
Result<std::string> svg_to_jsx(std::string_view svg, std::string_view component_name, bool typescript);
Result<std::string> svg_to_vue(std::string_view svg);
Result<std::string> svg_to_svelte(std::string_view svg);
Result<std::string> svg_to_html_page(std::string_view svg, std::string_view title);
// "data:image/svg+xml;base64," and the Base64 of the bytes as given; never fails.
std::string svg_to_data_uri(std::string_view svg);
// The `d` values of the `path` elements, one per line; never fails.
std::string svg_to_path_data(std::string_view svg);

// The text without XML comments (an unterminated one runs to the end).
std::string strip_xml_comments(std::string_view text);
// The lines of the text, without their line ends, leaving out the lines that begin with an
// XML declaration or a document type declaration.
std::vector<std::string_view> svg_markup_lines(std::string_view text);

}  // namespace lq
