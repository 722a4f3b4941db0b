// The "biopax" format: its content sniffer and its converter entry.
#include "document/xml_vocab2/xml_vocab2.hpp"

#include <string>

#include "document/xml_vocab_support.hpp"
#include "sniff_text.hpp"

namespace lq {
namespace {

using vocab_sniff::folded_head;

constexpr std::string_view kBiopaxFragment = "biopax.org/release/biopax-level";

}  // namespace

bool sniff_biopax(std::span<const std::uint8_t> head) {
  const std::string text = folded_head(head);
  return contains(text, kBiopaxFragment) && (contains(text, "rdf:rdf") || contains(text, "<rdf"));
}

ConvertResult convert_biopax(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagBiopax);
}

}  // namespace lq
