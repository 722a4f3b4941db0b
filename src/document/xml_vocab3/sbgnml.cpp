// The "sbgnml" format: its content sniffer and its converter entry.
#include "document/xml_vocab3/xml_vocab3.hpp"

#include "document/xml_vocab_support.hpp"
#include "sniff_text.hpp"

namespace lq {
namespace {

using vocab_sniff::folded_head;
using vocab_sniff::root_is;

constexpr std::string_view kSbgnFragment = "sbgn.org/libsbgn";

}  // namespace

bool sniff_sbgnml(std::span<const std::uint8_t> head) {
  return root_is(head, "map") && contains(folded_head(head), kSbgnFragment);
}

ConvertResult convert_sbgnml(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagSbgnml);
}

}  // namespace lq
