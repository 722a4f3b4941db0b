// The "reqif" format: its content sniffer and its converter entry.
#include "document/xml_vocab2/xml_vocab2.hpp"

#include <optional>

#include "document/xml_vocab_support.hpp"

namespace lq {
namespace {

constexpr std::string_view kReqifNs = "http://www.omg.org/spec/ReqIF/20110401/reqif.xsd";

}  // namespace

bool sniff_reqif(std::span<const std::uint8_t> head) {
  const std::optional<vocab_sniff::FirstElement> first =
      vocab_sniff::first_element(head, {.resolve_namespaces = true, .doctype_ends = false});
  return first && first->name == "REQ-IF" && first->state == xml::XmlNsState::Bound && first->uri == kReqifNs;
}

ConvertResult convert_reqif(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagReqif);
}

}  // namespace lq
