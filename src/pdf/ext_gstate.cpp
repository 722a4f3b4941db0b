// The gs operator: ExtGState entries and soft masks.
// Placeholder until ExtGState lands.
#include "pdf/internal.hpp"

namespace lq::pdf {

Status set_ext_gstate(PdfRenderContext& /*ctx*/, std::string_view /*name*/) { return ok_status(); }

std::optional<std::vector<double>> soft_mask_transfer_values(const PdfObject* /*tr*/, PdfDocument& /*document*/) {
  return std::vector<double>{};
}

MaskBox mask_box_or_page(const std::optional<MaskBox>& bbox, double page_width, double page_height) {
  if (bbox) return *bbox;
  return MaskBox{0, 0, page_width, page_height};
}

}  // namespace lq::pdf
