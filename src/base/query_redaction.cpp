/*
 * Masks the values of secret-looking query parameters while leaving the rest of the URL text as it
 * was. The query is cut at each '&', and a piece's key is folded and matched against word lists to
 * decide whether its value becomes ***. The caller's counter is added to, not reset, so it can run
 * over many URLs.
 */
#include "query_redaction.hpp"

#include <algorithm>
#include <array>

#include "ascii.hpp"

namespace lq {

namespace {

// Folding lets one list entry cover many spellings: X-Api_Key becomes xapikey, which contains
// apikey.
std::string folded_key(std::string_view key) {
  std::string folded;
  for (const char c : key) {
    if (c != '-' && c != '_') folded += ascii_lower(c);
  }
  return folded;
}

bool folded_holds_secret_word(std::string_view folded) {
  static constexpr std::array<std::string_view, 13> kContained = {
      "token",      "secret",    "password",      "passwd", "pwd",     "apikey",    "accesskey",
      "privatekey", "signature", "authorization", "cookie", "session", "credential"};
  for (const std::string_view word : kContained) {
    if (folded.find(word) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace

bool holds_secret_word(std::string_view name) { return folded_holds_secret_word(folded_key(name)); }

bool names_secret(std::string_view key) {
  const std::string folded = folded_key(key);
  if (folded_holds_secret_word(folded)) return true;
  // Matched whole, because as substrings they would also hit monkey, author and design.
  static constexpr std::array<std::string_view, 3> kWhole = {"key", "auth", "sig"};
  return std::find(kWhole.begin(), kWhole.end(), folded) != kWhole.end();
}

std::string redact_query_parameter(std::string_view piece, std::uint64_t& masked) {
  const std::size_t eq = piece.find('=');
  if (eq == std::string_view::npos) return std::string(piece);
  const std::string_view key = piece.substr(0, eq);
  if (!names_secret(key)) return std::string(piece);
  // Stays at the maximum instead of wrapping to 0.
  if (masked != UINT64_MAX) ++masked;
  return std::string(key) + "=***";
}

std::string redact_url_query(std::string_view url, std::uint64_t& masked) {
  const std::size_t q = url.find('?');
  if (q == std::string_view::npos) return std::string(url);
  std::string out(url.substr(0, q + 1));
  std::size_t start = q + 1;
  // An empty piece has no '=' and returns unchanged, so a&&b keeps both separators.
  for (;;) {
    const std::size_t amp = url.find('&', start);
    out += redact_query_parameter(url.substr(start, amp == std::string_view::npos ? url.npos : amp - start), masked);
    if (amp == std::string_view::npos) break;
    out += '&';
    start = amp + 1;
  }
  return out;
}

}  // namespace lq
