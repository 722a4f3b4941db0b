// The gs operator: the entries of a graphics-state parameter dictionary, and soft masks,
// which are rendered at once from their group form into a mask of the page.
#include <cmath>
#include <string>
#include <utility>

#include "pdf/internal.hpp"

namespace lq::pdf {

namespace {

struct BlendName {
  std::string_view pdf;
  const char* css;
};

constexpr BlendName kBlendModes[] = {
    {"Multiply", "multiply"},     {"Screen", "screen"},        {"Overlay", "overlay"},
    {"Darken", "darken"},         {"Lighten", "lighten"},      {"ColorDodge", "color-dodge"},
    {"ColorBurn", "color-burn"},  {"HardLight", "hard-light"}, {"SoftLight", "soft-light"},
    {"Difference", "difference"}, {"Exclusion", "exclusion"},  {"Hue", "hue"},
    {"Saturation", "saturation"}, {"Color", "color"},          {"Luminosity", "luminosity"},
};

// Names are compared byte for byte; Normal, Compatible and anything unknown are "normal".
std::string css_blend_mode(std::string_view name) {
  for (const BlendName& mode : kBlendModes) {
    if (mode.pdf == name) return mode.css;
  }
  return "normal";
}

// A number written directly as the entry's value (a reference is not followed).
std::optional<double> direct_number(const PdfObject& value) {
  if (value.is_indirect()) return std::nullopt;
  auto number = value.as_number();
  // std::clamp hands a NaN back unchanged, so it would end up as an opacity; it counts as an
  // absent entry instead.
  if (!number || std::isnan(*number)) return std::nullopt;
  return number;
}

int line_style_code(double value) {
  const std::int64_t code = round_to_i64(value);
  // The test runs on the 64-bit value before the cast: 4294967297 would narrow to 1, but here it
  // gives 0, as do 3 and -1.
  return code == 1 || code == 2 ? static_cast<int>(code) : 0;
}

const char* kind_name(PdfKind kind) {
  switch (kind) {
    case PdfKind::Null: return "null";
    case PdfKind::Bool: return "boolean";
    case PdfKind::Int: return "integer";
    case PdfKind::Real: return "real";
    case PdfKind::Name: return "name";
    case PdfKind::String: return "string";
    case PdfKind::Array: return "array";
    case PdfKind::Dict: return "dictionary";
    case PdfKind::Stream: return "stream";
  }
  return "unknown";
}

// The referenced object fetched through the document, so that a damaged object is an
// error here rather than a null further on.
Result<PdfObject> resolve(const PdfRenderContext& ctx, const PdfObject& value) {
  if (auto id = value.object_id(); id && ctx.document != nullptr) {
    // Only a failed fetch matters here. The fetched object is dropped and the caller gets back the
    // value it passed in; direct values skip the check.
    LQ_ASSIGN_OR_RETURN(PdfObject fetched, ctx.document->fetch(*id));
    (void)fetched;
  }
  return value;
}

ConvertError expected_kind(std::string_view what, std::string_view expected, const PdfObject& found) {
  return ConvertError::pdf(std::string(what) + ": expected " + std::string(expected) + ", found " +
                           kind_name(found.kind()));
}

// [[3 2] 1] gives lengths {3, 2} and phase 1. A first element that is not an array clears the dash
// lengths, and a missing or non-numeric phase becomes 0.
void apply_dash(PdfGraphicsState& gs, const PdfObject& dash) {
  PdfObject lengths = dash.at(0);
  gs.dash_array = lengths.is_array() ? pdf_number_array(lengths) : std::vector<double>{};
  gs.dash_phase = dash.size() > 1 ? dash.at(1).as_number().value_or(0) : 0;
}

void apply_blend_mode(PdfGraphicsState& gs, const PdfObject& value) {
  PdfObject name = value.is_array() ? value.at(0) : value;
  // A value that is not a name leaves the current mode in force, whereas an unknown name resets it
  // to "normal".
  if (auto bytes = name.as_name()) gs.blend_mode = css_blend_mode(*bytes);
}

// The soft mask of an SMask dictionary, rendered from its group into a mask of the page.
Status make_soft_mask(PdfRenderContext& ctx, const PdfObject& smask) {
  // Any other /S, or none at all, makes a luminance mask.
  const bool alpha = smask.get("S").is_name("Alpha");
  if (!smask.has_key("G")) return ConvertError::invalid("PDF soft mask dictionary has no /G form");
  PdfObject g_entry = smask.get("G");
  LQ_ASSIGN_OR_RETURN(PdfObject form, resolve(ctx, g_entry));
  if (!form.is_stream()) return expected_kind("PDF soft mask /G", "stream", form);
  if (!form.get("Subtype").is_name("Form")) return ConvertError::invalid("PDF soft mask /G is not a Form XObject");

  // A mask group that selects a soft mask again renders that group anew: the same group
  // is a cycle, and different groups nest only so deep.
  const std::optional<PdfObjectId> form_id = g_entry.object_id();
  if (form_id && ctx.active_forms.contains(*form_id)) {
    return ConvertError::invalid("cyclic PDF Form XObject at " + std::to_string(form_id->number) + " " +
                                 std::to_string(form_id->generation));
  }
  // Checked before the stream is decoded, so a refused level costs no decoding or interpretation.
  if (ctx.soft_mask_depth >= kMaxSoftMaskDepth) {
    return ConvertError::limit("PDF soft mask nesting exceeds " + std::to_string(kMaxSoftMaskDepth));
  }

  const Matrix matrix = read_pdf_matrix(form.get("Matrix")).value_or(kIdentityMatrix);
  PdfObject resources = form.get("Resources");
  const bool has_resources = resources.is_dict();
  PdfObject group = form.get("Group");
  PdfObject group_space = group.is_dict() ? group.get("CS") : PdfObject();
  std::optional<MaskBox> bbox;
  // Without four numbers there is no box: the group is not clipped, and a backdrop takes the
  // page's size instead.
  if (std::vector<double> b = pdf_number_array(form.get("BBox"), 4); b.size() == 4) {
    bbox = MaskBox{b[0], b[1], b[2], b[3]};
  }

  DecodeResult decoded = decode_stream(form, ctx.content_limit);
  if (!decoded.ok()) return ConvertError::pdf(decoded.error().message);
  // Drawing on a separate page of the same number and size keeps the group's nodes apart from the
  // page's own, and lets its warnings be prefixed before they are passed on.
  Page scratch = new_page(ctx.page->number, "pdf-soft-mask", ctx.page->width, ctx.page->height);
  LQ_ASSIGN_OR_RETURN(std::vector<PdfOperation> operations,
                      recover_inline_images(decoded.bytes(), ctx.content_limit, scratch));
  // Interpreting the operations can render further masks inside this one, so the decoded bytes are
  // freed first rather than held at every level. The operations must therefore not point into
  // them.
  decoded.bytes().clear();
  decoded.bytes().shrink_to_fit();

  // The mask is placed by the matrix in force when gs runs; later changes to the CTM do not move
  // it.
  const Matrix mask_ctm = concat_matrix(ctx.gs.ctm, matrix);
  {
    // The block ends the nested context before the scratch page it draws on is emptied below.
    PdfRenderContext nested = make_nested_context(ctx, scratch);
    nested.gs.ctm = mask_ctm;
    nested.base_matrix = mask_ctm;
    nested.soft_mask_depth = ctx.soft_mask_depth + 1;
    if (has_resources) {
      nested.resource_stack.push_back(resources);
      FontTable fonts = load_pdf_fonts(*ctx.document, &resources, ctx.content_limit, scratch, ctx.resource_cache.get());
      for (auto& [name, font] : fonts) nested.font_table[name] = std::move(font);
    }
    // Marks the group as running, so that a Do or gs inside it that reaches the same object fails
    // as a cycle.
    if (form_id) nested.active_forms.insert(*form_id);
    LQ_TRY(interpret_nested_content(nested, operations, 1));
    // Must come before the counts are raised below: ids are built from them, and the scratch
    // page's clips and masks land on the same page, so a stale count could repeat an id.
    take_nested_counters(ctx, nested);
  }
  operations.clear();

  const std::string page = std::to_string(ctx.page->number);
  ++ctx.mask_count;
  Mask mask;
  mask.id = "pdf-mask-" + page + "-" + std::to_string(ctx.mask_count);
  mask.mask_type = alpha ? "alpha" : "luminance";
  const Matrix to_page = concat_matrix(ctx.page_matrix, mask_ctm);

  std::vector<Node> nodes = std::move(scratch.nodes);
  PdfObject backdrop_color = smask.get("BC");
  // An alpha mask gets no backdrop, since an opaque rectangle would make its whole area count as
  // painted.
  if (!alpha && backdrop_color.is_array()) {
    std::vector<double> numbers = pdf_number_array(backdrop_color);
    MaskBox box = mask_box_or_page(bbox, ctx.page->width, ctx.page->height);
    PathNode backdrop;
    backdrop.id = mask.id + "-backdrop";
    backdrop.d = rect_path_data(box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0);
    backdrop.fill =
        PaintSolid{pdf_color_to_hex(ctx.document, group_space.is_null() ? nullptr : &group_space, numbers), 1};
    backdrop.fill_rule = "nonzero";
    backdrop.transform = to_page;
    backdrop.meta.kind = "mask-backdrop";
    // Goes in front so the group paints over it, and before the wrapper is built so the BBox clip
    // covers it too.
    nodes.insert(nodes.begin(), Node(std::move(backdrop)));
  }

  if (bbox) {
    ++ctx.clip_count;
    ClipPath clip;
    clip.id = "pdf-clip-" + page + "-" + std::to_string(ctx.clip_count);
    // The corners become origin and size: a BBox of [10 20 110 70] gives x 10, y 20, width 100,
    // height 50, in form space; to_page then places it.
    clip.d = rect_path_data(bbox->x0, bbox->y0, bbox->x1 - bbox->x0, bbox->y1 - bbox->y0);
    clip.transform = to_page;
    clip.fill_rule = "nonzero";
    GroupNode wrapper;
    wrapper.id = mask.id + "-group";
    wrapper.nodes = std::move(nodes);
    wrapper.clip_id = clip.id;
    wrapper.meta.kind = "soft-mask-group";
    scratch.clips.push_back(std::move(clip));
    // The vector was moved from, so it is cleared to a known state before being used again.
    nodes.clear();
    nodes.push_back(Node(std::move(wrapper)));
  }
  mask.nodes = std::move(nodes);

  for (ClipPath& clip : scratch.clips) ctx.page->clips.push_back(std::move(clip));
  // Inner masks go in before this one, which keeps the new mask last for the masks.back() below.
  for (Mask& inner : scratch.masks) ctx.page->masks.push_back(std::move(inner));
  for (Pattern& pattern : scratch.patterns) ctx.page->patterns.push_back(std::move(pattern));

  if (smask.has_key("TR")) {
    PdfObject tr = smask.get("TR");
    auto values = soft_mask_transfer_values(&tr, *ctx.document);
    // An empty list means no transfer is needed. A missing result only warns, and the mask is
    // still used without a transfer.
    if (values) {
      mask.transfer_values = std::move(*values);
    } else {
      add_warning_str(*ctx.page, "PDF soft-mask transfer function /TR is unsupported");
    }
  }
  ctx.page->masks.push_back(std::move(mask));
  for (const std::string& warning : scratch.warnings) add_warning(*ctx.page, "soft mask: " + warning);
  // The id is read back from the page because mask has been moved from. Every error return comes
  // earlier, so a failed mask is never selected here.
  ctx.gs.soft_mask_id = ctx.page->masks.back().id;
  return ok_status();
}

}  // namespace

// Replaces the opacity instead of multiplying it, so repeated calls do not compound. Gradients
// carry opacity in their stops, so each stop is set; a paint of no kind listed here is left alone.
void set_paint_opacity(Paint& paint, double opacity) {
  if (auto* solid = std::get_if<PaintSolid>(&paint)) solid->opacity = opacity;
  if (auto* pattern = std::get_if<PaintPatternRef>(&paint)) pattern->opacity = opacity;
  if (auto* linear = std::get_if<PaintLinearGradient>(&paint)) {
    for (GradientStop& stop : linear->stops) stop.opacity = opacity;
  }
  if (auto* radial = std::get_if<PaintRadialGradient>(&paint)) {
    for (GradientStop& stop : radial->stops) stop.opacity = opacity;
  }
}

Status set_ext_gstate(PdfRenderContext& ctx, std::string_view name) {
  auto hit = lookup_pdf_resource_of_kind(ctx, "ExtGState", name, PdfKind::Dict);
  // An unknown name, or an entry that is not a dictionary, changes nothing and is not an error.
  if (!hit) return ok_status();
  const PdfObject& params = hit->object;
  PdfGraphicsState& gs = ctx.gs;

  if (auto v = direct_number(params.get("ca"))) {
    // The alpha is kept in the state as well as in the current paint; draw_form reads fill_alpha
    // as the opacity of a transparency group. A value of 1.5 becomes 1.
    gs.fill_alpha = std::clamp(*v, 0.0, 1.0);
    set_paint_opacity(gs.fill_paint, gs.fill_alpha);
  }
  if (auto v = direct_number(params.get("CA"))) {
    gs.stroke_alpha = std::clamp(*v, 0.0, 1.0);
    set_paint_opacity(gs.stroke_paint, gs.stroke_alpha);
  }
  if (auto v = direct_number(params.get("LW"))) gs.line_width = *v > 0 ? *v : 0;
  if (auto v = direct_number(params.get("LC"))) gs.line_cap = line_style_code(*v);
  if (auto v = direct_number(params.get("LJ"))) gs.line_join = line_style_code(*v);
  // Limits below 1 are raised to 1, so 0.5 is stored as 1.
  if (auto v = direct_number(params.get("ML"))) gs.miter_limit = *v > 1 ? *v : 1;
  if (PdfObject dash = params.get("D"); !dash.is_indirect() && dash.is_array()) apply_dash(gs, dash);
  if (PdfObject ais = params.get("AIS"); !ais.is_indirect()) {
    if (auto flag = ais.as_bool()) gs.alpha_is_shape = *flag;
  }
  if (PdfObject bm = params.get("BM"); !bm.is_indirect()) apply_blend_mode(gs, bm);

  // A missing entry keeps the soft mask in force; only /None removes it.
  if (!params.has_key("SMask")) return ok_status();
  PdfObject smask_entry = params.get("SMask");
  LQ_ASSIGN_OR_RETURN(PdfObject smask, resolve(ctx, smask_entry));
  if (smask.is_name("None")) {
    gs.soft_mask_id.reset();
    return ok_status();
  }
  if (smask.is_dict()) return make_soft_mask(ctx, smask);
  return expected_kind("PDF ExtGState /SMask", "dictionary", smask);
}

// No value means the function cannot be used, an empty list means identity, and otherwise there
// are 33 samples.
std::optional<std::vector<double>> soft_mask_transfer_values(const PdfObject* tr, PdfDocument& document) {
  if (tr == nullptr) return std::vector<double>{};
  if (auto id = tr->object_id()) {
    if (!document.fetch(*id).ok()) return std::nullopt;
  }
  if (tr->is_name("Default") || tr->is_name("Identity")) return std::vector<double>{};
  std::vector<double> samples;
  samples.reserve(33);
  for (int i = 0; i <= 32; ++i) {
    // The inputs run evenly from 0 to 1 with both ends included: i = 8 gives 0.25 and i = 32 gives
    // 1.
    const double input[1] = {i / 32.0};
    auto out = parse_pdf_function(document, *tr, input, 0);
    // One failed, empty or non-finite result rejects the whole function, so a partial table is
    // never returned. Only the first output is used, and it is not clamped.
    if (!out || out->empty() || !std::isfinite(out->front())) return std::nullopt;
    samples.push_back(out->front());
  }
  return samples;
}

MaskBox mask_box_or_page(const std::optional<MaskBox>& bbox, double page_width, double page_height) {
  if (bbox) return *bbox;
  return MaskBox{0, 0, page_width, page_height};
}

}  // namespace lq::pdf
