#include "transform/rewrite_element.hpp"

#include <algorithm>
#include <optional>

#include "svg/reader/value_text.hpp"
#include "transform/number_rounding.hpp"
#include "transform/path_cleaning.hpp"
#include "transform/recolor.hpp"
#include "xml/xml_escape.hpp"

namespace lq {

namespace {

constexpr std::string_view kDataPrefix = "data-";

// The attribute value with references resolved, or the raw text when they do not resolve.
std::string unescaped(const xml::XmlAttribute& attr) {
  auto value = attr.value();
  return value.ok() ? std::move(value).value() : std::string(attr.raw_value);
}

void open_tag(std::string& out, std::string_view name) {
  out += '<';
  out += name;
}

void close_tag(std::string& out, bool empty) { out += empty ? "/>" : ">"; }

void append_attribute_name(std::string& out, std::string_view name) {
  out += ' ';
  out += name;
  out += "=\"";
}

// A produced value: escaped.
void append_produced(std::string& out, std::string_view name, std::string_view value) {
  append_attribute_name(out, name);
  append_escaped(out, value);
  out += '"';
}

// A kept or rounded value keeps the escaping of the input; a double quotation mark that
// stood between apostrophes is escaped, since the value is now written between double ones.
void append_kept(std::string& out, std::string_view name, std::string_view value, char quote) {
  append_attribute_name(out, name);
  if (quote == '\'') {
    for (char c : value) {
      if (c == '"') {
        out += "&quot;";
      } else {
        out += c;
      }
    }
  } else {
    out += value;
  }
  out += '"';
}

// Rounds the numbers of a raw attribute value between its references: the digits of a
// character reference (&#x2e9;) or an entity name (&a1.5;) are not numbers of the value, and
// rewriting them would change the character or name the reference stands for.
bool round_raw_value(std::string_view raw, std::uint64_t precision, std::string& out) {
  if (raw.find('&') == std::string_view::npos) return round_numbers_in_text(raw, precision, out);
  std::string result;
  std::string piece;
  bool changed = false;
  std::size_t pos = 0;
  while (pos < raw.size()) {
    const std::size_t amp = std::min(raw.find('&', pos), raw.size());
    const std::string_view text = raw.substr(pos, amp - pos);
    if (round_numbers_in_text(text, precision, piece)) {
      result += piece;
      changed = true;
    } else {
      result += text;
    }
    if (amp == raw.size()) break;
    // A well-formed value closes every reference; an open one runs to the end.
    const std::size_t semi = raw.find(';', amp);
    const std::size_t end = semi == std::string_view::npos ? raw.size() : semi + 1;
    result += raw.substr(amp, end - amp);
    pos = end;
  }
  out.clear();
  if (changed) out = std::move(result);
  return changed;
}

void append_maybe_rounded(std::string& out, const xml::XmlAttribute& attr, const TransformOptions& options,
                          std::string& scratch) {
  if (options.precision && is_numeric_attribute(attr.key) &&
      round_raw_value(attr.raw_value, *options.precision, scratch)) {
    append_kept(out, attr.key, scratch, attr.quote);
    return;
  }
  append_kept(out, attr.key, attr.raw_value, attr.quote);
}

// The monochrome rule; true when it wrote the attribute.
bool recolor_attribute(std::string& out, const xml::XmlAttribute& attr, std::string_view color, TagRole role) {
  const std::string_view name = attr.key;
  if (name == "fill" || name == "stroke") {
    append_produced(out, name, unescaped(attr) == "none" ? std::string_view("none") : color);
    return true;
  }
  if (name == "color" || (name == "stop-color" && role == TagRole::Element)) {
    append_produced(out, name, color);
    return true;
  }
  if (name == "style") {
    append_produced(out, name, recolor_style_declarations(unescaped(attr), color));
    return true;
  }
  return false;
}

// The first well-formed `d` attribute of a path tag, cleaned. Nothing when there is none, or
// when its references do not resolve (an entity of the document type): what the data says
// is then unknown here, and it is kept as written.
std::optional<std::string> cleaned_path_data(const xml::XmlTag& tag) {
  xml::XmlAttrIter it = tag.attrs(true);
  while (auto item = it.next()) {
    if (!item->ok() || item->attr.key != "d") continue;
    auto value = item->attr.value();
    if (!value.ok()) return std::nullopt;
    return clean_path_data(*value);
  }
  return std::nullopt;
}

}  // namespace

void append_escaped(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '\'': out += "&apos;"; break;
      case '"': out += "&quot;"; break;
      default: out += c; break;
    }
  }
}

PathCleaning plan_path_cleaning(const xml::XmlTag& tag, bool empty, const TransformOptions& options) {
  PathCleaning plan;
  if (!options.clean_paths || tag.name != "path") return plan;
  plan.cleaned = cleaned_path_data(tag);
  if (plan.cleaned && plan.cleaned->empty()) {
    // An empty-element path goes; a start-tag path keeps its d as it is.
    plan.drop = empty;
    plan.cleaned.reset();
  }
  return plan;
}

void rewrite_element(const xml::XmlTag& tag, bool empty, const TransformOptions& options, TagRole role,
                     const PathCleaning& cleaning, std::string& out) {
  const std::optional<std::string>& cleaned = cleaning.cleaned;
  std::string scratch;
  bool cleaned_written = false;
  open_tag(out, tag.name);
  xml::XmlAttrIter it = tag.attrs(true);
  while (auto item = it.next()) {
    if (!item->ok()) continue;
    const xml::XmlAttribute& attr = item->attr;
    if (options.remove_metadata && attr.key.starts_with(kDataPrefix)) continue;
    if (cleaned && !cleaned_written && attr.key == "d") {
      cleaned_written = true;
      append_attribute_name(out, "d");
      if (options.precision && round_numbers_in_text(*cleaned, *options.precision, scratch)) {
        out += scratch;
      } else {
        out += *cleaned;
      }
      out += '"';
      continue;
    }
    if (options.monochrome && recolor_attribute(out, attr, *options.monochrome, role)) continue;
    append_maybe_rounded(out, attr, options, scratch);
  }
  close_tag(out, empty);
}

void rewrite_svg_element(const xml::XmlTag& tag, bool empty, const TransformOptions& options, std::string& out) {
  std::optional<std::string> width, height;
  bool has_view_box = false;
  std::string scratch;
  open_tag(out, tag.name);
  xml::XmlAttrIter it = tag.attrs(true);
  while (auto item = it.next()) {
    if (!item->ok()) continue;
    const xml::XmlAttribute& attr = item->attr;
    if (options.remove_metadata && attr.key.starts_with(kDataPrefix)) continue;
    if (attr.key == "width") width = unescaped(attr);
    if (attr.key == "height") height = unescaped(attr);
    if (attr.key == "viewBox") has_view_box = true;
    if (options.responsive && (attr.key == "width" || attr.key == "height")) continue;
    append_maybe_rounded(out, attr, options, scratch);
  }
  if (options.responsive && !has_view_box && width && height) {
    const std::optional<double> w = parse_length_px(*width);
    const std::optional<double> h = parse_length_px(*height);
    if (w && h) {
      std::string box = "0 0 ";
      append_shortest_decimal(box, *w);
      box += ' ';
      append_shortest_decimal(box, *h);
      if (options.precision && round_numbers_in_text(box, *options.precision, scratch)) box = scratch;
      append_produced(out, "viewBox", box);
    }
  }
  close_tag(out, empty);
}

}  // namespace lq
