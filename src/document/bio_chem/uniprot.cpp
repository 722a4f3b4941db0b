// The "uniprot" format: its content sniffer and its converter entry.
#include "document/bio_chem/bio_chem.hpp"

#include <string>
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

bool sniff_uniprot(std::span<const std::uint8_t> head) {
  std::string_view text;
  if (!valid_text(head, text)) return false;
  const std::string_view first = first_non_blank_trimmed(text);
  if (!starts_with_upper(first, "ID   ")) return false;
  // The review status is matched in the line's ASCII upper-case form ("Reviewed;" as the
  // entries write it).
  std::string upper(first);
  for (char& c : upper) c = ascii_upper(c);
  return contains(upper, "REVIEWED;") || contains(upper, "UNREVIEWED;");
}

ConvertResult convert_uniprot(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagUniprot);
}

}  // namespace lq
