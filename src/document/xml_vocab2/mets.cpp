// The "mets" format: its content sniffer and its converter entry.
#include "document/xml_vocab2/xml_vocab2.hpp"

#include "document/xml_vocab_support.hpp"

namespace lq {
namespace {

using vocab_sniff::contains_any;
using vocab_sniff::folded_head;
using vocab_sniff::root_is;

}  // namespace

bool sniff_mets(std::span<const std::uint8_t> head) {
  return root_is(head, "mets") && contains_any(folded_head(head), {"<filesec", "<structmap"});
}

ConvertResult convert_mets(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagMets);
}

}  // namespace lq
