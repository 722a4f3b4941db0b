// The "fb2" format: its content sniffer and its converter entry.
#include "document/markup/markup.hpp"

#include <cstdint>
#include <string>
#include <string_view>

#include "sniff_text.hpp"

namespace lq {

// A FictionBook root in either spelling, the root name with the version path, or the
// FictionBook 2.0 namespace name.
bool sniff_fb2(std::span<const std::uint8_t> head) {
  const std::string decoded = head_text(head);
  const std::string_view text = skip_bom_and_white_space(decoded);
  if (contains(text, "<FictionBook") || contains(text, "<fictionbook")) return true;
  if (contains(text, "FictionBook") && contains(text, "fictionbook/2.0")) return true;
  return contains(text, "http://www.gribuser.ru/xml/fictionbook/2.0");
}

ConvertResult convert_fb2(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagFb2);
}

}  // namespace lq
