// The "mods" format: its content sniffer and its converter entry.
#include "document/xml_vocab2/xml_vocab2.hpp"

#include "document/xml_vocab_support.hpp"

namespace lq {
namespace {

using vocab_sniff::contains_any;
using vocab_sniff::folded_head;
using vocab_sniff::root_is;

}  // namespace

bool sniff_mods(std::span<const std::uint8_t> head) {
  if (!root_is(head, "mods") && !root_is(head, "modsCollection")) return false;
  return contains_any(folded_head(head), {"<titleinfo", "<datafield", "<name"});
}

ConvertResult convert_mods(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagMods);
}

}  // namespace lq
