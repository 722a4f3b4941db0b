// The inert document type declaration test of the bounded XML tree (xml_doctype.hpp).
#include "xml/xml_doctype.hpp"

#include <cstddef>

namespace lq::xml {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool starts_with(std::string_view text, std::size_t at, std::string_view prefix) {
  return text.substr(at, prefix.size()) == prefix;
}

// The end of one markup declaration that starts at `at` ("<!ELEMENT" or "<!ATTLIST"): the
// position after its closing '>', skipping quoted literals (an attribute default may hold
// '>'). A '%' outside a literal is a parameter-entity reference and refuses the whole
// declaration, as does a declaration that does not end. Returns npos on refusal.
std::size_t end_of_declaration(std::string_view subset, std::size_t at) {
  char quote = 0;
  for (std::size_t p = at; p < subset.size(); ++p) {
    const char c = subset[p];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '%' || c == '<') {
      return std::string_view::npos;
    } else if (c == '>') {
      return p + 1;
    }
  }
  return std::string_view::npos;
}

bool subset_is_inert(std::string_view subset) {
  std::size_t p = 0;
  while (p < subset.size()) {
    if (is_space(subset[p])) {
      ++p;
    } else if (starts_with(subset, p, "<!--")) {
      const std::size_t close = subset.find("-->", p + 4);
      if (close == std::string_view::npos) return false;
      p = close + 3;
    } else if (starts_with(subset, p, "<?")) {
      const std::size_t close = subset.find("?>", p + 2);
      if (close == std::string_view::npos) return false;
      p = close + 2;
    } else if (starts_with(subset, p, "<!ELEMENT") || starts_with(subset, p, "<!ATTLIST")) {
      const std::size_t after_keyword = p + 9;
      if (after_keyword >= subset.size() || !is_space(subset[after_keyword])) return false;
      p = end_of_declaration(subset, after_keyword);
      if (p == std::string_view::npos) return false;
    } else {
      // <!ENTITY, <!NOTATION, <![ (conditional sections), %name; and anything unknown.
      return false;
    }
  }
  return true;
}

}  // namespace

bool doctype_is_inert(std::string_view content) {
  std::size_t p = 0;
  if (p >= content.size() || !is_space(content[p])) return false;
  while (p < content.size() && is_space(content[p])) ++p;
  // The root name: anything up to white space or the subset; no literal may stand in it.
  const std::size_t name_start = p;
  while (p < content.size() && !is_space(content[p]) && content[p] != '[') {
    if (content[p] == '"' || content[p] == '\'' || content[p] == '%' || content[p] == ']') return false;
    ++p;
  }
  if (p == name_start) return false;
  while (p < content.size() && is_space(content[p])) ++p;
  if (p == content.size()) return true;
  // Anything but the subset here is an external identifier (SYSTEM or PUBLIC).
  if (content[p] != '[') return false;
  const std::size_t close = content.rfind(']');
  if (close == std::string_view::npos || close < p) return false;
  for (std::size_t q = close + 1; q < content.size(); ++q) {
    if (!is_space(content[q])) return false;
  }
  return subset_is_inert(content.substr(p + 1, close - p - 1));
}

}  // namespace lq::xml
