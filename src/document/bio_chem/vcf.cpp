// The "vcf" format: its content sniffer and its converter entry.
#include "document/bio_chem/bio_chem.hpp"

#include <string_view>

#include "document/bio_chem/internal.hpp"
#include "sniff_lines.hpp"
#include "sniff_text.hpp"

namespace lq {
namespace {

using bio_chem::valid_text;
using sniff::for_each_line;

}  // namespace

bool sniff_vcf(std::span<const std::uint8_t> head) {
  std::string_view text;
  if (!valid_text(head, text)) return false;
  bool found = false;
  for_each_line(text, [&](std::string_view line) {
    const std::string_view t = skip_unicode_white_space(line);
    found = starts_with_ascii_ci(t, "##fileformat=vcf") || t.starts_with("#CHROM\t");
    return !found;
  });
  return found;
}

ConvertResult convert_vcf(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagVcf);
}

}  // namespace lq
