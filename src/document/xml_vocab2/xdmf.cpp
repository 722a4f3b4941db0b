// The "xdmf" format: its content sniffer and its converter entry.
#include "document/xml_vocab2/xml_vocab2.hpp"

#include "document/xml_vocab_support.hpp"
#include "sniff_text.hpp"

namespace lq {
namespace {

using vocab_sniff::folded_head;
using vocab_sniff::root_is;

}  // namespace

bool sniff_xdmf(std::span<const std::uint8_t> head) {
  return root_is(head, "Xdmf") && contains(folded_head(head), "version=");
}

ConvertResult convert_xdmf(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagXdmf);
}

}  // namespace lq
