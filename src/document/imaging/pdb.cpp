// The "pdb" format: its content sniffer and its converter entry.
#include "document/imaging/imaging.hpp"

#include <string>
#include <string_view>

#include "sniff_lines.hpp"
#include "sniff_text.hpp"

namespace lq {
namespace {

// Whether byte `at` of a text begins a character (or is its end).
bool on_boundary(std::string_view text, std::size_t at) {
  return at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

// The record name of a PDB line: its first 6 bytes trimmed, or the whole line trimmed when
// it is shorter or byte 6 falls inside a character.
std::string_view pdb_record_name(std::string_view line) {
  if (line.size() < 6 || !on_boundary(line, 6)) return sniff::trim(line);
  return sniff::trim(line.substr(0, 6));
}

}  // namespace

bool sniff_pdb(std::span<const std::uint8_t> head) {
  const std::string text = head_text(head);
  bool found = false;
  int seen = 0;
  sniff::for_each_line(text, [&](std::string_view line) {
    const std::string_view name = pdb_record_name(line);
    found = name == "ATOM" || name == "HETATM" || name == "HEADER" || name == "MODEL";
    return !found && ++seen < 32;
  });
  return found;
}

ConvertResult convert_pdb(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagPdb);
}

}  // namespace lq
