// The "xfdf" format: its content sniffer and its converter entry.
#include "document/xml_vocab2/xml_vocab2.hpp"

#include "document/xml_vocab_support.hpp"
#include "sniff_text.hpp"

namespace lq {
namespace {

using vocab_sniff::folded_head;
using vocab_sniff::root_is;

constexpr std::string_view kXfdfFragment = "adobe.com/xfdf";

}  // namespace

bool sniff_xfdf(std::span<const std::uint8_t> head) {
  return root_is(head, "xfdf") && contains(folded_head(head), kXfdfFragment);
}

ConvertResult convert_xfdf(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagXfdf);
}

}  // namespace lq
