// CFF font sets built byte by byte for the font unit tests: INDEXes, five-byte DICT
// integers whose offsets are patched in after layout, Type 2 charstrings of small numbers
// and operators, and one small font of squares, a subroutine and an accented character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace lq::font_test {

using Bytes = std::vector<std::uint8_t>;

inline void put16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}
inline void put32(Bytes& b, std::uint32_t v) {
  put16(b, v >> 16);
  put16(b, v & 0xffff);
}

inline Bytes cff_index(const std::vector<Bytes>& items) {
  Bytes b;
  put16(b, static_cast<std::uint32_t>(items.size()));
  if (items.empty()) return b;
  b.push_back(2);
  std::uint32_t off = 1;
  put16(b, off);
  for (const Bytes& i : items) {
    off += static_cast<std::uint32_t>(i.size());
    put16(b, off);
  }
  for (const Bytes& i : items) b.insert(b.end(), i.begin(), i.end());
  return b;
}

// DICT integer in the five-byte form, so that offsets can be patched in after layout.
inline void dict_int(Bytes& b, std::int32_t v) {
  b.push_back(29);
  put32(b, static_cast<std::uint32_t>(v));
}

inline Bytes charstring(std::initializer_list<int> numbers_and_ops) {
  // Values >= 1000 are operators (value - 1000); others small numbers.
  Bytes b;
  for (int v : numbers_and_ops) {
    if (v >= 1000) {
      b.push_back(static_cast<std::uint8_t>(v - 1000));
    } else {
      b.push_back(28);
      put16(b, static_cast<std::uint32_t>(static_cast<std::uint16_t>(v)));
    }
  }
  return b;
}
inline constexpr int kRmoveto = 1021, kRlineto = 1005, kEndchar = 1014, kCallsubr = 1010, kReturn = 1011;

struct CffFixture {
  std::vector<Bytes> glyphs;        // charstrings, glyph 0 first
  std::vector<std::uint16_t> sids;  // charset SIDs for glyphs 1..
  std::vector<Bytes> local_subrs;
  Bytes build() const {
    const Bytes header = {1, 0, 4, 2};
    const Bytes names = cff_index({Bytes{'T'}});
    const Bytes strings = cff_index({});
    const Bytes globals = cff_index({});
    // Top DICT: charset (15), CharStrings (17), Private (18): all five-byte integers.
    const std::size_t top_size = 5 + 1 + 5 + 1 + 5 + 5 + 1;
    const std::size_t top_index_size = 2 + 1 + 4 + top_size;
    const std::size_t base = header.size() + names.size() + top_index_size + strings.size() + globals.size();
    Bytes charset = {0};
    for (std::uint16_t s : sids) put16(charset, s);
    const Bytes char_strings = cff_index(glyphs);
    Bytes priv;
    const Bytes subrs = cff_index(local_subrs);
    const std::size_t charset_at = base, char_strings_at = charset_at + charset.size(),
                      private_at = char_strings_at + char_strings.size();
    dict_int(priv, static_cast<std::int32_t>(6));  // the Subrs INDEX follows the 6-byte Private DICT
    priv.push_back(19);
    Bytes top;
    dict_int(top, static_cast<std::int32_t>(charset_at));
    top.push_back(15);
    dict_int(top, static_cast<std::int32_t>(char_strings_at));
    top.push_back(17);
    dict_int(top, static_cast<std::int32_t>(priv.size()));
    dict_int(top, static_cast<std::int32_t>(private_at));
    top.push_back(18);
    Bytes out = header;
    out.insert(out.end(), names.begin(), names.end());
    const Bytes tops = cff_index({top});
    out.insert(out.end(), tops.begin(), tops.end());
    for (const Bytes* part :
         std::initializer_list<const Bytes*>{&strings, &globals, &charset, &char_strings, &priv, &subrs}) {
      out.insert(out.end(), part->begin(), part->end());
    }
    return out;
  }
};

// Standard string ids of the glyph names used below.
inline constexpr std::uint16_t kSidA = 34, kSidB = 35, kSidAcute = 125, kSidAacute = 171;

inline CffFixture square_font() {
  CffFixture f;
  f.glyphs.push_back(charstring({kEndchar}));
  // A: a unit square of 100 from (10, 0).
  f.glyphs.push_back(charstring({10, 0, kRmoveto, 100, 0, 0, 100, -100, 0, kRlineto, kEndchar}));
  // B: the same through a local subroutine (bias 107: index -107 is subroutine 0).
  f.glyphs.push_back(charstring({-107, kCallsubr, kEndchar}));
  // acute: a line.
  f.glyphs.push_back(charstring({0, 0, kRmoveto, 5, 5, kRlineto, kEndchar}));
  // Aacute: seac of A (65) and acute (194) moved by (20, 30).
  f.glyphs.push_back(charstring({20, 30, 65, 194, kEndchar}));
  f.sids = {kSidA, kSidB, kSidAcute, kSidAacute};
  f.local_subrs.push_back(charstring({10, 0, kRmoveto, 100, 0, 0, 100, -100, 0, kRlineto, kReturn}));
  return f;
}

inline std::shared_ptr<const Bytes> shared(Bytes b) { return std::make_shared<const Bytes>(std::move(b)); }

}  // namespace lq::font_test
