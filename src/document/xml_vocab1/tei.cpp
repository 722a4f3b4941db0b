// The "tei" format: its content sniffer and its converter entry.
#include "document/xml_vocab1/xml_vocab1.hpp"

#include "document/xml_vocab_support.hpp"

namespace lq {
namespace {

using vocab_sniff::root_is;

constexpr std::string_view kTeiNs = "http://www.tei-c.org/ns/1.0";

}  // namespace

bool sniff_tei(std::span<const std::uint8_t> head) {
  return root_is(head, "TEI", kTeiNs) || root_is(head, "tei", kTeiNs);
}

ConvertResult convert_tei(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagTei);
}

}  // namespace lq
