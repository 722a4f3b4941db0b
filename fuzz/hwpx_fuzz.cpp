// Runs the HWPX readers over arbitrary bytes: a ZIP archive is converted as a package; any
// other input is read as one section with an empty picture table and its blocks laid out.
// The first byte chooses the event budget, so its refusal is reached too. Every input must
// end in pages or an error without faults.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz_support.hpp"
#include "hwpx/internal.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lq;
  if (size < 1) return 0;
  ConvertOptions options;
  options.max_xml_events = data[0] < 224 ? 5000000 : data[0] - 223u;
  options.max_pages = 8;
  fuzz::WritingSink sink;
  if (size >= 5 && data[1] == 'P' && data[2] == 'K') {
    (void)hwpx::convert_hwpx_bytes(std::vector<std::uint8_t>(data + 1, data + size), options, sink);
    return 0;
  }
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const hwpx::HwpxImageTable images;
  auto section = hwpx::read_hwpx_section(text, options.max_xml_events, images);
  if (section.ok() && !section->blocks.empty()) (void)render_document_blocks(section->blocks, sink, options);
  return 0;
}
