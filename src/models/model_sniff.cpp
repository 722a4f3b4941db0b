#include "models/model_sniff.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "base/text_lines.hpp"
#include "base/text_utf8.hpp"
#include "sniff/sniff_text.hpp"
#include "xml/xml_names.hpp"
#include "xml/xml_reader.hpp"

namespace lq {

namespace {

// Base paths of the ifcXML namespaces: buildingSMART's and the earlier IAI one.
constexpr std::string_view kBuildingSmartIfcXmlBase = "http://www.buildingsmart-tech.org/ifcXML/";
constexpr std::string_view kIaiIfcXmlBase = "http://www.iai-tech.org/ifcXML/";
constexpr std::size_t kIfcXmlWindow = 65536;
constexpr std::size_t kIfcStepWindow = 4096;

// The position after a STEP string that opens at `at` ('' inside it is a quote), or
// nothing when it does not close within the text.
std::optional<std::size_t> skip_step_string(std::string_view text, std::size_t at) {
  std::size_t p = at + 1;
  while (p < text.size()) {
    if (text[p] == '\'') {
      if (p + 1 < text.size() && text[p + 1] == '\'') {
        p += 2;
        continue;
      }
      return p + 1;
    }
    ++p;
  }
  return std::nullopt;
}

// Whether the FILE_SCHEMA argument that starts at `from` names an IFC schema: the text up
// to the next ';' outside strings, upper-cased and split at every quote, holds a piece
// that begins with IFC after its leading white space.
bool names_ifc_schema(std::string_view window, std::size_t from) {
  std::size_t p = from;
  while (p < window.size() && window[p] != ';') {
    if (window[p] == '\'') {
      const std::optional<std::size_t> after = skip_step_string(window, p);
      if (!after) return false;
      p = *after;
    } else {
      ++p;
    }
  }
  if (p >= window.size()) return false;
  std::string argument(window.substr(from, p - from));
  for (char& c : argument) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  std::size_t start = 0;
  while (start <= argument.size()) {
    const std::size_t quote = argument.find('\'', start);
    const std::size_t end = quote == std::string::npos ? argument.size() : quote;
    const std::string_view piece = skip_unicode_white_space(std::string_view(argument).substr(start, end - start));
    if (piece.starts_with("IFC")) return true;
    if (quote == std::string::npos) break;
    start = quote + 1;
  }
  return false;
}

}  // namespace

bool sniff_amf(std::span<const std::uint8_t> head) {
  const std::string text = head_lower_text(head);
  return contains(text, "<amf") && (contains(text, "<object") || contains(text, "<mesh"));
}

bool sniff_collada(std::span<const std::uint8_t> head) {
  const std::string text = head_lower_text(head);
  return contains(text, "<collada") && contains(text, "library_geometries");
}

bool sniff_ifc_text(std::string_view text) {
  static constexpr std::string_view kMarker = "ISO-10303-21;";
  static constexpr std::string_view kKeyword = "FILE_SCHEMA";
  const std::string_view window = text.substr(0, std::min(text.size(), kIfcStepWindow));
  bool marker_seen = false;
  std::size_t p = 0;
  while (p < window.size()) {
    const char c = window[p];
    if (c == '\'') {
      const std::optional<std::size_t> after = skip_step_string(window, p);
      if (!after) return false;
      p = *after;
      continue;
    }
    if (c == '/' && p + 1 < window.size() && window[p + 1] == '*') {
      const std::size_t close = window.find("*/", p + 2);
      if (close == std::string_view::npos) return false;
      p = close + 2;
      continue;
    }
    // Both words begin with a letter of their own ('I' and 'F', in either case).
    const char folded = ascii_lower(c);
    if (folded != 'i' && folded != 'f') {
      ++p;
      continue;
    }
    if (starts_with_ascii_ci(window.substr(p), kMarker)) marker_seen = true;
    if (starts_with_ascii_ci(window.substr(p), kKeyword) && (p == 0 || !is_ascii_alnum(window[p - 1]))) {
      const std::size_t after = p + kKeyword.size();
      if (after == window.size()) return false;
      if (!is_ascii_alnum(window[after])) return marker_seen && names_ifc_schema(window, after);
    }
    ++p;
  }
  return false;
}

bool sniff_ifc(std::span<const std::uint8_t> head) { return sniff_ifc_text(head_text(head)); }

bool sniff_ifcxml(std::span<const std::uint8_t> head) {
  const std::string_view bytes = head_view(head).substr(0, std::min(head.size(), kIfcXmlWindow));
  xml::XmlReaderOptions options;
  options.resolve_namespaces = true;
  xml::XmlReader reader(bytes, options);
  for (;;) {
    auto event = reader.next();
    if (!event.ok() || event->kind == xml::XmlEventKind::Eof) return false;
    if (!event->is_tag()) continue;
    const std::string_view local = xml::local_name(event->tag.name);
    if (local.size() != 6 || !starts_with_ascii_ci(local, "ifcxml")) return false;
    const xml::XmlNsResolution ns = reader.resolve_element(event->tag.name);
    if (ns.state != xml::XmlNsState::Bound) return false;
    if (ns.uri.size() >= kBuildingSmartIfcXmlBase.size() && ns.uri.starts_with(kBuildingSmartIfcXmlBase)) return true;
    return ns.uri.size() >= kIaiIfcXmlBase.size() && ns.uri.starts_with(kIaiIfcXmlBase);
  }
}

std::optional<std::string_view> acis_entity_name(std::string_view line) {
  static constexpr std::array<std::string_view, 15> kEntities = {"body",   "lump",  "shell", "face",    "loop",
                                                                 "coedge", "edge",  "wire",  "vertex",  "point",
                                                                 "solid",  "plane", "curve", "surface", "transform"};
  std::optional<std::string_view> word;
  for_each_unicode_word(line, [&](std::string_view w) {
    word = w;
    return false;
  });
  if (!word) return std::nullopt;
  std::string_view name = *word;
  while (!name.empty() && !is_ascii_letter(name.front()) && name.front() != '_') name.remove_prefix(1);
  while (!name.empty() && !is_ascii_letter(name.back()) && name.back() != '_') name.remove_suffix(1);
  if (name.empty()) return std::nullopt;
  const std::string lower = ascii_lower(name);
  for (std::string_view entity : kEntities) {
    if (lower == entity) return name;
  }
  return std::nullopt;
}

namespace {

// The line of `text` that starts at `start`, without its line end.
std::string_view line_at(std::string_view text, std::size_t start) {
  const std::size_t end = text.find('\n', start);
  std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

// An ACIS version line: three or more integers ("700 0 1 0": the version, the record and
// body counts, the history flag), the version a hundred or more.
bool is_acis_version_line(std::string_view line) {
  std::size_t count = 0;
  bool ok = true;
  for_each_unicode_word(line, [&](std::string_view word) {
    ok = std::all_of(word.begin(), word.end(), is_ascii_digit) && !(count == 0 && word.size() < 3);
    ++count;
    return ok;
  });
  return ok && count >= 3;
}

// An ACIS product line: counted strings, the first count written as it is or after '@'
// ("@33 ACIS 7.0 NT ...", "18 Spatial - ACIS 7.0 ...").
bool is_acis_product_line(std::string_view line) {
  if (line.starts_with('@')) line.remove_prefix(1);
  std::size_t digits = 0;
  while (digits < line.size() && is_ascii_digit(line[digits])) ++digits;
  return digits > 0 && digits < line.size() && line[digits] == ' ';
}

}  // namespace

// ACIS text opens with its header at the very start of the file: the version line of
// integers, then the product line; an entity record follows on a later line. Any other
// head (a mail whose "Date: Sat, ..." line and a line opening with "body" once passed a
// looser test, markup, program source) is not ACIS.
bool sniff_sat(std::span<const std::uint8_t> head) {
  const std::string text = head_lower_text(head);
  const std::string_view view(text);
  if (!is_acis_version_line(line_at(view, 0))) return false;
  const std::size_t second = view.find('\n');
  if (second == std::string_view::npos || !is_acis_product_line(line_at(view, second + 1))) return false;
  std::size_t lf = view.find('\n', second + 1);
  while (lf != std::string_view::npos) {
    const std::size_t start = lf + 1;
    lf = view.find('\n', start);
    if (acis_entity_name(line_at(view, start))) return true;
  }
  return false;
}

bool sniff_vrml(std::span<const std::uint8_t> head) {
  const std::string_view text = head_view(head);
  if (!is_valid_utf8(text)) return false;
  const std::string_view body = skip_unicode_white_space(text);
  return body.size() >= 10 && (body.starts_with("#VRML V2.0") || body.starts_with("#VRML V1.0"));
}

bool sniff_x3d(std::span<const std::uint8_t> head) {
  const std::string text = head_lower_text(head);
  if (!contains(text, "<x3d")) return false;
  if (contains(text, "indexedfaceset") || contains(text, "coordinate")) return true;
  // Scenes built only of solids the reader tessellates.
  for (const std::string_view solid : {"<sphere", "<box", "<cone", "<cylinder", "<extrusion"}) {
    if (contains(text, solid)) return true;
  }
  return false;
}

}  // namespace lq
