// The "xbrl" format: its content sniffer and its converter entry.
#include "document/xml_vocab2/xml_vocab2.hpp"

#include "document/xml_vocab_support.hpp"
#include "sniff_text.hpp"

namespace lq {
namespace {

using vocab_sniff::folded_head;
using vocab_sniff::root_is;

constexpr std::string_view kXbrlInstanceNs = "http://www.xbrl.org/2003/instance";

}  // namespace

bool sniff_xbrl(std::span<const std::uint8_t> head) {
  return root_is(head, "xbrl") && contains(folded_head(head), kXbrlInstanceNs);
}

ConvertResult convert_xbrl(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagXbrl);
}

}  // namespace lq
