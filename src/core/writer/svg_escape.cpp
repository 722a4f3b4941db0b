#include "core/writer/svg_escape.hpp"

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/text_utf8.hpp"

namespace lq {
namespace {

constexpr std::string_view kReplacementChar = "\xEF\xBF\xBD";

enum ByteClass : std::uint8_t {
  kCopy,    // copied as it is
  kEntity,  // replaced by an entity or character reference
  kDrop,    // removed
  kHigh,    // lead or continuation byte of a multi-byte sequence: decoded first
};

// The block scan ORs classes together and takes zero as "all copied".
static_assert(kCopy == 0);

constexpr std::array<std::uint8_t, 256> make_class_table(bool attribute) {
  std::array<std::uint8_t, 256> table{};
  for (unsigned c = 0; c < 256; ++c) {
    if (c >= 0x80) {
      table[c] = kHigh;
    } else if (c == '&' || c == '<' || c == '>') {
      table[c] = kEntity;
    } else if (c == '\t' || c == '\n' || c == '\r' || c == '"' || c == '\'') {
      table[c] = attribute ? kEntity : kCopy;
    } else if (c < 0x20) {
      table[c] = kDrop;
    } else {
      table[c] = kCopy;
    }
  }
  return table;
}

constexpr std::array<std::uint8_t, 256> kTextClasses = make_class_table(false);
constexpr std::array<std::uint8_t, 256> kAttributeClasses = make_class_table(true);

std::string_view entity_for(unsigned char c) {
  switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    case '\'': return "&apos;";
    case '\t': return "&#9;";
    case '\n': return "&#10;";
    case '\r': return "&#13;";
    default: return {};
  }
}

// The length of a leading run of `text` whose bytes are all copied as they are. Blocks of
// sixteen bytes are tested at once, the last block overlapping the one before it, for the
// bytes other than 0x20..0x7F and & < > (and " ' in attributes); so in text mode a block
// stops at a tab, line feed or carriage return too, which the caller copies. Texts
// shorter than a block go four bytes at a time through the class table.
template <bool Attribute>
[[gnu::always_inline]] inline std::size_t plain_prefix(const char* text, std::size_t n) {
  const auto& classes = Attribute ? kAttributeClasses : kTextClasses;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  std::size_t i = 0;
#if defined(__SSE2__)
  if (n >= 16) {
    auto special_mask = [&](std::size_t at) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
      // Bytes below 0x20 and from 0x80 (negative as signed bytes) compare less than 0x20.
      __m128i hit = _mm_cmplt_epi8(v, _mm_set1_epi8(0x20));
      hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8('&')));
      hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8('<')));
      hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8('>')));
      if constexpr (Attribute) {
        hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8('"')));
        hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8('\'')));
      }
      return static_cast<unsigned>(_mm_movemask_epi8(hit));
    };
    for (; i + 16 <= n; i += 16) {
      const unsigned mask = special_mask(i);
      if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(mask));
    }
    if (i == n) return n;
    // The bytes before i are plain, so the first special byte of the last sixteen is the
    // first one from i on.
    const unsigned mask = special_mask(n - 16);
    return mask == 0 ? n : n - 16 + static_cast<std::size_t>(__builtin_ctz(mask));
  }
#endif
  for (; i + 4 <= n; i += 4) {
    if ((classes[p[i]] | classes[p[i + 1]] | classes[p[i + 2]] | classes[p[i + 3]]) != kCopy) break;
  }
  while (i < n && classes[p[i]] == kCopy) ++i;
  return i;
}

// Shared by the string and the buffer forms; Sink has put(std::string_view).
template <bool Attribute, class Sink>
void escape_into(Sink& sink, std::string_view text) {
  const auto& classes = Attribute ? kAttributeClasses : kTextClasses;
  const std::size_t n = text.size();
  // Most texts (ids, kinds, path data) need nothing and are written in one piece.
  std::size_t i = plain_prefix<Attribute>(text.data(), n);
  if (i == n) {
    if (n > 0) sink.put(text);
    return;
  }
  std::size_t run_start = 0;
  auto flush_run = [&](std::size_t end) {
    if (end > run_start) sink.put(text.substr(run_start, end - run_start));
  };
  while (i < n) {
    const auto c = static_cast<unsigned char>(text[i]);
    const std::uint8_t cls = classes[c];
    if (cls == kCopy) {
      ++i;
    } else if (cls == kHigh) {
      const Utf8Step unit = decode_utf8_at(text, i);
      const bool forbidden = unit.scalar == 0xFFFE || unit.scalar == 0xFFFF;
      if (unit.valid && !forbidden) {
        i += unit.length;
      } else {
        flush_run(i);
        if (!unit.valid) sink.put(kReplacementChar);
        i += unit.length;
        run_start = i;
      }
    } else {
      flush_run(i);
      if (cls == kEntity) sink.put(entity_for(c));
      ++i;
      run_start = i;
    }
    // Long plain runs (path data, text) are skipped in blocks.
    i += plain_prefix<Attribute>(text.data() + i, n - i);
  }
  flush_run(n);
}

struct StringSink {
  std::string& out;
  void put(std::string_view s) { out.append(s); }
};

}  // namespace

std::size_t count_scalar_values(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    i += c < 0x80 ? 1 : decode_utf8_at(text, i).length;
    ++count;
  }
  return count;
}

std::string escape_xml_text(std::string_view text, bool attribute) {
  std::string out;
  out.reserve(text.size());
  StringSink sink{out};
  if (attribute) {
    escape_into<true>(sink, text);
  } else {
    escape_into<false>(sink, text);
  }
  return out;
}

bool xml_text_is_plain(std::string_view text, bool attribute) {
  return (attribute ? plain_prefix<true>(text.data(), text.size()) : plain_prefix<false>(text.data(), text.size())) ==
         text.size();
}

void put_xml_escaped(OutBuffer& out, std::string_view text, bool attribute) {
  if (attribute) {
    escape_into<true>(out, text);
  } else {
    escape_into<false>(out, text);
  }
}

}  // namespace lq
