// Tiling patterns (PatternType 1): the cell's content runs once per output page and id in
// a nested context of its own (content depth 1, identity matrices, the pattern's own
// Resources), drawing into a scratch page whose nodes become one clipped group inside a
// Pattern tile of the page. Uncoloured patterns (PaintType 2) are made once per colour.
// Nothing that goes wrong inside a cell reaches the page's interpreter: every failure is a
// page warning and leaves the paint as it was.
#include <cmath>

#include "pdf/shadings/pattern_geometry.hpp"
#include "pdf/shadings/pattern_paint.hpp"

namespace lq::pdf {

namespace {

constexpr double kZeroStep = 1e-12;

// Keeps a pattern in the context's active set while its cell is drawn.
class ActivePatternGuard {
 public:
  ActivePatternGuard(ObjectIdSet& set, std::optional<PdfObjectId> id) : set_(set), id_(id) {
    if (id_) set_.insert(*id_);
  }
  ~ActivePatternGuard() {
    if (id_) set_.erase(*id_);
  }
  ActivePatternGuard(const ActivePatternGuard&) = delete;
  ActivePatternGuard& operator=(const ActivePatternGuard&) = delete;

 private:
  ObjectIdSet& set_;
  std::optional<PdfObjectId> id_;
};

// Runs the cell's content into `cell`; the warning text on failure.
std::optional<std::string> draw_tiling_cell(PdfRenderContext& ctx, const PdfObject& stream,
                                            const std::optional<PdfObject>& resources,
                                            const std::optional<std::pair<std::string, PdfObject>>& uncoloured,
                                            Page& cell) {
  DecodeResult decoded = decode_stream(stream, ctx.content_limit);
  if (!decoded.ok()) return "PDF tiling pattern could not be decoded: " + decoded.error().message;
  Result<std::vector<PdfOperation>> operations = recover_inline_images(decoded.bytes(), ctx.content_limit, cell);
  if (!operations.ok()) return "PDF tiling pattern content is invalid: " + convert_error_message(operations.error());

  PdfRenderContext nested = make_nested_context(ctx, cell);
  nested.page_matrix = kIdentityMatrix;
  nested.base_matrix = kIdentityMatrix;
  nested.resource_stack.clear();
  if (resources) {
    nested.resource_stack.push_back(*resources);
    FontTable own = load_pdf_fonts(*ctx.document, &*resources, ctx.content_limit, cell, ctx.resource_cache.get());
    for (auto& [name, font] : own) nested.font_table[name] = std::move(font);
  }
  if (uncoloured) {
    nested.gs.fill_paint = PaintSolid{uncoloured->first, 1};
    nested.gs.stroke_paint = PaintSolid{uncoloured->first, 1};
    nested.gs.fill_color_space = uncoloured->second;
    nested.gs.stroke_color_space = uncoloured->second;
  }
  Status run = interpret_nested_content(nested, operations.value(), 1);
  take_nested_counters(ctx, nested);
  if (!run.ok()) return "PDF tiling pattern could not be interpreted: " + convert_error_message(run.error());
  return std::nullopt;
}

}  // namespace

std::optional<PatternSelection> select_tiling_pattern(PdfRenderContext& ctx, const PatternRequest& request) {
  Page& page = *ctx.page;
  const PdfObject& pattern = request.hit->object;
  if (!pattern.is_stream() || ctx.document == nullptr) {
    add_warning_str(page, "PDF tiling PatternType 1 has no content stream");
    return std::nullopt;
  }
  const PdfObject bbox_object = pattern.get("BBox");
  const std::vector<double> bbox = bbox_object.is_array() ? pdf_number_array(bbox_object) : std::vector<double>{};
  const PdfObject xstep_object = pattern.get("XStep");
  const PdfObject ystep_object = pattern.get("YStep");
  if (bbox.size() != 4 || !xstep_object.is_number() || !ystep_object.is_number()) return std::nullopt;
  const double xstep = *xstep_object.as_number();
  const double ystep = *ystep_object.as_number();
  if (!(std::abs(xstep) > kZeroStep) || !(std::abs(ystep) > kZeroStep)) {
    add_warning_str(page, "PDF tiling pattern has a zero XStep/YStep");
    return std::nullopt;
  }

  const Matrix matrix = pattern_user_matrix(ctx, pattern);
  const std::string key = pdf_object_key(request.hit->id, request.name) + "-" + format_matrix_key(matrix);
  std::optional<PdfObject> resources;
  if (PdfObject r = pattern.get("Resources"); r.is_dict()) resources = std::move(r);
  // An uncoloured cell paints in the colour given with the selection, in the base space.
  std::optional<std::pair<std::string, PdfObject>> uncoloured;
  const PdfObject paint_type = pattern.get("PaintType");
  if (paint_type.is_int() && *paint_type.as_int() == 2) {
    const PdfObject& space = request.is_stroke ? ctx.gs.stroke_color_space : ctx.gs.fill_color_space;
    std::optional<PdfObject> base = pattern_base_color_space(space);
    const PdfObject* base_ptr = base ? &*base : nullptr;
    std::string color = pdf_color_to_hex(ctx.document, base_ptr, pdf_number_array(request.operands));
    uncoloured.emplace(std::move(color), base ? *base : PdfObject::name("DeviceGray"));
  }
  const std::string id = pdf_pattern_id(uncoloured ? std::optional<std::string>(uncoloured->first) : std::nullopt, key);
  const double a = std::clamp(request.alpha, 0.0, 1.0);
  PatternSelection selection{PaintPatternRef{id, a}, std::nullopt};
  if (find_pattern_id(page.patterns, id)) return selection;

  if (request.hit->id && ctx.active_patterns.count(*request.hit->id) > 0) {
    add_warning_str(page, "cyclic PDF tiling pattern was skipped");
    return std::nullopt;
  }
  ActivePatternGuard active(ctx.active_patterns, request.hit->id);

  Page cell = new_page(page.number, "pdf-pattern", std::max(std::abs(xstep), 1.0), std::max(std::abs(ystep), 1.0));
  if (auto failure = draw_tiling_cell(ctx, pattern, resources, uncoloured, cell)) {
    add_warning(page, std::move(*failure));
    return std::nullopt;
  }

  ++ctx.clip_count;
  ClipPath clip;
  clip.id = "pdf-pattern-content-clip-" + std::to_string(page.number) + "-" + std::to_string(ctx.clip_count);
  clip.d = rect_path_data(bbox[0], bbox[1], bbox[2] - bbox[0], bbox[3] - bbox[1]);
  clip.fill_rule = "nonzero";
  const std::string clip_id = clip.id;
  cell.clips.push_back(std::move(clip));

  Pattern tile;
  tile.id = id;
  tile.x = bbox[0];
  tile.y = bbox[1];
  tile.width = std::abs(xstep);
  tile.height = std::abs(ystep);
  tile.transform = matrix;
  if (!cell.nodes.empty()) {
    GroupNode group;
    group.id = clip_id + "-group";
    group.clip_id = clip_id;
    group.meta.kind = "tiling-pattern-cell";
    group.nodes = std::move(cell.nodes);
    tile.nodes.emplace_back(std::move(group));
  }
  for (ClipPath& c : cell.clips) page.clips.push_back(std::move(c));
  for (Mask& m : cell.masks) page.masks.push_back(std::move(m));
  for (Pattern& p : cell.patterns) page.patterns.push_back(std::move(p));
  for (const std::string& warning : cell.warnings) add_warning(page, "tiling pattern: " + warning);
  page.patterns.push_back(std::move(tile));
  return selection;
}

}  // namespace lq::pdf
