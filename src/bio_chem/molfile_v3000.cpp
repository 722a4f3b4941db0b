// The V3000 dialect of the MDL connection table: "M  V30" physical lines joined into logical
// lines at trailing hyphens, tokenised, then read block by block (CTAB, ATOM, BOND; other
// blocks are skipped and reported).
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/text_utf8.hpp"
#include "bio_chem/molfile_reader.hpp"

namespace lq::molfile {
namespace {

// Counted in bytes over the untrimmed line, with the "M  V30" prefix included.
constexpr std::size_t kMaxPhysicalLine = 80;
constexpr std::size_t kMaxLogicalLine = 1048576;
// Besides bounding memory, this keeps atom positions far below 32 bits, which pair_key depends on.
constexpr std::size_t kMaxV3000Atoms = 20000;
constexpr std::size_t kMaxV3000Bonds = 100000;

// Starts after the three header lines and the counts line. Sets end_line just on success, to the
// position of M END, from where read_v3000 looks for data fields. A table without M END is an
// error even when all its lines are well formed.
Result<std::vector<std::string>> v3000_logical_lines(std::span<const std::string_view> lines, std::size_t& end_line) {
  std::vector<std::string> logical;
  std::string pending;
  bool continued = false;
  for (std::size_t i = 4; i < lines.size(); ++i) {
    const std::string_view trimmed = trim_unicode_white_space(lines[i]);
    if (is_end_line(trimmed)) {
      // A trailing hyphen promises another line, so M END at this point means the last entry was
      // cut off.
      if (continued) return format_error("V3000 continuation is unfinished before M END");
      end_line = i;
      return logical;
    }
    if (trimmed.empty()) continue;
    if (lines[i].size() > kMaxPhysicalLine)
      return ConvertError::limit("V3000 physical line exceeds the 80-character format limit");
    std::string_view content;
    if (lines[i].starts_with("M  V30")) {
      content = lines[i].substr(6);
    } else if (lines[i].starts_with("M V30")) {
      content = lines[i].substr(5);
    } else {
      return format_error("V3000 CTAB line does not begin with M V30");
    }
    content = trim_unicode_white_space(content);
    if (continued) {
      // Pieces are joined with a space. "1 C 0 0 0 0 -" followed by "CHG=1" becomes one line with
      // two spaces before CHG=1, which the tokeniser takes as one gap.
      pending += ' ';
      pending += content;
    } else {
      pending.assign(content);
    }
    // Judged on the joined text, so a line can be continued any number of times. A prefix with
    // nothing after it yields an empty logical line, which read_v3000 skips.
    continued = !pending.empty() && pending.back() == '-';
    if (continued) {
      pending.pop_back();
      // Checked at each continuation as well as at the end, so a long chain stops soon after
      // passing the limit.
      if (pending.size() > kMaxLogicalLine)
        return ConvertError::limit("V3000 logical line exceeds " + std::to_string(kMaxLogicalLine) + " bytes");
      continue;
    }
    if (pending.size() > kMaxLogicalLine)
      return ConvertError::limit("V3000 logical line exceeds " + std::to_string(kMaxLogicalLine) + " bytes");
    logical.push_back(std::move(pending));
    // A moved-from string has an unspecified value, so it is reset before its next use.
    pending.clear();
  }
  return format_error("V3000 connection table is missing M END");
}

// Splits at white space outside quotes and parentheses. "ATOMS=(2 1 2)" stays one token. Quotes
// are dropped, and a doubled quote inside them stands for one quote character. Empty tokens are
// not kept. An unclosed quote or parenthesis does not fail here: it gathers the rest of the line
// into one token.
std::vector<std::string> v3000_tokens(std::string_view line) {
  std::vector<std::string> tokens;
  std::string token;
  bool quoted = false;
  int depth = 0;
  for (std::size_t i = 0; i < line.size();) {
    const Utf8Step step = decode_utf8_at(line, i);
    const char c = line[i];
    if (quoted) {
      if (c == '"') {
        if (i + 1 < line.size() && line[i + 1] == '"') {
          token += '"';
          i += 2;
          continue;
        }
        quoted = false;
      } else {
        // Copies the whole character, as stepping by a single byte could take part of a multi-byte
        // one for something else.
        token.append(line.substr(i, step.length));
      }
    } else if (c == '"') {
      quoted = true;
    } else if (step.valid && is_unicode_white_space(step.scalar) && depth == 0) {
      if (!token.empty()) tokens.push_back(std::move(token));
      token.clear();
    } else {
      if (c == '(') ++depth;
      // The guard keeps a stray ')' from making the depth negative, after which spaces would no
      // longer split tokens.
      if (c == ')' && depth > 0) --depth;
      token.append(line.substr(i, step.length));
    }
    i += step.length;
  }
  if (!token.empty()) tokens.push_back(std::move(token));
  return tokens;
}

// Zero is refused along with unreadable text, since atom and bond indices count from 1.
Result<std::uint64_t> positive_integer(std::string_view text, std::string_view what) {
  const std::optional<std::uint64_t> value = mdl_integer(text, UINT64_MAX);
  if (!value || *value == 0) return format_error("V3000 " + std::string(what) + " must be a positive integer");
  return *value;
}

// Decides how v3000_line reads a row: as an atom, as a bond, as a line between blocks, or as
// content to pass over.
enum class Place { Top, Atoms, Bonds, Skipped };

// Carries what has been seen from line to line. The block flags enforce the order counts, atoms,
// bonds, and the notice flags are raised during reading and turned into warnings once at the end.
struct V3000State {
  Place place = Place::Top;
  int skip_depth = 0;
  bool ctab_open = false;
  bool ctab_closed = false;
  bool counts_read = false;
  bool atom_block_seen = false;
  bool bond_block_seen = false;
  std::uint64_t declared_atoms = 0;
  std::uint64_t declared_bonds = 0;
  bool three_d = false;
  bool mapping = false;
  bool properties = false;
  bool metadata = false;
  // Maps an atom's index in the file to its position in molecule.atoms. File indices need not be
  // consecutive: atoms numbered 10 and 20 get positions 0 and 1, and bonds are translated through
  // this map.
  std::unordered_map<std::uint64_t, std::size_t> atom_positions;
  std::unordered_set<std::uint64_t> bond_indices;
  std::unordered_set<std::uint64_t> joined_pairs;
};

// Puts the smaller position in the upper half, so both directions give one key: (3, 1) and (1, 3)
// both become 4294967299. No two pairs collide while positions fit in 32 bits.
std::uint64_t pair_key(std::size_t a, std::size_t b) {
  if (a > b) std::swap(a, b);
  return (static_cast<std::uint64_t>(a) << 32) | static_cast<std::uint64_t>(b);
}

// Needs the keyword and five numbers. "COUNTS 3 2 0 0 1" declares 3 atoms and 2 bonds, and its
// last 1 raises the metadata notice. The declared counts are compared with what was read at the
// very end.
Status v3000_counts(const std::vector<std::string>& tokens, V3000State& state) {
  if (!state.ctab_open || state.counts_read || tokens.size() < 6)
    return format_error("V3000 counts line is missing, repeated, or truncated");
  static constexpr const char* kNames[] = {"atom count", "bond count", "Sgroup count", "3D constraint count",
                                           "chiral flag"};
  std::uint64_t values[5];
  for (int k = 0; k < 5; ++k) {
    const std::optional<std::uint64_t> value = mdl_integer(tokens[1 + k], UINT64_MAX);
    if (!value) return format_error("V3000 " + std::string(kNames[k]) + " is invalid");
    values[k] = *value;
  }
  if (values[0] > kMaxV3000Atoms || values[1] > kMaxV3000Bonds)
    return ConvertError::limit("V3000 record exceeds " + std::to_string(kMaxV3000Atoms) + " atoms or " +
                               std::to_string(kMaxV3000Bonds) + " bonds");
  if (values[2] != 0 || values[3] != 0 || values[4] != 0) state.metadata = true;
  state.declared_atoms = values[0];
  state.declared_bonds = values[1];
  state.counts_read = true;
  return ok_status();
}

// The first six tokens are fixed: index, symbol, x, y, z and map number. Those after them are
// KEY=value options, of which CHG and MASS are used and others just raise a notice. Nothing is
// stored until the whole line has passed.
Status v3000_atom(const std::vector<std::string>& tokens, V3000State& state, Molecule& molecule) {
  if (tokens.size() < 6) return format_error("V3000 atom line is truncated");
  LQ_ASSIGN_OR_RETURN(const std::uint64_t index, positive_integer(tokens[0], "atom index"));
  if (state.atom_positions.contains(index)) return format_error("V3000 atom index is repeated");
  MoleculeAtom atom;
  LQ_ASSIGN_OR_RETURN(atom.symbol, atom_symbol(tokens[1]));
  LQ_ASSIGN_OR_RETURN(atom.x, atom_coordinate(tokens[2]));
  LQ_ASSIGN_OR_RETURN(atom.y, atom_coordinate(tokens[3]));
  LQ_ASSIGN_OR_RETURN(const double z, atom_coordinate(tokens[4]));
  if (std::fabs(z) > 0.000001) state.three_d = true;
  const std::optional<std::int64_t> map = chem::parse_signed(tokens[5], INT32_MIN, INT32_MAX);
  if (!map) return format_error("V3000 atom-atom map index is invalid");
  if (*map != 0) state.mapping = true;
  for (std::size_t k = 6; k < tokens.size(); ++k) {
    const std::string_view token = tokens[k];
    const std::size_t eq = token.find('=');
    const std::string_view key = eq == std::string_view::npos ? token : token.substr(0, eq);
    const std::string_view value = eq == std::string_view::npos ? std::string_view() : token.substr(eq + 1);
    // A bare "CHG" with no '=' is treated as an unknown property, not as a charge with an empty
    // value.
    if (eq != std::string_view::npos && key == "CHG") {
      const std::optional<std::int64_t> charge = chem::parse_signed(value, INT16_MIN, INT16_MAX);
      if (!charge) return format_error("V3000 formal charge is invalid");
      if (*charge < -15 || *charge > 15) return format_error("V3000 formal charge is outside -15..=15");
      atom.charge = static_cast<std::int8_t>(*charge);
    } else if (eq != std::string_view::npos && key == "MASS") {
      const std::optional<std::uint64_t> mass = mdl_integer(value, UINT16_MAX);
      if (!mass) return format_error("V3000 isotope mass is invalid");
      if (*mass < 1 || *mass > 400) return format_error("V3000 isotope mass is outside 1..=400");
      atom.isotope = static_cast<std::uint16_t>(*mass);
    } else {
      state.properties = true;
    }
  }
  // The declared count was limited already, but a block may hold more lines than declared, so the
  // real number is capped too.
  if (molecule.atoms.size() >= kMaxV3000Atoms)
    return ConvertError::limit("V3000 MOL/SDF exceeds " + std::to_string(kMaxV3000Atoms) + " atoms");
  // The size before the push is the position the new atom will take, so this must come first.
  state.atom_positions.emplace(index, molecule.atoms.size());
  molecule.atoms.push_back(std::move(atom));
  return ok_status();
}

// Tokens are index, order and the two atom indices, then options. The references are looked up at
// once, so the atom block has to come first; v3000_begin sees to that.
Status v3000_bond(const std::vector<std::string>& tokens, V3000State& state, Molecule& molecule) {
  if (tokens.size() < 4) return format_error("V3000 bond line is truncated");
  LQ_ASSIGN_OR_RETURN(const std::uint64_t index, positive_integer(tokens[0], "bond index"));
  if (state.bond_indices.contains(index)) return format_error("V3000 bond index is repeated");
  MoleculeBond bond;
  const std::optional<std::uint64_t> order = mdl_integer(tokens[1], 255);
  if (!order) return format_error("V3000 bond order is invalid");
  if (*order < 1 || *order > 8) return format_error("V3000 bond order is outside 1..=8");
  bond.order = static_cast<std::uint8_t>(*order);
  std::size_t ends[2];
  for (int k = 0; k < 2; ++k) {
    LQ_ASSIGN_OR_RETURN(const std::uint64_t ref, positive_integer(tokens[2 + k], "bond atom reference"));
    const auto found = state.atom_positions.find(ref);
    if (found == state.atom_positions.end()) return format_error("V3000 bond references an unknown atom index");
    ends[k] = found->second;
  }
  if (ends[0] == ends[1]) return format_error("V3000 bond connects an atom to itself");
  if (state.joined_pairs.contains(pair_key(ends[0], ends[1])))
    return format_error("V3000 bond block repeats an atom pair");
  bond.from = ends[0];
  bond.to = ends[1];
  for (std::size_t k = 4; k < tokens.size(); ++k) {
    const std::string_view token = tokens[k];
    if (token.starts_with("CFG=")) {
      // Translates CFG into the V2000 stereo codes that the drawer knows: 1 stays 1 (wedge), 2
      // becomes 4 (dashed line) and 3 becomes 6 (hashes). The range test guards the lookup.
      static constexpr std::uint8_t kStereoOfCfg[] = {0, 1, 4, 6};
      const std::optional<std::uint64_t> cfg = mdl_integer(token.substr(4), UINT64_MAX);
      if (!cfg || *cfg > 3) return format_error("V3000 bond CFG is outside 0..=3");
      bond.stereo = kStereoOfCfg[*cfg];
    } else {
      state.properties = true;
    }
  }
  if (molecule.bonds.size() >= kMaxV3000Bonds)
    return ConvertError::limit("V3000 MOL/SDF exceeds " + std::to_string(kMaxV3000Bonds) + " bonds");
  // Index and pair are recorded together with the bond, after the last check that can fail.
  state.bond_indices.insert(index);
  state.joined_pairs.insert(pair_key(ends[0], ends[1]));
  molecule.bonds.push_back(bond);
  return ok_status();
}

// The depth starts at 1 for the block being entered, so its own END brings it back to 0.
void skip_block(V3000State& state) {
  state.place = Place::Skipped;
  state.skip_depth = 1;
  state.metadata = true;
}

// Opens a block if it comes in its proper place, otherwise skips it. An ATOM block before the
// counts, a BOND block before the atoms and a second block of either kind are passed over instead
// of failing here; the final checks in read_v3000 find what is then missing.
Status v3000_begin(const std::vector<std::string>& tokens, V3000State& state) {
  const std::string_view name = tokens.size() >= 2 ? std::string_view(tokens[1]) : std::string_view();
  const bool top_with_ctab = state.place == Place::Top && state.ctab_open;
  if (tokens.size() < 2) {
    skip_block(state);
  } else if (name == "CTAB") {
    if (state.ctab_open) {
      skip_block(state);
    } else {
      state.ctab_open = true;
    }
  } else if (name == "ATOM" && top_with_ctab && state.counts_read && !state.atom_block_seen) {
    state.place = Place::Atoms;
    state.atom_block_seen = true;
  } else if (name == "BOND" && top_with_ctab && state.atom_block_seen && !state.bond_block_seen) {
    state.place = Place::Bonds;
    state.bond_block_seen = true;
  } else {
    skip_block(state);
  }
  return ok_status();
}

// Sees just the ends of blocks that are being read, as v3000_line deals with those inside a
// skipped one. END CTAB is accepted only between blocks, so an atom or bond block left open is an
// error.
Status v3000_end(const std::vector<std::string>& tokens, V3000State& state) {
  const std::string_view name = tokens.size() >= 2 ? std::string_view(tokens[1]) : std::string_view();
  if ((name == "ATOM" && state.place == Place::Atoms) || (name == "BOND" && state.place == Place::Bonds)) {
    state.place = Place::Top;
  } else if (name == "CTAB" && state.place == Place::Top && state.ctab_open) {
    state.ctab_open = false;
    state.ctab_closed = true;
  } else {
    return format_error("V3000 block end does not match its open block");
  }
  return ok_status();
}

// Needs at least one token, which read_v3000 ensures. Skipped blocks come first so that their
// content is never parsed, and BEGIN and END come before the row readers, which would take them
// for a bad index.
Status v3000_line(const std::vector<std::string>& tokens, V3000State& state, Molecule& molecule) {
  const std::string_view first = tokens[0];
  if (state.place == Place::Skipped) {
    if (first == "END") {
      // Tested before the decrement, so a depth of 1 means this END closes the outermost skipped
      // block. With one block nested inside, the first END lowers 2 to 1 and the second returns to
      // the top.
      if (state.skip_depth < 2) state.place = Place::Top;
      --state.skip_depth;
    } else if (first == "BEGIN") {
      ++state.skip_depth;
    }
    return ok_status();
  }
  if (first == "END") return v3000_end(tokens, state);
  if (first == "BEGIN") return v3000_begin(tokens, state);
  if (state.place == Place::Atoms) return v3000_atom(tokens, state, molecule);
  if (state.place == Place::Bonds) return v3000_bond(tokens, state, molecule);
  if (first == "COUNTS") return v3000_counts(tokens, state);
  // Other lines between blocks are not errors; they lead to the notice on omitted metadata.
  state.metadata = true;
  return ok_status();
}

}  // namespace

Result<Molecule> read_v3000(std::span<const std::string_view> lines, Molecule molecule) {
  std::size_t end_line = 0;
  LQ_ASSIGN_OR_RETURN(const std::vector<std::string> logical, v3000_logical_lines(lines, end_line));
  V3000State state;
  for (const std::string& line : logical) {
    const std::vector<std::string> tokens = v3000_tokens(line);
    if (tokens.empty()) continue;
    LQ_TRY(v3000_line(tokens, state, molecule));
  }
  // A bond block is not demanded, so a structure without bonds may leave it out. If bonds were
  // declared, the comparison of counts below catches its absence.
  if (state.place != Place::Top || !state.ctab_closed || !state.counts_read || !state.atom_block_seen)
    return format_error("V3000 CTAB is missing a required block or terminator");
  if (state.declared_atoms != molecule.atoms.size() || state.declared_bonds != molecule.bonds.size())
    return format_error("V3000 counts line declares " + std::to_string(state.declared_atoms) + " atoms/" +
                        std::to_string(state.declared_bonds) + " bonds but contains " +
                        std::to_string(molecule.atoms.size()) + "/" + std::to_string(molecule.bonds.size()));
  if (state.three_d) add_notice(molecule, "MOL/SDF 3D atom coordinates are projected onto the XY plane");
  if (state.mapping) add_notice(molecule, "V3000 atom-atom mapping numbers are omitted");
  if (state.properties)
    add_notice(molecule, "V3000 atom/bond properties beyond displayed charge and isotope data are omitted");
  if (state.metadata)
    add_notice(molecule, "V3000 Sgroups, collection data, 3D constraints, or other metadata are omitted");
  // Data fields stand after M END, so the search starts there, and one hit is enough.
  for (std::size_t i = end_line + 1; i < lines.size(); ++i) {
    if (trim_start_unicode_white_space(lines[i]).starts_with('>')) {
      add_notice(molecule, "SDF data fields are not displayed or evaluated");
      break;
    }
  }
  // Comes last, so the notices peculiar to V3000 stand before the common ones.
  add_finishing_notices(molecule, state.three_d);
  return molecule;
}

}  // namespace lq::molfile
