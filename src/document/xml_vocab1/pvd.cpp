// The "pvd" format: its content sniffer and its converter entry.
#include "document/xml_vocab1/xml_vocab1.hpp"

#include "document/xml_vocab_support.hpp"
#include "sniff_text.hpp"

namespace lq {
namespace {

using vocab_sniff::folded_head;

}  // namespace

bool sniff_pvd(std::span<const std::uint8_t> head) {
  const std::string text = folded_head(head);
  return contains(text, "<vtkfile") && contains(text, "type=\"collection\"");
}

ConvertResult convert_pvd(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagPvd);
}

}  // namespace lq
