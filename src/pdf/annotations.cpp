// The page's annotations: link borders and normal appearance streams.
// Placeholder until annotations land: nothing is drawn.
#include "pdf/internal.hpp"

namespace lq::pdf {

Status render_page_annotations(PdfRenderContext& /*ctx*/) { return ok_status(); }

}  // namespace lq::pdf
