// Runs the summary converters of this family that take text (FDS namelist decks, EnergyPlus
// input data and weather files) over arbitrary bytes, the first byte choosing which, with
// every page written; and the header sniffers (DWG, JT, OP2) over the same head. Every input
// must end in pages or an error without faults; a success carries the two fixed warnings.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz_support.hpp"
#include "text_records/text_records.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::span<const std::uint8_t> body(data + 1, size - 1);
  const std::span<const std::uint8_t> head = body.first(std::min<std::size_t>(body.size(), 4096));
  (void)lq::sniff_dwg(head);
  (void)lq::sniff_jt(head);
  (void)lq::sniff_op2(head);
  (void)lq::sniff_fds(head);
  (void)lq::sniff_energyplus_idf(head);
  (void)lq::sniff_energyplus_epw(head);
  lq::ConvertOptions options;
  options.max_pages = 4;
  lq::fuzz::WritingSink sink;
  lq::ConvertResult result = lq::Warnings{};
  switch (data[0] % 3) {
    case 0: result = lq::convert_fds_bytes(body, options, sink); break;
    case 1: result = lq::convert_energyplus_idf_bytes(body, options, sink); break;
    default: result = lq::convert_energyplus_epw_bytes(body, options, sink); break;
  }
  if (result.ok()) lq::fuzz::check(result->size() == 2 && sink.pages >= 1);
  return 0;
}
