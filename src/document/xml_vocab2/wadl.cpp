// The "wadl" format: its content sniffer and its converter entry.
#include "document/xml_vocab2/xml_vocab2.hpp"

#include "document/xml_vocab_support.hpp"
#include "sniff_text.hpp"

namespace lq {
namespace {

using vocab_sniff::folded_head;
using vocab_sniff::root_is;

constexpr std::string_view kWadlNs = "wadl.dev.java.net/2009/02";

}  // namespace

bool sniff_wadl(std::span<const std::uint8_t> head) {
  return root_is(head, "application") && contains(folded_head(head), kWadlNs);
}

ConvertResult convert_wadl(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagWadl);
}

}  // namespace lq
