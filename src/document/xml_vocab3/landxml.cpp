// The "landxml" format: its content sniffer and its converter entry.
#include "document/xml_vocab3/xml_vocab3.hpp"

#include <string>

#include "document/xml_vocab_support.hpp"
#include "sniff_text.hpp"

namespace lq {
namespace {

using vocab_sniff::contains_any;
using vocab_sniff::folded_head;
using vocab_sniff::root_is;

// Stops before the version, so a folded "landxml.org/schema/landxml-1.2" matches as well as other
// versions.
constexpr std::string_view kLandxmlFragment = "landxml.org/schema/landxml";

}  // namespace

bool sniff_landxml(std::span<const std::uint8_t> head) {
  if (!root_is(head, "LandXML") && !root_is(head, "LandXml")) return false;
  const std::string text = folded_head(head);
  if (!contains(text, kLandxmlFragment)) return false;
  // At least one data section must be in the head. The leading "<" ties each text to an unprefixed
  // tag: "<lx:surfaces" would not count.
  return contains_any(text, {"<surfaces", "<alignments", "<cgpoints", "<pipenetworks", "<parcels"});
}

ConvertResult convert_landxml(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagLandxml);
}

}  // namespace lq
