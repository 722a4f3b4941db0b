// Universal files: the datasets between "-1" delimiter lines, nodes from dataset 2411 or
// the legacy dataset 15, elements from dataset 2412 drawn through the descriptor table.
// Every other dataset is skipped and counted.
#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_set>

#include "base/text_numbers.hpp"
#include "base/text_utf8.hpp"
#include "simulation/mesh2_entries.hpp"
#include "simulation/mesh_frame.hpp"
#include "simulation/sim_numbers.hpp"
#include "simulation/unv_mesh.hpp"

namespace lq {

namespace {

// Turns the text of a universal file into a Mesh and renders it under the source format "unv".
// Control runs from render_unv_file through parse_unv_mesh, which cuts the text into lines, has
// scan_unv_datasets find the dataset bodies and hands each to the reader for its number. The
// readers collect nodes, elements and notice counts in one UnvReader, so IDs and totals are
// checked across datasets. Cells are built after the last dataset has been read, so elements may
// stand before their nodes in the file. The datasets hold views into the text, which must outlive
// them. The first fault met ends the conversion with an error.
constexpr std::size_t kUnvMaxBytes = 134217728;
constexpr std::size_t kUnvMaxLines = 2000000;
constexpr std::size_t kUnvMaxLineBytes = 1048576;
constexpr std::size_t kUnvMaxDatasets = 100000;
constexpr std::size_t kUnvMaxNodes = 1000000;
constexpr std::size_t kUnvMaxElements = 1000000;
// Summed over the elements of all 2412 datasets, on top of the limit for a single element.
constexpr std::uint64_t kUnvMaxConnectivity = 16000000;
// Counts drawn primitives, not elements: a hexahedron adds 12 edges, so 166666 hexahedra fill
// 1999992 of the 2000000.
constexpr std::size_t kUnvMaxCells = 2000000;
constexpr std::int64_t kUnvMaxNodesPerElement = 128;
// Caps the example lists in the notices but not the counts beside them: with ten different ignored
// datasets the count says 10 and the list holds the first eight.
constexpr std::size_t kUnvMaxListed = 8;

using UnvLines = std::span<const std::string_view>;

// One dataset between its delimiter lines. The body leaves out the number line and both
// delimiters, and it points into the line vector of parse_unv_mesh, so that vector must stay alive
// and unchanged while datasets are in use.
struct UnvDataset {
  std::int64_t number = 0;
  UnvLines body;
};

// An element as read, before its nodes are looked up. The connectivity keeps the file's order,
// mid-edge nodes included, because the descriptor table picks the corners by position.
struct UnvElementRecord {
  std::int64_t element_id = 0;
  std::int64_t descriptor = 0;
  std::vector<std::uint64_t> connectivity;
};

// What was left out or simplified while reading. The counters saturate and the two lists hold at
// most kUnvMaxListed distinct numbers in order of first appearance; unv_notices turns both into
// warnings.
struct UnvNoticeCounts {
  std::uint64_t higher_order_elements = 0;
  std::uint64_t unsupported_elements = 0;
  std::vector<std::int64_t> unsupported_descriptors;
  std::uint64_t ignored_datasets = 0;
  std::vector<std::int64_t> ignored_dataset_numbers;
};

void saturating_increment(std::uint64_t& counter) {
  if (counter != UINT64_MAX) ++counter;
}

void list_once(std::vector<std::int64_t>& list, std::int64_t value) {
  if (list.size() < kUnvMaxListed && std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

bool is_blank(std::string_view line) { return trim_unicode_white_space(line).empty(); }
bool is_delimiter(std::string_view line) { return trim_unicode_white_space(line) == "-1"; }

// Fortran writers mark a double's exponent with D, which the common number parser is not relied on
// to accept. The letter is swapped in a copy, so "1.5D+03" is parsed as "1.5E+03".
std::optional<double> parse_fortran_real(std::string_view field) {
  std::string text(field);
  for (char& c : text) {
    if (c == 'D') c = 'E';
    if (c == 'd') c = 'e';
  }
  return parse_real_token(text);
}

bool is_unv_integer(std::string_view field) { return parse_signed_token(field).has_value(); }
bool is_unv_real(std::string_view field) { return parse_fortran_real(field).has_value(); }

// The shared field rule: fixed columns of `width` when the line is cut evenly into them and
// every non-blank column holds a valid field (the first `checked` of them), else the line's
// white-space-separated tokens. The first `checked` fields must then be valid.
template <typename Valid>
Result<std::vector<std::string_view>> split_unv_fields(std::string_view line, std::size_t width, Valid valid,
                                                       std::size_t checked, std::string_view label, bool integers) {
  std::vector<std::string_view> fields;
  // Columns are tried first because full-width numbers can touch with no space between them. With
  // width 10, a 40-byte line gives four columns; a 37-byte line is not cut evenly and goes
  // straight to the token split.
  if (line.size() >= width && line.size() % width == 0) {
    bool all_valid = true;
    for (std::size_t at = 0; at < line.size(); at += width) {
      const std::string_view piece = line.substr(at, width);
      if (!is_valid_utf8(piece)) continue;
      const std::string_view trimmed = trim_unicode_white_space(piece);
      // Blank columns add no field, so an index into the result counts the non-blank columns and
      // not the column positions.
      if (trimmed.empty()) continue;
      // The size before the push is the index of this field, so exactly the first `checked` fields
      // can veto the column reading.
      if (fields.size() < checked && !valid(trimmed)) all_valid = false;
      fields.push_back(trimmed);
    }
    if (all_valid) return fields;
  }
  // Replaces whatever the column attempt collected; a line is read wholly as columns or wholly as
  // tokens.
  fields = split_number_list(line);
  // Fields past `checked` are returned unverified. A caller that limits the check must not pass
  // those to unv_integer.
  for (std::size_t i = 0; i < fields.size() && i < checked; ++i) {
    if (!valid(fields[i])) {
      return ConvertError::invalid("UNV " + std::string(label) +
                                   (integers ? " contains an invalid integer" : " contains an invalid coordinate"));
    }
  }
  return fields;
}

// By default every field must be an integer. The short form of dataset 15 passes 4, since real
// coordinates follow its integers on the same line.
Result<std::vector<std::string_view>> split_unv_integer_fields(std::string_view line, std::string_view label,
                                                               std::size_t checked = SIZE_MAX) {
  return split_unv_fields(line, 10, is_unv_integer, checked, label, true);
}

Result<std::vector<std::string_view>> split_unv_real_fields(std::string_view line, std::size_t width,
                                                            std::string_view label) {
  return split_unv_fields(line, width, is_unv_real, SIZE_MAX, label, false);
}

// Requires a field that split_unv_integer_fields has already checked: the optional is dereferenced
// without a test, which is undefined behaviour for text that does not parse.
std::int64_t unv_integer(std::string_view field) { return *parse_signed_token(field); }

// State shared by the dataset readers for the whole file. Because it is not reset between
// datasets, a second 2411 or 2412 dataset adds to the first and may not reuse its IDs.
struct UnvReader {
  MeshPointTable points;
  std::vector<UnvElementRecord> elements;
  // Holds the IDs of `elements` for a quick duplicate test; both grow together at the end of an
  // element in read_unv_2412.
  std::unordered_set<std::int64_t> element_ids;
  std::uint64_t connectivity_total = 0;
  UnvNoticeCounts counts;
};

// Adds one node or reports why it cannot. The ID must already have passed check_node_header, as
// the cast would turn a negative one into a huge unsigned number. A repeated ID is an error, also
// when it comes from a later dataset.
Status insert_unv_node(UnvReader& r, std::int64_t id, double x, double y, double z) {
  for (const double v : {x, y, z}) {
    // The finite test is needed beside the range test because NaN compares false with 1e12 and
    // would pass.
    if (!std::isfinite(v) || std::fabs(v) > 1e12) {
      return ConvertError::invalid("UNV node " + std::to_string(id) + " coordinate is non-finite or outside ±1e12");
    }
  }
  if (!r.points.emplace(static_cast<std::uint64_t>(id), MeshPoint{x, y, std::nullopt, z}).second) {
    return ConvertError::invalid("duplicate UNV node ID " + std::to_string(id));
  }
  return {};
}

Status check_node_header(std::int64_t id, std::int64_t system) {
  if (id < 1) return ConvertError::invalid("UNV node ID must be positive");
  // System 1 is the global Cartesian system that writers label as the default; 0 means none.
  if (system != 0 && system != 1) {
    return ConvertError::unsupported("UNV node " + std::to_string(id) + " uses coordinate system " +
                                     std::to_string(system) + "; only global coordinates are supported");
  }
  return {};
}

// Called before an insertion, so the table may reach kUnvMaxNodes but not exceed it. With a full
// table, a repeated ID is reported as the limit and not as a duplicate.
Status check_node_room(const UnvReader& r) {
  if (r.points.size() >= kUnvMaxNodes) {
    return ConvertError::limit("UNV node count exceeds " + std::to_string(kUnvMaxNodes));
  }
  return {};
}

// Reads nodes as pairs of lines, a header and its coordinates. Blank lines may stand between pairs
// but not inside one, since the line after a header is taken as the coordinate record whatever it
// holds.
Status read_unv_2411(UnvReader& r, UnvLines body) {
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (is_blank(body[i])) continue;
    LQ_ASSIGN_OR_RETURN(const std::vector<std::string_view> header,
                        split_unv_integer_fields(body[i], "2411 node header"));
    if (header.size() < 4) return ConvertError::invalid("UNV 2411 node header requires four integer fields");
    const std::int64_t id = unv_integer(header[0]);
    LQ_TRY(check_node_header(id, unv_integer(header[1])));
    LQ_TRY(check_node_room(r));
    if (i + 1 >= body.size()) {
      return ConvertError::invalid("UNV 2411 node " + std::to_string(id) + " has no coordinate record");
    }
    // Three columns of 25 make a 75-byte line; a line of another shape is read by its tokens.
    LQ_ASSIGN_OR_RETURN(const std::vector<std::string_view> xyz,
                        split_unv_real_fields(body[i + 1], 25, "2411 node coordinates"));
    if (xyz.size() < 3) {
      return ConvertError::invalid("UNV 2411 node " + std::to_string(id) + " requires three coordinates");
    }
    LQ_TRY(
        insert_unv_node(r, id, *parse_fortran_real(xyz[0]), *parse_fortran_real(xyz[1]), *parse_fortran_real(xyz[2])));
    // Steps over the coordinate line; the loop's own increment then reaches the next header.
    ++i;
  }
  return {};
}

// Reads nodes of one line each, holding four integers and three coordinates. Long lines are cut by
// columns and short ones by tokens, which decides where the coordinates start in `reals`.
Status read_unv_15(UnvReader& r, UnvLines body) {
  for (const std::string_view line : body) {
    if (is_blank(line)) continue;
    // Four integer columns of 10 and three real columns of 13 need 40 + 39 = 79 bytes.
    const bool columns = line.size() >= 79;
    std::vector<std::string_view> ints;
    std::vector<std::string_view> reals;
    if (columns) {
      LQ_ASSIGN_OR_RETURN(ints, split_unv_integer_fields(line.substr(0, 40), "15 node header"));
      LQ_ASSIGN_OR_RETURN(reals, split_unv_real_fields(line.substr(40, 39), 13, "15 node coordinates"));
    } else {
      LQ_ASSIGN_OR_RETURN(ints, split_unv_integer_fields(line, "15 node record", 4));
      // The short line is split a second time as reals from its start, so the four integers come
      // back as the first four reals and the coordinates sit at indices 4, 5 and 6.
      LQ_ASSIGN_OR_RETURN(reals, split_unv_real_fields(line, 13, "15 node coordinates"));
    }
    if (ints.size() < 4) return ConvertError::invalid("UNV 15 node record requires four integer fields");
    const std::int64_t id = unv_integer(ints[0]);
    LQ_TRY(check_node_header(id, unv_integer(ints[1])));
    std::size_t first = 0;
    if (columns) {
      if (reals.size() < 3) {
        return ConvertError::invalid("UNV 15 node " + std::to_string(id) + " requires three coordinates");
      }
    } else {
      if (reals.size() < 7) {
        return ConvertError::invalid("UNV 15 node " + std::to_string(id) +
                                     " requires four metadata and three coordinate fields");
      }
      first = 4;
    }
    LQ_TRY(check_node_room(r));
    LQ_TRY(insert_unv_node(r, id, *parse_fortran_real(reals[first]), *parse_fortran_real(reals[first + 1]),
                           *parse_fortran_real(reals[first + 2])));
  }
  return {};
}

// Reads elements that span a varying number of lines, so the index is advanced by hand: a header,
// a beam record for low descriptors, then connectivity lines until the announced node count is
// reached.
Status read_unv_2412(UnvReader& r, UnvLines body) {
  std::size_t i = 0;
  while (i < body.size()) {
    if (is_blank(body[i])) {
      ++i;
      continue;
    }
    LQ_ASSIGN_OR_RETURN(const std::vector<std::string_view> header,
                        split_unv_integer_fields(body[i], "2412 element header"));
    if (header.size() < 6) return ConvertError::invalid("UNV 2412 element header requires six integer fields");
    UnvElementRecord record;
    record.element_id = unv_integer(header[0]);
    record.descriptor = unv_integer(header[1]);
    const std::int64_t count = unv_integer(header[5]);
    const std::string id_text = std::to_string(record.element_id);
    if (record.element_id < 1) return ConvertError::invalid("UNV element ID must be positive");
    if (count < 0) return ConvertError::invalid("UNV element " + id_text + " has a negative node count");
    if (count == 0 || count > kUnvMaxNodesPerElement) {
      return ConvertError::limit("UNV element " + id_text + " has unsupported node count " + std::to_string(count));
    }
    if (r.element_ids.contains(record.element_id)) return ConvertError::invalid("duplicate UNV element ID " + id_text);
    if (r.elements.size() >= kUnvMaxElements) {
      return ConvertError::limit("UNV element count exceeds " + std::to_string(kUnvMaxElements));
    }
    // The count is at most 128 here and the total was within its limit before, so the sum cannot
    // overflow ahead of the check.
    r.connectivity_total += static_cast<std::uint64_t>(count);
    if (r.connectivity_total > kUnvMaxConnectivity) {
      return ConvertError::limit("UNV element connectivity exceeds " + std::to_string(kUnvMaxConnectivity) +
                                 " node IDs");
    }
    ++i;
    // Elements with a descriptor below 25 carry an extra record between header and connectivity.
    // It is checked and dropped, but it must be consumed, or its integers would be read as node
    // IDs.
    if (record.descriptor < 25) {
      if (i >= body.size()) return ConvertError::invalid("UNV beam element " + id_text + " has no orientation record");
      LQ_ASSIGN_OR_RETURN(const std::vector<std::string_view> beam,
                          split_unv_integer_fields(body[i], "2412 beam record"));
      if (beam.size() < 3) {
        return ConvertError::invalid("UNV beam element " + id_text + " requires an orientation record");
      }
      ++i;
    }
    const auto wanted = static_cast<std::size_t>(count);
    record.connectivity.reserve(wanted);
    // Connectivity may wrap over several lines: 20 nodes can come as 8, 8 and 4. Blank lines in
    // between are skipped, and the end of the dataset before the count is met is an error.
    while (record.connectivity.size() < wanted) {
      if (i >= body.size()) return ConvertError::invalid("UNV element " + id_text + " has truncated connectivity");
      const std::string_view line = body[i++];
      if (is_blank(line)) continue;
      LQ_ASSIGN_OR_RETURN(const std::vector<std::string_view> ids, split_unv_integer_fields(line, "2412 connectivity"));
      // A line may not run past the announced count. If 2 of 10 IDs are still due, a line with 3
      // is refused rather than cut.
      if (ids.empty() || ids.size() > wanted - record.connectivity.size()) {
        return ConvertError::invalid("UNV element " + id_text + " has an invalid connectivity record");
      }
      for (const std::string_view field : ids) {
        const std::int64_t node = unv_integer(field);
        if (node < 1) return ConvertError::invalid("UNV element node ID must be positive");
        record.connectivity.push_back(static_cast<std::uint64_t>(node));
      }
    }
    r.element_ids.insert(record.element_id);
    r.elements.push_back(std::move(record));
  }
  return {};
}

enum class UnvShape { Line, Face, Tetrahedron, Wedge, Hexahedron };

// Maps descriptor numbers to a shape and to the positions of its corners in the connectivity. Just
// the first id_count and corner_count entries count; the rest are zero padding, which would match
// descriptor 0 or position 0 if read.
struct UnvDescriptorRow {
  std::array<std::int64_t, 5> ids;
  std::size_t id_count;
  std::array<std::size_t, 8> corners;
  std::size_t corner_count;
  UnvShape shape;
};

// The corner order is the order handed to the mesh, so for volumes it must suit the edge lists of
// append_cell_edges. Descriptor 42 lists {0, 2, 4}: from six nodes it takes the first, third and
// fifth.
constexpr std::array<UnvDescriptorRow, 10> kUnvDescriptors{{
    {{11, 21, 22, 23, 24}, 5, {0, 1}, 2, UnvShape::Line},
    {{41, 91}, 2, {0, 2, 1}, 3, UnvShape::Face},
    {{42, 92}, 2, {0, 2, 4}, 3, UnvShape::Face},
    {{44, 94}, 2, {0, 3, 2, 1}, 4, UnvShape::Face},
    {{45, 95, 300}, 3, {0, 6, 4, 2}, 4, UnvShape::Face},
    {{111}, 1, {0, 1, 2, 3}, 4, UnvShape::Tetrahedron},
    {{118}, 1, {0, 2, 4, 9}, 4, UnvShape::Tetrahedron},
    {{112}, 1, {0, 1, 2, 3, 4, 5}, 6, UnvShape::Wedge},
    {{115}, 1, {0, 3, 7, 4, 1, 2, 6, 5}, 8, UnvShape::Hexahedron},
    {{116}, 1, {0, 6, 18, 12, 2, 4, 16, 14}, 8, UnvShape::Hexahedron},
}};

// Returns a pointer into the constant table, or null for a descriptor that is not drawn.
const UnvDescriptorRow* unv_descriptor(std::int64_t descriptor) {
  for (const UnvDescriptorRow& row : kUnvDescriptors) {
    if (std::find(row.ids.begin(), row.ids.begin() + static_cast<std::ptrdiff_t>(row.id_count), descriptor) !=
        row.ids.begin() + static_cast<std::ptrdiff_t>(row.id_count)) {
      return &row;
    }
  }
  return nullptr;
}

// Draws the collected elements: lines and faces as one cell, volumes as their edges. Unknown
// descriptors are counted and skipped, whereas a known one with too few or unknown nodes fails the
// whole file.
Status build_unv_cells(UnvReader& r, MeshCells& cells) {
  bool drawn = false;
  for (const UnvElementRecord& record : r.elements) {
    const UnvDescriptorRow* row = unv_descriptor(record.descriptor);
    if (row == nullptr) {
      saturating_increment(r.counts.unsupported_elements);
      list_once(r.counts.unsupported_descriptors, record.descriptor);
      continue;
    }
    const std::span<const std::size_t> positions(row->corners.data(), row->corner_count);
    // The highest position decides, not the number of corners: descriptor 118 has 4 corners, yet
    // its last is at position 9, so 10 IDs are needed.
    const std::size_t needed = *std::max_element(positions.begin(), positions.end()) + 1;
    if (record.connectivity.size() < needed) {
      return ConvertError::invalid("UNV element " + std::to_string(record.element_id) + " descriptor " +
                                   std::to_string(record.descriptor) + " has " +
                                   std::to_string(record.connectivity.size()) +
                                   " connectivity IDs; expected at least " + std::to_string(needed));
    }
    std::array<std::uint64_t, 8> corners{};
    for (std::size_t i = 0; i < positions.size(); ++i) {
      corners[i] = record.connectivity[positions[i]];
      // Corners alone are looked up; a mid-edge node missing from the node table goes unnoticed
      // because it is not drawn.
      if (!r.points.contains(corners[i])) {
        return ConvertError::invalid("UNV element " + std::to_string(record.element_id) + " references unknown node " +
                                     std::to_string(corners[i]));
      }
    }
    const std::span<const std::uint64_t> ids(corners.data(), positions.size());
    // The volume edge lists are those of cell_edges (VTK tetrahedron, wedge, hexahedron).
    const std::size_t made = row->shape == UnvShape::Tetrahedron  ? 6
                             : row->shape == UnvShape::Wedge      ? 9
                             : row->shape == UnvShape::Hexahedron ? 12
                                                                  : 1;
    if (cells.size() + made > kUnvMaxCells) {
      return ConvertError::limit("UNV rendered primitive count exceeds " + std::to_string(kUnvMaxCells));
    }
    switch (row->shape) {
      case UnvShape::Line:
      case UnvShape::Face: cells.push_back(ids, std::nullopt); break;
      case UnvShape::Tetrahedron: append_cell_edges(cells, 10, ids, std::nullopt); break;
      case UnvShape::Wedge: append_cell_edges(cells, 13, ids, std::nullopt); break;
      case UnvShape::Hexahedron: append_cell_edges(cells, 12, ids, std::nullopt); break;
    }
    drawn = true;
    // More IDs than corners means that nodes were left out, as with a ten-node tetrahedron drawn
    // by 4 corners.
    if (record.connectivity.size() > positions.size()) saturating_increment(r.counts.higher_order_elements);
  }
  if (!drawn) {
    return ConvertError::unsupported("UNV input contains no supported linear or corner-projected element types");
  }
  return {};
}

std::string joined_numbers(const std::vector<std::int64_t>& values) {
  std::string out;
  for (const std::int64_t v : values) out += (out.empty() ? "" : ", ") + std::to_string(v);
  return out;
}

std::vector<std::string> unv_notices(const UnvNoticeCounts& c) {
  std::vector<std::string> out;
  if (c.higher_order_elements > 0) {
    out.push_back(std::to_string(c.higher_order_elements) +
                  " higher-order UNV element(s) are shown using corner nodes only");
  }
  if (c.unsupported_elements > 0) {
    out.push_back(
        std::to_string(c.unsupported_elements) +
        " unsupported UNV element(s) were skipped (descriptor IDs: " + joined_numbers(c.unsupported_descriptors) + ")");
  }
  if (c.ignored_datasets > 0) {
    out.push_back(std::to_string(c.ignored_datasets) + " non-mesh UNV dataset(s) were ignored (examples: " +
                  joined_numbers(c.ignored_dataset_numbers) + ")");
  }
  return out;
}

// Finds an opening delimiter, the dataset number on the next non-blank line and the closing
// delimiter. Text outside datasets is passed over, but a numbered dataset without a closing
// delimiter is an error.
Result<std::vector<UnvDataset>> scan_unv_datasets(UnvLines lines) {
  std::vector<UnvDataset> datasets;
  const std::size_t n = lines.size();
  std::size_t i = 0;
  while (i < n) {
    std::size_t d = i;
    while (d + 1 < n && !is_delimiter(lines[d])) ++d;
    if (d + 1 >= n) break;
    std::size_t j = d + 1;
    while (j < n && is_blank(lines[j])) ++j;
    const std::optional<std::int64_t> number =
        j < n ? parse_signed_token(trim_unicode_white_space(lines[j])) : std::optional<std::int64_t>{};
    // Without a number the delimiter opens nothing, and the search resumes on the line after it.
    if (!number) {
      i = d + 1;
      continue;
    }
    std::size_t k = j + 1;
    while (k < n && !is_delimiter(lines[k])) ++k;
    if (k >= n) return ConvertError::invalid("UNV dataset " + std::to_string(*number) + " is not terminated");
    if (datasets.size() >= kUnvMaxDatasets) {
      return ConvertError::limit("UNV input exceeds " + std::to_string(kUnvMaxDatasets) + " datasets");
    }
    datasets.push_back(UnvDataset{*number, lines.subspan(j + 1, k - j - 1)});
    // Starts behind the closing delimiter, which would otherwise be taken as the opening of the
    // next dataset.
    i = k + 1;
  }
  return datasets;
}

}  // namespace

Result<Mesh> parse_unv_mesh(std::string_view text) {
  if (text.size() > kUnvMaxBytes) {
    return ConvertError::limit("UNV input exceeds maximum size of " + std::to_string(kUnvMaxBytes) + " bytes");
  }
  while (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  // Counted before the vector is filled, so a text with too many lines is refused without storing
  // a view for each.
  if (MeshLines::count(text) > kUnvMaxLines) {
    return ConvertError::limit("UNV input exceeds " + std::to_string(kUnvMaxLines) + " lines");
  }
  std::vector<std::string_view> lines;
  {
    MeshLines cut(text);
    std::string_view line;
    while (cut.next(line)) {
      while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      lines.push_back(line);
    }
  }
  for (const std::string_view line : lines) {
    if (line.size() > kUnvMaxLineBytes) {
      return ConvertError::limit("UNV line exceeds " + std::to_string(kUnvMaxLineBytes) + " bytes");
    }
  }
  LQ_ASSIGN_OR_RETURN(const std::vector<UnvDataset> datasets, scan_unv_datasets(lines));
  UnvReader r;
  bool seen_15 = false;
  bool seen_2411 = false;
  for (const UnvDataset& dataset : datasets) {
    if (dataset.number == 15 || dataset.number == 2411) {
      // The two node formats may not be mixed in either order, but the same one may occur
      // repeatedly.
      if ((dataset.number == 15 && seen_2411) || (dataset.number == 2411 && seen_15)) {
        return ConvertError::unsupported("UNV contains both legacy node dataset 15 and dataset 2411");
      }
      (dataset.number == 15 ? seen_15 : seen_2411) = true;
      LQ_TRY(dataset.number == 15 ? read_unv_15(r, dataset.body) : read_unv_2411(r, dataset.body));
    } else if (dataset.number == 2412) {
      LQ_TRY(read_unv_2412(r, dataset.body));
    } else {
      saturating_increment(r.counts.ignored_datasets);
      list_once(r.counts.ignored_dataset_numbers, dataset.number);
    }
  }
  if (r.points.empty()) return ConvertError::unsupported("UNV input has no supported node dataset (15 or 2411)");
  if (r.elements.empty()) return ConvertError::unsupported("UNV input has no supported element dataset 2412");
  Mesh mesh;
  // Cells come before the points are moved out, because build_unv_cells looks the corners up in
  // r.points. It also fills the counts that unv_notices reads.
  LQ_TRY(build_unv_cells(r, mesh.cells));
  mesh.points = std::move(r.points);
  mesh.warnings = unv_notices(r.counts);
  return mesh;
}

namespace {

// Marks the page as a universal-file page and changes nothing else.
class UnvPageStamp final : public PageSink {
 public:
  // Keeps a reference, so the wrapped sink must outlive the stamp.
  explicit UnvPageStamp(PageSink& inner) : inner_(inner) {}
  Status emit_page(Page page) override {
    page.source_format = "unv";
    return inner_.emit_page(std::move(page));
  }

 private:
  PageSink& inner_;
};

}  // namespace

// Applies the smaller of the caller's limit and the format's own, and validates the bytes as text
// before parsing. The stamp sits between render_mesh and the caller's sink, so pages arrive there
// already marked.
ConvertResult render_unv_file(InputFile& input, std::uint64_t max_input_bytes, PageSink& sink) {
  const std::uint64_t limit = std::min<std::uint64_t>(max_input_bytes, kUnvMaxBytes);
  LQ_ASSIGN_OR_RETURN(
      const std::vector<std::uint8_t> bytes,
      read_mesh_input(input, limit, "UNV input exceeds maximum size of " + std::to_string(limit) + " bytes"));
  LQ_TRY(check_mesh_text(bytes, "binary or non-UTF-8 UNV data is unsupported: ", true));
  LQ_ASSIGN_OR_RETURN(Mesh mesh, parse_unv_mesh(mesh_text(bytes)));
  mesh.name = "UNV Universal FEA mesh";
  UnvPageStamp stamp(sink);
  return render_mesh(std::move(mesh), stamp);
}

ConvertResult convert_unv(InputFile& input, std::uint64_t max_input_bytes, DirectoryPageSink& sink) {
  return render_unv_file(input, max_input_bytes, sink);
}

}  // namespace lq
