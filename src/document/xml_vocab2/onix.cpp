// The "onix" format: its content sniffer and its converter entry.
#include "document/xml_vocab2/xml_vocab2.hpp"

#include "document/xml_vocab_support.hpp"
#include "sniff_text.hpp"

namespace lq {
namespace {

using vocab_sniff::folded_head;
using vocab_sniff::root_is;

constexpr std::string_view kOnixFragment = "ns.editeur.org/onix";

}  // namespace

bool sniff_onix(std::span<const std::uint8_t> head) {
  return root_is(head, "ONIXMessage") && contains(folded_head(head), kOnixFragment);
}

ConvertResult convert_onix(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagOnix);
}

}  // namespace lq
