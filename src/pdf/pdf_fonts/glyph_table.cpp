// The glyphs a page draws by reference: one outline per distinct glyph of a font program,
// found again by the program and the glyph's id, and the outline budget's message.
#include <string>

#include "core/page_memory.hpp"
#include "pdf/internal.hpp"

namespace lq::pdf {

namespace {

// A key's share of the table beside its outline: its entry in the index and in keys_.
constexpr std::uint64_t kKeyBytes = 64;

}  // namespace

ConvertError outline_budget_error(std::uint64_t budget, std::uint64_t page_number) {
  return ConvertError::limit("PDF text drawn as glyph outlines exceeds " + std::to_string(budget) + " bytes at page " +
                             std::to_string(page_number));
}

std::optional<std::optional<std::uint32_t>> PdfPageGlyphs::find(const void* program, std::uint32_t glyph) const {
  const auto it = index_.find(Key{program, glyph});
  if (it == index_.end()) return std::nullopt;
  return it->second;
}

std::optional<std::uint32_t> PdfPageGlyphs::add(const std::shared_ptr<void>& program, std::uint32_t glyph,
                                                std::string d, std::uint64_t page_number) {
  if (program_set_.insert(program.get()).second) programs_.push_back(program);
  const Key key{program.get(), glyph};
  memory_bytes_ += kKeyBytes;
  if (d.empty()) {
    index_.insert_or_assign(key, std::nullopt);
    return std::nullopt;
  }
  const auto number = static_cast<std::uint32_t>(outlines_.size());
  GlyphOutline outline;
  outline.id = "pdf-glyph-" + std::to_string(page_number) + "-" + std::to_string(number + 1);
  outline.d = std::move(d);
  outline.d.shrink_to_fit();
  memory_bytes_ += glyph_outline_memory_bytes(outline);
  outlines_.push_back(std::move(outline));
  keys_.push_back(key);
  index_.insert_or_assign(key, number);
  return number;
}

void PdfPageGlyphs::drop_after(std::size_t mark) {
  while (outlines_.size() > mark) {
    memory_bytes_ -= glyph_outline_memory_bytes(outlines_.back()) + kKeyBytes;
    index_.erase(keys_.back());
    keys_.pop_back();
    outlines_.pop_back();
  }
}

}  // namespace lq::pdf
