// Internal general entities under fixed bounds (xml_entities.hpp).
#include "xml/xml_entities.hpp"

#include <initializer_list>
#include <string>
#include <utility>

#include "base/ascii.hpp"
#include "base/text_utf8.hpp"

namespace lq::xml {
namespace {

// The views are read only while the call runs and the result owns its bytes, so temporaries in the
// braces, such as a std::to_string result, are fine as parts.
std::string concat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view p : parts) out += p;
  return out;
}

// A byte that cannot stand in an entity name: white space, quotes, the delimiters of
// references and markup, and the brackets of the subset.
bool ends_or_breaks_name(char c) {
  switch (c) {
    case ' ':
    case '\t':
    case '\n':
    case '\r':
    case '"':
    case '\'':
    case '<':
    case '>':
    case '&':
    case ';':
    case '%':
    case '[':
    case ']': return true;
    default: return false;
  }
}

// Returns text.size() when only white space is left, so callers test the bound before they index.
std::size_t skip_space(std::string_view text, std::size_t p) {
  while (p < text.size() && is_xml_white_space(text[p])) ++p;
  return p;
}

}  // namespace

// Avoids saying XML twice: "XML" and "Foo XML" come back unchanged, while "Foo" becomes "Foo XML".
// The space in the suffix test matters, as "FooXML" becomes "FooXML XML".
std::string xml_message_subject(std::string_view label) {
  if (label == "XML" || label.ends_with(" XML")) return std::string(label);
  return concat({label, " XML"});
}

ConvertError XmlEntities::unsupported_error() const {
  return ConvertError::invalid(concat({label_, " document type declarations are not supported"}));
}

ConvertError XmlEntities::parameter_entity_error() const {
  return ConvertError::invalid(concat({label_, " parameter entities are not read"}));
}

ConvertError XmlEntities::expansion_error() const {
  return ConvertError::limit(
      concat({subject_, " entity expansion exceeds ", std::to_string(kMaxXmlEntityExpansionBytes), " bytes"}));
}

// Charges bytes to one running total, shared by entities nested in declarations and by uses
// through resolve(). Subtracting from the limit rather than adding to the total keeps a huge count
// from wrapping round. A refused charge leaves the total as it was but sets exceeded_, after which
// resolve() yields nothing.
Status XmlEntities::count_expansion(std::uint64_t bytes) {
  if (bytes > kMaxXmlEntityExpansionBytes - expanded_bytes_) {
    exceeded_ = true;
    return expansion_error();
  }
  expanded_bytes_ += bytes;
  return ok_status();
}

Status XmlEntities::declare(std::string_view body) {
  // Counted before anything is parsed, so repeated, predefined and malformed declarations use up
  // the allowance too.
  if (++declarations_ > kMaxXmlEntityDeclarations) {
    return ConvertError::limit(
        concat({subject_, " declares more than ", std::to_string(kMaxXmlEntityDeclarations), " entities"}));
  }
  // S Name S literal S?; a '%' before the name makes a parameter entity.
  std::size_t p = skip_space(body, 0);
  if (p < body.size() && body[p] == '%') return parameter_entity_error();
  // p == 0 means that the body is empty or has no leading white space. A leading '#' is refused
  // because "&#...;" is read as a character reference.
  if (p == 0 || p >= body.size() || body[p] == '#') return unsupported_error();
  const std::size_t name_start = p;
  while (p < body.size() && !ends_or_breaks_name(body[p])) ++p;
  const std::string_view name = body.substr(name_start, p - name_start);
  if (name.empty() || p >= body.size() || !is_xml_white_space(body[p])) return unsupported_error();
  p = skip_space(body, p);
  // Anything but a literal here is an external identifier (SYSTEM or PUBLIC, maybe NDATA).
  if (p >= body.size() || (body[p] != '"' && body[p] != '\'')) return unsupported_error();
  const std::size_t close = body.find(body[p], p + 1);
  // Only white space may follow the literal. In ` a "x"` the name is at 1, the quotes at 3 and 5,
  // and skipping from 6 gives the size, 6.
  if (close == std::string_view::npos || skip_space(body, close + 1) != body.size()) return unsupported_error();
  // A redeclared predefined entity is accepted and dropped without reading its literal; references
  // to it never consult the table.
  if (is_predefined_entity(name)) return ok_status();
  std::string text;
  LQ_TRY(read_literal(body.substr(p + 1, close - p - 1), text));
  // The first declaration of a name wins, as XML requires. A repeat has still had its literal
  // checked and its nested entities charged.
  if (entries_.find(name) != entries_.end()) return ok_status();
  // Stored only after its literal was read, so an entity can refer only to earlier ones and no
  // reference cycle can form.
  entries_.emplace(std::string(name), std::move(text));
  return ok_status();
}

// Builds the replacement text fully expanded, so a later use needs one lookup and no recursion.
// With a = "xy", the literal "&a;-&a;" is stored as "xy-xy" and charges 4 bytes.
Status XmlEntities::read_literal(std::string_view literal, std::string& out) {
  if (auto fault = utf8_error_text(literal))
    return ConvertError::invalid(concat({"invalid ", subject_, " entity: ", *fault}));
  const auto too_long = [this] {
    return ConvertError::limit(concat(
        {subject_, " entity replacement text exceeds ", std::to_string(kMaxXmlEntityReplacementBytes), " bytes"}));
  };
  const auto markup = [this] {
    return ConvertError::invalid(concat({subject_, " entities that hold markup are not supported"}));
  };
  const auto bad_reference = [this](std::string_view description) {
    return ConvertError::invalid(concat({"invalid XML reference in ", label_, ": ", description}));
  };
  std::size_t p = 0;
  while (p < literal.size()) {
    const std::size_t special = literal.find_first_of("%<&", p);
    const std::size_t run_end = special == std::string_view::npos ? literal.size() : special;
    if (out.size() + (run_end - p) > kMaxXmlEntityReplacementBytes) return too_long();
    out.append(literal.substr(p, run_end - p));
    p = run_end;
    if (p >= literal.size()) break;
    // A parameter-entity reference.
    if (literal[p] == '%') return parameter_entity_error();
    if (literal[p] == '<') return markup();
    std::size_t end = p + 1;
    while (end < literal.size() && !ends_or_breaks_name(literal[end])) ++end;
    // Refuses a bare '&', a name cut short by another delimiter, and "&;". The name is therefore
    // not empty when name[0] is read below.
    if (end >= literal.size() || literal[end] != ';' || end == p + 1) {
      return bad_reference("'&' does not begin an entity or character reference ('&name;')");
    }
    const std::string_view name = literal.substr(p + 1, end - p - 1);
    p = end + 1;
    if (name[0] == '#' || is_predefined_entity(name)) {
      // A character reference is replaced here and its character read again at use, so one
      // that gives '<' or '&' would begin markup or a reference there. The predefined entities
      // stand for their character as data.
      const std::size_t before = out.size();
      if (auto fault = append_reference(name, out)) return bad_reference(*fault);
      if (name[0] == '#' && (out[before] == '<' || out[before] == '&')) return markup();
      // Tested after appending, since the length of the resolved character is not known before.
      if (out.size() > kMaxXmlEntityReplacementBytes) return too_long();
      continue;
    }
    const auto found = entries_.find(name);
    if (found == entries_.end()) {
      std::string unused;
      // The name is unknown here, so append_reference is called only for its fault text and its
      // output is discarded.
      return bad_reference(append_reference(name, unused).value_or(std::string()));
    }
    if (out.size() + found->second.size() > kMaxXmlEntityReplacementBytes) return too_long();
    LQ_TRY(count_expansion(found->second.size()));
    out.append(found->second);
  }
  return ok_status();
}

// Each use is charged in full: three uses of a 100-byte entity cost 300. Null means either an
// unknown name or an exhausted budget, and exceeded_ tells them apart. The pointer refers to text
// the table owns.
const std::string* XmlEntities::resolve(std::string_view name) {
  const auto found = entries_.find(name);
  if (found == entries_.end() || exceeded_) return nullptr;
  if (!count_expansion(found->second.size()).ok()) return nullptr;
  return &found->second;
}

}  // namespace lq::xml
