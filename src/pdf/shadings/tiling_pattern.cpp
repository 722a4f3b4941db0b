// Tiling patterns (PatternType 1): the cell's content runs once per output page and id in
// a nested context of its own (content depth 1, identity matrices, the pattern's own
// Resources), drawing into a scratch page whose nodes become one clipped group inside a
// Pattern tile of the page. Uncoloured patterns (PaintType 2) are made once per colour.
// Nothing that goes wrong inside a cell reaches the page's interpreter: every failure is a
// page warning and leaves the paint as it was.
#include <cmath>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "pdf/shadings/pattern_geometry.hpp"
#include "pdf/shadings/pattern_paint.hpp"

namespace lq::pdf {

namespace {

constexpr double kZeroStep = 1e-12;

// A cell whose BBox is larger than its step overlaps its neighbours; the tile (one step
// wide and high, from the BBox's lower left corner) then also shows the parts of the cells
// before it that reach into it. At most this many cells per axis are drawn into a tile,
// and only for cells of at most kMaxCopiedCellNodes nodes (the copies cost memory).
constexpr std::int64_t kMaxOverlappingCells = 4;
constexpr std::size_t kMaxCopiedCellNodes = 4096;

std::size_t count_nodes(const std::vector<Node>& nodes) {
  std::size_t n = nodes.size();
  for (const Node& node : nodes) {
    if (const auto* group = std::get_if<GroupNode>(&node.v)) n += count_nodes(group->nodes);
  }
  return n;
}

// Every id in a copy gets the suffix, so that the page's ids stay unique.
void suffix_ids(std::vector<Node>& nodes, const std::string& suffix) {
  for (Node& node : nodes) {
    std::visit([&](auto& n) { n.id += suffix; }, node.v);
    if (auto* group = std::get_if<GroupNode>(&node.v)) suffix_ids(group->nodes, suffix);
  }
}

// How many cells along one axis reach into the tile: the cell itself and those 1..n-1
// steps before it whose BBox still overlaps the tile.
std::int64_t cells_reaching_tile(double extent, double step) {
  if (!(extent > step)) return 1;
  const double n = std::ceil(extent / step - 1e-9);
  return n >= static_cast<double>(kMaxOverlappingCells) ? kMaxOverlappingCells : static_cast<std::int64_t>(n);
}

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
    // The tile's content has its origin at the tile's corner (x, y) = the BBox's lower left
    // corner, so the cells are moved back by that corner to stand where the pattern space
    // puts them. A cell larger than the step also shows, in the tile, the parts of the cells
    // before it that reach into it: those are drawn first, the cell itself over them.
    const double x0 = bbox[0], y0 = bbox[1];
    std::int64_t across = cells_reaching_tile(bbox[2] - bbox[0], tile.width);
    std::int64_t down = cells_reaching_tile(bbox[3] - bbox[1], tile.height);
    if (count_nodes(group.nodes) > kMaxCopiedCellNodes) across = down = 1;
    for (std::int64_t j = down - 1; j >= 0; --j) {
      for (std::int64_t i = across - 1; i >= 0; --i) {
        const bool own = i == 0 && j == 0;
        if (own && x0 == 0 && y0 == 0) break;
        const std::string suffix = "-" + std::to_string(i) + "-" + std::to_string(j);
        GroupNode shifted;
        shifted.id = clip_id + "-cell" + suffix;
        shifted.transform = {
            1, 0, 0, 1, -x0 - static_cast<double>(i) * tile.width, -y0 - static_cast<double>(j) * tile.height};
        shifted.meta.kind = "tiling-pattern-cell";
        if (own) {
          shifted.nodes.emplace_back(std::move(group));
        } else {
          GroupNode copy = group;
          copy.id += suffix;
          suffix_ids(copy.nodes, suffix);
          shifted.nodes.emplace_back(std::move(copy));
        }
        tile.nodes.emplace_back(std::move(shifted));
      }
    }
    if (x0 == 0 && y0 == 0) tile.nodes.emplace_back(std::move(group));
  }
  for (ClipPath& c : cell.clips) page.clips.push_back(std::move(c));
  for (Mask& m : cell.masks) page.masks.push_back(std::move(m));
  for (Pattern& p : cell.patterns) page.patterns.push_back(std::move(p));
  for (const std::string& warning : cell.warnings) add_warning(page, "tiling pattern: " + warning);
  page.patterns.push_back(std::move(tile));
  return selection;
}

}  // namespace lq::pdf
