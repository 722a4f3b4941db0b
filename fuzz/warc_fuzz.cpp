// Runs the WARC record reader over arbitrary bytes, plain and (when they form one) as a
// multi-member gzip stream: header ends, fields, Content-Length, the payload peek and URI
// masking, then the wrapped table into the page writer. Every input must end in pages or an
// error without faults.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/inflate.hpp"
#include "fuzz_support.hpp"
#include "mail/internal.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  lq::ConvertOptions options;
  options.max_pages = 6;
  {
    lq::fuzz::WritingSink sink;
    (void)lq::mail::convert_warc_bytes(bytes, options, sink);
    lq::fuzz::check(sink.pages <= options.max_pages);
  }
  lq::InflateOptions gz;
  gz.format = lq::InflateFormat::Gzip;
  gz.members = lq::InflateMembers::All;
  gz.max_output = 1 << 20;
  std::string inflated;
  const lq::InflateOutcome outcome = lq::inflate_bounded(std::span<const std::uint8_t>(data, size), gz, inflated);
  if (outcome.stop == lq::InflateStop::Ended && !inflated.empty()) {
    lq::fuzz::WritingSink sink;
    (void)lq::mail::convert_warc_bytes(inflated, options, sink);
  }
  return 0;
}
