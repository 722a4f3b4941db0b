// The "saml" format: its content sniffer and its converter entry.
#include "document/xml_vocab2/xml_vocab2.hpp"

#include <string>

#include "document/xml_vocab_support.hpp"
#include "sniff_text.hpp"

namespace lq {
namespace {

using vocab_sniff::contains_any;
using vocab_sniff::folded_head;

}  // namespace

bool sniff_saml(std::span<const std::uint8_t> head) {
  const std::string text = folded_head(head);
  return contains_any(text, {"entitydescriptor", "entitiesdescriptor"}) && contains(text, "saml:2.0:metadata");
}

ConvertResult convert_saml(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagSaml);
}

}  // namespace lq
