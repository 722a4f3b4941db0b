// The legacy VTK text reader and dataset builder: POLYDATA and UNSTRUCTURED_GRID, the first
// SCALARS array of each association, cells in the classic and in the offsets/connectivity
// layout.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <type_traits>

#include "base/ascii.hpp"
#include "base/text_numbers.hpp"
#include "simulation/sim_numbers.hpp"
#include "simulation/sim_readers.hpp"
#include "simulation/vtk_legacy_blocks.hpp"

namespace lq {

namespace {

// These caps are tested against declared counts before the matching arrays are reserved or read,
// so a short header with a huge number fails early instead of allocating. Several error messages
// spell the same numbers out as literals, so a changed cap needs its message changed too.
constexpr std::uint64_t kMaxTextLineBytes = 1048576;
// Caps the POINTS count and also the item counts of POINT_DATA and CELL_DATA.
constexpr std::uint64_t kMaxPoints = 1000000;
// Caps one array. For example, 1000000 items of 64 components make 64000000 values and are
// refused, while 1000000 items of 16 components just fit.
constexpr std::uint64_t kMaxValues = 16000000;
constexpr std::uint64_t kMaxRecords = 1000000;
constexpr std::uint64_t kMaxRecordPoints = 8000000;
// Caps the entries of mesh_.cells, which can outnumber the cell records because one record may be
// rendered as several primitives.
constexpr std::uint64_t kMaxPrimitives = 2000000;

// Cell records as one flat list of point indices and the start of each record in it.
struct CellRecords {
  // Point indices are kept as read here; add_cell checks them against the point count, since CELLS
  // may come before POINTS.
  std::vector<std::uint64_t> ids;
  std::vector<std::size_t> starts;  // one more than records: the last is ids.size()
  // An empty `starts` means no section was read or it had no offsets; both count as zero records.
  std::size_t size() const { return starts.empty() ? 0 : starts.size() - 1; }
  // With starts {0, 3, 5}, record(1) is the 2 ids from position 3 on. It needs i < size() and
  // starts that never decrease or pass ids.size(), which both layout readers establish before they
  // return records.
  std::span<const std::uint64_t> record(std::size_t i) const {
    return std::span<const std::uint64_t>(ids).subspan(starts[i], starts[i + 1] - starts[i]);
  }
};

// Which data section a SCALARS array belongs to: the last POINT_DATA or CELL_DATA header seen, or
// None before either.
enum class Association { None, Points, Cells };

// Matches without regard to case. The type only decides whether the array is accepted: scalars()
// reads the values as doubles whichever listed type is named.
bool is_scalar_type(std::string_view type) {
  static constexpr std::string_view kTypes[] = {
      "bit",          "char",  "unsigned_char", "short",     "unsigned_short",     "int",
      "unsigned_int", "long",  "unsigned_long", "long_long", "unsigned_long_long", "vtkidtype",
      "float",        "double"};
  const std::string lower = ascii_lower(type);
  for (const std::string_view t : kTypes) {
    if (lower == t) return true;
  }
  return false;
}

class LegacyTextReader {
 public:
  // `blocks` is null for plain text. It is dereferenced only in take_block_values, which runs only
  // for a line that shares the address of kVtkLegacyBlockLine.
  LegacyTextReader(std::vector<std::string_view> lines, std::vector<VtkLegacyBlock>* blocks)
      : lines_(std::move(lines)), blocks_(blocks) {}

  Result<Mesh> read();

 private:
  // The data values of n numbers from line `next_` on; `parse` turns one token into a value.
  template <class T, class Parse>
  Result<std::vector<T>> read_values(std::uint64_t n, std::string_view label, Parse parse);
  // The values of the block line `next_` on, as the loop of read_values takes the tokens
  // of those lines: up to n values in all, ending the block or a line.
  template <class T, class Parse>
  Status take_block_values(std::vector<T>& values, std::uint64_t n, const std::string& name, Parse& parse);
  Result<std::vector<double>> read_reals(std::uint64_t n, std::string_view label);
  Result<std::vector<std::uint64_t>> read_counts(std::uint64_t n, std::string_view label);
  Result<CellRecords> read_cell_records(std::uint64_t n, std::uint64_t size, std::string_view label);
  // After a cells header: the OFFSETS and CONNECTIVITY arrays of the newer layout, when the
  // next non-empty line opens them; nothing when the classic layout follows.
  Result<std::optional<CellRecords>> read_offset_layout(std::uint64_t offsets, std::uint64_t size,
                                                        std::string_view label);
  std::optional<std::size_t> next_nonempty(std::size_t from) const;

  Status points(const std::vector<std::string_view>& tokens);
  Status cells(const std::vector<std::string_view>& tokens);
  Status cell_types(const std::vector<std::string_view>& tokens);
  Status poly_section(const std::vector<std::string_view>& tokens, std::size_t which);
  Status data_section(const std::vector<std::string_view>& tokens);
  Status scalars(const std::vector<std::string_view>& tokens);

  // The four header lines, up to the DATASET declaration.
  Status header();
  // One data section, from its split header line on.
  Status section(const std::vector<std::string_view>& tokens);
  // The number of cells read, checked against CELL_TYPES and CELL_DATA.
  Result<std::size_t> cell_count() const;
  // Appends the first `count` cells to the mesh, cell `index` with its scalar.
  Status add_cells(std::size_t count);
  Status add_cell(std::size_t& index, std::uint64_t type, std::span<const std::uint64_t> ids);

  std::vector<std::string_view> lines_;
  std::vector<VtkLegacyBlock>* blocks_;
  // The first line not yet consumed. read() steps past a section's header line before dispatching
  // it, so a handler finds its data from here on and must leave this just after what it used.
  std::size_t next_ = 0;
  std::size_t dataset_line_ = 3;
  std::string kind_;
  Mesh mesh_;
  bool points_read_ = false;
  std::uint64_t point_count_ = 0;
  // Unset means no CELLS section was read, which differs from a section with zero cells: the
  // second CELLS header is refused even when the first was empty.
  std::optional<CellRecords> grid_cells_;
  std::optional<std::vector<std::uint64_t>> grid_types_;
  // Indexed like kPolyKeywords, and that order is also the order in which the cells are numbered
  // for CELL_DATA.
  CellRecords poly_[4];
  Association association_ = Association::None;
  bool point_data_seen_ = false, cell_data_seen_ = false;
  std::uint64_t point_data_count_ = 0, cell_data_count_ = 0;
  // The first array of each association, already folded to one value per item.
  std::optional<std::vector<double>> point_scalars_, cell_scalars_;
  bool warned_non_scalar_ = false, warned_additional_ = false;
};

// add_cells picks cell types by position in this table, so reordering it changes both the types
// and the cell numbering.
constexpr std::string_view kPolyKeywords[4] = {"VERTICES", "LINES", "POLYGONS", "TRIANGLE_STRIPS"};

// Only looks ahead: next_ stays put, so a caller can test for an optional keyword and still read
// from the old position if it is absent.
std::optional<std::size_t> LegacyTextReader::next_nonempty(std::size_t from) const {
  for (std::size_t i = from; i < lines_.size(); ++i) {
    if (!lines_[i].empty()) return i;
  }
  return std::nullopt;
}

// Collects tokens across as many lines as needed; line breaks carry no meaning and blank lines add
// nothing. Text lines and block lines may both contribute to one array. On success next_ stands
// after the line that supplied the last value.
template <class T, class Parse>
Result<std::vector<T>> LegacyTextReader::read_values(std::uint64_t n, std::string_view label, Parse parse) {
  const std::string name(label);
  if (n > kMaxValues) return ConvertError::limit("VTK legacy " + name + " exceeds 16000000 values");
  std::vector<T> values;
  // A zero count consumes no line, so the next line is still available as a section header.
  if (n == 0) return values;
  values.reserve(static_cast<std::size_t>(n));
  while (values.size() < n) {
    if (next_ >= lines_.size()) return ConvertError::invalid("VTK legacy " + name + " is truncated");
    // Compares addresses, not characters: a text line that reads the same as the marker has other
    // storage and is parsed as an ordinary number.
    if (lines_[next_].data() == kVtkLegacyBlockLine.data()) {
      // The call has moved next_ itself and added at least one value, so the loop still makes
      // progress.
      if (Status status = take_block_values(values, n, name, parse); !status) return std::move(status).error();
      continue;
    }
    const std::string_view line = lines_[next_++];
    for (const std::string_view token : split_number_list(line)) {
      // The array must end at a line end. With n = 3, the line "1 2 3 4" fails at its fourth
      // token, whereas "1 2 3" fills the array and ends the loop.
      if (values.size() == n) return ConvertError::invalid("VTK legacy " + name + " contains too many values");
      Result<T> value = parse(token, name);
      if (!value) return std::move(value).error();
      values.push_back(*value);
    }
  }
  return values;
}

// Stands in for parsing the block's lines, and must leave `values` and next_ as the token loop
// would. Requires that next_ is a block line and that the blocks are sorted by first_line.
template <class T, class Parse>
Status LegacyTextReader::take_block_values(std::vector<T>& values, std::uint64_t n, const std::string& name,
                                           Parse& parse) {
  // The block whose lines hold line `next_`.
  const auto after = std::upper_bound(blocks_->begin(), blocks_->end(), next_,
                                      [](std::size_t line, const VtkLegacyBlock& b) { return line < b.first_line; });
  VtkLegacyBlock& block = *(after - 1);
  const std::size_t from = (next_ - block.first_line) * kVtkLegacyValuesPerLine;
  // Taken before any move: once the vector is moved out, block.size() no longer tells how many
  // lines the block covers, and the end test below needs that.
  const std::size_t size = block.size();
  const std::size_t left = size - from;
  const std::uint64_t wanted = n - values.size();
  // Compared in 64 bits before narrowing, so the cast never loses anything: the result is at most
  // `left`.
  const std::size_t take = left < wanted ? left : static_cast<std::size_t>(wanted);
  constexpr bool kReals = std::is_same_v<T, double>;
  // A block of the requested kind can be copied directly; the branch for the other kind has to go
  // through `parse`.
  if (block.real == kReals) {
    // The text of a value reads back as the value itself: the shortest decimal of a real
    // and the decimal digits of an index are exact.
    auto& source = [&block]() -> std::vector<T>& {
      if constexpr (kReals) {
        return block.reals;
      } else {
        return block.indices;
      }
    }();
    // Hands the whole array over without a copy when the block is exactly what was asked for. This
    // empties the block, which is fine because next_ then moves past its last line. Any partial or
    // appended read must copy instead, since the rest of the block may still be read.
    if (values.empty() && from == 0 && take == source.size() && take == n) {
      values = std::move(source);
    } else {
      values.insert(values.end(), source.begin() + static_cast<std::ptrdiff_t>(from),
                    source.begin() + static_cast<std::ptrdiff_t>(from + take));
    }
  } else {
    // Read as the other kind, each value goes through its text as the token would.
    std::string token;
    // For example, the index 7 requested as a real becomes the text "7" and is parsed to 7.0. A
    // value whose text the parser refuses gives the same error as it would in a text file.
    for (std::size_t i = from; i < from + take; ++i) {
      token.clear();
      if (block.real) {
        append_shortest_decimal(token, block.reals[i]);
      } else {
        // A 64-bit index has at most 20 digits, so to_chars cannot run out of room and its `ptr`
        // marks the end of the digits.
        char digits[24];
        token.append(digits, static_cast<std::size_t>(
                                 std::to_chars(digits, digits + sizeof digits, block.indices[i]).ptr - digits));
      }
      Result<T> value = parse(std::string_view(token), name);
      if (!value) return std::move(value).error();
      values.push_back(*value);
    }
  }
  const std::size_t end = from + take;
  // Stopping is allowed at the end of the block or on a line boundary. In a block of 40 values, n
  // = 32 ends after 2 full lines and leaves the third for later; n = 40 ends with the short third
  // line, hence the rounding up; n = 20 stops 4 values into the second line and is an error.
  if (end == size || end % kVtkLegacyValuesPerLine == 0) {
    next_ = block.first_line + (end + kVtkLegacyValuesPerLine - 1) / kVtkLegacyValuesPerLine;
    return {};
  }
  // n values end inside a line that holds more.
  return ConvertError::invalid("VTK legacy " + name + " contains too many values");
}

// Supplies the token parser for reals; a token that parses to infinity or NaN is refused
// separately from one that is not a number.
Result<std::vector<double>> LegacyTextReader::read_reals(std::uint64_t n, std::string_view label) {
  return read_values<double>(n, label, [](std::string_view token, const std::string& name) -> Result<double> {
    const std::optional<double> v = parse_real_token(token);
    if (!v) return ConvertError::invalid("invalid VTK legacy " + name + " value '" + std::string(token) + "'");
    if (!std::isfinite(*v)) return ConvertError::invalid("VTK legacy " + name + " contains a non-finite value");
    return *v;
  });
}

Result<std::vector<std::uint64_t>> LegacyTextReader::read_counts(std::uint64_t n, std::string_view label) {
  return read_values<std::uint64_t>(
      n, label, [](std::string_view token, const std::string& name) -> Result<std::uint64_t> {
        const std::optional<std::uint64_t> v = parse_count_token(token);
        if (!v) return ConvertError::invalid("invalid VTK legacy " + name + " value '" + std::string(token) + "'");
        return *v;
      });
}

// Reads the classic layout, where each record is a point count followed by that many ids, and
// `size` covers both. With n = 2 and values 3 0 1 2 2 4 5 (size 7), the result is ids {0, 1, 2, 4,
// 5} and starts {0, 3, 5}.
Result<CellRecords> LegacyTextReader::read_cell_records(std::uint64_t n, std::uint64_t size, std::string_view label) {
  const std::string name(label);
  if (n > kMaxRecords) return ConvertError::limit("VTK legacy " + name + " count exceeds 1000000");
  Result<std::vector<std::uint64_t>> flat = read_counts(size, label);
  if (!flat) return std::move(flat).error();
  // Each record's ids move down over the counts before them, so the ids end up in place.
  std::vector<std::uint64_t> values = std::move(*flat);
  CellRecords records;
  records.starts.reserve(static_cast<std::size_t>(n) + 1);
  records.starts.push_back(0);
  // `at` is the read position and `kept` the write position. `kept` trails by one for each count
  // passed, so writes never reach values still to be read.
  std::size_t at = 0, kept = 0;
  for (std::uint64_t r = 0; r < n; ++r) {
    if (at >= values.size()) return ConvertError::invalid("VTK legacy " + name + " has too few cell records");
    const std::uint64_t k = values[at++];
    if (k > kMaxRecordPoints) return ConvertError::limit("VTK legacy " + name + " cell exceeds 8000000 points");
    // Written as a subtraction so that a large k cannot overflow; `at` never exceeds values.size()
    // here.
    if (values.size() - at < k) return ConvertError::invalid("VTK legacy " + name + " cell indices are truncated");
    // Source and target may overlap. A forward std::copy is valid because the target starts before
    // the source.
    std::copy(values.begin() + static_cast<std::ptrdiff_t>(at), values.begin() + static_cast<std::ptrdiff_t>(at + k),
              values.begin() + static_cast<std::ptrdiff_t>(kept));
    at += static_cast<std::size_t>(k);
    kept += static_cast<std::size_t>(k);
    records.starts.push_back(kept);
  }
  // The records must use up the declared size exactly, so a header whose two numbers disagree is
  // caught here or by the checks in the loop.
  if (at != values.size()) {
    return ConvertError::invalid("VTK legacy " + name + " contains trailing connectivity values");
  }
  values.resize(kept);
  records.ids = std::move(values);
  return records;
}

// `offsets` is the header's first number. In this layout it counts offsets, one more than the
// cells: offsets 0 3 5 describe two cells with 3 and 2 points.
Result<std::optional<CellRecords>> LegacyTextReader::read_offset_layout(std::uint64_t offsets, std::uint64_t size,
                                                                        std::string_view label) {
  const std::optional<std::size_t> at = next_nonempty(next_);
  // next_ has not moved yet, so the caller can go on to read the classic layout from the same
  // line.
  if (!at || !lines_[*at].starts_with("OFFSETS")) return std::optional<CellRecords>{};
  const std::string name(label);
  // One above the record cap, because the last offset closes the final cell and starts no new one.
  if (offsets > kMaxRecords + 1) return ConvertError::limit("VTK legacy " + name + " count exceeds 1000000");
  next_ = *at + 1;
  Result<std::vector<std::uint64_t>> starts = read_counts(offsets, name + " offsets");
  if (!starts) return std::move(starts).error();
  const std::optional<std::size_t> conn = next_nonempty(next_);
  if (!conn || !lines_[*conn].starts_with("CONNECTIVITY")) {
    return ConvertError::invalid("VTK legacy " + name + " offsets are not followed by CONNECTIVITY");
  }
  next_ = *conn + 1;
  Result<std::vector<std::uint64_t>> ids = read_counts(size, name + " connectivity");
  if (!ids) return std::move(ids).error();
  CellRecords records;
  records.ids = std::move(*ids);
  if (!starts->empty()) {
    // The first offset 0, the last equal to the id count and no decrease in between keep every
    // offset within `ids`, which record() relies on. Equal neighbours are allowed and give an
    // empty record.
    if (starts->front() != 0 || starts->back() != records.ids.size()) {
      return ConvertError::invalid("VTK legacy " + name + " offsets do not match CONNECTIVITY");
    }
    for (std::size_t i = 1; i < starts->size(); ++i) {
      if ((*starts)[i] < (*starts)[i - 1]) {
        return ConvertError::invalid("VTK legacy " + name + " offsets do not match CONNECTIVITY");
      }
    }
    records.starts.assign(starts->begin(), starts->end());
  } else if (!records.ids.empty()) {
    // No offsets at all is accepted only with no ids; `starts` then stays empty and size() is 0.
    return ConvertError::invalid("VTK legacy " + name + " offsets do not match CONNECTIVITY");
  }
  return std::optional<CellRecords>{std::move(records)};
}

Status LegacyTextReader::points(const std::vector<std::string_view>& tokens) {
  if (points_read_ || tokens.size() != 3) return ConvertError::invalid("invalid or duplicate VTK POINTS header");
  Result<std::uint64_t> n = parse_vtk_count(tokens[1], "point");
  if (!n) return std::move(n).error();
  if (*n > kMaxPoints) return ConvertError::limit("VTK legacy point count exceeds 1000000");
  const std::string type = ascii_lower(tokens[2]);
  if (type != "float" && type != "double") {
    return ConvertError::unsupported("VTK legacy point type '" + std::string(tokens[2]) + "' is unsupported");
  }
  // The point cap above keeps this product at 3000000 or less, so it neither overflows nor reaches
  // the value cap.
  Result<std::vector<double>> coords = read_reals(*n * 3, "point coordinates");
  if (!coords) return std::move(coords).error();
  mesh_.points.reserve(static_cast<std::size_t>(*n));
  for (std::uint64_t i = 0; i < *n; ++i) {
    const double x = (*coords)[i * 3], y = (*coords)[i * 3 + 1], z = (*coords)[i * 3 + 2];
    if (std::fabs(x) > 1e12 || std::fabs(y) > 1e12 || std::fabs(z) > 1e12) {
      return ConvertError::invalid("VTK legacy point coordinate is outside the supported range");
    }
    // Points are keyed by their position in the file, the same number cell records use. They carry
    // no scalar yet; read() fills it in once all sections are known.
    mesh_.points.emplace(i, MeshPoint{x, y, std::nullopt, z});
  }
  points_read_ = true;
  point_count_ = *n;
  return {};
}

Status LegacyTextReader::cells(const std::vector<std::string_view>& tokens) {
  if (kind_ != "UNSTRUCTURED_GRID" || grid_cells_ || tokens.size() != 3) {
    return ConvertError::invalid("invalid or duplicate VTK CELLS header");
  }
  Result<std::uint64_t> n = parse_vtk_count(tokens[1], "cell");
  if (!n) return std::move(n).error();
  Result<std::uint64_t> size = parse_vtk_count(tokens[2], "connectivity value");
  if (!size) return std::move(size).error();
  // The header line looks the same in both layouts, so the lines after it decide: an empty
  // optional means the classic layout, read next with the same two numbers.
  Result<std::optional<CellRecords>> layout = read_offset_layout(*n, *size, "CELLS");
  if (!layout) return std::move(layout).error();
  if (*layout) {
    grid_cells_ = std::move(**layout);
    return {};
  }
  Result<CellRecords> records = read_cell_records(*n, *size, "CELLS");
  if (!records) return std::move(records).error();
  grid_cells_ = std::move(*records);
  return {};
}

// The types are only stored here. CELLS and CELL_TYPES may come in either order, so their counts
// are compared later, in cell_count().
Status LegacyTextReader::cell_types(const std::vector<std::string_view>& tokens) {
  if (kind_ != "UNSTRUCTURED_GRID" || grid_types_ || tokens.size() != 2) {
    return ConvertError::invalid("invalid or duplicate VTK CELL_TYPES header");
  }
  Result<std::uint64_t> n = parse_vtk_count(tokens[1], "cell type");
  if (!n) return std::move(n).error();
  Result<std::vector<std::uint64_t>> types = read_counts(*n, "CELL_TYPES");
  if (!types) return std::move(types).error();
  grid_types_ = std::move(*types);
  return {};
}

Status LegacyTextReader::poly_section(const std::vector<std::string_view>& tokens, std::size_t which) {
  const std::string keyword(kPolyKeywords[which]);
  if (kind_ != "POLYDATA" || tokens.size() != 3) {
    return ConvertError::invalid("invalid VTK " + keyword + " header for dataset " + kind_);
  }
  Result<std::uint64_t> n = parse_vtk_count(tokens[1], "polydata cell");
  if (!n) return std::move(n).error();
  Result<std::uint64_t> size = parse_vtk_count(tokens[2], "polydata connectivity value");
  if (!size) return std::move(size).error();
  Result<std::optional<CellRecords>> layout = read_offset_layout(*n, *size, keyword);
  if (!layout) return std::move(layout).error();
  CellRecords records;
  if (*layout) {
    records = std::move(**layout);
  } else {
    Result<CellRecords> classic = read_cell_records(*n, *size, keyword);
    if (!classic) return std::move(classic).error();
    records = std::move(*classic);
  }
  // The test is on stored records, so a section that yielded none leaves its slot open for a later
  // section of the same keyword.
  if (poly_[which].size() > 0) return ConvertError::invalid("duplicate VTK " + keyword + " section");
  poly_[which] = std::move(records);
  return {};
}

// Opens a data section: the SCALARS arrays that follow belong to it until the other header
// appears. The count is compared with the real number of points or cells only after the last
// section, as those may be read later.
Status LegacyTextReader::data_section(const std::vector<std::string_view>& tokens) {
  const std::string keyword(tokens[0]);
  if (tokens.size() != 2) return ConvertError::invalid("invalid VTK " + keyword + " header");
  Result<std::uint64_t> n = parse_vtk_count(tokens[1], "data item");
  if (!n) return std::move(n).error();
  if (*n > kMaxPoints) return ConvertError::limit("VTK legacy data item count exceeds the mesh limit");
  if (keyword == "POINT_DATA") {
    if (point_data_seen_) return ConvertError::invalid("duplicate VTK POINT_DATA section");
    point_data_seen_ = true;
    point_data_count_ = *n;
    association_ = Association::Points;
  } else {
    if (cell_data_seen_) return ConvertError::invalid("duplicate VTK CELL_DATA section");
    cell_data_seen_ = true;
    cell_data_count_ = *n;
    association_ = Association::Cells;
  }
  return {};
}

Status LegacyTextReader::scalars(const std::vector<std::string_view>& tokens) {
  if (tokens.size() != 3 && tokens.size() != 4) return ConvertError::invalid("invalid VTK legacy SCALARS header");
  if (!is_scalar_type(tokens[2])) {
    return ConvertError::unsupported("VTK legacy scalar type '" + std::string(tokens[2]) + "' is unsupported");
  }
  if (association_ == Association::None) {
    return ConvertError::invalid("VTK legacy SCALARS must follow POINT_DATA or CELL_DATA");
  }
  std::uint64_t components = 1;
  if (tokens.size() == 4) {
    Result<std::uint64_t> c = parse_vtk_count(tokens[3], "scalar component");
    if (!c) return std::move(c).error();
    components = *c;
  }
  if (components < 1 || components > 64) {
    return ConvertError::limit("VTK legacy scalar component count must be between 1 and 64");
  }
  const bool on_points = association_ == Association::Points;
  const std::uint64_t items = on_points ? point_data_count_ : cell_data_count_;
  const std::uint64_t count = items * components;  // items <= 1e6, components <= 64
  if (count > kMaxValues) return ConvertError::limit("VTK legacy scalar array exceeds 16000000 values");
  // The LOOKUP_TABLE line is required but the table it names is not used. Blank lines before it
  // are skipped.
  const std::optional<std::size_t> table = next_nonempty(next_);
  if (!table || !lines_[*table].starts_with("LOOKUP_TABLE")) {
    return ConvertError::invalid("VTK legacy SCALARS is missing LOOKUP_TABLE");
  }
  next_ = *table + 1;
  // Read even if the array is then dropped as an additional one: this moves next_ past its values
  // and still reports malformed numbers.
  Result<std::vector<double>> values = read_reals(count, "SCALARS values");
  if (!values) return std::move(values).error();
  std::optional<std::vector<double>>& target = on_points ? point_scalars_ : cell_scalars_;
  if (target) {
    if (!warned_additional_) {
      mesh_.warnings.emplace_back(
          "additional VTK legacy scalar arrays were ignored; only the first per association is rendered");
      warned_additional_ = true;
    }
    return {};
  }
  if (components == 1) {
    target = std::move(*values);
    return {};
  }
  std::vector<double> folded;
  folded.reserve(static_cast<std::size_t>(items));
  for (std::uint64_t i = 0; i < items; ++i) {
    double m = 0;
    // Folding hypot pairwise gives the Euclidean length: for (3, 4, 12) m goes 0, 3, 5, 13. hypot
    // avoids squaring into overflow, so the check below fires when the length itself is too large
    // for a double.
    for (std::uint64_t k = 0; k < components; ++k) m = std::hypot(m, (*values)[i * components + k]);
    if (!std::isfinite(m)) return ConvertError::invalid("VTK legacy scalar tuple magnitude overflows");
    folded.push_back(m);
  }
  mesh_.warnings.push_back("VTK legacy " + std::string(on_points ? "Points" : "Cells") + " scalar array '" +
                           std::string(tokens[1]) + "' has " + std::to_string(components) +
                           " components; preview colors use Euclidean magnitude");
  target = std::move(folded);
  return {};
}

Status LegacyTextReader::header() {
  // Covers the whole list, not only the header, so later steps can split any line knowing its
  // length is bounded.
  for (const std::string_view line : lines_) {
    if (line.size() > kMaxTextLineBytes) return ConvertError::limit("VTK legacy line exceeds 1048576 bytes");
  }
  // At least 4 lines are needed for the fixed indices 0 to 3 used below.
  if (lines_.size() < 4 || !lines_[0].starts_with("# vtk DataFile Version")) {
    return ConvertError::invalid("invalid VTK legacy file header");
  }
  const std::string encoding = ascii_lower(lines_[2]);
  // Line lists with decoded blocks pass through here as well, so their third line must also say
  // ASCII.
  if (encoding == "binary") {
    return ConvertError::unsupported("binary VTK legacy files are not supported; export ASCII");
  }
  if (encoding != "ascii") return ConvertError::invalid("VTK legacy file must declare ASCII or BINARY encoding");
  // Blank lines may stand between the encoding and the DATASET declaration.
  dataset_line_ = next_nonempty(3).value_or(3);
  const std::vector<std::string_view> dataset = split_number_list(lines_[dataset_line_]);
  if (dataset.size() != 2 || dataset[0] != "DATASET") {
    return ConvertError::invalid("VTK legacy file is missing its DATASET declaration");
  }
  if (dataset[1] != "POLYDATA" && dataset[1] != "UNSTRUCTURED_GRID") {
    return ConvertError::unsupported("VTK legacy dataset '" + std::string(dataset[1]) +
                                     "' is unsupported; use UNSTRUCTURED_GRID or POLYDATA");
  }
  kind_ = std::string(dataset[1]);
  mesh_.name = lines_[1].empty() ? "VTK Simulation Field" : std::string(lines_[1]);
  if (lines_.size() == dataset_line_ + 1) return ConvertError::invalid("VTK legacy dataset is missing POINTS");
  return {};
}

// Dispatches on the first word, which is case-sensitive. Handlers that read data advance next_;
// the others leave the following lines to the loop in read().
Status LegacyTextReader::section(const std::vector<std::string_view>& tokens) {
  const std::string_view keyword = tokens[0];
  if (keyword == "POINTS") return points(tokens);
  if (keyword == "CELLS") return cells(tokens);
  if (keyword == "CELL_TYPES") return cell_types(tokens);
  if (keyword == "POINT_DATA" || keyword == "CELL_DATA") return data_section(tokens);
  if (keyword == "SCALARS") return scalars(tokens);
  if (keyword == "METADATA") {
    // Array metadata (names of components, information keys) runs to the next blank line.
    while (next_ < lines_.size() && !lines_[next_].empty()) ++next_;
    return {};
  }
  // Only the header is consumed. The numbers after it come back here line by line, match no
  // keyword and fall through to the final return; a block line does the same.
  if (keyword == "VECTORS" || keyword == "NORMALS" || keyword == "TENSORS" || keyword == "FIELD" ||
      keyword == "COLOR_SCALARS" || keyword == "TEXTURE_COORDINATES") {
    if (!warned_non_scalar_) {
      mesh_.warnings.emplace_back("non-scalar VTK legacy attribute arrays are omitted from this preview");
      warned_non_scalar_ = true;
    }
    return {};
  }
  for (std::size_t k = 0; k < 4; ++k) {
    if (keyword == kPolyKeywords[k]) return poly_section(tokens, k);
  }
  // A line with any other first word is skipped without an error.
  return {};
}

// Runs after all sections are read, because its checks compare sections that may appear in any
// order.
Result<std::size_t> LegacyTextReader::cell_count() const {
  std::size_t count = 0;
  if (kind_ == "UNSTRUCTURED_GRID") {
    const CellRecords empty;
    const CellRecords& records = grid_cells_ ? *grid_cells_ : empty;
    const std::size_t n = grid_cells_ ? grid_cells_->size() : 0;
    const bool typed = grid_types_ && !grid_types_->empty();
    if (typed && grid_types_->size() != n) {
      return ConvertError::invalid("VTK legacy CELL_TYPES count does not match CELLS");
    }
    // An absent or empty CELL_TYPES is tolerated only if no record has points, since a cell with
    // points needs a type to be drawn.
    if (!typed) {
      for (std::size_t i = 0; i < n; ++i) {
        if (!records.record(i).empty())
          return ConvertError::invalid("VTK legacy CELL_TYPES count does not match CELLS");
      }
    }
    count = n;
  } else {
    for (const CellRecords& records : poly_) count += records.size();
  }
  if (count > kMaxRecords) return ConvertError::limit("VTK legacy cell count exceeds 1000000");
  if (cell_data_seen_ && cell_data_count_ != count) {
    return ConvertError::invalid("VTK legacy CELL_DATA count does not match its cells");
  }
  return count;
}

// Checks every id before anything is appended, so mesh_.cells never refers to a point the mesh
// lacks. `index` goes up only on success, and so names the failing cell in the error.
Status LegacyTextReader::add_cell(std::size_t& index, std::uint64_t type, std::span<const std::uint64_t> ids) {
  for (const std::uint64_t id : ids) {
    if (id >= point_count_) {
      return ConvertError::invalid("VTK legacy cell " + std::to_string(index) + " references a point outside POINTS");
    }
  }
  const std::optional<double> scalar =
      cell_scalars_ && index < cell_scalars_->size() ? std::optional<double>((*cell_scalars_)[index]) : std::nullopt;
  // Tested before appending, with the number of primitives this record will produce, so the list
  // stops short of the cap instead of growing past it first.
  if (mesh_.cells.size() + vtk_cell_count(type, ids.size()) > kMaxPrimitives) {
    return ConvertError::limit("VTK legacy rendered primitive count exceeds 2000000");
  }
  append_vtk_cell(mesh_.cells, type, ids, scalar);
  ++index;
  return {};
}

Status LegacyTextReader::add_cells(std::size_t count) {
  // Not reset between polydata sections: CELL_DATA numbers cells straight through them. With 2
  // VERTICES records and 3 LINES records, the first line is cell 2 and takes the third scalar.
  std::size_t index = 0;  // over all cells
  if (kind_ == "UNSTRUCTURED_GRID") {
    const bool typed = grid_types_ && !grid_types_->empty();
    for (std::size_t i = 0; i < count; ++i) {
      // Type 0 is passed only for untyped grids, whose records cell_count() has found to be empty.
      // A nonzero count also implies that grid_cells_ is set.
      if (Status status = add_cell(index, typed ? (*grid_types_)[i] : 0, grid_cells_->record(i)); !status) {
        return status;
      }
    }
    return {};
  }
  for (std::size_t k = 0; k < 4; ++k) {
    for (std::size_t i = 0; i < poly_[k].size(); ++i) {
      const std::span<const std::uint64_t> ids = poly_[k].record(i);
      // Polydata has no type list, so VTK's standard cell types follow from the section: 1 vertex,
      // 3 line, 4 polyline, 7 polygon, 6 triangle strip. A LINES record with exactly 2 points is a
      // line, any other length a polyline.
      std::uint64_t type = 1;
      if (k == 1) type = ids.size() == 2 ? 3 : 4;
      if (k == 2) type = 7;
      if (k == 3) type = 6;
      if (Status status = add_cell(index, type, ids); !status) return status;
    }
  }
  return {};
}

// Makes one pass over the sections, then does the checks and joins that need them all: counts
// against each other, scalars onto points, and records into cells. The mesh is moved out at the
// end, so a reader serves for one call.
Result<Mesh> LegacyTextReader::read() {
  if (Status status = header(); !status) return std::move(status).error();
  next_ = dataset_line_ + 1;
  while (next_ < lines_.size()) {
    const std::string_view line = lines_[next_++];
    if (line.empty()) continue;
    if (Status status = section(split_number_list(line)); !status) return std::move(status).error();
  }

  // Tested here and not at the first other section, because POINTS may follow the sections that
  // refer to it.
  if (!points_read_) return ConvertError::invalid("VTK legacy dataset is missing POINTS");
  if (point_data_seen_ && point_data_count_ != point_count_) {
    return ConvertError::invalid("VTK legacy POINT_DATA count does not match POINTS");
  }
  if (point_scalars_) {
    // POINT_DATA matched POINTS, so there is one value per point.
    for (std::uint64_t i = 0; i < point_scalars_->size() && i < point_count_; ++i) {
      mesh_.points[i].scalar = (*point_scalars_)[i];
    }
  }

  // The cells in order: the grid's records with their types, or the polydata sections one
  // after another.
  Result<std::size_t> count = cell_count();
  if (!count) return std::move(count).error();
  if (Status status = add_cells(*count); !status) return std::move(status).error();
  return std::move(mesh_);
}

}  // namespace

// The label only names the count in the error message, as in "invalid VTK legacy point count 'x'".
Result<std::uint64_t> parse_vtk_count(std::string_view token, std::string_view label) {
  const std::optional<std::uint64_t> value = parse_count_token(token);
  if (!value) {
    return ConvertError::invalid("invalid VTK legacy " + std::string(label) + " count '" + std::string(token) + "'");
  }
  return *value;
}

// Counts lines before trimmed_lines builds its list, so input over the budget is refused without
// that memory. A final newline adds no line: "a\nb\n" and "a\nb" both count 2, and empty text
// counts 0.
Result<Mesh> parse_vtk_legacy_ascii(std::string_view text, std::uint64_t line_budget) {
  std::uint64_t line_count = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    ++line_count;
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  if (line_count > line_budget) {
    return ConvertError::limit("VTK legacy input exceeds " + std::to_string(line_budget) + " lines");
  }
  LegacyTextReader reader(trimmed_lines(text), nullptr);
  return reader.read();
}

namespace {
// Its own object, so that no other text shares its address.
constexpr char kBlockLineText[] = "0";
}  // namespace

// The length 1 leaves out the terminating zero. Being non-empty, the marker stops next_nonempty
// and is not skipped as a blank line, and it also ends no METADATA section.
const std::string_view kVtkLegacyBlockLine(kBlockLineText, 1);

// The reader keeps a pointer to `blocks`, used only during this call. Afterwards a block may have
// lost its values, so the caller should not count on its size() or line_count().
Result<Mesh> read_vtk_legacy_lines(std::vector<std::string_view> lines, std::vector<VtkLegacyBlock>& blocks) {
  LegacyTextReader reader(std::move(lines), &blocks);
  return reader.read();
}

}  // namespace lq
