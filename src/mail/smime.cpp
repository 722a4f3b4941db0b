// The content of an S/MIME opaque-signed message: the DER (or BER) ContentInfo of type
// signed-data, read down to the encapsulated content's octets. Nothing is verified and no
// certificate is read. Lengths are checked against the bytes that hold them, nesting is
// bounded, and the content is never larger than its input.
#include <cstdint>

#include "mail/internal.hpp"

namespace lq::mail {
namespace {

constexpr std::size_t kMaxBerDepth = 32;
// 1.2.840.113549.1.7.2 (signed-data), the content of the OBJECT IDENTIFIER.
constexpr std::string_view kSignedDataOid = "\x2A\x86\x48\x86\xF7\x0D\x01\x07\x02";

struct Tlv {
  std::uint8_t tag = 0;  // the first identifier byte (class, constructed bit, number)
  std::size_t content = 0;
  std::size_t content_end = 0;
  std::size_t next = 0;  // after the element, its end-of-contents octets included
};

bool constructed(const Tlv& t) { return (t.tag & 0x20) != 0; }

// One element at `at` within [at, end): definite lengths of up to eight bytes, and the
// indefinite length of a constructed element, whose end is found by reading its children.
std::optional<Tlv> read_tlv(std::string_view der, std::size_t at, std::size_t end, std::size_t depth) {
  if (depth > kMaxBerDepth || at >= end) return std::nullopt;
  Tlv t;
  t.tag = static_cast<std::uint8_t>(der[at++]);
  if ((t.tag & 0x1F) == 0x1F) {  // a high tag number: continuation bytes
    while (at < end && (static_cast<std::uint8_t>(der[at]) & 0x80) != 0) ++at;
    if (at++ >= end) return std::nullopt;
  }
  if (at >= end) return std::nullopt;
  const auto first = static_cast<std::uint8_t>(der[at++]);
  if (first == 0x80) {
    if (!constructed(t)) return std::nullopt;
    t.content = at;
    std::size_t p = at;
    while (true) {
      if (p + 2 <= end && der[p] == 0 && der[p + 1] == 0) {
        t.content_end = p;
        t.next = p + 2;
        return t;
      }
      const std::optional<Tlv> child = read_tlv(der, p, end, depth + 1);
      if (!child) return std::nullopt;
      p = child->next;
    }
  }
  std::uint64_t length = first;
  if ((first & 0x80) != 0) {
    const std::size_t count = first & 0x7F;
    if (count == 0 || count > 8 || end - at < count) return std::nullopt;
    length = 0;
    for (std::size_t i = 0; i < count; ++i) length = (length << 8) | static_cast<std::uint8_t>(der[at++]);
  }
  if (length > end - at) return std::nullopt;
  t.content = at;
  t.content_end = at + static_cast<std::size_t>(length);
  t.next = t.content_end;
  return t;
}

// The children of a constructed element, in order.
std::vector<Tlv> children(std::string_view der, const Tlv& parent, std::size_t depth, std::size_t limit) {
  std::vector<Tlv> out;
  for (std::size_t p = parent.content; p < parent.content_end && out.size() < limit;) {
    const std::optional<Tlv> child = read_tlv(der, p, parent.content_end, depth + 1);
    if (!child) return {};
    out.push_back(*child);
    p = child->next;
  }
  return out;
}

// The octets of an OCTET STRING, primitive or constructed from pieces.
bool octets(std::string_view der, const Tlv& t, std::size_t depth, std::string& out) {
  if ((t.tag & 0xDF) != 0x04 || depth > kMaxBerDepth) return false;
  if (!constructed(t)) {
    out.append(der.substr(t.content, t.content_end - t.content));
    return true;
  }
  for (std::size_t p = t.content; p < t.content_end;) {
    const std::optional<Tlv> piece = read_tlv(der, p, t.content_end, depth + 1);
    if (!piece || !octets(der, *piece, depth + 1, out)) return false;
    p = piece->next;
  }
  return true;
}

}  // namespace

std::optional<std::string> smime_signed_content(std::string_view der) {
  const std::optional<Tlv> info = read_tlv(der, 0, der.size(), 0);
  if (!info || info->tag != 0x30) return std::nullopt;
  const std::vector<Tlv> info_parts = children(der, *info, 0, 2);
  if (info_parts.size() != 2 || info_parts[0].tag != 0x06 ||
      der.substr(info_parts[0].content, info_parts[0].content_end - info_parts[0].content) != kSignedDataOid ||
      info_parts[1].tag != 0xA0) {
    return std::nullopt;
  }
  const std::vector<Tlv> wrapped = children(der, info_parts[1], 1, 1);
  if (wrapped.size() != 1 || wrapped[0].tag != 0x30) return std::nullopt;
  // SignedData: version, digestAlgorithms, encapContentInfo, ...
  const std::vector<Tlv> signed_data = children(der, wrapped[0], 2, 3);
  if (signed_data.size() != 3 || signed_data[0].tag != 0x02 || signed_data[1].tag != 0x31 ||
      signed_data[2].tag != 0x30) {
    return std::nullopt;
  }
  const std::vector<Tlv> encap = children(der, signed_data[2], 3, 2);
  if (encap.size() != 2 || encap[0].tag != 0x06 || encap[1].tag != 0xA0) return std::nullopt;
  const std::vector<Tlv> content = children(der, encap[1], 4, 1);
  std::string out;
  if (content.size() != 1 || !octets(der, content[0], 5, out)) return std::nullopt;
  return out;
}

}  // namespace lq::mail
