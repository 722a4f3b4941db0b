// The "coverage" format: its content sniffer and its converter entry.
#include "document/xml_vocab3/xml_vocab3.hpp"

#include <optional>

#include "document/xml_vocab_support.hpp"
#include "sniff_text.hpp"
#include "xml/xml_reader.hpp"

namespace lq {

bool sniff_coverage(std::span<const std::uint8_t> head) {
  // Only the first element decides, and its name is taken without its prefix because namespaces
  // stay unresolved here.
  const std::optional<vocab_sniff::FirstElement> first =
      vocab_sniff::first_element(head, {.resolve_namespaces = false, .doctype_ends = false});
  if (!first) return false;
  const std::string_view local = xml::local_name(first->name);
  if (local != "coverage" && local != "report") return false;
  // Both root names are common, so a package element must also appear. "<package" is 8 characters,
  // the least a head can hold to match, and it finds "<packages>" too.
  return head.size() >= 8 && contains(head_view(head), "<package");
}

ConvertResult convert_coverage(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagCoverage);
}

}  // namespace lq
