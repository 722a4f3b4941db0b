// The "cda" format: its content sniffer and its converter entry.
#include "document/xml_vocab1/xml_vocab1.hpp"

#include "document/xml_vocab_support.hpp"
#include "sniff_text.hpp"

namespace lq {
namespace {

using vocab_sniff::folded_head;
using vocab_sniff::root_is;

constexpr std::string_view kHl7V3Ns = "urn:hl7-org:v3";

}  // namespace

bool sniff_cda(std::span<const std::uint8_t> head) {
  return root_is(head, "ClinicalDocument") && contains(folded_head(head), kHl7V3Ns);
}

ConvertResult convert_cda(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagCda);
}

}  // namespace lq
