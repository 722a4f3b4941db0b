// The "mol2" format: its content sniffer and its converter entry.
#include "document/bio_chem/bio_chem.hpp"

#include <string>
#include <string_view>

#include "sniff_lines.hpp"
#include "sniff_text.hpp"

namespace lq {
namespace {

using sniff::for_each_line;
using sniff::starts_with_upper;
using sniff::trim;

}  // namespace

bool sniff_mol2(std::span<const std::uint8_t> head) {
  const std::string text = head_text(head);
  bool found = false;
  int seen = 0;
  for_each_line(text, [&](std::string_view line) {
    const std::string_view t = trim(line);
    found = t.size() == 17 && starts_with_upper(t, "@<TRIPOS>MOLECULE");
    return !found && ++seen < 32;
  });
  return found;
}

ConvertResult convert_mol2(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagMol2);
}

}  // namespace lq
