// The Do operator: Form XObjects drawn as nested content of the page, transparency groups
// gathered into one group node, and knockout groups emulated with luminance masks.
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/text_utf8.hpp"
#include "pdf/internal.hpp"

namespace lq::pdf {

namespace {

// Groups inside groups come from forms inside forms (at most 32 levels) and from the other
// drawing parts; the knockout tests walk them behind this bound and treat anything deeper
// as unmaskable.
constexpr int kMaxKnockoutGroupDepth = 64;

// Emulating a knockout group of k members copies the silhouettes of the later members into
// each earlier member's mask: about k²/2 nodes. The copies are not content nodes, so the
// page bounds them on their own; a group that would pass the bound keeps its members as
// they are.
constexpr std::uint64_t kMaxKnockoutShapes = 200000;

// A form drawn many times on a page (a logo on every row, or forms that draw each other)
// is decoded and tokenised once; its operations are kept for the page while the kept
// operations of all forms stay under this count. Larger forms are decoded at each use.
constexpr std::uint64_t kMaxCachedFormOperations = 1000000;

constexpr double kOpaque = 0.999999999999;

constexpr const char* kKnockoutUnmaskable =
    "PDF knockout transparency Form group contains non-path effects that cannot be masked natively";
constexpr const char* kKnockoutTooLarge =
    "PDF knockout transparency Form group has too many members to emulate; its members are drawn without knockout";

bool paint_opaque(const Paint& paint) {
  if (const auto* solid = std::get_if<PaintSolid>(&paint)) return solid->opacity >= kOpaque;
  if (const auto* pattern = std::get_if<PaintPatternRef>(&paint)) return pattern->opacity >= kOpaque;
  auto stops_opaque = [](const std::vector<GradientStop>& stops) {
    for (const GradientStop& stop : stops) {
      if (!(stop.opacity >= kOpaque)) return false;
    }
    return true;
  };
  if (const auto* linear = std::get_if<PaintLinearGradient>(&paint)) return stops_opaque(linear->stops);
  if (const auto* radial = std::get_if<PaintRadialGradient>(&paint)) return stops_opaque(radial->stops);
  return true;  // none
}

bool normal_blend(const NodeMeta& meta) {
  return meta.mask_id.empty() && (meta.blend_mode.empty() || meta.blend_mode == "normal");
}

bool opaque_and_normal(const std::vector<Node>& nodes, int depth) {
  if (nodes.empty() || depth > kMaxKnockoutGroupDepth) return false;
  for (const Node& node : nodes) {
    if (const auto* path = std::get_if<PathNode>(&node.v)) {
      if (!normal_blend(path->meta) || !paint_opaque(path->fill) || !paint_opaque(path->stroke.paint)) return false;
    } else if (const auto* run = std::get_if<GlyphRunNode>(&node.v)) {
      if (!normal_blend(run->meta) || !paint_opaque(run->fill) || !paint_opaque(run->stroke.paint)) return false;
    } else if (const auto* text = std::get_if<TextNode>(&node.v)) {
      if (!normal_blend(text->meta) || !(text->opacity >= kOpaque)) return false;
      for (const TextRun& run : text->runs) {
        if (!paint_opaque(run.fill)) return false;
      }
    } else if (const auto* group = std::get_if<GroupNode>(&node.v)) {
      if (!normal_blend(group->meta) || !(group->opacity >= kOpaque)) return false;
      if (!opaque_and_normal(group->nodes, depth + 1)) return false;
    } else {
      return false;  // images
    }
  }
  return true;
}

bool maskable(const Node& node, int depth) {
  if (depth > kMaxKnockoutGroupDepth) return false;
  if (const auto* path = std::get_if<PathNode>(&node.v)) return normal_blend(path->meta);
  if (const auto* run = std::get_if<GlyphRunNode>(&node.v)) return normal_blend(run->meta);
  if (const auto* group = std::get_if<GroupNode>(&node.v)) {
    if (!normal_blend(group->meta) || group->nodes.empty()) return false;
    for (const Node& child : group->nodes) {
      if (!maskable(child, depth + 1)) return false;
    }
    return true;
  }
  return false;
}

// Paths and groups in a maskable subtree (what its silhouette copies).
std::uint64_t subtree_size(const Node& node) {
  std::uint64_t count = 1;
  if (const auto* group = std::get_if<GroupNode>(&node.v)) {
    for (const Node& child : group->nodes) count += subtree_size(child);
  }
  return count;
}

Paint silhouette_paint(const Paint& paint, bool alpha_is_shape) {
  if (std::holds_alternative<PaintNone>(paint)) return PaintNone{};
  if (const auto* solid = std::get_if<PaintSolid>(&paint)) {
    return PaintSolid{"#000000", alpha_is_shape ? solid->opacity : 1.0};
  }
  if (const auto* pattern = std::get_if<PaintPatternRef>(&paint)) {
    return PaintSolid{"#000000", alpha_is_shape ? pattern->opacity : 1.0};
  }
  Paint copy = paint;
  auto blacken = [&](std::vector<GradientStop>& stops) {
    for (GradientStop& stop : stops) {
      stop.color = "#000000";
      if (!alpha_is_shape) stop.opacity = 1;
    }
  };
  if (auto* linear = std::get_if<PaintLinearGradient>(&copy)) blacken(linear->stops);
  if (auto* radial = std::get_if<PaintRadialGradient>(&copy)) blacken(radial->stops);
  return copy;
}

// A filled shape's silhouette: its outline, place and clip, painted as the knockout paints.
template <typename Shape>
Shape silhouette_shape(const Shape& source, const std::string& suffix) {
  Shape shape;
  shape.id = source.id + "-knockout-shape" + suffix;
  shape.fill_rule = source.fill_rule;
  shape.transform = source.transform;
  shape.clip_id = source.clip_id;
  shape.stroke = source.stroke;
  shape.fill = silhouette_paint(source.fill, source.meta.alpha_is_shape);
  shape.stroke.paint = silhouette_paint(source.stroke.paint, source.meta.alpha_is_shape);
  shape.meta.kind = "knockout-shape";
  return shape;
}

// Only called on maskable nodes, whose depth is already bounded. A later member stands in
// the masks of every member before it, so its silhouettes carry the number of the mask they
// belong to: ids stay unique on the page.
Node silhouette(const Node& node, const std::string& suffix) {
  if (const auto* path = std::get_if<PathNode>(&node.v)) {
    PathNode shape = silhouette_shape(*path, suffix);
    shape.d = path->d;
    return Node(std::move(shape));
  }
  if (const auto* run = std::get_if<GlyphRunNode>(&node.v)) {
    GlyphRunNode shape = silhouette_shape(*run, suffix);
    shape.glyphs = run->glyphs;
    return Node(std::move(shape));
  }
  const auto& group = std::get<GroupNode>(node.v);
  GroupNode shape;
  shape.id = group.id + "-knockout-shape" + suffix;
  shape.transform = group.transform;
  shape.clip_id = group.clip_id;
  shape.opacity = group.meta.alpha_is_shape ? group.opacity : 1.0;
  shape.meta.kind = "knockout-shape-group";
  shape.nodes.reserve(group.nodes.size());
  for (const Node& child : group.nodes) shape.nodes.push_back(silhouette(child, suffix));
  return Node(std::move(shape));
}

NodeMeta& meta_of(Node& node) {
  return std::visit([](auto& n) -> NodeMeta& { return n.meta; }, node.v);
}

// Each member but the last is masked to where no later member paints.
void emulate_knockout(PdfRenderContext& ctx, std::vector<Node>& members) {
  const std::string page = std::to_string(ctx.page->number);
  for (std::size_t i = 0; i + 1 < members.size(); ++i) {
    ++ctx.mask_count;
    const std::string number = std::to_string(ctx.mask_count);
    Mask mask;
    mask.mask_type = "luminance";
    PathNode backdrop;
    // Numbered by the mask rather than the member, so that two knockout groups on one page
    // give distinct ids.
    backdrop.id = "pdf-knockout-backdrop-" + page + "-" + number;
    backdrop.d = rect_path_data(0, 0, ctx.page->width, ctx.page->height);
    backdrop.fill = PaintSolid{"#FFFFFF", 1};
    backdrop.fill_rule = "nonzero";
    backdrop.meta.kind = "knockout-mask-backdrop";
    mask.nodes.reserve(members.size() - i);
    mask.nodes.push_back(Node(std::move(backdrop)));
    for (std::size_t j = i + 1; j < members.size(); ++j) mask.nodes.push_back(silhouette(members[j], "-" + number));
    mask.id = "pdf-knockout-mask-" + page + "-" + number;
    meta_of(members[i]).mask_id = mask.id;
    ctx.page->masks.push_back(std::move(mask));
  }
}

void apply_knockout(PdfRenderContext& ctx, std::vector<Node>& members) {
  if (members.size() < 2 || opaque_and_normal(members, 0)) return;
  for (const Node& member : members) {
    if (!maskable(member, 0)) {
      add_warning_str(*ctx.page, kKnockoutUnmaskable);
      return;
    }
  }
  // Member j is copied into the masks of the j members before it; each mask has a backdrop.
  std::uint64_t shapes = members.size() - 1;
  for (std::size_t j = 1; j < members.size(); ++j) shapes += subtree_size(members[j]) * j;
  std::uint64_t& spent = ctx.resource_cache->knockout_shapes;
  if (shapes > kMaxKnockoutShapes - spent) {
    add_warning_str(*ctx.page, kKnockoutTooLarge);
    return;
  }
  spent += shapes;
  emulate_knockout(ctx, members);
}

// The graphics state of a transparency group's own content: its opacity, blend mode and
// soft mask belong to the group node instead.
void reset_group_state(PdfGraphicsState& gs) {
  gs.fill_alpha = 1;
  gs.stroke_alpha = 1;
  gs.blend_mode = "normal";
  gs.soft_mask_id.reset();
  set_paint_opacity(gs.fill_paint, 1);
  set_paint_opacity(gs.stroke_paint, 1);
}

struct GroupStart {
  std::size_t first_node = 0;
  Matrix form_ctm = kIdentityMatrix;  // the form's space, for its BBox clip
  double opacity = 1;
  std::string blend_mode;
  std::optional<std::string> soft_mask_id;
  bool alpha_is_shape = false;
};

void build_group(PdfRenderContext& ctx, const PdfObject& form, const PdfObject& group, const GroupStart& start,
                 std::string_view name) {
  const bool isolated = group.get("I").as_bool().value_or(false);
  const bool knockout = group.get("K").as_bool().value_or(false);
  std::vector<Node>& nodes = ctx.page->nodes;
  const std::size_t first = std::min(start.first_node, nodes.size());
  std::vector<Node> members(std::make_move_iterator(nodes.begin() + static_cast<std::ptrdiff_t>(first)),
                            std::make_move_iterator(nodes.end()));
  nodes.erase(nodes.begin() + static_cast<std::ptrdiff_t>(first), nodes.end());

  if (knockout) apply_knockout(ctx, members);

  const std::string page = std::to_string(ctx.page->number);
  std::optional<std::string> clip_id;
  std::vector<double> bbox = pdf_number_array(form.get("BBox"), 4);
  if (bbox.size() == 4) {
    ++ctx.clip_count;
    ClipPath clip;
    clip.id = "pdf-clip-" + page + "-" + std::to_string(ctx.clip_count);
    clip.d = rect_path_data(bbox[0], bbox[1], bbox[2] - bbox[0], bbox[3] - bbox[1]);
    clip.transform = concat_matrix(ctx.page_matrix, start.form_ctm);
    clip.fill_rule = "nonzero";
    clip_id = clip.id;
    ctx.page->clips.push_back(std::move(clip));
  }

  ++ctx.content_node_count;
  GroupNode node;
  node.id = "pdf-group-" + page + "-" + std::to_string(ctx.content_node_count);
  node.nodes = std::move(members);
  node.transform = kIdentityMatrix;
  node.opacity = start.opacity;
  node.clip_id = std::move(clip_id);
  node.meta.kind = "transparency-group";
  node.meta.source_id = "page:" + page + ":xobject:" + utf8_lossy(name);
  node.meta.blend_mode = start.blend_mode;
  node.meta.mask_id = start.soft_mask_id.value_or("");
  node.meta.isolation = isolated;
  node.meta.alpha_is_shape = start.alpha_is_shape;
  nodes.push_back(Node(std::move(node)));
}

// A form paints only inside its BBox: a form without a group gets the BBox as a clip under
// the one in force, for what it draws (the saved graphics state ends it at the form's end).
// A shading painted by `sh` fills the whole clip, and an axial one without extension is
// bounded only along its axis, so without this clip it would cover the page.
void clip_to_form_bbox(PdfRenderContext& ctx, const PdfObject& form) {
  std::vector<double> bbox = pdf_number_array(form.get("BBox"), 4);
  if (bbox.size() != 4) return;
  ++ctx.clip_count;
  ClipPath clip;
  clip.id = "pdf-clip-" + std::to_string(ctx.page->number) + "-" + std::to_string(ctx.clip_count);
  clip.d = rect_path_data(bbox[0], bbox[1], bbox[2] - bbox[0], bbox[3] - bbox[1]);
  clip.transform = concat_matrix(ctx.page_matrix, ctx.gs.ctm);
  clip.fill_rule = "nonzero";
  clip.parent_id = ctx.gs.clip_id;
  ctx.gs.clip_id = clip.id;
  ctx.page->clips.push_back(std::move(clip));
}

using Operations = std::vector<PdfOperation>;

struct FormOperationCache {
  std::unordered_map<PdfObjectId, std::shared_ptr<const Operations>, PdfObjectIdHash> forms;
  std::uint64_t operations = 0;
};

FormOperationCache& form_cache(PdfRenderContext& ctx) {
  std::shared_ptr<void>& slot = ctx.resource_cache->other["form-operations"];
  if (!slot) slot = std::make_shared<FormOperationCache>();
  return *static_cast<FormOperationCache*>(slot.get());
}

// The form's operations: decoded under the content limit (a failure is the decoder's PDF
// error) and tokenised, or the page's kept copy.
Result<std::shared_ptr<const Operations>> form_operations(PdfRenderContext& ctx, const PdfObject& form,
                                                          std::optional<PdfObjectId> id) {
  FormOperationCache& cache = form_cache(ctx);
  if (id) {
    if (auto it = cache.forms.find(*id); it != cache.forms.end()) return it->second;
  }
  DecodeResult decoded = decode_stream(form, ctx.content_limit);
  if (!decoded.ok()) return ConvertError::pdf(decoded.error().message);
  LQ_ASSIGN_OR_RETURN(Operations operations, recover_inline_images(decoded.bytes(), ctx.content_limit, *ctx.page));
  auto shared = std::make_shared<const Operations>(std::move(operations));
  if (id && shared->size() <= kMaxCachedFormOperations - cache.operations) {
    cache.operations += shared->size();
    cache.forms.emplace(*id, shared);
  }
  return shared;
}

Status draw_form(PdfRenderContext& ctx, const PdfObject& form, std::optional<PdfObjectId> id, std::string_view name,
                 int depth) {
  std::uint64_t& invocations = *ctx.form_invocations;
  if (invocations >= kMaxPageFormInvocations) {
    return ConvertError::limit("PDF page exceeds the limit of " + std::to_string(kMaxPageFormInvocations) +
                               " Form XObject invocations");
  }
  ++invocations;
  if (id && !ctx.active_forms.insert(*id).second) {
    return ConvertError::invalid("cyclic PDF Form XObject at " + std::to_string(id->number) + " " +
                                 std::to_string(id->generation));
  }

  PdfGraphicsState saved_gs = ctx.gs;
  const Matrix saved_base = ctx.base_matrix;
  const Matrix matrix = read_pdf_matrix(form.get("Matrix")).value_or(kIdentityMatrix);
  ctx.gs.ctm = concat_matrix(ctx.gs.ctm, matrix);
  ctx.base_matrix = ctx.gs.ctm;

  PdfObject group = form.get("Group");
  const bool is_group = group.is_dict();
  GroupStart start;
  if (is_group) {
    start.first_node = ctx.page->nodes.size();
    start.form_ctm = ctx.gs.ctm;
    start.opacity = ctx.gs.fill_alpha;
    start.blend_mode = ctx.gs.blend_mode;
    start.soft_mask_id = ctx.gs.soft_mask_id;
    start.alpha_is_shape = ctx.gs.alpha_is_shape;
    reset_group_state(ctx.gs);
  } else {
    clip_to_form_bbox(ctx, form);
  }

  // The form's fonts replace those of the same name while it runs.
  PdfObject resources = form.get("Resources");
  const bool has_resources = resources.is_dict();
  std::vector<std::pair<std::string, std::shared_ptr<PdfFont>>> replaced;
  std::vector<std::string> added;
  if (has_resources) {
    FontTable fonts = load_pdf_fonts(*ctx.document, &resources, ctx.content_limit, *ctx.page, ctx.resource_cache.get());
    for (auto& [font_name, font] : fonts) {
      auto it = ctx.font_table.find(font_name);
      if (it == ctx.font_table.end()) {
        added.push_back(font_name);
        ctx.font_table.emplace(font_name, std::move(font));
      } else {
        replaced.emplace_back(font_name, std::move(it->second));
        it->second = std::move(font);
      }
    }
    ctx.resource_stack.push_back(resources);
  }

  Status run = [&]() -> Status {
    LQ_ASSIGN_OR_RETURN(std::shared_ptr<const Operations> operations, form_operations(ctx, form, id));
    return interpret_nested_content(ctx, *operations, depth + 1);
  }();

  if (has_resources) ctx.resource_stack.pop_back();
  for (auto& [font_name, font] : replaced) ctx.font_table[font_name] = std::move(font);
  for (const std::string& font_name : added) ctx.font_table.erase(font_name);
  ctx.base_matrix = saved_base;
  if (!run.ok()) return run;

  ctx.gs = std::move(saved_gs);
  if (is_group) build_group(ctx, form, group, start, name);
  if (id) ctx.active_forms.erase(*id);
  return ok_status();
}

}  // namespace

std::optional<ResourceHit> lookup_pdf_resource_of_kind(const PdfRenderContext& ctx, std::string_view category,
                                                       std::string_view name, PdfKind kind) {
  auto try_one = [&](const PdfObject& resources) -> std::optional<ResourceHit> {
    if (!resources.is_dict()) return std::nullopt;
    PdfObject entries = resources.get(category);
    if (!entries.is_dict()) return std::nullopt;
    PdfObject value = entries.get(name);
    if (value.kind() != kind) return std::nullopt;
    return ResourceHit{value, value.object_id()};
  };
  for (auto it = ctx.resource_stack.rbegin(); it != ctx.resource_stack.rend(); ++it) {
    if (auto hit = try_one(*it)) return hit;
  }
  for (const PdfObject& resources : context_page_resources(ctx)) {
    if (auto hit = try_one(resources)) return hit;
  }
  return std::nullopt;
}

Status draw_pdf_xobject(PdfRenderContext& ctx, std::string_view name, int depth) {
  auto hit = lookup_pdf_resource_of_kind(ctx, "XObject", name, PdfKind::Stream);
  if (!hit) {
    add_warning(*ctx.page, "PDF XObject " + std::string(name) + " was not found");
    return ok_status();
  }
  const PdfObject& xobject = hit->object;

  if (!ctx.hidden) {
    PdfObject oc = xobject.get("OC");
    if (!oc.is_null() && !is_oc_visible(ctx, oc.object_id(), oc)) return ok_status();
  }

  const std::string subtype = xobject.get("Subtype").as_name().value_or("");
  if (subtype == "Form") return draw_form(ctx, xobject, hit->id, name, depth);
  if (subtype == "Image") return draw_pdf_image_or_warn(ctx, xobject, name);
  add_warning(*ctx.page, "PDF XObject subtype " + subtype + " is not supported");
  return ok_status();
}

}  // namespace lq::pdf
