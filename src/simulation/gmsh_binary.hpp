// The binary Gmsh readers: the cursor over a binary MSH file with its field and text-line
// readers, the element records the section readers collect, and the section readers the
// binary section walks call.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/large_pages.hpp"
#include "core/error.hpp"
#include "simulation/gmsh_common.hpp"
#include "simulation/sim_mesh.hpp"
#include "simulation/sim_readers.hpp"

namespace lq {

// The reading state of one binary MSH file. Every reader moves `pos` forward only.
struct GmshBinaryCursor {
  std::span<const std::uint8_t> data;
  std::size_t pos = 0;
  std::uint64_t size_t_width = 4;
  std::uint64_t text_lines = 0;
  bool swap = false;
};

// The elements binary element sections list, in file order, a block at a time (the
// elements of a block share their drawn shape and corner count): per element its tag and
// corner node tags (every node tag of an element is checked; only the corners, at most 8,
// are drawn and kept), the corners of all elements in one array.
class GmshElementList {
 public:
  struct Block {
    std::uint8_t shape = 0;
    std::uint8_t corner_count = 0;
    std::size_t count = 0;
  };
  // Where the tags and corners of a block added whole go, element after element.
  struct BlockRoom {
    std::span<std::uint64_t> tags;
    std::span<std::uint64_t> corners;
  };
  std::size_t size() const { return tags_.size(); }
  void reserve(std::size_t elements, std::size_t corners = 0) {
    tags_.reserve(elements);
    corners_.reserve(corners);
  }
  // The tags of the elements added, in order (those of a block added whole as filled in).
  std::span<const std::uint64_t> tags() const { return tags_; }
  // Adds a block of `count` elements, to be filled in through the room returned; the caller
  // has checked that the file holds them.
  BlockRoom add_block(std::uint8_t shape, std::uint8_t corner_count, std::size_t count) {
    blocks_.push_back(Block{shape, corner_count, count});
    const std::size_t tags = tags_.size(), corners = corners_.size();
    tags_.resize(tags + count);
    corners_.resize(corners + count * corner_count);
    return {std::span<std::uint64_t>(tags_.data() + tags, count),
            std::span<std::uint64_t>(corners_.data() + corners, count * corner_count)};
  }
  // Adds one element, to the last block when it has the same shape and corner count.
  void push_back(std::uint64_t tag, std::uint8_t shape, std::span<const std::uint64_t> corners) {
    const auto corner_count = static_cast<std::uint8_t>(corners.size());
    if (blocks_.empty() || blocks_.back().shape != shape || blocks_.back().corner_count != corner_count) {
      blocks_.push_back(Block{shape, corner_count, 0});
    }
    tags_.push_back(tag);
    corners_.insert(corners_.end(), corners.begin(), corners.end());
    ++blocks_.back().count;
  }
  std::span<const Block> blocks() const { return blocks_; }
  // The face sums (see CornerFaceSums) of the tetrahedra of four nodes read so far, made
  // while their corners are read, for a point table of `slots` points: the sums to add to,
  // or null once a tetrahedron was met that is not summed (its corners repeat).
  std::uint64_t* corner_sums(std::size_t slots) {
    if (sums_broken_) return nullptr;
    if (corner_sums_.empty()) corner_sums_.assign(slots + 1, 0);
    return corner_sums_.size() == slots + 1 ? corner_sums_.data() : nullptr;
  }
  void count_summed(std::size_t tetrahedra, bool all) {
    summed_ += tetrahedra;
    sums_broken_ = sums_broken_ || !all;
  }
  // The sums, when the tetrahedra summed are `tetrahedra` in number, every one of them.
  std::optional<CornerFaceSums> take_corner_sums(std::size_t tetrahedra) {
    if (sums_broken_ || corner_sums_.empty() || summed_ != tetrahedra) return std::nullopt;
    return CornerFaceSums{std::move(corner_sums_), 4 * static_cast<std::uint64_t>(tetrahedra)};
  }
  // Hands the corners of all elements over, leaving the list without them.
  LargeVector<std::uint64_t> take_corners() { return std::move(corners_); }
  // Calls visit(block, tags, corners) for each block in order.
  template <typename Visit>
  void for_each_block(Visit&& visit) const {
    std::size_t tag = 0, corner = 0;
    for (const Block& block : blocks_) {
      const std::size_t corners = block.count * block.corner_count;
      visit(block, std::span<const std::uint64_t>(tags_.data() + tag, block.count),
            std::span<const std::uint64_t>(corners_.data() + corner, corners));
      tag += block.count;
      corner += corners;
    }
  }

 private:
  std::vector<Block> blocks_;
  LargeVector<std::uint64_t> tags_;
  LargeVector<std::uint64_t> corners_;
  std::vector<std::uint64_t> corner_sums_;
  std::size_t summed_ = 0;
  bool sums_broken_ = false;
};

// The element tags met so far in one section, to refuse a repeated one, for a caller that
// keeps them in order itself: while each tag is above the one before, the last is all that
// is needed; the first tag out of order builds a hash set of those met.
class GmshTagCheck {
 public:
  // False when the tag was met before; met() gives the tags met so far, in order.
  template <typename Met>
  [[gnu::always_inline]] bool insert(std::uint64_t tag, const Met& met) {
    if (!hashed_ && (size_ == 0 || tag > last_)) {
      last_ = tag;
      ++size_;
      return true;
    }
    if (!hashed_) hash(met());
    if (!set_.insert(tag).second) return false;
    ++size_;
    return true;
  }
  std::size_t size() const { return size_; }
  // Whether the tags met so far rose one after another (always so while none is met), and
  // the last of them; take_rising(n, last) then takes n more tags that rose up to `last`.
  bool rising() const { return !hashed_; }
  std::uint64_t last() const { return last_; }
  void take_rising(std::size_t n, std::uint64_t last) {
    if (n == 0) return;
    last_ = last;
    size_ += n;
  }

 private:
  [[gnu::noinline]] void hash(std::span<const std::uint64_t> earlier) {
    hashed_ = true;
    set_.reserve(2 * earlier.size());
    set_.insert(earlier.begin(), earlier.end());
  }
  bool hashed_ = false;
  std::uint64_t last_ = 0;
  std::size_t size_ = 0;
  std::unordered_set<std::uint64_t> set_;
};

// Fixed-width fields, checked against the end of the data first.
Result<std::array<std::uint8_t, 4>> read_gmsh_byte_order_marker(GmshBinaryCursor& cursor);
Result<std::int32_t> read_gmsh_i32(GmshBinaryCursor& cursor, std::string_view label);
Result<double> read_gmsh_f64(GmshBinaryCursor& cursor, std::string_view label);
Result<std::uint64_t> read_gmsh_size_t(GmshBinaryCursor& cursor, std::string_view label);
// Passes over `count` fields of `width` bytes without looking at them.
Status skip_gmsh_bytes(GmshBinaryCursor& cursor, std::uint64_t count, std::uint64_t width, std::string_view label);

// Text lines between the binary bodies.
Result<std::string> read_gmsh_text_line(GmshBinaryCursor& cursor, std::string_view label);
Result<std::string> next_gmsh_nonblank_line(GmshBinaryCursor& cursor, std::string_view label);
Result<std::uint64_t> read_gmsh_count_line(GmshBinaryCursor& cursor, std::string_view label);
Status expect_gmsh_binary_end_marker(GmshBinaryCursor& cursor, std::string_view marker);
Status skip_gmsh_section(GmshBinaryCursor& cursor, std::string_view header);

// Section bodies; the cursor stands after the section's header line and ends after its
// end marker.
Status read_gmsh_binary_nodes(GmshBinaryCursor& cursor, GmshPointMap& points);
Status skip_gmsh_msh40_binary_entities(GmshBinaryCursor& cursor);
Status skip_gmsh_msh41_binary_entities(GmshBinaryCursor& cursor);
Status read_gmsh_msh40_binary_nodes(GmshBinaryCursor& cursor, GmshPointMap& points);
Status read_gmsh_msh41_binary_nodes(GmshBinaryCursor& cursor, GmshPointMap& points);
Status read_gmsh_binary_elements(GmshBinaryCursor& cursor, const GmshPointMap& points, GmshElementList& elements);
Status read_gmsh_msh40_binary_elements(GmshBinaryCursor& cursor, const GmshPointMap& points, GmshElementList& elements,
                                       std::uint64_t& connectivity_total);
Status read_gmsh_msh41_binary_elements(GmshBinaryCursor& cursor, const GmshPointMap& points, GmshElementList& elements,
                                       std::uint64_t& connectivity_total);
Status read_gmsh_binary_data_section(GmshBinaryCursor& cursor, std::string_view kind, bool is_node_data,
                                     bool first_view, GmshScalarViews& views);
Status read_gmsh_binary_element_node_data(GmshBinaryCursor& cursor, GmshScalarViews& views);
// The four entity counts (points, curves, surfaces, volumes) that open an entity section,
// together at most a million.
Status read_gmsh_entity_counts(GmshBinaryCursor& cursor, const char* const (&labels)[4], std::uint64_t (&counts)[4]);
// $Periodic, $GhostElements, $Parametrizations and $PartitionedEntities of binary MSH 4.1,
// passed over by their recorded sizes; none for any other header.
std::optional<Status> skip_gmsh_msh41_binary_extra_section(GmshBinaryCursor& cursor, std::string_view header);

// Assembly: the collected elements as drawable cells, under the cell cap.
Result<MeshCells> gmsh_elements_to_cells(const GmshElementList& elements,
                                         const std::unordered_map<std::uint64_t, double>& element_scalars);
// The same, the list's corners becoming the table's ids where its cells are its elements
// as they stand.
Result<MeshCells> gmsh_elements_to_cells(GmshElementList&& elements,
                                         const std::unordered_map<std::uint64_t, double>& element_scalars);

// The whole-file readers and the probe of the entry.
struct BinaryMshHeader {
  double version = 0;
  std::uint64_t data_size = 0;
};
std::optional<BinaryMshHeader> probe_binary_msh_header(std::span<const std::uint8_t> content);
Result<Mesh> read_gmsh_msh22_binary_mesh(std::span<const std::uint8_t> content);
Result<Mesh> read_gmsh_msh40_binary_mesh(std::span<const std::uint8_t> content);
Result<Mesh> read_gmsh_msh41_binary_mesh(std::span<const std::uint8_t> content);

// The number of type T stored at `at`, its bytes reversed when the file's order is not the
// machine's; the caller has checked that the bytes are there.
template <typename T>
[[gnu::always_inline]] inline T load_gmsh_field(const std::uint8_t* at, bool swap) {
  static_assert(sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8);
  using Bits = std::conditional_t<sizeof(T) == 2, std::uint16_t,
                                  std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>;
  Bits bits;
  std::memcpy(&bits, at, sizeof(T));
  if (swap) {
    if constexpr (sizeof(T) == 2) {
      bits = __builtin_bswap16(bits);
    } else if constexpr (sizeof(T) == 4) {
      bits = __builtin_bswap32(bits);
    } else {
      bits = __builtin_bswap64(bits);
    }
  }
  return std::bit_cast<T>(bits);
}

}  // namespace lq
