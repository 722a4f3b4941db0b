// The DXF page: visibility by layer, the bounds of what is drawn (through nested blocks,
// under the same transforms and expansion budget as the drawing), the fit onto one page and
// one group per layer in layer-name order.
#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

#include "cad/dxf/dxf_reader.hpp"
#include "cad/dxf/dxf_render.hpp"

namespace lq {

namespace {

using namespace dxf;

constexpr std::string_view kDxfNoBoundsWarning =
    "DXF document contains no valid 2D visible bounds; using default viewport";

// Both axes start inverted, so the first accepted value becomes minimum and maximum at once. The
// axes are tested separately: a point with an unusable y still widens x.
struct DrawingBounds {
  double min_x = INFINITY, min_y = INFINITY, max_x = -INFINITY, max_y = -INFINITY;

  // A coordinate widens its axis only when finite and within the coordinate range.
  void add(const Transform& t, double x, double y) {
    const double px = t[0] * x + t[2] * y + t[4], py = t[1] * x + t[3] * y + t[5];
    if (std::isfinite(px) && std::fabs(px) <= kDxfMaxCoordinate)
      min_x = std::min(min_x, px), max_x = std::max(max_x, px);
    if (std::isfinite(py) && std::fabs(py) <= kDxfMaxCoordinate)
      min_y = std::min(min_y, py), max_y = std::max(max_y, py);
  }
  // All four corners are mapped because under a turned block any of them can become the extreme
  // one.
  void add_box(const Transform& t, double x0, double y0, double x1, double y1) {
    add(t, x0, y0), add(t, x1, y0), add(t, x1, y1), add(t, x0, y1);
  }
  // An axis that accepted no value still holds its infinities and fails here.
  bool valid() const {
    return std::isfinite(min_x) && std::isfinite(min_y) && std::isfinite(max_x) && std::isfinite(max_y) &&
           min_x <= max_x && min_y <= max_y;
  }
};

// The measuring twin of the entity drawing: it follows the same block expansion and adds points
// instead of nodes. A change to how a kind is drawn usually needs the matching change here, or the
// page is fitted to something else.
struct BoundsWalk {
  const DxfLookup& lookup;
  DrawingBounds& bounds;
  ExpandingBlocks& expanding;
  ExpansionBudget& budget;

  // The name stays on the stack while the children are walked, which lets entity() refuse a block
  // that contains itself, directly or through others.
  void block(const DxfBlock& b, const Transform& t, int depth) {
    expanding.push_back(b.name);
    for (const DxfEntity& child : b.entities) {
      // A refused child ends this block only; the break still reaches the pop, so the stack stays
      // balanced for the caller.
      if (!budget.take(expansion_cost(child))) break;
      entity(child, t, depth + 1);
    }
    expanding.pop_back();
  }

  void entity(const DxfEntity& entity, const Transform& t, int depth) {
    std::visit(
        [&](const auto& e) {
          using E = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<E, DxfLine>) {
            bounds.add(t, e.x1, e.y1), bounds.add(t, e.x2, e.y2);
          } else if constexpr (std::is_same_v<E, DxfPointEntity>) {
            bounds.add(t, e.x, e.y);
          } else if constexpr (std::is_same_v<E, DxfCircle>) {
            bounds.add_box(t, e.cx - e.radius, e.cy - e.radius, e.cx + e.radius, e.cy + e.radius);
          } else if constexpr (std::is_same_v<E, DxfArc>) {
            arc(e, t);
          } else if constexpr (std::is_same_v<E, DxfEllipse>) {
            ellipse(e, t);
          } else if constexpr (std::is_same_v<E, DxfPolyline>) {
            for (const DxfVertex& v : e.vertices) bounds.add(t, v.x, v.y);
          } else if constexpr (std::is_same_v<E, DxfSpline>) {
            // The spline is drawn as straight lines through its control points, so these bound it
            // exactly.
            for (const DxfPoint& p : e.control_points) bounds.add(t, p.x, p.y);
          } else if constexpr (std::is_same_v<E, DxfSolid> || std::is_same_v<E, DxfFace3D>) {
            for (const DxfPoint& p : e.corners) bounds.add(t, p.x, p.y);
          } else if constexpr (std::is_same_v<E, DxfText> || std::is_same_v<E, DxfMText>) {
            const DxfTextBoxCorner c = text_box_corner(e);
            // For a text at (10, 10), height 2, anchored at its end and middle, the corner is (-2,
            // -0.5) heights, so the box runs from (6, 9) to (10, 11).
            const double x0 = e.x + c.left * e.height, y0 = e.y + c.bottom * e.height;
            bounds.add(t, x0, y0), bounds.add(t, x0 + 2 * e.height, y0 + e.height);
          } else if constexpr (std::is_same_v<E, DxfInsert>) {
            if (depth >= kDxfBlockDepthLimit || is_expanding(expanding, e.block_name)) return;
            if (const DxfBlock* b = find_dxf_block(lookup, e.block_name)) block(*b, insert_transform(*b, e, t), depth);
          } else if constexpr (std::is_same_v<E, DxfDimension>) {
            bounds.add(t, e.x, e.y);
            const DxfBlock* b = depth >= kDxfBlockDepthLimit || !e.block_name || is_expanding(expanding, *e.block_name)
                                    ? nullptr
                                    : find_dxf_block(lookup, *e.block_name);
            // An empty block counts as a missing one, as in the drawing, and the definition points
            // take over.
            if (b != nullptr && !b->entities.empty()) {
              // The transform passes through unchanged: a dimension's block has no insertion
              // point, scale or rotation of its own to apply.
              block(*b, t, depth);
              return;
            }
            // Drawn from its definition points: they bound it too.
            if (e.type == 0 || e.type == 1) bounds.add(t, e.p13.x, e.p13.y), bounds.add(t, e.p14.x, e.p14.y);
            if (e.type == 3 || e.type == 4) bounds.add(t, e.p15.x, e.p15.y);
            if (e.type == 6) bounds.add(t, e.p13.x, e.p13.y), bounds.add(t, e.p14.x, e.p14.y);
            if (const auto a = dxf_angular_dimension(e)) {
              DxfArc drawn;
              drawn.cx = a->centre.x, drawn.cy = a->centre.y, drawn.radius = a->radius;
              drawn.start_angle = a->start, drawn.end_angle = a->start + a->sweep;
              arc(drawn, t);
              // The second point of each extension line is an end of the arc, which arc() has
              // already added.
              for (const auto& line : a->extension)
                if (line) bounds.add(t, line->first.x, line->first.y);
            }
            if (dxf_dimension_text_at_point(e)) bounds.add(t, e.text_point->x, e.text_point->y);
          } else if constexpr (std::is_same_v<E, DxfLeader>) {
            for (const DxfPoint& p : e.points) bounds.add(t, p.x, p.y);
          }
        },
        entity.v);
  }

  // Only the drawn part of an ellipse: its end points and points along it, close enough
  // that the box misses the curve by well under a line width.
  void ellipse(const DxfEllipse& e, const Transform& t) {
    // Over a full turn a step is 5.6 degrees, so an extreme lying midway between two samples is
    // missed by about 0.12 % of the half extent.
    constexpr int kSteps = 64;
    const auto [start, sweep] = dxf_ellipse_sweep(e);
    for (int i = 0; i <= kSteps; ++i) {
      const DxfPoint p = dxf_ellipse_point(e, start + sweep * i / kSteps);
      bounds.add(t, p.x, p.y);
    }
  }

  // In the arc's own frame the extremes lie at its two ends or where it crosses an axis direction,
  // so only those points are added.
  void arc(const DxfArc& e, const Transform& t) {
    const double a0 = e.start_angle * std::numbers::pi / 180, a1 = e.end_angle * std::numbers::pi / 180;
    bounds.add(t, e.cx + e.radius * std::cos(a0), e.cy + e.radius * std::sin(a0));
    bounds.add(t, e.cx + e.radius * std::cos(a1), e.cy + e.radius * std::sin(a1));
    // From 350 to 10 degrees the remainder is -340, which becomes a sweep of 20. Equal angles, or
    // 0 to 360, leave 0 and become a full turn.
    double sweep = std::fmod(e.end_angle - e.start_angle, 360.0);
    if (!(sweep > 0)) sweep += 360;
    for (const double q : {0.0, 90.0, 180.0, 270.0}) {
      // The distance from the start going counter-clockwise: for the arc from 350 to 10, direction
      // 0 is 10 away and inside the sweep of 20, direction 90 is 100 away and outside.
      double off = std::fmod(q - e.start_angle, 360.0);
      if (off < 0) off += 360;
      if (off <= sweep) {
        const double r = q * std::numbers::pi / 180;
        bounds.add(t, e.cx + e.radius * std::cos(r), e.cy + e.radius * std::sin(r));
      }
    }
  }
};

// A layer the drawing does not define counts as visible.
bool layer_visible(const DxfLookup& lookup, const std::string& name) {
  const DxfLayer* layer = find_dxf_layer(lookup, name);
  return layer == nullptr || (!layer->off && !layer->frozen);
}

// Works for each kind because they all derive from DxfEntityStyle. The reference points into the
// entity, so it lives only as long as that does.
const std::string& entity_layer(const DxfEntity& e) {
  return std::visit([](const auto& k) -> const std::string& { return k.layer; }, e.v);
}

std::string layer_group_id(std::string_view name) {
  std::string id = "layer-";
  // One '_' per character that is not an ASCII letter, digit, '-' or '_' (a UTF-8 sequence
  // counts as one character).
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    // The lead byte of the sequence has already given its '_'. The name "A/é" becomes "layer-A__".
    if ((c & 0xC0) == 0x80) continue;
    const bool keep =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    id += keep ? static_cast<char>(c) : '_';
  }
  return id;
}

}  // namespace

// Runs in two passes, since the scale needs the extent of everything visible before the first node
// can be placed. The first pass also sorts the entities by layer, keeping their order in the
// drawing within each one.
Page build_dxf_page(const DxfDrawing& drawing, Warnings& warnings) {
  std::map<std::string, std::vector<const DxfEntity*>> groups;  // std::map orders names by bytes
  const DxfLookup lookup(drawing);
  DrawingBounds bounds;
  ExpandingBlocks expanding;
  // Measuring and drawing each get a budget of their own, so the first pass does not use up what
  // the second needs.
  ExpansionBudget bounds_budget;
  BoundsWalk walk{lookup, bounds, expanding, bounds_budget};
  std::unordered_map<std::string, bool> visible;  // one lookup per distinct layer name
  for (const DxfEntity& e : drawing.entities) {
    const std::string& layer = entity_layer(e);
    auto [it, fresh] = visible.try_emplace(layer, false);
    if (fresh) it->second = layer_visible(lookup, layer);
    if (!it->second) continue;
    // Visibility is settled by the layer of the top-level entity; the walk into a block does not
    // ask again for its children.
    walk.entity(e, kIdentity, 0);
    groups[layer].push_back(&e);
  }
  if (!bounds.valid()) {
    bounds = {0, 0, 800, 600};
    warnings.emplace_back(kDxfNoBoundsWarning);
  }
  // The extent fills the page: its larger side plus a margin of 5 % of it on each side is
  // 1200 points, however small or large the drawing is (a symbol of a few units is drawn as
  // large as a sheet). A drawing without extent (one point) is given one unit.
  const double w = std::max(bounds.max_x - bounds.min_x, 0.0);
  const double h = std::max(bounds.max_y - bounds.min_y, 0.0);
  double span = std::max(w, h);
  if (!(span > 0)) span = 1;
  const double m = 0.05 * span;
  const double page_w = std::max(w, span * 1e-6) + 2 * m, page_h = std::max(h, span * 1e-6) + 2 * m;
  double s = 1200.0 / std::max(page_w, page_h);
  // With the scale held at 0.001, a page side above 1200000 units comes out longer than 1200
  // points.
  if (!std::isfinite(s) || s < 0.001) s = 0.001;
  Page page = new_page(1, "dxf", std::max(page_w * s, 400.0), std::max(page_h * s, 400.0));
  page.title = "CAD Drawing";
  // Page y runs down, so the view is tied to the smallest x and the largest y: that corner lands
  // one margin in from the top left.
  const PageView view{s, m, bounds.min_x, bounds.max_y};
  ExpansionBudget draw_budget;
  for (const auto& [name, entities] : groups) {
    const DxfLayer* found = find_dxf_layer(lookup, name);
    const DxfLayer layer = found != nullptr ? *found : default_dxf_layer();
    GroupNode group;
    for (const DxfEntity* e : entities) {
      ExpandingBlocks names;
      // The block stack is new for each top-level entity, while the budget is shared by all
      // layers. Nodes go straight into this group.
      RenderContext ctx{lookup, drawing, layer, view, kIdentity, s, group.nodes, names, 0, draw_budget};
      render_dxf_entity(*e, ctx);
    }
    // A layer whose entities drew nothing leaves no empty group on the page.
    if (group.nodes.empty()) continue;
    group.id = layer_group_id(name);
    group.meta.semantic_role = "cad:layer:" + name;
    page.nodes.emplace_back(std::move(group));
  }
  if (bounds_budget.exhausted || draw_budget.exhausted) warnings.emplace_back(kDxfBlockBudgetNotice);
  return page;
}

namespace {

// A read error is returned before anything reaches the sink; the warnings are returned only once
// the sink has taken the page.
ConvertResult emit_dxf_drawing(Result<DxfDrawing> drawing, PageSink& sink) {
  if (!drawing) return std::move(drawing).error();
  Warnings warnings;
  Page page = build_dxf_page(*drawing, warnings);
  if (Status s = sink.emit_page(std::move(page)); !s) return std::move(s).error();
  return warnings;
}

}  // namespace

ConvertResult render_dxf_text(std::string_view text, PageSink& sink) {
  DxfPairReader reader(text);
  return emit_dxf_drawing(read_dxf_sections(reader), sink);
}

ConvertResult render_dxf_ascii(InputFile file, PageSink& sink) {
  // The lambda ends the reader's life before the file is replaced below, as the reader keeps a
  // pointer to it.
  Result<DxfDrawing> drawing = [&] {
    DxfPairReader reader(file);
    return read_dxf_sections(reader);
  }();
  file = InputFile();  // closed before the page is built
  return emit_dxf_drawing(std::move(drawing), sink);
}

}  // namespace lq
