// Masking of secret-looking query parameters in URLs shown on pages: one "&"-separated piece
// at a time, for the readers that show recorded or configured URLs (HTTP archives, API
// collections, web archives). Pure; never fails.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lq {

// A piece "key=value" whose key names a secret becomes "key=***" and raises `masked`
// (saturating); any other piece, and one without "=", is returned unchanged. The key is
// compared in ASCII lower case with every "-" and "_" removed; it names a secret when it
// contains one of token, secret, password, passwd, pwd, apikey, accesskey, privatekey,
// signature, authorization, cookie, session or credential, or is exactly key, auth or sig
// (so "X-Amz-Signature", "access_key" and a bare "key" are masked, "keyword" is not).
std::string redact_query_parameter(std::string_view piece, std::uint64_t& masked);

// Whether a key names a secret by the rule above.
bool names_secret(std::string_view key);
// Whether a name holds one of the contained secret words above (the whole-name words key,
// auth and sig not included): the test for attribute names shown in XML outlines.
bool holds_secret_word(std::string_view name);

// The URL with every piece of its query (the text after its first "?", split at every "&")
// passed through redact_query_parameter; a URL without "?" is returned unchanged.
std::string redact_url_query(std::string_view url, std::uint64_t& masked);

}  // namespace lq
