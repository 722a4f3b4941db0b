// Runs the Excellon reader over arbitrary bytes read from an open file, under a byte cap
// taken from the input's first byte: every input ends in one page or an error.
#include <cstddef>
#include <cstdint>

#include "cad/excellon/excellon_reader.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lq::ConvertOptions options;
  if (size > 0 && data[0] == 0xFF) options.max_input_bytes = size / 2;
  lq::fuzz::WritingSink sink;
  auto result = lq::convert_excellon(lq::fuzz::memory_input_file({data, size}), options, sink);
  lq::fuzz::check(result.ok() ? sink.pages == 1 : sink.pages == 0);
  return 0;
}
