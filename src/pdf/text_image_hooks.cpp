// What the operator table calls for text, images, shadings, colour spaces, functions and
// fonts until the text, image and shading code is part of the build. Each hook keeps the
// signature of its later implementation; here each one does the least that keeps pages
// correct: text, images and shadings draw nothing and say so once per page, colours fall
// back to the device spaces.
#include "pdf/internal.hpp"

namespace lq::pdf {

static void not_yet(PdfRenderContext& ctx, std::string_view op) {
  add_warning(*ctx.page, "PDF operator " + std::string(op) + " is not yet implemented");
}

Status render_pdf_text(PdfRenderContext& ctx, std::string_view /*bytes*/) {
  not_yet(ctx, "Tj");
  return ok_status();
}

Status show_pdf_text_array(PdfRenderContext& ctx, const PdfObject& /*array*/) {
  not_yet(ctx, "TJ");
  return ok_status();
}

Status render_pdf_shading(PdfRenderContext& ctx, std::string_view /*name*/) {
  not_yet(ctx, "sh");
  return ok_status();
}

Status resolve_pdf_pattern(PdfRenderContext& ctx, bool stroke, std::span<const PdfObject> operands) {
  std::vector<double> numbers = pdf_number_array(operands);
  PdfObject& space = stroke ? ctx.gs.stroke_color_space : ctx.gs.fill_color_space;
  double alpha = stroke ? ctx.gs.stroke_alpha : ctx.gs.fill_alpha;
  Paint paint = PaintSolid{pdf_color_to_hex(ctx.document, &space, numbers), alpha};
  (stroke ? ctx.gs.stroke_paint : ctx.gs.fill_paint) = std::move(paint);
  (stroke ? ctx.gs.stroke_pattern_box : ctx.gs.fill_pattern_box).reset();
  return ok_status();
}

PdfObject resolve_color_space_operand(PdfRenderContext& ctx, std::string_view name) {
  if (name == "DeviceGray" || name == "DeviceRGB" || name == "DeviceCMYK" || name == "Pattern") {
    return PdfObject::name(name);
  }
  if (auto hit = lookup_pdf_resource(ctx, "ColorSpace", name)) return hit->object;
  return PdfObject::name(name);
}

PdfObject expand_inline_image_dict(const PdfObject& image) { return image; }

Status draw_pdf_image_or_warn(PdfRenderContext& ctx, const PdfObject& /*image*/, std::string_view /*name*/) {
  not_yet(ctx, "Do");
  return ok_status();
}

std::shared_ptr<PdfFont> load_pdf_font(PdfDocument& /*document*/, std::string_view /*resource_name*/,
                                       const PdfObject& font, std::uint64_t /*content_limit*/, Page& /*page*/,
                                       PageResourceCache* cache) {
  auto id = font.object_id();
  if (cache != nullptr && id) {
    if (auto it = cache->fonts.find(*id); it != cache->fonts.end()) return it->second;
  }
  auto loaded = std::make_shared<PdfFont>();
  if (cache != nullptr && id) cache->fonts.emplace(*id, loaded);
  return loaded;
}

FontTable load_pdf_fonts(PdfDocument& document, const PdfObject* resources, std::uint64_t content_limit, Page& page,
                         PageResourceCache* cache) {
  FontTable table;
  if (resources == nullptr || !resources->is_dict()) return table;
  PdfObject fonts = resources->get("Font");
  if (!fonts.is_dict()) return table;
  for (const std::string& key : fonts.keys()) {
    PdfObject font = fonts.get(key);
    if (!font.is_dict()) continue;
    table[key] = load_pdf_font(document, key, font, content_limit, page, cache);
  }
  return table;
}

std::optional<Rgb> parse_pdf_color_space(PdfDocument* /*document*/, const PdfObject* color_space,
                                         std::span<const double> c, int /*depth*/) {
  auto at = [&](std::size_t i) { return i < c.size() ? c[i] : 0.0; };
  if (color_space == nullptr) {
    if (c.empty()) return Rgb{0, 0, 0};
    if (c.size() == 1) return Rgb{c[0], c[0], c[0]};
    if (c.size() == 2) return Rgb{c[0], c[1], c[0]};
    return Rgb{c[0], c[1], c[2]};
  }
  auto name = color_space->as_name();
  if (!name) return std::nullopt;
  if (*name == "DeviceGray" || *name == "G") return Rgb{at(0), at(0), at(0)};
  if (*name == "DeviceRGB" || *name == "RGB") return Rgb{at(0), at(1), at(2)};
  if (*name == "DeviceCMYK" || *name == "CMYK") {
    auto ch = [&](double v) { return 1.0 - std::min(1.0, v + at(3)); };
    return Rgb{ch(at(0)), ch(at(1)), ch(at(2))};
  }
  return std::nullopt;
}

std::size_t pdf_color_space_components(PdfDocument* /*document*/, const PdfObject* color_space) {
  if (color_space == nullptr) return 3;
  if (color_space->is_name("G") || color_space->is_name("DeviceGray")) return 1;
  if (color_space->is_name("DeviceCMYK")) return 4;
  return 3;
}

std::optional<std::vector<double>> parse_pdf_function(PdfDocument& /*document*/, const PdfObject& /*function*/,
                                                      std::span<const double> /*inputs*/, int /*depth*/) {
  return std::nullopt;
}

}  // namespace lq::pdf
