// Colour selection (sc, scn, SC, SCN): a solid colour in an ordinary colour space, or the
// named pattern of a Pattern space as a tile reference or a gradient paint; and the axial
// and radial shading patterns, which become SVG gradients in the user space of the path.
#include <algorithm>
#include <cmath>

#include "base/text_utf8.hpp"
#include "pdf/shadings/pattern_geometry.hpp"
#include "pdf/shadings/pattern_paint.hpp"
#include "pdf/shadings/pdf_function.hpp"
#include "pdf/shadings/shading_cells.hpp"

namespace lq::pdf {

namespace {

// Sets the fill or stroke paint of the graphics state from the operands of a colour operator. The
// resolver at the end of the file picks a solid colour or looks up the named pattern, then hands
// it to the tiling, gradient, function or mesh selector. A selector returns a paint with an
// optional box, and the state is written after it succeeds. For gradients, the function is sampled
// into stops first, the Extend stops are added, and the geometry is computed last.
constexpr int kGradientSamples = 32;  // 33 stops at t = k / 32

bool is_pattern_space(const PdfObject& space) {
  if (space.is_name()) return space.is_name("Pattern");
  return space.is_array() && space.size() > 0 && space.at(0).is_name("Pattern");
}

// The search runs from the back because an uncoloured pattern has its colour components before the
// name.
std::optional<std::string> last_name_operand(std::span<const PdfObject> operands) {
  for (auto it = operands.rbegin(); it != operands.rend(); ++it) {
    if (auto name = it->as_name()) return name;
  }
  return std::nullopt;
}

// A real such as 2.0 counts as 0 here, so a type written that way ends in the unsupported branch.
std::int64_t int_or_zero(const PdfObject& value) { return value.is_int() ? *value.as_int() : 0; }

// A missing key and a value of the wrong type both give an empty list, which the callers' length
// checks handle.
std::vector<double> numbers_of(const PdfObject& value) {
  return value.is_array() ? pdf_number_array(value) : std::vector<double>{};
}

// Function outputs as RGB when the colour space cannot convert them: none black, one grey,
// two (c0, c1, c0), otherwise the first three.
Rgb components_fallback(std::span<const double> c) {
  switch (c.size()) {
    case 0: return {};
    case 1: return {c[0], c[0], c[0]};
    case 2: return {c[0], c[1], c[0]};
    default: return {c[0], c[1], c[2]};
  }
}

std::string bytes_hex(double r, double g, double b) {
  const std::array<std::uint8_t, 3> bytes = rgb_to_bytes(r, g, b);
  return rgb_hex(bytes[0], bytes[1], bytes[2]);
}

}  // namespace

std::string pattern_name_text(std::string_view name) { return utf8_lossy(name); }

std::optional<PdfObject> pattern_base_color_space(const PdfObject& color_space) {
  if (!color_space.is_array() || color_space.size() < 2 || !color_space.at(0).is_name("Pattern")) {
    return std::nullopt;
  }
  return color_space.at(1);
}

// The corners stay in pattern space, unsorted, with the matrix beside them: a rotated box could
// not be kept as two corners in user space. With fewer than four numbers the corners keep their
// defaults.
PatternBox make_pattern_box(std::span<const double> bbox, const Matrix& matrix) {
  PatternBox box;
  if (bbox.size() >= 4) {
    box.x0 = bbox[0];
    box.y0 = bbox[1];
    box.x1 = bbox[2];
    box.y1 = bbox[3];
  }
  box.matrix = matrix;
  return box;
}

Matrix pattern_user_matrix(const PdfRenderContext& ctx, const PdfObject& pattern_dict) {
  const Matrix matrix = read_pdf_matrix(pattern_dict.get("Matrix")).value_or(kIdentityMatrix);
  auto inverse_ctm = invert_pdf_matrix(ctx.gs.ctm);
  if (!inverse_ctm) return matrix;
  // The rightmost matrix applies first. Undoing the CTM here keeps the pattern fixed to the
  // content's base space, since the path's own coordinates go through the CTM later.
  return concat_matrix(*inverse_ctm, concat_matrix(ctx.base_matrix, matrix));
}

std::optional<PatternSelection> select_gradient_pattern(PdfRenderContext& ctx, const PatternRequest& request,
                                                        const PdfObject& shading_dict, std::int64_t type) {
  Page& page = *ctx.page;
  const std::vector<double> coords = numbers_of(shading_dict.get("Coords"));
  // Axial coordinates are x0 y0 x1 y1, radial ones x0 y0 r0 x1 y1 r1. The exact count is what
  // makes the fixed indices below valid.
  if (coords.size() != (type == 2 ? 4u : 6u)) {
    add_warning_str(page, "PDF shading PatternType 2 has invalid /Coords");
    return std::nullopt;
  }
  const PdfObject function = shading_dict.get("Function");
  if (function.is_null() || ctx.document == nullptr) return std::nullopt;
  std::vector<double> domain = numbers_of(shading_dict.get("Domain"));
  if (domain.size() != 2) domain = {0, 1};
  const PdfObject space_object = shading_dict.get("ColorSpace");
  const PdfObject* space = space_object.is_null() ? nullptr : &space_object;
  const ExtendFlags extend = read_extend_flags(shading_dict.get("Extend"));
  // The request carries alpha unclamped; within 0 to 1 the two-coat opacity below also stays in
  // that range.
  const double a = std::clamp(request.alpha, 0.0, 1.0);

  // A Background is painted under the shading inside its own area: each stop becomes the
  // colour of the two coats seen through one opacity.
  std::optional<std::string> background_text;
  std::optional<Rgb> background;
  const PdfObject background_object = shading_dict.get("Background");
  if (background_object.is_array()) {
    const std::vector<double> numbers = pdf_number_array(background_object);
    background_text = pdf_color_to_hex(ctx.document, space, numbers);
    background = parse_pdf_color_space(ctx.document, space, numbers, 0);
  }
  // Two coats of opacity a leave (1 − a)² uncovered, so together they cover a·(2 − a): 0.75 for a
  // = 0.5.
  const double stop_opacity = background ? a * (2 - a) : a;

  const PdfFunctionPtr parsed = load_pdf_function(*ctx.document, function);
  std::vector<GradientStop> stops;
  // Room for the 33 samples and the two stops that missing Extend flags can add.
  stops.reserve(kGradientSamples + 3);
  for (int k = 0; k <= kGradientSamples; ++k) {
    const double t = static_cast<double>(k) / kGradientSamples;
    // Stop offsets run from 0 to 1 whatever the Domain is: with Domain [0 2], k = 16 gives offset
    // 0.5 and input 1.
    const double input = domain[0] + t * (domain[1] - domain[0]);
    auto outputs = evaluate_pdf_function(*parsed, std::span<const double>(&input, 1));
    if (!outputs) {
      add_warning_str(page, "PDF shading pattern uses an unsupported function");
      return std::nullopt;
    }
    std::string color;
    if (background) {
      const Rgb rgb = parse_pdf_color_space(ctx.document, space, *outputs, 0).value_or(components_fallback(*outputs));
      const RgbTriple mixed = mix_overlapped_color({rgb.r, rgb.g, rgb.b}, {background->r, background->g, background->b},
                                                   a, overlap_divisor(a));
      color = bytes_hex(mixed.r, mixed.g, mixed.b);
    } else {
      color = pdf_color_to_hex(ctx.document, space, *outputs);
    }
    stops.push_back(GradientStop{t, std::move(color), stop_opacity});
  }
  // This gets the plain alpha, not stop_opacity, because beyond an unextended end there is just
  // the background coat. It must run before the radial branch reverses the stops, while the first
  // stop still belongs to the start circle.
  apply_gradient_extend(stops, extend, background_text, a);

  PdfObject pattern_dict = request.hit->object;
  const Matrix matrix = pattern_user_matrix(ctx, pattern_dict);
  PatternSelection selection;
  const std::vector<double> bbox = numbers_of(shading_dict.get("BBox"));
  if (bbox.size() == 4) selection.box = make_pattern_box(bbox, matrix);

  if (type == 2) {
    auto vector = axial_gradient_vector(matrix, coords[0], coords[1], coords[2], coords[3]);
    if (!vector) return std::nullopt;
    selection.paint = PaintLinearGradient{(*vector)[0], (*vector)[1], (*vector)[2], (*vector)[3], std::move(stops)};
    return selection;
  }

  const double x0 = coords[0], y0 = coords[1], x1 = coords[3], y1 = coords[4];
  // A negative or NaN radius is taken as 0.
  const double r0 = std::isnan(coords[2]) ? 0 : std::max(coords[2], 0.0);
  const double r1 = std::isnan(coords[5]) ? 0 : std::max(coords[5], 0.0);
  const double distance = std::hypot(x1 - x0, y1 - y0);
  // The smaller circle must lie inside the larger. Radii 0 and 10 with centres 5 apart pass (5 ≤
  // 10); centres 12 apart do not. A NaN distance fails as well.
  if (!(std::min(r0, r1) + distance <= std::max(r0, r1) + kNestingTolerance)) {
    add_warning_str(page, "PDF noncontained radial shading pattern requires field tessellation");
    return std::nullopt;
  }
  PaintRadialGradient radial;
  if (r0 > r1) {
    // The gradient runs from the focal circle outwards, so the smaller circle must be the focal
    // one. Swapping the circles mirrors the offsets, and the reversal makes them ascend again: 0,
    // 0.25, 1 become 1, 0.75, 0 and then 0, 0.75, 1.
    for (GradientStop& stop : stops) stop.offset = 1 - stop.offset;
    reverse_gradient_stops(stops);
    radial.fx = x1;
    radial.fy = y1;
    radial.fr = r1;
    radial.cx = x0;
    radial.cy = y0;
    radial.radius = r0;
  } else {
    radial.fx = x0;
    radial.fy = y0;
    radial.fr = r0;
    radial.cx = x1;
    radial.cy = y1;
    radial.radius = r1;
  }
  radial.radius = std::max(radial.radius, kMinimumRadius);
  // Circles may become ellipses under the matrix, so a radial gradient keeps its shading
  // coordinates and carries the transform, while the axial one above is already in user space.
  radial.transform = matrix;
  radial.stops = std::move(stops);
  selection.paint = std::move(radial);
  return selection;
}

// Every path returns success. When no pattern can be selected, the paint and box from before the
// operator stay in force.
Status resolve_pdf_pattern(PdfRenderContext& ctx, bool stroke, std::span<const PdfObject> operands) {
  PdfGraphicsState& gs = ctx.gs;
  Page& page = *ctx.page;
  const PdfObject& space = stroke ? gs.stroke_color_space : gs.fill_color_space;
  Paint& paint = stroke ? gs.stroke_paint : gs.fill_paint;
  std::optional<PatternBox>& box = stroke ? gs.stroke_pattern_box : gs.fill_pattern_box;
  const double alpha = stroke ? gs.stroke_alpha : gs.fill_alpha;

  if (!is_pattern_space(space)) {
    paint = PaintSolid{pdf_color_to_hex(ctx.document, &space, pdf_number_array(operands)), alpha};
    // Without this reset the box of an earlier pattern would go on limiting the area of the solid
    // colour.
    box.reset();
    return ok_status();
  }
  auto name = operands.empty() ? std::nullopt : last_name_operand(operands);
  if (!name) {
    add_warning_str(page, "PDF Pattern color selection has no pattern name");
    return ok_status();
  }
  auto hit = lookup_pdf_resource(ctx, "Pattern", *name);
  if (!hit) {
    add_warning(page, "PDF pattern " + pattern_name_text(*name) + " was not found");
    return ok_status();
  }
  if (!hit->object.has_dict()) {
    add_warning_str(page, "PDF Pattern resource is not a dictionary");
    return ok_status();
  }
  // The request only borrows the name, the hit and the operands, so those must outlive the
  // selector call.
  const PatternRequest request{*name, &*hit, operands, alpha, stroke};
  const std::int64_t pattern_type = int_or_zero(hit->object.get("PatternType"));
  std::optional<PatternSelection> selection;
  if (pattern_type == 1) {
    selection = select_tiling_pattern(ctx, request);
  } else if (pattern_type == 2) {
    const PdfObject shading = hit->object.get("Shading");
    if (shading.is_null()) return ok_status();
    if (!shading.has_dict()) {
      add_warning_str(page, "PDF shading pattern has no shading dictionary");
      return ok_status();
    }
    // A mesh shading is a stream whose data holds the vertices, so the mesh selector receives the
    // object itself as well as this dictionary.
    const PdfObject shading_dict = shading.is_stream() ? shading.stream_dict() : shading;
    const std::int64_t shading_type = int_or_zero(shading_dict.get("ShadingType"));
    if (shading_type == 1) {
      selection = render_function_shading_pattern(ctx, request, hit->object, shading_dict);
    } else if (shading_type == 2 || shading_type == 3) {
      selection = select_gradient_pattern(ctx, request, shading_dict, shading_type);
    } else if (shading_type >= 4 && shading_type <= 7) {
      selection = render_mesh_shading_pattern(ctx, request, hit->object, shading, shading_dict, shading_type);
    } else {
      add_warning(page, "PDF shading PatternType 2 uses unsupported shading type " + std::to_string(shading_type));
    }
  } else {
    add_warning(page, "PDF pattern " + pattern_name_text(*name) + " has unsupported PatternType " +
                          std::to_string(pattern_type));
  }
  if (selection) {
    paint = std::move(selection->paint);
    // Assigned even when empty, so a pattern without a BBox also drops the box of the one before.
    box = std::move(selection->box);
  }
  return ok_status();
}

}  // namespace lq::pdf
