// Abaqus input decks: keyword lines, their parameters and their data lines, read line by
// line into the scopes of the top level, the parts and the instances. The reader is strict
// about block structure and record shapes and lenient about what it does not draw.
#include "simulation/abaqus_deck.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/ascii.hpp"
#include "base/text_numbers.hpp"
#include "base/text_utf8.hpp"
#include "simulation/mesh2_entries.hpp"
#include "simulation/mesh_frame.hpp"
#include "simulation/sim_numbers.hpp"

namespace lq {

namespace {

// Reads a deck in one pass and hands the collected state to assemble_abaqus_mesh. A keyword line
// first checks that no element record is unfinished, then ends the current data mode and may run
// an action that sets a new one. Data lines go to the reader for the current mode, and without a
// mode they are skipped. Node and element data land in the innermost open scope, chosen by
// AbaqusReader::scope. Elements are checked against the nodes already read there, so nodes have to
// come first in the deck. The first error ends the reading.
constexpr std::size_t kAbaqusMaxLines = 5000000;
constexpr std::size_t kAbaqusMaxLineBytes = 1048576;
// Counted over the whole deck, as the element limit is, while kAbaqusMaxScopeCells holds for one
// scope.
constexpr std::uint64_t kAbaqusMaxNodes = 1000000;
constexpr std::uint64_t kAbaqusMaxElements = 1000000;
constexpr std::size_t kAbaqusMaxScopeCells = 2000000;
constexpr std::size_t kAbaqusMaxParts = 100000;
constexpr std::size_t kAbaqusMaxInstances = 100000;
constexpr std::size_t kAbaqusMaxName = 256;
// Equals one label plus the 20 nodes of C3D20, the longest record in the table below; a longer
// type would need it raised.
constexpr std::size_t kAbaqusMaxRecordFields = 21;
constexpr std::size_t kAbaqusMaxTypeExamples = 8;

// One layout for a group of element types. node_labels is how many node numbers a record holds,
// corners how many of them are corner nodes; a row where the first is larger triggers the notice
// about midside nodes. cell_type is handed to cell_edge_count and append_cell_edges.
struct AbaqusElementRow {
  std::string_view names;  // space-separated prefixes of TYPE
  std::size_t node_labels;
  std::size_t corners;
  std::uint64_t cell_type;
};

// The C3D rows come first, longest names first; the others match by prefix in order.
// Rigid surface elements (R3D3, R3D4) are drawn as the shell facets they cover.
constexpr std::array<AbaqusElementRow, 13> kAbaqusElements{{
    {"C3D20", 20, 8, 25},
    {"C3D15", 15, 6, 26},
    {"C3D10", 10, 4, 24},
    {"C3D8", 8, 8, 12},
    {"C3D6", 6, 6, 13},
    {"C3D5", 5, 5, 14},
    {"C3D4", 4, 4, 10},
    {"CPS3 CPE3 CAX3 S3 M3D3 R3D3", 3, 3, 5},
    {"CPS4 CPE4 CAX4 S4 M3D4 R3D4", 4, 4, 9},
    {"CPS6 CPE6 CAX6 S6", 6, 3, 22},
    {"CPS8 CPE8 CAX8 S8", 8, 4, 23},
    {"B21 B31 T2D2 T3D2", 2, 2, 3},
    {"B22 B32 T2D3 T3D3", 3, 2, 21},
}};

// Matches by prefix, so type variants with a suffix share a row: S4R finds S4 and C3D8R finds
// C3D8. Since the first hit wins, a row added before another must not hold a prefix of its names.
// The type must already be in capitals. Null means the type is not drawn.
const AbaqusElementRow* abaqus_element_row(std::string_view type) {
  for (const AbaqusElementRow& row : kAbaqusElements) {
    std::string_view rest = row.names;
    while (!rest.empty()) {
      const std::size_t space = rest.find(' ');
      // With no space left, find gives npos and substr takes the rest, so the last name of a row
      // is tested too.
      if (type.starts_with(rest.substr(0, space))) return &row;
      rest = space == std::string_view::npos ? std::string_view{} : rest.substr(space + 1);
    }
  }
  return nullptr;
}

enum class AbaqusDataMode { None, Heading, Node, Element, Positioning };

// The position in the deck and the half-read data. state is what the assembly step receives; the
// rest serves the reading. pending holds the current element record, label first, and may span
// several lines; layout is set before the mode becomes Element and is read only in that mode.
struct AbaqusReader {
  AbaqusDeckState state;
  std::optional<std::string> current_part;
  bool in_assembly = false;
  std::optional<AbaqusInstance> open_instance;
  std::unordered_set<std::string> instance_names;
  std::uint64_t node_count = 0;
  std::uint64_t element_count = 0;
  AbaqusDataMode mode = AbaqusDataMode::None;
  const AbaqusElementRow* layout = nullptr;
  std::vector<std::uint64_t> pending;
  std::size_t record_start_line = 0;
  std::size_t line = 0;

  // An open instance is looked at first, and its mesh stays apart from its part's. The part's
  // entry already exists, made by abaqus_part, so the subscript adds nothing. Do not keep the
  // reference across a keyword line, which may close the block.
  AbaqusScope& scope() {
    if (open_instance) return open_instance->own_scope;
    if (current_part) return state.parts[*current_part];
    return state.global_scope;
  }
};

// Keeps empty pieces and returns at least one, so callers may read the first without a test:
// "a,,b" gives three, "a," gives two and an empty text gives one empty piece. The pieces are views
// into the text.
std::vector<std::string_view> split_commas(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    out.push_back(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) return out;
    start = comma + 1;
  }
}

// White space is trimmed again after the byte order marks, since the first trim stops at them and
// would leave the indentation behind a mark.
std::string_view trim_abaqus_line(std::string_view line) {
  std::string_view t = trim_unicode_white_space(line);
  while (t.starts_with("\xEF\xBB\xBF")) t.remove_prefix(3);
  return trim_unicode_white_space(t);
}

// Names are compared in capitals, so NAME=Wing and PART=WING meet.
std::string upper_name(std::string_view value) { return ascii_upper(trim_unicode_white_space(value)); }

// Zero is refused as well as text that is not a count; kind only words the message.
Result<std::uint64_t> parse_abaqus_label(std::string_view field, std::string_view kind, std::size_t line) {
  const std::string_view t = trim_unicode_white_space(field);
  const std::optional<std::uint64_t> value = parse_count_token(t);
  if (!value) {
    return ConvertError::invalid("invalid Abaqus " + std::string(kind) + " label '" + std::string(t) + "'" +
                                 at_line(line));
  }
  if (*value == 0)
    return ConvertError::invalid("Abaqus " + std::string(kind) + " label must be positive" + at_line(line));
  return *value;
}

// Accepts the Fortran exponent letter D by turning it into E: 1.5D3 is read as 1.5E3, which is
// 1500. Positioning lines are read with it too, so translations and rotation values share the same
// range.
Result<double> parse_abaqus_coordinate(std::string_view field, std::size_t line) {
  std::string t(trim_unicode_white_space(field));
  for (char& c : t) {
    if (c == 'D' || c == 'd') c = 'E';
  }
  const std::optional<double> value = parse_cad_number(t);
  if (!value) return ConvertError::invalid("invalid Abaqus coordinate '" + t + "'" + at_line(line));
  if (!std::isfinite(*value) || std::fabs(*value) > 1e12) {
    return ConvertError::invalid("Abaqus coordinate is non-finite or outside ±1e12" + at_line(line));
  }
  return *value;
}

using AbaqusParameters = std::unordered_map<std::string, std::string>;

// A parameter with a blank value counts as missing. The value comes back as stored, and the
// callers put it in capitals.
Result<std::string> required_abaqus_parameter(const AbaqusParameters& parameters, const std::string& name,
                                              std::size_t line) {
  const auto found = parameters.find(name);
  if (found == parameters.end() || trim_unicode_white_space(found->second).empty()) {
    return ConvertError::invalid("Abaqus keyword at line " + std::to_string(line) + " is missing " + name + "=");
  }
  return found->second;
}

std::string_view strip_quotes(std::string_view value) {
  while (!value.empty() && (value.front() == '\'' || value.front() == '"')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == '\'' || value.back() == '"')) value.remove_suffix(1);
  return value;
}

// The first `count` characters of a UTF-8 text.
std::string first_characters(std::string_view text, std::size_t count) {
  // Steps over whole characters by skipping continuation bytes, so a cut never splits one: of "éa"
  // the first character is two bytes long.
  std::size_t at = 0;
  for (std::size_t n = 0; at < text.size() && n < count; ++n) {
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  }
  return std::string(text.substr(0, at));
}

// The keyword lines acted on, each given the reader, the keyword's parameters and its line.
Status abaqus_part(AbaqusReader& r, const AbaqusParameters& parameters, std::size_t line) {
  AbaqusDeckState& st = r.state;
  // Parts are refused once an assembly has been seen, so the part list is complete before the
  // first instance is checked against it.
  if (r.in_assembly || st.assembly_seen || r.current_part || r.open_instance) {
    return ConvertError::invalid("Abaqus PART blocks must be top-level and cannot be nested");
  }
  LQ_ASSIGN_OR_RETURN(const std::string value, required_abaqus_parameter(parameters, "NAME", line));
  std::string name = upper_name(value);
  if (name.size() > kAbaqusMaxName) {
    return ConvertError::limit("Abaqus part name exceeds " + std::to_string(kAbaqusMaxName) + " bytes");
  }
  if (st.parts.size() >= kAbaqusMaxParts) {
    return ConvertError::limit("Abaqus part count exceeds " + std::to_string(kAbaqusMaxParts));
  }
  if (st.parts.contains(name)) return ConvertError::invalid("duplicate Abaqus part name '" + name + "'");
  st.parts.emplace(name, AbaqusScope{});
  r.current_part = std::move(name);
  return {};
}

Status abaqus_end_part(AbaqusReader& r, const AbaqusParameters&, std::size_t) {
  if (!r.current_part || r.in_assembly) {
    return ConvertError::invalid("Abaqus END PART does not match an open PART");
  }
  r.current_part.reset();
  return {};
}

Status abaqus_assembly(AbaqusReader& r, const AbaqusParameters&, std::size_t) {
  if (r.in_assembly || r.state.assembly_seen || r.current_part || r.open_instance) {
    return ConvertError::invalid("Abaqus ASSEMBLY is nested or inside a PART");
  }
  // assembly_seen stays set after END ASSEMBLY, so a deck can hold one assembly.
  r.in_assembly = r.state.assembly_seen = true;
  return {};
}

Status abaqus_end_assembly(AbaqusReader& r, const AbaqusParameters&, std::size_t) {
  if (!r.in_assembly || r.open_instance) {
    return ConvertError::invalid("Abaqus END ASSEMBLY does not match a closed set of instances");
  }
  r.in_assembly = false;
  return {};
}

Status abaqus_instance(AbaqusReader& r, const AbaqusParameters& parameters, std::size_t line) {
  AbaqusDeckState& st = r.state;
  if (!r.in_assembly || r.open_instance || r.current_part) {
    return ConvertError::unsupported("Abaqus INSTANCE blocks must be directly inside ASSEMBLY");
  }
  LQ_ASSIGN_OR_RETURN(const std::string name_value, required_abaqus_parameter(parameters, "NAME", line));
  // Tested before PART is required, or such an instance would be reported as merely missing its
  // PART.
  if (!parameters.contains("PART") && parameters.contains("INSTANCE")) {
    return ConvertError::unsupported("Abaqus imported/restart part instances are not supported");
  }
  LQ_ASSIGN_OR_RETURN(const std::string part_value, required_abaqus_parameter(parameters, "PART", line));
  AbaqusInstance instance;
  instance.name = upper_name(name_value);
  instance.part_name = upper_name(part_value);
  if (!st.parts.contains(instance.part_name)) {
    return ConvertError::invalid("Abaqus instance '" + instance.name + "' references undefined part '" +
                                 instance.part_name + "'");
  }
  if (instance.name.size() > kAbaqusMaxName || instance.part_name.size() > kAbaqusMaxName) {
    return ConvertError::limit("Abaqus instance or part name exceeds " + std::to_string(kAbaqusMaxName) + " bytes");
  }
  if (st.instances.size() >= kAbaqusMaxInstances) {
    return ConvertError::limit("Abaqus instance count exceeds " + std::to_string(kAbaqusMaxInstances));
  }
  // Names are kept in a set of their own, since the instance joins the list only at its end
  // keyword.
  if (!r.instance_names.insert(instance.name).second) {
    return ConvertError::invalid("duplicate Abaqus instance name '" + instance.name + "'");
  }
  r.open_instance = std::move(instance);
  // abaqus_keyword has cleared the mode before calling here, so this setting holds for the lines
  // that follow. A NODE or ELEMENT keyword replaces it, so positioning lines must come before the
  // instance's own mesh data.
  r.mode = AbaqusDataMode::Positioning;
  return {};
}

Status abaqus_end_instance(AbaqusReader& r, const AbaqusParameters&, std::size_t) {
  if (!r.open_instance) return ConvertError::invalid("Abaqus END INSTANCE does not match an open INSTANCE");
  r.state.instances.push_back(std::move(*r.open_instance));
  r.open_instance.reset();
  return {};
}

Status abaqus_node_keyword(AbaqusReader& r, const AbaqusParameters& parameters, std::size_t) {
  if (const auto system = parameters.find("SYSTEM"); system != parameters.end()) {
    if (!system->second.empty() && system->second != "R" && system->second != "r") {
      return ConvertError::unsupported("Abaqus node coordinate system '" + system->second +
                                       "' is unsupported; SYSTEM=R is Cartesian");
    }
  }
  if (parameters.contains("INPUT")) {
    return ConvertError::unsupported("Abaqus *NODE INPUT= external data files are not read");
  }
  // Nodes directly in the assembly belong to no instance and are not read: the mode stays None, so
  // their data lines are skipped.
  if (r.in_assembly && !r.open_instance) {
    ++r.state.ignored_blocks;
  } else {
    r.mode = AbaqusDataMode::Node;
  }
  return {};
}

Status abaqus_element_keyword(AbaqusReader& r, const AbaqusParameters& parameters, std::size_t line) {
  AbaqusDeckState& st = r.state;
  if (parameters.contains("INPUT")) {
    return ConvertError::unsupported("Abaqus *ELEMENT INPUT= external data files are not read");
  }
  if (r.in_assembly && !r.open_instance) {
    ++st.ignored_blocks;
    return {};
  }
  LQ_ASSIGN_OR_RETURN(const std::string type_value, required_abaqus_parameter(parameters, "TYPE", line));
  const std::string type = ascii_upper(type_value);
  if (const AbaqusElementRow* row = abaqus_element_row(type)) {
    r.layout = row;
    if (row->node_labels > row->corners) st.higher_order_seen = true;
    r.mode = AbaqusDataMode::Element;
    return {};
  }
  // An unknown type is no error. Its data is skipped because the mode stays None, and up to 8
  // different type names are kept for the warning.
  ++st.unsupported_element_blocks;
  std::string example = first_characters(type, 64);
  if (st.unsupported_type_examples.size() < kAbaqusMaxTypeExamples &&
      std::find(st.unsupported_type_examples.begin(), st.unsupported_type_examples.end(), example) ==
          st.unsupported_type_examples.end()) {
    st.unsupported_type_examples.push_back(std::move(example));
  }
  return {};
}

// Refused, not skipped, because nodes drawn without the transformation would stand in the wrong
// places.
Status abaqus_system(AbaqusReader&, const AbaqusParameters&, std::size_t) {
  return ConvertError::unsupported("Abaqus *SYSTEM coordinate transformations are not applied");
}

Status abaqus_heading(AbaqusReader& r, const AbaqusParameters&, std::size_t) {
  r.mode = AbaqusDataMode::Heading;
  return {};
}

Status abaqus_include(AbaqusReader& r, const AbaqusParameters&, std::size_t) {
  ++r.state.include_count;
  return {};
}

// The keywords acted on. Their parameters decide what is drawn, so one whose line ends with a
// comma (its parameters continued on the next line) is refused; every other keyword is
// skipped with its data, and a trailing comma on it changes nothing.
using AbaqusKeywordAction = Status (*)(AbaqusReader&, const AbaqusParameters&, std::size_t);
struct AbaqusKeywordEntry {
  std::string_view keyword;
  AbaqusKeywordAction act;
};
// The first piece of the line must equal one of these names in full after trimming and capitals.
constexpr std::array<AbaqusKeywordEntry, 11> kAbaqusActingKeywords{{
    {"PART", abaqus_part},
    {"END PART", abaqus_end_part},
    {"ASSEMBLY", abaqus_assembly},
    {"END ASSEMBLY", abaqus_end_assembly},
    {"INSTANCE", abaqus_instance},
    {"END INSTANCE", abaqus_end_instance},
    {"NODE", abaqus_node_keyword},
    {"ELEMENT", abaqus_element_keyword},
    {"SYSTEM", abaqus_system},
    {"HEADING", abaqus_heading},
    {"INCLUDE", abaqus_include},
}};

AbaqusKeywordAction abaqus_keyword_action(std::string_view keyword) {
  for (const AbaqusKeywordEntry& entry : kAbaqusActingKeywords) {
    if (entry.keyword == keyword) return entry.act;
  }
  return nullptr;
}

// The NAME=value parameters after a keyword, names in capitals and values unquoted; pieces
// without '=' or without a name are skipped.
AbaqusParameters abaqus_parameters(std::span<const std::string_view> pieces) {
  AbaqusParameters parameters;
  // Starts at 1 because piece 0 is the keyword. A name given twice keeps its last value, and NAME=
  // with nothing after it is stored as an empty value.
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    const std::size_t eq = pieces[i].find('=');
    if (eq == std::string_view::npos) continue;
    std::string name = ascii_upper(trim_unicode_white_space(pieces[i].substr(0, eq)));
    if (name.empty()) continue;
    parameters[std::move(name)] = std::string(strip_quotes(trim_unicode_white_space(pieces[i].substr(eq + 1))));
  }
  return parameters;
}

Status abaqus_keyword(AbaqusReader& r, std::string_view trimmed) {
  const std::size_t line = r.line;
  // Only a completed record empties pending, so anything left here means that the last line ended
  // with a comma and the promised values never came.
  if (!r.pending.empty()) {
    return ConvertError::invalid("Abaqus element data at line " + std::to_string(r.record_start_line) +
                                 " ended before all connectivity values were supplied");
  }
  const std::string_view text = trimmed.substr(1);
  const std::vector<std::string_view> pieces = split_commas(text);
  const std::string keyword = ascii_upper(trim_unicode_white_space(pieces.front()));
  const AbaqusKeywordAction act = abaqus_keyword_action(keyword);
  if (!text.empty() && text.back() == ',') {
    if (keyword.empty() || act != nullptr) {
      return ConvertError::unsupported("Abaqus keyword continuation at line " + std::to_string(line) +
                                       " is unsupported");
    }
    // For a skipped keyword the continued parameters arrive as data lines and are dropped, as the
    // mode is None.
    r.mode = AbaqusDataMode::None;
    return {};
  }
  if (keyword.empty()) return ConvertError::invalid("empty Abaqus keyword" + at_line(line));
  const AbaqusParameters parameters = abaqus_parameters(pieces);
  // Must come before the action, which may set the mode for its data lines.
  r.mode = AbaqusDataMode::None;
  return act != nullptr ? act(r, parameters, line) : Status{};
}

Status abaqus_node(AbaqusReader& r, std::string_view trimmed) {
  const std::size_t line = r.line;
  // Node data never continues on the next line, so a trailing comma only ends the line
  // ("6, 6, 0, 0," is the node 6 at (6, 0, 0)).
  if (trimmed.back() == ',') trimmed.remove_suffix(1);
  const std::vector<std::string_view> fields = split_commas(trimmed);
  LQ_ASSIGN_OR_RETURN(const std::uint64_t label, parse_abaqus_label(fields[0], "node", line));
  // A node line holds the label, up to three coordinates and up to three direction cosines
  // of the node's normal (not drawn). A blank or left-out field is zero, as the solvers read
  // it ("21, 0.75, 1.0, , 0.0" is a node at z = 0; "1" alone is a node at the origin).
  if (fields.size() > 7) {
    return ConvertError::invalid("Abaqus node data at line " + std::to_string(line) +
                                 " has more than three coordinates");
  }
  // Starts as zeros, which is what makes left-out fields zero. The direction cosines are parsed
  // too, so a malformed one is an error although it is not used.
  std::array<double, 6> values{};
  for (std::size_t i = 1; i < fields.size(); ++i) {
    if (trim_unicode_white_space(fields[i]).empty()) continue;
    LQ_ASSIGN_OR_RETURN(values[i - 1], parse_abaqus_coordinate(fields[i], line));
  }
  const double x = values[0], y = values[1];
  const double z = values[2];
  if (++r.node_count > kAbaqusMaxNodes) {
    return ConvertError::limit("Abaqus node count exceeds " + std::to_string(kAbaqusMaxNodes));
  }
  AbaqusScope& scope = r.scope();
  // Labels need to be unique only within their scope; two parts may both have a node 1.
  if (!scope.points.emplace(label, MeshPoint{x, y, std::nullopt}).second) {
    return ConvertError::invalid("duplicate Abaqus node label " + std::to_string(label) + " in one mesh scope");
  }
  scope.z_values.emplace(label, z);
  return {};
}

// Checks and stores the record in pending, label first, then the nodes in deck order. pending is
// cleared only on success, which is enough because an error ends the reading.
Status finish_abaqus_element(AbaqusReader& r) {
  if (++r.element_count > kAbaqusMaxElements) {
    return ConvertError::limit("Abaqus element count exceeds " + std::to_string(kAbaqusMaxElements));
  }
  AbaqusScope& scope = r.scope();
  const std::uint64_t label = r.pending.front();
  if (!scope.element_labels.insert(label).second) {
    return ConvertError::invalid("duplicate Abaqus element label " + std::to_string(label) + " in one mesh scope");
  }
  const std::span<const std::uint64_t> nodes(r.pending.data() + 1, r.pending.size() - 1);
  for (const std::uint64_t node : nodes) {
    if (!scope.points.contains(node)) {
      return ConvertError::invalid("Abaqus element " + std::to_string(label) + " references unknown node " +
                                   std::to_string(node));
    }
  }
  // The expected growth is counted first, so the limit is tested before cells are added.
  if (scope.cells.size() + cell_edge_count(r.layout->cell_type, nodes.size()) > kAbaqusMaxScopeCells) {
    return ConvertError::limit("Abaqus rendered primitive count exceeds " + std::to_string(kAbaqusMaxScopeCells));
  }
  if (r.layout->cell_type == 21) {
    // A three-node beam or truss lists end, middle, end; the drawn line joins the two ends.
    const std::uint64_t ends[3] = {nodes[0], nodes[2], nodes[1]};
    // Element 7 with nodes 11, 12 and 13 is passed on as 11, 13, 12.
    append_cell_edges(scope.cells, 21, ends, std::nullopt);
  } else {
    append_cell_edges(scope.cells, r.layout->cell_type, nodes, std::nullopt);
  }
  r.pending.clear();
  return {};
}

// Adds one line to the record in pending and finishes the record once it is full. For C3D8 the
// full count is 9: "1, 1, 2, 3, 4, 5, 6, 7," supplies 8 values and its comma asks for more, and a
// next line "8" completes it.
Status abaqus_element(AbaqusReader& r, std::string_view trimmed) {
  const std::size_t line = r.line;
  // Remembers where the record began, since a missing node may show only some lines later.
  if (r.pending.empty()) r.record_start_line = line;
  const bool trailing_comma = trimmed.back() == ',';
  const std::size_t expected = std::min(1 + r.layout->node_labels, kAbaqusMaxRecordFields);
  const std::vector<std::string_view> fields = split_commas(trimmed);
  // The line that completes the record ends it: the solvers read the record up to the type's
  // count and leave the rest of that line, so a trailing comma there continues nothing, and
  // node fields past the count (which decks written for a longer type carry) are checked as
  // labels but not used.
  bool extra_fields = false;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::string_view field = trim_unicode_white_space(fields[i]);
    if (!field.empty()) {
      if (r.pending.size() >= expected) {
        LQ_TRY(parse_abaqus_label(field, "element node", line));
        extra_fields = true;
        continue;
      }
      LQ_ASSIGN_OR_RETURN(const std::uint64_t value,
                          parse_abaqus_label(field, r.pending.empty() ? "element" : "element node", line));
      r.pending.push_back(value);
      continue;
    }
    // The one empty field allowed is the one that the trailing comma leaves at the end.
    if (i + 1 != fields.size() || !trailing_comma) {
      return ConvertError::invalid("Abaqus element data at line " + std::to_string(line) + " contains an empty field");
    }
  }
  if (extra_fields) r.state.extra_node_fields_seen = true;
  if (r.pending.size() < expected) {
    if (trailing_comma) return {};
    return ConvertError::invalid("Abaqus element data at line " + std::to_string(r.record_start_line) +
                                 " has incomplete connectivity");
  }
  return finish_abaqus_element(r);
}

// Accepts two lines at most, in this order: a translation of 3 values, then a rotation of 7, which
// are two points on the axis and an angle in degrees. A rotation needs a translation line before
// it, even one of zeros.
Status abaqus_positioning(AbaqusReader& r, std::string_view trimmed) {
  const std::size_t line = r.line;
  if (trimmed.back() == ',') {
    return ConvertError::invalid("Abaqus data record at line " + std::to_string(line) +
                                 " ends with an unsupported continuation comma");
  }
  const std::vector<std::string_view> fields = split_commas(trimmed);
  for (const std::string_view field : fields) {
    if (trim_unicode_white_space(field).empty()) {
      return ConvertError::invalid("Abaqus data record at line " + std::to_string(line) + " contains an empty field");
    }
  }
  std::array<double, 7> values{};
  for (std::size_t i = 0; i < fields.size(); ++i) {
    LQ_ASSIGN_OR_RETURN(const double v, parse_abaqus_coordinate(fields[i], line));
    // Fields past the seventh are still parsed but not stored; the size tests below then refuse
    // the line.
    if (i < values.size()) values[i] = v;
  }
  // An instance is open whenever this mode is set, because END INSTANCE is a keyword and clears
  // the mode first.
  AbaqusInstance& instance = *r.open_instance;
  if (fields.size() == 3 && !instance.translation_given && !instance.rotation) {
    std::copy(values.begin(), values.begin() + 3, instance.translation);
    instance.translation_given = true;
    return {};
  }
  if (fields.size() == 7 && instance.translation_given && !instance.rotation) {
    instance.rotation = AbaqusRotation{values[0], values[1], values[2], values[3], values[4], values[5], values[6]};
    return {};
  }
  return ConvertError::invalid("Abaqus instance positioning at line " + std::to_string(line) +
                               " must start with a 3-value translation and may then include a 7-value axis-angle "
                               "rotation");
}

// AVS UCD meshes share the .inp extension: after "#" comment lines, their first line holds
// five counts (nodes, cells, node data, cell data, model data). An Abaqus deck opens with a
// keyword line instead.
bool looks_like_avs_ucd(std::string_view text) {
  MeshLines lines(text);
  std::string_view raw;
  while (lines.next(raw)) {
    const std::string_view trimmed = trim_abaqus_line(raw);
    if (trimmed.empty() || trimmed.front() == '#') continue;
    const std::vector<std::string_view> counts = split_number_list(trimmed);
    // Only the first line with content decides: "8 1 0 0 0" is taken for a UCD mesh, while a
    // keyword line is not.
    return counts.size() == 5 && std::all_of(counts.begin(), counts.end(), [](std::string_view count) {
             return std::all_of(count.begin(), count.end(), [](char c) { return is_ascii_digit(c); });
           });
  }
  return false;
}

}  // namespace

Result<Mesh> parse_abaqus_deck(std::string_view text) {
  AbaqusReader r;
  MeshLines lines(text);
  std::string_view raw;
  while (lines.next(raw)) {
    r.line = lines.number();
    if (r.line > kAbaqusMaxLines) {
      return ConvertError::limit("Abaqus input exceeds " + std::to_string(kAbaqusMaxLines) + " lines");
    }
    if (raw.size() > kAbaqusMaxLineBytes) {
      return ConvertError::limit("Abaqus line " + std::to_string(r.line) + " exceeds " +
                                 std::to_string(kAbaqusMaxLineBytes) + " bytes");
    }
    const std::string_view trimmed = trim_abaqus_line(raw);
    // Tested before the single asterisk, which a comment also starts with. A blank or comment line
    // changes no mode, so it may stand inside an element record.
    if (trimmed.empty() || trimmed.starts_with("**")) continue;
    if (trimmed.front() == '*') {
      LQ_TRY(abaqus_keyword(r, trimmed));
      continue;
    }
    switch (r.mode) {
      case AbaqusDataMode::None: break;
      case AbaqusDataMode::Heading:
        // The first heading line that has text becomes the title; a later heading does not replace
        // it.
        if (!r.state.title) r.state.title = first_characters(trimmed, 256);
        r.mode = AbaqusDataMode::None;
        break;
      case AbaqusDataMode::Node: LQ_TRY(abaqus_node(r, trimmed)); break;
      case AbaqusDataMode::Element: LQ_TRY(abaqus_element(r, trimmed)); break;
      case AbaqusDataMode::Positioning: LQ_TRY(abaqus_positioning(r, trimmed)); break;
    }
  }
  // The end of the text has no keyword to trigger the same check, so it is made here.
  if (!r.pending.empty()) {
    return ConvertError::invalid("Abaqus element data at line " + std::to_string(r.record_start_line) +
                                 " ends with incomplete connectivity");
  }
  // An instance without its end keyword was never added to the list, so without this test it would
  // be missing from the drawing unnoticed.
  if (r.current_part || r.open_instance || r.in_assembly) {
    return ConvertError::invalid("Abaqus PART, INSTANCE, or ASSEMBLY block is not terminated");
  }
  return assemble_abaqus_mesh(std::move(r.state));
}

ConvertResult convert_abaqus(InputFile& input, const ConvertOptions& options, DirectoryPageSink& sink) {
  const std::uint64_t limit = options.max_input_bytes;
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> bytes,
                      read_mesh_input(input, limit, "Abaqus input exceeds maximum limit of " + std::to_string(limit)));
  LQ_TRY(check_mesh_text(bytes, "Abaqus input must be UTF-8/ASCII: ", false));
  // Asked before parsing, where the lines of such a file would be skipped as data without a
  // keyword and the error would speak of a missing mesh.
  if (looks_like_avs_ucd(mesh_text(bytes))) {
    return ConvertError::unsupported("the file is an AVS UCD mesh, not an Abaqus input deck; AVS UCD is not read");
  }
  LQ_ASSIGN_OR_RETURN(Mesh mesh, parse_abaqus_deck(mesh_text(bytes)));
  return render_mesh(std::move(mesh), sink);
}

}  // namespace lq
