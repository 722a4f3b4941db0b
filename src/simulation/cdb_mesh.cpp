// ANSYS CDB archives: the nodes of NBLOCK blocks and N commands and the elements of EBLOCK
// blocks and EN commands. Every other command stays inert: nothing is executed and no other
// file is read.
#include <cmath>
#include <unordered_set>

#include "base/ascii.hpp"
#include "base/text_numbers.hpp"
#include "base/text_utf8.hpp"
#include "simulation/cdb_mesh.hpp"
#include "simulation/mesh2_entries.hpp"
#include "simulation/mesh_frame.hpp"
#include "simulation/sim_numbers.hpp"

namespace lq {

namespace {

// The total line count is tested before the first line is read, and a record's byte length before
// its fields are parsed, so an oversized input ends in a limit error instead of in long parsing
// work. The block record ceiling counts within one block, because each block reader starts its own
// counter.
constexpr std::size_t kCdbMaxLines = 5000000;
constexpr std::size_t kCdbMaxLineBytes = 1048576;
constexpr std::size_t kCdbMaxBlockRecords = 1000000;
constexpr std::size_t kCdbMaxNodes = 1000000;
constexpr std::size_t kCdbMaxCells = 1000000;
constexpr std::size_t kCdbMaxRecordValues = 256;

// Everything gathered while the text is walked once from top to bottom. Elements are checked
// against points at the moment they are read, so a node has to be defined earlier in the text than
// the first element using it. EBLOCK and EN share element_ids, and NBLOCK and N share points, so
// an ID repeated across the two forms is caught as well.
struct CdbReadState {
  MeshPointTable points;
  std::unordered_set<std::int64_t> element_ids;
  MeshCells cells;
  // Set when a block reaches its closing -1, so a block without records still counts as mesh data
  // in the last check of parse_cdb_mesh.
  bool nblock_seen = false;
  bool eblock_seen = false;
  std::uint64_t input_command_count = 0;
};

// The label and line number serve the error text alone; the token is trimmed before it is parsed.
Result<std::int64_t> parse_ansys_int(std::string_view text, std::string_view label, std::size_t line) {
  const std::optional<std::int64_t> value = parse_signed_token(trim_unicode_white_space(text));
  if (!value) return ConvertError::invalid("invalid ANSYS " + std::string(label) + at_line(line));
  return *value;
}

// Reads the integer in the first columns of a line. A line shorter than that gives an empty
// result, the same as a field that is no integer, and the callers decide whether this is an error.
std::optional<std::int64_t> parse_ansys_int_columns(std::string_view line, std::size_t columns) {
  if (line.size() < columns) return std::nullopt;
  return parse_signed_token(trim_unicode_white_space(line.substr(0, columns)));
}

// Failure is an empty optional and not an error, which lets read_nblock try a second layout before
// it gives up on a coordinate.
std::optional<double> parse_ansys_real(std::string_view text) {
  return parse_real_token(trim_unicode_white_space(text));
}

// Empty fields are kept so that positions stay meaningful: "EN,3,1,,2" gives five fields, the
// fourth of them empty. The views point into the given line and must not outlive its text.
std::vector<std::string_view> split_trimmed_commas(std::string_view line) {
  std::vector<std::string_view> out;
  for (std::size_t start = 0;;) {
    const std::size_t comma = line.find(',', start);
    out.push_back(trim_unicode_white_space(
        line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start)));
    if (comma == std::string_view::npos) return out;
    start = comma + 1;
  }
}

// Two tests are needed because a bare "-1" is shorter than the ID column and yields no column
// value; the second test accepts it. An empty optional compares unequal to -1, so an unreadable ID
// does not end the block.
bool is_block_end(std::string_view line, std::size_t columns) {
  return parse_ansys_int_columns(line, columns) == -1 || trim_unicode_white_space(line) == "-1";
}

// Starts just after the NBLOCK command and leaves the cursor just after the terminator, where the
// caller's loop resumes. The first line taken here is the format line; it is consumed so that it
// is not read as a node record.
Status read_nblock(CdbReadState& st, MeshLines& lines) {
  std::string_view line;
  if (!lines.next(line)) return ConvertError::invalid("ANSYS NBLOCK format line is missing");
  std::size_t records = 0;
  while (lines.next(line)) {
    const std::size_t number = lines.number();
    if (line.size() > kCdbMaxLineBytes) {
      return ConvertError::limit("ANSYS NBLOCK line " + std::to_string(number) + " exceeds " +
                                 std::to_string(kCdbMaxLineBytes) + " bytes");
    }
    if (is_block_end(line, 8)) {
      st.nblock_seen = true;
      return {};
    }
    const std::optional<std::int64_t> id = parse_ansys_int_columns(line, 8);
    if (!id) return ConvertError::invalid("ANSYS NBLOCK line " + std::to_string(number) + " has no node ID");
    std::optional<double> xyz[3];
    std::vector<std::string_view> tokens;
    bool tokens_split = false;
    for (std::size_t axis = 0; axis < 3; ++axis) {
      // The coordinates sit behind 24 leading columns, each 21 wide, so X starts at offset 24, Y
      // at 45 and Z at 66. X therefore needs a line of at least 45 bytes, and Z one of 87.
      const std::size_t first = 24 + 21 * axis;
      if (line.size() >= first + 21) xyz[axis] = parse_ansys_real(line.substr(first, 21));
      // Fallback for records separated by blanks, where the ID is word 0 and the coordinates
      // follow at once: "       5 1.5 2 0" is too short for the columns and gives 1.5, 2 and 0
      // from words 1 to 3. The line is split at most once, and not at all when the columns can be
      // read.
      if (!xyz[axis]) {
        if (!tokens_split) {
          tokens = split_unicode_words(line);
          tokens_split = true;
        }
        if (tokens.size() > axis + 1) xyz[axis] = parse_ansys_real(tokens[axis + 1]);
      }
    }
    if (!xyz[0] || !xyz[1] || !xyz[2]) {
      return ConvertError::invalid("ANSYS NBLOCK line " + std::to_string(number) + " has incomplete coordinates");
    }
    // The sign has to be settled before the cast to unsigned below, where a negative ID would wrap
    // to a huge key. An ID of -1 in the leading columns has already ended the block.
    if (*id < 0) return ConvertError::invalid("negative ANSYS node ID");
    if (*id == 0) return ConvertError::invalid("ANSYS NBLOCK line " + std::to_string(number) + " has node ID 0");
    // Tested before counting, so record 1000000 is accepted and the next one fails.
    if (records >= kCdbMaxBlockRecords) {
      return ConvertError::limit("ANSYS NBLOCK count exceeds " + std::to_string(kCdbMaxBlockRecords));
    }
    ++records;
    const auto node = static_cast<std::uint64_t>(*id);
    // The third member of MeshPoint stays empty and Z goes fourth, so the order of the
    // initialisers matters. emplace leaves an existing entry alone and reports false, which is how
    // a duplicate is found.
    if (!st.points.emplace(node, MeshPoint{*xyz[0], *xyz[1], std::nullopt, *xyz[2]}).second) {
      return ConvertError::invalid("duplicate ANSYS node ID " + std::to_string(node));
    }
  }
  // Running out of lines means the block was cut off; the nodes read so far are not accepted as a
  // mesh.
  return ConvertError::invalid("ANSYS NBLOCK is missing its -1 terminator");
}

// Takes one element per line from fields nine columns wide, in one of two layouts, and looks its
// nodes up in the points read so far. Like read_nblock, it leaves the cursor after the terminator.
Status read_eblock(CdbReadState& st, MeshLines& lines) {
  std::string_view line;
  if (!lines.next(line)) return ConvertError::invalid("ANSYS EBLOCK format line is missing");
  const bool compact = contains_ascii_ci(trim_unicode_white_space(line), "COMPACT");
  std::size_t records = 0;
  std::vector<std::int64_t> values;
  while (lines.next(line)) {
    const std::size_t number = lines.number();
    if (line.size() > kCdbMaxLineBytes) {
      return ConvertError::limit("ANSYS EBLOCK line " + std::to_string(number) + " exceeds " +
                                 std::to_string(kCdbMaxLineBytes) + " bytes");
    }
    if (is_block_end(line, 9)) {
      if (records > kCdbMaxBlockRecords) {
        return ConvertError::limit("ANSYS EBLOCK count exceeds " + std::to_string(kCdbMaxBlockRecords));
      }
      st.eblock_seen = true;
      return {};
    }
    ++records;
    values.clear();
    // Blank fields are dropped, so the indices used below count values and not columns. The last
    // field may be narrower than nine, since substr stops at the end of the line.
    for (std::size_t at = 0; at < line.size() && values.size() < kCdbMaxRecordValues; at += 9) {
      const std::string_view field = trim_unicode_white_space(line.substr(at, 9));
      if (field.empty()) continue;
      const std::optional<std::int64_t> value = parse_signed_token(field);
      if (!value) return ConvertError::invalid("invalid ANSYS integer field `" + std::string(field) + "`");
      values.push_back(*value);
    }
    if (values.empty()) {
      return ConvertError::invalid("ANSYS EBLOCK line " + std::to_string(number) + " has invalid fields");
    }
    // Short layout: the element ID comes first and the rest are nodes, so 12 1 2 3 is element 12
    // on nodes 1, 2 and 3. The empty check above must come first, as both values[0] and subspan(1)
    // need a value. The span views values and is valid until the next clear.
    std::int64_t element = values[0];
    std::span<const std::int64_t> nodes = std::span<const std::int64_t>(values).subspan(1);
    // Long layout: value 8 is the node count, value 10 the element ID, and nodes start at value
    // 11. With 1 1 1 1 0 0 0 0 4 0 7 1 2 3 4, the element is 7 on nodes 1 to 4. Values beyond the
    // count are cut off. The test for a positive count also makes the unsigned cast below sound.
    if (!compact && values.size() >= 12 && values[8] > 0) {
      element = values[10];
      nodes = std::span<const std::int64_t>(values).subspan(11);
      if (nodes.size() > static_cast<std::uint64_t>(values[8]))
        nodes = nodes.first(static_cast<std::size_t>(values[8]));
    }
    MeshCell cell;
    // Zero and negative entries are left out as not naming a node, so the minimum of two below is
    // applied to what remains.
    for (const std::int64_t node : nodes) {
      if (node > 0) cell.node_ids.push_back(static_cast<std::uint64_t>(node));
    }
    if (element < 1 || nodes.size() < 2 || cell.node_ids.size() < 2) {
      return ConvertError::invalid("ANSYS EBLOCK line " + std::to_string(number) + " has incomplete connectivity");
    }
    for (const std::uint64_t node : cell.node_ids) {
      if (!st.points.contains(node)) {
        return ConvertError::invalid("ANSYS element " + std::to_string(element) + " references an unknown node");
      }
    }
    if (!st.element_ids.insert(element).second) {
      return ConvertError::invalid("duplicate ANSYS element ID " + std::to_string(element));
    }
    st.cells.push_back(std::move(cell));
  }
  return ConvertError::invalid("ANSYS EBLOCK is missing its -1 terminator");
}

// Handles "N,5,1.0,2.0,0", where field 0 is the command itself. A line with fewer than five fields
// is passed over without an error.
Status read_node_command(CdbReadState& st, std::string_view line, std::size_t number) {
  const std::vector<std::string_view> fields = split_trimmed_commas(line);
  if (fields.size() < 5) return {};
  LQ_ASSIGN_OR_RETURN(const std::int64_t id, parse_ansys_int(fields[1], "node ID", number));
  double xyz[3];
  static constexpr const char* kAxes[3] = {"X", "Y", "Z"};
  for (std::size_t axis = 0; axis < 3; ++axis) {
    const std::optional<double> value = parse_ansys_real(fields[2 + axis]);
    if (!value) return ConvertError::invalid("invalid ANSYS " + std::string(kAxes[axis]) + at_line(number));
    xyz[axis] = *value;
  }
  if (id < 0) return ConvertError::invalid("negative ANSYS node ID");
  if (st.points.size() >= kCdbMaxNodes) {
    return ConvertError::limit("ANSYS node count exceeds " + std::to_string(kCdbMaxNodes));
  }
  if (!st.points.emplace(static_cast<std::uint64_t>(id), MeshPoint{xyz[0], xyz[1], std::nullopt, xyz[2]}).second) {
    return ConvertError::invalid("duplicate ANSYS node ID " + std::to_string(id));
  }
  return {};
}

// Handles "EN,3,1,2", with the element ID in field 1 and nodes from field 2 on. Empty and
// non-positive node fields are skipped, so "EN,3,1,2,,0" yields the same element.
Status read_element_command(CdbReadState& st, std::string_view line, std::size_t number) {
  const std::vector<std::string_view> fields = split_trimmed_commas(line);
  if (fields.size() < 3) return {};
  LQ_ASSIGN_OR_RETURN(const std::int64_t element, parse_ansys_int(fields[1], "element ID", number));
  MeshCell cell;
  for (std::size_t i = 2; i < fields.size(); ++i) {
    if (fields[i].empty()) continue;
    LQ_ASSIGN_OR_RETURN(const std::int64_t node, parse_ansys_int(fields[i], "element node ID", number));
    if (node > 0) cell.node_ids.push_back(static_cast<std::uint64_t>(node));
  }
  if (element < 0) return ConvertError::invalid("negative ANSYS element ID");
  if (st.cells.size() >= kCdbMaxCells) {
    return ConvertError::limit("ANSYS element count exceeds " + std::to_string(kCdbMaxCells));
  }
  if (st.element_ids.contains(element)) {
    return ConvertError::invalid("duplicate ANSYS element ID " + std::to_string(element));
  }
  // Needs at least two nodes, then stops at the first one not found in points. The ID is recorded
  // after this test, together with the cell.
  bool known = cell.node_ids.size() >= 2 && !st.points.empty();
  for (std::size_t i = 0; known && i < cell.node_ids.size(); ++i) known = st.points.contains(cell.node_ids[i]);
  if (!known) {
    return ConvertError::invalid("ANSYS element " + std::to_string(element) +
                                 " references an unknown or incomplete node");
  }
  st.element_ids.insert(element);
  st.cells.push_back(std::move(cell));
  return {};
}

}  // namespace

// Walks the lines once and picks a reader by command prefix, ignoring case. Block readers advance
// the same cursor, so their records do not come back through this loop, while N and EN are handled
// from the current line alone.
Result<Mesh> parse_cdb_mesh(std::string_view text) {
  if (MeshLines::count(text) > kCdbMaxLines) {
    return ConvertError::limit("ANSYS CDB input exceeds " + std::to_string(kCdbMaxLines) + " lines");
  }
  CdbReadState st;
  MeshLines lines(text);
  std::string_view line;
  while (lines.next(line)) {
    const std::size_t number = lines.number();
    if (line.size() > kCdbMaxLineBytes) {
      return ConvertError::limit("ANSYS CDB line " + std::to_string(number) + " exceeds " +
                                 std::to_string(kCdbMaxLineBytes) + " bytes");
    }
    const std::string_view trimmed = trim_unicode_white_space(line);
    if (trimmed.empty() || trimmed.front() == '!') continue;
    if (starts_with_ascii_ci(trimmed, "NBLOCK")) {
      LQ_TRY(read_nblock(st, lines));
    } else if (starts_with_ascii_ci(trimmed, "EBLOCK")) {
      LQ_TRY(read_eblock(st, lines));
    } else if (starts_with_ascii_ci(trimmed, "N,")) {
      LQ_TRY(read_node_command(st, trimmed, number));
    } else if (starts_with_ascii_ci(trimmed, "EN,")) {
      LQ_TRY(read_element_command(st, trimmed, number));
    } else if (starts_with_ascii_ci(trimmed, "/INPUT") || starts_with_ascii_ci(trimmed, "CDREAD")) {
      ++st.input_command_count;
    }
  }
  // Nodes given by N commands are enough to pass, even without any block.
  if (!st.nblock_seen && !st.eblock_seen && st.points.empty()) {
    return ConvertError::invalid("ANSYS CDB input contains no NBLOCK/EBLOCK or N/EN mesh data");
  }
  Mesh mesh;
  if (st.input_command_count > 0) {
    mesh.warnings.push_back(std::to_string(st.input_command_count) +
                            " APDL input command(s) were ignored; no command or include was executed");
  }
  mesh.warnings.emplace_back(
      "Only ANSYS NBLOCK/EBLOCK (and basic N/EN) mesh data are rendered; loads, materials, components and solver "
      "settings remain inert");
  mesh.cells = std::move(st.cells);
  mesh.name = "ANSYS CDB mesh";
  mesh.points = std::move(st.points);
  return mesh;
}

// The bytes are checked as text before they are parsed, and they stay alive in this function while
// the parser works on views of them.
ConvertResult convert_cdb(InputFile& input, const ConvertOptions& options, DirectoryPageSink& sink) {
  const std::uint64_t limit = options.max_input_bytes;
  LQ_ASSIGN_OR_RETURN(
      const std::vector<std::uint8_t> bytes,
      read_mesh_input(input, limit, "ANSYS CDB input exceeds maximum limit of " + std::to_string(limit)));
  LQ_TRY(check_mesh_text(bytes, "ANSYS CDB input must be UTF-8/ASCII: ", false));
  LQ_ASSIGN_OR_RETURN(Mesh mesh, parse_cdb_mesh(mesh_text(bytes)));
  return render_mesh(std::move(mesh), sink);
}

}  // namespace lq
