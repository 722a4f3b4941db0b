// The "gbxml" format: its content sniffer and its converter entry.
#include "document/xml_vocab2/xml_vocab2.hpp"

#include "document/xml_vocab_support.hpp"
#include "sniff_text.hpp"

namespace lq {
namespace {

using vocab_sniff::folded_head;
using vocab_sniff::root_is;

constexpr std::string_view kGbxmlFragment = "gbxml.org/schema";

}  // namespace

bool sniff_gbxml(std::span<const std::uint8_t> head) {
  return root_is(head, "gbXML") && contains(folded_head(head), kGbxmlFragment);
}

ConvertResult convert_gbxml(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagGbxml);
}

}  // namespace lq
