// Runs the TeX math parser and the math page over arbitrary text: a parse either fails with
// the depth limit or gives a page whose size covers its box and which serialises.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/text_utf8.hpp"
#include "fuzz_support.hpp"
#include "math/tex_math.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (!lq::is_valid_utf8(input)) return 0;
  auto tree = lq::parse_tex_math(input, 0);
  if (!tree.ok()) {
    lq::fuzz::check(tree.error().message == "math recursion depth limit exceeded");
    return 0;
  }
  lq::Page page = lq::build_math_page(*tree, input);
  lq::fuzz::check(page.width >= 160 && page.height >= 100);
  lq::fuzz::WritingSink sink;
  (void)sink.emit_page(std::move(page));
  return 0;
}
