// What one conversion call has spent of the limits that span its pages: the pixels and the
// bytes of the images it embeds, and the memory held by the page being built. The converter
// of a call makes one and hands it down to what draws; nothing is kept between calls or
// shared between them. The limits themselves and their notices belong to each family.
#pragma once

#include <cstdint>

namespace lq {

struct ConversionBudget {
  std::uint64_t image_pixels = 0;      // pixels of the images embedded so far
  std::uint64_t image_bytes = 0;       // image data embedded so far in the whole conversion
  std::uint64_t page_image_bytes = 0;  // image data embedded so far on the page being built
  // Memory held by the page being built (its model, its drawn nodes and their texts), charged
  // as each piece is made, so that a small input cannot grow a page of gigabytes before a
  // byte of it is written. Reset for each page.
  std::uint64_t page_model_bytes = 0;
};

// The memory a page may hold while it is built, whatever its format.
inline constexpr std::uint64_t kMaxPageModelBytes = std::uint64_t{256} << 20;

// Charges `bytes` to the page being built (saturating); false once the page holds more than
// kMaxPageModelBytes.
inline bool charge_page_model(ConversionBudget& budget, std::uint64_t bytes) {
  budget.page_model_bytes = bytes > UINT64_MAX - budget.page_model_bytes ? UINT64_MAX : budget.page_model_bytes + bytes;
  return budget.page_model_bytes <= kMaxPageModelBytes;
}

}  // namespace lq
