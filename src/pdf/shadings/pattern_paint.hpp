// The pattern resolver's pieces (private to the colour operators): a selected pattern
// becomes a paint and, for shading patterns, the clip box that limits the painted area.
// Tiling cells and the cells of function-based and mesh shadings become Pattern tiles of
// the page, made once per page and id. Nothing here fails: problems are page warnings, and
// no selection (nullopt) means the graphics state is left as it was.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "pdf/internal.hpp"

namespace lq::pdf {

struct PatternSelection {
  Paint paint;
  std::optional<PatternBox> box;
};

// The selected pattern resource and what the selection knows of it.
struct PatternRequest {
  std::string_view name;                // resource name bytes
  const ResourceHit* hit = nullptr;     // the pattern object and its id when indirect
  std::span<const PdfObject> operands;  // all operands of sc/scn/SC/SCN
  double alpha = 1;                     // fill_alpha or stroke_alpha, unclamped
  bool is_stroke = false;               // SC/SCN
};

// Pattern space to the user space of the path being painted: Matrix, then the content's
// base matrix, then the inverse of the CTM (Matrix alone when the CTM is singular).
Matrix pattern_user_matrix(const PdfRenderContext& ctx, const PdfObject& pattern_dict);
// The pattern name as message text (UTF-8, invalid bytes replaced).
std::string pattern_name_text(std::string_view name);
// The second element of [/Pattern base], or none.
std::optional<PdfObject> pattern_base_color_space(const PdfObject& color_space);
PatternBox make_pattern_box(std::span<const double> bbox, const Matrix& matrix);

// PatternType 1 (tiling_pattern.cpp).
std::optional<PatternSelection> select_tiling_pattern(PdfRenderContext& ctx, const PatternRequest& request);
// PatternType 2 with an axial or radial shading (pattern_select.cpp).
std::optional<PatternSelection> select_gradient_pattern(PdfRenderContext& ctx, const PatternRequest& request,
                                                        const PdfObject& shading_dict, std::int64_t type);
// PatternType 2 with a function-based or mesh shading (shading_pattern_cells.cpp).
std::optional<PatternSelection> render_function_shading_pattern(PdfRenderContext& ctx, const PatternRequest& request,
                                                                const PdfObject& pattern_dict,
                                                                const PdfObject& shading_dict);
std::optional<PatternSelection> render_mesh_shading_pattern(PdfRenderContext& ctx, const PatternRequest& request,
                                                            const PdfObject& pattern_dict, const PdfObject& shading,
                                                            const PdfObject& shading_dict, std::int64_t type);

}  // namespace lq::pdf
