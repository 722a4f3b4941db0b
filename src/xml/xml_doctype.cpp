// The document type declarations of the bounded XML tree (xml_doctype.hpp).
#include "xml/xml_doctype.hpp"

#include <cstddef>

#include "base/ascii.hpp"

namespace lq::xml {
namespace {

constexpr std::string_view kElement = "<!ELEMENT";
constexpr std::string_view kAttlist = "<!ATTLIST";
constexpr std::string_view kEntity = "<!ENTITY";
constexpr std::string_view kNotation = "<!NOTATION";

bool starts_with(std::string_view text, std::size_t at, std::string_view prefix) {
  return text.substr(at, prefix.size()) == prefix;
}

// The end of one markup declaration whose keyword ends at `at`: the position of its closing
// '>', skipping quoted literals (an attribute default or an entity value may hold '>'). A '%'
// outside a literal is a parameter entity or a reference to one and refuses the whole
// declaration (then `*parameter` is set), as does a '<' or a declaration that does not end.
// Returns npos on refusal.
std::size_t end_of_declaration(std::string_view subset, std::size_t at, bool* parameter) {
  char quote = 0;
  for (std::size_t p = at; p < subset.size(); ++p) {
    const char c = subset[p];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '%' || c == '<') {
      *parameter = c == '%';
      return std::string_view::npos;
    } else if (c == '>') {
      return p;
    }
  }
  return std::string_view::npos;
}

// Whether the declaration whose keyword ends at `at` is followed by white space, as every
// markup declaration must be ("<!ELEMENTa" is no element declaration).
bool space_after_keyword(std::string_view subset, std::size_t at) {
  return at < subset.size() && is_xml_white_space(subset[at]);
}

Status read_subset(std::string_view subset, XmlEntities& entities, const ConvertError& refused) {
  std::size_t p = 0;
  while (p < subset.size()) {
    if (is_xml_white_space(subset[p])) {
      ++p;
    } else if (starts_with(subset, p, "<!--")) {
      const std::size_t close = subset.find("-->", p + 4);
      if (close == std::string_view::npos) return refused;
      p = close + 3;
    } else if (starts_with(subset, p, "<?")) {
      const std::size_t close = subset.find("?>", p + 2);
      if (close == std::string_view::npos) return refused;
      p = close + 2;
    } else if (starts_with(subset, p, kElement) || starts_with(subset, p, kAttlist) ||
               starts_with(subset, p, kNotation)) {
      const std::size_t after_keyword = p + (starts_with(subset, p, kNotation) ? kNotation.size() : kElement.size());
      if (!space_after_keyword(subset, after_keyword)) return refused;
      bool parameter = false;
      const std::size_t close = end_of_declaration(subset, after_keyword, &parameter);
      if (close == std::string_view::npos) return parameter ? entities.parameter_entity_error() : refused;
      p = close + 1;
    } else if (starts_with(subset, p, kEntity)) {
      const std::size_t after_keyword = p + kEntity.size();
      if (!space_after_keyword(subset, after_keyword)) return refused;
      bool parameter = false;
      const std::size_t close = end_of_declaration(subset, after_keyword, &parameter);
      if (close == std::string_view::npos) return parameter ? entities.parameter_entity_error() : refused;
      LQ_TRY(entities.declare(subset.substr(after_keyword, close - after_keyword)));
      p = close + 1;
    } else if (subset[p] == '%') {
      return entities.parameter_entity_error();
    } else {
      // <![ (conditional sections) and anything unknown.
      return refused;
    }
  }
  return ok_status();
}

// Skips one quoted literal at `p` (a system or public identifier) and the white space after
// it; false when there is none.
bool skip_literal(std::string_view content, std::size_t& p) {
  if (p >= content.size() || (content[p] != '"' && content[p] != '\'')) return false;
  const std::size_t close = content.find(content[p], p + 1);
  if (close == std::string_view::npos) return false;
  p = close + 1;
  while (p < content.size() && is_xml_white_space(content[p])) ++p;
  return true;
}

// Skips the external identifier at `p` ("SYSTEM" and a literal, or "PUBLIC" and two) and
// the white space after it; false when it is malformed.
bool skip_external_id(std::string_view content, std::size_t& p) {
  const bool system = content.substr(p, 6) == "SYSTEM";
  if (!system && content.substr(p, 6) != "PUBLIC") return false;
  p += 6;
  if (p >= content.size() || !is_xml_white_space(content[p])) return false;
  while (p < content.size() && is_xml_white_space(content[p])) ++p;
  if (!skip_literal(content, p)) return false;
  return system || skip_literal(content, p);
}

}  // namespace

Status read_doctype(std::string_view content, XmlEntities& entities, bool* external_dtd) {
  const ConvertError refused = entities.unsupported_error();
  std::size_t p = 0;
  if (p >= content.size() || !is_xml_white_space(content[p])) return refused;
  while (p < content.size() && is_xml_white_space(content[p])) ++p;
  // The root name: anything up to white space or the subset; no literal may stand in it.
  const std::size_t name_start = p;
  while (p < content.size() && !is_xml_white_space(content[p]) && content[p] != '[') {
    if (content[p] == '"' || content[p] == '\'' || content[p] == '%' || content[p] == ']') return refused;
    ++p;
  }
  if (p == name_start) return refused;
  while (p < content.size() && is_xml_white_space(content[p])) ++p;
  if (p < content.size() && content[p] != '[') {
    // An external identifier: the DTD it names is never read, so nothing in it applies.
    if (!skip_external_id(content, p)) return refused;
    if (external_dtd != nullptr) *external_dtd = true;
  }
  if (p == content.size()) return ok_status();
  if (content[p] != '[') return refused;
  const std::size_t close = content.rfind(']');
  if (close == std::string_view::npos || close < p) return refused;
  for (std::size_t q = close + 1; q < content.size(); ++q) {
    if (!is_xml_white_space(content[q])) return refused;
  }
  return read_subset(content.substr(p + 1, close - p - 1), entities, refused);
}

}  // namespace lq::xml
