// Binary MSH files of versions 2.2, 4.0 and 4.1: the probe, the $MeshFormat header with its
// byte-order marker, the section walk with each version's rules, and the assembly of the
// collected elements and views into the mesh.
#include <bit>
#include <string>

#include "base/text_numbers.hpp"
#include "base/text_utf8.hpp"
#include "simulation/gmsh_binary.hpp"

namespace lq {

namespace {

// Turns a whole binary file into a mesh. A public reader picks the version; the header step then
// sets the cursor's byte swap and size_t width, on which later numeric reads depend. The walk
// reads one marker line at a time and hands the cursor to the reader for that section, gathering
// points, elements and views in one state object. Once the sections the version requires are known
// to be present, the elements become cells, either by taking over their corner storage or by
// appending block by block, and the views are applied last.
enum class MshBinaryVersion { V22, V40, V41 };

// Lives for one reading attempt. The flags record which sections have been met and enforce their
// order; the other members collect what the section readers produce. The connectivity total is
// handed only to the 4.x element readers.
struct MshWalkState {
  bool entities = false;
  bool nodes = false;
  bool elements = false;
  bool node_view_taken = false;
  bool element_view_taken = false;
  GmshScalarViews views;
  GmshPointMap points;
  GmshElementList elements_read;
  std::uint64_t connectivity_total = 0;
};

// Gives a view of the same memory, valid only as long as the bytes are.
std::string_view as_chars(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::string shortest(double v) { return format_shortest_decimal(v); }

// Version, file type and data size of the header line, with the line's own messages.
Status read_msh_header(GmshBinaryCursor& cursor, MshBinaryVersion version, std::uint64_t size_t_width) {
  Result<std::string> marker = read_gmsh_text_line(cursor, "mesh format marker");
  if (!marker) return std::move(marker).error();
  if (trim_unicode_white_space(*marker) != "$MeshFormat") {
    return ConvertError::invalid("binary Gmsh file is missing $MeshFormat");
  }
  Result<std::string> header = read_gmsh_text_line(cursor, "mesh format header");
  if (!header) return std::move(header).error();
  const std::vector<std::string_view> tokens = split_number_list(*header);
  // A missing token becomes an empty optional, so it gets the same message as an unreadable one. A
  // header of "4.1 1" therefore fails on the data size.
  const std::optional<double> v = tokens.empty() ? std::nullopt : parse_f64_text(std::string(tokens[0]));
  if (!v) return ConvertError::invalid("invalid Gmsh MSH version");
  const std::optional<std::uint64_t> type = tokens.size() < 2 ? std::nullopt : parse_u64_text(std::string(tokens[1]));
  if (!type || *type > 255) return ConvertError::invalid("invalid Gmsh file type");
  const std::optional<std::uint64_t> size = tokens.size() < 3 ? std::nullopt : parse_u64_text(std::string(tokens[2]));
  if (!size) return ConvertError::invalid("invalid Gmsh data size");
  switch (version) {
    case MshBinaryVersion::V22:
      if (*v != 2.2 || *type != 1) {
        return ConvertError::unsupported("binary Gmsh MSH version " + shortest(*v) +
                                         " is unsupported; use binary MSH 2.2 or ASCII MSH 2.x/4.0/4.1");
      }
      if (*size != 8) {
        return ConvertError::unsupported("binary Gmsh MSH data size " + std::to_string(*size) +
                                         " is unsupported; 8-byte doubles are required");
      }
      // The size in a 2.2 header is that of its doubles, so the size_t width is fixed here instead
      // of taken from the header.
      cursor.size_t_width = 4;
      break;
    case MshBinaryVersion::V40:
      // The half-open range also admits versions such as 4.05, while 4.1 belongs to the next case.
      if (!(*v >= 4.0 && *v < 4.1) || *type != 1 || *size != 8) {
        return ConvertError::invalid("invalid binary Gmsh MSH 4.0 format header");
      }
      // The header cannot settle this width, so the caller's choice is used, and the caller may
      // try more than one.
      cursor.size_t_width = size_t_width;
      break;
    case MshBinaryVersion::V41:
      if (!(*v >= 4.1 && *v < 4.2) || *type != 1) {
        return ConvertError::unsupported("binary Gmsh MSH version " + shortest(*v) +
                                         " is unsupported; use binary MSH 2.2 or 4.1");
      }
      // In 4.1 this field gives the width of size_t, so both 4 and 8 are valid and the value goes
      // straight into the cursor.
      if (*size != 4 && *size != 8) {
        return ConvertError::unsupported("binary Gmsh MSH 4.1 size_t width " + std::to_string(*size) +
                                         " is unsupported");
      }
      cursor.size_t_width = *size;
      break;
  }
  // The marker starts right after the header's line feed, so no blank line may be skipped before
  // it.
  Result<std::array<std::uint8_t, 4>> order = read_gmsh_byte_order_marker(cursor);
  const std::array<std::uint8_t, 4> little{1, 0, 0, 0}, big{0, 0, 0, 1};
  if (!order || (*order != little && *order != big)) {
    return ConvertError::invalid("binary Gmsh byte-order marker is invalid");
  }
  const bool file_little = *order == little;
  // Swapping is needed exactly when file and machine differ. A big-endian file on a little-endian
  // machine gives false != true, hence a swap; equal orders give none.
  cursor.swap = file_little != (std::endian::native == std::endian::little);
  // The line break after the four marker bytes reads as an empty line, which the non-blank reader
  // passes over.
  Result<std::string> end = next_gmsh_nonblank_line(cursor, "mesh format end marker");
  if (!end) return std::move(end).error();
  if (trim_unicode_white_space(*end) != "$EndMeshFormat") {
    return ConvertError::invalid("expected Gmsh $EndMeshFormat, found '" + *end + "'");
  }
  return {};
}

// Bytes that are not valid UTF-8 count as content, so the walk continues and the text reader
// reports them instead of the file ending quietly.
bool only_white_space_left(const GmshBinaryCursor& cursor) {
  const std::string_view rest = as_chars(cursor.data.subspan(std::min(cursor.pos, cursor.data.size())));
  return trim_unicode_white_space(rest).empty() && is_valid_utf8(rest);
}

// Expects one of the two data markers; whatever is not "$NodeData" is handled as element data.
Status read_data_section(GmshBinaryCursor& cursor, std::string_view line, MshWalkState& state) {
  const bool node_data = line == "$NodeData";
  bool& taken = node_data ? state.node_view_taken : state.element_view_taken;
  if (Status s = read_gmsh_binary_data_section(cursor, line, node_data, !taken, state.views); !s) return s;
  // Set after any successful read, so a first view that was skipped for its component count uses
  // up the place too.
  taken = true;
  return {};
}

// Expects the trimmed marker line, with the cursor on the byte after it. The exact names are
// compared first and the prefix tests come last, so a new section name must be added above those.
Status walk_section(GmshBinaryCursor& cursor, const std::string& line, MshBinaryVersion version, MshWalkState& state) {
  const bool v22 = version == MshBinaryVersion::V22, v40 = version == MshBinaryVersion::V40;
  if (line == "$Entities") {
    if (v22) return skip_gmsh_section(cursor, line);
    if (v40) {
      // With the flags set as sections are met, this refuses both a second $Entities and one that
      // comes after $Nodes.
      if (state.entities || state.nodes) {
        return ConvertError::invalid("binary Gmsh MSH 4.0 $Entities must appear once before $Nodes");
      }
      state.entities = true;
      return skip_gmsh_msh40_binary_entities(cursor);
    }
    state.entities = true;
    return skip_gmsh_msh41_binary_entities(cursor);
  }
  if (line == "$Nodes") {
    if (v40) {
      // Version 4.0 needs the entities first; the other versions only refuse a second $Nodes.
      if (!state.entities || state.nodes || state.elements) {
        return ConvertError::invalid("binary Gmsh MSH 4.0 requires one $Entities section before $Nodes");
      }
    } else if (state.nodes) {
      return ConvertError::invalid("binary Gmsh file contains multiple $Nodes sections");
    }
    state.nodes = true;
    if (v22) return read_gmsh_binary_nodes(cursor, state.points);
    return v40 ? read_gmsh_msh40_binary_nodes(cursor, state.points)
               : read_gmsh_msh41_binary_nodes(cursor, state.points);
  }
  if (line == "$Elements") {
    // The element readers are given the collected points, so the nodes have to be complete before
    // this section.
    if (!state.nodes || state.elements) {
      return ConvertError::invalid("binary Gmsh $Elements must follow exactly one $Nodes section");
    }
    state.elements = true;
    if (v22) return read_gmsh_binary_elements(cursor, state.points, state.elements_read);
    return v40 ? read_gmsh_msh40_binary_elements(cursor, state.points, state.elements_read, state.connectivity_total)
               : read_gmsh_msh41_binary_elements(cursor, state.points, state.elements_read, state.connectivity_total);
  }
  if (line == "$NodeData" || line == "$ElementData") {
    // Version 2.2 may place data before the elements: element values are kept by tag and matched
    // only when the cells are built.
    if (!v22 && !state.elements)
      return ConvertError::invalid("binary Gmsh data sections must follow the mesh sections");
    return read_data_section(cursor, line, state);
  }
  if (line == "$ElementNodeData") {
    if (v40) return ConvertError::unsupported("binary Gmsh MSH 4.0 ElementNodeData is not supported");
    if (!v22 && !state.elements)
      return ConvertError::invalid("binary Gmsh data sections must follow the mesh sections");
    return read_gmsh_binary_element_node_data(cursor, state.views);
  }
  if (line == "$Comments" || line == "$PhysicalNames" || line == "$InterpolationScheme") {
    return skip_gmsh_section(cursor, line);
  }
  if (line == "$Periodic" || line == "$GhostElements" || line == "$Parametrizations" ||
      line == "$PartitionedEntities") {
    if (v22) return skip_gmsh_section(cursor, line);
    // The result is dereferenced at once, so the called function must have an answer for each of
    // the four names listed here.
    if (!v40) return *skip_gmsh_msh41_binary_extra_section(cursor, line);
    return ConvertError::unsupported("binary Gmsh section '" + line + "' is not supported");
  }
  // Must precede the general "$" test, or a 2.2 file with a stray "$EndFoo" would have it skipped
  // as the start of a section.
  if (line.starts_with("$End")) {
    return ConvertError::invalid("binary Gmsh file has an unmatched section terminator '" + line + "'");
  }
  if (line.starts_with("$")) {
    // Version 2.2 skips an unknown section as text up to its end marker. The 4.x versions refuse
    // it.
    if (v22) return skip_gmsh_section(cursor, line);
    return ConvertError::unsupported("unknown binary Gmsh section '" + line + "' is not supported");
  }
  return ConvertError::invalid("unexpected text outside a binary Gmsh section: '" + line + "'");
}

// Starts from a new cursor and an empty state on each call, so an attempt that failed cannot
// affect the next. The width argument matters only for version 4.0.
Result<Mesh> read_binary_msh(std::span<const std::uint8_t> content, MshBinaryVersion version,
                             std::uint64_t size_t_width) {
  GmshBinaryCursor cursor{content};
  if (Status s = read_msh_header(cursor, version, size_t_width); !s) return std::move(s).error();
  MshWalkState state;
  // The walk ends at the end of the content, or where only white space is left.
  while (cursor.pos < content.size() && !only_white_space_left(cursor)) {
    // Each pass consumes at least the marker line, so the loop is bound to finish.
    Result<std::string> line = next_gmsh_nonblank_line(cursor, "section marker");
    if (!line) return std::move(line).error();
    const std::string trimmed(trim_unicode_white_space(*line));
    if (Status s = walk_section(cursor, trimmed, version, state); !s) return std::move(s).error();
  }
  // Order was enforced during the walk; what remains is to catch sections that never came.
  switch (version) {
    case MshBinaryVersion::V22:
      if (!state.nodes || !state.elements) {
        return ConvertError::invalid("binary Gmsh file must contain $Nodes and $Elements sections");
      }
      break;
    case MshBinaryVersion::V40:
      if (!state.entities || !state.nodes || !state.elements) {
        return ConvertError::invalid("binary Gmsh MSH 4.0 must contain $Entities, $Nodes and $Elements sections");
      }
      break;
    case MshBinaryVersion::V41:
      if (!state.nodes || !state.elements) {
        return ConvertError::invalid("binary Gmsh MSH 4.1 must contain $Nodes and $Elements sections");
      }
      break;
  }
  Mesh mesh;
  mesh.points = std::move(state.points);
  // The element values are read here, so this has to happen before the views are moved away at the
  // end. Moving the list selects the overload that can reuse its corner storage.
  Result<MeshCells> cells = gmsh_elements_to_cells(std::move(state.elements_read), state.views.element_scalars);
  if (!cells) return std::move(cells).error();
  mesh.cells = std::move(*cells);
  mesh.name = version == MshBinaryVersion::V22   ? "Gmsh MSH 2.2 Binary FEA Mesh"
              : version == MshBinaryVersion::V40 ? "Gmsh MSH 4.0 Binary FEA Mesh"
                                                 : "Gmsh MSH 4.1 Binary FEA Mesh";
  return apply_gmsh_scalar_views(std::move(mesh), std::move(state.views));
}

}  // namespace

// Makes two passes over the blocks: the first adds up sizes for the reservation, the second
// appends. The element list is left intact.
Result<MeshCells> gmsh_elements_to_cells(const GmshElementList& elements,
                                         const std::unordered_map<std::uint64_t, double>& element_scalars) {
  MeshCells cells;
  std::size_t cell_total = 0, id_total = 0, corner_total = 0;
  elements.for_each_block(
      [&](const GmshElementList::Block& block, std::span<const std::uint64_t>, std::span<const std::uint64_t> corners) {
        // One element may yield several cells, so the totals are elements times the per-element
        // counts, not element counts.
        cell_total += block.count * cell_edge_count(block.shape, block.corner_count);
        id_total += block.count * cell_edge_id_count(block.shape, block.corner_count);
        corner_total += corners.size();
      });
  // Only above the cap is there a division, so the total cannot be zero there. With 35 ids over 10
  // cells the mean is 3.5, and 35 / 10 + 1 reserves 4 ids per cell.
  if (cell_total > kGmshMaxCells) {
    // An even sample is kept: room for the budget at the mean ids per cell, rounded up.
    id_total = (id_total / cell_total + 1) * kGmshMaxCells;
    // Must follow the division above, which needs the uncapped total.
    cell_total = kGmshMaxCells;
  }
  cells.thin_past(kGmshMaxCells);
  // A total equal to the cap, whether reached exactly or by the clamp above, does not count as
  // below it and keeps the other treatment.
  if (cell_total < kGmshMaxCells) {
    // Nothing is sampled: the 3-D cells are held whole, and only their boundary faces made.
    cells.keep_solids_whole();
    id_total = corner_total;
  }
  // The totals only size the storage; the second pass decides what is actually added.
  cells.reserve(cell_total, id_total);
  elements.for_each_block([&](const GmshElementList::Block& block, std::span<const std::uint64_t> tags,
                              std::span<const std::uint64_t> corners) {
    // Without values the elements of a block need not be told apart, so the block is appended in
    // one call. The return leaves only this callback, and the next block follows.
    if (element_scalars.empty()) {
      append_cell_run(cells, block.shape, corners, block.corner_count);
      return;
    }
    for (std::size_t e = 0; e < tags.size(); ++e) {
      const auto scalar = element_scalars.find(tags[e]);
      // Corners lie one element after another. With 4 corners each, element 2 owns positions 8 to
      // 11. An element without a value is still appended, with an empty scalar.
      append_cell_edges(cells, block.shape, corners.subspan(e * block.corner_count, block.corner_count),
                        scalar == element_scalars.end() ? std::nullopt : std::optional<double>(scalar->second));
    }
  });
  return cells;
}

// Tries to turn the list's corner storage into the cell table without building a second one, and
// falls back to the copying overload when values, the cap or a block's shape prevent it. Every
// test comes before the corners are taken, so the fallback still sees a full list.
Result<MeshCells> gmsh_elements_to_cells(GmshElementList&& elements,
                                         const std::unordered_map<std::uint64_t, double>& element_scalars) {
  // Without values and below the cell cap, every block of elements that draws a cell of its
  // own corners as they stand is a run of the table; a block that draws nothing (points) is
  // left out of the corners.
  std::size_t cell_total = 0;
  bool as_they_stand = element_scalars.empty();
  std::vector<MeshCells::Run> runs;
  elements.for_each_block(
      [&](const GmshElementList::Block& block, std::span<const std::uint64_t>, std::span<const std::uint64_t>) {
        cell_total += block.count * cell_edge_count(block.shape, block.corner_count);
        if (cell_edge_count(block.shape, block.corner_count) == 0) {
          // A run of zero cells marks a block to leave out, while keeping one entry per block so
          // that runs and blocks share an index.
          runs.push_back(MeshCells::Run{0, block.corner_count, 0});
        } else if (const std::optional<std::uint8_t> kept = cell_kept_as_is(block.shape, block.corner_count, true)) {
          runs.push_back(MeshCells::Run{block.count, block.corner_count, *kept});
        } else {
          // A single block that needs conversion rules out the reuse for the whole list.
          as_they_stand = false;
        }
      });
  if (!as_they_stand || cell_total >= kGmshMaxCells) {
    // The cast selects the const overload. Without it an rvalue argument would lead back to this
    // function and a named one must not be passed on as movable.
    return gmsh_elements_to_cells(static_cast<const GmshElementList&>(elements), element_scalars);
  }
  // The corners of the blocks that draw nothing are taken out, in place.
  LargeVector<std::uint64_t> corners = elements.take_corners();
  // The first index reads, the second writes, and the third pairs each block with its run. With a
  // block of 5 points ahead of 2 triangles, positions 5 to 10 move to 0 to 5 and the final size is
  // 6.
  std::size_t from = 0, to = 0, k = 0;
  std::vector<MeshCells::Run> drawn;
  for (const GmshElementList::Block& block : elements.blocks()) {
    const std::size_t n = block.count * block.corner_count;
    if (runs[k].cells != 0) {
      // Nothing has been left out while the two are equal, so the corners are already in place.
      // Afterwards the target lies before the source, which lets a forward copy work on
      // overlapping ranges.
      if (from != to) {
        std::copy(corners.begin() + static_cast<std::ptrdiff_t>(from),
                  corners.begin() + static_cast<std::ptrdiff_t>(from + n),
                  corners.begin() + static_cast<std::ptrdiff_t>(to));
      }
      to += n;
      drawn.push_back(runs[k]);
    }
    // Moves on for omitted blocks too, since their corners still occupy the storage.
    from += n;
    ++k;
  }
  corners.resize(to);
  MeshCells cells;
  // The settings are the ones the copying overload uses below the cap, and they are made before
  // the cells arrive.
  cells.thin_past(kGmshMaxCells);
  cells.keep_solids_whole();
  cells.adopt_runs(std::move(corners), drawn);
  // The face sums made while reading serve when the 3-D cells are all tetrahedra, each
  // one summed.
  std::size_t tetrahedra = 0;
  // Runs with a solid type of 0 leave this flag alone, so surface cells may accompany the
  // tetrahedra.
  bool only_tetrahedra = true;
  for (const MeshCells::Run& run : drawn) {
    if (run.whole_solid_type == 10 && run.per_cell == 4) {
      tetrahedra += run.cells;
    } else if (run.whole_solid_type != 0) {
      only_tetrahedra = false;
    }
  }
  if (only_tetrahedra && tetrahedra != 0) {
    // The expected number of tetrahedra is passed along, and the result may be empty; the cells
    // are then returned without the sums.
    if (std::optional<CornerFaceSums> sums = elements.take_corner_sums(tetrahedra)) {
      cells.attach_corner_face_sums(std::move(*sums));
    }
  }
  return cells;
}

std::optional<BinaryMshHeader> probe_binary_msh_header(std::span<const std::uint8_t> bytes) {
  const std::string_view content = as_chars(bytes);
  const std::size_t first = content.find('\n');
  if (first == std::string_view::npos) return std::nullopt;
  const std::string_view line1 = content.substr(0, first);
  const std::string_view rest = content.substr(first + 1);
  // Without a second line feed the search returns npos, and the rest of the content is taken as
  // the line.
  const std::string_view line2 = rest.substr(0, rest.find('\n'));
  if (!is_valid_utf8(line1) || trim_unicode_white_space(line1) != "$MeshFormat") return std::nullopt;
  if (!is_valid_utf8(line2)) return std::nullopt;
  const std::vector<std::string_view> tokens = split_number_list(line2);
  if (tokens.size() < 3) return std::nullopt;
  const std::optional<double> version = parse_f64_text(std::string(tokens[0]));
  const std::optional<std::uint64_t> type = parse_u64_text(std::string(tokens[1]));
  const std::optional<std::uint64_t> size = parse_u64_text(std::string(tokens[2]));
  // A file type other than 1 is not treated as binary here.
  if (!version || !type || *type != 1 || !size) return std::nullopt;
  return BinaryMshHeader{*version, *size};
}

Result<Mesh> read_gmsh_msh22_binary_mesh(std::span<const std::uint8_t> content) {
  // Version 2.2 sets its own width while reading the header, so this argument has no effect.
  return read_binary_msh(content, MshBinaryVersion::V22, 4);
}

Result<Mesh> read_gmsh_msh40_binary_mesh(std::span<const std::uint8_t> content) {
  // Checked ahead of the two attempts so that a wrong data size gets its own message instead of
  // the general one for a bad 4.0 header.
  if (const std::optional<BinaryMshHeader> header = probe_binary_msh_header(content);
      header && header->data_size != 8) {
    return ConvertError::unsupported("binary Gmsh MSH 4.0 data size " + std::to_string(header->data_size) +
                                     " is unsupported; 8-byte doubles are required");
  }
  // The format does not declare its size_t width: 8 bytes first, then 4.
  if (Result<Mesh> wide = read_binary_msh(content, MshBinaryVersion::V40, 8)) return wide;
  // If both widths fail, the error of this second attempt is the one returned.
  return read_binary_msh(content, MshBinaryVersion::V40, 4);
}

Result<Mesh> read_gmsh_msh41_binary_mesh(std::span<const std::uint8_t> content) {
  // The width given here is not used, because the 4.1 header supplies it.
  return read_binary_msh(content, MshBinaryVersion::V41, 8);
}

}  // namespace lq
