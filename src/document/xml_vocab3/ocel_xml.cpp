// The "ocel-xml" format: its content sniffer and its converter entry.
#include "document/xml_vocab3/xml_vocab3.hpp"

#include "document/xml_vocab_support.hpp"
#include "sniff_text.hpp"

namespace lq {
namespace {

using vocab_sniff::folded_head;
using vocab_sniff::root_is;

}  // namespace

bool sniff_ocel_xml(std::span<const std::uint8_t> head) {
  return root_is(head, "log") && contains(folded_head(head), "event-types");
}

ConvertResult convert_ocel_xml(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagOcelXml);
}

}  // namespace lq
