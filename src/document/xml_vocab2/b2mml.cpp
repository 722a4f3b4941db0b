// The "b2mml" format: its content sniffer and its converter entry.
#include "document/xml_vocab2/xml_vocab2.hpp"

#include <string>

#include "document/xml_vocab_support.hpp"
#include "sniff_text.hpp"

namespace lq {
namespace {

using vocab_sniff::contains_any;
using vocab_sniff::folded_head;

// Namespace texts as the sniffers search them (lower case, scheme and often the first host
// label dropped), and the few namespace names that are compared whole.
constexpr std::string_view kB2mmlCore = "mesa.org/xml/b2mml";

}  // namespace

bool sniff_b2mml(std::span<const std::uint8_t> head) {
  const std::string text = folded_head(head);
  return contains(text, kB2mmlCore) &&
         contains_any(text, {"productionschedule", "productionperformance", "materialdefinition", "equipment"});
}

ConvertResult convert_b2mml(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagB2mml);
}

}  // namespace lq
