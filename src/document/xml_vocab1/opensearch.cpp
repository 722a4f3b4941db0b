// The "opensearch" format: its content sniffer and its converter entry.
#include "document/xml_vocab1/xml_vocab1.hpp"

#include "document/xml_vocab_support.hpp"
#include "sniff_text.hpp"

namespace lq {
namespace {

using vocab_sniff::folded_head;
using vocab_sniff::root_is;

// Namespace texts as the sniffers search them: lower case, usually without the scheme and
// often without the first label of the host name, so that every version of a vocabulary
// matches.
constexpr std::string_view kOpenSearchNs = "a9.com/-/spec/opensearch/1.1";

}  // namespace

bool sniff_opensearch(std::span<const std::uint8_t> head) {
  return root_is(head, "OpenSearchDescription") && contains(folded_head(head), kOpenSearchNs);
}

ConvertResult convert_opensearch(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagOpensearch);
}

}  // namespace lq
