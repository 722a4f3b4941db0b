// The adaptive filter choice of a PNG row (see png_row_filter.hpp).
#include "codec/png/png_row_filter.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

#if defined(__SSE2__)
// Sixteen bytes at a time: the predictions in bytes, the filtered bytes' magnitudes as the
// lesser of r and -r, summed by psadbw. Paeth compares its distances in 16-bit lanes.
inline __m128i paeth_half(__m128i a, __m128i b, __m128i c) {
  const __m128i pa = _mm_sub_epi16(b, c), pb = _mm_sub_epi16(a, c);
  const __m128i pc = _mm_add_epi16(pa, pb);
  const auto abs16 = [](__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); };
  const __m128i da = abs16(pa), db = abs16(pb), dc = abs16(pc);
  // a where da <= db and da <= dc; else b where db <= dc; else c.
  const __m128i take_a =
      _mm_andnot_si128(_mm_or_si128(_mm_cmpgt_epi16(da, db), _mm_cmpgt_epi16(da, dc)), _mm_set1_epi16(-1));
  const __m128i take_b = _mm_andnot_si128(_mm_cmpgt_epi16(db, dc), _mm_set1_epi16(-1));
  const __m128i b_or_c = _mm_or_si128(_mm_and_si128(take_b, b), _mm_andnot_si128(take_b, c));
  return _mm_or_si128(_mm_and_si128(take_a, a), _mm_andnot_si128(take_a, b_or_c));
}

template <int F>
inline __m128i predict16(const std::uint8_t* a, const std::uint8_t* b, const std::uint8_t* c) {
  const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
  const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
  if constexpr (F == kNone) return _mm_setzero_si128();
  if constexpr (F == kSub) return va;
  if constexpr (F == kUp) return vb;
  if constexpr (F == kAverage) {
    // avg rounds up; (a + b) >> 1 is one less where a + b is odd.
    return _mm_sub_epi8(_mm_avg_epu8(va, vb), _mm_and_si128(_mm_xor_si128(va, vb), _mm_set1_epi8(1)));
  }
  const __m128i vc = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c));
  const __m128i zero = _mm_setzero_si128();
  const __m128i low = paeth_half(_mm_unpacklo_epi8(va, zero), _mm_unpacklo_epi8(vb, zero), _mm_unpacklo_epi8(vc, zero));
  const __m128i high =
      paeth_half(_mm_unpackhi_epi8(va, zero), _mm_unpackhi_epi8(vb, zero), _mm_unpackhi_epi8(vc, zero));
  return _mm_packus_epi16(low, high);
}

template <int F>
inline std::uint64_t sum16(const std::uint8_t* x, const std::uint8_t* a, const std::uint8_t* b, const std::uint8_t* c) {
  const __m128i r = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(x)), predict16<F>(a, b, c));
  const __m128i m = _mm_min_epu8(r, _mm_sub_epi8(_mm_setzero_si128(), r));
  const __m128i s = _mm_sad_epu8(m, _mm_setzero_si128());
  return std::uint64_t(_mm_cvtsi128_si32(s)) + std::uint64_t(_mm_cvtsi128_si32(_mm_srli_si128(s, 8)));
}
#endif

// The sum of bytes [from, to) of the row, all of which have a left neighbour.
template <int F>
std::uint64_t block_sum(const std::uint8_t* row, const std::uint8_t* previous, std::size_t from, std::size_t to,
                        std::size_t bpp) {
  std::uint64_t sum = 0;
  std::size_t j = from;
#if defined(__SSE2__)
  for (; j + 16 <= to; j += 16) sum += sum16<F>(row + j, row + j - bpp, previous + j, previous + j - bpp);
#endif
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
