// The operator table: one content operation against the render context.
// Placeholder until the operator table lands: only q and Q, every other operator is silent.
#include "pdf/internal.hpp"

namespace lq::pdf {

Status interpret_pdf_content(PdfRenderContext& ctx, const PdfOperation& operation, int /*depth*/) {
  if (operation.op == "q") return save_graphics_state(ctx);
  if (operation.op == "Q") restore_graphics_state(ctx);
  return ok_status();
}

void move_text_line(PdfRenderContext& /*ctx*/, double /*tx*/, double /*ty*/) {}

void reexpress_pattern_paint(PdfRenderContext& /*ctx*/, Paint& /*paint*/, const Matrix& /*old_ctm*/) {}

}  // namespace lq::pdf
