// The "wsdl" format: its content sniffer and its converter entry.
#include "document/xml_vocab2/xml_vocab2.hpp"

#include "document/xml_vocab_support.hpp"

namespace lq {
namespace {

using vocab_sniff::root_is;

constexpr std::string_view kWsdl11Ns = "http://schemas.xmlsoap.org/wsdl/";
constexpr std::string_view kWsdl20Ns = "http://www.w3.org/ns/wsdl";

}  // namespace

bool sniff_wsdl(std::span<const std::uint8_t> head) {
  return root_is(head, "definitions", kWsdl11Ns) || root_is(head, "description", kWsdl20Ns);
}

ConvertResult convert_wsdl(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagWsdl);
}

}  // namespace lq
