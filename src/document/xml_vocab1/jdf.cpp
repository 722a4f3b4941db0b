// The "jdf" and "xjdf" formats: their content sniffers and their converter entry.
#include "document/xml_vocab1/xml_vocab1.hpp"

#include "document/xml_vocab_support.hpp"
#include "sniff_text.hpp"

namespace lq {
namespace {

using vocab_sniff::contains_any;
using vocab_sniff::folded_head;

constexpr std::string_view kCip4Core = "cip4.org/jdfschema";

}  // namespace

bool sniff_jdf(std::span<const std::uint8_t> head) {
  const std::string text = folded_head(head);
  return contains(text, kCip4Core) && contains_any(text, {"<jdf", "<jmf", "<xjdf"});
}

bool sniff_xjdf(std::span<const std::uint8_t> head) {
  const std::string text = folded_head(head);
  return contains(text, kCip4Core) && contains(text, "<xjdf");
}

ConvertResult convert_jdf(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/,
                          bool variant) {
  return no_converter(variant ? kTagXjdf : kTagJdf);
}

}  // namespace lq
