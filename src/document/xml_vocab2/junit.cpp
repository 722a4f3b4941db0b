// The "junit" format: its content sniffer and its converter entry.
#include "document/xml_vocab2/xml_vocab2.hpp"

#include <optional>

#include "document/xml_vocab_support.hpp"

namespace lq {

bool sniff_junit(std::span<const std::uint8_t> head) {
  const std::optional<vocab_sniff::FirstElement> first =
      vocab_sniff::first_element(head, {.resolve_namespaces = false, .doctype_ends = true});
  if (!first) return false;
  const std::string_view local = xml::local_name(first->name);
  return local == "testsuites" || local == "testsuite";
}

ConvertResult convert_junit(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagJunit);
}

}  // namespace lq
