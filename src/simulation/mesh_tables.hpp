// The two tables of the simulation mesh model, kept flat so that a mesh of a million cells
// costs a few arrays rather than a million small allocations:
// - MeshPointTable: the points by id, in the order they were added. Ids in a dense range
//   (the usual 0..n or 1..n numbering, in any order) are found through a flat slot array;
//   ids spread too thinly for that are found through a hash index instead.
// - MeshCells: the cells in order, their node ids in one shared array with an end offset per
//   cell, and an optional scalar per cell.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/large_pages.hpp"

namespace lq {

struct MeshPoint {
  double x = 0;
  double y = 0;  // grows upward
  std::optional<double> scalar;
  double z = 0;  // the renderer chooses the view from the extent of x, y and z
};

class MeshPointTable {
 public:
  std::size_t size() const { return points_.size(); }
  bool empty() const { return points_.empty(); }
  void reserve(std::size_t n);

  // Adds the point under `id` unless the id is taken: the stored point and whether it was added.
  std::pair<MeshPoint*, bool> emplace(std::uint64_t id, const MeshPoint& point);
  [[gnu::always_inline]] bool contains(std::uint64_t id) const { return slot_of(id) != kAbsent; }
  // The point of `id`, or null.
  const MeshPoint* find(std::uint64_t id) const;
  MeshPoint* find(std::uint64_t id);
  // The point of an id that is known to be present; std::out_of_range otherwise.
  const MeshPoint& at(std::uint64_t id) const;
  // The point of `id`, added as a default point when absent.
  MeshPoint& operator[](std::uint64_t id);
  // Sets the point of `id`, adding it when absent.
  void insert_or_assign(std::uint64_t id, const MeshPoint& point) { (*this)[id] = point; }
  // Adds every point of `other` whose id is not taken yet, in `other`'s order.
  void merge(const MeshPointTable& other);
  // Adds n points under the ids next, next + 1, ..., when they follow the table's ids in
  // order (the table is empty, or in order and `next` is one past its last id): the points
  // added, in order, for the caller to set; else null, and nothing is added.
  MeshPoint* append_in_order(std::uint64_t next, std::size_t n);

  // Insertion-order access: the position of an id (or kAbsent), and the id and point there.
  static constexpr std::uint32_t kAbsent = UINT32_MAX;
  [[gnu::always_inline]] std::uint32_t slot_of(std::uint64_t id) const {
    if (in_order_) {
      // Each id one past the one before, from the first: the slot is the id's offset.
      const std::uint64_t k = id - first_id_;  // ids below the first wrap to large values
      return k < points_.size() ? static_cast<std::uint32_t>(k) : kAbsent;
    }
    if (is_dense_) {
      const std::uint64_t k = id - lo_;  // ids below lo_ wrap to large values
      if (k >= dense_.size()) return kAbsent;
      return dense_[static_cast<std::size_t>(k)] - 1;  // 0 (absent) wraps to kAbsent
    }
    return sparse_slot_of(id);
  }
  std::uint64_t id_at(std::size_t slot) const { return ids_[slot]; }
  const MeshPoint& point_at(std::size_t slot) const { return points_[slot]; }
  MeshPoint& point_at(std::size_t slot) { return points_[slot]; }
  std::span<const MeshPoint> points() const { return points_; }
  std::span<const std::uint64_t> ids() const { return ids_; }
  // Whether each id was one past the one before, from first_id(): the slot of an id is then
  // its offset from the first.
  bool in_order() const { return in_order_; }
  std::uint64_t first_id() const { return first_id_; }
  // Whether ids are found through the slot array (else through the hash index).
  bool dense() const { return is_dense_; }
  // The slot array of a dense table, for readers of many ids: the slot + 1 of id
  // dense_low() + k at k, 0 where absent.
  std::span<const std::uint32_t> dense_slots() const { return dense_; }
  std::uint64_t dense_low() const { return lo_; }

 private:
  std::uint32_t sparse_slot_of(std::uint64_t id) const;
  // Records `slot` as the position of `id`; false when the id is already taken.
  bool index(std::uint64_t id, std::uint32_t slot);
  bool widen_dense(std::uint64_t id);
  void go_sparse();
  // Back to the slot array once the ids met so far turn out dense after all (ids that came
  // in scattered order), checked each time the table doubles.
  void try_dense();

  LargeVector<MeshPoint> points_;
  std::vector<std::uint64_t> ids_;
  // Whether the ids were added each one past the one before, from first_id_.
  bool in_order_ = false;
  std::uint64_t first_id_ = 0;
  // Dense index: position + 1 of id `lo_ + k` at dense_[k], 0 where absent.
  bool is_dense_ = true;
  std::uint64_t lo_ = 0;
  std::vector<std::uint32_t> dense_;
  std::unordered_map<std::uint64_t, std::uint32_t> sparse_;
  std::uint64_t min_id_ = UINT64_MAX, max_id_ = 0;
  std::size_t next_dense_check_ = 0;
};

// One cell as the table hands it out.
struct MeshCellView {
  std::span<const std::uint64_t> node_ids;
  std::optional<double> scalar;
  bool solid_face = false;  // a face of a 3-D cell, made by the cell expansion
  bool opens_solid = false;  // the first face the expansion made of its 3-D cell
  // The VTK cell type of a 3-D cell held whole (see MeshCells::keep_solids_whole), else 0.
  std::uint8_t whole_solid = 0;
};

// The node ids of a cell table, one after another: in room of large pages that grows as
// cells join (the room is set up front, its ids left unset until written, and `used_` of
// them hold the table's), or in the plain array a reader handed over whole (kept as it came,
// so that taking it costs no copy).
class MeshIdArray {
 public:
  MeshIdArray() = default;
  // A copy holds the ids only, not the room past them, which holds nothing yet.
  MeshIdArray(const MeshIdArray& other)
      : own_(other.own_.begin(), other.own_.begin() + static_cast<std::ptrdiff_t>(other.used_)),
        used_(other.used_),
        handed_(other.handed_),
        plain_(other.plain_) {}
  MeshIdArray& operator=(const MeshIdArray& other) {
    if (this != &other) *this = MeshIdArray(other);
    return *this;
  }
  MeshIdArray(MeshIdArray&&) noexcept = default;
  MeshIdArray& operator=(MeshIdArray&&) noexcept = default;

  const std::uint64_t* data() const { return plain_ ? handed_.data() : own_.data(); }
  std::uint64_t* data() { return plain_ ? handed_.data() : own_.data(); }
  std::size_t size() const { return plain_ ? handed_.size() : used_; }
  std::size_t capacity() const { return plain_ ? handed_.capacity() : own_.size(); }
  void reserve(std::size_t n) {
    if (plain_) {
      handed_.reserve(n);
    } else if (n > own_.size()) {
      own_.resize(n);
    }
  }
  // Ids of the array itself are copied out first, since growing may move them.
  void append(const std::uint64_t* first, const std::uint64_t* last) {
    const auto n = static_cast<std::size_t>(last - first);
    if (plain_) {
      handed_.insert(handed_.end(), first, last);
      return;
    }
    if (n > own_.size() - used_) {
      if (first >= own_.data() && first < own_.data() + used_) {
        append_own_copy(first, last);
        return;
      }
      own_.resize(std::max({2 * own_.size(), used_ + n, std::size_t{64}}));
    }
    std::uint64_t* to = own_.data() + used_;
    for (std::size_t k = 0; k < n; ++k) to[k] = first[k];
    used_ += n;
  }
  // Keeps the first n ids (n at most size()).
  void shrink_to(std::size_t n) {
    if (plain_) {
      handed_.resize(n);
    } else {
      used_ = n;
    }
  }
  void clear() {
    used_ = 0;
    handed_.clear();
  }
  void take(std::vector<std::uint64_t>&& ids) {
    handed_ = std::move(ids);
    LargeVector<std::uint64_t>().swap(own_);
    used_ = 0;
    plain_ = true;
  }
  void take(LargeVector<std::uint64_t>&& ids) {
    own_ = std::move(ids);
    used_ = own_.size();
    std::vector<std::uint64_t>().swap(handed_);
    plain_ = false;
  }

 private:
  [[gnu::noinline]] void append_own_copy(const std::uint64_t* first, const std::uint64_t* last) {
    const std::vector<std::uint64_t> copy(first, last);
    append(copy.data(), copy.data() + copy.size());
  }
  LargeVector<std::uint64_t> own_;
  std::size_t used_ = 0;
  std::vector<std::uint64_t> handed_;
  bool plain_ = false;
};

// For each point slot of a table (see MeshPointTable::slot_of), and one slot past them that
// pads triangles and stays 0: the XOR of the hashes of the faces of the 3-D cells on that
// point, each face of each cell once; and the number of those faces. A reader that meets
// every 3-D cell's corners anyway makes them in passing, so that the renderer need not walk
// the cells for them. Any hash with a key drawn per process serves, since only which sums
// are 0 is used.
struct CornerFaceSums {
  std::vector<std::uint64_t> sums;
  std::uint64_t faces = 0;
};

// A cell built piece by piece before it joins a table.
struct MeshCell {
  std::vector<std::uint64_t> node_ids;
  std::optional<double> scalar;
};

class MeshCells {
 public:
  class iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = MeshCellView;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = MeshCellView;
    iterator(const MeshCells* table, std::size_t i) : table_(table), i_(i) {}
    MeshCellView operator*() const { return (*table_)[i_]; }
    iterator& operator++() {
      ++i_;
      return *this;
    }
    bool operator==(const iterator& other) const { return i_ == other.i_; }

   private:
    const MeshCells* table_;
    std::size_t i_;
  };

  std::size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  // The number of node ids over all cells.
  std::size_t id_count() const { return ids_.size(); }
  // Room for `cells` cells holding `ids` ids in all (growing at least geometrically).
  void reserve(std::size_t cells, std::size_t ids = 0);

  // A face of a 3-D cell made by the cell expansion is pushed with `solid_face`, the first
  // of the faces of its cell also with `opens_solid`, so that the faces of one cell can be
  // told from those of the next.
  void push_back(std::span<const std::uint64_t> ids, std::optional<double> scalar, bool solid_face = false,
                 bool opens_solid = false);
  void push_back(std::initializer_list<std::uint64_t> ids, std::optional<double> scalar, bool solid_face = false) {
    push_back(std::span<const std::uint64_t>(ids.begin(), ids.size()), scalar, solid_face);
  }
  // A cell as the table handed it out, pushed as it was (a face, a 3-D cell held whole, or
  // a plain cell).
  void push_view(const MeshCellView& cell);
  void push_back(const MeshCell& cell) { push_back(cell.node_ids, cell.scalar); }
  // A 3-D cell of VTK type `type` held whole, its corner ids as the type's faces number them;
  // the renderer makes its faces.
  void push_whole_solid(std::uint8_t type, std::span<const std::uint64_t> ids, std::optional<double> scalar);
  // The cells of `ids`, `per_cell` ids each, without values: as many calls of push_back (for
  // a type of 0) or of push_whole_solid of that type, made in bulk while no sample is due.
  void push_run(std::span<const std::uint64_t> ids, std::size_t per_cell, std::uint8_t whole_solid_type);
  // Runs of cells one after another in `ids`, as push_run would add them in turn, taking `ids`
  // as the table's own when the table is empty.
  struct Run {
    std::size_t cells = 0;
    std::size_t per_cell = 0;
    std::uint8_t whole_solid_type = 0;
  };
  void adopt_runs(std::vector<std::uint64_t>&& ids, std::span<const Run> runs);
  void adopt_runs(LargeVector<std::uint64_t>&& ids, std::span<const Run> runs);
  // From now on the cell expansion (append_cell_edges) holds each 3-D cell whole instead of
  // making its faces: a reader calls it when its cells cannot reach its sampling budget, so
  // that no face count decides what is kept. The renderer draws whole cells as it draws the
  // faces the expansion would have made, in the same order, without the table of all faces.
  void keep_solids_whole() { solids_whole_ = true; }
  // The face sums of the 3-D cells now in the table, made by the reader: they hold until a
  // cell joins or leaves. take_corner_face_sums hands them over while they hold.
  void attach_corner_face_sums(CornerFaceSums sums) { face_sums_ = std::move(sums); }
  std::optional<CornerFaceSums> take_corner_face_sums() {
    if (face_sums_.sums.empty()) return std::nullopt;
    std::optional<CornerFaceSums> taken(std::move(face_sums_));
    face_sums_ = {};
    return taken;
  }
  bool solids_whole() const { return solids_whole_; }
  void append(const MeshCells& other);
  // Empties the table, keeping its storage and whether it holds 3-D cells whole.
  void clear();
  // From now on the table keeps an even sample of at most `budget` cells: when it is full,
  // every second cell is dropped, and from then on only every second (then fourth, ...) cell
  // pushed is kept. A second call leaves the first budget in place.
  void thin_past(std::size_t budget);
  // The cells pushed in all, kept or not (size() when none was dropped).
  std::uint64_t pushed() const { return budget_ == 0 ? ends_.size() : pushed_; }
  // Whether some cells are the faces of 3-D cells or 3-D cells held whole, so that the
  // renderer looks for the faces two cells share.
  bool has_solid_faces() const { return !solid_.empty(); }

  MeshCellView operator[](std::size_t i) const {
    const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
    const std::uint8_t solid = i < solid_.size() ? solid_[i] : 0;
    return {std::span<const std::uint64_t>(ids_.data() + begin, ends_[i] - begin),
            i < has_scalar_.size() && has_scalar_[i] ? std::optional<double>(scalars_[i]) : std::nullopt,
            is_face_kind(solid), solid == kOpeningFace, is_whole_kind(solid) ? solid : std::uint8_t{0}};
  }
  // What a cell is (solid_kind): 0 for a plain cell, 1 for a face of a 3-D cell made by the
  // cell expansion, kOpeningFace for the first such face of its cell, else the VTK type of a
  // 3-D cell held whole.
  static constexpr std::uint8_t kOpeningFace = 255;
  static constexpr bool is_face_kind(std::uint8_t kind) { return kind == 1 || kind == kOpeningFace; }
  static constexpr bool is_whole_kind(std::uint8_t kind) { return kind > 1 && kind != kOpeningFace; }
  // The node ids of cell i.
  std::span<const std::uint64_t> node_ids(std::size_t i) const {
    const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
    return {ids_.data() + begin, ends_[i] - begin};
  }
  std::uint8_t solid_kind(std::size_t i) const { return i < solid_.size() ? solid_[i] : 0; }
  // One past the last cell of the run from cell i on of cells of the given kind with
  // `per_cell` ids each (i itself when cell i is not one).
  std::size_t run_end(std::size_t i, std::uint8_t kind, std::size_t per_cell) const {
    std::size_t begin = i == 0 ? 0 : ends_[i - 1];
    for (; i < ends_.size() && solid_kind(i) == kind && ends_[i] - begin == per_cell; ++i) begin = ends_[i];
    return i;
  }
  std::optional<double> scalar_of(std::size_t i) const {
    return i < has_scalar_.size() && has_scalar_[i] ? std::optional<double>(scalars_[i]) : std::nullopt;
  }
  iterator begin() const { return {this, 0}; }
  iterator end() const { return {this, size()}; }

 private:
  template <typename Ids>
  void adopt(Ids&& ids, std::span<const Run> runs);
  void drop_face_sums() {
    if (!face_sums_.sums.empty()) face_sums_ = {};
  }
  MeshIdArray ids_;
  LargeVector<std::size_t> ends_;
  CornerFaceSums face_sums_;
  // Both stay empty while no cell has a scalar (the usual mesh); once one has, they hold an
  // entry per cell.
  void hold_scalars();
  // Keeps the cells at even positions and doubles the stride.
  void halve();
  std::size_t budget_ = 0;
  // Empty while no cell is the face of a 3-D cell or a 3-D cell held whole; once one is, an
  // entry per cell: 0 for other cells, 1 for a face, the VTK type of a cell held whole.
  std::vector<std::uint8_t> solid_;
  bool solids_whole_ = false;
  void push_entry(std::span<const std::uint64_t> ids, std::optional<double> scalar, std::uint8_t solid);
  std::uint64_t pushed_ = 0;
  std::uint64_t stride_ = 1;
  std::vector<double> scalars_;
  std::vector<std::uint8_t> has_scalar_;
};

}  // namespace lq
