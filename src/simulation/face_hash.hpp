// Hashes of the faces of 3-D cells, as the boundary-face sums of the readers and the renderer
// use them: a face met twice cancels in an XOR sum, so only a key no file can foresee keeps
// different faces from cancelling other than by chance.
#pragma once

#include <cstdint>

namespace lq {

// A 64-bit finaliser: every input bit moves every output bit.
[[gnu::always_inline]] inline std::uint64_t mix64(std::uint64_t k) {
  k ^= k >> 33;
  k *= 0xff51afd7ed558ccdull;
  k ^= k >> 33;
  k *= 0xc4ceb9fe1a85ec53ull;
  k ^= k >> 33;
  return k;
}

// Sorts four corner slots into a <= b <= c <= d by a fixed network of five exchanges.
[[gnu::always_inline]] inline void sort_corners(std::uint64_t& a, std::uint64_t& b, std::uint64_t& c,
                                                std::uint64_t& d) {
  const auto order = [](std::uint64_t& x, std::uint64_t& y) {
    const bool swapped = y < x;
    const std::uint64_t lo = swapped ? y : x, hi = swapped ? x : y;
    x = lo;
    y = hi;
  };
  order(a, b);
  order(c, d);
  order(a, c);
  order(b, d);
  order(b, c);
}

// Adds the four faces of the tetrahedron of corner slots a < b < c < d to the sums of their
// corners, each face hashed by `hash` of its corners in order: each face leaves one corner out.
template <class Hash>
[[gnu::always_inline]] inline void add_tetrahedron_faces(std::uint64_t* sums, std::uint64_t a, std::uint64_t b,
                                                         std::uint64_t c, std::uint64_t d, Hash hash) {
  const std::uint64_t abc = hash(a, b, c), abd = hash(a, b, d);
  const std::uint64_t acd = hash(a, c, d), bcd = hash(b, c, d);
  sums[a] ^= abc ^ abd ^ acd;
  sums[b] ^= abc ^ abd ^ bcd;
  sums[c] ^= abc ^ acd ^ bcd;
  sums[d] ^= abd ^ acd ^ bcd;
}

// A key drawn once per process (from the clock and the system's entropy source, where there
// is one), mixed with `salt` so that each use has its own.
std::uint64_t face_hash_key(std::uint64_t salt);

}  // namespace lq
