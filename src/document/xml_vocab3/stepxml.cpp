// The "stepxml" format: its content sniffer and its converter entry.
#include "document/xml_vocab3/xml_vocab3.hpp"

#include <string>

#include "document/xml_vocab_support.hpp"
#include "sniff_text.hpp"

namespace lq {
namespace {

using vocab_sniff::contains_any;
using vocab_sniff::folded_head;

}  // namespace

bool sniff_stepxml(std::span<const std::uint8_t> head) {
  const std::string text = folded_head(head);
  return contains(text, "iso_10303_28") && contains(text, "xmlschema") &&
         contains_any(text, {"product_definition", "cartesian_point"});
}

ConvertResult convert_stepxml(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagStepxml);
}

}  // namespace lq
