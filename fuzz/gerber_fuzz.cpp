// Runs the Gerber reader over arbitrary bytes: every input ends in one page or an error.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cad/gerber/gerber_reader.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lq::fuzz::WritingSink sink;
  auto result = lq::convert_gerber_text({reinterpret_cast<const char*>(data), size}, sink);
  lq::fuzz::check(result.ok() ? sink.pages == 1 : sink.pages == 0);
  return 0;
}
