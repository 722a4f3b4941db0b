// The "turtle" format: its content sniffer and its converter entry.
#include "document/xml_vocab3/xml_vocab3.hpp"

#include <string>

#include "document/xml_vocab_support.hpp"
#include "sniff_text.hpp"

namespace lq {

bool sniff_turtle(std::span<const std::uint8_t> head) {
  const std::string text = head_text(head);
  return vocab_sniff::any_line(text, 64, [](std::string_view raw) {
    const std::string_view stripped = skip_unicode_white_space(raw);
    return stripped.starts_with("@prefix") || stripped.starts_with("@base") || stripped.starts_with("PREFIX ") ||
           stripped.starts_with("BASE ");
  });
}

ConvertResult convert_turtle(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("turtle"); }

}  // namespace lq
