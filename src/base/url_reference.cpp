#include "url_reference.hpp"

#include <array>
#include <vector>

#include "ascii.hpp"
#include "query_redaction.hpp"
#include "text_utf8.hpp"

namespace lq {
namespace {

struct UrlParts {
  std::string scheme;  // lower case
  bool special = false;
  bool has_authority = false;
  std::string userinfo;  // as written, without "@"
  std::string host;
  std::string port;  // digits, empty for none or the scheme's default
  bool opaque = false;
  std::string path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;
};

constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kSpecialSchemes = {
    {{"ftp", "21"}, {"file", ""}, {"http", "80"}, {"https", "443"}, {"ws", "80"}, {"wss", "443"}}};

const std::string_view* url_default_port(std::string_view scheme) {
  for (const auto& [name, port] : kSpecialSchemes) {
    if (name == scheme) return &port;
  }
  return nullptr;
}

// Leading and trailing C0 controls and spaces trimmed; tabs, line feeds and carriage
// returns removed wherever they stand.
std::string url_clean_input(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20) --end;
  std::string out;
  out.reserve(end - begin);
  for (std::size_t i = begin; i < end; ++i) {
    if (text[i] != '\t' && text[i] != '\n' && text[i] != '\r') out.push_back(text[i]);
  }
  return out;
}

// The length of a scheme and its ':' at the start of the text, or 0 when there is none.
std::size_t url_scheme_length(std::string_view text) {
  if (text.empty() || !is_ascii_letter(text[0])) return 0;
  for (std::size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ':') return i + 1;
    if (!is_ascii_alnum(c) && c != '+' && c != '-' && c != '.') return 0;
  }
  return 0;
}

enum class UrlSet : std::uint8_t { Opaque, Path, Query, SpecialQuery, Fragment, Userinfo };

bool url_needs_escape(unsigned char c, UrlSet set) {
  if (c < 0x20 || c >= 0x7F) return true;
  switch (set) {
    case UrlSet::Opaque: return false;
    case UrlSet::Path:
      return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>' || c == '?' || c == '`' || c == '{' || c == '}';
    case UrlSet::Query: return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
    case UrlSet::SpecialQuery: return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>' || c == '\'';
    case UrlSet::Fragment: return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    case UrlSet::Userinfo:
      return std::string_view(" \"#<>?`{}/:;=@[\\]^|").find(static_cast<char>(c)) != std::string_view::npos;
  }
  return false;
}

void url_append_escaped(std::string& out, std::string_view text, UrlSet set) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (url_needs_escape(c, set)) {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    } else {
      out.push_back(ch);
    }
  }
}

// The segments of a hierarchical path with "." dropped and ".." taking one segment back;
// always begins with "/".
std::string url_normalize_path(std::string_view path) {
  std::vector<std::string_view> segments;
  std::size_t at = path.empty() || path[0] != '/' ? 0 : 1;
  bool trailing = false;
  while (true) {
    const std::size_t slash = path.find('/', at);
    const std::string_view seg = path.substr(at, slash == std::string_view::npos ? path.npos : slash - at);
    const bool last = slash == std::string_view::npos;
    if (seg == "." || equals_ascii_ci(seg, "%2e")) {
      trailing = last;
    } else if (seg == ".." || equals_ascii_ci(seg, ".%2e") || equals_ascii_ci(seg, "%2e.") ||
               equals_ascii_ci(seg, "%2e%2e")) {
      if (!segments.empty()) segments.pop_back();
      trailing = last;
    } else {
      segments.push_back(seg);
      trailing = false;
    }
    if (last) break;
    at = slash + 1;
  }
  std::string out;
  for (const std::string_view seg : segments) {
    out.push_back('/');
    out += seg;
  }
  if (trailing || out.empty()) out.push_back('/');
  return out;
}

bool url_parse_host(UrlParts& url, std::string_view host) {
  if (host.empty()) return !url.special || url.scheme == "file";
  if (host.front() == '[') {
    if (host.back() != ']' || host.size() < 3) return false;
    for (const char c : host.substr(1, host.size() - 2)) {
      if (!is_ascii_hex_digit(c) && c != ':' && c != '.') return false;
    }
    url.host = ascii_lower(host);
    return true;
  }
  for (const char c : host) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7F || std::string_view("#/:<>?@[\\]^|").find(c) != std::string_view::npos) return false;
    if (url.special && c == '%') return false;
  }
  url.host = url.special ? ascii_lower(host) : std::string(host);
  return true;
}

bool url_parse_authority(UrlParts& url, std::string_view authority) {
  url.has_authority = true;
  const std::size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    url_append_escaped(url.userinfo, authority.substr(0, at), UrlSet::Opaque);
    authority.remove_prefix(at + 1);
  }
  std::string_view host = authority;
  const std::size_t bracket = authority.rfind(']');
  const std::size_t colon = authority.rfind(':');
  if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
    host = authority.substr(0, colon);
    std::string_view port = authority.substr(colon + 1);
    if (port.size() > 5) {
      while (!port.empty() && port.front() == '0') port.remove_prefix(1);
    }
    std::uint32_t value = 0;
    for (const char c : port) {
      if (!is_ascii_digit(c)) return false;
      value = value * 10 + static_cast<std::uint32_t>(c - '0');
      if (value > 65535) return false;
    }
    if (!port.empty()) {
      url.port = std::to_string(value);
      const std::string_view* def = url_default_port(url.scheme);
      if (def != nullptr && *def == url.port) url.port.clear();
    }
  }
  if (url.special && host.empty() && url.scheme != "file") return false;
  return url_parse_host(url, host);
}

// Path, query and fragment of the text after the authority (or after the scheme).
void url_parse_tail(UrlParts& url, std::string_view rest) {
  const std::size_t hash = rest.find('#');
  if (hash != std::string_view::npos) {
    std::string fragment;
    url_append_escaped(fragment, rest.substr(hash + 1), UrlSet::Fragment);
    url.fragment = std::move(fragment);
    rest = rest.substr(0, hash);
  }
  const std::size_t question = rest.find('?');
  if (question != std::string_view::npos) {
    std::string query;
    url_append_escaped(query, rest.substr(question + 1), url.special ? UrlSet::SpecialQuery : UrlSet::Query);
    url.query = std::move(query);
    rest = rest.substr(0, question);
  }
  if (url.opaque) {
    url_append_escaped(url.path, rest, UrlSet::Opaque);
    return;
  }
  std::string raw(rest);
  if (url.special) {
    for (char& c : raw) {
      if (c == '\\') c = '/';
    }
  }
  std::string escaped;
  url_append_escaped(escaped, raw, UrlSet::Path);
  if (escaped.empty() && !url.special && url.has_authority) return;
  url.path = url_normalize_path(escaped);
}

std::optional<UrlParts> url_parse(std::string_view input) {
  const std::string text = url_clean_input(input);
  const std::size_t scheme_len = url_scheme_length(text);
  if (scheme_len == 0) return std::nullopt;
  UrlParts url;
  url.scheme = ascii_lower(std::string_view(text).substr(0, scheme_len - 1));
  url.special = url_default_port(url.scheme) != nullptr;
  std::string_view rest = std::string_view(text).substr(scheme_len);
  auto is_slash = [&](char c) { return c == '/' || (url.special && c == '\\'); };
  if (url.special || (rest.size() >= 2 && rest[0] == '/' && rest[1] == '/')) {
    if (url.special) {
      while (!rest.empty() && is_slash(rest.front())) rest.remove_prefix(1);
    } else {
      rest.remove_prefix(2);
    }
    std::size_t end = 0;
    while (end < rest.size() && !is_slash(rest[end]) && rest[end] != '?' && rest[end] != '#') ++end;
    if (!url_parse_authority(url, rest.substr(0, end))) return std::nullopt;
    rest.remove_prefix(end);
  } else if (rest.empty() || rest.front() != '/') {
    url.opaque = true;
  }
  url_parse_tail(url, rest);
  return url;
}

std::string url_serialize(const UrlParts& url, bool with_fragment = true) {
  std::string out = url.scheme + ":";
  if (url.has_authority) {
    out += "//";
    if (!url.userinfo.empty()) {
      out += url.userinfo;
      out.push_back('@');
    }
    out += url.host;
    if (!url.port.empty()) {
      out.push_back(':');
      out += url.port;
    }
  } else if (!url.opaque && url.path.starts_with("//")) {
    out += "/.";
  }
  out += url.path;
  if (url.query) {
    out.push_back('?');
    out += *url.query;
  }
  if (with_fragment && url.fragment) {
    out.push_back('#');
    out += *url.fragment;
  }
  return out;
}

// The text before the path of a parsed URL: scheme and authority.
std::string url_origin_text(const UrlParts& url) {
  UrlParts head = url;
  head.path.clear();
  head.query.reset();
  head.fragment.reset();
  head.opaque = true;
  return url_serialize(head);
}

std::optional<UrlParts> url_resolve(const UrlParts& base, std::string_view input) {
  std::string ref = url_clean_input(input);
  const std::size_t scheme_len = url_scheme_length(ref);
  if (scheme_len != 0) {
    const std::string scheme = ascii_lower(std::string_view(ref).substr(0, scheme_len - 1));
    const bool same_special = base.special && scheme == base.scheme;
    const std::string_view after = std::string_view(ref).substr(scheme_len);
    if (!same_special || (!after.empty() && (after[0] == '/' || after[0] == '\\'))) return url_parse(ref);
    ref = std::string(after);
  }
  if (base.special) {
    for (char& c : ref) {
      if (c == '\\') c = '/';
    }
  }
  if (base.opaque) {
    if (!ref.starts_with('#')) return std::nullopt;
    UrlParts out = base;
    out.fragment.reset();
    return url_parse(url_serialize(out) + ref);
  }
  const std::string scheme_text = base.scheme + ":";
  if (ref.starts_with("//")) return url_parse(scheme_text + ref);
  if (ref.starts_with('/')) return url_parse(url_origin_text(base) + ref);
  UrlParts out = base;
  out.fragment.reset();
  if (ref.empty()) return out;
  if (ref.starts_with('#')) return url_parse(url_serialize(out) + ref);
  out.query.reset();
  if (ref.starts_with('?')) return url_parse(url_serialize(out) + ref);
  const std::size_t slash = base.path.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string("/") : base.path.substr(0, slash + 1);
  return url_parse(url_origin_text(base) + dir + ref);
}

// One "&"-separated piece of a query or fragment, masked like a query parameter; a bare
// "code" key (an authorisation code) is masked too.
std::string url_mask_piece(std::string_view piece, std::uint64_t& masked) {
  const std::size_t eq = piece.find('=');
  if (eq != std::string_view::npos && equals_ascii_ci(piece.substr(0, eq), "code")) {
    if (masked != UINT64_MAX) ++masked;
    return std::string(piece.substr(0, eq)) + "=***";
  }
  return redact_query_parameter(piece, masked);
}

std::string url_mask_pieces(std::string_view text, std::uint64_t& masked) {
  std::string out;
  std::size_t start = 0;
  while (true) {
    const std::size_t amp = text.find('&', start);
    out += url_mask_piece(text.substr(start, amp == std::string_view::npos ? text.npos : amp - start), masked);
    if (amp == std::string_view::npos) break;
    out.push_back('&');
    start = amp + 1;
  }
  return out;
}

}  // namespace

std::optional<std::string> parse_absolute_url(std::string_view text) {
  std::optional<UrlParts> url = url_parse(text);
  if (!url) return std::nullopt;
  return url_serialize(*url);
}

std::optional<std::string> resolve_url_reference(std::string_view base, std::string_view reference) {
  base = trim_unicode_white_space(base);
  reference = trim_unicode_white_space(reference);
  if (base.empty() || reference.empty() || base.size() > kMaxUrlReferenceBytes ||
      reference.size() > kMaxUrlReferenceBytes) {
    return std::nullopt;
  }
  const std::optional<UrlParts> parsed_base = url_parse(base);
  if (!parsed_base) return std::nullopt;
  const std::optional<UrlParts> resolved = url_resolve(*parsed_base, reference);
  if (!resolved) return std::nullopt;
  std::string out = url_serialize(*resolved);
  if (out.size() > kMaxUrlReferenceBytes) return std::nullopt;
  return out;
}

std::string mask_url_secrets(std::string_view url, std::uint64_t& masked) {
  std::string out;
  out.reserve(url.size());
  // The authority: after "scheme://", up to the first "/", "?" or "#".
  std::size_t tail = 0;
  const std::size_t scheme_len = url_scheme_length(url);
  if (scheme_len != 0 && url.substr(scheme_len).starts_with("//")) {
    const std::size_t start = scheme_len + 2;
    const std::size_t end = std::min(url.find_first_of("/?#\\", start), url.size());
    const std::string_view authority = url.substr(start, end - start);
    const std::size_t at = authority.rfind('@');
    const std::size_t colon = at == std::string_view::npos ? std::string_view::npos : authority.substr(0, at).find(':');
    if (colon != std::string_view::npos) {
      out += url.substr(0, start + colon + 1);
      out += "***";
      out += authority.substr(at);
      if (masked != UINT64_MAX) ++masked;
      tail = end;
    }
  }
  const std::string_view rest = url.substr(tail);
  const std::size_t hash = rest.find('#');
  const std::string_view before_fragment = rest.substr(0, hash);
  const std::size_t question = before_fragment.find('?');
  if (question == std::string_view::npos) {
    out += before_fragment;
  } else {
    out += before_fragment.substr(0, question + 1);
    out += url_mask_pieces(before_fragment.substr(question + 1), masked);
  }
  if (hash != std::string_view::npos) {
    out.push_back('#');
    const std::string_view fragment = rest.substr(hash + 1);
    out += fragment.find('=') == std::string_view::npos ? std::string(fragment) : url_mask_pieces(fragment, masked);
  }
  return out;
}

}  // namespace lq
