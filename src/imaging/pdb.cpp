// The "pdb" format: its content sniffer and its converter entry.
#include "imaging/imaging.hpp"
#include "imaging/pdb_alternates.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/ascii.hpp"
#include "bio_chem/molecule.hpp"
#include "core/read_input.hpp"
#include "sniff/sniff_lines.hpp"
#include "sniff/sniff_text.hpp"
#include "xml/xml_attr.hpp"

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

constexpr std::uint64_t kMaxPdbInput = 67108864;
constexpr std::uint64_t kMaxPdbLines = 1000000;
constexpr std::size_t kMaxPdbLineBytes = 1048576;
constexpr std::size_t kMaxPdbModels = 1000;
constexpr std::size_t kMaxPdbModelAtoms = 100000;
constexpr std::uint64_t kMaxPdbTotalAtoms = 500000;
constexpr std::size_t kMaxPdbModelBonds = 200000;
constexpr std::size_t kMaxPdbTitleChars = 240;

// Bytes [from, to) of a line, cut at the end of the line; nothing when the line ends before
// `from` or a boundary falls inside a character.
std::optional<std::string_view> pdb_field(std::string_view line, std::size_t from, std::size_t to) {
  if (line.size() <= from) return std::nullopt;
  to = std::min(to, line.size());
  if (!on_boundary(line, from) || !on_boundary(line, to)) return std::nullopt;
  return line.substr(from, to - from);
}

Result<std::string_view> pdb_required_field(std::string_view line, std::size_t from, std::size_t to,
                                            std::string_view name) {
  const std::optional<std::string_view> field = pdb_field(line, from, to);
  if (!field) return ConvertError::invalid("PDB " + std::string(name) + " field is missing");
  const std::string_view trimmed = sniff::trim(*field);
  if (trimmed.empty()) return ConvertError::invalid("PDB " + std::string(name) + " field is empty");
  return trimmed;
}

Result<double> pdb_coordinate(std::string_view line, std::size_t from, const char* axis) {
  LQ_ASSIGN_OR_RETURN(const std::string_view text,
                      pdb_required_field(line, from, from + 8, std::string(axis) + " coordinate"));
  const std::optional<double> value = xml::parse_decimal_f64(text);
  if (!value) return ConvertError::invalid(std::string("PDB ") + axis + " coordinate is invalid");
  if (!std::isfinite(*value) || std::fabs(*value) > 1000000)
    return ConvertError::invalid(std::string("PDB ") + axis + " coordinate exceeds ±1000000");
  return *value;
}

std::string pdb_sanitized(std::string_view line, std::size_t from, std::size_t to) {
  const std::optional<std::string_view> field = pdb_field(line, from, to);
  return field ? chem::sanitized_name(*field, kMaxPdbTitleChars) : std::string();
}

// Residues whose atoms are only hydrogen, carbon, nitrogen, oxygen, sulphur and phosphorus:
// the amino acids (with the protonation and disulphide names of MD force fields), the peptide
// caps and the nucleotides. Molecular-dynamics tools write their atom names from column 13
// ("HH31", "CB", "HG"), so there the first letter of the name is the element.
bool is_standard_residue(std::string_view name) {
  static constexpr std::string_view kResidues[] = {
      "ALA", "ARG", "ASN", "ASP", "CYS", "GLN", "GLU", "GLY", "HIS", "ILE", "LEU", "LYS", "MET",
      "PHE", "PRO", "SER", "THR", "TRP", "TYR", "VAL", "HID", "HIE", "HIP", "HSD", "HSE", "HSP",
      "CYX", "CYM", "ASH", "GLH", "LYN", "ARN", "ACE", "NME", "NMA", "NHE", "DA",  "DC",  "DG",
      "DT",  "DU",  "A",   "C",   "G",   "U",   "DA5", "DA3", "DC5", "DC3", "DG5", "DG3", "DT5",
      "DT3", "RA",  "RC",  "RG",  "RU",  "A5",  "A3",  "C5",  "C3",  "G5",  "G3",  "U5",  "U3"};
  return std::ranges::find(kResidues, name) != std::end(kResidues);
}

// The element of an atom record. The element columns 77-78 decide when they hold an element
// symbol: files of the older layout carry an entry code and record number in columns 73-80
// ("1GLY 101"), whose digits and letters there name no element. Otherwise the element is the
// right-justified field of columns 13-14 of the atom name: a blank (or a digit) in column 13
// means a one-letter element, so an alpha carbon " CA " is carbon while "CA" starting in
// column 13 is calcium and "FE" is iron. Two letters that name no element are a name written
// from column 13 ("HH31", "CB"): its first letter is the element. In an ATOM record of a
// standard residue the first letter always is, so "CA" there is the alpha carbon and "HG"
// a hydrogen, however the name is aligned.
std::string pdb_element(std::string_view line, std::string_view record, std::string_view residue) {
  if (line.size() >= 78) {
    if (const std::optional<std::string_view> field = pdb_field(line, 76, 78)) {
      const std::string_view letters = sniff::trim(*field);
      if (!letters.empty() && std::ranges::all_of(letters, [](char c) { return is_ascii_letter(c); })) {
        std::string symbol = chem::two_letter_element(letters);
        if (chem::is_element_symbol(symbol)) return symbol;
      }
    }
  }
  if (line.size() < 14) return "X";
  const std::optional<std::string_view> name = pdb_field(line, 12, 14);
  if (!name) return "X";
  std::string symbol = chem::two_letter_element(*name);
  if (symbol.size() == 2 && (!chem::is_element_symbol(symbol) || (record == "ATOM" && is_standard_residue(residue)))) {
    const std::string first = symbol.substr(0, 1);
    if (chem::is_element_symbol(first)) return first;
  }
  return symbol;
}

// What bond inference needs of an atom besides the drawn record.
struct PdbAtomPlace {
  double z = 0;
  std::string residue;  // chain, sequence number and insertion code: one residue's atoms share it
  bool water = false;
};

struct PdbModel {
  std::shared_ptr<const std::string> name;  // the title text, shared by the models made under it
  std::uint64_t number = 0;
  std::vector<MoleculeAtom> atoms;
  std::vector<PdbAtomPlace> places;
  std::unordered_map<std::string, std::size_t> serials;
  std::vector<std::pair<std::string, std::string>> bond_requests;
  std::uint64_t skipped_alternates = 0;
  bool three_d = false;
};

struct PdbReading {
  std::string title;
  std::shared_ptr<const std::string> shared_title;
  std::uint64_t next_model = 1;
  std::optional<PdbModel> model;
  // Finished models keep the title they were made under shared, not copied: a long title
  // and a thousand models would otherwise hold a thousand copies. The name is made per page.
  struct Finished {
    Molecule molecule;
    std::shared_ptr<const std::string> title;
    std::uint64_t number = 0;
  };
  std::vector<Finished> finished;
  std::uint64_t total_atoms = 0;
  std::uint64_t empty_models = 0;
  // Records that are another location of an atom already kept (see pdb_alternates.hpp).
  std::unordered_set<std::uint64_t> alternates;
  std::uint64_t line_index = 0;  // 0-based number of the line being read
};

std::shared_ptr<const std::string> pdb_title_copy(PdbReading& reading) {
  if (!reading.shared_title || *reading.shared_title != reading.title)
    reading.shared_title = std::make_shared<const std::string>(reading.title);
  return reading.shared_title;
}

void start_pdb_model(PdbReading& reading, std::uint64_t number) {
  reading.model.emplace();
  reading.model->number = number;
  reading.model->name = pdb_title_copy(reading);
  reading.next_model = number == UINT64_MAX ? number : number + 1;
}

// Covalent radii in angstroms of the elements bonds are inferred for; 0 for the others.
double covalent_radius(std::string_view symbol) {
  static constexpr std::pair<std::string_view, double> kRadii[] = {
      {"H", 0.31},  {"C", 0.76},  {"N", 0.71}, {"O", 0.66},  {"S", 1.05}, {"P", 1.07}, {"F", 0.57},
      {"Cl", 1.02}, {"Br", 1.20}, {"I", 1.39}, {"Se", 1.20}, {"B", 0.84}, {"Si", 1.11}};
  for (const auto& [element, radius] : kRadii) {
    if (symbol == element) return radius;
  }
  return 0;
}

constexpr double kBondTolerance = 0.45;
constexpr double kMinBondLength = 0.4;
constexpr double kGridCell = 2 * 1.39 + kBondTolerance;
constexpr std::uint64_t kPairChecksPerAtom = 400;

// Bonds from 3-D distances: two atoms are bonded when they lie closer than the sum of their
// covalent radii plus 0.45 A (and farther than 0.4 A). Atoms are binned in a grid of cells as
// wide as the longest bond, so each atom meets only the atoms of its 27 cells; a hydrogen
// keeps only its nearest partner; the atoms of a water bond only within it, and single-atom
// residues (ions) and elements without a radius stay unbonded. False when the check budget
// ran out (atoms piled on one spot).
bool infer_pdb_bonds(const PdbModel& model, Molecule& molecule, std::unordered_set<std::uint64_t>& joined) {
  const std::size_t n = model.atoms.size();
  std::unordered_map<std::string_view, std::size_t> residue_sizes;
  for (const PdbAtomPlace& place : model.places) ++residue_sizes[place.residue];
  const auto cell_of = [](double v) { return static_cast<std::int64_t>(std::floor(v / kGridCell)); };
  struct CellKey {
    std::int64_t x, y, z;
    bool operator==(const CellKey&) const = default;
  };
  struct CellHash {
    std::size_t operator()(const CellKey& k) const {
      return static_cast<std::size_t>((k.x * 73856093) ^ (k.y * 19349663) ^ (k.z * 83492791));
    }
  };
  std::unordered_map<CellKey, std::vector<std::size_t>, CellHash> grid;
  std::vector<char> eligible(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const PdbAtomPlace& place = model.places[i];
    if (residue_sizes[place.residue] < 2 || covalent_radius(model.atoms[i].symbol) == 0) continue;
    eligible[i] = 1;
    grid[{cell_of(model.atoms[i].x), cell_of(model.atoms[i].y), cell_of(place.z)}].push_back(i);
  }
  std::vector<std::pair<std::size_t, std::size_t>> found;
  std::uint64_t budget = kPairChecksPerAtom * n + 1000000;
  for (std::size_t i = 0; i < n; ++i) {
    if (!eligible[i]) continue;
    const MoleculeAtom& a = model.atoms[i];
    const double za = model.places[i].z;
    const CellKey home{cell_of(a.x), cell_of(a.y), cell_of(za)};
    for (std::int64_t dx = -1; dx <= 1; ++dx) {
      for (std::int64_t dy = -1; dy <= 1; ++dy) {
        for (std::int64_t dz = -1; dz <= 1; ++dz) {
          const auto cell = grid.find({home.x + dx, home.y + dy, home.z + dz});
          if (cell == grid.end()) continue;
          for (const std::size_t j : cell->second) {
            if (j <= i) continue;
            if (budget-- == 0) return false;
            const PdbAtomPlace &pi = model.places[i], &pj = model.places[j];
            if (pi.water != pj.water || (pi.water && pi.residue != pj.residue)) continue;
            const MoleculeAtom& b = model.atoms[j];
            const double ddx = a.x - b.x, ddy = a.y - b.y, ddz = za - model.places[j].z;
            const double d2 = ddx * ddx + ddy * ddy + ddz * ddz;
            const double reach = covalent_radius(a.symbol) + covalent_radius(b.symbol) + kBondTolerance;
            if (d2 < reach * reach && d2 > kMinBondLength * kMinBondLength) found.emplace_back(i, j);
          }
        }
      }
    }
  }
  // A hydrogen keeps its nearest partner only.
  std::vector<double> nearest(n, std::numeric_limits<double>::infinity());
  const auto dist2 = [&](std::size_t i, std::size_t j) {
    const double dx = model.atoms[i].x - model.atoms[j].x, dy = model.atoms[i].y - model.atoms[j].y,
                 dz = model.places[i].z - model.places[j].z;
    return dx * dx + dy * dy + dz * dz;
  };
  for (const auto& [i, j] : found) {
    const double d = dist2(i, j);
    if (model.atoms[i].symbol == "H") nearest[i] = std::min(nearest[i], d);
    if (model.atoms[j].symbol == "H") nearest[j] = std::min(nearest[j], d);
  }
  for (const auto& [i, j] : found) {
    const double d = dist2(i, j);
    if ((model.atoms[i].symbol == "H" && d > nearest[i]) || (model.atoms[j].symbol == "H" && d > nearest[j])) continue;
    if (molecule.bonds.size() >= kMaxPdbModelBonds) break;
    if (!joined.insert((std::uint64_t{i} << 32) | j).second) continue;
    molecule.bonds.push_back({i, j, 1, 0});
  }
  return true;
}

Status finish_pdb_model(PdbReading& reading) {
  if (!reading.model) return ok_status();
  PdbModel model = std::move(*reading.model);
  reading.model.reset();
  // A model bracket without atom records has nothing to draw: it makes no page.
  if (model.atoms.empty()) {
    ++reading.empty_models;
    return ok_status();
  }
  Molecule molecule;
  std::unordered_set<std::uint64_t> joined;
  for (const auto& [source, target] : model.bond_requests) {
    const auto from = model.serials.find(source);
    const auto to = model.serials.find(target);
    if (from == model.serials.end() || to == model.serials.end() || from->second == to->second) continue;
    const std::uint64_t a = std::min(from->second, to->second), b = std::max(from->second, to->second);
    if (!joined.insert((a << 32) | b).second) continue;
    if (molecule.bonds.size() >= kMaxPdbModelBonds) return ConvertError::limit("PDB model exceeds 200000 CONECT bonds");
    molecule.bonds.push_back({from->second, to->second, 1, 0});
  }
  // Bonds from distances come beside the CONECT ones, never in their place: files list in
  // CONECT only what is not implied (a ligand's bonds, a modified base's link to its strand),
  // so the residues those records name still need their own bonds.
  const std::size_t conect_bonds = molecule.bonds.size();
  if (!infer_pdb_bonds(model, molecule, joined))
    molecule.warnings.emplace_back("PDB atoms are too crowded to infer bonds from distances; some bonds are missing");
  if (molecule.bonds.size() > conect_bonds)
    molecule.warnings.emplace_back("PDB bonds not given by CONECT records were inferred from atom distances");
  if (model.three_d) molecule.warnings.emplace_back("PDB 3D coordinates are projected onto the XY plane");
  if (model.skipped_alternates > 0)
    molecule.warnings.push_back("PDB alternate atom locations were omitted; the one of highest occupancy is shown (" +
                                std::to_string(model.skipped_alternates) + ")");
  if (!model.atoms.empty() && molecule.bonds.empty())
    molecule.warnings.emplace_back("PDB CONECT records were absent; atoms are shown without bonds");
  molecule.atoms = std::move(model.atoms);
  reading.finished.push_back({std::move(molecule), std::move(model.name), model.number});
  return ok_status();
}

Status read_pdb_atom(std::string_view line, PdbReading& reading) {
  if (!reading.model) start_pdb_model(reading, reading.next_model);
  PdbModel& model = *reading.model;
  if (model.atoms.size() >= kMaxPdbModelAtoms) return ConvertError::limit("PDB model exceeds 100000 atoms");
  if (reading.alternates.contains(reading.line_index)) {
    ++model.skipped_alternates;
    return ok_status();
  }
  LQ_ASSIGN_OR_RETURN(const std::string_view serial, pdb_required_field(line, 6, 11, "atom serial"));
  MoleculeAtom atom;
  LQ_ASSIGN_OR_RETURN(atom.x, pdb_coordinate(line, 30, "x"));
  LQ_ASSIGN_OR_RETURN(atom.y, pdb_coordinate(line, 38, "y"));
  LQ_ASSIGN_OR_RETURN(const double z, pdb_coordinate(line, 46, "z"));
  PdbAtomPlace place;
  place.z = z;
  std::string_view residue_name;
  if (const auto residue = pdb_field(line, 17, 27)) {
    const std::string_view name = sniff::trim(residue->substr(0, std::min<std::size_t>(3, residue->size())));
    residue_name = name;
    place.water = name == "HOH" || name == "WAT" || name == "DOD" || name == "H2O";
    place.residue = std::string(residue->substr(std::min<std::size_t>(4, residue->size())));
    place.residue += '|';
    place.residue += name;
  }
  atom.symbol = pdb_element(line, pdb_record_name(line), residue_name);
  model.places.push_back(std::move(place));
  model.serials.try_emplace(std::string(serial), model.atoms.size());
  if (std::fabs(z) > 1e-6) model.three_d = true;
  model.atoms.push_back(std::move(atom));
  if (++reading.total_atoms > kMaxPdbTotalAtoms) return ConvertError::limit("PDB exceeds 500000 total atoms");
  return ok_status();
}

Status read_pdb_conect(std::string_view line, PdbReading& reading) {
  if (!reading.model) return ok_status();
  LQ_ASSIGN_OR_RETURN(const std::string_view source, pdb_required_field(line, 6, 11, "CONECT source"));
  for (std::size_t start = 11; start <= 31 && start < line.size(); start += 5) {
    if (start + 5 > line.size()) continue;
    const std::optional<std::string_view> field = pdb_field(line, start, start + 5);
    if (!field) continue;
    const std::string_view target = sniff::trim(*field);
    if (target.empty()) continue;
    reading.model->bond_requests.emplace_back(std::string(source), std::string(target));
  }
  return ok_status();
}

Status read_pdb_model_record(std::string_view line, PdbReading& reading) {
  LQ_TRY(finish_pdb_model(reading));
  if (reading.finished.size() >= kMaxPdbModels) return ConvertError::limit("PDB exceeds 1000 models");
  std::uint64_t number = reading.next_model;
  if (line.size() >= 14 && on_boundary(line, 10) && on_boundary(line, 14)) {
    if (const std::optional<std::uint64_t> serial =
            chem::parse_plus_unsigned(sniff::trim(line.substr(10, 4)), UINT64_MAX))
      number = *serial;
  }
  start_pdb_model(reading, number);
  return ok_status();
}

// One record; false when reading stops (END).
Result<bool> read_pdb_record(std::string_view line, PdbReading& reading) {
  const std::string_view name = pdb_record_name(line);
  if (name == "END") return false;
  if (name == "HEADER") {
    if (reading.title.empty()) reading.title = pdb_sanitized(line, 10, 50);
  } else if (name == "TITLE") {
    const std::string part = pdb_sanitized(line, 10, 80);
    if (!part.empty()) {
      if (!reading.title.empty()) reading.title += ' ';
      reading.title += part;
    }
  } else if (name == "MODEL") {
    LQ_TRY(read_pdb_model_record(line, reading));
  } else if (name == "ENDMDL") {
    LQ_TRY(finish_pdb_model(reading));
  } else if (name == "ATOM" || name == "HETATM") {
    LQ_TRY(read_pdb_atom(line, reading));
  } else if (name == "CONECT") {
    LQ_TRY(read_pdb_conect(line, reading));
  }
  return true;
}

std::string pdb_model_name(const std::string& title, std::uint64_t number) {
  if (title.empty()) return "PDB model " + std::to_string(number);
  if (number < 2) return title;
  return title + " (model " + std::to_string(number) + ")";
}

}  // namespace

// A PDB file shows itself by an atom record with its three coordinates in their columns: a
// HEADER or MODEL line alone is as likely a line of program source or prose ("MODEL = f(X)").
bool sniff_pdb(std::span<const std::uint8_t> head) {
  const std::string text = head_text(head);
  bool found = false;
  sniff::for_each_line(text, [&](std::string_view line) {
    const std::string_view name = pdb_record_name(line);
    found = (name == "ATOM" || name == "HETATM") && pdb_coordinate(line, 30, "x") && pdb_coordinate(line, 38, "y") &&
            pdb_coordinate(line, 46, "z");
    return !found;
  });
  return found;
}

ConvertResult convert_pdb(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> bytes,
                      read_input_bounded(input_path, std::min(options.max_input_bytes, kMaxPdbInput), "PDB input"));
  return convert_pdb_bytes(bytes, options, sink);
}

ConvertResult convert_pdb_bytes(std::span<const std::uint8_t> bytes, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const std::string_view text, chem::structure_text(bytes, "PDB"));
  PdbReading reading;
  reading.alternates = pdb::pdb_alternate_lines_to_skip(text, kMaxPdbLines);
  TextLines walk(text);
  std::uint64_t count = 0;
  while (const std::optional<std::string_view> line = walk.next()) {
    reading.line_index = count;
    if (++count > kMaxPdbLines) return ConvertError::limit("PDB input exceeds 1000000 lines");
    if (line->size() > kMaxPdbLineBytes) return ConvertError::limit("PDB line exceeds 1048576 bytes");
    LQ_ASSIGN_OR_RETURN(const bool more, read_pdb_record(*line, reading));
    if (!more) break;
  }
  LQ_TRY(finish_pdb_model(reading));
  if (reading.finished.size() > kMaxPdbModels) return ConvertError::limit("PDB exceeds 1000 models");
  if (reading.finished.empty()) return ConvertError::invalid("PDB input contains no ATOM or HETATM records");
  if (options.max_pages == 0)
    return ConvertError::limit("PDB conversion requires at least one page; max_pages is zero");
  if (reading.finished.size() > options.max_pages)
    return ConvertError::limit("PDB contains " + std::to_string(reading.finished.size()) + " models but max_pages is " +
                               std::to_string(options.max_pages));
  Warnings warnings;
  if (reading.empty_models > 0)
    warnings.push_back("PDB models without ATOM or HETATM records were left out (" +
                       std::to_string(reading.empty_models) + ")");
  for (std::size_t p = 0; p < reading.finished.size(); ++p) {
    auto& finished = reading.finished[p];
    finished.molecule.name = pdb_model_name(*finished.title, finished.number);
    LQ_ASSIGN_OR_RETURN(Page page, render_molecule(finished.molecule, p + 1, "pdb"));
    finished.molecule = Molecule();
    warnings.insert(warnings.end(), page.warnings.begin(), page.warnings.end());
    LQ_TRY(sink.emit_page(std::move(page)));
  }
  return chem::sorted_unique(std::move(warnings));
}

}  // namespace lq
