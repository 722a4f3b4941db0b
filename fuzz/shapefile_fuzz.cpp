// Runs the Shapefile reader (no sidecars) over arbitrary bytes and writes its page; every input must end in one
// map page or an error without faults, and the page must hold only path nodes with a miter
// limit of at least 1.
#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>

#include "fuzz_support.hpp"
#include "geospatial/shapefile.hpp"

namespace {

using lq::fuzz::check;

class CheckedSink final : public lq::PageSink {
 public:
  lq::Status emit_page(lq::Page page) override {
    check(page.width == 1200 && page.height == 800 && page.nodes.size() <= 3);
    for (const lq::Node& node : page.nodes) {
      const auto* path = std::get_if<lq::PathNode>(&node.v);
      check(path != nullptr && path->stroke.miter_limit >= 1);
    }
    return writer.emit_page(std::move(page));
  }
  lq::fuzz::WritingSink writer;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CheckedSink sink;
  (void)lq::convert_shp_bytes(std::span<const std::uint8_t>(data, size), sink);
  return 0;
}
