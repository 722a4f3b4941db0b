// The adaptive filter choice of a PNG row (see png_row_filter.hpp).
#include "codec/png/png_row_filter.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace lq {

namespace {

enum Filter : int { kNone = 0, kSub = 1, kUp = 2, kAverage = 3, kPaeth = 4 };

inline unsigned paeth_predictor(unsigned a, unsigned b, unsigned c) {
  const int p = int(a) + int(b) - int(c);
  const int pa = std::abs(p - int(a)), pb = std::abs(p - int(b)), pc = std::abs(p - int(c));
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// The predictor of filter F from the left (a), upper (b) and upper-left (c) bytes.
template <int F>
inline unsigned predictor(unsigned a, unsigned b, unsigned c) {
  if constexpr (F == kNone) return 0;
  if constexpr (F == kSub) return a;
  if constexpr (F == kUp) return b;
  if constexpr (F == kAverage) return (a + b) >> 1;
  return paeth_predictor(a, b, c);
}

// A filtered byte as the magnitude of the signed byte it is: min(x, 256 - x).
inline unsigned magnitude(std::uint8_t x) {
  const auto negated = static_cast<std::uint8_t>(0u - x);
  return x < negated ? x : negated;
}

// Bytes scored between two checks of the sum against the best, in groups of a fixed width
// the compiler turns into vector steps.
constexpr std::size_t kGroup = 32;
constexpr std::size_t kBlock = 1024;

// The sum of bytes [from, to) of the row, all of which have a left neighbour.
template <int F>
std::uint64_t block_sum(const std::uint8_t* row, const std::uint8_t* previous, std::size_t from, std::size_t to,
                        std::size_t bpp) {
  std::uint64_t sum = 0;
  std::size_t j = from;
  for (; j + kGroup <= to; j += kGroup) {
    const std::uint8_t* x = row + j;
    const std::uint8_t* a = row + j - bpp;
    const std::uint8_t* b = previous + j;
    const std::uint8_t* c = previous + j - bpp;
    unsigned group = 0;
    for (std::size_t k = 0; k < kGroup; ++k) {
      group += magnitude(static_cast<std::uint8_t>(x[k] - predictor<F>(a[k], b[k], c[k])));
    }
    sum += group;
  }
  for (; j < to; ++j) {
    sum += magnitude(static_cast<std::uint8_t>(row[j] - predictor<F>(row[j - bpp], previous[j], previous[j - bpp])));
  }
  return sum;
}

// The row's sum under filter F, stopped once it reaches `best` (it cannot win then).
template <int F>
std::uint64_t filter_sum(const std::uint8_t* row, const std::uint8_t* previous, std::size_t size, std::size_t bpp,
                         std::uint64_t best) {
  std::uint64_t sum = 0;
  const std::size_t head = std::min(size, bpp);
  // The first pixel's bytes have no left neighbour (a and c are 0).
  for (std::size_t j = 0; j < head; ++j)
    sum += magnitude(static_cast<std::uint8_t>(row[j] - predictor<F>(0, previous[j], 0)));
  for (std::size_t j = head; j < size && sum < best; j += kBlock) {
    sum += block_sum<F>(row, previous, j, std::min(size, j + kBlock), bpp);
  }
  return sum;
}

}  // namespace

int choose_png_row_filter(const std::uint8_t* row, const std::uint8_t* previous, std::size_t size,
                          std::size_t bytes_per_pixel) {
  const std::size_t bpp = std::max<std::size_t>(1, bytes_per_pixel);
  std::uint64_t best = filter_sum<kNone>(row, previous, size, bpp, std::numeric_limits<std::uint64_t>::max());
  int chosen = kNone;
  const auto consider = [&](int filter, std::uint64_t sum) {
    if (sum < best) {
      best = sum;
      chosen = filter;
    }
  };
  consider(kSub, filter_sum<kSub>(row, previous, size, bpp, best));
  consider(kUp, filter_sum<kUp>(row, previous, size, bpp, best));
  consider(kAverage, filter_sum<kAverage>(row, previous, size, bpp, best));
  consider(kPaeth, filter_sum<kPaeth>(row, previous, size, bpp, best));
  return chosen;
}

}  // namespace lq
