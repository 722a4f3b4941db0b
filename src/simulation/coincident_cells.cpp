#include "simulation/coincident_cells.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "simulation/face_hash.hpp"
#include "simulation/sim_mesh.hpp"

namespace lq {

namespace {

// A 3-D cell by what makes two of them coincide: its distinct corner ids, sorted, and the
// number of its faces of three and of four corners (so that a pyramid and a wedge with a
// corner named twice differ). A cell of more corners than any 3-D cell type has is not
// compared.
constexpr std::size_t kMaxCorners = 8;

struct SolidKey {
  std::array<std::uint64_t, kMaxCorners> corners{};
  std::uint8_t count = 0;
  std::size_t faces = 0;  // 16 for each face of four corners, 1 for each other
  bool compared = true;

  void add(std::uint64_t id) {
    std::size_t at = 0;
    while (at < count && corners[at] < id) ++at;
    if (at < count && corners[at] == id) return;
    if (count == kMaxCorners) {
      compared = false;
      return;
    }
    for (std::size_t k = count; k > at; --k) corners[k] = corners[k - 1];
    corners[at] = id;
    ++count;
  }
  bool operator==(const SolidKey& o) const {
    if (count != o.count || faces != o.faces) return false;
    for (std::size_t k = 0; k < count; ++k) {
      if (corners[k] != o.corners[k]) return false;
    }
    return true;
  }
};

// The hash of a key: a sum of keyed hashes of its corners (so that it needs no order) and of
// its face count. The key is drawn per process, so that no file can make many cells collide.
struct SolidHash {
  std::uint64_t key = face_hash_key(0x13198A2E03707344ull);
  [[gnu::always_inline]] std::uint64_t corner(std::uint64_t id) const { return mix64(id ^ key); }
  std::uint64_t faces(std::size_t n) const { return mix64(~key ^ n); }
  std::uint64_t of(const SolidKey& k) const {
    std::uint64_t h = faces(k.faces);
    for (std::size_t c = 0; c < k.count; ++c) h += corner(k.corners[c]);
    return h;
  }
};

// The 3-D cell whose first table cell is i: one past its last table cell, and its key; a
// cell that is no part of a 3-D cell ends at i + 1 and is not compared.
struct SolidAt {
  std::size_t end = 0;
  SolidKey key;
};

SolidAt solid_at(const MeshCells& cells, std::size_t i) {
  SolidAt at{i + 1, {}};
  const std::uint8_t kind = cells.solid_kind(i);
  if (MeshCells::is_whole_kind(kind)) {
    for (const std::uint64_t id : cells.node_ids(i)) at.key.add(id);
    at.key.faces = solid_face_count(kind, 3) + 16 * solid_face_count(kind, 4);
    return at;
  }
  if (!MeshCells::is_face_kind(kind)) {
    at.key.compared = false;
    return at;
  }
  // The faces of one cell follow its opening face up to the next opening face.
  std::size_t j = i;
  do {
    const std::span<const std::uint64_t> ids = cells.node_ids(j);
    for (const std::uint64_t id : ids) at.key.add(id);
    at.key.faces += ids.size() == 4 ? 16 : 1;
    ++j;
  } while (j < cells.size() && cells.solid_kind(j) == 1);
  at.end = j;
  return at;
}

// The number of 3-D cells of the table, as solid_at walks them.
std::size_t solid_count(const MeshCells& cells) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const std::uint8_t kind = cells.solid_kind(i);
    const bool opens = MeshCells::is_whole_kind(kind) || kind == MeshCells::kOpeningFace ||
                       (kind == 1 && (i == 0 || !MeshCells::is_face_kind(cells.solid_kind(i - 1))));
    count += opens ? 1 : 0;
  }
  return count;
}

// The 3-D cells met so far, by hash, in an open-addressed table: each entry holds the high
// half of a hash and the first table cell of its 3-D cell + 1 (0 marks an empty entry).
class SeenSolids {
 public:
  explicit SeenSolids(std::size_t solids) {
    std::size_t slots = 16;
    while (slots < 2 * solids) slots *= 2;
    entries_.assign(slots, 0);
    mask_ = slots - 1;
  }
  // Whether the 3-D cell at table cell i coincides with one met before; else it is recorded.
  template <typename Same>
  [[gnu::always_inline]] bool repeat(std::uint64_t h, std::size_t i, Same&& same) {
    const std::uint64_t high = h & 0xFFFFFFFF00000000ull;
    for (std::size_t s = h & mask_;; s = (s + 1) & mask_) {
      const std::uint64_t e = entries_[s];
      if (e == 0) {
        entries_[s] = high | (i + 1);
        return false;
      }
      if ((e & 0xFFFFFFFF00000000ull) == high && same(static_cast<std::size_t>((e & 0xFFFFFFFFull) - 1))) return true;
    }
  }

 private:
  std::vector<std::uint64_t> entries_;
  std::size_t mask_ = 0;
};

// Marks the table cells of each 3-D cell that coincides with an earlier one, found by hash
// and confirmed by comparing the keys themselves. Returns the 3-D cells marked.
std::size_t mark_repeats(const MeshCells& cells, std::size_t solids, std::vector<std::uint8_t>& repeated) {
  SeenSolids seen(solids);
  const SolidHash hash;
  const std::uint64_t tetra_faces = hash.faces(4);
  std::size_t marked = 0;
  const auto mark = [&](std::size_t begin, std::size_t end) {
    if (repeated.empty()) repeated.assign(cells.size(), 0);
    for (std::size_t k = begin; k < end; ++k) repeated[k] = 1;
    ++marked;
  };
  for (std::size_t i = 0; i < cells.size();) {
    const std::uint8_t kind = cells.solid_kind(i);
    if ((kind == 10 || kind == 24) && cells.node_ids(i).size() == 4) {
      // A run of tetrahedra of four ids each, one after another in the ids: those of four
      // different corners are hashed here as solid_at and SolidHash would hash them.
      const std::size_t end = cells.run_end(i, kind, 4);
      const std::uint64_t* p = cells.node_ids(i).data();
      for (; i < end; ++i, p += 4) {
        const std::uint64_t a = p[0], b = p[1], c = p[2], d = p[3];
        const bool distinct = a != b && a != c && a != d && b != c && b != d && c != d;
        const std::uint64_t h = distinct
                                    ? tetra_faces + hash.corner(a) + hash.corner(b) + hash.corner(c) + hash.corner(d)
                                    : hash.of(solid_at(cells, i).key);
        if (seen.repeat(h, i,
                        [&](std::size_t first) { return solid_at(cells, first).key == solid_at(cells, i).key; })) {
          mark(i, i + 1);
        }
      }
      continue;
    }
    const SolidAt at = solid_at(cells, i);
    if (at.key.compared &&
        seen.repeat(hash.of(at.key), i, [&](std::size_t first) { return solid_at(cells, first).key == at.key; })) {
      mark(i, at.end);
    }
    i = at.end;
  }
  return marked;
}

}  // namespace

std::size_t drop_coincident_solids(MeshCells& cells) {
  if (!cells.has_solid_faces() || cells.size() >= UINT32_MAX) return 0;
  std::vector<std::uint8_t> repeated;
  const std::size_t marked = mark_repeats(cells, solid_count(cells), repeated);
  if (marked == 0) return 0;
  MeshCells kept;
  if (cells.solids_whole()) kept.keep_solids_whole();
  kept.reserve(cells.size(), cells.id_count());
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (repeated[i] == 0) kept.push_view(cells[i]);
  }
  cells = std::move(kept);
  return marked;
}

}  // namespace lq
