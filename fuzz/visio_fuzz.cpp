// Runs the Visio readers over arbitrary bytes: a ZIP archive is converted as a drawing
// package; any other input is converted as a Visio 2003 XML drawing and also parsed and drawn
// as one page part. The first byte chooses the event budget and the page limit, so their
// refusals are reached too. Every input must end in pages or an error without faults.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "fuzz_support.hpp"
#include "visio/internal.hpp"
#include "visio/visio.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lq;
  if (size < 1) return 0;
  ConvertOptions options;
  options.max_xml_events = data[0] < 224 ? 5000000 : data[0] - 223u;
  options.max_pages = data[0] % 2 == 0 ? 16 : 1;
  const std::span<const std::uint8_t> body(data + 1, size - 1);
  fuzz::WritingSink sink;
  if (body.size() >= 4 && body[0] == 'P' && body[1] == 'K') {
    auto package = open_opc_package_bytes(std::vector<std::uint8_t>(body.begin(), body.end()), 1 << 24);
    if (package.ok()) (void)visio::convert_vsdx_package(*package, options, sink);
    return 0;
  }
  const std::string_view text(reinterpret_cast<const char*>(body.data()), body.size());
  (void)visio::convert_vdx_bytes(text, options, sink);
  auto parsed = visio::parse_visio_page_part(text, options.max_xml_events, "fuzz");
  if (parsed.ok()) (void)sink.emit_page(visio::render_visio_page(*parsed, 1, "", ""));
  return 0;
}
