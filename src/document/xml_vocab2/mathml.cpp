// The "mathml" format: its content sniffer and its converter entry.
#include "document/xml_vocab2/xml_vocab2.hpp"

#include "document/xml_vocab_support.hpp"
#include "sniff_text.hpp"

namespace lq {
namespace {

using vocab_sniff::folded_head;
using vocab_sniff::root_is;

constexpr std::string_view kMathmlFragment = "www.w3.org/1998/math/mathml";

}  // namespace

bool sniff_mathml(std::span<const std::uint8_t> head) {
  return root_is(head, "math") && contains(folded_head(head), kMathmlFragment);
}

ConvertResult convert_mathml(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagMathml);
}

}  // namespace lq
