// Font resources of a content stream: one PdfFont record per entry of a Font dictionary.
#include "pdf/internal.hpp"

namespace lq::pdf {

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

}  // namespace lq::pdf
