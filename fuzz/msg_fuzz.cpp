// Runs the Outlook MSG reader over arbitrary bytes: the compound-file directory check, the
// property stream, UTF-16 and code-page string properties, the HTML body and the attachment
// count, then the page writer. Every input must end in pages or an error without faults.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz_support.hpp"
#include "mail/internal.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lq::ConvertOptions options;
  options.max_pages = 6;
  options.max_xml_events = 200000;
  lq::fuzz::WritingSink sink;
  (void)lq::mail::convert_msg_bytes(std::span<const std::uint8_t>(data, size), options, sink);
  lq::fuzz::check(sink.pages <= options.max_pages);
  return 0;
}
