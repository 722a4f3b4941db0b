// The "xmp" format: its content sniffer and its converter entry.
#include "document/xml_vocab1/xml_vocab1.hpp"

#include "document/xml_vocab_support.hpp"
#include "sniff_text.hpp"

namespace lq {
namespace {

using vocab_sniff::folded_head;
using vocab_sniff::root_is;

constexpr std::string_view kXmpWrapperNs = "adobe:ns:meta";
constexpr std::string_view kXmpBasicNs = "ns.adobe.com/xap/1.0/";

}  // namespace

bool sniff_xmp(std::span<const std::uint8_t> head) {
  if (!root_is(head, "xmpmeta") && !root_is(head, "RDF")) return false;
  const std::string text = folded_head(head);
  return contains(text, kXmpWrapperNs) || contains(text, kXmpBasicNs);
}

ConvertResult convert_xmp(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagXmp);
}

}  // namespace lq
