// LS-DYNA keyword decks: *NODE in a first pass, then the shell, solid and beam element
// blocks, *INCLUDE lines and the unsupported blocks in a second, both up to *END. Cards are
// comma or white-space separated; fixed columns are not used.
#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_set>

#include "base/ascii.hpp"
#include "base/text_numbers.hpp"
#include "base/text_utf8.hpp"
#include "simulation/lsdyna_deck.hpp"
#include "simulation/mesh2_entries.hpp"
#include "simulation/mesh_frame.hpp"
#include "simulation/sim_numbers.hpp"

namespace lq {

namespace {

constexpr std::size_t kLsDynaMaxLines = 5000000;
constexpr std::size_t kLsDynaMaxLineBytes = 1048576;
// Also ends the comma split early: split_lsdyna_fields stops cutting as soon as it holds one field
// more than this.
constexpr std::size_t kLsDynaMaxFields = 128;
constexpr std::size_t kLsDynaMaxNodes = 1000000;
constexpr std::size_t kLsDynaMaxElements = 1000000;
// Counts edges rather than elements, because one element adds several cells to the mesh.
constexpr std::size_t kLsDynaMaxCells = 2000000;
// Matches the largest node count that the generic solid rules recognise, so fields after the 64th
// node are not looked at.
constexpr std::size_t kLsDynaMaxSolidSlots = 64;
constexpr std::size_t kLsDynaMaxExamples = 8;

// The two unsupported kinds are counted and reported as warnings. Blocks of kind Other are passed
// over silently.
enum class LsDynaKeywordKind {
  Node,
  Title,
  ElementShell,
  ElementSolid,
  ElementBeam,
  UnsupportedNode,
  UnsupportedElement,
  Other
};
// Says how many leading node fields are corners when the keyword itself settles the shape. Generic
// leaves that to the number of nodes and repeats on the card.
enum class LsDynaSolidForm { Generic, TetrahedronCorners, WedgeCorners, HexahedronCorners };

struct LsDynaKeyword {
  std::string name;
  bool long_format = false;
};

struct LsDynaClass {
  LsDynaKeywordKind kind = LsDynaKeywordKind::Other;
  LsDynaSolidForm form = LsDynaSolidForm::Generic;
};

// Counts every skipped block but keeps at most eight distinct names for the warning. Three blocks
// of one keyword give a count of 3 and a single name.
struct LsDynaExamples {
  std::uint64_t count = 0;
  std::vector<std::string> names;
  void add(const std::string& name) {
    ++count;
    if (names.size() < kLsDynaMaxExamples && std::find(names.begin(), names.end(), name) == names.end()) {
      names.push_back(name);
    }
  }
  std::string joined() const {
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
  }
};

// Recognises a keyword by its leading "*" and reduces it to a bare upper-case name:
// "*element_shell+" gives ELEMENT_SHELL with the long format set. A comma ends the name. A lone
// "*" still counts as a keyword with an empty name, so it closes the current block like any other.
std::optional<LsDynaKeyword> parse_lsdyna_keyword(std::string_view line) {
  const std::string_view trimmed = trim_unicode_white_space(line);
  if (trimmed.empty() || trimmed.front() != '*') return std::nullopt;
  const std::vector<std::string_view> words = split_unicode_words(trimmed);
  std::string_view token = words.front();
  token = token.substr(0, token.find(','));
  LsDynaKeyword keyword;
  // A plus attached to the name or standing as the second word asks for the long format. This must
  // be read before the suffix characters are stripped below, since that removes the plus.
  keyword.long_format = (!token.empty() && token.back() == '+') || (words.size() > 1 && words[1] == "+");
  while (!token.empty() && token.front() == '*') token.remove_prefix(1);
  while (!token.empty() && (token.back() == '%' || token.back() == '-' || token.back() == '+')) token.remove_suffix(1);
  keyword.name = ascii_upper(token);
  return keyword;
}

// Expects the upper-case name from parse_lsdyna_keyword. Exact names are tested first, then the
// solid variants, and last the general prefixes, which would otherwise claim the supported
// variants too. ELEMENT_SHELL_THICKNESS, for example, falls through to UnsupportedElement.
LsDynaClass classify_lsdyna_keyword(std::string_view name) {
  using K = LsDynaKeywordKind;
  if (name == "NODE") return {K::Node};
  if (name == "TITLE") return {K::Title};
  if (name == "ELEMENT_SHELL") return {K::ElementShell};
  if (name == "ELEMENT_SOLID") return {K::ElementSolid};
  if (name == "ELEMENT_BEAM") return {K::ElementBeam};
  if (name.starts_with("ELEMENT_SOLID_")) {
    // 14 is the length of "ELEMENT_SOLID_"; what remains is cut at underscores into pieces.
    const std::string_view suffix = name.substr(14);
    std::vector<std::string_view> pieces;
    for (std::size_t start = 0;;) {
      const std::size_t bar = suffix.find('_', start);
      pieces.push_back(suffix.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
      if (bar == std::string_view::npos) break;
      start = bar + 1;
    }
    // Compares whole pieces, so T15 matches in "T15" or "X_T15" but not inside a longer word such
    // as "T150".
    auto has_piece = [&pieces](std::initializer_list<std::string_view> wanted) {
      return std::any_of(pieces.begin(), pieces.end(), [&wanted](std::string_view p) {
        return std::find(wanted.begin(), wanted.end(), p) != wanted.end();
      });
    };
    if (suffix.find("TET4TOTET10") != std::string_view::npos || has_piece({"T15", "T20"})) {
      return {K::ElementSolid, LsDynaSolidForm::TetrahedronCorners};
    }
    if (has_piece({"P21", "P40"})) return {K::ElementSolid, LsDynaSolidForm::WedgeCorners};
    if (suffix.starts_with("H8TOH") || has_piece({"H20", "H27", "H64"})) {
      return {K::ElementSolid, LsDynaSolidForm::HexahedronCorners};
    }
    // A solid variant with no known corner layout is skipped as a block, because its cards may not
    // follow the plain layout.
    return {K::UnsupportedElement};
  }
  if (name.starts_with("NODE_")) return {K::UnsupportedNode};
  if (name.size() >= 8 && name.starts_with("ELEMENT_")) return {K::UnsupportedElement};
  return {K::Other};
}

// A single comma anywhere switches the card to comma mode. There empty fields are kept, so "1,,3"
// gives three fields and later positions do not shift; in white-space mode an empty field cannot
// occur. The views point into the line passed in.
Result<std::vector<std::string_view>> split_lsdyna_fields(std::string_view line, std::size_t number) {
  std::vector<std::string_view> fields;
  if (line.find(',') != std::string_view::npos) {
    for (std::size_t start = 0;;) {
      const std::size_t comma = line.find(',', start);
      fields.push_back(trim_unicode_white_space(
          line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start)));
      // One field over the limit is enough for the check below to fail, so a very long card is not
      // cut up any further.
      if (fields.size() > kLsDynaMaxFields || comma == std::string_view::npos) break;
      start = comma + 1;
    }
  } else {
    fields = split_unicode_words(line);
  }
  if (fields.size() > kLsDynaMaxFields) {
    return ConvertError::limit("LS-DYNA data card at line " + std::to_string(number) + " exceeds " +
                               std::to_string(kLsDynaMaxFields) + " fields");
  }
  return fields;
}

// Used for node and element numbers alike. Zero is refused because in a card it marks an absent
// node; places where it is allowed have to test for it before calling this.
Result<std::uint64_t> parse_lsdyna_id(std::string_view field, std::string_view label, std::size_t line) {
  const std::string_view t = trim_unicode_white_space(field);
  const std::optional<std::uint64_t> value = parse_count_token(t);
  if (!value) {
    return ConvertError::invalid("invalid LS-DYNA " + std::string(label) + " '" + std::string(t) + "'" + at_line(line));
  }
  if (*value == 0) return ConvertError::invalid("LS-DYNA " + std::string(label) + " must be positive" + at_line(line));
  return *value;
}

Result<double> parse_lsdyna_real(std::string_view field, std::string_view label, std::size_t line) {
  const std::string_view t = trim_unicode_white_space(field);
  std::string text(t);
  // Fortran-style exponents use D, so "1.5D+03" is turned into "1.5E+03" before parsing. The
  // change is made on a copy, and the error message still shows the field as written.
  for (char& c : text) {
    if (c == 'D' || c == 'd') c = 'E';
  }
  const std::optional<double> value = parse_cad_number(text);
  if (!value) {
    return ConvertError::invalid("invalid LS-DYNA " + std::string(label) + " '" + std::string(t) + "'" + at_line(line));
  }
  // Exactly 1e12 is accepted. The finite test is needed on its own because a comparison with NaN
  // is false and would let it through.
  if (!std::isfinite(*value) || std::fabs(*value) > 1e12) {
    return ConvertError::invalid("LS-DYNA " + std::string(label) + " is non-finite or outside ±1e12" + at_line(line));
  }
  return *value;
}

// A field that is missing, blank or "0" means no node and is not an error. Anything else must be a
// valid ID.
Result<std::optional<std::uint64_t>> parse_lsdyna_optional_node(const std::vector<std::string_view>& fields,
                                                                std::size_t index, std::size_t line) {
  if (index >= fields.size()) return std::optional<std::uint64_t>{};
  const std::string_view t = trim_unicode_white_space(fields[index]);
  if (t.empty() || t == "0") return std::optional<std::uint64_t>{};
  LQ_ASSIGN_OR_RETURN(const std::uint64_t id, parse_lsdyna_id(t, "shell node ID", line));
  return std::optional<std::uint64_t>{id};
}

// Applies the same rule as parse_lsdyna_optional_node: blank and "0" are unused places. Other text
// counts as a node without being parsed, since it only decides on a warning.
bool has_midside_node(std::span<const std::string_view> fields) {
  return std::any_of(fields.begin(), fields.end(), [](std::string_view f) {
    const std::string_view t = trim_unicode_white_space(f);
    return !t.empty() && t != "0";
  });
}

// The line without trailing CRs, checked against the byte limit; nothing for blank and
// comment lines.
Result<std::optional<std::string_view>> lsdyna_content_line(std::string_view raw, std::size_t number) {
  while (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
  if (raw.size() > kLsDynaMaxLineBytes) {
    return ConvertError::limit("LS-DYNA line " + std::to_string(number) + " exceeds " +
                               std::to_string(kLsDynaMaxLineBytes) + " bytes");
  }
  const std::string_view trimmed = trim_unicode_white_space(raw);
  if (trimmed.empty() || trimmed.front() == '$') return std::optional<std::string_view>{};
  // Returns the line untrimmed; the keyword and field readers do their own trimming.
  return std::optional<std::string_view>{raw};
}

// Shared by both passes: the first fills the title and points, the second everything else,
// checking its node references against those points. The passes must therefore run in that order
// on the same state.
struct LsDynaDeckState {
  std::optional<std::string> title;
  MeshPointTable points;
  // One set for shells, solids and beams, so an element ID must be unique across all the element
  // blocks.
  std::unordered_set<std::uint64_t> element_ids;
  MeshCells cells;
  std::uint64_t include_count = 0;
  LsDynaExamples unsupported_elements;
  LsDynaExamples unsupported_nodes;
  bool higher_order_seen = false;
};

// Reading all nodes first lets an element block stand before the *NODE block it refers to. Lines
// of other blocks are passed over here without being split or checked.
Status read_lsdyna_nodes(LsDynaDeckState& st, std::string_view text) {
  MeshLines lines(text);
  std::string_view raw;
  LsDynaKeywordKind block = LsDynaKeywordKind::Other;
  while (lines.next(raw)) {
    const std::size_t number = lines.number();
    LQ_ASSIGN_OR_RETURN(const std::optional<std::string_view> line, lsdyna_content_line(raw, number));
    if (!line) continue;
    if (std::optional<LsDynaKeyword> keyword = parse_lsdyna_keyword(*line)) {
      if (keyword->name == "END") break;
      // Every keyword line replaces the current block, known or not, so the data lines after it
      // cannot be read under the earlier keyword.
      block = classify_lsdyna_keyword(keyword->name).kind;
      if (block == LsDynaKeywordKind::Node && keyword->long_format) {
        return ConvertError::unsupported("LS-DYNA *NODE long-format records are not supported");
      }
      continue;
    }
    if (block == LsDynaKeywordKind::Title) {
      st.title = std::string(trim_unicode_white_space(*line));
      // The title is the first content line after *TITLE; closing the block leaves any further
      // lines unread. A later *TITLE with a content line replaces the earlier title.
      block = LsDynaKeywordKind::Other;
    } else if (block == LsDynaKeywordKind::Node) {
      LQ_ASSIGN_OR_RETURN(const std::vector<std::string_view> fields, split_lsdyna_fields(*line, number));
      if (fields.size() < 4) {
        return ConvertError::invalid("LS-DYNA *NODE record at line " + std::to_string(number) +
                                     " requires NID and X/Y/Z");
      }
      LQ_ASSIGN_OR_RETURN(const std::uint64_t id, parse_lsdyna_id(fields[0], "node ID", number));
      if (st.points.contains(id)) return ConvertError::invalid("duplicate LS-DYNA node ID " + std::to_string(id));
      // Tested before the insert, so the table can reach exactly the limit and the next new node
      // fails.
      if (st.points.size() >= kLsDynaMaxNodes) {
        return ConvertError::limit("LS-DYNA node count exceeds " + std::to_string(kLsDynaMaxNodes));
      }
      LQ_ASSIGN_OR_RETURN(const double x, parse_lsdyna_real(fields[1], "node X", number));
      LQ_ASSIGN_OR_RETURN(const double y, parse_lsdyna_real(fields[2], "node Y", number));
      LQ_ASSIGN_OR_RETURN(const double z, parse_lsdyna_real(fields[3], "node Z", number));
      st.points.emplace(id, MeshPoint{x, y, std::nullopt, z});
    }
  }
  return {};
}

// Holds corner nodes only. Entries from corner_count on stay 0 and must not be used as IDs.
struct LsDynaElement {
  std::uint64_t id = 0;
  std::uint64_t cell_type = 0;
  std::array<std::uint64_t, 8> corners{};
  std::size_t corner_count = 0;
};

// Gathers the node fields, works out which are corners and copies those. Short shapes are often
// written as an eight-node card with repeated nodes, so for generic cards both the number of
// fields and the number of distinct nodes matter.
Result<LsDynaElement> read_lsdyna_solid(const std::vector<std::string_view>& fields, LsDynaSolidForm form,
                                        std::size_t line, bool& higher_order) {
  if (fields.size() < 6) {
    return ConvertError::invalid("LS-DYNA *ELEMENT_SOLID record at line " + std::to_string(line) +
                                 " requires EID, PID, and at least four nodes");
  }
  LsDynaElement element;
  LQ_ASSIGN_OR_RETURN(element.id, parse_lsdyna_id(fields[0], "element ID", line));
  std::vector<std::uint64_t> slots;
  // Nodes start after EID and PID. The first field that is not a count ends the list, including an
  // empty one between commas.
  for (std::size_t i = 2; i < fields.size() && slots.size() < kLsDynaMaxSolidSlots; ++i) {
    const std::optional<std::uint64_t> slot = parse_count_token(trim_unicode_white_space(fields[i]));
    if (!slot) break;
    slots.push_back(*slot);
  }
  // Counts the fields before trailing zeros go, so a card with too few fields gets this message,
  // while one with mostly zeros fails further down as unsupported connectivity.
  if (slots.size() < 4) {
    return ConvertError::invalid("LS-DYNA *ELEMENT_SOLID record at line " + std::to_string(line) +
                                 " has fewer than four node fields");
  }
  while (!slots.empty() && slots.back() == 0) slots.pop_back();
  // Trailing zeros are only padding and no longer count: nodes 10 11 12 13 0 0 0 0 give n = 4.
  // Zeros further in stay in n to hold their positions, but are left out of the distinct count.
  const std::size_t n = slots.size();
  std::unordered_set<std::uint64_t> distinct;
  for (const std::uint64_t s : slots) {
    if (s != 0) distinct.insert(s);
  }
  const std::size_t d = distinct.size();
  static constexpr std::array<std::size_t, 8> kHex{0, 1, 2, 3, 4, 5, 6, 7};
  // For a wedge written as a hexahedron with two collapsed edges. Nodes 1 2 3 4 5 5 6 6 have n = 8
  // and d = 6; positions 0, 1, 2, 3, 4 and 6 skip the repeat and give 1 2 3 4 5 6.
  static constexpr std::array<std::size_t, 6> kCollapsedWedge{0, 1, 2, 3, 4, 6};
  std::span<const std::size_t> positions;
  std::uint64_t type = 0;
  auto pick = [&](std::uint64_t t, std::span<const std::size_t> p) {
    type = t;
    positions = p;
  };
  const std::span<const std::size_t> hex(kHex);
  // A branch that does not match leaves type at 0, which is reported after the switch. For the
  // named forms this happens when the card has fewer nodes than corners.
  switch (form) {
    case LsDynaSolidForm::TetrahedronCorners:
      if (n >= 4) pick(10, hex.first(4));
      break;
    case LsDynaSolidForm::WedgeCorners:
      if (n >= 6) pick(13, hex.first(6));
      break;
    case LsDynaSolidForm::HexahedronCorners:
      if (n >= 8) pick(12, hex);
      break;
    case LsDynaSolidForm::Generic:
      // Covers padding by repeats: 1 2 3 4 4 4 4 4 has d = 4 and is a tetrahedron of its first
      // four nodes. In the same way, 1 2 3 4 5 5 5 5 has d = 5 and takes the next branch.
      if (n >= 4 && n <= 8 && d == 4) {
        pick(10, hex.first(4));
      } else if (n >= 5 && n <= 8 && d == 5) {
        pick(14, hex.first(5));
      } else if (n == 6 && d == 6) {
        pick(13, hex.first(6));
      } else if (n >= 7 && n <= 8 && d == 6) {
        pick(13, kCollapsedWedge);
      } else if (n == 8 && d == 8) {
        pick(12, hex);
      } else if ((n == 10 && d == 10) || (n == 15 && d == 15)) {
        pick(10, hex.first(4));
      } else if (n == 21 || n == 40) {
        pick(13, hex.first(6));
      } else if (n == 27 || n == 64) {
        pick(12, hex);
      }
      // A generic card with 20 nodes matches no branch and is refused: the count alone does not
      // tell the T20 form, with 4 corners, from the H20 form, with 8.
      break;
  }
  if (type == 0) {
    return ConvertError::invalid("LS-DYNA *ELEMENT_SOLID record at line " + std::to_string(line) +
                                 " has unsupported node connectivity");
  }
  element.cell_type = type;
  element.corner_count = positions.size();
  for (std::size_t i = 0; i < positions.size(); ++i) {
    const std::uint64_t id = slots[positions[i]];
    // A zero in the middle of the list survives the trimming above, so each corner has to be
    // checked here.
    if (id == 0) {
      return ConvertError::invalid("LS-DYNA *ELEMENT_SOLID record at line " + std::to_string(line) +
                                   " has a missing corner node");
    }
    element.corners[i] = id;
  }
  // More distinct nodes than corners means that some are not drawn. Comparing d and not n keeps
  // repeated nodes in a collapsed card from raising the warning.
  if (d > positions.size()) higher_order = true;
  return element;
}

// Turns one card into an element; the caller passes only shell, beam and solid blocks, so whatever
// is not a shell or beam goes to the solid reader. The flag for higher order is only ever set, so
// it holds for the whole deck.
Result<LsDynaElement> read_lsdyna_element(const std::vector<std::string_view>& fields, LsDynaClass block,
                                          std::size_t line, bool& higher_order) {
  LsDynaElement element;
  if (block.kind == LsDynaKeywordKind::ElementShell) {
    if (fields.size() < 5) {
      return ConvertError::invalid("LS-DYNA *ELEMENT_SHELL record at line " + std::to_string(line) +
                                   " requires EID, PID, and three nodes");
    }
    LQ_ASSIGN_OR_RETURN(element.id, parse_lsdyna_id(fields[0], "element ID", line));
    for (std::size_t i = 0; i < 3; ++i) {
      LQ_ASSIGN_OR_RETURN(element.corners[i], parse_lsdyna_id(fields[2 + i], "shell node ID", line));
    }
    LQ_ASSIGN_OR_RETURN(const std::optional<std::uint64_t> n4, parse_lsdyna_optional_node(fields, 5, line));
    // A triangle is written either without a fourth node or with the third repeated: 10 11 12 12
    // becomes the triangle 10 11 12. Keeping the repeat would add an edge of zero length.
    if (n4 && *n4 != element.corners[2]) {
      element.corners[3] = *n4;
      element.corner_count = 4;
      element.cell_type = 9;
    } else {
      element.corner_count = 3;
      element.cell_type = 5;
    }
    // Fields 6 to 9 hold the midside nodes. The size test must come first, because subspan(6, 4)
    // needs all ten fields to exist.
    if (fields.size() >= 10 && has_midside_node(std::span<const std::string_view>(fields).subspan(6, 4))) {
      higher_order = true;
    }
    return element;
  }
  if (block.kind == LsDynaKeywordKind::ElementBeam) {
    if (fields.size() < 4) {
      return ConvertError::invalid("LS-DYNA *ELEMENT_BEAM record at line " + std::to_string(line) +
                                   " requires EID, PID, and two nodes");
    }
    LQ_ASSIGN_OR_RETURN(element.id, parse_lsdyna_id(fields[0], "element ID", line));
    // Only the two end nodes are used; fields after them are neither parsed nor checked.
    LQ_ASSIGN_OR_RETURN(element.corners[0], parse_lsdyna_id(fields[2], "beam node ID", line));
    LQ_ASSIGN_OR_RETURN(element.corners[1], parse_lsdyna_id(fields[3], "beam node ID", line));
    element.corner_count = 2;
    element.cell_type = 3;
    return element;
  }
  return read_lsdyna_solid(fields, block.form, line, higher_order);
}

// Runs over the same text again, now with all points known. It stops at the first bad card instead
// of skipping it, while blocks with an unsupported keyword are only counted.
Status read_lsdyna_elements(LsDynaDeckState& st, std::string_view text) {
  MeshLines lines(text);
  std::string_view raw;
  LsDynaClass block;
  while (lines.next(raw)) {
    const std::size_t number = lines.number();
    LQ_ASSIGN_OR_RETURN(const std::optional<std::string_view> line, lsdyna_content_line(raw, number));
    if (!line) continue;
    if (std::optional<LsDynaKeyword> keyword = parse_lsdyna_keyword(*line)) {
      const std::string& name = keyword->name;
      if (name == "END") break;
      // Counts keyword lines, not the file names below them. INCLUDE_PATH and names that continue
      // it are left out, since they give a directory and not a file to read.
      if (name == "INCLUDE" || (name.starts_with("INCLUDE_") && !(name.size() >= 12 && name.substr(8, 4) == "PATH"))) {
        ++st.include_count;
      }
      block = classify_lsdyna_keyword(name);
      switch (block.kind) {
        case LsDynaKeywordKind::UnsupportedNode: st.unsupported_nodes.add(name); break;
        case LsDynaKeywordKind::UnsupportedElement: st.unsupported_elements.add(name); break;
        case LsDynaKeywordKind::Node:
        case LsDynaKeywordKind::ElementShell:
        case LsDynaKeywordKind::ElementSolid:
        case LsDynaKeywordKind::ElementBeam:
          // Refused rather than skipped, since these blocks would otherwise be split as standard
          // cards. Other kinds may carry the plus freely, as their data is not read in this pass.
          if (keyword->long_format) {
            return ConvertError::unsupported("LS-DYNA *" + name + " long-format records are not supported");
          }
          break;
        default: break;
      }
      continue;
    }
    if (block.kind != LsDynaKeywordKind::ElementShell && block.kind != LsDynaKeywordKind::ElementSolid &&
        block.kind != LsDynaKeywordKind::ElementBeam) {
      continue;
    }
    LQ_ASSIGN_OR_RETURN(const std::vector<std::string_view> fields, split_lsdyna_fields(*line, number));
    LQ_ASSIGN_OR_RETURN(const LsDynaElement element, read_lsdyna_element(fields, block, number, st.higher_order_seen));
    if (!st.element_ids.insert(element.id).second) {
      return ConvertError::invalid("duplicate LS-DYNA element ID " + std::to_string(element.id));
    }
    // Tested after the insert, hence the strict comparison: exactly the limit is still allowed.
    if (st.element_ids.size() > kLsDynaMaxElements) {
      return ConvertError::limit("LS-DYNA element count exceeds " + std::to_string(kLsDynaMaxElements));
    }
    const std::span<const std::uint64_t> corners(element.corners.data(), element.corner_count);
    for (const std::uint64_t id : corners) {
      if (!st.points.contains(id)) {
        return ConvertError::invalid("LS-DYNA element " + std::to_string(element.id) + " references unknown node " +
                                     std::to_string(id));
      }
    }
    // Checked before appending, so the cell list does not grow past its limit. It relies on
    // cell_edge_count agreeing with what append_cell_edges adds for the same type and corners.
    if (st.cells.size() + cell_edge_count(element.cell_type, corners.size()) > kLsDynaMaxCells) {
      return ConvertError::limit("LS-DYNA rendered primitive count exceeds " + std::to_string(kLsDynaMaxCells));
    }
    append_cell_edges(st.cells, element.cell_type, corners, std::nullopt);
  }
  return {};
}

}  // namespace

// Both passes must succeed before a mesh is built. The line count is limited first, as it is cheap
// to take and bounds the work of both passes.
Result<Mesh> parse_lsdyna_deck(std::string_view text) {
  if (MeshLines::count(text) > kLsDynaMaxLines) {
    return ConvertError::limit("LS-DYNA input exceeds " + std::to_string(kLsDynaMaxLines) + " lines");
  }
  LsDynaDeckState st;
  LQ_TRY(read_lsdyna_nodes(st, text));
  LQ_TRY(read_lsdyna_elements(st, text));
  // A deck with nodes but no drawable elements is refused as well. The warnings gathered so far
  // are lost on this path, so the message itself says that INCLUDE files are not read.
  if (st.points.empty() || st.cells.empty()) {
    return ConvertError::unsupported(
        "LS-DYNA Keyword input has no supported *NODE and *ELEMENT_SHELL, *ELEMENT_SOLID, or *ELEMENT_BEAM mesh; "
        "external INCLUDE files are not read");
  }
  Mesh mesh;
  if (st.include_count > 0) {
    mesh.warnings.push_back("LS-DYNA input references " + std::to_string(st.include_count) +
                            " external INCLUDE file(s); they were not read");
  }
  if (st.unsupported_elements.count > 0) {
    mesh.warnings.push_back("LS-DYNA skipped " + std::to_string(st.unsupported_elements.count) +
                            " unsupported element keyword block(s) (examples: " + st.unsupported_elements.joined() +
                            ")");
  }
  if (st.unsupported_nodes.count > 0) {
    mesh.warnings.push_back("LS-DYNA skipped " + std::to_string(st.unsupported_nodes.count) +
                            " unsupported node keyword block(s) (examples: " + st.unsupported_nodes.joined() + ")");
  }
  if (st.higher_order_seen) {
    mesh.warnings.emplace_back(
        "LS-DYNA higher-order element midside nodes were omitted; straight corner-node edges are shown");
  }
  // The state is emptied into the mesh here, so the counts and example names had to be turned into
  // warnings from it as separate steps; only the title is still read after this.
  mesh.cells = std::move(st.cells);
  mesh.name = st.title ? *st.title : "LS-DYNA Keyword mesh";
  mesh.points = std::move(st.points);
  return mesh;
}

ConvertResult convert_lsdyna(InputFile& input, const ConvertOptions& options, DirectoryPageSink& sink) {
  const std::uint64_t limit = options.max_input_bytes;
  // The text and the fields cut from it are views into these bytes, so the buffer has to stay
  // alive until the deck has been parsed.
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> bytes,
                      read_mesh_input(input, limit, "LS-DYNA input exceeds maximum limit of " + std::to_string(limit)));
  LQ_TRY(check_mesh_text(bytes, "LS-DYNA Keyword input must be UTF-8: ", false));
  std::string_view text = mesh_text(bytes);
  // Without this the byte order mark would stand before the "*" of the first line, which would
  // then not be recognised as a keyword.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  LQ_ASSIGN_OR_RETURN(Mesh mesh, parse_lsdyna_deck(text));
  return render_mesh(std::move(mesh), sink);
}

}  // namespace lq
