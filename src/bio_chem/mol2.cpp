// The "mol2" format: its content sniffer and its converter entry.
#include "bio_chem/bio_chem.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/text_numbers.hpp"
#include "bio_chem/molecule.hpp"
#include "core/read_input.hpp"
#include "sniff/sniff_lines.hpp"
#include "sniff/sniff_text.hpp"
#include "xml/xml_attr.hpp"

namespace lq {
namespace {

using sniff::for_each_line;
using sniff::starts_with_upper;
using sniff::trim;

constexpr std::uint64_t kMaxMol2Input = 67108864;
constexpr std::size_t kMaxMol2Lines = 1000000;
constexpr std::size_t kMaxMol2LineBytes = 1048576;
constexpr std::uint64_t kMaxMol2DeclaredAtoms = 100000;
constexpr std::uint64_t kMaxMol2DeclaredBonds = 200000;
constexpr std::uint64_t kMaxMol2TotalAtoms = 500000;
constexpr std::size_t kMaxMol2Molecules = 10000;

using Mol2Lines = std::vector<std::string_view>;

bool is_mol2_header(std::string_view line, std::string_view header) { return equals_ascii_ci(trim(line), header); }

// A section's data ends at a line that, after leading white space, begins "@<TRIPOS>".
bool ends_mol2_section(std::string_view line) { return trim_start_unicode_white_space(line).starts_with("@<TRIPOS>"); }

// The MOL2 count fields: an unsigned decimal with an optional '+'; anything else counts as 0.
std::uint64_t mol2_declared_count(const std::vector<std::string_view>& fields, std::size_t at) {
  if (at >= fields.size()) return 0;
  return chem::parse_plus_unsigned(fields[at], UINT64_MAX).value_or(0);
}

std::optional<std::int64_t> mol2_atom_id(std::string_view text) {
  return chem::parse_signed(text, INT64_MIN, INT64_MAX);
}

// The first line from `from` on, before `stop`, that is the given header.
std::size_t find_mol2_header(const Mol2Lines& lines, std::size_t from, std::size_t stop, std::string_view header) {
  for (std::size_t i = from; i < stop; ++i)
    if (is_mol2_header(lines[i], header)) return i;
  return stop;
}

std::uint8_t mol2_bond_order(std::string_view type) {
  std::string lower(type);
  for (char& c : lower) c = ascii_lower(c);
  if (lower == "1") return 1;
  if (lower == "2") return 2;
  if (lower == "3") return 3;
  if (lower == "ar") return 4;
  return 1;
}

struct Mol2Reading {
  std::vector<Molecule> molecules;
  std::uint64_t total_atoms = 0;
  Warnings warnings;
};

// Reads the atom lines from `at` to the end of the section; returns where the section ended.
Result<std::size_t> read_mol2_atoms(const Mol2Lines& lines, std::size_t at, Molecule& molecule,
                                    std::unordered_map<std::int64_t, std::size_t>& ids) {
  for (; at < lines.size() && !ends_mol2_section(lines[at]); ++at) {
    const std::vector<std::string_view> fields = split_number_list(lines[at]);
    if (fields.size() < 6) continue;
    const std::optional<std::int64_t> id = mol2_atom_id(fields[0]);
    if (!id) return ConvertError::invalid("MOL2 atom id is invalid");
    // A coordinate that is not finite has no place in the drawing: it is refused like one
    // that does not parse.
    const std::optional<double> x = xml::parse_decimal_f64(fields[2]);
    if (!x || !std::isfinite(*x)) return ConvertError::invalid("MOL2 atom x is invalid");
    const std::optional<double> y = xml::parse_decimal_f64(fields[3]);
    if (!y || !std::isfinite(*y)) return ConvertError::invalid("MOL2 atom y is invalid");
    MoleculeAtom atom;
    atom.symbol = mol2_element_symbol(fields[5]);
    atom.x = *x;
    atom.y = *y;
    ids[*id] = molecule.atoms.size();
    molecule.atoms.push_back(std::move(atom));
  }
  return at;
}

std::size_t read_mol2_bonds(const Mol2Lines& lines, std::size_t at, Molecule& molecule,
                            const std::unordered_map<std::int64_t, std::size_t>& ids) {
  for (; at < lines.size() && !ends_mol2_section(lines[at]); ++at) {
    const std::vector<std::string_view> fields = split_number_list(lines[at]);
    if (fields.size() < 4) continue;
    const std::optional<std::int64_t> origin = mol2_atom_id(fields[1]);
    const std::optional<std::int64_t> target = mol2_atom_id(fields[2]);
    if (!origin || !target) continue;
    const auto from = ids.find(*origin);
    const auto to = ids.find(*target);
    if (from == ids.end() || to == ids.end() || from->second == to->second) continue;
    molecule.bonds.push_back({from->second, to->second, mol2_bond_order(fields[3]), 0});
  }
  return at;
}

// Reads the molecule whose header is at `header`, whose own sections end before `stop` (the
// next MOLECULE header or the end of the text). Returns the line where reading ended.
Result<std::size_t> read_mol2_molecule(const Mol2Lines& lines, std::size_t header, std::size_t stop,
                                       Mol2Reading& reading) {
  Molecule molecule;
  if (header + 1 < lines.size()) molecule.name = std::string(trim(lines[header + 1]));
  const std::size_t counts_at = header + 2;
  const std::vector<std::string_view> counts =
      counts_at < lines.size() ? split_number_list(lines[counts_at]) : std::vector<std::string_view>();
  const std::uint64_t declared_atoms = mol2_declared_count(counts, 0);
  const std::uint64_t declared_bonds = mol2_declared_count(counts, 1);
  if (declared_atoms > kMaxMol2DeclaredAtoms || declared_bonds > kMaxMol2DeclaredBonds)
    return ConvertError::limit("MOL2 molecule exceeds " + std::to_string(kMaxMol2DeclaredAtoms) + " atoms or " +
                               std::to_string(kMaxMol2DeclaredBonds) + " bonds");
  const std::size_t atom_header =
      counts_at + 1 < stop ? find_mol2_header(lines, counts_at + 1, stop, "@<TRIPOS>ATOM") : stop;
  if (atom_header >= stop) return ConvertError::invalid("MOL2 molecule has no ATOM section");
  // The declared counts only size the lists; they are bounded above and by the lines present.
  molecule.atoms.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(declared_atoms, stop - atom_header)));
  molecule.bonds.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(declared_bonds, stop - atom_header)));
  std::unordered_map<std::int64_t, std::size_t> ids;
  LQ_ASSIGN_OR_RETURN(std::size_t at, read_mol2_atoms(lines, atom_header + 1, molecule, ids));
  reading.total_atoms = std::min(reading.total_atoms + molecule.atoms.size(), UINT64_MAX - 1);
  if (reading.total_atoms > kMaxMol2TotalAtoms)
    return ConvertError::limit("MOL2 exceeds " + std::to_string(kMaxMol2TotalAtoms) + " total atoms");
  const std::size_t bond_header = find_mol2_header(lines, at, stop, "@<TRIPOS>BOND");
  if (bond_header < stop) at = read_mol2_bonds(lines, bond_header + 1, molecule, ids);
  if (molecule.atoms.empty()) {
    add_warning_to_list(reading.warnings, "MOL2 molecule without valid atoms was omitted");
  } else {
    if (reading.molecules.size() >= kMaxMol2Molecules)
      return ConvertError::limit("MOL2 exceeds " + std::to_string(kMaxMol2Molecules) + " molecules");
    reading.molecules.push_back(std::move(molecule));
  }
  return std::max(at, atom_header + 1);
}

}  // namespace

std::string mol2_element_symbol(std::string_view atom_type) {
  const std::size_t dot = atom_type.find('.');
  return chem::two_letter_element(dot == std::string_view::npos ? atom_type : atom_type.substr(0, dot));
}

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

ConvertResult convert_mol2(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> bytes,
                      read_input_bounded(input_path, std::min(options.max_input_bytes, kMaxMol2Input), "MOL2 input"));
  return convert_mol2_bytes(bytes, options, sink);
}

ConvertResult convert_mol2_bytes(std::span<const std::uint8_t> bytes, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const std::string_view text, chem::structure_text(bytes, "MOL2"));
  // The line list is held to the line limit as it is made: more lines than the header search
  // may visit would otherwise cost memory in proportion to a file of empty lines.
  Mol2Lines lines;
  TextLines walk(text);
  while (const std::optional<std::string_view> line = walk.next()) {
    if (lines.size() >= kMaxMol2Lines)
      return ConvertError::limit("MOL2 exceeds " + std::to_string(kMaxMol2Lines) + " lines");
    lines.push_back(*line);
  }

  // The MOLECULE headers, found by the one header search that applies the line limits.
  Mol2Reading reading;
  std::size_t search = 0;
  const auto next_molecule = [&](std::size_t from) -> Result<std::size_t> {
    for (std::size_t i = from; i < lines.size(); ++i) {
      if (i >= kMaxMol2Lines) return ConvertError::limit("MOL2 exceeds " + std::to_string(kMaxMol2Lines) + " lines");
      if (lines[i].size() > kMaxMol2LineBytes)
        return ConvertError::limit("MOL2 line exceeds " + std::to_string(kMaxMol2LineBytes) + " bytes");
      if (is_mol2_header(lines[i], "@<TRIPOS>MOLECULE")) return i;
    }
    return lines.size();
  };
  LQ_ASSIGN_OR_RETURN(std::size_t header, next_molecule(search));
  while (header < lines.size()) {
    // A molecule's ATOM and BOND sections are looked for only up to the next MOLECULE header,
    // so a molecule without bonds never borrows a later molecule's bond section.
    std::size_t stop = lines.size();
    for (std::size_t i = header + 1; i < lines.size(); ++i) {
      if (is_mol2_header(lines[i], "@<TRIPOS>MOLECULE")) {
        stop = i;
        break;
      }
    }
    LQ_ASSIGN_OR_RETURN(search, read_mol2_molecule(lines, header, stop, reading));
    LQ_ASSIGN_OR_RETURN(header, next_molecule(std::max(search, header + 1)));
  }
  if (reading.molecules.empty()) return ConvertError::invalid("MOL2 contains no MOLECULE sections");
  if (reading.molecules.size() > options.max_pages)
    return ConvertError::limit("MOL2 contains " + std::to_string(reading.molecules.size()) +
                               " molecules but max_pages is " + std::to_string(options.max_pages));
  for (std::size_t n = 0; n < reading.molecules.size(); ++n) {
    LQ_ASSIGN_OR_RETURN(Page page, render_molecule(reading.molecules[n], n + 1, "mol2"));
    reading.warnings.insert(reading.warnings.end(), page.warnings.begin(), page.warnings.end());
    LQ_TRY(sink.emit_page(std::move(page)));
  }
  return chem::sorted_unique(std::move(reading.warnings));
}

}  // namespace lq
