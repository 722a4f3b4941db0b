// The "iso19115" format: its content sniffer and its converter entry.
#include "document/xml_vocab3/xml_vocab3.hpp"

#include <string>

#include "document/xml_vocab_support.hpp"

namespace lq {
namespace {

using vocab_sniff::contains_any;
using vocab_sniff::folded_head;
using vocab_sniff::root_is;

constexpr std::string_view kGmdFragment = "isotc211.org/2005/gmd";
// Ends before the part number, so namespaces of the form "standards.iso.org/iso/19115/-3/..."
// match whatever follows.
constexpr std::string_view kIso19115_3Base = "standards.iso.org/iso/19115";
constexpr std::string_view kGmdHostFragment = "www.isotc211.org/2005/gmd";

}  // namespace

bool sniff_iso19115(std::span<const std::uint8_t> head) {
  if (!root_is(head, "MD_Metadata")) return false;
  // Folded once and searched twice; the search texts must therefore be in lower case.
  const std::string text = folded_head(head);
  if (!contains_any(text, {kGmdFragment, kIso19115_3Base, kGmdHostFragment})) return false;
  // Root and namespace are not enough: one of these sections must show up within the head, so
  // "identificationInfo" counts once folded.
  return contains_any(text, {"identificationinfo", "referencesysteminfo", "dataqualityinfo"});
}

ConvertResult convert_iso19115(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagIso19115);
}

}  // namespace lq
