// The "dmn" format: its content sniffer, is_dmn_namespace and its converter entry.
#include "document/xml_vocab1/xml_vocab1.hpp"

#include <array>

#include "document/xml_vocab1/internal.hpp"
#include "document/xml_vocab_support.hpp"

namespace lq {
namespace {

using vocab_sniff::root_is;
using xml_vocab1::resolved_root;
using xml_vocab1::ResolvedRoot;

constexpr std::array<std::string_view, 5> kDmnNamespaces = {
    "http://www.omg.org/spec/DMN/20151101/dmn.xsd",  // DMN 1.1
    "http://www.omg.org/spec/DMN/20180521/MODEL/",   // DMN 1.2
    "https://www.omg.org/spec/DMN/20191111/MODEL/",  // DMN 1.3
    "https://www.omg.org/spec/DMN/20211108/MODEL/",  // DMN 1.4
    "https://www.omg.org/spec/DMN/20230324/MODEL/",  // DMN 1.5
};

}  // namespace

// An absent namespace answers false, the same as an unknown one.
bool is_dmn_namespace(std::optional<std::string_view> ns) {
  if (!ns) return false;
  for (std::string_view known : kDmnNamespaces) {
    if (*ns == known) return true;
  }
  return false;
}

// Other vocabularies, BPMN and WSDL among them, also use a definitions root, so the name only
// rules inputs out. The resolved namespace decides, and a root bound to none is refused.
bool sniff_dmn(std::span<const std::uint8_t> head) {
  if (!root_is(head, "definitions")) return false;
  const std::optional<ResolvedRoot> root = resolved_root(head);
  return root && root->local == "definitions" && root->ns && is_dmn_namespace(*root->ns);
}

ConvertResult convert_dmn(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagDmn);
}

}  // namespace lq
