// The "premis" format: its content sniffer and its converter entry.
#include "document/xml_vocab3/xml_vocab3.hpp"

#include "document/xml_vocab_support.hpp"

namespace lq {
namespace {

using vocab_sniff::contains_any;
using vocab_sniff::folded_head;
using vocab_sniff::root_is;

}  // namespace

bool sniff_premis(std::span<const std::uint8_t> head) {
  return root_is(head, "premis") && contains_any(folded_head(head), {"<object", "<event", "<agent", "<rights"});
}

ConvertResult convert_premis(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagPremis);
}

}  // namespace lq
