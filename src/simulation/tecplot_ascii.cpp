// Tecplot ASCII data: a scan for the title, the variable list and the zone headers, then
// each zone's values read as point or block rows, finite-element connectivity or the ordered
// grid's first layer, and one scalar chosen by the variable count.
#include <cmath>

#include "base/ascii.hpp"
#include "base/text_numbers.hpp"
#include "base/text_utf8.hpp"
#include "simulation/mesh2_entries.hpp"
#include "simulation/mesh_frame.hpp"
#include "simulation/sim_mesh.hpp"
#include "simulation/sim_numbers.hpp"
#include "simulation/tecplot_ascii.hpp"

namespace lq {

namespace {

// Checked against the counted lines before the vector of line views is filled, so an oversized
// text is refused without that allocation.
constexpr std::size_t kTecplotMaxLines = 5000000;
constexpr std::size_t kTecplotMaxLineBytes = 1048576;
constexpr std::size_t kTecplotMaxVariables = 256;
constexpr std::size_t kTecplotMaxZones = 256;
constexpr std::uint64_t kTecplotMaxNodes = 1000000;
constexpr std::uint64_t kTecplotMaxCells = 1000000;
constexpr std::uint64_t kTecplotMaxDrawnCells = 2000000;  // edges of solid elements included
// Caps the numbers of one zone twice: while its tokens are read, and again on the amount its
// header asks for, connectivity included.
constexpr std::uint64_t kTecplotMaxZoneValues = 16000000;
// The ZONE line itself counts as one of these, so at most fifteen further lines can join a header.
constexpr std::size_t kTecplotMaxHeaderLines = 16;

// The comma counts as a separator here, but the parameter code tests for it again because there it
// also ends a value.
bool is_tecplot_separator(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ' || c == ','; }
bool is_quote(char c) { return c == '"' || c == '\''; }

// Both ends must carry the same quote character, so "abc' stays as it is, and so does a lone
// quote, which the size test keeps from being cut as its own pair.
std::string_view unquote(std::string_view value) {
  if (value.size() >= 2 && is_quote(value.front()) && value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// The data is a half-open range of indices into the vector of lines. It is not parsed during the
// scan, and data_start equals data_end when no row follows the header.
struct TecplotZoneRecord {
  std::string header;
  std::size_t data_start = 0;
  std::size_t data_end = 0;
};

// A variable count of 0 means that no VARIABLES line was seen. The one count applies to all zones.
struct TecplotScan {
  std::optional<std::string> title;
  std::size_t variables = 0;
  std::vector<TecplotZoneRecord> zones;
};

// Counts names without keeping them. A closing quote ends a name just as a separator does, so
// "X""Y" gives 2, while "Wall Shear" is one name because separators inside quotes are text. For X,
// Y, "P s" the result is 3.
Result<std::size_t> count_tecplot_variables(std::string_view text) {
  std::size_t count = 0;
  std::string name;
  char quote = 0;
  auto finish = [&] {
    // Runs of separators, and the comma after a closing quote, arrive here with an empty name,
    // which must not raise the count.
    if (!trim_unicode_white_space(name).empty()) ++count;
    name.clear();
  };
  for (const char c : text) {
    if (quote != 0) {
      if (c == quote) {
        quote = 0;
        finish();
      } else {
        name += c;
      }
    } else if (is_tecplot_separator(c)) {
      finish();
    } else if (is_quote(c)) {
      quote = c;
    } else {
      name += c;
    }
  }
  if (quote != 0) return ConvertError::invalid("Tecplot VARIABLES has an unterminated quote");
  // An unquoted last name has no separator after it, so it is counted here.
  finish();
  return count;
}

Status check_tecplot_line(std::string_view line) {
  if (line.size() > kTecplotMaxLineBytes) {
    return ConvertError::limit("Tecplot line exceeds " + std::to_string(kTecplotMaxLineBytes) + " bytes");
  }
  return {};
}

using TecplotParameters = std::vector<std::pair<std::string, std::string>>;

// Blanks between an "=" and its value are skipped: "NODES = 475" has the value 475. Returns
// the position of that value in `header` when the blanks from `at` lead to one; in "T= N=4"
// the next word is a parameter of its own, and in "T= , N=4" a comma ends T, so T stays empty.
std::optional<std::size_t> value_after_blanks(std::string_view header, std::size_t at) {
  while (at < header.size() && is_tecplot_separator(header[at]) && header[at] != ',') ++at;
  if (at == header.size() || header[at] == ',') return std::nullopt;
  // A quoted or parenthesised value may hold an "=" of its own, as in T= "a=b", so it is accepted
  // before the test that takes a word with "=" for the next parameter.
  if (is_quote(header[at]) || header[at] == '(') return at;
  std::size_t end = at;
  while (end < header.size() && !is_tecplot_separator(header[end])) ++end;
  if (header.substr(at, end - at).find('=') != std::string_view::npos) return std::nullopt;
  return at;
}

// Cuts a header into key and value pairs at separators that lie outside quotes and parentheses.
// Keys come out in upper case and values without their outer quotes; items without an "=" are
// dropped and repeated keys are kept in order. "NODES = 475, T=\"a b\"" gives NODES with 475 and T
// with a b.
TecplotParameters tecplot_parameters(std::string_view header) {
  while (header.starts_with("ZONE")) header.remove_prefix(4);
  // Blanks before an "=" are not stored, so a ZONE left in front would fuse with the first key:
  // "ZONE T=a" would give the key ZONET.
  header = trim_unicode_white_space(header);
  TecplotParameters out;
  std::string item;
  std::size_t eq = std::string::npos;  // of the item's first "="; kept so no separator rescans it
  char quote = 0;
  auto add = [&](char c) {
    if (c == '=' && eq == std::string::npos) eq = item.size();
    item += c;
  };
  auto finish = [&] {
    if (eq != std::string::npos) {
      const std::string_view text(item);
      // Splitting at the first "=" leaves later ones in the value, which VARLOCATION needs for its
      // "[list]=LOCATION" groups.
      out.emplace_back(ascii_upper(trim_unicode_white_space(text.substr(0, eq))),
                       std::string(unquote(trim_unicode_white_space(text.substr(eq + 1)))));
    }
    item.clear();
    eq = std::string::npos;
  };
  std::size_t parens = 0;  // a parenthesised value such as "([4] = CELLCENTERED)" stays whole
  for (std::size_t at = 0; at < header.size(); ++at) {
    const char c = header[at];
    if (quote != 0) {
      // The quotes stay in the item until it is finished, when unquote needs to see both of them.
      // Separators and parentheses met before the closing quote are plain text.
      add(c);
      if (c == quote) quote = 0;
    } else if (parens > 0) {
      add(c);
      // Nesting is counted, so an inner ")" does not end the value early.
      if (c == '(') ++parens;
      if (c == ')') --parens;
    } else if (c == '(' && eq != std::string::npos) {
      add(c);
      parens = 1;
    } else if (is_tecplot_separator(c)) {
      if (eq == std::string::npos) continue;  // a key followed by blanks still reaches its "="
      // True when the "=" is the last character stored, that is, when the value has not started
      // yet. A comma is excluded because it ends the parameter with an empty value.
      if (eq + 1 == item.size() && c != ',') {
        if (const std::optional<std::size_t> value = value_after_blanks(header, at)) {
          // The loop's own increment then lands on the value's first character. The subtraction
          // cannot wrap, since a blank lies before the value.
          at = *value - 1;
          continue;
        }
      }
      finish();
    } else {
      add(c);
      if (is_quote(c)) quote = c;
    }
  }
  finish();
  return out;
}

// The first of several equal keys wins. Keys are stored in upper case, so the argument must be
// upper case too; the pointer refers into the list and lasts no longer than its entry.
const std::string* parameter(const TecplotParameters& parameters, std::string_view key) {
  for (const auto& [k, v] : parameters) {
    if (k == key) return &v;
  }
  return nullptr;
}

// The fallback counts when the key is absent, not when its value is unusable: with "N=abc,
// NODES=5" the result is abc.
const std::string* parameter(const TecplotParameters& parameters, std::string_view key, std::string_view fallback) {
  const std::string* found = parameter(parameters, key);
  return found != nullptr ? found : parameter(parameters, fallback);
}

// A zone header is complete when it names the node count with an element count or zone type,
// or an I dimension: as a parameter key (blanks allowed around the "=", as Tecplot writes
// "NODES = 475") or, as before, as "N=" etc. anywhere in the text.
bool header_complete(const std::string& header) {
  const std::string upper = ascii_upper(header);
  const bool n = upper.find("N=") != std::string::npos;
  const bool element = upper.find("E=") != std::string::npos || upper.find("ZONETYPE") != std::string::npos ||
                       upper.find("ET=") != std::string::npos;
  if ((n && element) || upper.find("I=") != std::string::npos) return true;
  // The key lookup is needed for the long names as well: "NODES=475, ELEMENTS=880" contains
  // neither "N=" nor "E=" as text. It comes second because it has to split the whole header.
  const TecplotParameters parameters = tecplot_parameters(header);
  auto has = [&](std::string_view key) { return parameter(parameters, key) != nullptr; };
  return ((has("N") || has("NODES")) && (has("E") || has("ELEMENTS") || has("ZONETYPE") || has("ET"))) || has("I");
}

// A line that goes on with the zone's parameters after its header is complete: it starts
// with a letter (data lines start with a number) and holds an "=", and starts no new zone.
// Tecplot writers put DATAPACKING, ZONETYPE, VARLOCATION or DT on such lines.
bool is_parameter_line(std::string_view line) {
  // Trimming again lets the test be used on its own, although the parser passes lines that are
  // already trimmed.
  const std::string_view t = trim_unicode_white_space(line);
  if (t.empty() || !is_ascii_letter(t.front()) || t.find('=') == std::string_view::npos) return false;
  // "ZONETYPE=..." goes on with the header; the word ZONE on its own starts the next zone.
  return !starts_with_ascii_ci(t, "ZONE") || (t.size() > 4 && is_ascii_letter(t[4]));
}

// One pass finds the declarations and the index range of each zone's data. A zone takes all lines
// up to the next ZONE, so TITLE and VARIABLES are recognised before the first zone, where a later
// declaration replaces an earlier one. Lines must arrive trimmed, as keywords are matched at their
// first character.
Result<TecplotScan> scan_tecplot(std::span<const std::string_view> lines) {
  TecplotScan scan;
  std::size_t i = 0;
  while (i < lines.size()) {
    const std::string_view line = lines[i];
    LQ_TRY(check_tecplot_line(line));
    if (line.empty() || line.front() == '#') {
      ++i;
      continue;
    }
    const std::size_t eq = line.find('=');
    if (starts_with_ascii_ci(line, "TITLE")) {
      // The whole key has to match, so a line such as "TITLES = a" does not set the title; it
      // clears it like a TITLE without "=".
      if (eq != std::string_view::npos && equals_ascii_ci(trim_unicode_white_space(line.substr(0, eq)), "TITLE")) {
        scan.title = std::string(unquote(trim_unicode_white_space(line.substr(eq + 1))));
      } else {
        scan.title.reset();
      }
    } else if (starts_with_ascii_ci(line, "VARIABLES")) {
      if (eq == std::string_view::npos || !equals_ascii_ci(trim_unicode_white_space(line.substr(0, eq)), "VARIABLES")) {
        // Unlike a malformed title this stops the read, because the variable count decides how all
        // later numbers are grouped.
        return ConvertError::invalid("Tecplot VARIABLES declaration is missing '='");
      }
      LQ_ASSIGN_OR_RETURN(const std::size_t count,
                          count_tecplot_variables(trim_unicode_white_space(line.substr(eq + 1))));
      if (count == 0) return ConvertError::invalid("Tecplot VARIABLES list is empty");
      if (count > kTecplotMaxVariables) {
        return ConvertError::limit("Tecplot exceeds " + std::to_string(kTecplotMaxVariables) + " variables");
      }
      scan.variables = count;
    } else if (starts_with_ascii_ci(line, "ZONE")) {
      if (scan.zones.size() >= kTecplotMaxZones) {
        return ConvertError::limit("Tecplot input exceeds " + std::to_string(kTecplotMaxZones) + " zones");
      }
      TecplotZoneRecord zone;
      zone.header = std::string(line);
      std::size_t joined = 1;
      while (!header_complete(zone.header)) {
        if (joined == kTecplotMaxHeaderLines) return ConvertError::invalid("Tecplot ZONE header is incomplete");
        // Past the last line an empty one is joined instead, so a header cut off by the end of the
        // text reaches the line cap and its error rather than reading out of range.
        const std::string_view next = i + joined < lines.size() ? lines[i + joined] : std::string_view{};
        LQ_TRY(check_tecplot_line(next));
        // The blank keeps the words at a line break apart: "I=4" and "J=3" become "I=4 J=3", not
        // "I=4J=3".
        zone.header += ' ';
        zone.header += next;
        ++joined;
      }
      // Without this step a DATAPACKING line after a complete header would fall into the data and
      // fail there as a token that is not numeric. The cap of sixteen lines is shared with the
      // loop above.
      while (joined < kTecplotMaxHeaderLines && i + joined < lines.size() && is_parameter_line(lines[i + joined])) {
        LQ_TRY(check_tecplot_line(lines[i + joined]));
        zone.header += ' ';
        zone.header += lines[i + joined];
        ++joined;
      }
      zone.data_start = i + joined;
      zone.data_end = zone.data_start;
      while (zone.data_end < lines.size() && !starts_with_ascii_ci(lines[zone.data_end].substr(0, 4), "ZONE")) {
        ++zone.data_end;
      }
      // Continues at the next ZONE line or at the end, and moves at least one line forward in any
      // case.
      i = std::max(zone.data_end, i + 1);
      scan.zones.push_back(std::move(zone));
      continue;
    }
    ++i;
  }
  // These tests wait for the end of the pass, as either declaration may be missing altogether. The
  // minimum of two lets later code read variables 0 and 1 without asking.
  if (scan.variables < 2) return ConvertError::invalid("Tecplot requires at least X and Y variables");
  if (scan.zones.empty()) return ConvertError::invalid("Tecplot contains no ZONE");
  return scan;
}

// An absent key and a value that does not parse give the same empty result, so callers treat both
// as not declared.
std::optional<std::uint64_t> count_parameter(const TecplotParameters& parameters, std::string_view key) {
  const std::string* value = parameter(parameters, key);
  return value == nullptr ? std::nullopt : parse_count_token(*value);
}

enum class TecplotZoneType { Triangle, Quadrilateral, Tetrahedron, Brick, Ordered };

// Takes an upper-case name and returns the type with the number of connectivity entries per
// element. Ordered zones have 0, since their cells follow from the grid dimensions.
std::optional<std::pair<TecplotZoneType, std::uint64_t>> tecplot_zone_type(std::string_view upper) {
  using T = TecplotZoneType;
  if (upper == "TRIANGLE" || upper == "FETRIANGLE") return std::pair{T::Triangle, 3};
  if (upper == "QUAD" || upper == "QUADRILATERAL" || upper == "FEQUADRILATERAL") return std::pair{T::Quadrilateral, 4};
  if (upper == "TETRA" || upper == "TETRAHEDRON" || upper == "FETETRAHEDRON") return std::pair{T::Tetrahedron, 4};
  if (upper == "HEX" || upper == "BRICK" || upper == "FEBRICK" || upper == "HEXAHEDRON") return std::pair{T::Brick, 8};
  if (upper == "ORDERED") return std::pair{T::Ordered, 0};
  return std::nullopt;
}

std::optional<std::uint64_t> checked_product(std::uint64_t a, std::uint64_t b) {
  // The division tests for overflow without causing it: for a = 2 the largest b allowed is
  // UINT64_MAX / 2. The test for zero comes first to keep the division valid.
  if (a != 0 && b > UINT64_MAX / a) return std::nullopt;
  return a * b;
}

// Line breaks carry no meaning here: the numbers become one flat sequence, so a node's values or a
// block may wrap over lines as they like. Text from "#" on is dropped, and the layout step decides
// later what each position means.
Status read_tecplot_values(std::span<const std::string_view> lines, std::vector<double>& values) {
  for (const std::string_view line : lines) {
    const std::string_view text = line.substr(0, line.find('#'));
    std::size_t at = 0;
    while (at < text.size()) {
      while (at < text.size() && is_tecplot_separator(text[at])) ++at;
      const std::size_t start = at;
      while (at < text.size() && !is_tecplot_separator(text[at])) ++at;
      // Reached when just separators were left on the line; without it an empty token would be
      // reported as not numeric.
      if (at == start) break;
      const std::string_view token = text.substr(start, at - start);
      const std::optional<double> value = parse_real_token(token);
      if (!value) return ConvertError::invalid("Tecplot data token " + std::string(token) + " is not numeric");
      if (!std::isfinite(*value)) return ConvertError::invalid("Tecplot data contains non-finite value");
      if (values.size() >= kTecplotMaxZoneValues) {
        return ConvertError::limit("Tecplot data exceeds " + std::to_string(kTecplotMaxZoneValues) + " values");
      }
      values.push_back(*value);
    }
  }
  return {};
}

// The variables (0-based) that VARLOCATION places at cell centres: groups "[list]=LOCATION"
// inside one pair of parentheses, the list holding numbers and ranges "a-b" counted from 1.
// In block packing such a variable holds one value per cell instead of one per node.
std::vector<bool> cell_centred_variables(const std::string* value, std::size_t variables) {
  // All variables start as nodal, and that is also the result when VARLOCATION is absent. A later
  // group overrides an earlier one: with six variables, "([4-5]=CELLCENTERED, [5]=NODAL)" leaves
  // only index 3 set.
  std::vector<bool> centred(variables, false);
  if (value == nullptr) return centred;
  std::string_view text = trim_unicode_white_space(*value);
  if (text.starts_with('(')) text.remove_prefix(1);
  if (text.ends_with(')')) text.remove_suffix(1);
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t open = text.find('[', at);
    // A group without its closing bracket ends the parse, and the groups before it keep their
    // effect.
    if (open == std::string_view::npos) break;
    const std::size_t close = text.find(']', open);
    if (close == std::string_view::npos) break;
    // The group reaches to the next "[" or the end of the text, so the location word between them
    // may still carry a trailing comma, which is removed below.
    std::size_t end = text.find('[', close);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view rest = text.substr(close + 1, end - close - 1);
    const std::size_t eq = rest.find('=');
    std::string location;
    if (eq != std::string_view::npos) {
      std::string_view word = trim_unicode_white_space(rest.substr(eq + 1));
      while (!word.empty() && (word.back() == ',' || is_tecplot_separator(word.back()))) word.remove_suffix(1);
      location = ascii_upper(word);
    }
    const bool cell = location == "CELLCENTERED";
    std::string_view list = text.substr(open + 1, close - open - 1);
    while (!list.empty()) {
      const std::size_t comma = list.find(',');
      const std::string_view item = trim_unicode_white_space(list.substr(0, comma));
      list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
      const std::size_t dash = item.find('-');
      const std::optional<std::uint64_t> first = parse_count_token(trim_unicode_white_space(item.substr(0, dash)));
      // A single number is a range of one, so "4" and "4-4" mark the same variable.
      const std::optional<std::uint64_t> last =
          dash == std::string_view::npos ? first : parse_count_token(trim_unicode_white_space(item.substr(dash + 1)));
      // Numbers count from 1, so a zero must be skipped: v - 1 would wrap around and index far
      // outside the vector.
      if (!first || !last || *first < 1) continue;
      // The upper end is held to the variable count, so a range such as "3-1000000" neither runs
      // long nor writes past the vector.
      for (std::uint64_t v = *first; v <= std::min<std::uint64_t>(*last, variables); ++v) centred[v - 1] = cell;
    }
    at = end;
  }
  return centred;
}

// The shape a zone header declares: its packing, its zone type and its counts.
struct TecplotZoneShape {
  std::optional<std::uint64_t> i_count, j_count, k_count;
  bool block = false;
  TecplotZoneType type = TecplotZoneType::Ordered;
  std::uint64_t k = 0;  // the nodes of one element
  bool ordered = true;
  // For an ordered zone the element count stays 0; its cells are worked out from I, J and K where
  // they are needed.
  std::uint64_t nodes = 0, elements = 0;
};

Result<TecplotZoneShape> tecplot_zone_shape(const TecplotParameters& parameters) {
  TecplotZoneShape z;
  z.i_count = count_parameter(parameters, "I");
  z.j_count = count_parameter(parameters, "J");
  z.k_count = count_parameter(parameters, "K");
  const std::string* n_value = parameter(parameters, "N", "NODES");
  const std::string* e_value = parameter(parameters, "E", "ELEMENTS");
  // A missing or unreadable count becomes 0, which the range checks at the end reject.
  const std::uint64_t n_param = n_value ? parse_count_token(*n_value).value_or(0) : 0;
  const std::uint64_t e_param = e_value ? parse_count_token(*e_value).value_or(0) : 0;

  const std::string* packing_value = parameter(parameters, "DATAPACKING", "F");
  // A header without any packing parameter is read as point data.
  const std::string packing = packing_value ? ascii_upper(*packing_value) : "POINT";
  if (packing == "BLOCK" || packing == "FEBLOCK") {
    z.block = true;
  } else if (packing != "POINT" && packing != "FEPOINT") {
    return ConvertError::unsupported("Tecplot data packing " + packing + " is unsupported");
  }

  if (const std::string* type_value = parameter(parameters, "ZONETYPE", "ET")) {
    const std::string upper = ascii_upper(*type_value);
    const auto found = tecplot_zone_type(upper);
    if (!found) return ConvertError::unsupported("Tecplot zone type " + upper + " is unsupported");
    z.type = found->first;
    z.k = found->second;
    if (z.type == TecplotZoneType::Ordered && !z.i_count) {
      return ConvertError::limit("Tecplot zone node count 0 is invalid");
    }
  } else if (!z.i_count) {
    return ConvertError::invalid("Tecplot FE zone is missing ZONETYPE");
  }
  z.ordered = z.type == TecplotZoneType::Ordered;

  if (z.ordered) {
    // Missing J and K count as 1, so I=4 with J=3 gives 12 nodes. A product that overflows becomes
    // 0 below and fails the same range check as a missing count.
    const std::optional<std::uint64_t> ij = checked_product(*z.i_count, z.j_count.value_or(1));
    const std::optional<std::uint64_t> ijk = ij ? checked_product(*ij, z.k_count.value_or(1)) : std::nullopt;
    z.nodes = ijk.value_or(0);
  } else {
    z.nodes = n_param;
    z.elements = e_param;
  }
  if (z.nodes < 1 || z.nodes > kTecplotMaxNodes) {
    return ConvertError::limit("Tecplot zone node count " + std::to_string(z.nodes) + " is invalid");
  }
  if (!z.ordered && (z.elements < 1 || z.elements > kTecplotMaxCells)) {
    return ConvertError::limit("Tecplot zone element count " + std::to_string(z.elements) + " is invalid");
  }
  return z;
}

// The numbers of a zone and where each variable's values lie among them. Block packing
// holds each variable's values in turn, nodal ones one per node and cell-centred ones
// (VARLOCATION) one per cell, from `starts[v]` on; point packing holds a node's values
// together.
struct TecplotZoneData {
  std::vector<double> values;
  std::size_t variables = 0;
  bool block = false;
  std::vector<bool> centred;
  std::vector<std::uint64_t> starts;
  std::uint64_t centred_cells = 0;
  std::uint64_t variable_values = 0;  // where the connectivity begins
  // A cell-centred scalar colours the cells; x and y are always nodal.
  std::size_t scalar_variable = 0;
  bool cell_scalar = false;

  // Node and variable count from 0. In point packing with 4 variables, variable 3 of node 2 is at
  // 2 * 4 + 3 = 11; in block packing it is 2 places after that variable's start.
  double value_of(std::uint64_t node, std::uint64_t variable) const {
    return block ? values[starts[variable] + node] : values[node * variables + variable];
  }
  std::optional<double> cell_value(std::uint64_t cell) const {
    // Empty for a nodal scalar, whose values go to the points instead, so one scalar never colours
    // both.
    if (!cell_scalar || cell >= centred_cells) return std::nullopt;
    const double v = values[starts[scalar_variable] + cell];
    return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
  }
};

// Lays out the zone's numbers and checks that there are enough of them.
Status lay_out_tecplot_zone(TecplotZoneData& d, const TecplotZoneShape& z, const TecplotParameters& parameters,
                            const std::string& n_text) {
  // VARLOCATION is consulted for block packing alone; in point packing all variables stay nodal.
  d.centred.assign(d.variables, false);
  d.centred_cells = z.elements;
  if (d.block) {
    d.centred = cell_centred_variables(parameter(parameters, "VARLOCATION"), d.variables);
    if (z.ordered) {
      // A dimension of n nodes has n - 1 cells between them, and a missing dimension or one of a
      // single node counts as 1 so that it does not clear the product: I=4, J=3 without K gives 3
      // * 2 * 1 = 6 cells.
      auto span = [](std::optional<std::uint64_t> n) { return n && *n > 1 ? *n - 1 : 1; };
      const std::optional<std::uint64_t> ij = checked_product(span(z.i_count), span(z.j_count));
      const std::optional<std::uint64_t> ijk = ij ? checked_product(*ij, span(z.k_count)) : std::nullopt;
      if (!ijk) return ConvertError::limit("Tecplot zone data size overflowed");
      d.centred_cells = *ijk;
    }
  }
  d.starts.assign(d.variables, 0);
  std::uint64_t need = 0;
  for (std::size_t v = 0; v < d.variables; ++v) {
    // Taken before this variable's count is added. With 10 nodes, 6 triangles and the last of 4
    // variables cell-centred, the starts are 0, 10, 20 and 30, and the variables end at 36.
    d.starts[v] = need;
    const std::uint64_t count = d.centred[v] ? d.centred_cells : z.nodes;
    if (need > UINT64_MAX - count) return ConvertError::limit("Tecplot zone data size overflowed");
    need += count;
  }
  if (!d.block) {
    const std::optional<std::uint64_t> node_values = checked_product(z.nodes, d.variables);
    if (!node_values) return ConvertError::limit("Tecplot zone data size overflowed");
    need = *node_values;
  }
  // Must be stored before the connectivity is added, since that is where it begins. In the example
  // above it is 36, and 6 * 3 indices bring the need to 54.
  d.variable_values = need;
  if (!z.ordered) {
    const std::optional<std::uint64_t> connectivity = checked_product(z.elements, z.k);
    if (!connectivity) return ConvertError::limit("Tecplot connectivity size overflowed");
    if (need > UINT64_MAX - *connectivity) return ConvertError::limit("Tecplot zone data size overflowed");
    need += *connectivity;
  }
  // Surplus numbers are accepted and left unread; too few would make the accessors read past the
  // end of the values.
  if (need > kTecplotMaxZoneValues || d.values.size() < need) {
    return ConvertError::invalid("Tecplot zone " + n_text + " is truncated: need " + std::to_string(need) +
                                 " numeric values, found " + std::to_string(d.values.size()));
  }
  // With three variables the scalar is the one after X and Y; with more it is the fourth. With two
  // the index lies outside the list, so its users test the variable count first.
  d.scalar_variable = d.variables == 3 ? 2 : 3;
  d.cell_scalar = d.variables >= 3 && d.centred[d.scalar_variable];
  return {};
}

// The zone's nodes, numbered from one after the mesh's `offset` points.
MeshPointTable tecplot_zone_points(const TecplotZoneData& d, std::uint64_t nodes, std::uint64_t offset) {
  // Point ids continue over the zones: a zone read after 10 points starts at id 11. When the
  // scalar is cell-centred the points carry none, because its block holds one value per cell and
  // not per node.
  MeshPointTable points;
  points.reserve(nodes);
  for (std::uint64_t node = 0; node < nodes; ++node) {
    MeshPoint point{d.value_of(node, 0), d.value_of(node, 1), std::nullopt};
    if (d.variables >= 3 && !d.cell_scalar) {
      const double scalar = d.value_of(node, d.scalar_variable);
      if (std::isfinite(scalar)) point.scalar = scalar;
    }
    points.emplace(offset + node + 1, point);
  }
  return points;
}

// The elements of a finite-element zone, from the connectivity after the variables.
Status tecplot_fe_cells(const TecplotZoneData& d, const TecplotZoneShape& z, std::uint64_t offset,
                        const std::string& n_text, std::size_t drawn, MeshCells& cells) {
  cells.reserve(z.elements);
  const std::uint64_t k = z.k;
  const double* connectivity = d.values.data() + d.variable_values;
  // Solid elements are drawn by their edges, as every mesh reader draws them; an outline
  // through a tetrahedron's or brick's corners in connectivity order would cross itself.
  const bool solid = z.type == TecplotZoneType::Tetrahedron || z.type == TecplotZoneType::Brick;
  // These are the VTK cell types for a tetrahedron and a hexahedron. The value matters just in the
  // solid branch, so flat elements may pass through with 12.
  const std::uint64_t vtk_type = z.type == TecplotZoneType::Tetrahedron ? 10 : 12;
  std::vector<std::uint64_t> ids(k);
  for (std::uint64_t e = 0; e < z.elements; ++e) {
    for (std::uint64_t c = 0; c < k; ++c) {
      const double index = connectivity[e * k + c];
      // Written as a negated comparison so that a NaN fails as well. Indices are read as doubles
      // like the rest of the data, hence the test for fractions such as 2.5.
      if (!(index >= 1) || index > static_cast<double>(z.nodes) || std::floor(index) != index) {
        return ConvertError::invalid("Tecplot zone " + n_text + " has invalid connectivity index " +
                                     format_shortest_decimal(index));
      }
      // The file's indices count from 1 within their zone and point ids start at offset + 1, so
      // adding the offset is enough: index 1 after 10 points is id 11.
      ids[c] = offset + static_cast<std::uint64_t>(index);
    }
    if (solid) {
      // One solid adds several cells, so the element limit alone does not bound the drawing. Cells
      // of earlier zones are counted in, and the test comes before the edges are appended.
      if (drawn + cells.size() + cell_edge_count(vtk_type, k) > kTecplotMaxDrawnCells) {
        return ConvertError::limit("Tecplot rendered primitive count exceeds " + std::to_string(kTecplotMaxDrawnCells));
      }
      append_cell_edges(cells, vtk_type, ids, d.cell_value(e));
    } else {
      cells.push_back(ids, d.cell_value(e));
    }
  }
  return {};
}

// The quadrilaterals of an ordered zone's first I-J layer.
Status tecplot_ordered_cells(const TecplotZoneData& d, const TecplotZoneShape& z, std::uint64_t offset,
                             const std::string& n_text, MeshCells& cells, std::vector<std::string>& notices) {
  if (z.k_count && *z.k_count > 1) {
    notices.push_back("Tecplot ordered zone " + n_text + " K dimension is projected onto the first layer");
  }
  const std::uint64_t ni = *z.i_count;
  const std::uint64_t nj = z.j_count.value_or(1);
  // Has to precede the reserve and the loops: a dimension below 2 has no cell, and a 0 would make
  // the unsigned subtraction wrap.
  if (ni < 2 || nj < 2) return ConvertError::invalid("Tecplot ordered zone " + n_text + " needs I and J >= 2");
  cells.reserve((ni - 1) * (nj - 1));
  for (std::uint64_t j = 0; j + 1 < nj; ++j) {
    const std::uint64_t base = offset + j * ni;
    for (std::uint64_t c = 0; c + 1 < ni; ++c) {
      // The corners go around the cell so that its outline does not cross itself. With 4 nodes per
      // row and no offset the first cell is 1, 2, 6, 5. Its scalar index counts cells, with ni - 1
      // in a row: cell 2 of row 1 is 1 * 3 + 2 = 5.
      cells.push_back({base + c + 1, base + c + 2, base + ni + c + 2, base + ni + c + 1},
                      d.cell_value(j * (ni - 1) + c));
    }
  }
  return {};
}

// Reads one zone into local points, cells and notices and adds them to the mesh at the end, so a
// zone that fails adds none of them. The shape comes first because the layout depends on it, and
// the layout must succeed before values are looked up.
Status read_tecplot_zone(std::span<const std::string_view> lines, const TecplotZoneRecord& record, std::size_t number,
                         std::size_t variables, Mesh& mesh, std::uint64_t& element_total) {
  const std::string n_text = std::to_string(number);
  const TecplotParameters parameters = tecplot_parameters(record.header);
  Result<TecplotZoneShape> shape = tecplot_zone_shape(parameters);
  if (!shape) return std::move(shape).error();
  const TecplotZoneShape& z = *shape;
  const bool titled = parameter(parameters, "T") != nullptr;

  TecplotZoneData data;
  data.variables = variables;
  data.block = z.block;
  LQ_TRY(read_tecplot_values(lines.subspan(record.data_start, record.data_end - record.data_start), data.values));
  LQ_TRY(lay_out_tecplot_zone(data, z, parameters, n_text));
  // Points need one X and one Y per node, while a cell-centred block holds one per cell, so a node
  // lookup could run into the next variable's values.
  if (data.centred[0] || data.centred[1]) {
    return ConvertError::invalid("Tecplot zone " + n_text + " has cell-centred X or Y");
  }
  // Must be taken before this zone's points are merged, as both the point ids and the corners of
  // the cells build on it.
  const std::uint64_t offset = mesh.points.size();
  MeshPointTable points = tecplot_zone_points(data, z.nodes, offset);

  MeshCells cells;
  std::vector<std::string> notices;
  if (!z.ordered) {
    LQ_TRY(tecplot_fe_cells(data, z, offset, n_text, mesh.cells.size(), cells));
  } else {
    LQ_TRY(tecplot_ordered_cells(data, z, offset, n_text, cells, notices));
  }
  if (titled) notices.push_back("Tecplot zone " + n_text + " title is retained only in source metadata");
  if (z.block) notices.push_back("Tecplot zone " + n_text + " BLOCK variables were read as numeric arrays");

  // The shape check bounds a single zone; this one bounds the sum over the zones read so far.
  if (offset + z.nodes > kTecplotMaxNodes) {
    return ConvertError::limit("Tecplot input exceeds " + std::to_string(kTecplotMaxNodes) + " nodes");
  }
  // For solids the cell list holds edges, so the declared element count is added instead. An
  // ordered zone declares none, and there the quadrilaterals are counted.
  element_total += z.ordered ? cells.size() : z.elements;
  if (element_total > kTecplotMaxCells) {
    return ConvertError::limit("Tecplot input exceeds " + std::to_string(kTecplotMaxCells) + " cells");
  }
  mesh.points.merge(points);
  mesh.cells.append(cells);
  std::move(notices.begin(), notices.end(), std::back_inserter(mesh.warnings));
  return {};
}

}  // namespace

// Cuts the text into lines, scans them for headers, then adds the zones to one mesh in their
// order. The lines are views, so the text must stay alive until the mesh is built. A failing zone
// ends the whole read, with no mesh made from the zones before it.
Result<Mesh> parse_tecplot_ascii(std::string_view text) {
  if (MeshLines::count(text) > kTecplotMaxLines) {
    return ConvertError::limit("Tecplot input exceeds " + std::to_string(kTecplotMaxLines) + " lines");
  }
  std::vector<std::string_view> lines;
  {
    // Trimming here, once, lets the scan find keywords on indented lines.
    MeshLines cut(text);
    std::string_view line;
    while (cut.next(line)) lines.push_back(trim_unicode_white_space(line));
  }
  LQ_ASSIGN_OR_RETURN(const TecplotScan scan, scan_tecplot(lines));
  Mesh mesh;
  std::uint64_t element_total = 0;
  for (std::size_t z = 0; z < scan.zones.size(); ++z) {
    // Zones are numbered from 1 in messages and notices.
    LQ_TRY(read_tecplot_zone(lines, scan.zones[z], z + 1, scan.variables, mesh, element_total));
  }
  if (mesh.points.empty() || mesh.cells.empty()) {
    return ConvertError::invalid("Tecplot contains no renderable mesh cells");
  }
  mesh.name = scan.title ? *scan.title : "Tecplot simulation";
  return mesh;
}

// The input limit is applied while reading and the encoding check runs before parsing, so the
// parser works on text that has passed both. An error at any step returns before the mesh is
// rendered into the sink.
ConvertResult convert_tecplot(InputFile& input, const ConvertOptions& options, DirectoryPageSink& sink) {
  const std::uint64_t limit = options.max_input_bytes;
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> bytes,
                      read_mesh_input(input, limit, "Tecplot input exceeds maximum limit of " + std::to_string(limit)));
  LQ_TRY(check_mesh_text(bytes, "Tecplot ASCII is not UTF-8: ", false));
  LQ_ASSIGN_OR_RETURN(Mesh mesh, parse_tecplot_ascii(mesh_text(bytes)));
  return render_mesh(std::move(mesh), sink);
}

}  // namespace lq
