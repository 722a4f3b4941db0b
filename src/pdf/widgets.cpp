// Widget annotations without an appearance: text, choice and button fields.
// Placeholder until widgets land.
#include "pdf/internal.hpp"

namespace lq::pdf {

Status render_widget_annotation(PdfRenderContext& /*ctx*/, const PdfObject& /*annotation*/) { return ok_status(); }

WidgetDa resolve_widget_da(const std::optional<std::string>& field_da, PdfDocument& /*document*/) {
  return WidgetDa{field_da.value_or(std::string()), false};
}

}  // namespace lq::pdf
