// The flat point and cell tables of the simulation mesh model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "simulation/mesh_tables.hpp"

namespace lq {
namespace {

// Checks MeshPointTable against a standard hash map or a second table filled one id at a time, and
// MeshCells against lists written out by hand. Points are built so that x tells which insertion
// they came from, which exposes a point that was overwritten or landed in the wrong slot. The
// point tests cover lookup, insertion order and the switch between index kinds. The cell tests
// cover appends, clearing and thinning, during which ids, scalars and solid-face flags must stay
// with their own cell.
MeshPoint at_x(double x) { return MeshPoint{x, -x, std::nullopt}; }

// Every id sequence must behave as a hash map would: the same ids accepted and refused,
// the first point of an id kept, every id found afterwards, and the order of insertion kept.
void expect_like_a_map(const std::vector<std::uint64_t>& sequence) {
  MeshPointTable table;
  std::unordered_map<std::uint64_t, double> reference;
  std::vector<std::uint64_t> order;
  for (std::size_t i = 0; i < sequence.size(); ++i) {
    const std::uint64_t id = sequence[i];
    // The step number is stored as x, so a repeat that replaced the first point would show. In the
    // sequence 5, 1000000000000, 6, UINT64_MAX, 0, UINT64_MAX - 1, 5, UINT64_MAX the second 5
    // comes at step 6 and is refused, and at(5).x must stay 0.
    const bool added = table.emplace(id, at_x(static_cast<double>(i))).second;
    const bool expected = reference.emplace(id, static_cast<double>(i)).second;
    // A failed ASSERT returns from this helper only; the caller's loop goes on with its next
    // sequence.
    ASSERT_EQ(added, expected) << "id " << id << " at step " << i;
    if (expected) order.push_back(id);
  }
  ASSERT_EQ(table.size(), reference.size());
  for (const auto& [id, x] : reference) {
    ASSERT_TRUE(table.contains(id)) << id;
    ASSERT_EQ(table.at(id).x, x) << id;
    // slot_of and id_at must undo each other for every stored id.
    const std::uint32_t slot = table.slot_of(id);
    ASSERT_NE(slot, MeshPointTable::kAbsent);
    EXPECT_EQ(table.id_at(slot), id);
  }
  EXPECT_EQ(std::vector<std::uint64_t>(table.ids().begin(), table.ids().end()), order);
  // Some sequences do hold these probes, so the expected answer comes from the reference map and
  // is not simply "absent".
  for (const std::uint64_t probe : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{999999999}, UINT64_MAX,
                                    UINT64_MAX - 1, std::uint64_t{1} << 40}) {
    EXPECT_EQ(table.contains(probe), reference.contains(probe)) << probe;
    EXPECT_EQ(table.find(probe) != nullptr, reference.contains(probe)) << probe;
  }
}

TEST(MeshPointTable, BehavesAsAMapForEveryIdLayout) {
  std::vector<std::vector<std::uint64_t>> cases;
  std::vector<std::uint64_t> up, down, zero_based;
  for (std::uint64_t i = 1; i <= 5000; ++i) up.push_back(i);
  for (std::uint64_t i = 5000; i >= 1; --i) down.push_back(i);
  for (std::uint64_t i = 0; i < 5000; ++i) zero_based.push_back(i);
  cases.push_back(up);
  cases.push_back(down);
  cases.push_back(zero_based);
  // Far-apart ids, the largest ids and a dense run that starts high.
  cases.push_back({5, 1000000000000ULL, 6, UINT64_MAX, 0, UINT64_MAX - 1, 5, UINT64_MAX});
  std::vector<std::uint64_t> high;
  // The run ends at UINT64_MAX - 1, so the probes in expect_like_a_map find that id present and
  // UINT64_MAX, one past the end, absent.
  for (std::uint64_t i = 0; i < 3000; ++i) high.push_back(UINT64_MAX - 3000 + i);
  cases.push_back(high);
  // Dense for a while, then one id far out, then dense again (the index changes kind midway).
  std::vector<std::uint64_t> mixed = up;
  mixed.push_back(1ULL << 50);
  // Ids 4000 to 5000 are repeats from before the far id and must be refused; 5001 to 9000 are new.
  for (std::uint64_t i = 4000; i <= 9000; ++i) mixed.push_back(i);
  cases.push_back(mixed);
  // Ids one after another, then one below the first, one past the end and a repeat.
  cases.push_back({5, 6, 7, 8, 4, 9, 3, 10, 8, 11});
  // Shuffled dense ids with repeats, and random ids over growing ranges.
  std::mt19937_64 random(49);
  for (const std::uint64_t range : {std::uint64_t{3000}, std::uint64_t{40000}, std::uint64_t{1} << 32, UINT64_MAX}) {
    std::vector<std::uint64_t> ids;
    // The bounded ranges give ids from 1 to range, the widest one from 0 to UINT64_MAX - 1. With
    // range 3000, 6000 draws force at least 3000 repeats.
    for (int i = 0; i < 6000; ++i) ids.push_back(random() % range + (range == UINT64_MAX ? 0 : 1));
    cases.push_back(ids);
  }
  // A dense numbering listed in scattered order: the first ids look sparse.
  std::vector<std::uint64_t> scattered;
  for (std::uint64_t i = 1; i <= 100000; ++i) scattered.push_back(i);
  // The shuffle draws from the same generator as the random ids above, so changing the number of
  // draws there also changes this order.
  std::shuffle(scattered.begin(), scattered.end(), random);
  cases.push_back(scattered);
  for (std::size_t c = 0; c < cases.size(); ++c) {
    SCOPED_TRACE("case " + std::to_string(c));
    expect_like_a_map(cases[c]);
  }
}

// Both index kinds must give the same answers, so the choice between them is visible only through
// dense().
TEST(MeshPointTable, IndexKindFollowsTheSpreadOfIds) {
  MeshPointTable in_order, scattered, spread;
  std::vector<std::uint64_t> ids;
  for (std::uint64_t i = 1; i <= 100000; ++i) ids.push_back(i);
  for (const std::uint64_t id : ids) in_order.emplace(id, at_x(1));
  EXPECT_TRUE(in_order.dense());
  std::mt19937_64 random(7);
  std::shuffle(ids.begin(), ids.end(), random);
  for (const std::uint64_t id : ids) scattered.emplace(id, at_x(1));
  EXPECT_TRUE(scattered.dense());  // back to the slot array once the ids show they are dense
  EXPECT_EQ(scattered.size(), 100000u);
  // The ids are multiples of 1000003, reaching about 10^11 for only 100000 points, too spread out
  // for a slot array.
  for (std::uint64_t i = 0; i < 100000; ++i) spread.emplace(i * 1000003, at_x(1));
  EXPECT_FALSE(spread.dense());
  EXPECT_TRUE(spread.contains(99999ULL * 1000003));
  // This id lies one below the second stored id, 1000003, so a lookup that settled for a near
  // match would fail here.
  EXPECT_FALSE(spread.contains(1000002));
}

TEST(MeshPointTable, AssignsMergesAndRefusesAbsentIds) {
  MeshPointTable table;
  table.emplace(2, at_x(2));
  table.emplace(7, at_x(7));
  // Unlike emplace, insert_or_assign replaces the point of a taken id; the id keeps its place in
  // the insertion order.
  table.insert_or_assign(2, at_x(20));
  table.insert_or_assign(3, at_x(3));
  // Indexing an absent id creates its point, with x at 0, and returns it for writing.
  table[9].scalar = 1.5;
  EXPECT_EQ(table.at(2).x, 20);
  EXPECT_EQ(table.at(9).x, 0);
  EXPECT_EQ(table.at(9).scalar, 1.5);
  EXPECT_EQ(std::vector<std::uint64_t>(table.ids().begin(), table.ids().end()),
            (std::vector<std::uint64_t>{2, 7, 3, 9}));
  EXPECT_THROW((void)table.at(4), std::out_of_range);

  MeshPointTable other;
  other.emplace(8, at_x(8));
  other.emplace(7, at_x(70));
  other.emplace(1ULL << 60, at_x(60));
  table.merge(other);
  // Ids 2, 7, 3 and 9 are joined by 8 and 2^60, while 7 is shared. The count also shows that the
  // failed at(4) above left no point behind.
  EXPECT_EQ(table.size(), 6u);
  EXPECT_EQ(table.at(7).x, 7);  // the id was taken: the table's own point stays
  EXPECT_EQ(table.at(8).x, 8);
  EXPECT_EQ(table.at(1ULL << 60).x, 60);
}

// Each case runs append_in_order on one table and single emplaces on a twin, then compares the two
// slot by slot.
TEST(MeshPointTable, AppendsRunsThatFollowInOrderLikeOneByOne) {
  struct Case {
    std::vector<std::uint64_t> before;  // ids emplaced first
    std::uint64_t next;
    std::size_t n;
    bool taken;
  };
  // A run is taken when it starts right after the last id of an in-order table, or anywhere in an
  // empty one. After 7, 8, 9 a start at 11 leaves a gap and one at 9 repeats an id. After 3, 1, 2
  // the start at 4 follows the largest id, but the table is not in order. From UINT64_MAX - 1 two
  // ids fit, while a third would wrap to 0.
  for (const Case& c : {Case{{}, 1, 5, true}, Case{{}, 0, 3, true}, Case{{7, 8, 9}, 10, 4, true},
                        Case{{7, 8, 9}, 11, 2, false}, Case{{7, 8, 9}, 9, 2, false}, Case{{3, 1, 2}, 4, 2, false},
                        Case{{}, UINT64_MAX - 1, 2, true}, Case{{}, UINT64_MAX - 1, 3, false}}) {
    MeshPointTable table, twin;
    for (const std::uint64_t id : c.before) {
      table.emplace(id, at_x(static_cast<double>(id)));
      twin.emplace(id, at_x(static_cast<double>(id)));
    }
    MeshPoint* added = table.append_in_order(c.next, c.n);
    ASSERT_EQ(added != nullptr, c.taken) << c.next;
    if (!c.taken) {
      // A refused run must leave the table as it was, with no partial append.
      EXPECT_EQ(table.size(), c.before.size());
      continue;
    }
    for (std::size_t k = 0; k < c.n; ++k) {
      // append_in_order adds the ids and returns the first of n adjacent points, which the caller
      // fills in.
      added[k] = at_x(static_cast<double>(c.next + k));
      twin.emplace(c.next + k, at_x(static_cast<double>(c.next + k)));
    }
    // Then one id out of order, and one taken already.
    for (const std::uint64_t id : {std::uint64_t{50}, c.next}) {
      EXPECT_EQ(table.emplace(id, at_x(-1)).second, twin.emplace(id, at_x(-1)).second) << id;
    }
    ASSERT_EQ(table.size(), twin.size());
    EXPECT_EQ(table.in_order(), twin.in_order());
    for (std::size_t slot = 0; slot < twin.size(); ++slot) {
      const std::uint64_t id = twin.id_at(slot);
      EXPECT_EQ(table.id_at(slot), id);
      EXPECT_EQ(table.slot_of(id), slot) << id;
      EXPECT_EQ(table.at(id).x, twin.at(id).x) << id;
    }
    // c.next + c.n is the first id past the run; for the run ending at UINT64_MAX it wraps to 0,
    // which is probed already.
    for (const std::uint64_t probe : {std::uint64_t{0}, std::uint64_t{6}, c.next + c.n, UINT64_MAX}) {
      EXPECT_EQ(table.contains(probe), twin.contains(probe)) << probe;
    }
  }
}

TEST(MeshCells, FaceSumsHoldUntilTheCellsChange) {
  const auto with_sums = [] {
    MeshCells cells;
    cells.push_back({1, 2, 3}, std::nullopt);
    cells.attach_corner_face_sums(CornerFaceSums{{5, 6, 0}, 4});
    return cells;
  };
  MeshCells kept = with_sums();
  // The copy is made before the sums are taken from kept, so the changes below start from a table
  // whose sums were never taken.
  const MeshCells copy = kept;
  std::optional<CornerFaceSums> taken = kept.take_corner_face_sums();
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->sums, (std::vector<std::uint64_t>{5, 6, 0}));
  EXPECT_EQ(taken->faces, 4u);
  // Taking the sums hands them over once; a second call finds none.
  EXPECT_FALSE(kept.take_corner_face_sums());
  const std::vector<std::uint64_t> ids = {4, 5, 6, 7};
  const MeshCells::Run run{1, 4, 10};
  // Each entry is one way to alter the table. Appending an empty table adds no cell, yet it must
  // drop the sums too: the call counts, not its effect.
  const std::function<void(MeshCells&)> changes[] = {
      [](MeshCells& c) {
        c.push_back({4, 5}, std::nullopt);
      },
      [&](MeshCells& c) { c.push_whole_solid(10, ids, std::nullopt); },
      [&](MeshCells& c) { c.push_run(ids, 4, 10); },
      [&](MeshCells& c) { c.adopt_runs(std::vector<std::uint64_t>(ids), std::span<const MeshCells::Run>(&run, 1)); },
      [](MeshCells& c) { c.append(MeshCells()); },
      [](MeshCells& c) { c.clear(); },
      [](MeshCells& c) { c.thin_past(1); },
  };
  for (const auto& change : changes) {
    // Every change gets a fresh copy, so one that kept the sums cannot hide behind an earlier one
    // that dropped them.
    MeshCells cells = copy;
    change(cells);
    EXPECT_FALSE(cells.take_corner_face_sums());
  }
}

TEST(MeshCells, KeepCellsIdsAndScalarsInOrder) {
  MeshCells cells;
  EXPECT_TRUE(cells.empty());
  const std::vector<std::uint64_t> quad = {1, 2, 3, 4};
  cells.push_back(quad, 0.5);
  cells.push_back({7, 8}, std::nullopt);
  // A cell without nodes still counts as a cell and keeps its scalar; it adds nothing to id_count,
  // which is 4 + 2 + 0 + 3 = 9.
  cells.push_back(std::span<const std::uint64_t>(), -2.0);
  MeshCell built{{5, 6, 7}, 3.0};
  cells.push_back(built);
  ASSERT_EQ(cells.size(), 4u);
  EXPECT_EQ(cells.id_count(), 9u);

  MeshCells more;
  more.push_back({10, 11, 12}, std::nullopt);
  cells.append(more);
  cells.append(MeshCells());

  const std::vector<std::vector<std::uint64_t>> ids = {{1, 2, 3, 4}, {7, 8}, {}, {5, 6, 7}, {10, 11, 12}};
  const std::vector<std::optional<double>> scalars = {0.5, std::nullopt, -2.0, 3.0, std::nullopt};
  // The loop indexes ids and scalars by cell, so a wrong count has to stop the test here.
  ASSERT_EQ(cells.size(), ids.size());
  std::size_t i = 0;
  for (const MeshCellView cell : cells) {
    EXPECT_EQ(std::vector<std::uint64_t>(cell.node_ids.begin(), cell.node_ids.end()), ids[i]) << i;
    EXPECT_EQ(cell.scalar, scalars[i]) << i;
    ++i;
  }
  EXPECT_EQ(i, ids.size());

  cells.clear();
  EXPECT_TRUE(cells.empty());
  EXPECT_EQ(cells.id_count(), 0u);
  // The first cell after clear must start from an empty id list; a leftover boundary from the old
  // cells would give it the wrong length.
  cells.push_back({3, 4}, 1.0);
  EXPECT_EQ(cells[0].node_ids.size(), 2u);
  EXPECT_EQ(cells[0].scalar, 1.0);
}

// Cells without scalars keep no scalar entries until a cell has one; appends of tables with
// and without scalars, in either order, keep each cell's own.
TEST(MeshCells, ScalarsAppearWithTheFirstCellThatHasOne) {
  MeshCells plain;
  plain.reserve(4, 8);
  plain.push_back({1, 2}, std::nullopt);
  plain.push_back({2, 3}, std::nullopt);
  MeshCells valued;
  valued.push_back({4, 5}, std::nullopt);
  valued.push_back({5, 6}, 2.5);
  // Reserving after a scalar has appeared must not disturb the entries, and the next cell without
  // one still needs its empty entry.
  valued.reserve(10, 20);
  valued.push_back({6, 7}, std::nullopt);
  const auto scalars_of = [](const MeshCells& cells) {
    std::vector<std::optional<double>> out;
    for (const MeshCellView cell : cells) out.push_back(cell.scalar);
    return out;
  };
  using S = std::vector<std::optional<double>>;
  EXPECT_EQ(scalars_of(plain), (S{std::nullopt, std::nullopt}));
  EXPECT_EQ(scalars_of(valued), (S{std::nullopt, 2.5, std::nullopt}));
  // The two cells of plain must gain empty entries once valued arrives, which puts 2.5 at index 2
  // + 1 = 3.
  MeshCells a = plain;
  a.append(valued);
  a.append(plain);
  EXPECT_EQ(scalars_of(a),
            (S{std::nullopt, std::nullopt, std::nullopt, 2.5, std::nullopt, std::nullopt, std::nullopt}));
  MeshCells b = valued;
  b.append(plain);
  b.push_back({8, 9}, -1.0);
  EXPECT_EQ(scalars_of(b), (S{std::nullopt, 2.5, std::nullopt, std::nullopt, std::nullopt, -1.0}));
  MeshCells c = plain;
  c.append(plain);
  EXPECT_EQ(scalars_of(c), (S(4, std::nullopt)));
  // The last cell's length shows that its id range was shifted correctly by the append.
  EXPECT_EQ(c[3].node_ids.size(), 2u);
}

TEST(MeshCells, PastItsBudgetKeepsAnEvenSampleWithItsIdsAndScalars) {
  // Budget 4, cells 0..9 pushed: full at 0 1 2 3 (halved to 0 2, stride 2), full again at
  // 0 2 4 6 (halved to 0 4, stride 4), then 8 joins.
  MeshCells cells;
  cells.push_back({100, 100}, std::nullopt);
  cells.thin_past(4);
  cells.thin_past(2);  // the first budget holds
  for (std::uint64_t i = 1; i < 10; ++i) {
    // Length and ids both depend on i, so a kept cell can be recognised: cell 4 has three ids of
    // 104, cell 8 four ids of 108.
    std::vector<std::uint64_t> ids(static_cast<std::size_t>(i % 3 + 2), 100 + i);
    cells.push_back(ids, i % 2 == 0 ? std::optional<double>(static_cast<double>(i)) : std::nullopt);
  }
  // pushed counts the cells offered, including those the sample dropped, while size counts the
  // three kept.
  EXPECT_EQ(cells.pushed(), 10u);
  ASSERT_EQ(cells.size(), 3u);
  const std::uint64_t kept[] = {0, 4, 8};
  for (std::size_t k = 0; k < 3; ++k) {
    const std::uint64_t i = kept[k];
    EXPECT_EQ(cells[k].node_ids.size(), i == 0 ? 2u : i % 3 + 2) << k;
    EXPECT_EQ(cells[k].node_ids.back(), 100 + i) << k;
    EXPECT_EQ(cells[k].scalar, i == 0 ? std::nullopt : std::optional<double>(static_cast<double>(i))) << k;
  }
  EXPECT_EQ(cells.id_count(), 2u + 3u + 4u);
  cells.clear();
  cells.push_back({1, 2}, std::nullopt);
  // clear restarts the count of pushed cells as well, so this is 1 and not 11.
  EXPECT_EQ(cells.pushed(), 1u);
}

// The faces of 3-D cells are flagged from the very first cell of a table on, and keep their
// flags through appends (either side flagged or not) and the even sample past a budget.
TEST(MeshCells, SolidFaceFlagsFollowTheirCells) {
  const auto flags_of = [](const MeshCells& cells) {
    std::vector<bool> out;
    for (const MeshCellView cell : cells) out.push_back(cell.solid_face);
    return out;
  };
  using F = std::vector<bool>;
  MeshCells faces;
  faces.push_back({1, 2, 3}, std::nullopt, true);
  faces.push_back({1, 2}, std::nullopt);
  faces.push_back({2, 3, 4}, std::nullopt, true);
  EXPECT_TRUE(faces.has_solid_faces());
  EXPECT_EQ(flags_of(faces), (F{true, false, true}));
  MeshCells plain;
  plain.push_back({5, 6}, std::nullopt);
  EXPECT_FALSE(plain.has_solid_faces());
  MeshCells a = plain;
  // Appending flagged cells to a table without flags must leave the earlier cells unflagged, and
  // the later plain cell must not inherit a flag.
  a.append(faces);
  a.append(plain);
  EXPECT_EQ(flags_of(a), (F{false, true, false, true, false}));
  MeshCells b = faces;
  b.append(plain);
  EXPECT_EQ(flags_of(b), (F{true, false, true, false}));
  MeshCells sampled;
  sampled.thin_past(2);
  for (int i = 0; i < 4; ++i) sampled.push_back({1, 2, 3}, std::nullopt, i % 2 == 0);
  // With budget 2, cells 0 and 1 fill the table and halve to 0; cell 2 fills it again and it
  // halves to 0, and cell 3 is skipped. Only the flagged cell 0 remains.
  EXPECT_EQ(flags_of(sampled), (F{true}));
  sampled.clear();
  EXPECT_FALSE(sampled.has_solid_faces());
}

}  // namespace
}  // namespace lq
