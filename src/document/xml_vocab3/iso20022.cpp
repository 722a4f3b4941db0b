// The "iso20022" format: its content sniffer and its converter entry.
#include "document/xml_vocab3/xml_vocab3.hpp"

#include <string>

#include "document/xml_vocab_support.hpp"
#include "sniff_text.hpp"

namespace lq {
namespace {

using vocab_sniff::contains_any;
using vocab_sniff::folded_head;

constexpr std::string_view kIso20022Marker = "iso:std:iso:20022:tech:xsd:";

}  // namespace

bool sniff_iso20022(std::span<const std::uint8_t> head) {
  const std::string text = folded_head(head);
  return contains(text, kIso20022Marker) && contains_any(text, {"<document", "<apphdr", "<busmsg"});
}

ConvertResult convert_iso20022(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagIso20022);
}

}  // namespace lq
