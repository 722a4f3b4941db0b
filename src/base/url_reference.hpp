// URL references as a browser reads them: an absolute URL is parsed into its parts, a
// reference is resolved against a base, and the result is serialised again. Used where a
// document names its resources by URL (MIME Content-Location and Content-Base, HTML image
// sources against a base) only to compare names; nothing is ever fetched.
//
// The reader follows the web's URL rules for what documents hold: schemes are matched in
// ASCII lower case; the special schemes (http, https, ftp, ws, wss, file) have an authority
// whose host is lower-cased and whose default port is dropped, and treat "\" as "/"; tabs
// and line feeds are removed and leading and trailing C0 controls and spaces trimmed; dot
// segments are removed; spaces, controls and non-ASCII bytes of the path, query and fragment
// are percent-encoded. A base with an opaque path (such as "cid:x") resolves only fragment
// references. Hosts outside ASCII are refused rather than mapped.
//
// Also here: the masking of secrets in URLs shown on pages or in reports.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lq {

inline constexpr std::size_t kMaxUrlReferenceBytes = 8192;

// The reference resolved against the base, serialised; nothing when either is empty or
// longer than 8192 bytes after trimming Unicode white space, when the base is not an
// absolute URL, when the reference does not resolve, or when the result is longer than
// 8192 bytes. Never fails.
std::optional<std::string> resolve_url_reference(std::string_view base, std::string_view reference);

// The text parsed as an absolute URL and serialised; nothing when it is not one.
std::optional<std::string> parse_absolute_url(std::string_view text);

// The URL as it may be shown: the password of its userinfo becomes "***"
// ("http://user:***@host/"), and every "&"-separated piece of its query and of its fragment
// whose key names a secret becomes "key=***" (the rule of redact_query_parameter, which also
// masks a bare "code"). `masked` counts the masked pieces and passwords (saturating). Text
// that is no URL is returned unchanged. Never fails.
std::string mask_url_secrets(std::string_view url, std::uint64_t& masked);

}  // namespace lq
