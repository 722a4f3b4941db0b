// The "newick" format: its content sniffer and its converter entry.
#include "document/bio_chem/bio_chem.hpp"

#include <string_view>

#include "document/bio_chem/internal.hpp"
#include "sniff_text.hpp"
#include "text_lines.hpp"

namespace lq {
namespace {

using bio_chem::valid_text;

}  // namespace

bool sniff_newick(std::span<const std::uint8_t> head) {
  std::string_view text;
  if (!valid_text(head, text)) return false;
  const std::string_view rest = skip_unicode_white_space(text);
  return rest.starts_with('(') && contains(rest, ";");
}

ConvertResult convert_newick(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("newick"); }

}  // namespace lq
