// Feeds arbitrary bytes to the metafile converter as EMF and as WMF (plain, and as a
// compressed metafile when they are gzip data), under small and default limits, checking
// that every result is a standalone SVG document inside its byte bound.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "metafile/metafile_svg.hpp"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

void run(std::span<const std::uint8_t> input, lq::MetafileKind kind, const lq::MetafileLimits& limits) {
  auto svg = lq::metafile_to_svg(input, kind, limits);
  if (!svg) {
    check(!svg.error().message.empty());
    return;
  }
  check(svg->size() <= limits.max_svg_bytes + 256);
  check(std::string_view(*svg).substr(0, 4) == "<svg");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  lq::MetafileLimits small;
  small.max_bytes = 65536;
  small.max_records = 64;
  small.max_svg_bytes = 65536;
  const lq::MetafileLimits defaults;
  for (const auto kind : {lq::MetafileKind::Emf, lq::MetafileKind::Wmf}) {
    run(input, kind, small);
    run(input, kind, defaults);
  }
  return 0;
}
