/*
 * Masks the values of URL query parameters whose names suggest a secret, leaving the rest of the
 * URL as written and counting each replacement in a counter the caller owns.
 */
#include "query_redaction.hpp"

#include <array>

#include "ascii.hpp"

namespace lq {

std::string redact_query_parameter(std::string_view piece, std::uint64_t& masked) {
  const std::size_t eq = piece.find('=');
  if (eq == std::string_view::npos) return std::string(piece);
  const std::string_view key = piece.substr(0, eq);
  std::string folded;
  for (const char c : key) {
    // Case, hyphens and underscores are ignored, so X-Api_Key is compared as xapikey and matches
    // apikey.
    if (c != '-' && c != '_') folded += ascii_lower(c);
  }
  static constexpr std::array<std::string_view, 13> kContained = {
      "token",     "secret",        "password", "passwd",  "pwd",       "apikey",    "accesskey",
      "privatekey", "signature", "authorization", "cookie", "session", "credential"};
  // These words are too short to search for inside a name: "sig" would also hit "design".
  static constexpr std::array<std::string_view, 3> kWhole = {"key", "auth", "sig"};
  bool secret = false;
  for (const std::string_view word : kContained) secret = secret || folded.find(word) != std::string::npos;
  for (const std::string_view word : kWhole) secret = secret || folded == word;
  if (!secret) return std::string(piece);
  // The counter stops at its maximum instead of wrapping to zero.
  if (masked != UINT64_MAX) ++masked;
  return std::string(key) + "=***";
}

std::string redact_url_query(std::string_view url, std::uint64_t& masked) {
  const std::size_t q = url.find('?');
  if (q == std::string_view::npos) return std::string(url);
  std::string out(url.substr(0, q + 1));
  std::size_t start = q + 1;
  for (;;) {
    const std::size_t amp = url.find('&', start);
    // The last piece has no '&' after it and runs to the end. Empty pieces pass through, so
    // "a=1&&b=2" keeps both separators.
    out += redact_query_parameter(url.substr(start, amp == std::string_view::npos ? url.npos : amp - start), masked);
    if (amp == std::string_view::npos) break;
    out += '&';
    start = amp + 1;
  }
  return out;
}

}  // namespace lq
