// Runs the MHTML reader over arbitrary bytes: root selection inside multipart/related,
// RFC 2557 base URLs, images by Content-ID and Content-Location, the HTML reader with its
// base and the page writer. Every input must end in pages or an error without faults.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.hpp"
#include "mail/internal.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lq::ConvertOptions options;
  options.max_pages = 6;
  options.max_xml_events = 200000;
  lq::fuzz::WritingSink sink;
  (void)lq::mail::convert_mhtml_bytes(std::string_view(reinterpret_cast<const char*>(data), size), options, sink);
  lq::fuzz::check(sink.pages <= options.max_pages);
  return 0;
}
