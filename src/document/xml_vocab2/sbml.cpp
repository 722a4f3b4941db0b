// The "sbml" format: its content sniffer and its converter entry.
#include "document/xml_vocab2/xml_vocab2.hpp"

#include "document/xml_vocab_support.hpp"
#include "sniff_text.hpp"

namespace lq {
namespace {

using vocab_sniff::folded_head;
using vocab_sniff::root_is;

constexpr std::string_view kSbmlStem = "sbml.org/sbml";

}  // namespace

bool sniff_sbml(std::span<const std::uint8_t> head) {
  return root_is(head, "sbml") && contains(folded_head(head), kSbmlStem);
}

ConvertResult convert_sbml(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagSbml);
}

}  // namespace lq
