// Runs the XPS readers over arbitrary bytes: an input that is a ZIP archive is converted as a
// whole package; any other input is read as a fixed document sequence, a fixed document and a
// fixed page (image scan, then the walk with an empty image map). The first byte chooses the
// event budget, so its refusals are reached too. Every input must end in pages or an error.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz_support.hpp"
#include "xps/internal.hpp"
#include "xps/xps.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lq;
  if (size < 1) return 0;
  const std::uint64_t max_events = data[0] < 224 ? 5000000 : data[0] - 223u;
  const std::span<const std::uint8_t> body(data + 1, size - 1);
  if (body.size() >= 4 && body[0] == 'P' && body[1] == 'K') {
    ConvertOptions options;
    options.max_xml_events = max_events;
    options.max_pages = 8;
    auto package = open_opc_package_bytes(std::vector<std::uint8_t>(body.begin(), body.end()), 1 << 24);
    if (!package.ok()) return 0;
    fuzz::WritingSink sink;
    auto result = xps::convert_xps_package(*package, options, sink);
    (void)result;
    return 0;
  }
  auto text = xps::decode_xps_xml_part(body, "FixedPage");
  if (!text.ok()) return 0;
  (void)xps::parse_xps_document_sequence(*text, "a/b.fdseq", max_events);
  (void)xps::parse_xps_fixed_document(*text, "a/b.fdoc", max_events);
  (void)xps::scan_xps_image_sources(*text, max_events);
  const xps::XpsImageMap images;
  auto page = xps::walk_xps_fixed_page(*text, 1, 816, 1056, images, max_events);
  if (!page.ok()) return 0;
  fuzz::WritingSink sink;
  (void)sink.emit_page(std::move(page->page));
  return 0;
}
