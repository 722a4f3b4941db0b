// Path construction, painting into path nodes, and clipping.
// Placeholder until path painting lands.
#include "pdf/internal.hpp"

namespace lq::pdf {

void append_path_segment(PdfPathBuilder& /*path*/, char /*letter*/, std::span<const double> /*numbers*/) {}
void append_path_rect(PdfPathBuilder& /*path*/, double, double, double, double) {}
void paint_pdf_path(PdfRenderContext& /*ctx*/, bool, bool, bool, std::string_view) {}
void end_pdf_path(PdfRenderContext& /*ctx*/) {}
void apply_pending_clip(PdfRenderContext& /*ctx*/, const std::string& /*path_data*/) {}
std::optional<std::string> add_pattern_clip(PdfRenderContext& ctx, const std::optional<PatternBox>& /*box*/) {
  return ctx.gs.clip_id;
}
void end_pdf_text_object(PdfRenderContext& /*ctx*/) {}

}  // namespace lq::pdf
