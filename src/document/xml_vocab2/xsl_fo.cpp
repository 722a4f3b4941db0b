// The "xsl-fo" format: its content sniffer and its converter entry.
#include "document/xml_vocab2/xml_vocab2.hpp"

#include <string>

#include "document/xml_vocab_support.hpp"
#include "sniff_text.hpp"

namespace lq {
namespace {

using vocab_sniff::contains_any;
using vocab_sniff::folded_head;

constexpr std::string_view kXslFoFragment = "w3.org/1999/xsl/format";

}  // namespace

bool sniff_xsl_fo(std::span<const std::uint8_t> head) {
  const std::string text = folded_head(head);
  return contains_any(text, {"<fo:root", "<root"}) && contains(text, kXslFoFragment);
}

ConvertResult convert_xsl_fo(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagXslFo);
}

}  // namespace lq
