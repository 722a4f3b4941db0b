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

// A key drawn once per process (from the clock and the system's entropy source, where there
// is one), mixed with `salt` so that each use has its own.
std::uint64_t face_hash_key(std::uint64_t salt);

}  // namespace lq
