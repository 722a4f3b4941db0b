// Runs the RSS/Atom reader over arbitrary bytes: the bounded tree, the head and item walk
// with its counts and signals, and the wrapped table into the page writer. Every input must
// end in pages or an error without faults.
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
  (void)lq::mail::convert_feed_bytes(std::string_view(reinterpret_cast<const char*>(data), size), options, sink);
  lq::fuzz::check(sink.pages <= options.max_pages);
  return 0;
}
