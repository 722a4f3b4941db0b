// Runs the JSON map readers over arbitrary text: the GeoJSON input, the TopoJSON reader, and
// the GeoJSON text sequence reader in both its framings, each page written by the page
// writer. Every input must end in one page or an error without faults; a page is always
// 1200 by 800 points, holds the three kinds of map nodes (in parts of about 1 MiB each, under
// the 40 MiB cap of all path data), and never a miter limit below 1 or a
// coordinate that is not a finite number inside the page.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "fuzz_support.hpp"
#include "geospatial/geojson_map.hpp"
#include "geospatial/geospatial_entries.hpp"

namespace {

using lq::fuzz::check;

// Checks every map page, then writes it.
class MapPageSink final : public lq::PageSink {
 public:
  lq::Status emit_page(lq::Page page) override {
    check(page.width == 1200 && page.height == 800 && page.number == 1);
    check(page.nodes.size() <= 3 + lq::kMaxMapPathBytes / 1048576);
    for (const lq::Node& node : page.nodes) {
      const auto* path = std::get_if<lq::PathNode>(&node.v);
      check(path != nullptr);
      check(path->stroke.miter_limit >= 1);
      check_numbers(path->d);
    }
    return writer.emit_page(std::move(page));
  }

  lq::fuzz::WritingSink writer;

 private:
  // Every number of a map path lies in the page, apart from the markers' fixed arc numbers.
  static void check_numbers(std::string_view d) {
    std::size_t i = 0;
    while (i < d.size()) {
      if ((d[i] >= '0' && d[i] <= '9') || d[i] == '-') {
        const char* begin = d.data() + i;
        char* end = nullptr;
        const double v = std::strtod(begin, &end);
        check(end != begin && std::isfinite(v) && v >= -8 && v <= 1200);
        i += static_cast<std::size_t>(end - begin);
      } else {
        ++i;
      }
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  {
    MapPageSink sink;
    (void)lq::convert_geojson_text(text, sink);
  }
  {
    MapPageSink sink;
    (void)lq::convert_topojson_text(text, sink);
  }
  for (const bool newline_delimited : {false, true}) {
    MapPageSink sink;
    (void)lq::convert_geojsonseq_text(text, newline_delimited, sink);
  }
  (void)lq::prescan_geojson_text(text);
  return 0;
}
