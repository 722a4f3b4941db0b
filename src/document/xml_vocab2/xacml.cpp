// The "xacml" format: its content sniffer and its converter entry.
#include "document/xml_vocab2/xml_vocab2.hpp"

#include <string>

#include "document/xml_vocab_support.hpp"
#include "sniff_text.hpp"

namespace lq {
namespace {

using vocab_sniff::folded_head;

}  // namespace

bool sniff_xacml(std::span<const std::uint8_t> head) {
  const std::string text = folded_head(head);
  return contains(text, "<policy") && contains(text, "xacml:3.0:core:schema");
}

ConvertResult convert_xacml(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagXacml);
}

}  // namespace lq
