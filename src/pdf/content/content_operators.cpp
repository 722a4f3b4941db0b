// The operator table: one content operation against the render context.
//
// Operators are selected by the exact bytes of their name. Operand problems never fail: a
// missing or wrongly typed operand falls back to a default or makes the operator do
// nothing. Only the graphics-state stack limit and the errors of the drawing code that an
// operator hands over to (gs, Do, sh, BI, colour selection and text) end the content.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <string>

#include "base/text_utf8.hpp"
#include "pdf/internal.hpp"

namespace lq::pdf {

namespace {

// Re-expressed pattern copies are made per cm, each with a copy of the pattern's nodes; a
// content stream that repeats cm under a pattern paint would otherwise copy without bound.
constexpr std::uint64_t kMaxPatternVariants = 4096;
constexpr std::uint64_t kMaxPatternVariantNodes = kContentNodeBudget;
constexpr const char* kPatternVariantWarning =
    "PDF pattern paints reached their bounded re-expression budget; later transforms keep the earlier pattern "
    "placement";
constexpr std::string_view kVariantPrefix = "pdf-pattern-variant-";

// Dash arrays in real content have a handful of entries; longer ones are cut.
constexpr std::size_t kMaxDashEntries = 64;
constexpr const char* kDashWarning = "PDF dash array has more than 64 entries; only the first 64 are used";

// Every operator with a behaviour has at most three bytes: its key packs them and the
// length into one integer so that the table below is a single switch. Longer names get 0,
// which no operator has.
constexpr std::uint32_t op_key(std::string_view name) {
  if (name.empty() || name.size() > 3) return 0;
  std::uint32_t key = static_cast<std::uint32_t>(name.size()) << 24;
  for (std::size_t i = 0; i < name.size(); ++i) {
    key |= static_cast<std::uint32_t>(static_cast<unsigned char>(name[i])) << (8 * i);
  }
  return key;
}

constexpr std::uint32_t operator""_op(const char* text, std::size_t size) {
  return op_key(std::string_view(text, size));
}

using Operands = std::span<const PdfObject>;

const PdfObject* operand(Operands ops, std::size_t index) { return index < ops.size() ? &ops[index] : nullptr; }

double number_or(Operands ops, std::size_t index, double fallback) {
  const PdfObject* o = operand(ops, index);
  if (o == nullptr) return fallback;
  return o->as_number().value_or(fallback);
}

// J, j and Tr: an integer as it stands, a real rounded half away from zero (saturating),
// anything else 0.
std::int64_t integer_setting(Operands ops, std::size_t index) {
  const PdfObject* o = operand(ops, index);
  if (o == nullptr) return 0;
  if (auto i = o->as_int()) return *i;
  if (auto v = o->as_number()) return round_to_i64(*v);
  return 0;
}

int style_value(std::int64_t v) { return v == 1 || v == 2 ? static_cast<int>(v) : 0; }

// The numbers among the first `limit` (at most six) operands, as pdf_number_array gives
// them, without a heap allocation: path operators run millions of times on large pages.
struct FewNumbers {
  std::array<double, 6> v{};
  std::size_t size = 0;
  std::span<const double> span() const { return {v.data(), size}; }
  double operator[](std::size_t i) const { return v[i]; }
};

FewNumbers numbers_among(Operands ops, std::size_t limit) {
  FewNumbers out;
  const std::size_t n = std::min({limit, ops.size(), out.v.size()});
  for (std::size_t i = 0; i < n; ++i) {
    if (auto x = ops[i].as_number()) out.v[out.size++] = *x;
  }
  return out;
}

// The numbers a path construction operator reads: m and l two, c six, v, y and re four.
std::size_t path_operand_count(std::uint32_t key) {
  switch (key) {
    case "m"_op:
    case "l"_op: return 2;
    case "c"_op: return 6;
    default: return 4;
  }
}

// m, l, c, v, y or re with the numbers among its first operands. An operator given fewer
// numbers than it reads appends nothing.
void construct_path(PdfPathBuilder& path, std::uint32_t key, const FewNumbers& n) {
  const std::size_t count = path_operand_count(key);
  if (n.size != count) return;
  switch (key) {
    case "m"_op: append_path_segment(path, 'M', n.span()); return;
    case "l"_op: append_path_segment(path, 'L', n.span()); return;
    case "c"_op: append_path_segment(path, 'C', n.span()); return;
    case "v"_op: {
      if (!path.has_current_point) return;
      const PdfPoint p = path.current_point;
      const double c[6] = {p.x, p.y, n[0], n[1], n[2], n[3]};
      append_path_segment(path, 'C', c);
      return;
    }
    case "y"_op: {
      const double c[6] = {n[0], n[1], n[2], n[3], n[2], n[3]};
      append_path_segment(path, 'C', c);
      return;
    }
    case "re"_op: append_path_rect(path, n[0], n[1], n[2], n[3]); return;
    default: return;
  }
}

void construct_path(PdfPathBuilder& path, std::uint32_t key, Operands ops) {
  construct_path(path, key, numbers_among(ops, path_operand_count(key)));
}

// BDC: whether the marked content's own optional content hides it.
bool marked_content_hidden(const PdfRenderContext& ctx, Operands ops) {
  if (ops.size() < 2 || !ops[0].is_name("OC")) return false;
  const PdfObject& properties = ops[1];
  if (properties.is_dict()) return !is_oc_visible(ctx, std::nullopt, properties);
  if (auto name = properties.as_name()) {
    if (auto hit = lookup_pdf_resource(ctx, "Properties", *name)) return !is_oc_visible(ctx, hit->id, hit->object);
  }
  return false;
}

void set_solid_color(PdfRenderContext& ctx, bool stroke, const char* space, Paint paint) {
  PdfGraphicsState& gs = ctx.gs;
  (stroke ? gs.stroke_color_space : gs.fill_color_space) = PdfObject::name(space);
  (stroke ? gs.stroke_pattern_box : gs.fill_pattern_box).reset();
  (stroke ? gs.stroke_paint : gs.fill_paint) = std::move(paint);
}

void set_color_space(PdfRenderContext& ctx, bool stroke, Operands ops) {
  auto name = pdf_name_bytes(operand(ops, 0));
  if (!name) return;
  PdfObject space = resolve_color_space_operand(ctx, *name);
  PdfGraphicsState& gs = ctx.gs;
  (stroke ? gs.stroke_color_space : gs.fill_color_space) = std::move(space);
  (stroke ? gs.stroke_pattern_box : gs.fill_pattern_box).reset();
}

Status show_string(PdfRenderContext& ctx, const PdfObject* text) {
  auto bytes = pdf_string_bytes(text);
  if (!bytes) return ok_status();
  return show_pdf_string(ctx, *bytes);
}

void set_dash(PdfRenderContext& ctx, Operands ops) {
  const PdfObject* array = operand(ops, 0);
  if (array != nullptr && array->is_array()) {
    // Every path node carries its own copy of the dash array: an array of millions of
    // entries would be copied into each of up to the node budget's nodes.
    ctx.gs.dash_array = pdf_number_array(*array, kMaxDashEntries);
    if (array->size() > kMaxDashEntries) add_warning_str(*ctx.page, kDashWarning);
  } else {
    ctx.gs.dash_array.clear();
  }
  ctx.gs.dash_phase = number_or(ops, 1, 0);
}

void concat_ctm(PdfRenderContext& ctx, Operands ops) {
  const FewNumbers m = numbers_among(ops, 6);
  if (m.size != 6) return;
  const Matrix old_ctm = ctx.gs.ctm;
  ctx.gs.ctm = concat_matrix(old_ctm, Matrix{m[0], m[1], m[2], m[3], m[4], m[5]});
  reexpress_pattern_paint(ctx, ctx.gs.fill_paint, old_ctm);
  reexpress_pattern_paint(ctx, ctx.gs.stroke_paint, old_ctm);
}

void begin_marked_content(PdfRenderContext& ctx, bool own_hidden) {
  const bool hidden = own_hidden || ctx.hidden;
  ctx.marked_content_stack.push_back(hidden);
  ctx.hidden = hidden;
}

void end_marked_content(PdfRenderContext& ctx) {
  if (!ctx.marked_content_stack.empty()) ctx.marked_content_stack.pop_back();
  ctx.hidden = !ctx.marked_content_stack.empty() && ctx.marked_content_stack.back();
}

Status inline_image(PdfRenderContext& ctx, Operands ops) {
  const PdfObject* image = operand(ops, 0);
  if (image == nullptr || !image->is_stream()) {
    add_warning_str(*ctx.page,
                    "PDF filtered inline image was skipped by the syntax decoder and needs native filter recovery");
    return ok_status();
  }
  PdfObject expanded = expand_inline_image_dict(*image);
  return draw_pdf_image_or_warn(ctx, expanded, "inline");
}

void unknown_operator(PdfRenderContext& ctx, std::string_view name) {
  if (ctx.compat_depth > 0) return;
  // Operator names are raw bytes of the content; warnings travel as UTF-8 text, so bytes
  // that are not UTF-8 become U+FFFD.
  std::string warning = "PDF operator ";
  warning += is_valid_utf8(name) ? std::string(name) : utf8_lossy(name);
  warning += " is not yet implemented";
  add_warning(*ctx.page, std::move(warning));
}

// --- the operators' own stages ---------------------------------------------------------

void set_line_width(PdfGraphicsState& gs, Operands ops) {
  const double w = number_or(ops, 0, 1);
  gs.line_width = w > 0 ? w : 0;
}

void set_miter_limit(PdfGraphicsState& gs, Operands ops) {
  const double m = number_or(ops, 0, 10);
  gs.miter_limit = m > 1 ? m : 1;
}

// gs: the named graphics state parameter dictionary; nothing without a name.
Status apply_ext_gstate(PdfRenderContext& ctx, Operands ops) {
  auto name = pdf_name_bytes(operand(ops, 0));
  if (!name) return ok_status();
  return set_ext_gstate(ctx, *name);
}

// h: path data must begin with a move, so a close before anything else is dropped.
void close_content_path(PdfRenderContext& ctx) {
  if (ctx.path.has_data) append_path_segment(ctx.path, 'Z', {});
}

// g, rg and k (fill) or G, RG and K (stroke): a device colour of 1, 3 or 4 components.
void set_gray(PdfRenderContext& ctx, bool stroke, Operands ops) {
  const double alpha = stroke ? ctx.gs.stroke_alpha : ctx.gs.fill_alpha;
  set_solid_color(ctx, stroke, "DeviceGray", gray_paint(number_or(ops, 0, 0), alpha));
}

void set_rgb(PdfRenderContext& ctx, bool stroke, Operands ops) {
  const double alpha = stroke ? ctx.gs.stroke_alpha : ctx.gs.fill_alpha;
  set_solid_color(ctx, stroke, "DeviceRGB", rgb_paint(numbers_among(ops, 3).span(), alpha));
}

void set_cmyk(PdfRenderContext& ctx, bool stroke, Operands ops) {
  const double alpha = stroke ? ctx.gs.stroke_alpha : ctx.gs.fill_alpha;
  set_solid_color(ctx, stroke, "DeviceCMYK", cmyk_paint(numbers_among(ops, 4).span(), alpha));
}

void begin_text_object(PdfRenderContext& ctx) {
  ctx.text_join.active = false;
  ctx.text_matrix = kIdentityMatrix;
  ctx.text_line_matrix = kIdentityMatrix;
  ctx.pending_text_clips.clear();
}

void end_text_object(PdfRenderContext& ctx) {
  ctx.text_join.active = false;
  end_pdf_text_object(ctx);
}

// Tf: the font resource's name and the size (its magnitude; 12 without a number).
void set_text_font(PdfRenderContext& ctx, Operands ops) {
  ctx.font_name = pdf_name_bytes(operand(ops, 0)).value_or(std::string());
  const PdfObject* size = operand(ops, 1);
  std::optional<double> v = size != nullptr ? size->as_number() : std::nullopt;
  ctx.font_size = v ? std::fabs(*v) : 12;
}

// TD: moves like Td and sets the leading to the move's negated y.
void move_and_set_leading(PdfRenderContext& ctx, Operands ops) {
  const double tx = number_or(ops, 0, 0);
  const double ty = number_or(ops, 1, 0);
  ctx.leading = ops.size() < 2 ? 0 : 0 - ty;
  move_text_line(ctx, tx, ty);
}

void set_text_matrix(PdfRenderContext& ctx, Operands ops) {
  if (auto m = read_pdf_matrix(ops)) {
    ctx.text_matrix = *m;
    ctx.text_line_matrix = *m;
  }
}

// ': the next line, then the string.
Status show_next_line(PdfRenderContext& ctx, Operands ops) {
  move_text_line(ctx, 0, -ctx.leading);
  return show_string(ctx, operand(ops, 0));
}

// ": word and character spacing, the next line, then the string.
Status show_spaced_next_line(PdfRenderContext& ctx, Operands ops) {
  ctx.word_spacing = number_or(ops, 0, 0);
  ctx.char_spacing = number_or(ops, 1, 0);
  move_text_line(ctx, 0, -ctx.leading);
  return show_string(ctx, operand(ops, 2));
}

Status show_text_array(PdfRenderContext& ctx, Operands ops) {
  const PdfObject* array = operand(ops, 0);
  return show_pdf_text_array(ctx, array != nullptr ? *array : PdfObject::null());
}

// Do and sh: the named XObject or shading; nothing without a name.
Status draw_named_xobject(PdfRenderContext& ctx, Operands ops, int depth) {
  auto name = pdf_name_bytes(operand(ops, 0));
  if (!name) return ok_status();
  return draw_pdf_xobject(ctx, *name, depth);
}

Status paint_named_shading(PdfRenderContext& ctx, Operands ops) {
  auto name = pdf_name_bytes(operand(ops, 0));
  if (!name) return ok_status();
  return render_pdf_shading(ctx, *name);
}

// BX and EX: unknown operators inside a compatibility section are not reported.
void begin_compat(PdfRenderContext& ctx) {
  if (ctx.compat_depth < UINT32_MAX) ++ctx.compat_depth;
}

void end_compat(PdfRenderContext& ctx) {
  if (ctx.compat_depth > 0) --ctx.compat_depth;
}

// The operators accepted without effect: rendering intent, flatness, glyph metrics of
// Type 3 procedures, marked-content points, the inline image's own keywords, and the
// spellings with an underscore that some producers write.
bool accepted_without_effect(std::uint32_t key) {
  switch (key) {
    case "i"_op:
    case "ri"_op:
    case "d0"_op:
    case "d1"_op:
    case "MP"_op:
    case "DP"_op:
    case "ID"_op:
    case "EI"_op:
    case "T_s"_op:
    case "T_w"_op:
    case "T_L"_op:
    case "T_c"_op: return true;
    default: return false;
  }
}

// --- pattern re-expression -------------------------------------------------------------

std::uint64_t fnv1a(std::uint64_t hash, std::uint8_t byte) {
  constexpr std::uint64_t kPrime = 1099511628211ULL;
  return (hash ^ byte) * kPrime;
}

std::string variant_id(std::string_view pattern_id, const Matrix& transform) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (char c : pattern_id) hash = fnv1a(hash, static_cast<std::uint8_t>(c));
  for (double v : transform) {
    const auto bits = std::bit_cast<std::uint64_t>(v);
    for (int shift = 56; shift >= 0; shift -= 8) hash = fnv1a(hash, static_cast<std::uint8_t>(bits >> shift));
  }
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
  return std::string(kVariantPrefix) + digits;
}

Matrix inverse_of(const Matrix& m, double det) {
  const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5];
  return Matrix{d / det, -b / det, -c / det, a / det, (c * f - d * e) / det, (b * e - a * f) / det};
}

// Brings the index up to the page's patterns; rebuilt whole when the page's list no longer
// matches what was indexed.
void sync_pattern_index(PagePatternIndex& index, const std::vector<Pattern>& patterns) {
  if (patterns.size() < index.indexed) index = PagePatternIndex{};
  for (; index.indexed < patterns.size(); ++index.indexed) {
    const Pattern& p = patterns[index.indexed];
    index.positions.try_emplace(p.id, index.indexed);  // the first pattern of an id wins
    if (p.id.starts_with(kVariantPrefix)) {
      ++index.variants;
      index.variant_nodes += p.nodes.size();
    }
  }
}

const Pattern* find_pattern(PagePatternIndex& index, const std::vector<Pattern>& patterns, const std::string& id) {
  sync_pattern_index(index, patterns);
  auto it = index.positions.find(id);
  if (it == index.positions.end()) return nullptr;
  if (it->second >= patterns.size() || patterns[it->second].id != id) {
    index = PagePatternIndex{};
    sync_pattern_index(index, patterns);
    it = index.positions.find(id);
    if (it == index.positions.end()) return nullptr;
  }
  return &patterns[it->second];
}

}  // namespace

void move_text_line(PdfRenderContext& ctx, double tx, double ty) {
  Matrix& m = ctx.text_line_matrix;
  m[4] += tx * m[0] + ty * m[2];
  m[5] += tx * m[1] + ty * m[3];
  ctx.text_matrix = m;
}

void reexpress_pattern_paint(PdfRenderContext& ctx, Paint& paint, const Matrix& old_ctm) {
  auto* ref = std::get_if<PaintPatternRef>(&paint);
  if (ref == nullptr) return;
  const Matrix& ctm = ctx.gs.ctm;
  const double det = ctm[0] * ctm[3] - ctm[1] * ctm[2];
  if (!(std::fabs(det) > 1e-15)) return;
  std::vector<Pattern>& patterns = ctx.page->patterns;
  PagePatternIndex& index = ctx.pattern_index;
  const Pattern* source = find_pattern(index, patterns, ref->id);
  if (source == nullptr) return;

  const Matrix transform = concat_matrix(inverse_of(ctm, det), concat_matrix(old_ctm, source->transform));
  std::string id = variant_id(source->id, transform);
  if (index.positions.find(id) == index.positions.end()) {
    if (index.variants >= kMaxPatternVariants || index.variant_nodes + source->nodes.size() > kMaxPatternVariantNodes) {
      add_warning_str(*ctx.page, kPatternVariantWarning);
      return;
    }
    Pattern copy{id, source->x, source->y, source->width, source->height, transform, source->nodes};
    patterns.push_back(std::move(copy));  // `source` is not used past this point
    sync_pattern_index(index, patterns);
  }
  ref->id = std::move(id);
}

// Stays long: one dispatch over the content-stream operators (one switch, each case one line).
Status interpret_pdf_content(PdfRenderContext& ctx, const PdfOperation& operation, int depth) {
  const Operands ops(operation.operands);
  PdfGraphicsState& gs = ctx.gs;
  const std::uint32_t key = op_key(operation.op);
  switch (key) {
    // General graphics state.
    case "q"_op: return save_graphics_state(ctx);
    case "Q"_op: restore_graphics_state(ctx); return ok_status();
    case "cm"_op: concat_ctm(ctx, ops); return ok_status();
    case "w"_op: set_line_width(gs, ops); return ok_status();
    case "J"_op: gs.line_cap = style_value(integer_setting(ops, 0)); return ok_status();
    case "j"_op: gs.line_join = style_value(integer_setting(ops, 0)); return ok_status();
    case "M"_op: set_miter_limit(gs, ops); return ok_status();
    case "d"_op: set_dash(ctx, ops); return ok_status();
    case "gs"_op: return apply_ext_gstate(ctx, ops);

    // Path construction.
    case "m"_op:
    case "l"_op:
    case "c"_op:
    case "v"_op:
    case "y"_op:
    case "re"_op: construct_path(ctx.path, key, ops); return ok_status();
    case "h"_op: close_content_path(ctx); return ok_status();

    // Painting and clipping. Stroke-only operators pass "nonzero", which a stroke ignores.
    case "f"_op:
    case "F"_op: paint_pdf_path(ctx, true, false, false, "nonzero"); return ok_status();
    case "f*"_op: paint_pdf_path(ctx, true, false, false, "evenodd"); return ok_status();
    case "S"_op: paint_pdf_path(ctx, false, true, false, "nonzero"); return ok_status();
    case "s"_op: paint_pdf_path(ctx, false, true, true, "nonzero"); return ok_status();
    case "B"_op: paint_pdf_path(ctx, true, true, false, "nonzero"); return ok_status();
    case "B*"_op: paint_pdf_path(ctx, true, true, false, "evenodd"); return ok_status();
    case "b"_op: paint_pdf_path(ctx, true, true, true, "nonzero"); return ok_status();
    case "b*"_op: paint_pdf_path(ctx, true, true, true, "evenodd"); return ok_status();
    case "n"_op: end_pdf_path(ctx); return ok_status();
    case "W"_op: ctx.pending_clip_rule = "nonzero"; return ok_status();
    case "W*"_op: ctx.pending_clip_rule = "evenodd"; return ok_status();

    // Colour.
    case "g"_op: set_gray(ctx, false, ops); return ok_status();
    case "G"_op: set_gray(ctx, true, ops); return ok_status();
    case "rg"_op: set_rgb(ctx, false, ops); return ok_status();
    case "RG"_op: set_rgb(ctx, true, ops); return ok_status();
    case "k"_op: set_cmyk(ctx, false, ops); return ok_status();
    case "K"_op: set_cmyk(ctx, true, ops); return ok_status();
    case "cs"_op: set_color_space(ctx, false, ops); return ok_status();
    case "CS"_op: set_color_space(ctx, true, ops); return ok_status();
    case "sc"_op:
    case "scn"_op: return resolve_pdf_pattern(ctx, false, ops);
    case "SC"_op:
    case "SCN"_op: return resolve_pdf_pattern(ctx, true, ops);

    // Text objects, state and positioning.
    case "BT"_op: begin_text_object(ctx); return ok_status();
    case "ET"_op: end_text_object(ctx); return ok_status();
    case "Tf"_op: set_text_font(ctx, ops); return ok_status();
    case "Tc"_op: ctx.char_spacing = number_or(ops, 0, 0); return ok_status();
    case "Tw"_op: ctx.word_spacing = number_or(ops, 0, 0); return ok_status();
    case "Tz"_op: ctx.horizontal_scale = number_or(ops, 0, 100) / 100; return ok_status();
    case "TL"_op: ctx.leading = number_or(ops, 0, 0); return ok_status();
    case "Ts"_op: ctx.text_rise = number_or(ops, 0, 0); return ok_status();
    case "Tr"_op: ctx.text_render_mode = integer_setting(ops, 0); return ok_status();
    case "Td"_op: move_text_line(ctx, number_or(ops, 0, 0), number_or(ops, 1, 0)); return ok_status();
    case "TD"_op: move_and_set_leading(ctx, ops); return ok_status();
    case "T*"_op: move_text_line(ctx, 0, -ctx.leading); return ok_status();
    case "Tm"_op: set_text_matrix(ctx, ops); return ok_status();
    case "Tj"_op: return show_string(ctx, operand(ops, 0));
    case "'"_op: return show_next_line(ctx, ops);
    case "\""_op: return show_spaced_next_line(ctx, ops);
    case "TJ"_op: return show_text_array(ctx, ops);

    // XObjects, shadings and inline images.
    case "Do"_op: return draw_named_xobject(ctx, ops, depth);
    case "sh"_op: return paint_named_shading(ctx, ops);
    case "BI"_op: return inline_image(ctx, ops);

    // Marked content and compatibility.
    case "BDC"_op: begin_marked_content(ctx, marked_content_hidden(ctx, ops)); return ok_status();
    case "BMC"_op: begin_marked_content(ctx, false); return ok_status();
    case "EMC"_op: end_marked_content(ctx); return ok_status();
    case "BX"_op: begin_compat(ctx); return ok_status();
    case "EX"_op: end_compat(ctx); return ok_status();

    default:
      if (!accepted_without_effect(key)) unknown_operator(ctx, operation.op);
      return ok_status();
  }
}

bool is_path_construction_operator(std::string_view op) {
  switch (op_key(op)) {
    case "m"_op:
    case "l"_op:
    case "c"_op:
    case "v"_op:
    case "y"_op:
    case "re"_op: return true;
    default: return false;
  }
}

void construct_pdf_path(PdfRenderContext& ctx, std::string_view op, std::span<const double> numbers) {
  const std::uint32_t key = op_key(op);
  FewNumbers n;
  n.size = std::min({path_operand_count(key), numbers.size(), n.v.size()});
  std::copy_n(numbers.begin(), n.size, n.v.begin());
  construct_path(ctx.path, key, n);
}

}  // namespace lq::pdf
