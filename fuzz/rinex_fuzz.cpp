// Runs the RINEX converter over arbitrary bytes written to a private temporary file: the
// header walk, the record counters and the summary page. Every input must end in one page or
// an error without faults.
#include <cstddef>
#include <cstdint>
#include <string>

#include "bio_chem/bio_chem.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lq::fuzz::with_temp_file(data, size, "input.rinex", [](const std::string& path) {
    lq::fuzz::expect_one_page_or_none(
        [&](lq::PageSink& sink) { return lq::convert_rinex(path, lq::ConvertOptions{}, sink); });
  });
  return 0;
}
