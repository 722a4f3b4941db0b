// The Do operator: Form XObjects, transparency groups and knockout emulation.
// Placeholder until Form XObjects land.
#include "pdf/internal.hpp"

namespace lq::pdf {

Status draw_pdf_xobject(PdfRenderContext& /*ctx*/, std::string_view /*name*/, int /*depth*/) { return ok_status(); }

}  // namespace lq::pdf
