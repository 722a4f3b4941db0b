// The "clustal" format: its content sniffer and its converter entry.
#include "document/bio_chem/bio_chem.hpp"

#include <string_view>

#include "document/bio_chem/internal.hpp"
#include "sniff_lines.hpp"

namespace lq {
namespace {

using bio_chem::first_non_blank_trimmed;
using bio_chem::valid_text;
using sniff::starts_with_upper;

}  // namespace

bool sniff_clustal(std::span<const std::uint8_t> head) {
  std::string_view text;
  if (!valid_text(head, text)) return false;
  return starts_with_upper(first_non_blank_trimmed(text), "CLUSTAL");
}

ConvertResult convert_clustal(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagClustal);
}

}  // namespace lq
