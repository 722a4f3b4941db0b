// What one conversion call has spent of the limits that span its pages: the pixels and the
// bytes of the images it embeds. The converter of a call makes one and hands it down to what
// draws; nothing is kept between calls or shared between them. The limits themselves and
// their notices belong to each family.
#pragma once

#include <cstdint>

namespace lq {

struct ConversionBudget {
  std::uint64_t image_pixels = 0;      // pixels of the images embedded so far
  std::uint64_t image_bytes = 0;       // image data embedded so far in the whole conversion
  std::uint64_t page_image_bytes = 0;  // image data embedded so far on the page being built
};

}  // namespace lq
