// Optional content: the hidden groups of the default configuration and visibility tests.
// Placeholder until optional content lands: nothing is hidden.
#include "pdf/internal.hpp"

namespace lq::pdf {

ObjectIdSet resolve_hidden_ocgs(PdfDocument& /*document*/) { return {}; }

bool is_oc_visible(const PdfRenderContext& /*ctx*/, std::optional<PdfObjectId> /*id*/, const PdfObject& /*object*/) {
  return true;
}

}  // namespace lq::pdf
