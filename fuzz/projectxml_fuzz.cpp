// Runs the Microsoft Project XML converter over arbitrary bytes, as the document they are
// and wrapped in a Project root with a Tasks list, so that the task reader and the Gantt
// pages see the bytes behind a valid head. Every page is serialised by the page writer. The
// date reader gets the bytes on their own too, and a date it accepts must format.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "diagram/project/project_schedule.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  lq::ConvertOptions options;
  options.max_pages = 4;
  {
    lq::fuzz::WritingSink sink;
    (void)lq::convert_projectxml_bytes(text, options, sink);
  }
  {
    lq::fuzz::WritingSink sink;
    const std::string wrapped = "<Project xmlns=\"http://schemas.microsoft.com/project\"><Name>F</Name><Tasks>" +
                                std::string(text) + "</Tasks></Project>";
    (void)lq::convert_projectxml_bytes(wrapped, options, sink);
  }
  if (const auto instant = lq::parse_project_date(text)) {
    lq::fuzz::check(lq::format_schedule_date(*instant) != "invalid date");
  }
  return 0;
}
