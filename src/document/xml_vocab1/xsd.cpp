// The "xsd" format: its content sniffer and its converter entry.
#include "document/xml_vocab1/xml_vocab1.hpp"

#include "document/xml_vocab_support.hpp"
#include "sniff_text.hpp"

namespace lq {
namespace {

using vocab_sniff::folded_head;
using vocab_sniff::root_is;

constexpr std::string_view kXsdNs = "www.w3.org/2001/xmlschema";

}  // namespace

bool sniff_xsd(std::span<const std::uint8_t> head) {
  return root_is(head, "schema") && contains(folded_head(head), kXsdNs);
}

ConvertResult convert_xsd(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagXsd);
}

}  // namespace lq
