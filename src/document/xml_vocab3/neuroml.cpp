// The "neuroml" format: its content sniffer and its converter entry.
#include "document/xml_vocab3/xml_vocab3.hpp"

#include "document/xml_vocab_support.hpp"
#include "sniff_text.hpp"

namespace lq {
namespace {

using vocab_sniff::folded_head;
using vocab_sniff::root_is;

constexpr std::string_view kNeuromlFragment = "neuroml.org/schema/neuroml2";

}  // namespace

bool sniff_neuroml(std::span<const std::uint8_t> head) {
  return root_is(head, "neuroml") && contains(folded_head(head), kNeuromlFragment);
}

ConvertResult convert_neuroml(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagNeuroml);
}

}  // namespace lq
