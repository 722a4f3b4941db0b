// The "xmi" format: its content sniffer and its converter entry.
#include "document/xml_vocab1/xml_vocab1.hpp"

#include <array>

#include "document/xml_vocab1/internal.hpp"
#include "document/xml_vocab_support.hpp"

namespace lq {
namespace {

using xml_vocab1::resolved_root;
using xml_vocab1::ResolvedRoot;

constexpr std::array<std::string_view, 5> kXmiNamespaces = {
    "http://www.omg.org/XMI",                // XMI 2.0
    "http://schema.omg.org/spec/XMI/2.1",    // XMI 2.1
    "http://www.omg.org/spec/XMI/20110701",  // XMI 2.4.1
    "http://www.omg.org/spec/XMI/20131001",  // XMI 2.5
    "http://www.omg.org/spec/XMI/20161101",  // XMI 2.5.1
};

}  // namespace

bool sniff_xmi(std::span<const std::uint8_t> head) {
  const std::optional<ResolvedRoot> root = resolved_root(head);
  if (!root || root->local != "XMI" || !root->ns) return false;
  for (std::string_view known : kXmiNamespaces) {
    if (*root->ns == known) return true;
  }
  return false;
}

ConvertResult convert_xmi(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagXmi);
}

}  // namespace lq
