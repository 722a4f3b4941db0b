// The "xproc" format: its content sniffer and its converter entry.
#include "document/xml_vocab2/xml_vocab2.hpp"

#include <string>

#include "document/xml_vocab_support.hpp"
#include "sniff_text.hpp"

namespace lq {
namespace {

using vocab_sniff::contains_any;
using vocab_sniff::folded_head;

constexpr std::string_view kXprocNs = "www.w3.org/ns/xproc";

}  // namespace

bool sniff_xproc(std::span<const std::uint8_t> head) {
  const std::string text = folded_head(head);
  return contains_any(text, {"<p:declare-step", "<p:pipeline"}) && contains(text, kXprocNs);
}

ConvertResult convert_xproc(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagXproc);
}

}  // namespace lq
