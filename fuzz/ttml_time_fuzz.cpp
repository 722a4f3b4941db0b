// Runs the TTML time expression parser over arbitrary text and checks what holds for every
// accepted value: its clock text (the part of a cue's range before the dash) parses back to
// the same milliseconds, and the begin and cue-end resolution never wrap. Then the TTML
// converter runs over the same bytes with every page written.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "text_records/text_records.hpp"
#include "text_records/ttml_time.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 64));
  if (const std::optional<std::uint64_t> ms = lq::parse_ttml_time(text)) {
    const std::string range = lq::format_ttml_range(*ms, std::nullopt);
    const std::string clock = range.substr(0, range.size() - std::string_view("\u2013?").size());
    lq::fuzz::check(lq::parse_ttml_time(clock) == ms);
    const lq::TtmlBegin begin = lq::resolve_ttml_begin(UINT64_MAX - 5, true, std::string(text));
    lq::fuzz::check(begin.begin >= UINT64_MAX - 5);
    const lq::TtmlCueEnd end = lq::ttml_cue_end(0, *ms, std::nullopt, std::string(text));
    lq::fuzz::check(end.unsupported || (end.end && *end.end >= *ms));
  }
  (void)lq::parse_ttml_fraction(text);
  (void)lq::sniff_ttml(std::span(data, std::min<std::size_t>(size, 4096)));
  lq::ConvertOptions options;
  options.max_pages = 4;
  options.max_xml_events = 20000;
  lq::fuzz::WritingSink sink;
  const lq::ConvertResult result = lq::convert_ttml_bytes(std::span(data, size), options, sink);
  if (result.ok()) lq::fuzz::check(result->size() <= 7 && sink.pages >= 1);
  return 0;
}
