// The "tbx" format: its content sniffer and its converter entry.
#include "document/xml_vocab1/xml_vocab1.hpp"

#include "document/xml_vocab_support.hpp"

namespace lq {
namespace {

using vocab_sniff::root_is;

}  // namespace

bool sniff_tbx(std::span<const std::uint8_t> head) { return root_is(head, "tbx") || root_is(head, "martif"); }

ConvertResult convert_tbx(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagTbx);
}

}  // namespace lq
