// FreeText annotations and the annotation text-box layout.
// Placeholder until FreeText lands.
#include "pdf/internal.hpp"

namespace lq::pdf {

Status render_freetext_annotation(PdfRenderContext& /*ctx*/, const PdfObject& /*annotation*/) { return ok_status(); }

void render_annotation_text_box(PdfRenderContext& /*ctx*/, const std::array<double, 4>& /*rect*/,
                                const std::string& /*text*/, std::string_view /*da*/, std::int64_t /*quadding*/,
                                std::string_view /*prefix*/, std::string_view /*completion_warning*/) {}

std::optional<std::array<double, 4>> read_annotation_rect(const PdfObject& /*annotation*/) { return std::nullopt; }

std::string decode_pdf_text_string(std::string_view bytes) { return std::string(bytes); }

}  // namespace lq::pdf
