// The "cml" format: its content sniffer and its converter entry.
#include "document/xml_vocab1/xml_vocab1.hpp"

#include "document/xml_vocab_support.hpp"
#include "sniff_text.hpp"

namespace lq {
namespace {

using vocab_sniff::folded_head;
using vocab_sniff::root_is;

constexpr std::string_view kCmlStem = "xml-cml.org/schema";

}  // namespace

bool sniff_cml(std::span<const std::uint8_t> head) {
  return root_is(head, "cml") && contains(folded_head(head), kCmlStem);
}

ConvertResult convert_cml(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagCml);
}

}  // namespace lq
