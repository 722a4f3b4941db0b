// Fuzz target of the SVG sanitizer (with the entity expansion of its input path), the SVG
// post-processor, the SVG reader and the SVG input page. The first
// two bytes choose the post-processor's switches and precision; the rest is the document.
// Every path must end in a value or an error, never a crash, a hang or a sanitizer report.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.hpp"
#include "svg/reader/svg_geometry.hpp"
#include "svg/svg_drawio_links.hpp"
#include "svg/svg_input_page.hpp"
#include "svg/svg_sanitizer.hpp"
#include "transform/transform.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint8_t switches = data[0];
  const std::uint8_t precision = data[1];
  const std::string_view svg(reinterpret_cast<const char*>(data + 2), size - 2);

  (void)lq::sanitize_svg_document(svg, switches & 3);
  // The input path writes out internal entities and leaves out external resources; what it
  // gives must pass the check as it stands.
  const auto scope = (switches & 4) != 0 ? lq::SvgDropScope::Everything : lq::SvgDropScope::ExternalResources;
  if (auto clean = lq::sanitize_svg_input(svg, scope); clean.ok()) {
    lq::fuzz::check(lq::sanitize_svg_document(clean->svg, 0).ok());
    // What the input path reads: the entities written out, the white space rules applied.
    lq::SvgReadLimits clean_limits;
    clean_limits.max_events = 100000;
    clean_limits.max_points = 1000000;
    // and the page built from it, gradients and text pieces included.
    if (auto geometry = lq::read_svg_geometry(clean->svg, clean_limits); geometry.ok()) {
      (void)lq::build_svg_input_page(*geometry, std::string());
    }
  }
  // The link dropping of exported draw.io drawings keeps every byte offset.
  if (auto dropped = lq::drop_drawio_svg_links(svg)) {
    lq::fuzz::check(dropped->svg.size() == svg.size());
    (void)lq::sanitize_svg_document(dropped->svg, 0);
  }
  if (auto dropped = lq::drop_switch_foreign_objects(svg)) {
    lq::fuzz::check(dropped->svg.size() == svg.size() && dropped->count > 0);
    (void)lq::sanitize_svg_document(dropped->svg, 0);
    lq::SvgReadLimits small;
    small.max_events = 100000;
    (void)lq::read_svg_geometry(dropped->svg, small);
  }

  lq::TransformOptions options;
  options.minify = (switches & 0x01) != 0;
  options.responsive = (switches & 0x02) != 0;
  options.remove_metadata = (switches & 0x04) != 0;
  options.clean_paths = (switches & 0x08) != 0;
  options.strip_empty_groups = (switches & 0x10) != 0;
  if ((switches & 0x20) != 0) options.monochrome = (switches & 0x80) != 0 ? "]]>&<\"'" : "#000";
  // Mostly small precisions, sometimes huge ones.
  if ((switches & 0x40) != 0) options.precision = precision < 250 ? precision % 16 : std::uint64_t{1} << (precision - 200);
  (void)lq::transform_svg_bytes(std::vector<std::uint8_t>(svg.begin(), svg.end()), options);

  lq::SvgReadLimits limits;
  limits.max_events = 100000;
  limits.max_points = 1000000;
  (void)lq::read_svg_geometry(svg, limits);
  return 0;
}
