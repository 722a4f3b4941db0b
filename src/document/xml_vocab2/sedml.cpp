// The "sedml" format: its content sniffer and its converter entry.
#include "document/xml_vocab2/xml_vocab2.hpp"

#include "document/xml_vocab_support.hpp"
#include "sniff_text.hpp"

namespace lq {
namespace {

using vocab_sniff::folded_head;
using vocab_sniff::root_is;

constexpr std::string_view kSedmlFragment = "sed-ml.org/sed-ml";

}  // namespace

bool sniff_sedml(std::span<const std::uint8_t> head) {
  return root_is(head, "sedML") && contains(folded_head(head), kSedmlFragment);
}

ConvertResult convert_sedml(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagSedml);
}

}  // namespace lq
