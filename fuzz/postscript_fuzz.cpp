// Runs the PostScript interpreter over arbitrary program text, the way the converter does,
// with the pages serialised by the page writer. The first byte chooses the page limit, so its
// refusal is reached too. Every input must end in pages or an error without faults; the
// operation budget bounds each run.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.hpp"
#include "postscript/internal.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lq;
  if (size < 1) return 0;
  ConvertOptions options;
  options.max_pages = data[0] % 2 == 0 ? 8 : 1;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  fuzz::WritingSink sink;
  auto result = postscript::convert_postscript_text(text, options, sink);
  (void)result;
  return 0;
}
