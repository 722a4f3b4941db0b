// The helpers of internal.hpp that several formats of this folder share.
#include "xml_vocab1/internal.hpp"

#include "sniff/sniff_text.hpp"
#include "xml_vocab_kit/xml_vocab_support.hpp"

namespace lq::xml_vocab1 {

std::optional<ResolvedRoot> resolved_root(HeadBytes head) {
  const std::optional<vocab_sniff::FirstElement> first =
      vocab_sniff::first_element(head, {.resolve_namespaces = true, .doctype_ends = false});
  if (!first) return std::nullopt;
  ResolvedRoot root{std::string(xml::local_name(first->name)), std::nullopt};
  if (first->state == xml::XmlNsState::Bound) root.ns = first->uri;
  return root;
}

}  // namespace lq::xml_vocab1
