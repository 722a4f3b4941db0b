// The "ead" format: its content sniffer and its converter entry.
#include "document/xml_vocab1/xml_vocab1.hpp"

#include "document/xml_vocab_support.hpp"

namespace lq {
namespace {

using vocab_sniff::contains_any;
using vocab_sniff::folded_head;
using vocab_sniff::root_is;

}  // namespace

bool sniff_ead(std::span<const std::uint8_t> head) {
  return root_is(head, "ead") && contains_any(folded_head(head), {"<archdesc", "<eadheader", "<c01"});
}

ConvertResult convert_ead(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagEad);
}

}  // namespace lq
