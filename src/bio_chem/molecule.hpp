// The molecule model every chemistry reader fills, the one structure drawer that turns it into
// an 800 x 600 point page, and the MDL connection-table reader. The CIF and PDB converters of
// the imaging family reach the drawer through this header.
//
// Ownership: a Molecule owns its texts and lists; the drawer borrows it and returns a page the
// caller emits. Failures are ConvertError values; nothing here emits, writes or keeps state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/page.hpp"

namespace lq {

struct MoleculeAtom {
  std::string symbol;  // element symbol, or a literal query or placeholder label
  double x = 0;
  double y = 0;
  std::optional<std::uint16_t> isotope;
  std::int8_t charge = 0;
};

struct MoleculeBond {
  std::size_t from = 0;  // 0-based atom positions; `from` is the narrow end of a wedge
  std::size_t to = 0;
  std::uint8_t order = 1;   // MDL bond type 1..8
  std::uint8_t stereo = 0;  // MDL V2000 stereo code: 0, 1 (wedge), 3, 4 (either), 6 (hash)
};

struct Molecule {
  std::string name;
  std::vector<MoleculeAtom> atoms;
  std::vector<MoleculeBond> bonds;
  std::vector<std::string> warnings;
};

// The page limit of one structure drawing, in nodes.
inline constexpr std::uint64_t kMoleculeMaxNodes = 150000;

// Draws the molecule as page `page_number` of `source_format` (800 x 600 points). Fails with
// LimitExceeded when the drawing would pass kMoleculeMaxNodes; no page is returned then.
Result<Page> render_molecule(const Molecule& molecule, std::uint64_t page_number, std::string_view source_format);

// Reads one MDL molfile record (V2000 or V3000 connection table) from its lines, without line
// terminators: line 1 is the name line, line 4 the counts line. Never reads past the lines.
Result<Molecule> read_molfile_record(std::span<const std::string_view> lines);

// Shared steps of the structure converters (MOL/SDF, RXN, MOL2, CIF, PDB).
namespace chem {

// The bytes as text, or InvalidInput "{format} input is not UTF-8 or ASCII: {decoder error}".
Result<std::string_view> structure_text(std::span<const std::uint8_t> bytes, std::string_view format);

// The lines of the text (line feeds removed, with a carriage return before them), at most
// 1000000 of at most 1048576 bytes each: LimitExceeded "{format} input exceeds 1000000 lines"
// or "{format} line exceeds 1048576 bytes" for the first line past either limit.
Result<std::vector<std::string_view>> structure_lines(std::string_view text, std::string_view format);

// A record or molecule name: trimmed, control characters (below U+0020 and U+007F..U+009F)
// dropped, cut after `max_chars` kept characters.
std::string sanitized_name(std::string_view text, std::size_t max_chars);

// The whole text as an optional '+' and ASCII digits, at most `max`.
std::optional<std::uint64_t> parse_plus_unsigned(std::string_view text, std::uint64_t max);
// The whole text as an optional '+' or '-' and ASCII digits, within [min, max].
std::optional<std::int64_t> parse_signed(std::string_view text, std::int64_t min, std::int64_t max);

// The first ASCII letter of the text upper-cased, then the next ASCII letter after it
// lower-cased when there is one; "X" without letters. Used by the MOL2, CIF and PDB element
// rules.
std::string two_letter_element(std::string_view text);

// Whether the text is an element symbol as written in a structure file's normal case: "C",
// "Fe", "Og" (not "FE", "X" or "Ab").
bool is_element_symbol(std::string_view symbol);

// The warnings sorted by byte order with duplicates removed: the success value of the
// structure converters.
std::vector<std::string> sorted_unique(std::vector<std::string> warnings);

}  // namespace chem
}  // namespace lq
