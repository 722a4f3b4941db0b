/*
 * Parses the schematic into a tree, walks it to collect symbol instances, wire segments, labels
 * and junctions, and draws them on one page. An instance whose library symbol is embedded and can
 * be drawn gets its real shapes and texts, and the others get a placeholder box. The drawn symbols
 * sit in a vector parallel to the collected ones, so both must keep the same order until the page
 * is done. The page's scale comes from the extent of the items, which has to be complete before
 * the scene begins. Without symbols, segments or labels, the sheet itself is drawn empty.
 */
#include "electronics/kicad_sch_modern/kicad_sch_reader.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "base/ascii.hpp"
#include "base/text_numbers.hpp"
#include "base/text_utf8.hpp"
#include "electronics/kicad/kicad_sexpr.hpp"
#include "electronics/kicad_sch_modern/kicad_sch_symbols.hpp"
#include "electronics/schematic_paths.hpp"
#include "electronics/schematic_reading.hpp"
#include "electronics/schematic_scene.hpp"
#include "electronics/schematic_text.hpp"

namespace lq {

namespace {

// Applies to symbols, wire segments, labels and junctions separately, not to their sum.
constexpr std::size_t kSchMaxEntries = 500000;
// 16 MiB, shared by instance fields, labels and the texts of drawn symbols.
constexpr std::uint64_t kSchMaxTextBytes = 16777216;
constexpr std::size_t kSchMaxDepth = 128;
// Labels are drawn at this size, in model units.
constexpr double kSchLabelSize = 1.2;

// A symbol instance: its box names the lib_id, its texts are the reference and the value;
// `node` is the instance in the tree, drawn from its library symbol where there is one.
struct KicadSchSymbol : SchematicSymbol {
  SexprIndex node = kSexprNone;
};
// Wires and buses share one list; the flag picks the colour when the page is drawn.
struct KicadSchSegment : SchematicSegment {
  bool is_bus = false;
};

// The walk fills the lists in document order. Ids are built from the places in these lists, and
// DrawnSymbols is matched to symbols by index, so sorting or removing entries after the walk would
// break both.
struct KicadSchItems {
  std::vector<KicadSchSymbol> symbols;
  std::vector<KicadSchSegment> segments;
  std::vector<SchematicLabel> labels;
  std::vector<SchematicPoint> junctions;
  Warnings warnings;
  std::uint64_t text_bytes = 0;
};

// Reads the first two arguments, so it serves (xy 10 20) and (at 10 20 90) alike; a rotation after
// them is not looked at.
Result<SchematicPoint> parse_kicad_sch_point(const SexprTree& tree, SexprIndex node) {
  // Tells an unreadable number (invalid) from one out of range (limit); the axis name goes into
  // the first message.
  const auto coordinate = [&](std::size_t k, const char* axis) -> Result<double> {
    const std::optional<SexprText> text = sexpr_arg_text(tree, node, k);
    const std::optional<double> v = parse_schematic_number(text ? text->view() : std::string_view());
    if (!v) return ConvertError::invalid(std::string("KiCad schematic ") + axis + " coordinate is invalid");
    if (!in_schematic_range(*v)) {
      return ConvertError::limit("KiCad schematic coordinate exceeds configured range");
    }
    return *v;
  };
  LQ_ASSIGN_OR_RETURN(const double x, coordinate(0, "x"));
  LQ_ASSIGN_OR_RETURN(const double y, coordinate(1, "y"));
  return SchematicPoint{x, y};
}

Status add_text_bytes(KicadSchItems& items, std::size_t n) {
  return add_schematic_text_bytes(items.text_bytes, n, kSchMaxTextBytes, "KiCad schematic", "KiCad schematic");
}

// Makes a copy because the SexprText may own its characters and ends with this function.
std::string arg_or_empty(const SexprTree& tree, SexprIndex node, std::size_t k) {
  const std::optional<SexprText> t = sexpr_arg_text(tree, node, k);
  return t ? std::string(t->view()) : std::string();
}

// Turns n points into n - 1 segments: (0,0), (10,0), (10,5) become (0,0)-(10,0) and (10,0)-(10,5).
// Entries other than xy are passed over, but a bad coordinate or fewer than two points fails the
// whole conversion.
Status push_kicad_sch_segments(const SexprTree& tree, SexprIndex node, KicadSchItems& items, bool is_bus) {
  const SexprIndex pts = sexpr_find_child(tree, node, "pts");
  if (pts == kSexprNone) return ConvertError::invalid("KiCad wire is missing pts");
  std::vector<SchematicPoint> points;
  // The callback cannot break off the iteration, so the first error is kept and the remaining
  // children are ignored.
  std::optional<ConvertError> failure;
  for_each_sexpr_child(tree, pts, [&](SexprIndex c) {
    if (failure) return;
    const std::optional<SexprText> head = sexpr_head_text(tree, c);
    if (!head || !(*head == "xy")) return;
    Result<SchematicPoint> p = parse_kicad_sch_point(tree, c);
    if (!p) {
      failure = std::move(p).error();
      return;
    }
    points.push_back(*p);
  });
  if (failure) return std::move(*failure);
  if (points.size() < 2) return ConvertError::invalid("KiCad wire must contain at least two xy points");
  for (std::size_t i = 1; i < points.size(); ++i) {
    LQ_TRY(check_schematic_room(items.segments.size(), kSchMaxEntries, "KiCad schematic", "wire segments"));
    items.segments.push_back({{points[i - 1].x, points[i - 1].y, points[i].x, points[i].y}, is_bus});
  }
  return ok_status();
}

// Collects what the placeholder needs, and the node for drawing from the library. A missing
// position is an error here, while read_label just drops a label without one.
Status read_symbol_instance(const SexprTree& tree, SexprIndex node, KicadSchItems& items) {
  KicadSchSymbol symbol;
  symbol.node = node;
  // This text is the key that draw_from_library looks up among the embedded symbols.
  if (const std::optional<SexprText> lib = sexpr_child_value(tree, node, "lib_id")) symbol.source_id = lib->view();
  const SexprIndex at = sexpr_find_child(tree, node, "at");
  if (at == kSexprNone) return ConvertError::invalid("KiCad symbol has no at position");
  LQ_ASSIGN_OR_RETURN(const SchematicPoint position, parse_kicad_sch_point(tree, at));
  symbol.x = position.x, symbol.y = position.y;
  // A field reads (property "Reference" "R1" ...), with the name as argument 0 and the text as
  // argument 1. If a name occurs twice, the last one stays.
  for_each_sexpr_child(tree, node, [&](SexprIndex c) {
    const std::optional<SexprText> head = sexpr_head_text(tree, c);
    if (!head || !(*head == "property")) return;
    const std::optional<SexprText> name = sexpr_arg_text(tree, c, 0);
    if (!name) return;
    if (*name == "Reference") symbol.name = arg_or_empty(tree, c, 1);
    if (*name == "Value") symbol.value = arg_or_empty(tree, c, 1);
  });
  // Both limits are checked before the symbol is stored, and going over either one ends the
  // conversion.
  LQ_TRY(add_text_bytes(items, symbol.source_id.size() + symbol.name.size() + symbol.value.size()));
  LQ_TRY(check_schematic_room(items.symbols.size(), kSchMaxEntries, "KiCad schematic", "symbols"));
  items.symbols.push_back(std::move(symbol));
  return ok_status();
}

Status read_label(const SexprTree& tree, SexprIndex node, KicadSchItems& items) {
  std::string text = arg_or_empty(tree, node, 0);
  const SexprIndex at = sexpr_find_child(tree, node, "at");
  // A label without a position is left out without a warning, and its text is not counted.
  if (at == kSexprNone) return ok_status();
  LQ_ASSIGN_OR_RETURN(const SchematicPoint position, parse_kicad_sch_point(tree, at));
  LQ_TRY(add_text_bytes(items, text.size()));
  LQ_TRY(check_schematic_room(items.labels.size(), kSchMaxEntries, "KiCad schematic", "labels"));
  // The size is fixed; a font size given in the file is not read.
  items.labels.push_back({std::move(text), position.x, position.y, kSchLabelSize});
  return ok_status();
}

// Depth-first over the tree with an explicit stack. The embedded symbol library
// (lib_symbols) holds definitions at library coordinates, not placed graphics: it is not
// walked, and each symbol is drawn through its instance.
Status walk_kicad_sch_items(const SexprTree& tree, SexprIndex root, KicadSchItems& items) {
  // A list still to be visited and its depth below the schematic's root, which has depth 0.
  struct Frame {
    SexprIndex node;
    std::size_t depth;
  };
  std::vector<Frame> stack{{root, 0}};
  // Kept outside the loop and cleared on each round, so its memory is used again.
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
      // The continue comes before the children are pushed, so the whole library subtree is
      // skipped.
      if (h == "lib_symbols") continue;
      // A polyline is stored as wire segments and looks like a wire on the page.
      if (h == "wire" || h == "polyline") {
        LQ_TRY(push_kicad_sch_segments(tree, frame.node, items, false));
      } else if (h == "bus") {
        LQ_TRY(push_kicad_sch_segments(tree, frame.node, items, true));
      } else if (h == "junction") {
        const SexprIndex at = sexpr_find_child(tree, frame.node, "at");
        // A junction without a position is passed over.
        if (at != kSexprNone) {
          LQ_ASSIGN_OR_RETURN(const SchematicPoint p, parse_kicad_sch_point(tree, at));
          LQ_TRY(check_schematic_room(items.junctions.size(), kSchMaxEntries, "KiCad schematic", "junctions"));
          items.junctions.push_back(p);
        }
      } else if (h == "symbol" && sexpr_find_child(tree, frame.node, "lib_id") != kSexprNone) {
        // A symbol list without a lib_id is not taken as an instance, though its children are
        // still visited.
        LQ_TRY(read_symbol_instance(tree, frame.node, items));
      } else if (h == "text" || h == "label" || h == "global_label" || h == "hierarchical_label") {
        // The four kinds are stored alike, so they look the same on the page.
        LQ_TRY(read_label(tree, frame.node, items));
      }
    }
    // Children are visited even below a node that was read above, and below lists with unknown
    // heads.
    children.clear();
    for_each_sexpr_child(tree, frame.node, [&](SexprIndex c) {
      const SexprNode& child = tree.node(c);
      // Atoms, empty lists and lists that begin with another list have no head to match, so they
      // are not visited.
      if (child.is_list && child.first_child != kSexprNone && !tree.node(child.first_child).is_list) {
        children.push_back(c);
      }
    });
    // Pushed last to first, so that the first child is popped first. This keeps document order, on
    // which the numbering of ids and the drawing order depend.
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back({*it, frame.depth + 1});
  }
  return ok_status();
}

// A drawn text's place and roughly its ends, so that a long field stays on the page: each
// character taken as 0.6 of the height wide, along the way the text reads.
void add_text_reach(SchematicExtent& extent, const SchematicLabel& text) {
  // Covers the place itself, which is all that an empty text contributes.
  extent.add(text);
  // Counts characters rather than bytes by leaving out UTF-8 continuation bytes, which have the
  // form 10xxxxxx: "10µ" is four bytes but three characters.
  const double characters =
      static_cast<double>(std::count_if(text.text.begin(), text.text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
  // Five characters at size 2 come to 0.6 * 2 * 5 = 6 units.
  const double length = 0.6 * text.size * characters;
  // The part of the text lying before its place. For a length of 6, a start anchor spans 0 to 6,
  // an end anchor -6 to 0, and a middle one -3 to 3.
  const double before = text.anchor == TextAnchor::Start ? 0 : text.anchor == TextAnchor::End ? length : length / 2;
  // Any angle other than 0 is treated as upright text.
  const bool sideways = text.angle != 0;
  const double start = -before, end = length - before;
  // Sideways text reads bottom to top, so its start is below its place.
  if (sideways) {
    // y grows downwards, so reading upwards subtracts: a start-anchored text of length 6 at y = 50
    // covers 50 to 44.
    extent.add(text.x, text.y - start), extent.add(text.x, text.y - end);
  } else {
    extent.add(text.x + start, text.y), extent.add(text.x + end, text.y);
  }
}

using DrawnSymbols = std::vector<std::optional<kicad_sch::DrawnSymbol>>;

// Each instance drawn from its library symbol where the schematic embeds one; the rest get
// nothing and keep their placeholder box. The texts of the drawn ones count as collected.
Result<DrawnSymbols> draw_from_library(const SexprTree& tree, SexprIndex root, KicadSchItems& items) {
  const auto library = kicad_sch::read_lib_symbols(tree, root);
  // One slot per collected symbol; an empty slot means that the placeholder is drawn.
  DrawnSymbols drawn(items.symbols.size());
  std::size_t shape_budget = kicad_sch::kSchSymbolMaxShapes;
  for (std::size_t i = 0; i < items.symbols.size(); ++i) {
    const auto found = library.find(items.symbols[i].source_id);
    // Built in a local and moved into its slot only after success, so a failed attempt leaves no
    // half-filled symbol behind.
    kicad_sch::DrawnSymbol symbol;
    if (found != library.end() &&
        kicad_sch::draw_symbol_instance(tree, items.symbols[i].node, found->second, symbol, shape_budget)) {
      // Needed for drawn symbols alone, as a placeholder shows the name and value collected from
      // the instance.
      kicad_sch::symbol_property_texts(tree, items.symbols[i].node, symbol.texts);
      std::size_t bytes = 0;
      for (const auto& t : symbol.texts) bytes += t.text.size();
      // Comes on top of the name and value bytes already counted when the instance was read.
      LQ_TRY(add_text_bytes(items, bytes));
      drawn[i] = std::move(symbol);
    }
  }
  return drawn;
}

// The shapes of a drawn instance, then its texts; ids carry the instance's index and the
// shape's or text's.
void add_drawn_symbol(SchematicScene& scene, std::size_t index, const kicad_sch::DrawnSymbol& symbol) {
  // Instance 3 gets "3-", so its first shape has the id "kicad-sch-modern-symbol-3-0".
  const std::string prefix = std::to_string(index) + "-";
  for (std::size_t k = 0; k < symbol.shapes.size(); ++k) {
    const kicad_sch::SymbolShape& shape = symbol.shapes[k];
    PathNode node = schematic_polyline(
        "kicad-sch-modern-symbol-" + prefix + std::to_string(k), shape.points, shape.closed,
        schematic_stroke("#991b1b", 0.254, LineCap::Round, LineJoin::Round), "kicad_schematic_symbol", scene.transform);
    // Filled shapes take the outline's colour.
    if (shape.filled) node.fill = solid_paint("#991b1b");
    scene.page.nodes.emplace_back(std::move(node));
  }
  for (std::size_t k = 0; k < symbol.texts.size(); ++k) {
    scene.add_text("kicad-sch-modern-text-" + prefix + std::to_string(k), symbol.texts[k], "kicad_schematic_text");
  }
}

// The page: the segments (buses in their own colour), per instance its drawn symbol or its
// placeholder, the labels and the junctions, fitted to all but the junctions.
ConvertResult draw_kicad_sch_page(KicadSchItems items, const DrawnSymbols& drawn, PageSink& sink) {
  const SchematicSymbolStyle box{.id = "kicad-sch-modern-symbol-",
                                 .hx = 3,
                                 .hy = 2,
                                 .outline = schematic_stroke("#111827", 0.3, LineCap::Butt, LineJoin::Round),
                                 .kind = "kicad_schematic_symbol",
                                 .name = {"kicad-sch-modern-ref-", 0, 1.3, "kicad_schematic_text"},
                                 .value = {"kicad-sch-modern-value-", 1.4, 1.0, "kicad_schematic_text"}};
  // Everything that should decide the scale is added before begin_schematic_scene, which takes the
  // extent; the items are placed on the page afterwards.
  SchematicExtent extent;
  extent.add_all(items.segments);
  for (std::size_t i = 0; i < items.symbols.size(); ++i) {
    if (!drawn[i]) {
      // Measured with the same style that later draws the placeholder, so a change to the box
      // keeps fitting and drawing in step.
      extent.add_box(items.symbols[i].x, items.symbols[i].y, box.hx, box.hy);
      continue;
    }
    for (const auto& shape : drawn[i]->shapes) {
      // Counts the points alone; the width of the stroke is not added.
      for (const auto& [x, y] : shape.points) extent.add(x, y);
    }
    for (const auto& text : drawn[i]->texts) add_text_reach(extent, text);
  }
  extent.add_all(items.labels);
  LQ_ASSIGN_OR_RETURN(
      SchematicScene scene,
      begin_schematic_scene(extent, {"KiCad schematic", "kicad_sch", "KiCad schematic",
                                     "KiCad 6+ symbols and wires are rendered as a bounded approximation; embedded "
                                     "libraries and external resources are not evaluated",
                                     10.0}));
  // Allows three nodes per symbol, enough for a placeholder's box and two texts. A drawn symbol
  // may need more, and the vector then grows.
  scene.page.nodes.reserve(items.segments.size() + items.symbols.size() * 3 + items.labels.size() +
                           items.junctions.size());
  const SchematicLineStyle wire{"kicad-sch-modern-wire-",
                                schematic_stroke("#2563eb", 0.35, LineCap::Round, LineJoin::Round),
                                "kicad_schematic_wire"};
  // Shares the id prefix and the kind with wires. Ids stay distinct because both are numbered by
  // their place in the one segment list.
  const SchematicLineStyle bus{wire.id, schematic_stroke("#b45309", 0.35, LineCap::Round, LineJoin::Round), wire.kind};
  for (std::size_t i = 0; i < items.segments.size(); ++i) {
    scene.add_line(i, items.segments[i], items.segments[i].is_bus ? bus : wire);
  }
  for (std::size_t i = 0; i < items.symbols.size(); ++i) {
    if (drawn[i]) {
      add_drawn_symbol(scene, i, *drawn[i]);
    } else {
      scene.add_symbol(i, items.symbols[i], box);
    }
  }
  scene.add_labels(items.labels, {"kicad-sch-modern-label-", "kicad_schematic_text"});
  scene.add_junctions(items.junctions, {"kicad-sch-modern-junction-", 0.7, no_stroke(), "kicad_schematic_junction"});
  return emit_schematic_page(std::move(scene.page), std::move(items.warnings), sink);
}

// A KiCad paper name's width and height in millimetres, landscape; nothing for a name
// KiCad does not know.
std::optional<std::pair<double, double>> kicad_paper_size(std::string_view name) {
  struct Paper {
    std::string_view name;
    double width, height;
  };
  // Names are matched exactly, including case. No entry is taller than wide, so swapping the two
  // numbers gives the portrait sheet.
  static constexpr Paper kPapers[] = {{"A5", 210, 148},          {"A4", 297, 210},           {"A3", 420, 297},
                                      {"A2", 594, 420},          {"A1", 841, 594},           {"A0", 1189, 841},
                                      {"A", 279.4, 215.9},       {"B", 431.8, 279.4},        {"C", 558.8, 431.8},
                                      {"D", 863.6, 558.8},       {"E", 1117.6, 863.6},       {"USLetter", 279.4, 215.9},
                                      {"USLegal", 355.6, 215.9}, {"USLedger", 431.8, 279.4}, {"GERBER", 812.8, 812.8}};
  for (const Paper& paper : kPapers) {
    if (paper.name == name) return std::pair<double, double>(paper.width, paper.height);
  }
  return std::nullopt;
}

// The sheet's paper: a named size, turned upright by "portrait", or "User" with its width
// and height; A4 landscape when the file gives none or one that cannot be used.
std::pair<double, double> kicad_sheet_size(const SexprTree& tree, SexprIndex root) {
  const SexprIndex paper = sexpr_find_child(tree, root, "paper");
  // Without a paper entry the index is kSexprNone, the lookup gives nothing, and the default size
  // is returned.
  const std::optional<SexprText> name = sexpr_arg_text(tree, paper, 0);
  std::pair<double, double> size{297, 210};
  if (!name) return size;
  if (*name == "User") {
    const std::optional<double> w = sexpr_arg_number(tree, paper, 1), h = sexpr_arg_number(tree, paper, 2);
    // Each side must lie between 10 and 10000 mm. (paper "User" 5 200) fails that and leaves 297
    // by 210. "portrait" is not looked at for this kind.
    if (w && h && *w >= 10 && *h >= 10 && *w <= 10000 && *h <= 10000) size = {*w, *h};
    return size;
  }
  // An unknown name keeps the A4 size, and "portrait" still turns it, into 210 by 297.
  if (const auto named = kicad_paper_size(name->view())) size = *named;
  const std::optional<SexprText> orientation = sexpr_arg_text(tree, paper, 1);
  if (orientation && *orientation == "portrait") std::swap(size.first, size.second);
  return size;
}

// A schematic with no items is its empty sheet: the page in the paper's size and
// proportions, the frame KiCad draws 10 mm inside the edge, and the title, if any, in the
// lower right corner.
ConvertResult draw_empty_kicad_sheet(const SexprTree& tree, SexprIndex root, PageSink& sink) {
  const auto [width, height] = kicad_sheet_size(tree, root);
  // Points per millimetre, about 2.835: an A4 sheet of 297 by 210 mm becomes about 841.9 by 595.3
  // points.
  const double s = 72 / 25.4;
  Page page = new_page(1, "kicad_sch", width * s, height * s);
  page.title = "KiCad schematic";
  page.description = "An empty KiCad schematic sheet";
  // Lets the frame and title be given in millimetres; it scales without turning or shifting.
  const Transform transform{s, 0, 0, s, 0, 0};
  // On A4 landscape the corners are (10, 10) and (287, 200).
  page.nodes.emplace_back(schematic_polyline(
      "kicad-sch-modern-frame", {{10, 10}, {width - 10, 10}, {width - 10, height - 10}, {10, height - 10}}, true,
      schematic_stroke("#991b1b", 0.15, LineCap::Butt, LineJoin::Miter), "kicad_schematic_frame", transform));
  // A missing title_block gives kSexprNone, which the next lookup turns into no title.
  const SexprIndex title_block = sexpr_find_child(tree, root, "title_block");
  if (const std::optional<SexprText> title = sexpr_child_value(tree, title_block, "title")) {
    // The count shows whether a text node was really added. Without the check, the last node could
    // be the frame's path, and std::get would throw on it.
    const std::size_t before = page.nodes.size();
    // Lies 2 mm inside the frame's lower right corner, at (285, 198) on A4 landscape.
    push_schematic_text(page, "kicad-sch-modern-title", title->view(), transform, width - 12, height - 12, 2.0,
                        "kicad_schematic_text", true);
    // Anchored at its end, a long title runs to the left, into the sheet, instead of off the page.
    if (page.nodes.size() > before) std::get<TextNode>(page.nodes.back().v).anchor = TextAnchor::End;
  }
  return emit_schematic_page(std::move(page), {"KiCad schematic has no items; its empty sheet is drawn"}, sink);
}

}  // namespace

ConvertResult convert_kicad_sch_text(std::string_view text, PageSink& sink) {
  if (const std::optional<std::string> fault = utf8_error_text(text)) {
    return ConvertError::invalid("KiCad schematic must be UTF-8/ASCII: " + *fault);
  }
  // The tree borrows the text, so the caller's buffer must stay alive until the page has been
  // emitted.
  LQ_ASSIGN_OR_RETURN(const SexprTree tree, parse_kicad_sexpr(text));
  SexprIndex root = kSexprNone;
  // Node 0 stands for the whole text, so the schematic is looked for among the top-level lists.
  // The first kicad_sch list is used and others are ignored.
  for_each_sexpr_child(tree, 0, [&](SexprIndex c) {
    if (root != kSexprNone) return;
    const std::optional<SexprText> head = sexpr_head_text(tree, c);
    if (head && *head == "kicad_sch") root = c;
  });
  if (root == kSexprNone) return ConvertError::invalid("KiCad schematic root is missing");
  KicadSchItems items;
  LQ_TRY(walk_kicad_sch_items(tree, root, items));
  // Junctions alone do not count as content; such a file gets the empty sheet too.
  if (items.symbols.empty() && items.segments.empty() && items.labels.empty()) {
    return draw_empty_kicad_sheet(tree, root, sink);
  }
  // Must run before the items are moved into the drawing call, as it reads the symbols and adds to
  // the text count.
  LQ_ASSIGN_OR_RETURN(const DrawnSymbols drawn, draw_from_library(tree, root, items));
  // Each empty slot is an instance that will be drawn as a box, whether its definition was not
  // found or could not be drawn.
  const auto boxes = std::count(drawn.begin(), drawn.end(), std::nullopt);
  items.warnings.emplace_back("pin connectivity, images, 3D models and ERC/DRC metadata were omitted");
  if (boxes > 0) {
    items.warnings.push_back(std::to_string(boxes) +
                             " KiCad symbols without an embedded library definition are drawn as boxes");
  }
  return draw_kicad_sch_page(std::move(items), drawn, sink);
}

// File and in-memory conversion meet in the callback and behave alike from there on. 134217728
// bytes are 128 MiB.
ConvertResult convert_kicad_sch_file(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  return convert_schematic_file(input_path, options.max_input_bytes, 134217728, "KiCad schematic input",
                                [&](std::string_view text) { return convert_kicad_sch_text(text, sink); });
}

}  // namespace lq
