// The "stockholm" format: its content sniffer and its converter entry.
#include "document/bio_chem/bio_chem.hpp"

#include <string_view>

#include "document/bio_chem/internal.hpp"
#include "sniff_lines.hpp"
#include "sniff_text.hpp"

namespace lq {
namespace {

using bio_chem::first_non_blank_trimmed;
using bio_chem::valid_text;
using sniff::starts_with_upper;

}  // namespace

bool sniff_stockholm(std::span<const std::uint8_t> head) {
  std::string_view text;
  if (!valid_text(head, text)) return false;
  const std::string_view first = first_non_blank_trimmed(text);
  return first.size() == 15 && starts_with_upper(first, "# STOCKHOLM 1.0");
}

ConvertResult convert_stockholm(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagStockholm);
}

}  // namespace lq
