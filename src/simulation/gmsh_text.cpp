// Gmsh text files: the data-section scan (node and element views into scalars) and the
// MSH 2.x $Nodes and $Elements reader, with the Gmsh element-type table.
#include <cmath>
#include <string>
#include <unordered_set>

#include "base/number_list_pieces.hpp"
#include "base/text_numbers.hpp"
#include "base/text_utf8.hpp"
#include "simulation/gmsh_common.hpp"
#include "simulation/sim_numbers.hpp"
#include "simulation/sim_readers.hpp"

namespace lq {

// Tries the stream's plain count read first; when that gives nothing, the token is taken whole and
// parsed again, so that a failure can quote it. The label only words the error: "data record tag"
// gives "missing Gmsh data record tag" when the tokens run out.
Result<std::uint64_t> next_gmsh_count(GmshTokenStream& tokens, std::string_view label) {
  if (const std::optional<std::uint64_t> plain = tokens.next_plain_count()) return *plain;
  const std::optional<std::string_view> token = tokens.next();
  if (!token) return ConvertError::invalid("missing Gmsh " + std::string(label));
  if (const std::optional<std::uint64_t> value = parse_count_token(*token)) return *value;
  // The parser returns just a value or nothing, so the reason for a refusal is worked out
  // separately from the same token.
  switch (count_token_fault(*token)) {
    case CountFault::None: return *parse_count_token(*token);
    case CountFault::BadDigit:
      return ConvertError::invalid("invalid Gmsh " + std::string(label) + " '" + std::string(*token) +
                                   "': invalid digit found in string");
    case CountFault::TooLarge:
      return ConvertError::invalid("invalid Gmsh " + std::string(label) + " '" + std::string(*token) +
                                   "': number too large to fit in target type");
  }
  return ConvertError::invalid("invalid Gmsh " + std::string(label));
}

// Same two steps as next_gmsh_count, but for reals. Whether the value is finite is not tested
// here; read_text_view tests that after each call.
Result<double> next_gmsh_real(GmshTokenStream& tokens, std::string_view label) {
  if (const std::optional<double> plain = tokens.next_plain_real()) return *plain;
  const std::optional<std::string_view> token = tokens.next();
  if (!token) return ConvertError::invalid("missing Gmsh " + std::string(label));
  const std::optional<double> v = parse_real_token(*token);
  if (!v) {
    return ConvertError::invalid("invalid Gmsh " + std::string(label) + " '" + std::string(*token) +
                                 "': invalid float literal");
  }
  return *v;
}

// Reads the sign here and the digits through parse_count_token, so the signed range has to be
// checked by hand. Used for integer tags, where a negative number must parse first so that the
// caller can name it as a bad component or entry count.
std::optional<std::int64_t> parse_gmsh_i64(std::string_view token) {
  bool negative = false;
  if (!token.empty() && (token.front() == '+' || token.front() == '-')) {
    negative = token.front() == '-';
    token.remove_prefix(1);
  }
  const std::optional<std::uint64_t> magnitude = parse_count_token(token);
  // One sign has already been removed, so a second plus, as in "++5", is refused here. The empty
  // test comes before front() because front() needs at least one character.
  if (!magnitude || token.empty() || token.front() == '+') return std::nullopt;
  if (negative) {
    // The negative side reaches one further than the positive: a magnitude of 9223372036854775808
    // is allowed after a minus. Subtracting it from 0 in unsigned arithmetic cannot trap, and the
    // cast then gives INT64_MIN, whereas negating a signed value of that size would overflow.
    if (*magnitude > static_cast<std::uint64_t>(INT64_MAX) + 1) return std::nullopt;
    return static_cast<std::int64_t>(0 - *magnitude);
  }
  if (*magnitude > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
  return static_cast<std::int64_t>(*magnitude);
}

// Trims white space outside the quotes, then strips every quote at both ends. White space inside
// the quotes stays, so a quoted " Stress " keeps its two spaces. A tag of nothing but quotes gives
// an empty name, which still counts as a name to the callers.
std::string gmsh_view_name(std::string_view tag) {
  tag = trim_unicode_white_space(tag);
  while (!tag.empty() && tag.front() == '"') tag.remove_prefix(1);
  while (!tag.empty() && tag.back() == '"') tag.remove_suffix(1);
  return std::string(tag);
}

// Joins the names of the views that are used: "Stress" followed by "Heat" gives "Stress / Heat". A
// view without a name leaves the joined name as it is.
void add_gmsh_view_name(GmshScalarViews& views, const std::optional<std::string>& name) {
  if (!name) return;
  views.name = views.name ? *views.name + " / " + *name : *name;
}

// Folds one component at a time, so the caller must pass the previous result back in and set first
// on component 0. Values 3, 4 and 12 go 3, then 5, then 13. Using hypot keeps the squares from
// overflowing when the magnitude itself still fits.
double gmsh_record_scalar(double so_far, double value, std::uint64_t components, bool first) {
  // One component keeps its sign; several fold into their magnitude.
  if (components == 1) return value;
  return first ? std::fabs(value) : std::hypot(so_far, value);
}

namespace {

// The error text in read_gmsh_text_mesh spells this number out, so the two have to change
// together.
constexpr std::uint64_t kMaxNodes = 1000000;

// The whole line must be the count: further text on it makes the line invalid. A missing line and
// a bad one get different messages.
Result<std::uint64_t> parse_gmsh_count_line(std::optional<std::string_view> line, std::string_view label) {
  if (!line) return ConvertError::invalid("missing Gmsh " + std::string(label));
  const std::optional<std::uint64_t> v = parse_count_token(*line);
  if (!v) return ConvertError::invalid("invalid Gmsh " + std::string(label));
  return *v;
}

// One $NodeData or $ElementData section: lines strictly between the header at `start` and
// the end marker at `end`.
Status read_text_view(std::span<const std::string_view> lines, std::size_t start, std::size_t end,
                      const std::string& kind, bool node_data, bool& taken, GmshScalarViews& views) {
  // The cursor shared by the two helpers below. Each successful read moves it one line on, so the
  // tag blocks must be read in file order: strings, reals, integers, then the records.
  std::size_t at = start + 1;
  // Hands out tag lines and stops short of the end marker, so a section with too few tags is
  // reported as missing one instead of taking the marker as a tag.
  auto line_before_end = [&]() -> std::optional<std::string_view> {
    if (at >= end) return std::nullopt;
    return lines[at++];
  };
  auto count_line = [&](std::string_view label) -> Result<std::uint64_t> {
    // A count line may be the end marker itself, which then fails as not a count.
    std::optional<std::string_view> line;
    if (at < lines.size() && at <= end) line = lines[at++];
    return parse_gmsh_count_line(line, label);
  };
  Result<std::uint64_t> strings = count_line("string tag count");
  if (!strings) return std::move(strings).error();
  if (*strings > 64) return ConvertError::limit("Gmsh data string tag count exceeds 64");
  std::optional<std::string> name;
  for (std::uint64_t i = 0; i < *strings; ++i) {
    const std::optional<std::string_view> tag = line_before_end();
    if (!tag) return ConvertError::invalid("Gmsh " + kind + " has a missing string tag");
    // The first string tag names the view. The others are still read, because the real tag count
    // comes after them.
    if (i == 0) name = gmsh_view_name(*tag);
  }
  Result<std::uint64_t> reals = count_line("real tag count");
  if (!reals) return std::move(reals).error();
  if (*reals > 64) return ConvertError::limit("Gmsh data real tag count exceeds 64");
  for (std::uint64_t i = 0; i < *reals; ++i) {
    const std::optional<std::string_view> tag = line_before_end();
    if (!tag) return ConvertError::invalid("Gmsh " + kind + " has a missing real tag");
    // Real tags are checked but not kept; nothing in the mesh uses them.
    if (!parse_real_token(*tag)) {
      return ConvertError::invalid("invalid Gmsh " + kind + " real tag '" + std::string(*tag) + "'");
    }
  }
  Result<std::uint64_t> integers = count_line("integer tag count");
  if (!integers) return std::move(integers).error();
  if (*integers > 64) return ConvertError::limit("Gmsh data integer tag count exceeds 64");
  std::vector<std::int64_t> ints;
  for (std::uint64_t i = 0; i < *integers; ++i) {
    const std::optional<std::string_view> tag = line_before_end();
    if (!tag) return ConvertError::invalid("Gmsh " + kind + " has a missing integer tag");
    const std::optional<std::int64_t> v = parse_gmsh_i64(*tag);
    if (!v) return ConvertError::invalid("invalid Gmsh " + kind + " integer tag '" + std::string(*tag) + "'");
    ints.push_back(*v);
  }
  // The order is fixed: time step at 0, component count at 1, entry count at 2. The time step is
  // parsed but unused, and integer tags after the third are ignored.
  if (ints.size() < 3) {
    return ConvertError::invalid("Gmsh " + kind + " must provide time step, component count, and entry count");
  }
  const std::int64_t c = ints[1], e = ints[2];
  if (c < 0) return ConvertError::invalid("invalid Gmsh " + kind + " component count");
  if (e < 0) return ConvertError::invalid("invalid Gmsh " + kind + " entry count");
  const std::string shown = name ? *name : "unnamed";
  // Returning before taken is set lets a later view of the same kind, with 1 to 9 components,
  // still be used. The records are left unread, since the caller continues after the end marker.
  if (c < 1 || c > 9) {
    views.warnings.push_back("Gmsh " + kind + " view '" + shown + "' with " + std::to_string(c) +
                             " components was skipped");
    return {};
  }
  // A view holds at most one entry per node or element.
  if (static_cast<std::uint64_t>(e) > kGmshMaxElements) {
    return ConvertError::limit("Gmsh " + kind + " data exceeds the bounded entry/value limit");
  }
  // The header of an additional view has been checked by now, but its records are not parsed, so
  // bad data in them does not fail the file.
  if (taken) {
    views.warnings.push_back("additional Gmsh " + kind + " view was ignored; only the first view is rendered");
    return {};
  }
  // The flag belongs to the caller and lives across sections, which is how the first usable view
  // of a kind shuts out the later ones.
  taken = true;
  if (c >= 2) {
    views.warnings.push_back("Gmsh " + kind + " view '" + shown + "' has " + std::to_string(c) +
                             " components; preview colors use Euclidean magnitude, not domain-specific equivalent "
                             "stress");
  }
  add_gmsh_view_name(views, name);
  std::unordered_map<std::uint64_t, double>& target = node_data ? views.node_scalars : views.element_scalars;
  // The entry count comes from the file; the limit check above bounds it before memory is reserved
  // for it.
  target.reserve(static_cast<std::size_t>(e));
  // The records are read as one run of tokens, so a record may be split over several lines. The
  // cursor cannot be past the end marker here: a count read that takes the marker has already
  // failed, which keeps end - at from wrapping.
  GmshTokenStream tokens(lines.subspan(at, end - at));
  for (std::int64_t r = 0; r < e; ++r) {
    Result<std::uint64_t> tag = next_gmsh_count(tokens, "data record tag");
    if (!tag) return std::move(tag).error();
    if (*tag == 0) return ConvertError::invalid("Gmsh " + kind + " record tag must be positive");
    double magnitude = 0;
    for (std::int64_t k = 0; k < c; ++k) {
      Result<double> v = next_gmsh_real(tokens, "data record value");
      if (!v) return std::move(v).error();
      if (!std::isfinite(*v)) return ConvertError::invalid("Gmsh " + kind + " contains a non-finite data value");
      magnitude = gmsh_record_scalar(magnitude, *v, static_cast<std::uint64_t>(c), k == 0);
    }
    // Finite components can still fold to infinity: two values of 1.5e308 have a magnitude of
    // about 2.1e308, above the largest double. A single component was already tested when it was
    // read.
    if (c >= 2 && !std::isfinite(magnitude)) {
      return ConvertError::invalid("Gmsh " + kind + " vector magnitude overflows the supported numeric range");
    }
    // emplace does not overwrite, so a false result means that an earlier record used this tag.
    if (!target.emplace(*tag, magnitude).second) {
      return ConvertError::invalid("duplicate Gmsh " + kind + " data tag " + std::to_string(*tag));
    }
  }
  // Catches a header that disagrees with its data. Two declared entries of one component use four
  // tokens, and a fifth one ends up here.
  if (tokens.next()) return ConvertError::invalid("Gmsh " + kind + " contains more data than its declared entry count");
  return {};
}

// Compares whole lines, so the marker must stand alone on its line. Gives the nearest match at or
// after from.
std::optional<std::size_t> find_line(std::span<const std::string_view> lines, std::size_t from, std::string_view text) {
  for (std::size_t i = from; i < lines.size(); ++i) {
    if (lines[i] == text) return i;
  }
  return std::nullopt;
}

}  // namespace

// Returns the lines between the first matching header and the nearest end marker after it, without
// either of them. The span points into the caller's lines and must not outlive them. An end marker
// straight after the header gives an empty span, which is a success and not an error.
Result<std::span<const std::string_view>> find_gmsh_section(std::span<const std::string_view> lines,
                                                            std::string_view name) {
  const std::string start = "$" + std::string(name), end = "$End" + std::string(name);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] != start) continue;
    for (std::size_t j = i + 1; j < lines.size(); ++j) {
      if (lines[j] == end) return lines.subspan(i + 1, j - i - 1);
    }
    return ConvertError::invalid("Gmsh file is missing " + end);
  }
  return ConvertError::invalid("Gmsh file is missing " + start);
}

// Maps a Gmsh element type to its node count, cell code and corner count, with the type number as
// the table index. Type 9 gives 6 nodes, code 22 and 3 corners, so a record lists six nodes but
// three of them are drawn. Row 0 just keeps the index equal to the type; type 0 itself is refused.
// An unknown type gives nothing.
std::optional<GmshElementShape> gmsh_element_shape(std::uint64_t type) {
  static constexpr GmshElementShape kTable[] = {
      {0, 0, 0},   {2, 3, 2},   {3, 5, 3},   {4, 9, 4},   {4, 10, 4},  {8, 12, 8},  {6, 13, 6},  {5, 14, 5},
      {3, 21, 2},  {6, 22, 3},  {9, 23, 4},  {10, 24, 4}, {27, 25, 8}, {18, 26, 6}, {14, 27, 5}, {1, 1, 1},
      {8, 23, 4},  {20, 25, 8}, {15, 26, 6}, {13, 27, 5}, {9, 22, 3},  {10, 22, 3}, {12, 22, 3}, {15, 22, 3},
      {15, 22, 3}, {21, 22, 3}, {4, 21, 2},  {5, 21, 2},  {6, 21, 2},  {20, 24, 4}, {35, 24, 4}, {56, 24, 4}};
  if (type >= 1 && type <= 31) return kTable[type];
  // These two numbers lie far past the end of the table, so they are answered separately instead
  // of padding it.
  if (type == 92) return GmshElementShape{64, 25, 8};
  if (type == 93) return GmshElementShape{125, 25, 8};
  return std::nullopt;
}

// Collects the scalar views in one pass over all lines, before any mesh exists; tags are therefore
// not compared with real nodes or elements here. On an error, views may already hold part of a
// section, so the caller should drop it.
Status read_gmsh_text_data_sections(std::span<const std::string_view> lines, GmshScalarViews& views) {
  // One flag per kind, so a file can supply both a node view and an element view.
  bool node_taken = false, element_taken = false;
  std::size_t i = 0;
  while (i < lines.size()) {
    const std::string_view line = lines[i];
    if (line == "$ElementNodeData") {
      const std::optional<std::size_t> end = find_line(lines, i + 1, "$EndElementNodeData");
      if (!end) return ConvertError::invalid("Gmsh $ElementNodeData is not terminated");
      views.warnings.emplace_back("Gmsh ElementNodeData is not rendered; use NodeData or ElementData scalar views");
      // Continuing after the end marker keeps the lines inside the section from being taken for
      // headers.
      i = *end + 1;
    } else if (line == "$NodeData" || line == "$ElementData") {
      const bool node_data = line == "$NodeData";
      const std::string kind(line);
      const std::optional<std::size_t> end = find_line(lines, i + 1, node_data ? "$EndNodeData" : "$EndElementData");
      if (!end) return ConvertError::invalid("Gmsh " + kind + " is not terminated");
      if (Status status =
              read_text_view(lines, i, *end, kind, node_data, node_data ? node_taken : element_taken, views);
          !status) {
        return status;
      }
      i = *end + 1;
    } else {
      ++i;
    }
  }
  return {};
}

namespace {

// The first line at or after `from` that is not blank (the lines come trimmed): blank lines
// between the records of $Nodes and $Elements are passed over.
std::size_t next_gmsh_record(std::span<const std::string_view> lines, std::size_t from) {
  while (from < lines.size() && lines[from].empty()) ++from;
  return from;
}

}  // namespace

// Builds points and cells in one pass. The element scalars must have been read beforehand, because
// each value is attached while its cells are appended; node scalars are added later by
// apply_gmsh_scalar_views. $Nodes has to come before the $Elements that use it, as node references
// are looked up at once.
Result<Mesh> read_gmsh_text_mesh(std::span<const std::string_view> lines,
                                 const std::unordered_map<std::uint64_t, double>& element_scalars) {
  Mesh mesh;
  mesh.name = "Gmsh FEA Mesh";
  mesh.cells.thin_past(kGmshMaxCells);
  std::size_t i = 0;
  while (i < lines.size()) {
    const std::string_view line = lines[i];
    if (line == "$Nodes") {
      std::size_t at = next_gmsh_record(lines, i + 1);
      if (at >= lines.size()) return ConvertError::invalid("Gmsh $Nodes is missing its count");
      const std::optional<std::uint64_t> count = parse_count_token(lines[at]);
      if (!count) return ConvertError::invalid("invalid Gmsh node count");
      if (*count > kMaxNodes) return ConvertError::limit("Gmsh node count exceeds 1000000");
      // Points from several $Nodes sections gather in one table, hence the current size in the
      // sum, and a node tag must be unique across them all.
      mesh.points.reserve(mesh.points.size() + static_cast<std::size_t>(*count));
      std::vector<std::string_view> fields;
      for (std::uint64_t n = 0; n < *count; ++n) {
        at = next_gmsh_record(lines, at + 1);
        // A line starting with "$" can only be a section marker, so a count that is too high is
        // reported as such and not as a malformed node.
        if (at >= lines.size() || lines[at].starts_with("$")) {
          return ConvertError::invalid("Gmsh $Nodes section ends before its declared count");
        }
        split_number_list_into(lines[at], fields);
        // Tag, x, y and z are required; fields after the fourth are ignored.
        if (fields.size() < 4) return ConvertError::invalid("incomplete Gmsh node record");
        const std::optional<std::uint64_t> tag = parse_count_token(fields[0]);
        if (!tag) return ConvertError::invalid("invalid Gmsh node tag");
        const std::optional<double> x = parse_real_token(fields[1]);
        if (!x) return ConvertError::invalid("invalid Gmsh node x coordinate");
        const std::optional<double> y = parse_real_token(fields[2]);
        if (!y) return ConvertError::invalid("invalid Gmsh node y coordinate");
        const std::optional<double> z = parse_real_token(fields[3]);
        if (!z) return ConvertError::invalid("invalid Gmsh node z coordinate");
        if (*tag == 0 || !std::isfinite(*x) || !std::isfinite(*y) || !std::isfinite(*z)) {
          return ConvertError::invalid("Gmsh node has a zero tag or non-finite coordinate");
        }
        if (!mesh.points.emplace(*tag, MeshPoint{*x, *y, std::nullopt, *z}).second) {
          return ConvertError::invalid("duplicate Gmsh node tag " + std::to_string(*tag));
        }
      }
      // The cursor stands on the last record read, or on the count line if the count is 0. The end
      // marker that follows is passed over by the last branch, like other lines that open no
      // section.
      i = at + 1;
    } else if (line == "$Elements") {
      std::size_t at = next_gmsh_record(lines, i + 1);
      if (at >= lines.size()) return ConvertError::invalid("Gmsh $Elements is missing its count");
      const std::optional<std::uint64_t> count = parse_count_token(lines[at]);
      if (!count) return ConvertError::invalid("invalid Gmsh element count");
      if (*count > kGmshMaxElements) {
        return ConvertError::limit("Gmsh element count exceeds " + std::to_string(kGmshMaxElements));
      }
      GmshTagSet tags;
      tags.reserve(static_cast<std::size_t>(*count));
      std::vector<std::uint64_t> nodes;
      std::vector<std::string_view> fields;
      for (std::uint64_t n = 0; n < *count; ++n) {
        at = next_gmsh_record(lines, at + 1);
        if (at >= lines.size() || lines[at].starts_with("$")) {
          return ConvertError::invalid("Gmsh $Elements section ends before its declared count");
        }
        split_number_list_into(lines[at], fields);
        if (fields.size() < 4) return ConvertError::invalid("incomplete Gmsh element record");
        const std::optional<std::uint64_t> tag = parse_count_token(fields[0]);
        if (!tag) return ConvertError::invalid("invalid Gmsh element tag");
        const std::optional<std::uint64_t> type = parse_count_token(fields[1]);
        if (!type) return ConvertError::invalid("invalid Gmsh element type");
        const std::optional<std::uint64_t> tag_count = parse_count_token(fields[2]);
        if (!tag_count) return ConvertError::invalid("invalid Gmsh element tag count");
        if (*tag == 0 || !tags.insert(*tag)) {
          return ConvertError::invalid("invalid or duplicate Gmsh element tag " + std::to_string(*tag));
        }
        // The tag count comes from the file and 3 is added to it below; without this test the
        // unsigned sum could wrap to a small index.
        if (*tag_count > UINT64_MAX - 3) return ConvertError::limit("Gmsh element tag offset overflowed");
        const std::optional<GmshElementShape> shape = gmsh_element_shape(*type);
        if (!shape)
          return ConvertError::unsupported("Gmsh element type " + std::to_string(*type) + " is not supported");
        // Tag, type and tag count come first, then the tags, then the nodes. In "7 2 2 1 1 10 11
        // 12" the tag count is 2, so nodes start at field 5; type 2 has 3 nodes, so 8 fields are
        // needed and 10, 11 and 12 are read.
        const std::uint64_t first = 3 + *tag_count;
        if (first > UINT64_MAX - shape->node_count)
          return ConvertError::limit("Gmsh element node list size overflowed");
        if (fields.size() < first + shape->node_count) {
          return ConvertError::invalid("Gmsh element " + std::to_string(*tag) + " has an incomplete node list");
        }
        nodes.clear();
        for (std::uint64_t k = 0; k < shape->node_count; ++k) {
          const std::optional<std::uint64_t> node = parse_count_token(fields[static_cast<std::size_t>(first + k)]);
          if (!node) return ConvertError::invalid("invalid node tag in Gmsh element " + std::to_string(*tag));
          nodes.push_back(*node);
        }
        // Every listed node must exist, including those of higher-order elements that are not
        // corners and so are not drawn.
        for (const std::uint64_t node : nodes) {
          if (!mesh.points.contains(node)) {
            return ConvertError::invalid("Gmsh element " + std::to_string(*tag) + " references unknown node " +
                                         std::to_string(node));
          }
        }
        const auto scalar = element_scalars.find(*tag);
        // Corner nodes are the first entries of the list, so a prefix is enough. The span points
        // into nodes, which the next record clears and refills.
        const std::span<const std::uint64_t> corners(nodes.data(), static_cast<std::size_t>(shape->corner_count));
        append_cell_edges(mesh.cells, shape->shape, corners,
                          scalar == element_scalars.end() ? std::nullopt : std::optional<double>(scalar->second));
      }
      i = at + 1;
    } else {
      ++i;
    }
  }
  return mesh;
}

// Finishes a mesh after its elements are read. Scalars for tags that the mesh lacks are dropped
// without a warning. Element scalars are not touched, since the mesh reader has already put them
// into the cells.
Mesh apply_gmsh_scalar_views(Mesh mesh, GmshScalarViews views) {
  for (const auto& [tag, value] : views.node_scalars) {
    if (MeshPoint* point = mesh.points.find(tag)) point->scalar = value;
  }
  if (views.name) mesh.name += ": " + *views.name;
  for (std::string& warning : views.warnings) mesh.warnings.push_back(std::move(warning));
  return mesh;
}

}  // namespace lq
