// Table and cell borders as "tblBorders" and "tcBorders" write them: an edge is a line of
// "sz" eighths of a point in its colour ("auto" black), or none for "nil" and "none".

#include <algorithm>

#include "ooxml/docx/internal.hpp"
#include "xml/xml_attr.hpp"

namespace lq::docx {

namespace {

std::optional<DocxBorder>* edge_slot(std::string_view name, DocxBorders& borders) {
  if (name == "top") return &borders.top;
  if (name == "left" || name == "start") return &borders.left;
  if (name == "bottom") return &borders.bottom;
  if (name == "right" || name == "end") return &borders.right;
  if (name == "insideH") return &borders.inside_h;
  if (name == "insideV") return &borders.inside_v;
  return nullptr;
}

}  // namespace

void read_border_edge(const xml::XmlTag& tag, std::string_view name, DocxBorders& borders) {
  std::optional<DocxBorder>* slot = edge_slot(name, borders);
  if (!slot) return;
  DocxBorder border;
  const std::string val = xml::attr_local(tag, "val").value_or("none");
  border.line = val != "nil" && val != "none";
  // Eighths of a point; Word draws no line thinner than a quarter point or wider than six.
  const double eighths = static_cast<double>(xml::attr_i64(xml::attr_local(tag, "sz"), 4));
  border.width = std::clamp(eighths / 8, 0.25, 6.0);
  const auto color = xml::attr_local(tag, "color");
  border.color = color && *color != "auto" ? xml::attr_hex_color(*color, "#000000") : "#000000";
  *slot = std::move(border);
}

}  // namespace lq::docx
