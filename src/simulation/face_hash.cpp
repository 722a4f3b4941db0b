/*
 * Draws a process-wide base in a static initialiser, run once even under concurrent first calls,
 * so equal salts give equal keys until the process ends.
 */
#include "simulation/face_hash.hpp"

#include <chrono>
#include <random>

namespace lq {

std::uint64_t face_hash_key(std::uint64_t salt) {
  static const std::uint64_t base = [] {
    auto k = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    try {
      std::random_device device;
      k ^= std::uint64_t{device()} << 32 | device();
    } catch (...) {  // no entropy source: the clock alone
    }
    return k;
  }();
  return mix64(base ^ salt);
}

}  // namespace lq
