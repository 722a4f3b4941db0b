// The MDL connection-table reader: the steps common to both dialects, the atom symbol rule
// and the V2000 fixed-column dialect with its property block.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "base/ascii.hpp"
#include "base/text_numbers.hpp"
#include "base/text_utf8.hpp"
#include "bio_chem/molfile_reader.hpp"
#include "sniff/sniff_text.hpp"
#include "xml/xml_attr.hpp"

namespace lq {
namespace molfile {
namespace {

constexpr double kMaxCoordinate = 1000000;
constexpr std::size_t kMaxNameChars = 160;
// Charge and isotope lines hold at most eight atom and value pairs; longer lists are spread over
// several lines.
constexpr std::size_t kMaxPropertyEntries = 8;

// These labels get a notice in add_finishing_notices. The list is narrower than what atom_symbol
// accepts as written: "D", "T" and "R1" are not in it.
bool is_query_label(std::string_view symbol) {
  return symbol == "*" || symbol == "A" || symbol == "L" || symbol == "Q" || symbol == "LP" || symbol == "R#";
}

// A fixed-column field [from, to) of a line, trimmed; nothing when the line is shorter or a
// boundary falls inside a multi-byte character.
std::optional<std::string_view> column_field(std::string_view line, std::size_t from, std::size_t to) {
  if (line.size() < to) return std::nullopt;
  const auto boundary = [&](std::size_t at) {
    return at >= line.size() || (static_cast<unsigned char>(line[at]) & 0xC0) != 0x80;
  };
  if (!boundary(from) || !boundary(to)) return std::nullopt;
  return trim_unicode_white_space(line.substr(from, to - from));
}

// Equality compares the members in order, so pairs must be built with unordered_pair for 2-5 and
// 5-2 to count as the same bond.
struct AtomPair {
  std::size_t a;
  std::size_t b;
  bool operator==(const AtomPair&) const = default;
};
struct AtomPairHash {
  // Multiplying the first member spreads neighbouring pairs apart: (0, 1) gives 1 before the final
  // hash and (1, 2) gives 1000001. Wrapping on overflow is harmless, as equality decides in the
  // end.
  std::size_t operator()(const AtomPair& p) const noexcept { return std::hash<std::size_t>{}(p.a * 1000003u ^ p.b); }
};
AtomPair unordered_pair(std::size_t a, std::size_t b) { return a < b ? AtomPair{a, b} : AtomPair{b, a}; }

// The atom reference rule: a 1-based atom number within 1..=n, as a 0-based position.
Result<std::size_t> atom_reference(std::string_view text, std::size_t atom_count, std::string_view label) {
  const std::optional<std::uint64_t> number = mdl_integer(text, UINT64_MAX);
  if (!number) return format_error(std::string(label) + " is not an integer");
  if (*number < 1 || *number > atom_count)
    return format_error(std::string(label) + " is outside 1..=" + std::to_string(atom_count));
  return static_cast<std::size_t>(*number - 1);
}

// The cap of 255 makes the narrowing lossless. Callers still have to check the narrower range of
// their own field.
Result<std::uint8_t> small_integer(std::string_view text, std::string_view reason) {
  const std::optional<std::uint64_t> value = mdl_integer(text, 255);
  if (!value) return format_error(reason);
  return static_cast<std::uint8_t>(*value);
}

// A charge (M  CHG) or isotope (M  ISO) line applied to the atoms it names.
Status apply_property_line(std::string_view line, std::vector<MoleculeAtom>& atoms, bool charge) {
  const std::vector<std::string_view> fields = split_number_list(line);
  if (fields.size() < 3) return format_error("atom property line is truncated");
  const std::optional<std::uint64_t> count = mdl_integer(fields[2], UINT64_MAX);
  if (!count) return format_error("atom property count is invalid");
  // The upper limit is tested first, so the multiplication beside it cannot wrap and the loop
  // below stays within the fields.
  if (*count > kMaxPropertyEntries || fields.size() != 3 + 2 * *count)
    return format_error("atom property count does not match its entries");
  for (std::size_t k = 0; k < *count; ++k) {
    LQ_ASSIGN_OR_RETURN(const std::size_t atom,
                        atom_reference(fields[3 + 2 * k], atoms.size(), "atom property reference"));
    // Parsed in a wider range than is allowed, so that a readable number out of range gets its own
    // message. The checks that follow make the narrowing casts lossless.
    const std::optional<std::int64_t> value = chem::parse_signed(fields[4 + 2 * k], INT16_MIN, INT16_MAX);
    if (!value) return format_error("atom property value is invalid");
    if (charge) {
      if (*value < -15 || *value > 15) return format_error("formal charge is outside -15..=15");
      atoms[atom].charge = static_cast<std::int8_t>(*value);
    } else {
      if (*value < 1 || *value > 400) return format_error("isotope mass is outside 1..=400");
      atoms[atom].isotope = static_cast<std::uint16_t>(*value);
    }
  }
  return ok_status();
}

// Accepts one or two spaces after the M, like is_end_line.
bool starts_with_m_keyword(std::string_view line, std::string_view keyword) {
  const std::string two = "M  " + std::string(keyword);
  const std::string one = "M " + std::string(keyword);
  return line.starts_with(two) || line.starts_with(one);
}

// Splits on separators, unlike the counts line, which is cut by column. The two flags are raised
// but never cleared here, so the caller can pass the same pair for all atoms and learn whether any
// atom raised them.
Result<MoleculeAtom> read_v2000_atom(std::string_view line, bool& three_d, bool& radical) {
  const std::vector<std::string_view> fields = split_number_list(line);
  if (fields.size() < 4) return format_error("atom line must contain x, y, z, and an element symbol");
  MoleculeAtom atom;
  LQ_ASSIGN_OR_RETURN(atom.x, atom_coordinate(fields[0]));
  LQ_ASSIGN_OR_RETURN(atom.y, atom_coordinate(fields[1]));
  LQ_ASSIGN_OR_RETURN(const double z, atom_coordinate(fields[2]));
  // The small tolerance keeps a z that is zero but for rounding from being reported as a 3D
  // structure.
  if (std::fabs(z) > 0.000001) three_d = true;
  LQ_ASSIGN_OR_RETURN(atom.symbol, atom_symbol(fields[3]));
  // The charge code is optional: a line with fewer than six fields leaves the charge at its
  // default.
  if (fields.size() >= 6) {
    const std::optional<std::uint64_t> code = mdl_integer(fields[5], 255);
    if (!code) return format_error("atom charge code is not an integer");
    // The code is not the charge itself: 1 means +3, 3 means +1, 5 means -1 and 7 means -3. Code 4
    // marks a radical and has charge 0, so it is passed on through the flag instead. The range
    // test must come before the lookup.
    static constexpr std::array<std::int8_t, 8> kChargeOfCode = {0, 3, 2, 1, 0, -1, -2, -3};
    if (*code > 7) return format_error("atom charge code is outside the V2000 range 0..=7");
    atom.charge = kChargeOfCode[*code];
    if (*code == 4) radical = true;
  }
  return atom;
}

}  // namespace

ConvertError format_error(std::string_view reason) {
  return ConvertError::invalid("invalid MOL/SDF: " + std::string(reason));
}

std::optional<std::uint64_t> mdl_integer(std::string_view text, std::uint64_t max) {
  return chem::parse_plus_unsigned(text, max);
}

// Placeholders are matched before the case is changed, so they are returned exactly as written.
// Other names are folded first and then looked up: "CL" becomes "Cl", while "Xx" is an error that
// quotes the field as the input had it.
Result<std::string> atom_symbol(std::string_view field) {
  const bool well_formed = !field.empty() && field.size() <= 3 && std::all_of(field.begin(), field.end(), [](char c) {
    return is_ascii_alnum(c) || c == '#' || c == '*';
  });
  if (!well_formed) return format_error("atom symbol is empty or malformed");
  if (field.size() == 1 && std::string_view("*ADLQT").find(field[0]) != std::string_view::npos)
    return std::string(field);
  if (field == "LP" || field == "R#" || field.front() == 'R') return std::string(field);
  std::string symbol(field);
  symbol[0] = ascii_upper(symbol[0]);
  for (std::size_t i = 1; i < symbol.size(); ++i) symbol[i] = ascii_lower(symbol[i]);
  if (!chem::is_element_symbol(symbol)) return format_error("unknown atom symbol '" + std::string(field) + "'");
  return symbol;
}

Result<double> atom_coordinate(std::string_view field) {
  const std::optional<double> value = xml::parse_decimal_f64(field);
  if (!value) return format_error("atom coordinate is not a number");
  // The finiteness test is needed apart from the magnitude test, because a NaN compares false with
  // the limit and would get through.
  if (!std::isfinite(*value) || std::fabs(*value) > kMaxCoordinate)
    return format_error("atom coordinate is non-finite or outside ±1,000,000");
  return *value;
}

// The argument must already be trimmed, as the whole text is compared.
bool is_end_line(std::string_view trimmed) { return trimmed == "M  END" || trimmed == "M END"; }

// Compares full texts, so two steps can report the same thing without a duplicate. read_v3000
// relies on this: it adds the 3D notice itself and then calls add_finishing_notices, which adds it
// again.
void add_notice(Molecule& molecule, std::string_view text) {
  if (std::find(molecule.warnings.begin(), molecule.warnings.end(), text) == molecule.warnings.end())
    molecule.warnings.emplace_back(text);
}

// Judges the finished molecule, so it must run after all atoms, bonds and property lines are in.
// Several texts state how draw_bond shows a case and must stay true to it.
void add_finishing_notices(Molecule& molecule, bool three_d) {
  if (three_d) add_notice(molecule, "MOL/SDF 3D atom coordinates are projected onto the XY plane");
  if (!molecule.atoms.empty() && molecule.bonds.empty())
    add_notice(molecule, "MOL/SDF atom-only structure is shown as labeled atom marks");
  const auto any_bond = [&](auto test) { return std::any_of(molecule.bonds.begin(), molecule.bonds.end(), test); };
  if (any_bond([](const MoleculeBond& b) { return b.order >= 5; }))
    add_notice(molecule, "MOL/SDF query bond orders are shown as dashed single bonds");
  // Code 3 comes from V2000 bond lines; the table in v3000_bond never yields it.
  if (any_bond([](const MoleculeBond& b) { return b.stereo == 3; }))
    add_notice(molecule, "MOL/SDF cis/trans double-bond stereochemistry is omitted");
  if (any_bond([](const MoleculeBond& b) { return b.stereo == 4; }))
    add_notice(molecule, "MOL/SDF either single-bond stereochemistry is shown as a dashed line");
  if (std::any_of(molecule.atoms.begin(), molecule.atoms.end(),
                  [](const MoleculeAtom& a) { return is_query_label(a.symbol); }))
    add_notice(molecule, "MOL/SDF query and placeholder atoms are shown by their literal labels");
}

// Reads by position: the counts line gives the number of atom lines, then of bond lines, and the
// rest is the property block. It needs at least four lines, which read_molfile_record has checked,
// and the molecule passed in already carries its name.
Result<Molecule> read_v2000(std::span<const std::string_view> lines, Molecule molecule) {
  const std::string_view counts = lines[3];
  if (counts.size() < 3 || !column_field(counts, 0, 3))
    return format_error("counts line is shorter than its atom field");
  // Cut by column because full fields touch: "100120" means 100 atoms and 120 bonds, which
  // splitting at spaces would read as one number.
  const std::optional<std::uint64_t> atom_count = mdl_integer(*column_field(counts, 0, 3), UINT64_MAX);
  if (!atom_count) return format_error("counts line has an invalid atom count");
  if (counts.size() < 6 || !column_field(counts, 3, 6))
    return format_error("counts line is shorter than its bond field");
  const std::optional<std::uint64_t> bond_count = mdl_integer(*column_field(counts, 3, 6), UINT64_MAX);
  if (!bond_count) return format_error("counts line has an invalid bond count");
  if (!contains(counts, "V2000"))
    return ConvertError::unsupported("MOL/SDF connection table has no V2000 version marker");
  // The counts are checked against the lines present before anything is reserved.
  if (*atom_count > lines.size() || *bond_count > lines.size() || 4 + *atom_count + *bond_count > lines.size())
    return format_error("counts line exceeds available atom or bond records");
  // Both counts are known to be no larger than the number of lines by now, so the casts lose
  // nothing and the reserves below are bounded by the input.
  const auto atoms = static_cast<std::size_t>(*atom_count);
  const auto bonds = static_cast<std::size_t>(*bond_count);

  bool three_d = false;
  bool radical = false;
  molecule.atoms.reserve(atoms);
  for (std::size_t i = 0; i < atoms; ++i) {
    LQ_ASSIGN_OR_RETURN(MoleculeAtom atom, read_v2000_atom(lines[4 + i], three_d, radical));
    molecule.atoms.push_back(std::move(atom));
  }

  molecule.bonds.reserve(bonds);
  // Remembers the pairs already joined, so a repeat is found without searching the whole bond list
  // for every line.
  std::unordered_set<AtomPair, AtomPairHash> joined;
  joined.reserve(bonds);
  for (std::size_t i = 0; i < bonds; ++i) {
    const std::vector<std::string_view> fields = split_number_list(lines[4 + atoms + i]);
    if (fields.size() < 4) return format_error("bond line must contain atom indices, order, and stereo");
    MoleculeBond bond;
    LQ_ASSIGN_OR_RETURN(bond.from, atom_reference(fields[0], atoms, "bond endpoint"));
    LQ_ASSIGN_OR_RETURN(bond.to, atom_reference(fields[1], atoms, "bond endpoint"));
    if (bond.from == bond.to) return format_error("bond connects an atom to itself");
    LQ_ASSIGN_OR_RETURN(bond.order, small_integer(fields[2], "bond order is not an integer"));
    if (bond.order < 1 || bond.order > 8) return format_error("V2000 bond order is outside the supported 1..=8 range");
    LQ_ASSIGN_OR_RETURN(bond.stereo, small_integer(fields[3], "bond stereo code is not an integer"));
    // Tested after the order, so a line with both values wrong is reported for its order.
    if (bond.stereo != 0 && bond.stereo != 1 && bond.stereo != 3 && bond.stereo != 4 && bond.stereo != 6)
      return format_error("V2000 bond stereo code is unsupported");
    // insert reports false when the pair is already there. A line joining 2 and 1 after one
    // joining 1 and 2 is refused, whatever its order.
    if (!joined.insert(unordered_pair(bond.from, bond.to)).second)
      return format_error("bond block repeats an atom pair");
    molecule.bonds.push_back(bond);
  }

  bool end_seen = false;
  bool other_properties = false;
  // With 2 atoms and 1 bond the property block starts at position 7. It is read after the atoms
  // because its lines refer to them by number.
  for (std::size_t i = 4 + atoms + bonds; i < lines.size(); ++i) {
    const std::string_view line = trim_unicode_white_space(lines[i]);
    if (line.empty()) continue;
    // Data fields or a separator end the block. M END does not stop the loop; it just records that
    // the end was seen.
    if (line.starts_with('>') || line.substr(0, 4) == "$$$$") break;
    if (is_end_line(line)) {
      end_seen = true;
    } else if (starts_with_m_keyword(line, "CHG")) {
      LQ_TRY(apply_property_line(line, molecule.atoms, true));
    } else if (starts_with_m_keyword(line, "ISO")) {
      LQ_TRY(apply_property_line(line, molecule.atoms, false));
    } else if (line.starts_with("M ")) {
      other_properties = true;
    }
  }
  if (!end_seen) return format_error("property block is missing M END");

  if (radical) molecule.warnings.emplace_back("MOL/SDF radical spin state is not represented in the preview");
  add_finishing_notices(molecule, three_d);
  if (other_properties)
    add_notice(molecule, "MOL/SDF connection-table properties other than formal charge and isotope labels are omitted");
  if (std::any_of(lines.begin(), lines.end(),
                  [](std::string_view l) { return trim_start_unicode_white_space(l).starts_with('>'); }))
    add_notice(molecule, "SDF data fields are not displayed or evaluated");
  return molecule;
}

}  // namespace molfile

// Common entry for both dialects. The first line gives the name and the fourth the version; a
// fourth line holding "V3000" is handed over before its count columns are read, so they need not
// be valid. The length check lets both readers use lines[3].
Result<Molecule> read_molfile_record(std::span<const std::string_view> lines) {
  if (lines.size() < 4) return molfile::format_error("molecule record is shorter than its header and counts line");
  Molecule molecule;
  molecule.name = chem::sanitized_name(lines[0], molfile::kMaxNameChars);
  if (contains(lines[3], "V3000")) return molfile::read_v3000(lines, std::move(molecule));
  return molfile::read_v2000(lines, std::move(molecule));
}

}  // namespace lq
