// What the operator table calls for shadings until the shading code is part of the build.
// The hook keeps the signature of its later implementation and does the least that keeps
// pages correct: shadings draw nothing and say so once per page.
#include "pdf/internal.hpp"

namespace lq::pdf {

static void not_yet(PdfRenderContext& ctx, std::string_view op) {
  add_warning(*ctx.page, "PDF operator " + std::string(op) + " is not yet implemented");
}

Status render_pdf_shading(PdfRenderContext& ctx, std::string_view /*name*/) {
  not_yet(ctx, "sh");
  return ok_status();
}

}  // namespace lq::pdf
