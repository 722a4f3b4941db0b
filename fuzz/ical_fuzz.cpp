// Runs the calendar content-line reader and converter over arbitrary bytes: unfolding, the
// content-line grammar with TZID, the component tree and the per-component layout into the
// page writer, for both calendar versions. Every input must end in pages or an error
// without faults.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.hpp"
#include "mail/internal.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  lq::ConvertOptions options;
  options.max_pages = 6;
  for (const std::string_view version : {"2.0", "1.0"}) {
    lq::fuzz::WritingSink sink;
    (void)lq::mail::convert_ical_bytes(bytes, options, sink, version == "2.0" ? "ical" : "vcalendar", version);
    lq::fuzz::check(sink.pages <= options.max_pages);
  }
  return 0;
}
