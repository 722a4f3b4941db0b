// EnSight Gold ASCII geometry: the header with its id modes, the optional extents, and per
// unstructured part its coordinates and element blocks of the seven fixed types. Node ids
// of the file never become mesh ids: nodes are numbered across the file in order.
#include <array>
#include <cmath>
#include <unordered_set>

#include "base/ascii.hpp"
#include "base/text_numbers.hpp"
#include "base/text_utf8.hpp"
#include "simulation/ensight_geometry.hpp"
#include "simulation/mesh2_entries.hpp"
#include "simulation/mesh_frame.hpp"
#include "simulation/sim_numbers.hpp"

namespace lq {

namespace {

// Coordinates are limited per part and elements per block, while parts, references and cells are
// limited over the whole file, so many small blocks still add up to a bounded mesh.
constexpr std::size_t kEnsightMaxLines = 5000000;
constexpr std::size_t kEnsightMaxLineBytes = 1048576;
constexpr std::size_t kEnsightMaxParts = 100000;
constexpr std::uint64_t kEnsightMaxCoordinates = 1000000;
constexpr std::uint64_t kEnsightMaxElements = 1000000;
constexpr std::uint64_t kEnsightMaxReferences = 8000000;
constexpr std::size_t kEnsightMaxCells = 1000000;

struct EnsightElementType {
  std::string_view keyword;
  std::uint64_t nodes;
};

// A keyword is matched as the whole lowercased line, so the entries here must be lowercase. The
// largest node count, 8, times the largest element count keeps the references of one block at
// 8000000 or less.
constexpr std::array<EnsightElementType, 7> kEnsightElements{{
    {"bar2", 2},
    {"tria3", 3},
    {"quad4", 4},
    {"tetra4", 4},
    {"pyramid5", 5},
    {"penta6", 6},
    {"hexa8", 8},
}};

// The text of a line before its first "#", trimmed.
std::string_view ensight_content(std::string_view line) {
  // Without a "#", find returns npos and substr keeps the whole line. A line holding just a
  // comment becomes empty, which the cursor treats as blank.
  return trim_unicode_white_space(line.substr(0, line.find('#')));
}

std::string ensight_message(std::string_view label, std::string_view tail) {
  return "EnSight " + std::string(label) + std::string(tail);
}

// A position in the line list, shared by all the readers below: each one starts where the last
// stopped, so they must be called in file order. The lines are a view, and the list they come from
// must outlive the cursor.
struct EnsightCursor {
  std::span<const std::string_view> lines;
  std::size_t next = 0;

  // The index of the next content line, moving past it; nothing at the end.
  std::optional<std::size_t> take_content() {
    while (next < lines.size()) {
      // The step past the line comes before the test, so blank and comment lines are used up
      // together with the content line that follows them.
      const std::size_t at = next++;
      if (!ensight_content(lines[at]).empty()) return at;
    }
    return std::nullopt;
  }
  // The index of the next content line without moving past it.
  std::optional<std::size_t> peek_content() const {
    for (std::size_t at = next; at < lines.size(); ++at) {
      if (!ensight_content(lines[at]).empty()) return at;
    }
    return std::nullopt;
  }
};

// Takes one content line and parses its first word; further words on that line are ignored. Range
// checks are left to the caller.
Result<std::uint64_t> read_ensight_count(EnsightCursor& c, std::string_view label) {
  const std::optional<std::size_t> at = c.take_content();
  if (!at) return ConvertError::invalid(ensight_message(label, " is missing"));
  const std::vector<std::string_view> tokens = split_unicode_words(ensight_content(c.lines[*at]));
  if (tokens.empty()) return ConvertError::invalid(ensight_message(label, " is empty"));
  const std::optional<std::uint64_t> value = parse_count_token(tokens.front());
  if (!value) {
    return ConvertError::invalid(ensight_message(label, " " + std::string(tokens.front()) + " is not an integer"));
  }
  return *value;
}

// Reads n numbers laid out over any number of lines. The list must end at a line end: with n = 3,
// the lines "1 2" and "3 4" fail on the 4. Space for n values is reserved before the first is
// read, so callers must bound n first.
Status read_ensight_values(EnsightCursor& c, std::uint64_t n, std::string_view label, std::vector<double>& out) {
  out.clear();
  out.reserve(n);
  while (out.size() < n) {
    const std::optional<std::size_t> at = c.take_content();
    if (!at) return ConvertError::invalid(ensight_message(label, " is missing"));
    for (const std::string_view token : split_unicode_words(ensight_content(c.lines[*at]))) {
      const std::optional<double> value = parse_real_token(token);
      if (!value) {
        return ConvertError::invalid(ensight_message(label, " token " + std::string(token) + " is not numeric"));
      }
      if (!std::isfinite(*value)) return ConvertError::invalid(ensight_message(label, " contains a non-finite value"));
      out.push_back(*value);
      if (out.size() > n) return ConvertError::invalid(ensight_message(label, " contains more values than declared"));
    }
  }
  return {};
}

// Reads through the real-number reader, so an id may be written as "3.0", and then refuses
// negative and fractional values.
Status read_ensight_indices(EnsightCursor& c, std::uint64_t n, std::string_view label, std::vector<double>& out) {
  LQ_TRY(read_ensight_values(c, n, label, out));
  for (const double v : out) {
    if (!(v >= 0) || v > 18446744073709551616.0 || std::floor(v) != v) {
      return ConvertError::invalid(ensight_message(label, " contains invalid integer " + format_shortest_decimal(v)));
    }
  }
  return {};
}

// Returns the line as it stands, with outer spaces and any "#" tail, so a caller that compares it
// has to trim it first.
Result<std::string_view> read_ensight_line(EnsightCursor& c, std::string_view label) {
  const std::optional<std::size_t> at = c.take_content();
  if (!at) return ConvertError::invalid(ensight_message(label, " is missing"));
  return c.lines[*at];
}

// Reads one part from its "part" line on; the cursor ends before the next "part" line or
// at the end.
Status read_ensight_part(EnsightCursor& c, bool node_ids_given, bool element_ids_given, Mesh& mesh,
                         std::uint64_t& references) {
  // The id is used in messages and the warning below, never to number nodes, so two parts with the
  // same id do not clash.
  LQ_ASSIGN_OR_RETURN(const std::uint64_t part_id, read_ensight_count(c, "part id"));
  const std::string part_text = std::to_string(part_id);
  if (part_id == 0) mesh.warnings.emplace_back("EnSight part id 0 was normalized through local node IDs");
  // The description is free text and is dropped, but it must be passed here or it would be taken
  // for the coordinates keyword.
  LQ_TRY(read_ensight_line(c, "part description"));
  LQ_ASSIGN_OR_RETURN(const std::string_view keyword_line, read_ensight_line(c, "coordinates keyword"));
  if (!equals_ascii_ci(trim_unicode_white_space(keyword_line), "coordinates")) {
    return ConvertError::invalid("EnSight part " + part_text + " is missing coordinates section");
  }
  LQ_ASSIGN_OR_RETURN(const std::uint64_t n, read_ensight_count(c, "coordinate count"));
  if (n < 1 || n > kEnsightMaxCoordinates) {
    return ConvertError::limit("EnSight part " + part_text + " coordinate count " + std::to_string(n) + " is invalid");
  }
  std::vector<double> ids;
  // Listed ids stand before the x values, so they must be read to bring the cursor there.
  // Afterwards they are just checked for duplicates.
  if (node_ids_given) LQ_TRY(read_ensight_indices(c, n, "node ids", ids));
  std::vector<double> xs, ys, zs;
  // Coordinates come as three lists, all x, then all y, then all z, not as one triple per node.
  LQ_TRY(read_ensight_values(c, n, "x coordinates", xs));
  LQ_TRY(read_ensight_values(c, n, "y coordinates", ys));
  LQ_TRY(read_ensight_values(c, n, "z coordinates", zs));
  // Taken before this part adds its nodes, so it is the number of nodes in earlier parts. After a
  // first part of 4 nodes the offset is 4, and node 1 of the second part gets mesh id 5.
  const std::uint64_t offset = mesh.points.size();
  if (node_ids_given) {
    std::unordered_set<double> seen;
    seen.reserve(n);
    for (const double id : ids) {
      if (!seen.insert(id).second) {
        return ConvertError::invalid("EnSight part " + part_text + " contains duplicate node id " +
                                     format_shortest_decimal(id));
      }
    }
  }
  mesh.points.reserve(offset + n);
  for (std::uint64_t j = 0; j < n; ++j) {
    mesh.points.emplace(offset + j + 1, MeshPoint{xs[j], ys[j], std::nullopt});
  }

  // Reused by every block of the part: each read clears it, so element ids are overwritten by the
  // connectivity that follows.
  std::vector<double> values;
  for (;;) {
    // Peeking leaves a "part" line in place for the caller's loop, which expects to take it
    // itself. Any other line is consumed below as an element keyword.
    const std::optional<std::size_t> at = c.peek_content();
    if (!at) return {};
    const std::string_view text = ensight_content(c.lines[*at]);
    if (equals_ascii_ci(text, "part")) return {};
    c.next = *at + 1;
    const std::string keyword = ascii_lower(text);
    const EnsightElementType* type = nullptr;
    for (const EnsightElementType& t : kEnsightElements) {
      if (t.keyword == keyword) type = &t;
    }
    if (type == nullptr) return ConvertError::unsupported("EnSight element type " + keyword + " is unsupported");
    LQ_ASSIGN_OR_RETURN(const std::uint64_t m, read_ensight_count(c, "element count"));
    if (m < 1 || m > kEnsightMaxElements) {
      return ConvertError::limit("EnSight " + keyword + " element count " + std::to_string(m) + " is invalid");
    }
    if (element_ids_given) LQ_TRY(read_ensight_indices(c, m, "element ids", values));
    // Added up over all parts and checked before the connectivity is read, because that read
    // reserves space for the whole block at once.
    references += type->nodes * m;
    if (references > kEnsightMaxReferences) {
      return ConvertError::limit("EnSight connectivity exceeds " + std::to_string(kEnsightMaxReferences) +
                                 " references");
    }
    // The block is read as one flat list, so line breaks need not fall between elements. In a
    // quad4 block, corner 2 of element 1 (both from 0) is values[1 * 4 + 2], the seventh number.
    LQ_TRY(read_ensight_indices(c, type->nodes * m, "connectivity", values));
    for (std::uint64_t e = 0; e < m; ++e) {
      MeshCell cell;
      cell.node_ids.reserve(type->nodes);
      for (std::uint64_t k = 0; k < type->nodes; ++k) {
        const double local = values[e * type->nodes + k];
        // Connectivity names nodes by their position in this part, 1 to n, even when the file
        // lists node ids.
        if (local < 1 || local > static_cast<double>(n)) {
          return ConvertError::invalid("EnSight " + keyword + " references unknown node " +
                                       format_shortest_decimal(local));
        }
        // Matches the numbering of the points above: with offset 4, local node 3 becomes mesh id
        // 7.
        cell.node_ids.push_back(offset + static_cast<std::uint64_t>(local));
      }
      mesh.cells.push_back(std::move(cell));
      if (mesh.cells.size() > kEnsightMaxCells) {
        return ConvertError::limit("EnSight geometry exceeds " + std::to_string(kEnsightMaxCells) + " cells");
      }
    }
  }
}

}  // namespace

// Finds the two id modes, skips the extents, then reads parts until the lines run out. The modes
// must be known first, since they decide which lists each part contains.
Result<Mesh> parse_ensight_geometry(std::string_view text) {
  // Counted before the lines are collected, so that the list below cannot grow past the limit.
  if (MeshLines::count(text) > kEnsightMaxLines) {
    return ConvertError::limit("EnSight geometry exceeds " + std::to_string(kEnsightMaxLines) + " lines");
  }
  // These are views into the text, which must stay alive until parsing ends; the mesh name is a
  // copy.
  std::vector<std::string_view> lines;
  {
    MeshLines cut(text);
    std::string_view line;
    while (cut.next(line)) lines.push_back(line);
  }
  for (const std::string_view line : lines) {
    if (line.size() > kEnsightMaxLineBytes) {
      return ConvertError::limit("EnSight geometry line exceeds " + std::to_string(kEnsightMaxLineBytes) + " bytes");
    }
  }
  if (lines.size() < 5) return ConvertError::invalid("EnSight geometry header is truncated");
  Mesh mesh;
  mesh.name = std::string(trim_unicode_white_space(lines[0]));

  std::optional<std::size_t> node_line;
  // The mode line is searched for among the first 16 lines, blank ones included, so the
  // description lines before it may vary in number.
  for (std::size_t i = 0; i < lines.size() && i < 16; ++i) {
    if (ascii_lower(ensight_content(lines[i])).starts_with("node id")) {
      node_line = i;
      break;
    }
  }
  if (!node_line) return ConvertError::invalid("EnSight geometry node id mode is missing");
  const bool node_ids_given = ascii_lower(ensight_content(lines[*node_line])).find("given") != std::string::npos;
  EnsightCursor c{lines, *node_line + 1};
  const std::optional<std::size_t> element_line = c.take_content();
  if (!element_line) return ConvertError::invalid("EnSight geometry element id mode is missing");
  const std::string element_mode = ascii_lower(ensight_content(lines[*element_line]));
  if (!element_mode.starts_with("element") || element_mode.find("id") == std::string::npos) {
    return ConvertError::invalid("EnSight geometry header is missing element id mode");
  }
  const bool element_ids_given = element_mode.find("given") != std::string::npos;
  // The extents are optional. Their six values are checked and dropped, but must be passed, or the
  // loop below would meet them where it expects "part".
  if (c.next < lines.size() && equals_ascii_ci(ensight_content(lines[c.next]), "extents")) {
    ++c.next;
    std::vector<double> extents;
    LQ_TRY(read_ensight_values(c, 6, "extents", extents));
  }

  std::size_t parts = 0;
  std::uint64_t references = 0;
  // Each round starts on a "part" line, because read_ensight_part stops just before the next one
  // or at the end.
  while (const std::optional<std::size_t> at = c.take_content()) {
    if (!equals_ascii_ci(ensight_content(lines[*at]), "part")) {
      return ConvertError::invalid("EnSight geometry expected 'part' at line " + std::to_string(*at + 1));
    }
    if (parts >= kEnsightMaxParts) {
      return ConvertError::limit("EnSight geometry exceeds " + std::to_string(kEnsightMaxParts) + " parts");
    }
    ++parts;
    LQ_TRY(read_ensight_part(c, node_ids_given, element_ids_given, mesh, references));
  }
  // Tested over the whole file: a part with coordinates and no elements is accepted as long as
  // another part has cells.
  if (mesh.points.empty() || mesh.cells.empty()) {
    return ConvertError::invalid("EnSight geometry contains no renderable cells");
  }
  return mesh;
}

// Draws a geometry file given directly; the mesh keeps the file's first line as its name. The
// bytes must outlive the parse, which works on views of them.
ConvertResult convert_ensight_geometry(InputFile& input, const ConvertOptions& options, DirectoryPageSink& sink) {
  const std::uint64_t limit = options.max_input_bytes;
  LQ_ASSIGN_OR_RETURN(
      const std::vector<std::uint8_t> bytes,
      read_mesh_input(input, limit, "EnSight geometry exceeds maximum limit of " + std::to_string(limit)));
  LQ_TRY(check_mesh_text(bytes, "EnSight ASCII geometry is not UTF-8: ", false));
  LQ_ASSIGN_OR_RETURN(Mesh mesh, parse_ensight_geometry(mesh_text(bytes)));
  return render_mesh(std::move(mesh), sink);
}

}  // namespace lq
