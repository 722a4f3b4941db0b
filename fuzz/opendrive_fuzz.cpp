// Runs the OpenDRIVE reader over arbitrary text and writes its page; every input must end in
// one map page or an error without faults, and no path of the page holds an infinite or
// not-a-number coordinate, whatever the geometry parameters were.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

#include "geospatial/geospatial_entries.hpp"
#include "map_page_check.hpp"

namespace {

class FiniteMapSink final : public lq::PageSink {
 public:
  lq::Status emit_page(lq::Page page) override {
    for (const lq::Node& node : page.nodes) {
      const auto* path = std::get_if<lq::PathNode>(&node.v);
      if (path == nullptr) continue;
      lq::fuzz::check(path->d.find_first_of("ainfINF") == std::string::npos);
    }
    return map.emit_page(std::move(page));
  }
  lq::fuzz::MapPageSink map;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  FiniteMapSink sink;
  (void)lq::convert_opendrive_text(text, lq::ConvertOptions{}, sink);
  return 0;
}
