// The "flat-opc" format: its content sniffer and its converter entry.
#include "document/markup/markup.hpp"

#include <cstdint>
#include <string>

#include "sniff_text.hpp"

namespace lq {

// A package element and a part element of a flat OPC document (case-sensitive).
bool sniff_flat_opc(std::span<const std::uint8_t> head) {
  const std::string text = head_text(head);
  return contains(text, "xmlPackage") && contains(text, "package") &&
         (contains(text, "<pkg:part") || contains(text, ":part"));
}

ConvertResult convert_flat_opc(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagFlatOpc);
}

}  // namespace lq
