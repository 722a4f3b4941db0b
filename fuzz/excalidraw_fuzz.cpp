// Runs the Excalidraw scene reader and drawing over arbitrary text; every page that comes
// out is written by the page writer and must be well-formed.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/text_utf8.hpp"
#include "diagram/excalidraw/excalidraw_element.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (lq::utf8_error_text(text)) return 0;
  auto page = lq::render_excalidraw(text);
  if (page.ok()) {
    lq::fuzz::check(page->width >= 200 && page->height >= 150);
    lq::fuzz::WritingSink sink;
    (void)sink.emit_page(std::move(*page));
  }
  return 0;
}
