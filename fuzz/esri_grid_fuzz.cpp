// Runs the ESRI ASCII grid reader over arbitrary text and writes its page; every input must
// end in one page or an error without faults. A page holds the raster first, its size
// follows the grid (the longer side 1050 points, the page at least 140 tall), and no number
// of it is infinite or NaN.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

#include "fuzz_support.hpp"
#include "geospatial/geospatial_entries.hpp"

namespace {

using lq::fuzz::check;

class CheckedSink final : public lq::PageSink {
 public:
  lq::Status emit_page(lq::Page page) override {
    check(std::isfinite(page.width) && std::isfinite(page.height));
    check(page.width > 170 && page.width <= 1220 + 1e-9 && page.height >= 140 && page.height <= 1050 + 1e-9);
    check(!page.nodes.empty() && std::holds_alternative<lq::ImageNode>(page.nodes.front().v));
    return writer.emit_page(std::move(page));
  }
  lq::fuzz::WritingSink writer;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  lq::ConvertOptions options;
  CheckedSink sink;
  (void)lq::convert_esri_ascii_grid_text(text, options, sink);
  return 0;
}
