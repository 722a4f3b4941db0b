// What the operator table calls for shadings, patterns and functions until the shading code
// is part of the build. Each hook keeps the signature of its later implementation; here each
// one does the least that keeps pages correct: shadings draw nothing and say so once per
// page, pattern colours fall back to their colour space, functions give no value.
#include "pdf/internal.hpp"

namespace lq::pdf {

static void not_yet(PdfRenderContext& ctx, std::string_view op) {
  add_warning(*ctx.page, "PDF operator " + std::string(op) + " is not yet implemented");
}

Status render_pdf_shading(PdfRenderContext& ctx, std::string_view /*name*/) {
  not_yet(ctx, "sh");
  return ok_status();
}

Status resolve_pdf_pattern(PdfRenderContext& ctx, bool stroke, std::span<const PdfObject> operands) {
  std::vector<double> numbers = pdf_number_array(operands);
  PdfObject& space = stroke ? ctx.gs.stroke_color_space : ctx.gs.fill_color_space;
  double alpha = stroke ? ctx.gs.stroke_alpha : ctx.gs.fill_alpha;
  Paint paint = PaintSolid{pdf_color_to_hex(ctx.document, &space, numbers), alpha};
  (stroke ? ctx.gs.stroke_paint : ctx.gs.fill_paint) = std::move(paint);
  (stroke ? ctx.gs.stroke_pattern_box : ctx.gs.fill_pattern_box).reset();
  return ok_status();
}

}  // namespace lq::pdf
