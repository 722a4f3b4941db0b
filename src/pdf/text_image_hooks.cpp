// What the operator table calls for shadings and functions until the shading code is part
// of the build. Each hook keeps the signature of its later implementation; here each one
// does the least that keeps pages correct: shadings draw nothing and say so once per page,
// functions give no value.
#include "pdf/internal.hpp"

namespace lq::pdf {

static void not_yet(PdfRenderContext& ctx, std::string_view op) {
  add_warning(*ctx.page, "PDF operator " + std::string(op) + " is not yet implemented");
}

Status render_pdf_shading(PdfRenderContext& ctx, std::string_view /*name*/) {
  not_yet(ctx, "sh");
  return ok_status();
}

std::optional<std::vector<double>> parse_pdf_function(PdfDocument& /*document*/, const PdfObject& /*function*/,
                                                      std::span<const double> /*inputs*/, int /*depth*/) {
  return std::nullopt;
}

}  // namespace lq::pdf
