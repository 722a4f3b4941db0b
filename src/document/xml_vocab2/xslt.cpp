// The "xslt" format: its content sniffer and its converter entry.
#include "document/xml_vocab2/xml_vocab2.hpp"

#include <string>

#include "document/xml_vocab_support.hpp"
#include "sniff_text.hpp"

namespace lq {
namespace {

using vocab_sniff::contains_any;
using vocab_sniff::folded_head;

constexpr std::string_view kXsltFragment = "w3.org/1999/xsl/transform";

}  // namespace

bool sniff_xslt(std::span<const std::uint8_t> head) {
  const std::string text = folded_head(head);
  return contains_any(text, {"<xsl:stylesheet", "<xsl:transform", "<stylesheet"}) && contains(text, kXsltFragment);
}

ConvertResult convert_xslt(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagXslt);
}

}  // namespace lq
