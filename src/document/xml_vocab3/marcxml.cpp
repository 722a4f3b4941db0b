// The "marcxml" format: its content sniffer and its converter entry.
#include "document/xml_vocab3/xml_vocab3.hpp"

#include "document/xml_vocab_support.hpp"

namespace lq {
namespace {

using vocab_sniff::contains_any;
using vocab_sniff::folded_head;
using vocab_sniff::root_is;

}  // namespace

bool sniff_marcxml(std::span<const std::uint8_t> head) {
  if (!root_is(head, "collection") && !root_is(head, "record")) return false;
  return contains_any(folded_head(head), {"<datafield", "<controlfield", "<leader"});
}

ConvertResult convert_marcxml(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagMarcxml);
}

}  // namespace lq
