// The sh operator: a named shading painted over everything the clip in force leaves
// visible. Axial and radial shadings become one page-sized path filled with an SVG
// gradient of 33 sampled stops (two more emulate a missing Extend); a radial shading whose
// circles do not nest, which no SVG gradient can show, is sampled as a field of small
// rectangles; function-based and mesh shadings become flat-coloured cells.
//
// Only the radial field's cell limit and the mesh reader's errors fail the page; every
// other problem is a page warning, and nothing is drawn for that shading.
#include <algorithm>
#include <cmath>

#include "base/text_utf8.hpp"
#include "pdf/internal.hpp"
#include "pdf/shadings/mesh_shading.hpp"
#include "pdf/shadings/pattern_geometry.hpp"
#include "pdf/shadings/shading_cells.hpp"

namespace lq::pdf {

namespace {

constexpr int kGradientIntervals = 32;  // 33 stops at t = k / 32
constexpr double kSingularDeterminant = 1e-15;
// The 10 x 5 seeds, each cut into at most 32 x 32 cells, give up to 51,200 cells. A finer grid or
// a greater depth brings the field closer to kMaxRadialFieldCells.
constexpr int kRadialSeedColumns = 10;
constexpr int kRadialSeedRows = 5;

// Role, page and counter are joined by hyphens, so "pdf-clip", 3 and 7 give "pdf-clip-3-7".
// Uniqueness rests on the caller passing a counter value not yet used for that role on the page.
std::string page_counter_id(std::string_view role, std::uint64_t page, std::uint64_t counter) {
  std::string id(role);
  id += '-';
  id += std::to_string(page);
  id += '-';
  id += std::to_string(counter);
  return id;
}

// What every shading node of one sh shares.
struct ShadingCall {
  PdfRenderContext& ctx;
  // Only for text: the resource lookup uses the raw name, since a lossy conversion can make
  // different names equal.
  std::string name;  // as UTF-8 for messages and source ids
  Matrix m;          // user space to page space
  std::string source_id() const { return "page:" + std::to_string(ctx.page->number) + ":shading:" + name; }
  void warn(std::string text) const { add_warning(*ctx.page, std::move(text)); }
  void set_meta(NodeMeta& meta, std::string_view kind) const {
    meta.kind = std::string(kind);
    meta.source_id = source_id();
    meta.blend_mode = ctx.gs.blend_mode;
    meta.mask_id = ctx.gs.soft_mask_id.value_or(std::string());
    meta.alpha_is_shape = ctx.gs.alpha_is_shape;
  }
  // The clip is a parameter because function shadings pass the one narrowed by their BBox, while
  // mesh shadings pass the clip in force. The counter points into the context's mesh budget, so
  // numbering carries on between shadings.
  ShadingCellContext cell_context(std::string prefix, const std::optional<std::string>& clip) const {
    ShadingCellContext c;
    c.transform = m;
    c.blend_mode = ctx.gs.blend_mode;
    c.mask_id = ctx.gs.soft_mask_id.value_or(std::string());
    c.alpha_is_shape = ctx.gs.alpha_is_shape;
    c.clip_id = clip;
    c.page_number = ctx.page->number;
    c.id_prefix = std::move(prefix);
    c.shading_name = name;
    c.cell_counter = ctx.mesh_budget.get();
    return c;
  }
};

// The shading's BBox as a clip in user space under the clip in force (BBox of exactly four
// numbers), or the clip in force.
std::optional<std::string> bbox_clip(const ShadingCall& call, const PdfObject& dict) {
  // Adds a clip to the page as a side effect, so callers run it once per shading and after the
  // checks that should leave no clip behind. A BBox of [10 20 110 70] becomes a 100 x 50 rectangle
  // at (10, 20), still in user space, with call.m as its transform.
  PdfRenderContext& ctx = call.ctx;
  const PdfObject bbox_object = dict.get("BBox");
  const std::vector<double> bbox = pdf_number_array(bbox_object);
  if (!bbox_object.is_array() || bbox.size() != 4) return ctx.gs.clip_id;
  ++ctx.clip_count;
  ClipPath clip;
  clip.id = page_counter_id("pdf-clip", ctx.page->number, ctx.clip_count);
  clip.d = rect_path_data(bbox[0], bbox[1], bbox[2] - bbox[0], bbox[3] - bbox[1]);
  clip.transform = call.m;
  clip.fill_rule = "nonzero";
  // The parent link keeps the clip in force effective; without it the BBox would replace that clip
  // instead of narrowing it.
  clip.parent_id = ctx.gs.clip_id;
  // The id is copied first because the clip is moved into the page on the next line.
  std::string id = clip.id;
  ctx.page->clips.push_back(std::move(clip));
  return id;
}

// An empty result stands for a missing entry, a wrong type and a wrong length alike; callers turn
// it into a warning (Coords) or a default (Domain, Matrix).
std::vector<double> exact_numbers(const PdfObject& value, std::size_t count) {
  if (!value.is_array()) return {};
  std::vector<double> numbers = pdf_number_array(value);
  if (numbers.size() != count) return {};
  return numbers;
}

// Cells of one kind drawn on the page so far (shared by every nested content of the page).
// Numbering the cells of each shading from 1 would give two shadings on one page equal
// ids, so each shading continues the page's count.
std::uint64_t& page_cell_count(PdfRenderContext& ctx, const std::string& kind) {
  // The slot is type-erased, so a key must hold a std::uint64_t wherever it is used, or the cast
  // below is undefined. The returned reference points at the shared counter itself, not at the map
  // entry, so later insertions into the map do not disturb it.
  std::shared_ptr<void>& slot = ctx.resource_cache->other[kind];
  if (!slot) slot = std::make_shared<std::uint64_t>(0);
  return *static_cast<std::uint64_t*>(slot.get());
}

// Leaves the caller's nodes moved from. The node count rises by the same amount as the page's
// list, as later gradient ids are drawn from that count.
void append_nodes(PdfRenderContext& ctx, std::vector<Node>& nodes) {
  ctx.content_node_count += nodes.size();
  auto& out = ctx.page->nodes;
  reserve_more_nodes(out, nodes.size());
  for (Node& node : nodes) out.push_back(std::move(node));
}

// Stops are sampled before any node or clip is made, so a shading with bad coordinates or a
// failing function leaves only its warning on the page.
Status render_axial_or_radial(const ShadingCall& call, const PdfObject& dict, std::int64_t type) {
  PdfRenderContext& ctx = call.ctx;
  const std::vector<double> coords = exact_numbers(dict.get("Coords"), type == 2 ? 4 : 6);
  if (coords.empty()) {
    call.warn("PDF shading " + call.name + " has invalid /Coords");
    return ok_status();
  }
  const PdfObject function = dict.get("Function");
  if (function.is_null()) {
    call.warn("PDF shading " + call.name + " has no /Function");
    return ok_status();
  }
  std::vector<double> domain = exact_numbers(dict.get("Domain"), 2);
  if (domain.empty()) domain = default_unit_domain();
  const PdfObject space_object = dict.get("ColorSpace");
  // A missing ColorSpace is passed on as a null pointer; otherwise the pointer refers to the local
  // above, which must outlive the calls that use it.
  const PdfObject* space = dict.has_key("ColorSpace") ? &space_object : nullptr;
  const ExtendFlags extend = read_extend_flags(dict.get("Extend"));

  const PdfFunctionPtr record = load_pdf_function(*ctx.document, function);
  auto stops = sample_gradient_stops(*ctx.document, *record, domain[0], domain[1], space, ctx.gs.fill_alpha);
  if (!stops) {
    call.warn("PDF shading " + call.name + " uses an unsupported function");
    return ok_status();
  }
  // Extend is applied in the shading's own direction, before radial_gradient_paint may turn the
  // stops; done afterwards, start and end would be swapped for shadings that run from the larger
  // circle.
  apply_gradient_extend(*stops, extend, std::nullopt, 0);

  Paint paint;
  if (type == 2) {
    auto vector = axial_gradient_vector(call.m, coords[0], coords[1], coords[2], coords[3]);
    // A linear gradient gets its end points already mapped to page space, unlike the radial one,
    // which keeps its own coordinates and carries call.m as a transform.
    const std::array<double, 4> ends = vector ? *vector : transform_axis_endpoints(call.m, coords);
    paint = PaintLinearGradient{ends[0], ends[1], ends[2], ends[3], std::move(*stops)};
  } else {
    const RadialCircles circles = read_radial_circles(coords);
    if (!circles.nested) {
      // The field evaluates the function per sample, so the stops are not used here; sampling them
      // has already turned away a function that fails at one of the 33 points.
      return render_noncontained_radial_shading(ctx, circles.coords, *record, {domain[0], domain[1]}, space, extend,
                                                call.m, call.name);
    }
    paint = radial_gradient_paint(circles, std::move(*stops), call.m);
  }

  std::optional<std::string> clip = bbox_clip(call, dict);
  // Raised before the id is built, so each gradient on the page gets a number of its own.
  ++ctx.content_node_count;
  PathNode node;
  node.id = page_counter_id("pdf-shading", ctx.page->number, ctx.content_node_count);
  // The path covers the whole page because the operator has no shape of its own; the clip alone
  // limits what is painted.
  node.d = rect_path_data(0, 0, ctx.page->width, ctx.page->height);
  node.fill = std::move(paint);
  node.clip_id = std::move(clip);
  call.set_meta(node.meta, "gradient");
  ctx.page->nodes.push_back(Node(std::move(node)));
  return ok_status();
}

Status render_function_shading(const ShadingCall& call, const PdfObject& dict) {
  PdfRenderContext& ctx = call.ctx;
  const PdfObject function = dict.get("Function");
  if (function.is_null()) {
    call.warn("PDF function shading " + call.name + " has no /Function");
    return ok_status();
  }
  const std::vector<double> d = exact_numbers(dict.get("Domain"), 4);
  // The array order is x0 x1 y0 y1, the same as the fields of DomainRect: [0 2 0 1] spans 0 to 2
  // across and 0 to 1 up. Without four numbers the unit square is used.
  const DomainRect domain = d.empty() ? DomainRect{} : DomainRect{d[0], d[1], d[2], d[3]};
  const PdfObject matrix_object = dict.get("Matrix");
  const std::vector<double> mv = exact_numbers(matrix_object, 6);
  const Matrix matrix = mv.empty() ? kIdentityMatrix : Matrix{mv[0], mv[1], mv[2], mv[3], mv[4], mv[5]};
  const PdfObject space_object = dict.get("ColorSpace");
  const PdfObject* space = dict.has_key("ColorSpace") ? &space_object : nullptr;
  // The clip stays on the page even when the cells fail.
  std::optional<std::string> clip = bbox_clip(call, dict);
  const ShadingCellContext context = call.cell_context("pdf-function-cell", clip);
  std::uint64_t& drawn = page_cell_count(ctx, "function-shading-cells");
  // The shading's Matrix takes the domain to user space and call.m takes that to the page, so
  // their order in concat_matrix matters. Cells go straight into the page's nodes, and a failure
  // appends none, which is why both counters can stay as they are on that path.
  auto cells = emit_function_shading_cells(*ctx.document, function, domain, concat_matrix(call.m, matrix), space,
                                           ctx.gs.fill_alpha, context, ctx.page->nodes, drawn + 1);
  if (!cells) {
    call.warn("PDF function shading " + call.name + " uses an unsupported function");
    return ok_status();
  }
  if (cells->truncated) {
    call.warn("PDF function shading " + call.name +
              " is too fine-grained to render exactly; showing a lower-resolution approximation");
  }
  // The next shading numbers its cells from here: after one with 40 cells, the following one
  // starts at 41. A truncated shading counts too, since its cells stay on the page.
  drawn += cells->count;
  ctx.content_node_count += cells->count;
  return ok_status();
}

Status render_mesh_shading(const ShadingCall& call, const PdfObject& shading, const PdfObject& dict,
                           std::int64_t type) {
  PdfRenderContext& ctx = call.ctx;
  // A reader error leaves the function here and reaches the caller as a failed status, while an
  // empty result means there is nothing to draw and the page goes on.
  LQ_ASSIGN_OR_RETURN(std::optional<MeshShading> mesh,
                      load_mesh_shading(ctx.document, shading, dict, static_cast<int>(type), ctx.content_limit,
                                        *ctx.mesh_budget, call.name, *ctx.page));
  if (!mesh) return ok_status();
  std::vector<Node> nodes =
      emit_mesh_cells(ctx.document, *mesh, ctx.gs.fill_alpha, call.cell_context("pdf-mesh", ctx.gs.clip_id));
  append_nodes(ctx, nodes);
  return ok_status();
}

}  // namespace

ExtendFlags read_extend_flags(const PdfObject& extend) {
  ExtendFlags flags;
  if (!extend.is_array()) return flags;
  // The size tests come first so that a short array reads as false rather than being indexed past
  // its end.
  flags.start = extend.size() > 0 && extend.at(0).as_bool().value_or(false);
  flags.end = extend.size() > 1 && extend.at(1).as_bool().value_or(false);
  return flags;
}

std::array<double, 4> transform_axis_endpoints(const Matrix& m, std::span<const double> axis) {
  // With six numbers a radius sits at index 2, so the second centre starts at 3 instead of 2. The
  // span must hold at least four numbers.
  const double x0 = axis[0], y0 = axis[1], x1 = axis[axis.size() == 6 ? 3 : 2], y1 = axis[axis.size() == 6 ? 4 : 3];
  return {m[0] * x0 + m[2] * y0 + m[4], m[1] * x0 + m[3] * y0 + m[5], m[0] * x1 + m[2] * y1 + m[4],
          m[1] * x1 + m[3] * y1 + m[5]};
}

RadialCircles read_radial_circles(std::span<const double> coords) {
  RadialCircles c;
  std::copy_n(coords.begin(), 6, c.coords.begin());
  // NaN needs its own test, because std::max(NaN, 0.0) returns NaN, which would then spoil the
  // nesting comparison.
  for (std::size_t i : {2u, 5u}) c.coords[i] = std::isnan(c.coords[i]) ? 0 : std::max(c.coords[i], 0.0);
  const double r0 = c.coords[2], r1 = c.coords[5];
  const double d = std::hypot(c.coords[3] - c.coords[0], c.coords[4] - c.coords[1]);
  // The smaller circle fits when its far edge stays inside the larger one. Radii 1 and 5 with
  // centres 3 apart give 4 <= 5 and nest; 4.5 apart they give 5.5 and do not.
  c.nested = std::min(r0, r1) + d <= std::max(r0, r1) + kNestingTolerance;
  return c;
}

PaintRadialGradient radial_gradient_paint(const RadialCircles& circles, std::vector<GradientStop> stops,
                                          const Matrix& transform) {
  const auto& c = circles.coords;
  // SVG draws from the focal circle out to the end circle: the smaller circle is the focal
  // one, and a shading that runs from the larger to the smaller one has its stops turned.
  const bool reversed = c[2] > c[5];
  if (reversed) {
    // Mirroring turns an offset of 0.25 into 0.75 and leaves the list descending; reversing it
    // afterwards restores the ascending order that SVG expects.
    for (GradientStop& stop : stops) stop.offset = 1 - stop.offset;
    reverse_gradient_stops(stops);
  }
  // Each circle takes three consecutive entries, so these are the positions of its x, with y and
  // the radius following.
  const std::size_t focal = reversed ? 3 : 0, outer = reversed ? 0 : 3;
  PaintRadialGradient radial;
  radial.fx = c[focal];
  radial.fy = c[focal + 1];
  radial.fr = c[focal + 2];
  radial.cx = c[outer];
  radial.cy = c[outer + 1];
  radial.radius = std::max(c[outer + 2], kMinimumRadius);
  radial.transform = transform;
  radial.stops = std::move(stops);
  return radial;
}

std::optional<std::vector<GradientStop>> sample_gradient_stops(PdfDocument& document, const PdfFunction& function,
                                                               double d0, double d1, const PdfObject* color_space,
                                                               double opacity) {
  std::vector<GradientStop> stops;
  // Room for the 33 stops and the two that Extend may add.
  stops.reserve(kGradientIntervals + 3);
  for (int k = 0; k <= kGradientIntervals; ++k) {
    const double t = static_cast<double>(k) / kGradientIntervals;
    // Offsets stay within 0 to 1 while the input follows the domain: for k = 8 and a domain of 0
    // to 2, the offset is 0.25 and the input 0.5. A reversed domain works the same way.
    const double input[1] = {d0 + t * (d1 - d0)};
    auto outputs = evaluate_pdf_function(function, input);
    if (!outputs) return std::nullopt;
    stops.push_back(GradientStop{t, pdf_color_to_hex(&document, color_space, *outputs), opacity});
  }
  return stops;
}

Status render_noncontained_radial_shading(PdfRenderContext& ctx, const std::array<double, 6>& circles,
                                          const PdfFunction& function, std::array<double, 2> domain,
                                          const PdfObject* color_space, ExtendFlags extend, const Matrix& m,
                                          std::string_view name) {
  Page& page = *ctx.page;
  const auto inverse = invert_pdf_matrix(m);
  // Cells are laid out in page space and sampled in shading space, so the field needs the inverse;
  // a determinant this close to 0 is refused even if an inverse was returned.
  if (std::fabs(m[0] * m[3] - m[1] * m[2]) <= kSingularDeterminant || !inverse) {
    add_warning_str(page, "PDF noncontained radial shading has a singular transform");
    return ok_status();
  }
  RadialFieldShading field;
  // Held as a plain pointer, which is enough because the field does not outlive this call.
  field.function = &function;
  field.x0 = circles[0];
  field.y0 = circles[1];
  field.r0 = circles[2];
  field.x1 = circles[3];
  field.y1 = circles[4];
  field.r1 = circles[5];
  field.t0 = domain[0];
  field.t1 = domain[1];
  field.to_shading = *inverse;
  field.extend = extend;
  std::vector<RadialFieldCell> cells;
  // On a 600 x 800 page a seed is 60 x 160, and its smallest cells are 1.875 x 5.
  const double w = page.width / kRadialSeedColumns, h = page.height / kRadialSeedRows;
  for (int row = 0; row < kRadialSeedRows; ++row) {
    for (int col = 0; col < kRadialSeedColumns; ++col) {
      // All seeds append to one vector, so the cell budget applies to the whole page rather than
      // to each seed.
      tessellate_radial_cell(field, col * w, row * h, w, h, 0, cells);
    }
  }
  // The tessellator stops silently at the budget, so a full vector may be a field cut short; it is
  // reported as an error before any node is added.
  if (cells.size() >= kMaxRadialFieldCells) {
    return ConvertError::limit("PDF noncontained radial shading exceeds " + std::to_string(kMaxRadialFieldCells) +
                               " vector cells");
  }
  const std::uint64_t start = ctx.content_node_count;
  std::uint64_t& drawn = page_cell_count(ctx, "radial-field-cells");
  const std::string source_id = "page:" + std::to_string(page.number) + ":shading:" + std::string(name);
  reserve_more_nodes(page.nodes, cells.size());
  std::uint64_t k = 0;
  for (const RadialFieldCell& cell : cells) {
    ctx.content_node_count = start + ++k;
    PathNode node;
    // Ids follow the count of radial cells, not the node count, and drawn stays fixed during the
    // loop: raising it here as well as k would skip numbers.
    node.id = page_counter_id("pdf-radial-cell", page.number, drawn + k);
    node.d = rect_path_data(cell.x, cell.y, cell.width, cell.height);
    // Partial coverage becomes transparency: a cell with 3 of 9 samples coloured, at a fill alpha
    // of 0.6, is drawn at 0.2.
    node.fill = PaintSolid{pdf_color_to_hex(ctx.document, color_space, cell.color), cell.coverage * ctx.gs.fill_alpha};
    node.clip_id = ctx.gs.clip_id;
    node.meta.kind = "radial-field-cell";
    node.meta.source_id = source_id;
    // Neighbouring cells share edges, and antialiasing would let the background show through as
    // thin seams.
    node.meta.shape_rendering = "crispEdges";
    node.meta.blend_mode = ctx.gs.blend_mode;
    node.meta.mask_id = ctx.gs.soft_mask_id.value_or(std::string());
    node.meta.alpha_is_shape = ctx.gs.alpha_is_shape;
    page.nodes.push_back(Node(std::move(node)));
  }
  drawn += cells.size();
  return ok_status();
}

Status render_pdf_shading(PdfRenderContext& ctx, std::string_view name) {
  // Tested before the lookup, so hidden content produces neither nodes nor warnings.
  if (ctx.hidden) return ok_status();
  Page& page = *ctx.page;
  const std::string text = utf8_lossy(name);
  auto hit = lookup_pdf_resource(ctx, "Shading", name);
  if (!hit) {
    add_warning(page, "PDF shading " + text + " was not found");
    return ok_status();
  }
  const PdfObject& shading = hit->object;
  if (!shading.is_dict() && !shading.is_stream()) {
    add_warning(page, "PDF shading " + text + " is not a dictionary or stream");
    return ok_status();
  }
  // A stream keeps its entries in its dictionary, so the checks and the gradient code can read
  // both forms alike.
  const PdfObject dict = shading.is_stream() ? shading.stream_dict() : shading;
  const PdfObject type_object = dict.get("ShadingType");
  // A missing or non-integer type becomes 0 and shares the warning for an explicit 0.
  const std::int64_t type = type_object.is_int() ? *type_object.as_int() : 0;
  if (type == 0) {
    add_warning_str(page, "PDF shading resource has no valid /ShadingType");
    return ok_status();
  }
  if (type < 0 || type > 7) {
    add_warning(page, "PDF shading type " + std::to_string(type) + " is detected; tessellation is pending");
    return ok_status();
  }
  // The renderers below dereference the document, so this must stay ahead of them; the warnings
  // above do not need one.
  if (ctx.document == nullptr) return ok_status();
  // The matrix is fixed here from the current graphics state and shared by everything this shading
  // draws.
  const ShadingCall call{ctx, text, concat_matrix(ctx.page_matrix, ctx.gs.ctm)};
  if (type == 1) return render_function_shading(call, dict);
  if (type <= 3) return render_axial_or_radial(call, dict, type);
  // Types 4 to 7 remain. The mesh reader gets the original object besides the dictionary, since
  // the vertex data is in the stream.
  return render_mesh_shading(call, shading, dict, type);
}

}  // namespace lq::pdf
