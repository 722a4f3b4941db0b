#include "svg/text_writers.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "base/text_utf8.hpp"
#include "svg/geometry/svg_transform.hpp"
#include "svg/reader/svg_geometry.hpp"
#include "svg/svg_metadata.hpp"
#include "xml/xml_attr.hpp"
#include "xml/xml_escape.hpp"
#include "xml/xml_reader.hpp"

namespace lq {

void append_text_reference(std::string_view name, std::string& out) {
  std::string resolved;
  if (!xml::append_reference(name, resolved) && is_valid_utf8(resolved)) out += resolved;
}

namespace {

struct TextTagFacts {
  std::optional<std::string> label;  // aria-label of an element of the text role
  std::optional<Transform> transform;
  std::optional<double> x, y;
};

double coordinate(std::string_view raw) {
  if (!is_valid_utf8(raw)) return 0;
  const double value = xml::parse_decimal_f64(raw).value_or(0);
  return std::isfinite(value) ? value : 0;
}

TextTagFacts read_text_tag(const xml::XmlTag& tag) {
  TextTagFacts facts;
  bool text_role = false;
  std::optional<std::string> label;
  xml::XmlAttrIter it = tag.attrs(false);
  while (auto item = it.next()) {
    if (!item->ok()) continue;
    const std::string_view key = item->attr.key;
    if (key == "x") facts.x = coordinate(item->attr.raw_value);
    if (key == "y") facts.y = coordinate(item->attr.raw_value);
    if (key == "transform" && is_valid_utf8(item->attr.raw_value)) {
      facts.transform = parse_svg_transform(utf8_lossy(item->attr.raw_value));
    }
    if (key == "data-semantic-role") text_role = item->attr.raw_value == "text";
    if (key == "aria-label") {
      auto value = item->attr.value();
      if (value.ok() && is_valid_utf8(*value)) label = std::move(*value);
    }
  }
  if (text_role && label) {
    const std::string_view trimmed = trim_unicode_white_space(*label);
    if (!trimmed.empty()) facts.label = std::string(trimmed);
  }
  return facts;
}

// Where the element's origin stands: its x and y (those of the text before when it gives
// none, as the table reader has always read them) mapped by its own transform.
std::pair<double, double> placed(const TextTagFacts& facts, double& x, double& y) {
  if (facts.x) x = *facts.x;
  if (facts.y) y = *facts.y;
  return facts.transform ? svg_matrix_apply(*facts.transform, x, y) : std::pair{x, y};
}

}  // namespace

std::vector<SvgTextItem> collect_svg_text_items(std::string_view svg) {
  std::vector<SvgTextItem> items;
  xml::XmlReader reader(svg);
  bool collecting = false;
  std::string buffer;
  double x = 0, y = 0;  // the last x and y a text element gave
  std::pair<double, double> text_place;
  // An outlined text being passed over: the depth of its element, 0 for none, and whether
  // its place is still to come from a child.
  std::size_t labelled_depth = 0;
  bool place_pending = false;
  for (;;) {
    auto event = reader.next();
    if (!event.ok() || event->kind == xml::XmlEventKind::Eof) break;
    switch (event->kind) {
      case xml::XmlEventKind::Start:
      case xml::XmlEventKind::Empty: {
        const bool empty = event->kind == xml::XmlEventKind::Empty;
        if (labelled_depth != 0) {
          if (place_pending) {
            const TextTagFacts facts = read_text_tag(event->tag);
            if (facts.transform) {
              double ox = 0, oy = 0;
              const auto [px, py] = placed(facts, ox, oy);
              items.back().x = px;
              items.back().y = py;
              place_pending = false;
            }
          }
          break;
        }
        if (event->tag.name == "text" && !empty) {
          const TextTagFacts facts = read_text_tag(event->tag);
          text_place = placed(facts, x, y);
          buffer.clear();
          collecting = true;
          break;
        }
        if (collecting) break;
        TextTagFacts facts = read_text_tag(event->tag);
        if (!facts.label) break;
        double ox = 0, oy = 0;
        const auto [px, py] = placed(facts, ox, oy);
        items.push_back({std::move(*facts.label), px, py});
        if (!empty) {
          labelled_depth = reader.depth();
          place_pending = !facts.transform || *facts.transform == kIdentity;
        }
        break;
      }
      case xml::XmlEventKind::Text:
      case xml::XmlEventKind::CData:
        if (collecting && is_valid_utf8(event->content)) buffer += event->content;
        break;
      case xml::XmlEventKind::Reference:
        // "AT&amp;T" is "AT&T" and "caf&#233;" is "café": the writers escape the text for
        // their own language afterwards.
        if (collecting) append_text_reference(event->content, buffer);
        break;
      case xml::XmlEventKind::End:
        if (labelled_depth != 0) {
          if (reader.depth() < labelled_depth) labelled_depth = 0;
          break;
        }
        if (event->tag.name == "text" && collecting) {
          const std::string_view trimmed = trim_unicode_white_space(buffer);
          if (!trimmed.empty()) items.push_back({std::string(trimmed), text_place.first, text_place.second});
          collecting = false;
        }
        break;
      default: break;
    }
  }
  return items;
}

std::vector<std::string> collect_svg_text_labels(std::string_view svg) {
  std::vector<std::string> labels;
  for (SvgTextItem& item : collect_svg_text_items(svg)) labels.push_back(std::move(item.text));
  return labels;
}

Status check_svg_utf8(std::string_view svg) {
  if (auto fault = utf8_error_text(svg)) return ConvertError::invalid("SVG is not valid UTF-8: " + *fault);
  return {};
}

namespace {

struct Box {
  double x0, y0, x1, y1;
  bool contains(double x, double y, double slack) const {
    return x >= x0 - slack && x <= x1 + slack && y >= y0 - slack && y <= y1 + slack;
  }
  double area() const { return (x1 - x0) * (y1 - y0); }
};

Box bounds_of(const std::vector<std::pair<double, double>>& points) {
  Box b{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
  for (const auto& [x, y] : points) {
    b.x0 = std::min(b.x0, x);
    b.y0 = std::min(b.y0, y);
    b.x1 = std::max(b.x1, x);
    b.y1 = std::max(b.y1, y);
  }
  return b;
}

// How far a connector's end may stand from the shape it reaches (the gap a graph drawing
// leaves for an arrowhead, and a little more).
constexpr double kEndSlack = 8;
// An arrowhead: a small filled shape of at most this many points and this side.
constexpr std::size_t kArrowheadPoints = 5;
constexpr double kArrowheadSide = 16;

}  // namespace

std::vector<std::pair<std::size_t, std::size_t>> svg_text_connections(std::string_view svg,
                                                                      const std::vector<SvgTextItem>& items) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  if (items.size() < 2) return out;
  Result<SvgGeometry> read = read_svg_geometry(svg);
  if (!read) return out;
  const SvgGeometry& geometry = *read;
  // The shapes that may hold a text, the lines that may join two, and the arrowheads.
  std::vector<Box> shapes;
  std::vector<std::pair<std::pair<double, double>, std::pair<double, double>>> lines;
  std::vector<Box> heads;
  for (const SvgEntity& entity : geometry.entities) {
    if (const auto* r = std::get_if<SvgRect>(&entity)) {
      if (r->width > 0 && r->height > 0 && (r->width < geometry.width || r->height < geometry.height)) {
        shapes.push_back({r->x, r->y, r->x + r->width, r->y + r->height});
      }
    } else if (const auto* c = std::get_if<SvgCircle>(&entity)) {
      if (c->r > 0) shapes.push_back({c->cx - c->r, c->cy - c->r, c->cx + c->r, c->cy + c->r});
    } else if (const auto* l = std::get_if<SvgLine>(&entity)) {
      if (l->stroke) lines.push_back({{l->x1, l->y1}, {l->x2, l->y2}});
    } else if (const auto* p = std::get_if<SvgPolyline>(&entity)) {
      const Box b = bounds_of(p->points);
      const bool small = b.x1 - b.x0 <= kArrowheadSide && b.y1 - b.y0 <= kArrowheadSide;
      if (p->fill && small && p->points.size() <= kArrowheadPoints + 1) {
        heads.push_back(b);
      } else if (p->closed || p->fill) {
        if (b.x1 > b.x0 && b.y1 > b.y0) shapes.push_back(b);
      } else if (p->stroke && p->points.size() >= 2) {
        lines.push_back({p->points.front(), p->points.back()});
      }
    }
  }
  // Each text's shape: the smallest that holds the text's place.
  std::vector<std::optional<Box>> box_of(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    for (const Box& b : shapes) {
      if (b.contains(items[i].x, items[i].y, 0) && (!box_of[i] || b.area() < box_of[i]->area())) box_of[i] = b;
    }
  }
  // The text whose shape an end reaches; none when no shape or more than one is as near.
  auto text_at = [&](double x, double y) -> std::optional<std::size_t> {
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (!box_of[i] || !box_of[i]->contains(x, y, kEndSlack)) continue;
      if (!found || box_of[i]->area() < box_of[*found]->area()) found = i;
    }
    return found;
  };
  auto has_head = [&](double x, double y) {
    return std::any_of(heads.begin(), heads.end(), [&](const Box& h) { return h.contains(x, y, kEndSlack / 2); });
  };
  for (const auto& [start, end] : lines) {
    const std::optional<std::size_t> a = text_at(start.first, start.second);
    const std::optional<std::size_t> b = text_at(end.first, end.second);
    if (!a || !b || *a == *b || box_of[*a]->area() == 0) continue;
    // The arrowhead gives the direction; without one at either end the line runs as drawn.
    const bool reversed = has_head(start.first, start.second) && !has_head(end.first, end.second);
    const std::pair<std::size_t, std::size_t> edge = reversed ? std::pair{*b, *a} : std::pair{*a, *b};
    if (std::find(out.begin(), out.end(), edge) == out.end()) out.push_back(edge);
  }
  return out;
}

Result<std::string> svg_to_dot(std::string_view svg) {
  LQ_TRY(check_svg_utf8(svg));
  const std::vector<SvgTextItem> items = collect_svg_text_items(svg);
  std::vector<std::string> labels;
  for (const SvgTextItem& item : items) labels.push_back(item.text);
  if (labels.empty()) return std::string("digraph G {\n}\n");
  std::string out = "digraph G {\n  node [shape=box, style=rounded];\n";
  for (std::size_t i = 0; i < labels.size(); ++i) {
    out += "  n" + std::to_string(i) + " [label=\"";
    // A DOT string ends at an unescaped quote, and a backslash escapes what follows: both
    // are escaped, so a label cannot close its string early.
    for (char c : labels[i]) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += "\"];\n";
  }
  for (const auto& [from, to] : svg_text_connections(svg, items)) {
    out += "  n" + std::to_string(from) + " -> n" + std::to_string(to) + ";\n";
  }
  out += "}\n";
  return out;
}

namespace {

// A label on one line: line breaks and tabs as spaces.
std::string one_line(std::string_view label) {
  std::string out(label);
  for (char& c : out) {
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  }
  return out;
}

}  // namespace

Result<std::string> svg_to_mermaid_statements(std::string_view svg, std::string_view ids) {
  LQ_TRY(check_svg_utf8(svg));
  const std::vector<SvgTextItem> items = collect_svg_text_items(svg);
  std::vector<std::string> labels;
  for (const SvgTextItem& item : items) labels.push_back(item.text);
  std::string out;
  const auto id = [&](std::size_t i) { return std::string(ids) + "n" + std::to_string(i); };
  for (std::size_t i = 0; i < labels.size(); ++i) {
    out += "  " + id(i) + "[\"";
    // Inside a quoted label only the entity codes stand for these characters: a quote would
    // end the label, and the others would be read as codes or markup.
    for (char c : one_line(labels[i])) {
      switch (c) {
        case '"': out += "#quot;"; break;
        case '#': out += "#35;"; break;
        case '<': out += "#lt;"; break;
        case '>': out += "#gt;"; break;
        case '&': out += "#amp;"; break;
        default: out += c; break;
      }
    }
    out += "\"]\n";
  }
  for (const auto& [from, to] : svg_text_connections(svg, items)) out += "  " + id(from) + " --> " + id(to) + "\n";
  return out;
}

Result<std::string> svg_to_plantuml(std::string_view svg) {
  LQ_TRY(check_svg_utf8(svg));
  const std::vector<SvgTextItem> items = collect_svg_text_items(svg);
  std::vector<std::string> labels;
  for (const SvgTextItem& item : items) labels.push_back(item.text);
  std::string out = "@startuml\n";
  for (std::size_t i = 0; i < labels.size(); ++i) {
    out += "rectangle \"";
    // A quote would end the name: it is written as its character reference.
    for (char c : one_line(labels[i])) {
      if (c == '"') {
        out += "&#34;";
      } else {
        out += c;
      }
    }
    out += "\" as n" + std::to_string(i) + "\n";
  }
  for (const auto& [from, to] : svg_text_connections(svg, items)) {
    out += "n" + std::to_string(from) + " --> n" + std::to_string(to) + "\n";
  }
  out += "@enduml\n";
  return out;
}

namespace {

// Private-use characters that fonts of office documents use for list bullets and marks
// (the Symbol and Wingdings code points moved to U+F000 + code): their meaning, as LaTeX.
struct PrivateUseMark {
  char32_t code;
  std::string_view latex;
};
constexpr PrivateUseMark kPrivateUseMarks[] = {
    {0xF0B7, "\\textbullet{}"},     // Symbol bullet, U+2022
    {0xF06C, "\\textbullet{}"},     // Wingdings black circle, U+25CF
    {0xF09F, "\\textbullet{}"},     // Wingdings small black circle, U+2022
    {0xF0A7, "\\rule{.6ex}{.6ex}"}, // Wingdings small black square, U+25AA
    {0xF06E, "\\rule{1ex}{1ex}"},   // Wingdings black square, U+25A0
    {0xF0D8, "$\\triangleright$"},  // Wingdings arrowhead, U+27A2
    {0xF0E8, "$\\Rightarrow$"},     // Wingdings heavy right arrow, U+2794
    {0xF0FC, "$\\surd$"},           // Wingdings check mark, U+2713
    {0xF0A8, "$\\diamondsuit$"},    // Symbol diamond suit, U+2666
    {0xF02D, "$-$"},                 // Symbol minus sign, U+2212
};

bool is_private_use(char32_t c) {
  return (c >= 0xE000 && c <= 0xF8FF) || (c >= 0xF0000 && c <= 0xFFFFD) || (c >= 0x100000 && c <= 0x10FFFD);
}

}  // namespace

std::string escape_latex_text(std::string_view text, std::uint64_t* dropped_private_use) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Step step = decode_utf8_at(text, pos);
    const std::string_view ch = text.substr(pos, step.length);
    pos += step.length;
    if (step.valid && is_private_use(step.scalar)) {
      // pdflatex knows no private-use character: a known mark is written as what it means,
      // any other is dropped (and counted).
      bool mapped = false;
      for (const PrivateUseMark& mark : kPrivateUseMarks) {
        if (mark.code == step.scalar) {
          out += mark.latex;
          mapped = true;
          break;
        }
      }
      if (!mapped && dropped_private_use != nullptr) ++*dropped_private_use;
      continue;
    }
    if (ch.size() != 1) {
      out += ch;
      continue;
    }
    switch (ch[0]) {
      case '\\': out += "\\textbackslash{}"; break;
      case '{': out += "\\{"; break;
      case '}': out += "\\}"; break;
      case '$': out += "\\$"; break;
      case '&': out += "\\&"; break;
      case '#': out += "\\#"; break;
      case '%': out += "\\%"; break;
      case '_': out += "\\_"; break;
      case '^': out += "\\textasciicircum{}"; break;
      case '~': out += "\\textasciitilde{}"; break;
      case '<': out += "\\textless{}"; break;
      case '>': out += "\\textgreater{}"; break;
      case '|': out += "\\textbar{}"; break;
      default: out += ch; break;
    }
  }
  return out;
}

Result<std::string> svg_to_latex(std::string_view svg, std::uint64_t* dropped_private_use) {
  LQ_TRY(check_svg_utf8(svg));
  std::string out;
  for (const std::string& label : collect_svg_text_labels(svg)) {
    if (!out.empty()) out += ' ';
    // Page text is text, never TeX: no command, group or comment can come from it.
    out += escape_latex_text(label, dropped_private_use);
  }
  return out;
}

}  // namespace lq
