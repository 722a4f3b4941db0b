// The root of the SVG that a converter library wrote, made fit to stand alone as a picture:
// the prolog (declaration, document type with its external DTD reference, comments) is
// dropped, the SVG and XLink namespaces are declared, and a root with a width and height
// but no viewBox gets one, so that the drawing scales to the box it is placed in.
#include <cmath>

#include "base/ascii.hpp"
#include "base/text_numbers.hpp"
#include "metafile/metafile_internal.hpp"

namespace lq::metafile {

namespace {

// The value of attribute `name` in the start tag `tag`, when present.
std::optional<std::string_view> tag_attribute(std::string_view tag, std::string_view name) {
  std::size_t i = 0;
  while (i < tag.size()) {
    while (i < tag.size() && is_xml_white_space(tag[i])) ++i;
    const std::size_t name_start = i;
    while (i < tag.size() && tag[i] != '=' && !is_xml_white_space(tag[i])) ++i;
    const std::string_view attr = tag.substr(name_start, i - name_start);
    while (i < tag.size() && is_xml_white_space(tag[i])) ++i;
    if (i >= tag.size() || tag[i] != '=') {
      ++i;
      continue;
    }
    ++i;
    while (i < tag.size() && is_xml_white_space(tag[i])) ++i;
    if (i >= tag.size() || (tag[i] != '"' && tag[i] != '\'')) return std::nullopt;
    const char quote = tag[i++];
    const std::size_t value_start = i;
    while (i < tag.size() && tag[i] != quote) ++i;
    const std::string_view value = tag.substr(value_start, i - value_start);
    ++i;
    if (attr == name) return value;
  }
  return std::nullopt;
}

std::optional<double> length_number(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  std::string_view t = *text;
  if (t.size() > 2 && t.substr(t.size() - 2) == "px") t.remove_suffix(2);
  const auto v = parse_f64_text(std::string(t));
  if (!v || !std::isfinite(*v) || *v <= 0) return std::nullopt;
  return v;
}

// Six decimals, as std::to_string writes them, with trailing zeros dropped.
std::string number_text(double v) {
  return format_fixed_number(v, {6, true, NegativeZero::kKeep, NonFiniteText::kCLibrary});
}

}  // namespace

Result<std::string> standalone_svg(std::string_view svg, std::string_view after_root) {
  std::size_t open = svg.find("<svg");
  while (open != std::string_view::npos && open + 4 < svg.size() && !is_xml_white_space(svg[open + 4]) &&
         svg[open + 4] != '>') {
    open = svg.find("<svg", open + 4);
  }
  if (open == std::string_view::npos || open + 4 >= svg.size()) return ConvertError::invalid("no SVG document");
  std::size_t close = open + 4;
  for (char quote = 0; close < svg.size(); ++close) {
    const char c = svg[close];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      break;
    }
  }
  if (close >= svg.size()) return ConvertError::invalid("no SVG document");
  const bool self_closing = svg[close - 1] == '/';
  const std::string_view attributes = svg.substr(open + 4, close - open - 4 - (self_closing ? 1 : 0));
  std::string out = "<svg";
  out += attributes;
  if (!tag_attribute(attributes, "xmlns")) out += " xmlns=\"http://www.w3.org/2000/svg\"";
  if (!tag_attribute(attributes, "xmlns:xlink")) out += " xmlns:xlink=\"http://www.w3.org/1999/xlink\"";
  if (!tag_attribute(attributes, "viewBox")) {
    const auto w = length_number(tag_attribute(attributes, "width"));
    const auto h = length_number(tag_attribute(attributes, "height"));
    if (w && h) out += " viewBox=\"0 0 " + number_text(*w) + " " + number_text(*h) + "\"";
  }
  if (self_closing) {
    out += "/>";
    return out;
  }
  out += '>';
  out += after_root;
  out.append(svg.substr(close + 1));
  return out;
}

}  // namespace lq::metafile
