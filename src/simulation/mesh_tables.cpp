// The point and cell tables of the simulation mesh model.
#include "simulation/mesh_tables.hpp"

#include <algorithm>
#include <stdexcept>

namespace lq {

namespace {

// The dense index may span at most this many ids per point (plus a fixed allowance), so a
// file with a few far-apart ids costs a hash index, not a huge slot array.
constexpr std::uint64_t kDenseSpread = 4;
constexpr std::uint64_t kDenseAllowance = 4096;

}  // namespace

// The slot array is not sized here, because its length depends on the spread of the ids and not on
// their number.
void MeshPointTable::reserve(std::size_t n) {
  points_.reserve(n);
  ids_.reserve(n);
  if (!is_dense_) sparse_.reserve(n);
}

std::uint32_t MeshPointTable::sparse_slot_of(std::uint64_t id) const {
  const auto it = sparse_.find(id);
  return it == sparse_.end() ? kAbsent : it->second;
}

// Stretches the slot array to cover `id`, or returns false with nothing changed, after which the
// callers switch to the hash index. After a first id of 1 the array covers ids 1 to 17; id 5000
// would then need a span of 4999, which is over 4 * 2 + 4096 = 4104, so it is refused.
bool MeshPointTable::widen_dense(std::uint64_t id) {
  const std::uint64_t lo = dense_.empty() ? id : lo_;
  const std::uint64_t hi = dense_.empty() ? id : lo_ + dense_.size() - 1;  // inclusive
  const std::uint64_t new_lo = std::min(lo, id), new_hi = std::max(hi, id);
  // Adding the one here would wrap to 0 for a range from 0 to the largest id; it is added only
  // once the span is known to be small.
  const std::uint64_t span = new_hi - new_lo;  // one less than the ids covered
  const std::uint64_t allowed = kDenseSpread * (points_.size() + 1) + kDenseAllowance;
  if (span >= allowed) return false;
  // Room to grow on the side that grew, so that ids added in order cost amortised O(1).
  const std::uint64_t slack = span / 2 + 16;
  std::uint64_t grown_lo = new_lo, grown_hi = new_hi;
  if (id < lo) {
    // The slack is cut off at id 0: growing down to id 5 with a slack of 16 starts the array at 0
    // instead of wrapping.
    grown_lo = new_lo - std::min(new_lo, slack);
  } else {
    grown_hi = new_hi + std::min(UINT64_MAX - new_hi, slack);  // up to the largest id, not past it
  }
  std::vector<std::uint32_t> grown(static_cast<std::size_t>(grown_hi - grown_lo + 1), 0);
  if (!dense_.empty())
    std::copy(dense_.begin(), dense_.end(), grown.begin() + static_cast<std::ptrdiff_t>(lo - grown_lo));
  dense_ = std::move(grown);
  lo_ = grown_lo;
  return true;
}

// Moves every id already in `ids_` to the hash index. When called through `emplace`, the new id is
// not in `ids_` yet and is added by `index` afterwards, hence the room for one more.
void MeshPointTable::go_sparse() {
  is_dense_ = false;
  next_dense_check_ = 2 * ids_.size() + 64;
  // Swapping with an empty vector releases the memory, which `clear` would keep.
  std::vector<std::uint32_t>().swap(dense_);
  sparse_.reserve(std::max(ids_.capacity(), ids_.size() + 1));
  for (std::size_t i = 0; i < ids_.size(); ++i) sparse_.emplace(ids_[i], static_cast<std::uint32_t>(i));
}

// Returns to the slot array once the ids have become dense enough. The next attempt is set first,
// so a refusal also waits until the count has about doubled (1000 ids: next at 2064) and the
// repeated rebuilding stays cheap per point. At least one id must be present, or the smallest and
// largest mean nothing.
void MeshPointTable::try_dense() {
  next_dense_check_ = 2 * ids_.size() + 64;
  const std::uint64_t span = max_id_ - min_id_;
  if (span >= kDenseSpread * ids_.size() + kDenseAllowance) return;
  std::vector<std::uint32_t> dense(static_cast<std::size_t>(span + 1), 0);
  for (std::size_t i = 0; i < ids_.size(); ++i)
    dense[static_cast<std::size_t>(ids_[i] - min_id_)] = static_cast<std::uint32_t>(i) + 1;
  dense_ = std::move(dense);
  lo_ = min_id_;
  is_dense_ = true;
  std::unordered_map<std::uint64_t, std::uint32_t>().swap(sparse_);
}

// Records the slot of a new id in whichever index is active, and returns false if the id is
// already there. Slot array entries hold slot + 1, so that 0 can mean a free entry.
bool MeshPointTable::index(std::uint64_t id, std::uint32_t slot) {
  if (is_dense_) {
    // The unsigned difference tests both ends at once: with `lo_` 10, id 9 wraps to a huge number
    // and fails like an id past the end. An empty array fails for every id.
    if (id - lo_ >= dense_.size() && !widen_dense(id)) go_sparse();
  }
  if (is_dense_) {
    std::uint32_t& entry = dense_[static_cast<std::size_t>(id - lo_)];
    if (entry != 0) return false;
    entry = slot + 1;
    return true;
  }
  return sparse_.emplace(id, slot).second;
}

// An id already present keeps its point, and the second result is false. A new point's slot is its
// position in `points_`, with `ids_` kept parallel. Later additions can move the storage, so the
// pointer is for immediate use.
std::pair<MeshPoint*, bool> MeshPointTable::emplace(std::uint64_t id, const MeshPoint& point) {
  const std::uint32_t present = slot_of(id);
  if (present != kAbsent) return {&points_[present], false};
  if (points_.size() >= kAbsent - 1) throw std::length_error("mesh point table is full");
  const auto slot = static_cast<std::uint32_t>(points_.size());
  // `in_order_` holds while ids rise by exactly one from the first. For 7, 8, 10 the third id
  // gives 10 - 7 = 3 against slot 2, which ends the run for good.
  if (slot == 0) {
    in_order_ = true;
    first_id_ = id;
  } else if (in_order_ && id - first_id_ != slot) {
    in_order_ = false;
  }
  // Must come before the two vectors grow: if it switches to the hash index, `ids_` may hold only
  // the earlier points.
  index(id, slot);
  points_.push_back(point);
  ids_.push_back(id);
  min_id_ = std::min(min_id_, id);
  max_id_ = std::max(max_id_, id);
  if (!is_dense_ && ids_.size() >= next_dense_check_) try_dense();
  return {&points_.back(), true};
}

const MeshPoint* MeshPointTable::find(std::uint64_t id) const {
  const std::uint32_t slot = slot_of(id);
  return slot == kAbsent ? nullptr : &points_[slot];
}

MeshPoint* MeshPointTable::find(std::uint64_t id) {
  const std::uint32_t slot = slot_of(id);
  return slot == kAbsent ? nullptr : &points_[slot];
}

const MeshPoint& MeshPointTable::at(std::uint64_t id) const {
  const MeshPoint* point = find(id);
  if (point == nullptr) throw std::out_of_range("mesh point id is absent");
  return *point;
}

// An absent id is added with a default point; use `find` or `at` to look up without adding.
MeshPoint& MeshPointTable::operator[](std::uint64_t id) { return *emplace(id, MeshPoint{}).first; }

// Adds n consecutive ids without a lookup for each and returns the first of their points for the
// caller to fill. It works only on an empty table or as the exact continuation of an unbroken run:
// ten points from id 1 accept only 11 as `next`. A null result means nothing was changed.
MeshPoint* MeshPointTable::append_in_order(std::uint64_t next, std::size_t n) {
  const std::size_t slot = points_.size();
  if (n == 0 || (slot != 0 && (!in_order_ || next - first_id_ != slot))) return nullptr;
  // Rejects runs whose last id would pass the 64-bit range or whose slots would reach the reserved
  // values.
  if (next > UINT64_MAX - (n - 1) || n >= kAbsent - 1 - slot) return nullptr;
  const std::uint64_t last = next + (n - 1);
  if (slot == 0) {
    in_order_ = true;
    first_id_ = next;
  }
  points_.resize(slot + n);
  ids_.reserve(slot + n);
  for (std::size_t k = 0; k < n; ++k) ids_.push_back(next + k);
  min_id_ = std::min(min_id_, next);
  max_id_ = std::max(max_id_, last);
  // The slot array, when there is one, as emplace would leave it.
  if (is_dense_ && dense_.empty() && !widen_dense(next)) go_sparse();
  if (is_dense_ && last - lo_ >= dense_.size() && !widen_dense(last)) go_sparse();
  if (is_dense_) {
    std::uint32_t* entry = dense_.data() + (next - lo_);
    for (std::size_t k = 0; k < n; ++k) entry[k] = static_cast<std::uint32_t>(slot + k) + 1;
  } else {
    for (std::size_t k = 0; k < n; ++k) sparse_.emplace(next + k, static_cast<std::uint32_t>(slot + k));
    if (ids_.size() >= next_dense_check_) try_dense();
  }
  return points_.data() + slot;
}

// For an id in both tables, the point already here wins; new ids follow in the other table's
// order.
void MeshPointTable::merge(const MeshPointTable& other) {
  reserve(size() + other.size());
  for (std::size_t i = 0; i < other.size(); ++i) emplace(other.ids_[i], other.points_[i]);
}

namespace {

// Grows at least geometrically, so that readers reserving section by section stay linear.
template <typename Table>
void grow_to(Table& v, std::size_t n) {
  if (n > v.capacity()) v.reserve(std::max(n, v.capacity() * 2));
}

}  // namespace

// The scalar arrays are grown only when in use, so meshes without scalars pay nothing for them.
void MeshCells::reserve(std::size_t cells, std::size_t ids) {
  grow_to(ends_, cells);
  if (!has_scalar_.empty()) {
    grow_to(scalars_, cells);
    grow_to(has_scalar_, cells);
  }
  grow_to(ids_, ids);
}

// Brings the scalar arrays up to one entry per cell, marking the earlier cells as having none. It
// must run before the new cell's end is added, since the new cell pushes its own entry.
void MeshCells::hold_scalars() {
  if (has_scalar_.size() == ends_.size()) return;
  grow_to(scalars_, ends_.capacity());
  grow_to(has_scalar_, ends_.capacity());
  scalars_.resize(ends_.size(), 0);
  has_scalar_.resize(ends_.size(), 0);
}

void MeshCells::push_back(std::span<const std::uint64_t> ids, std::optional<double> scalar, bool solid_face,
                          bool opens_solid) {
  // One byte carries the cell's kind: 0 is a plain cell, 1 a face of a solid, and `kOpeningFace`
  // the face that starts one.
  push_entry(ids, scalar, !solid_face ? 0 : opens_solid ? kOpeningFace : 1);
}

void MeshCells::push_view(const MeshCellView& cell) {
  if (cell.whole_solid != 0) {
    push_whole_solid(cell.whole_solid, cell.node_ids, cell.scalar);
  } else {
    push_back(cell.node_ids, cell.scalar, cell.solid_face, cell.opens_solid);
  }
}

void MeshCells::push_whole_solid(std::uint8_t type, std::span<const std::uint64_t> ids, std::optional<double> scalar) {
  // Raising the type to at least 2 keeps a whole solid from being read as the face code 1.
  push_entry(ids, scalar, std::max<std::uint8_t>(type, 2));
}

// Adds many cells of equal size in one block. Ids left over after the last full cell are ignored:
// 10 ids at 4 per cell make 2 cells.
void MeshCells::push_run(std::span<const std::uint64_t> ids, std::size_t per_cell, std::uint8_t whole_solid_type) {
  if (per_cell == 0) return;
  drop_face_sums();
  const std::size_t n = ids.size() / per_cell;
  const std::uint8_t solid = whole_solid_type == 0 ? 0 : std::max<std::uint8_t>(whole_solid_type, 2);
  // Once thinning is active, or this run would reach the budget, each cell must pass through
  // `push_entry`, which decides what is kept.
  if (stride_ != 1 || (budget_ != 0 && ends_.size() + n >= budget_)) {
    for (std::size_t c = 0; c < n; ++c) push_entry(ids.subspan(c * per_cell, per_cell), std::nullopt, solid);
    return;
  }
  // Nothing is dropped: the cells join as push_entry would add them one by one.
  if (budget_ != 0) pushed_ += n;
  const std::size_t base = ids_.size();
  ids_.append(ids.data(), ids.data() + n * per_cell);
  if (solid != 0 || !solid_.empty()) {
    solid_.resize(ends_.size(), 0);
    solid_.insert(solid_.end(), n, solid);
  }
  grow_to(ends_, ends_.size() + n);
  for (std::size_t c = 1; c <= n; ++c) ends_.push_back(base + c * per_cell);
  if (!has_scalar_.empty()) {
    scalars_.insert(scalars_.end(), n, 0);
    has_scalar_.insert(has_scalar_.end(), n, 0);
  }
}

void MeshCells::adopt_runs(std::vector<std::uint64_t>&& ids, std::span<const Run> runs) { adopt(std::move(ids), runs); }
void MeshCells::adopt_runs(LargeVector<std::uint64_t>&& ids, std::span<const Run> runs) { adopt(std::move(ids), runs); }

// Takes over the id buffer instead of copying it when the container is empty, the runs account for
// exactly all ids, and no thinning is due. Otherwise the runs are copied in one after another by
// `push_run`.
template <typename Ids>
void MeshCells::adopt(Ids&& ids, std::span<const Run> runs) {
  drop_face_sums();
  std::size_t cells = 0, listed = 0;
  bool solid = false;
  for (const Run& run : runs) {
    cells += run.cells;
    listed += run.cells * run.per_cell;
    solid = solid || run.whole_solid_type != 0;
  }
  if (!empty() || listed != ids.size() || stride_ != 1 || (budget_ != 0 && cells >= budget_)) {
    std::size_t at = 0;
    for (const Run& run : runs) {
      push_run(std::span<const std::uint64_t>(ids).subspan(at, run.cells * run.per_cell), run.per_cell,
               run.whole_solid_type);
      at += run.cells * run.per_cell;
    }
    return;
  }
  if (budget_ != 0) pushed_ += cells;
  ids_.take(std::move(ids));
  ends_.clear();
  ends_.resize(cells);  // each set below
  solid_.clear();
  if (solid) grow_to(solid_, cells);
  std::size_t end = 0, cell = 0;
  for (const Run& run : runs) {
    std::size_t* at = ends_.data() + cell;
    // `end` runs on across runs: 2 cells of 3 ids and then 1 of 4 give the ends 3, 6 and 10.
    for (std::size_t c = 0; c < run.cells; ++c) at[c] = end += run.per_cell;
    cell += run.cells;
    if (solid) {
      const std::uint8_t kind = run.whole_solid_type == 0 ? 0 : std::max<std::uint8_t>(run.whole_solid_type, 2);
      solid_.insert(solid_.end(), run.cells, kind);
    }
  }
}

// Adds one cell, unless thinning skips it. Ids lie in one flat array, and `ends_` holds where each
// cell stops; flags and scalars are either empty or have one entry per cell.
void MeshCells::push_entry(std::span<const std::uint64_t> ids, std::optional<double> scalar, std::uint8_t solid) {
  // Skipped cells are counted too, so the choice depends on a cell's place in the whole sequence.
  if (budget_ != 0 && pushed_++ % stride_ != 0) return;
  drop_face_sums();
  ids_.append(ids.data(), ids.data() + ids.size());
  if (scalar) hold_scalars();
  // The flags start with the first face of a 3-D cell; the cells before it are not faces.
  const bool flagged = solid != 0 || !solid_.empty();
  if (flagged && solid_.size() != ends_.size()) solid_.resize(ends_.size(), 0);
  ends_.push_back(ids_.size());
  if (flagged) solid_.push_back(solid);
  if (!has_scalar_.empty() || scalar) {
    scalars_.push_back(scalar.value_or(0));
    has_scalar_.push_back(scalar ? 1 : 0);
  }
  if (budget_ != 0 && ends_.size() >= budget_) halve();
}

// Starts thinning with the cells already held counted as the first ones pushed. Only the first
// nonzero budget takes effect until `clear`.
void MeshCells::thin_past(std::size_t budget) {
  if (budget_ != 0 || budget == 0) return;
  budget_ = budget;
  pushed_ = ends_.size();
  if (ends_.size() >= budget_) halve();
}

// Drops every second cell in place and doubles the stride. With a budget of 4, cells 0 to 3 shrink
// to 0 and 2; then 4 and 6 are kept, and the next halving leaves 0 and 4 with a stride of 4.
void MeshCells::halve() {
  // Kept cells are those pushed at multiples of the stride; the even ones among them are
  // those at multiples of twice the stride.
  std::size_t kept = 0, kept_ids = 0, begin = 0;
  const bool scalars = !has_scalar_.empty();
  const bool solid = !solid_.empty();
  drop_face_sums();
  for (std::size_t i = 0; i < ends_.size(); ++i) {
    const std::size_t end = ends_[i];
    if (i % 2 == 0) {
      std::uint64_t* all = ids_.data();
      // Copying forward within one array works because the write position never passes the read
      // position.
      for (std::size_t k = begin; k < end; ++k) all[kept_ids++] = all[k];
      ends_[kept] = kept_ids;
      if (solid) solid_[kept] = solid_[i];
      if (scalars) {
        scalars_[kept] = scalars_[i];
        has_scalar_[kept] = has_scalar_[i];
      }
      ++kept;
    }
    // The old end is carried in a local, since `ends_` is being overwritten with the compacted
    // ends.
    begin = end;
  }
  ids_.shrink_to(kept_ids);
  ends_.resize(kept);
  if (solid) solid_.resize(kept);
  if (scalars) {
    scalars_.resize(kept);
    has_scalar_.resize(kept);
  }
  stride_ *= 2;
}

// The budget goes as well, so thinning must be requested again for the next filling.
void MeshCells::clear() {
  drop_face_sums();
  ids_.clear();
  ends_.clear();
  scalars_.clear();
  has_scalar_.clear();
  budget_ = 0;
  solid_.clear();
  pushed_ = 0;
  stride_ = 1;
}

void MeshCells::append(const MeshCells& other) {
  drop_face_sums();
  const std::size_t base = ids_.size();
  const std::size_t base_cells = ends_.size();
  ids_.append(other.ids_.data(), other.ids_.data() + other.ids_.size());
  ends_.reserve(ends_.size() + other.ends_.size());
  // The other side's ends count from its own first id and are shifted: with 10 ids here, an end of
  // 4 becomes 14.
  for (const std::size_t end : other.ends_) ends_.push_back(base + end);
  if (!other.solid_.empty() || !solid_.empty()) {
    // Padding before and after the insertion keeps one flag per cell even if only one side has
    // flags.
    solid_.resize(base_cells, 0);
    solid_.insert(solid_.end(), other.solid_.begin(), other.solid_.end());
    solid_.resize(ends_.size(), 0);
  }
  if (other.has_scalar_.empty() && has_scalar_.empty()) return;
  // Either side may hold no scalars (none of its cells has one): that side counts as zeros.
  scalars_.resize(base_cells, 0);
  has_scalar_.resize(base_cells, 0);
  scalars_.insert(scalars_.end(), other.scalars_.begin(), other.scalars_.end());
  has_scalar_.insert(has_scalar_.end(), other.has_scalar_.begin(), other.has_scalar_.end());
  scalars_.resize(ends_.size(), 0);
  has_scalar_.resize(ends_.size(), 0);
}

}  // namespace lq
