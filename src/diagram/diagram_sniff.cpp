/*
 * Answers whether the first bytes of an input look like one of five graph or project formats.
 * Three of the questions are substring tests on lower-cased text, one walks the lines of a GML
 * head, and one runs the XML reader up to the first tag. They share no state and can be asked in
 * any order. A marker that lies beyond the given head counts as absent.
 */
#include "diagram/diagram_sniff.hpp"

#include <string>
#include <string_view>

#include "base/ascii.hpp"
#include "base/text_lines.hpp"
#include "base/text_utf8.hpp"
#include "sniff/sniff_text.hpp"
#include "xml/xml_attributes.hpp"
#include "xml/xml_names.hpp"
#include "xml/xml_reader.hpp"

namespace lq {

namespace {

// The Microsoft Project interchange namespace, under either URI scheme.
constexpr std::string_view kProjectNamespace = "http://schemas.microsoft.com/project";
constexpr std::string_view kProjectNamespaceSecure = "https://schemas.microsoft.com/project";

}  // namespace

bool declares_project_namespace(const xml::XmlTag& tag) {
  xml::XmlAttrIter attrs = tag.attrs(false);
  while (auto item = attrs.next()) {
    // One bad attribute does not end the search, so a declaration after it still counts.
    if (!item->ok()) continue;
    const std::string_view key = item->attr.key;
    if (key != "xmlns" && !key.starts_with("xmlns:")) continue;
    const std::string_view value = item->attr.raw_value;
    // The whole value must match: a longer URI that merely begins with the namespace does not
    // count.
    if (value == kProjectNamespace || value == kProjectNamespaceSecure) return true;
  }
  return false;
}

bool sniff_gexf(std::span<const std::uint8_t> head) {
  const std::string text = head_lower_text(head);
  return contains(text, "<gexf") && contains(text, "<node");
}

namespace {

// The header lines that graph writers put before the graph container ("Creator \"...\"",
// "Version 1"): a key of that name and white space.
bool is_gml_header_line(std::string_view line) {
  for (const std::string_view key : {std::string_view("creator"), std::string_view("version")}) {
    // The size test also keeps line[key.size()] in range, so a bare "version" is no header.
    if (line.size() > key.size() && starts_with_ascii_ci(line, key) &&
        (line[key.size()] == ' ' || line[key.size()] == '\t')) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool sniff_graphgml(std::span<const std::uint8_t> head) {
  const std::string text = head_text(head);
  // Set once the deciding line is a bare "graph": the next content line must open the list.
  bool graph_line = false;
  // With start equal to the size, the last pass sees an empty line, which also covers an empty
  // head.
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t lf = text.find('\n', start);
    const std::size_t end = lf == std::string::npos ? text.size() : lf;
    const std::string_view line = trim_unicode_white_space(std::string_view(text).substr(start, end - start));
    if (!line.empty() && !line.starts_with('#')) {
      // Tested before the header check, so after a bare "graph" even a "Version 1" line answers
      // no.
      if (graph_line) return line.starts_with('[') && contains(text, "node");
      if (line == "graph") {
        graph_line = true;
      } else if (!is_gml_header_line(line)) {
        if (line.size() <= 5 || !line.starts_with("graph")) return false;
        const char sixth = line[5];
        if (sixth != '\t' && sixth != '\n' && sixth != '\f' && sixth != '\r' && sixth != ' ' && sixth != '[') {
          return false;
        }
        // A DOT head such as "graph G {" passes the sixth-character test and is turned away here,
        // having no bracket on the line.
        if (!contains(line, "[")) return false;
        return contains(text, "node");
      }
    }
    if (lf == std::string::npos) break;
    start = lf + 1;
  }
  return false;
}

bool sniff_graphml(std::span<const std::uint8_t> head) {
  const std::string text = head_lower_text(head);
  return contains(text, "<graphml") && contains(text, "<node");
}

bool sniff_projectxml(std::span<const std::uint8_t> head) {
  xml::XmlReader reader(head_view(head));
  for (;;) {
    auto event = reader.next();
    if (!event.ok() || event->kind == xml::XmlEventKind::Eof) return false;
    if (!event->is_tag()) continue;
    // The first tag decides, whatever it is; later tags are never read.
    return xml::local_name(event->tag.name) == "Project" && declares_project_namespace(event->tag);
  }
}

bool sniff_xgmml(std::span<const std::uint8_t> head) {
  const std::string text = head_lower_text(head);
  return contains(text, "<graph") && contains(text, "directed=") && contains(text, "<node") && contains(text, "xgmml");
}

}  // namespace lq
