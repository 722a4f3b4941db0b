// The "plmxml" format: its content sniffer and its converter entry.
#include "document/xml_vocab3/xml_vocab3.hpp"

#include <string>

#include "document/xml_vocab_support.hpp"
#include "sniff_text.hpp"

namespace lq {
namespace {

using vocab_sniff::folded_head;

constexpr std::string_view kPlmxmlFragment = "plmxml.org/schemas/plmxmlschema";

}  // namespace

bool sniff_plmxml(std::span<const std::uint8_t> head) {
  const std::string text = folded_head(head);
  return contains(text, "<plmxml") && contains(text, kPlmxmlFragment);
}

ConvertResult convert_plmxml(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagPlmxml);
}

}  // namespace lq
