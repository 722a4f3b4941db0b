// The "dublin-core" format: its content sniffer and its converter entry.
#include "document/xml_vocab1/xml_vocab1.hpp"

#include "document/xml_vocab_support.hpp"
#include "sniff_text.hpp"

namespace lq {
namespace {

using vocab_sniff::folded_head;
using vocab_sniff::root_is;

// Stops before the part that tells the element sets apart, so both purl.org/dc/elements/1.1/ and
// purl.org/dc/terms/ contain it.
constexpr std::string_view kDublinCoreStem = "purl.org/dc/";
constexpr std::string_view kOaiStem = "openarchives.org/oai";

}  // namespace

bool sniff_dublin_core(std::span<const std::uint8_t> head) {
  if (!root_is(head, "dc") && !root_is(head, "metadata")) return false;
  const std::string text = folded_head(head);
  // A root called metadata proves little, so one of the namespace stems and a title are both
  // required. The needle ":title" accepts any prefix, as in <dc:title>; "<title" covers the
  // unprefixed form.
  if (!contains(text, kDublinCoreStem) && !contains(text, kOaiStem)) return false;
  return contains(text, ":title") || contains(text, "<title");
}

ConvertResult convert_dublin_core(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagDublinCore);
}

}  // namespace lq
