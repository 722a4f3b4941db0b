#include "electronics/kicad_sch_modern/kicad_sch_reader.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/ascii.hpp"
#include "base/read_input.hpp"
#include "base/text_numbers.hpp"
#include "base/text_utf8.hpp"
#include "electronics/kicad/kicad_sexpr.hpp"
#include "electronics/kicad_sch_modern/kicad_sch_symbols.hpp"
#include "electronics/schematic_paths.hpp"
#include "electronics/schematic_scene.hpp"
#include "electronics/schematic_text.hpp"

namespace lq {

namespace {

constexpr std::size_t kSchMaxEntries = 500000;
constexpr std::uint64_t kSchMaxTextBytes = 16777216;
constexpr std::size_t kSchMaxDepth = 128;
constexpr double kSchMaxCoordinate = 100000000;

struct KicadSchSymbol {
  std::string lib_id, reference, value;
  double x = 0, y = 0;
  SexprIndex node = kSexprNone;
};
struct KicadSchSegment {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  bool is_bus = false;
};
struct KicadSchLabel {
  std::string text;
  double x = 0, y = 0;
};
struct SchPoint {
  double x = 0, y = 0;
};

struct KicadSchItems {
  std::vector<KicadSchSymbol> symbols;
  std::vector<KicadSchSegment> segments;
  std::vector<KicadSchLabel> labels;
  std::vector<SchPoint> junctions;
  Warnings warnings;
  std::uint64_t text_bytes = 0;
};

// A decimal number in the standard syntax; inf, infinity and nan in any case also read.
std::optional<double> parse_sch_number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::string_view body = text;
  if (body.front() == '+') body.remove_prefix(1);
  double value = 0;
  const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  if (ec == std::errc() && end == body.data() + body.size()) return value;
  if (ec == std::errc::result_out_of_range) return std::numeric_limits<double>::infinity();
  return std::nullopt;
}

Result<SchPoint> parse_kicad_sch_point(const SexprTree& tree, SexprIndex node) {
  const auto coordinate = [&](std::size_t k, const char* axis) -> Result<double> {
    const std::optional<SexprText> text = sexpr_arg_text(tree, node, k);
    const std::optional<double> v = parse_sch_number(text ? text->view() : std::string_view());
    if (!v) return ConvertError::invalid(std::string("KiCad schematic ") + axis + " coordinate is invalid");
    if (!std::isfinite(*v) || std::fabs(*v) > kSchMaxCoordinate) {
      return ConvertError::limit("KiCad schematic coordinate exceeds configured range");
    }
    return *v;
  };
  LQ_ASSIGN_OR_RETURN(const double x, coordinate(0, "x"));
  LQ_ASSIGN_OR_RETURN(const double y, coordinate(1, "y"));
  return SchPoint{x, y};
}

Status add_text_bytes(KicadSchItems& items, std::size_t n) {
  if (items.text_bytes > UINT64_MAX - n) return ConvertError::limit("KiCad schematic text byte count overflowed");
  items.text_bytes += n;
  if (items.text_bytes > kSchMaxTextBytes) {
    return ConvertError::limit("KiCad schematic text exceeds " + std::to_string(kSchMaxTextBytes) + " bytes");
  }
  return ok_status();
}

std::string arg_or_empty(const SexprTree& tree, SexprIndex node, std::size_t k) {
  const std::optional<SexprText> t = sexpr_arg_text(tree, node, k);
  return t ? std::string(t->view()) : std::string();
}

Status push_kicad_sch_segments(const SexprTree& tree, SexprIndex node, KicadSchItems& items, bool is_bus) {
  const SexprIndex pts = sexpr_find_child(tree, node, "pts");
  if (pts == kSexprNone) return ConvertError::invalid("KiCad wire is missing pts");
  std::vector<SchPoint> points;
  std::optional<ConvertError> failure;
  for_each_sexpr_child(tree, pts, [&](SexprIndex c) {
    if (failure) return;
    const std::optional<SexprText> head = sexpr_head_text(tree, c);
    if (!head || !(*head == "xy")) return;
    Result<SchPoint> p = parse_kicad_sch_point(tree, c);
    if (!p) {
      failure = std::move(p).error();
      return;
    }
    points.push_back(*p);
  });
  if (failure) return std::move(*failure);
  if (points.size() < 2) return ConvertError::invalid("KiCad wire must contain at least two xy points");
  for (std::size_t i = 1; i < points.size(); ++i) {
    if (items.segments.size() >= kSchMaxEntries) {
      return ConvertError::limit("KiCad schematic exceeds " + std::to_string(kSchMaxEntries) + " wire segments");
    }
    items.segments.push_back({points[i - 1].x, points[i - 1].y, points[i].x, points[i].y, is_bus});
  }
  return ok_status();
}

Status read_symbol_instance(const SexprTree& tree, SexprIndex node, KicadSchItems& items) {
  KicadSchSymbol symbol;
  symbol.node = node;
  if (const std::optional<SexprText> lib = sexpr_child_value(tree, node, "lib_id")) symbol.lib_id = lib->view();
  const SexprIndex at = sexpr_find_child(tree, node, "at");
  if (at == kSexprNone) return ConvertError::invalid("KiCad symbol has no at position");
  LQ_ASSIGN_OR_RETURN(const SchPoint position, parse_kicad_sch_point(tree, at));
  symbol.x = position.x, symbol.y = position.y;
  for_each_sexpr_child(tree, node, [&](SexprIndex c) {
    const std::optional<SexprText> head = sexpr_head_text(tree, c);
    if (!head || !(*head == "property")) return;
    const std::optional<SexprText> name = sexpr_arg_text(tree, c, 0);
    if (!name) return;
    if (*name == "Reference") symbol.reference = arg_or_empty(tree, c, 1);
    if (*name == "Value") symbol.value = arg_or_empty(tree, c, 1);
  });
  LQ_TRY(add_text_bytes(items, symbol.lib_id.size() + symbol.reference.size() + symbol.value.size()));
  if (items.symbols.size() >= kSchMaxEntries) {
    return ConvertError::limit("KiCad schematic exceeds " + std::to_string(kSchMaxEntries) + " symbols");
  }
  items.symbols.push_back(std::move(symbol));
  return ok_status();
}

Status read_label(const SexprTree& tree, SexprIndex node, KicadSchItems& items) {
  std::string text = arg_or_empty(tree, node, 0);
  const SexprIndex at = sexpr_find_child(tree, node, "at");
  if (at == kSexprNone) return ok_status();
  LQ_ASSIGN_OR_RETURN(const SchPoint position, parse_kicad_sch_point(tree, at));
  LQ_TRY(add_text_bytes(items, text.size()));
  if (items.labels.size() >= kSchMaxEntries) {
    return ConvertError::limit("KiCad schematic exceeds " + std::to_string(kSchMaxEntries) + " labels");
  }
  items.labels.push_back({std::move(text), position.x, position.y});
  return ok_status();
}

// Depth-first over the tree with an explicit stack. The embedded symbol library
// (lib_symbols) holds definitions at library coordinates, not placed graphics: it is not
// walked, and each symbol is drawn through its instance.
Status walk_kicad_sch_items(const SexprTree& tree, SexprIndex root, KicadSchItems& items) {
  struct Frame {
    SexprIndex node;
    std::size_t depth;
  };
  std::vector<Frame> stack{{root, 0}};
  std::vector<SexprIndex> children;
  while (!stack.empty()) {
    const Frame frame = stack.back();
    stack.pop_back();
    if (frame.depth > kSchMaxDepth) {
      return ConvertError::limit("KiCad schematic nesting exceeds " + std::to_string(kSchMaxDepth));
    }
    const std::optional<SexprText> head = sexpr_head_text(tree, frame.node);
    if (head) {
      const std::string_view h = head->view();
      if (h == "lib_symbols") continue;
      if (h == "wire" || h == "polyline") {
        LQ_TRY(push_kicad_sch_segments(tree, frame.node, items, false));
      } else if (h == "bus") {
        LQ_TRY(push_kicad_sch_segments(tree, frame.node, items, true));
      } else if (h == "junction") {
        const SexprIndex at = sexpr_find_child(tree, frame.node, "at");
        if (at != kSexprNone) {
          LQ_ASSIGN_OR_RETURN(const SchPoint p, parse_kicad_sch_point(tree, at));
          if (items.junctions.size() >= kSchMaxEntries) {
            return ConvertError::limit("KiCad schematic exceeds " + std::to_string(kSchMaxEntries) + " junctions");
          }
          items.junctions.push_back(p);
        }
      } else if (h == "symbol" && sexpr_find_child(tree, frame.node, "lib_id") != kSexprNone) {
        LQ_TRY(read_symbol_instance(tree, frame.node, items));
      } else if (h == "text" || h == "label" || h == "global_label" || h == "hierarchical_label") {
        LQ_TRY(read_label(tree, frame.node, items));
      }
    }
    children.clear();
    for_each_sexpr_child(tree, frame.node, [&](SexprIndex c) {
      const SexprNode& child = tree.node(c);
      if (child.is_list && child.first_child != kSexprNone && !tree.node(child.first_child).is_list) {
        children.push_back(c);
      }
    });
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back({*it, frame.depth + 1});
  }
  return ok_status();
}

}  // namespace

ConvertResult convert_kicad_sch_text(std::string_view text, PageSink& sink) {
  if (const std::optional<std::string> fault = utf8_error_text(text)) {
    return ConvertError::invalid("KiCad schematic must be UTF-8/ASCII: " + *fault);
  }
  LQ_ASSIGN_OR_RETURN(const SexprTree tree, parse_kicad_sexpr(text));
  SexprIndex root = kSexprNone;
  for_each_sexpr_child(tree, 0, [&](SexprIndex c) {
    if (root != kSexprNone) return;
    const std::optional<SexprText> head = sexpr_head_text(tree, c);
    if (head && *head == "kicad_sch") root = c;
  });
  if (root == kSexprNone) return ConvertError::invalid("KiCad schematic root is missing");
  KicadSchItems items;
  LQ_TRY(walk_kicad_sch_items(tree, root, items));
  if (items.symbols.empty() && items.segments.empty() && items.labels.empty()) {
    return ConvertError::invalid("KiCad schematic contains no drawable items");
  }
  // Each instance is drawn from its library symbol where the schematic embeds one; the rest
  // keep their placeholder box.
  const auto library = kicad_sch::read_lib_symbols(tree, root);
  std::vector<std::optional<kicad_sch::DrawnSymbol>> drawn(items.symbols.size());
  std::size_t shape_budget = kicad_sch::kSchSymbolMaxShapes;
  std::size_t boxes = 0;
  for (std::size_t i = 0; i < items.symbols.size(); ++i) {
    const auto found = library.find(items.symbols[i].lib_id);
    kicad_sch::DrawnSymbol symbol;
    if (found != library.end() &&
        kicad_sch::draw_symbol_instance(tree, items.symbols[i].node, found->second, symbol, shape_budget)) {
      kicad_sch::symbol_property_texts(tree, items.symbols[i].node, symbol.texts);
      std::size_t bytes = 0;
      for (const auto& t : symbol.texts) bytes += t.text.size();
      LQ_TRY(add_text_bytes(items, bytes));
      drawn[i] = std::move(symbol);
    } else {
      ++boxes;
    }
  }
  items.warnings.emplace_back("pin connectivity, images, 3D models and ERC/DRC metadata were omitted");
  if (boxes > 0) {
    items.warnings.push_back(std::to_string(boxes) +
                             " KiCad symbols without an embedded library definition are drawn as boxes");
  }
  SchematicExtent extent;
  for (const auto& s : items.segments) extent.add(s.x1, s.y1), extent.add(s.x2, s.y2);
  for (std::size_t i = 0; i < items.symbols.size(); ++i) {
    if (!drawn[i]) {
      extent.add_box(items.symbols[i].x, items.symbols[i].y, 3, 2);
      continue;
    }
    for (const auto& shape : drawn[i]->shapes) {
      for (const auto& [x, y] : shape.points) extent.add(x, y);
    }
    for (const auto& t : drawn[i]->texts) extent.add(t.x, t.y);
  }
  for (const auto& l : items.labels) extent.add(l.x, l.y);
  LQ_ASSIGN_OR_RETURN(SchematicScene scene,
                      begin_schematic_scene(extent, {.label = "KiCad schematic",
                                                     .source_format = "kicad_sch",
                                                     .title = "KiCad schematic",
                                                     .description = "KiCad 6+ symbols and wires are rendered as a "
                                                                    "bounded approximation; embedded libraries and "
                                                                    "external resources are not evaluated",
                                                     .max_scale = 10.0,
                                                     .sheet_width = std::nullopt,
                                                     .sheet_height = std::nullopt}));
  Page& page = scene.page;
  const Transform& transform = scene.transform;
  page.nodes.reserve(items.segments.size() + items.symbols.size() * 3 + items.labels.size() + items.junctions.size());
  for (std::size_t i = 0; i < items.segments.size(); ++i) {
    const KicadSchSegment& seg = items.segments[i];
    page.nodes.emplace_back(
        schematic_line("kicad-sch-modern-wire-" + std::to_string(i), seg.x1, seg.y1, seg.x2, seg.y2,
                       schematic_stroke(seg.is_bus ? "#b45309" : "#2563eb", 0.35, LineCap::Round, LineJoin::Round),
                       "kicad_schematic_wire", transform));
  }
  for (std::size_t i = 0; i < items.symbols.size(); ++i) {
    const KicadSchSymbol& sym = items.symbols[i];
    if (drawn[i]) {
      const std::string index = std::to_string(i);
      for (std::size_t k = 0; k < drawn[i]->shapes.size(); ++k) {
        const kicad_sch::SymbolShape& shape = drawn[i]->shapes[k];
        PathNode node = schematic_polyline(
            "kicad-sch-modern-symbol-" + index + "-" + std::to_string(k), shape.points, shape.closed,
            schematic_stroke("#991b1b", 0.254, LineCap::Round, LineJoin::Round), "kicad_schematic_symbol", transform);
        if (shape.filled) node.fill = solid_paint("#991b1b");
        page.nodes.emplace_back(std::move(node));
      }
      for (std::size_t k = 0; k < drawn[i]->texts.size(); ++k) {
        const kicad_sch::SymbolText& t = drawn[i]->texts[k];
        push_schematic_text(page, "kicad-sch-modern-text-" + index + "-" + std::to_string(k), t.text, transform, t.x,
                            t.y, t.size, "kicad_schematic_text", true);
      }
      continue;
    }
    page.nodes.emplace_back(schematic_box("kicad-sch-modern-symbol-" + std::to_string(i), sym.x, sym.y, 3, 2,
                                          schematic_stroke("#111827", 0.3, LineCap::Butt, LineJoin::Round),
                                          "kicad_schematic_symbol", sym.lib_id, transform));
    const std::string index = std::to_string(i);
    push_schematic_text(page, "kicad-sch-modern-ref-" + index, sym.reference, transform, sym.x, sym.y, 1.3,
                        "kicad_schematic_text", true);
    push_schematic_text(page, "kicad-sch-modern-value-" + index, sym.value, transform, sym.x, sym.y + 1.4, 1.0,
                        "kicad_schematic_text", true);
  }
  for (std::size_t i = 0; i < items.labels.size(); ++i) {
    const KicadSchLabel& label = items.labels[i];
    push_schematic_text(page, "kicad-sch-modern-label-" + std::to_string(i), label.text, transform, label.x, label.y,
                        1.2, "kicad_schematic_text", true);
  }
  for (std::size_t i = 0; i < items.junctions.size(); ++i) {
    page.nodes.emplace_back(schematic_dot("kicad-sch-modern-junction-" + std::to_string(i), items.junctions[i].x,
                                          items.junctions[i].y, 0.7, no_stroke(), "kicad_schematic_junction",
                                          transform));
  }
  return emit_schematic_page(std::move(page), std::move(items.warnings), sink);
}

ConvertResult convert_kicad_sch_file(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  Result<std::vector<std::uint8_t>> bytes = read_input_bounded(
      input_path, std::min<std::uint64_t>(options.max_input_bytes, 134217728), "KiCad schematic input");
  if (!bytes) return std::move(bytes).error();
  return convert_kicad_sch_text({reinterpret_cast<const char*>(bytes->data()), bytes->size()}, sink);
}

}  // namespace lq
