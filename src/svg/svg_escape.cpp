#include "svg/svg_escape.hpp"

#include <array>
#include <cstdint>
#include <cstring>

#include "text_utf8.hpp"

namespace lq {
namespace {

constexpr std::string_view kReplacementChar = "\xEF\xBF\xBD";

enum ByteClass : std::uint8_t {
  kCopy,    // copied as it is
  kEntity,  // replaced by an entity or character reference
  kDrop,    // removed
  kHigh,    // lead or continuation byte of a multi-byte sequence: decoded first
};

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

// Whether any of eight bytes may not be copied as it is: a byte below 0x20 or from 0x80, or
// one of & < > (and " ' in attributes). Exact in saying no; a yes is looked at byte by byte.
[[gnu::always_inline]] inline bool word_may_need_escape(std::uint64_t w, bool attribute) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHighs = 0x8080808080808080ull;
  auto has = [&](char c) {
    const std::uint64_t v = w ^ (kOnes * static_cast<unsigned char>(c));
    return ((v - kOnes) & ~v & kHighs) != 0;
  };
  if ((w & kHighs) != 0 || ((w - kOnes * 0x20) & ~w & kHighs) != 0) return true;
  if (has('&') || has('<') || has('>')) return true;
  return attribute && (has('"') || has('\''));
}

// Shared by the string and the buffer forms; Sink has put(std::string_view).
template <class Sink>
void escape_into(Sink& sink, std::string_view text, bool attribute) {
  const auto& classes = attribute ? kAttributeClasses : kTextClasses;
  const std::size_t n = text.size();
  std::size_t run_start = 0;
  std::size_t i = 0;
  auto flush_run = [&](std::size_t end) {
    if (end > run_start) sink.put(text.substr(run_start, end - run_start));
  };
  // Most texts (ids, kinds, path data) need nothing: after an eight-bytes-at-a-time scan
  // and a look at the tail they are written in one piece.
  while (i + 8 <= n) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    if (word_may_need_escape(word, attribute)) break;
    i += 8;
  }
  while (i < n && classes[static_cast<unsigned char>(text[i])] == kCopy) ++i;
  if (i == n) {
    if (n > 0) sink.put(text);
    return;
  }
  while (i < n) {
    // Long plain runs (path data, text) go eight bytes at a time.
    while (i + 8 <= n) {
      std::uint64_t word;
      std::memcpy(&word, text.data() + i, 8);
      if (word_may_need_escape(word, attribute)) break;
      i += 8;
    }
    if (i >= n) break;
    const auto c = static_cast<unsigned char>(text[i]);
    const std::uint8_t cls = classes[c];
    if (cls == kCopy) {
      ++i;
      continue;
    }
    if (cls == kHigh) {
      const Utf8Step unit = decode_utf8_at(text, i);
      const bool forbidden = unit.scalar == 0xFFFE || unit.scalar == 0xFFFF;
      if (unit.valid && !forbidden) {
        i += unit.length;
        continue;
      }
      flush_run(i);
      if (!unit.valid) sink.put(kReplacementChar);
      i += unit.length;
      run_start = i;
      continue;
    }
    flush_run(i);
    if (cls == kEntity) sink.put(entity_for(c));
    ++i;
    run_start = i;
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
  escape_into(sink, text, attribute);
  return out;
}

void put_xml_escaped(OutBuffer& out, std::string_view text, bool attribute) { escape_into(out, text, attribute); }

}  // namespace lq
