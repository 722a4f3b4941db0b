/*
 * Computes SipHash with one round per 8-byte block and three at the end. The first keyed_hash call
 * draws the 128-bit key and later calls reuse it, so hashes agree within one process but must not
 * be stored or compared across runs.
 */
#include "xml/xml_hash.hpp"

#include <random>

namespace lq::xml {
namespace {

struct SipKey {
  std::uint64_t k0;
  std::uint64_t k1;
};

SipKey make_key() {
  std::random_device device;
  auto word = [&device] { return (static_cast<std::uint64_t>(device()) << 32) ^ device(); };
  return SipKey{word(), word()};
}

const SipKey& process_key() {
  // Initialised once even if threads race here; a key that changed later would make existing table
  // entries unfindable.
  static const SipKey key = make_key();
  return key;
}

constexpr std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct SipState {
  std::uint64_t v0, v1, v2, v3;
  void round() {
    v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
    v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
    v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
    v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
  }
  void absorb(std::uint64_t m) {
    v3 ^= m;
    round();
    v0 ^= m;
  }
};

std::uint64_t byte_at(std::string_view bytes, std::size_t i) { return static_cast<unsigned char>(bytes[i]); }

std::uint64_t load_le64(std::string_view bytes, std::size_t pos) {
  std::uint64_t m = 0;
  for (std::size_t i = 8; i-- > 0;) m = (m << 8) | byte_at(bytes, pos + i);
  return m;
}

}  // namespace

std::uint64_t keyed_hash(std::string_view bytes) {
  const SipKey& key = process_key();
  SipState s{key.k0 ^ 0x736f6d6570736575ULL, key.k1 ^ 0x646f72616e646f6dULL, key.k0 ^ 0x6c7967656e657261ULL,
             key.k1 ^ 0x7465646279746573ULL};
  const std::size_t n = bytes.size();
  const std::size_t whole = n - n % 8;
  for (std::size_t i = 0; i < whole; i += 8) s.absorb(load_le64(bytes, i));
  // The final block holds the length's low byte above the 0 to 7 leftover bytes. For 11 bytes, the
  // last three land at shifts 0, 8 and 16, and 11 at shift 56.
  std::uint64_t last = static_cast<std::uint64_t>(n & 0xFF) << 56;
  for (std::size_t i = whole; i < n; ++i) last |= byte_at(bytes, i) << (8 * (i - whole));
  s.absorb(last);
  s.v2 ^= 0xFF;
  s.round();
  s.round();
  s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace lq::xml
