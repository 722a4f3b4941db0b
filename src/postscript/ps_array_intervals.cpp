// Parts of arrays that share their elements with the arrays they were taken of (see
// internal.hpp): a write is copied on along the shares, walked on a stack of their own with
// each array visited once, and shares whose arrays are gone are dropped as the list grows.
#include <algorithm>
#include <unordered_set>
#include <vector>

#include "postscript/internal.hpp"

namespace lq::postscript {

namespace {

// Drops the shares of arrays no longer held, when the list has doubled since it was last
// swept (a loop that takes a part of the same array at every turn keeps few alive).
void add_share(ArrayBody& body, const ArrayRef& other, std::ptrdiff_t offset) {
  if (!body.shares) body.shares = std::make_unique<std::vector<ArrayShare>>();
  std::vector<ArrayShare>& shares = *body.shares;
  if (shares.size() >= 16 && (shares.size() & (shares.size() - 1)) == 0) {
    std::erase_if(shares, [](const ArrayShare& s) { return s.array.expired(); });
  }
  shares.push_back(ArrayShare{other, offset});
}

}  // namespace

void share_interval(const ArrayRef& whole, const ArrayRef& part, std::size_t offset) {
  add_share(*whole, part, -std::ptrdiff_t(offset));
  add_share(*part, whole, std::ptrdiff_t(offset));
}

void share_array_writes(Interpreter& in, const ArrayRef& array, std::size_t from, std::size_t count) {
  if (!array->shares || count == 0) return;
  // Each array to write, with `delta`: its element k is element k + delta of `array`.
  struct Pending {
    ArrayRef target;
    std::ptrdiff_t delta;
  };
  std::vector<Pending> pending;
  std::unordered_set<const ArrayBody*> seen{array.get()};
  const auto follow = [&](const ArrayBody& body, std::ptrdiff_t delta) {
    if (!body.shares) return;
    for (const ArrayShare& share : *body.shares) {
      ArrayRef next = share.array.lock();
      if (next && seen.insert(next.get()).second) pending.push_back(Pending{std::move(next), delta - share.offset});
    }
  };
  follow(*array, 0);
  const auto first = std::ptrdiff_t(from), end = std::ptrdiff_t(from + count);
  while (!pending.empty()) {
    Pending p = std::move(pending.back());
    pending.pop_back();
    ArrayBody& target = *p.target;
    const std::ptrdiff_t lo = std::max<std::ptrdiff_t>(0, first - p.delta);
    const std::ptrdiff_t hi = std::min<std::ptrdiff_t>(std::ptrdiff_t(target.size()), end - p.delta);
    bool composite = false;
    for (std::ptrdiff_t k = lo; k < hi; ++k) {
      const Object& value = (*array)[std::size_t(k + p.delta)];
      composite = composite || is_composite(value);
      target[std::size_t(k)] = value;
    }
    if (composite) {
      target.depth = std::max(target.depth, array->depth);
      note_stored_into(in, p.target);
    }
    follow(target, p.delta);
  }
}

}  // namespace lq::postscript
