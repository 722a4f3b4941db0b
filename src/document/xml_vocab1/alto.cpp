// The "alto" format: its content sniffer and its converter entry.
#include "document/xml_vocab1/xml_vocab1.hpp"

#include "document/xml_vocab_support.hpp"
#include "sniff_text.hpp"

namespace lq {
namespace {

using vocab_sniff::folded_head;
using vocab_sniff::root_is;

}  // namespace

bool sniff_alto(std::span<const std::uint8_t> head) {
  if (!root_is(head, "alto")) return false;
  const std::string text = folded_head(head);
  if (!contains(text, "<layout")) return false;
  return contains(text, "<page") || contains(text, "<string");
}

ConvertResult convert_alto(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagAlto);
}

}  // namespace lq
