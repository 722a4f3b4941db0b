// Runs the QR page builder over arbitrary text; every input must end in one page or the
// capacity error without faults.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "imaging/qr.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  lq::Result<lq::Page> page = lq::render_qr_page(text);
  if (page.ok() && page->nodes.size() != 2) __builtin_trap();
  return 0;
}
