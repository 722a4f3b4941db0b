// Our own bounded reader of CFF font sets: the INDEXes, the top, private and font
// dictionaries, charset, encoding and FDSelect, and a Type 2 charstring interpreter with
// subroutines and accented-character compositions. Everything is read through ByteCursor
// and checked against the set's bytes; the interpreter bounds its operand stack,
// subroutine nesting, operator count and output.
#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "base/byte_cursor.hpp"
#include "fonts/glyph_program.hpp"
#include "fonts/standard_fonts.hpp"

namespace lq::fonts {

namespace {

using Span = std::span<const std::uint8_t>;

// An INDEX at `pos`: its items and the offset just past it; none when it does not fit.
std::optional<std::pair<CffIndex, std::size_t>> read_index(Span data, std::size_t pos) {
  ByteCursor c(data, Endian::Big);
  if (!c.seek(pos)) return std::nullopt;
  const std::uint16_t count = c.u16be();
  if (!c.ok()) return std::nullopt;
  CffIndex index;
  // An empty INDEX is the 2-byte count alone, without an offset size, so the next structure starts
  // right after it.
  if (count == 0) return std::make_pair(std::move(index), c.position());
  const std::uint8_t off_size = c.u8();
  if (!c.ok() || off_size < 1 || off_size > 4) return std::nullopt;
  // There are count + 1 offsets, the last marking the end of the last item. The space is checked
  // here because the lambda below indexes `data` directly, without the cursor.
  const std::uint64_t offsets_bytes = (static_cast<std::uint64_t>(count) + 1) * off_size;
  if (offsets_bytes > c.remaining()) return std::nullopt;
  const std::size_t offsets_at = c.position();
  // Offsets count from the byte before the data.
  const std::uint64_t base = offsets_at + offsets_bytes - 1;
  auto offset = [&](std::size_t i) {
    std::uint64_t v = 0;
    for (std::size_t k = 0; k < off_size; ++k) v = (v << 8) | data[offsets_at + i * off_size + k];
    return v;
  };
  index.items.reserve(count);
  // For an INDEX at position 0 with count = 2 and the one-byte offsets 1, 4, 6: offsets_at = 3 and
  // base = 5, so the items are 3 bytes at 6 and 2 bytes at 9, and the end returned is 11.
  std::uint64_t prev = offset(0);
  if (prev < 1) return std::nullopt;
  for (std::size_t i = 1; i <= count; ++i) {
    const std::uint64_t next = offset(i);
    // Offsets may not fall, or the unsigned size below would wrap; two equal ones give an empty
    // item.
    if (next < prev || base + next > data.size()) return std::nullopt;
    index.items.push_back(CffSpan{static_cast<std::size_t>(base + prev), static_cast<std::size_t>(next - prev)});
    prev = next;
  }
  return std::make_pair(std::move(index), static_cast<std::size_t>(base + prev));
}

// Item positions count from the start of the whole set, so `data` must be the full bytes and not a
// part of them.
Span item_bytes(Span data, const CffSpan& s) { return data.subspan(s.offset, s.size); }

// DICT data: operator (escaped operators as 1200 + b) -> operands.
using CffDict = std::map<int, std::vector<double>>;

// A real operand is packed decimal text, high nibble first, up to the nibble 15: the bytes 0x1a
// 0x5f spell "1.5". The text goes to strtod; a value too large for a double becomes 0, and text
// that grows past 64 characters without an end fails.
std::optional<double> read_real(ByteCursor& c) {
  std::string text;
  for (;;) {
    const std::uint8_t b = c.u8();
    if (!c.ok()) return std::nullopt;
    for (const int nibble : {b >> 4, b & 15}) {
      if (nibble <= 9) {
        text.push_back(static_cast<char>('0' + nibble));
      } else if (nibble == 0xa) {
        text.push_back('.');
      } else if (nibble == 0xb) {
        text.push_back('E');
      } else if (nibble == 0xc) {
        text += "E-";
      } else if (nibble == 0xe) {
        text.push_back('-');
      } else if (nibble == 0xf) {
        char* end = nullptr;
        const double v = std::strtod(text.c_str(), &end);
        return std::isfinite(v) ? v : 0.0;
      }
      if (text.size() > 64) return std::nullopt;
    }
  }
}

// Operands gather until an operator byte (0 to 21) takes them all. A repeated operator keeps its
// last operands, and operands after the last operator are dropped. A byte that begins neither a
// number nor an operator fails the whole dictionary.
std::optional<CffDict> parse_dict(Span bytes) {
  CffDict dict;
  std::vector<double> operands;
  ByteCursor c(bytes, Endian::Big);
  while (!c.at_end()) {
    const std::uint8_t b0 = c.u8();
    if (b0 <= 21) {
      int op = b0;
      if (b0 == 12) {
        op = 1200 + c.u8();
        if (!c.ok()) return std::nullopt;
      }
      dict[op] = std::move(operands);
      // A moved-from vector has no promised content, so it is emptied before the next operands
      // arrive.
      operands.clear();
      continue;
    }
    double v = 0;
    if (b0 == 28) {
      v = static_cast<std::int16_t>(c.u16be());
    } else if (b0 == 29) {
      v = static_cast<std::int32_t>(c.u32be());
    } else if (b0 == 30) {
      std::optional<double> r = read_real(c);
      if (!r) return std::nullopt;
      v = *r;
    } else if (b0 >= 32 && b0 <= 246) {
      v = static_cast<int>(b0) - 139;
    } else if (b0 >= 247 && b0 <= 250) {
      // The two-byte forms carry on where the one-byte form ends at 107: 247 with 0 gives 108, and
      // 250 with 255 gives 1131. The next branch mirrors them from -108 down to -1131.
      v = (static_cast<int>(b0) - 247) * 256 + c.u8() + 108;
    } else if (b0 >= 251 && b0 <= 254) {
      v = -(static_cast<int>(b0) - 251) * 256 - c.u8() - 108;
    } else {
      return std::nullopt;
    }
    // A cursor that ran out inside one of the numbers above is caught here, before the value is
    // kept.
    if (!c.ok() || operands.size() >= kMaxCharstringOperands) return std::nullopt;
    operands.push_back(v);
  }
  return dict;
}

// Operand `i` counts from the first one. None when the operator is absent or has too few operands,
// which leaves the default to the caller.
std::optional<double> dict_number(const CffDict& d, int op, std::size_t i = 0) {
  auto it = d.find(op);
  if (it == d.end() || it->second.size() <= i) return std::nullopt;
  return it->second[i];
}

// An offset or size operand as a byte position inside `limit`.
std::optional<std::size_t> dict_offset(const CffDict& d, int op, std::size_t i, std::size_t limit) {
  std::optional<double> v = dict_number(d, op, i);
  // Written as !(v >= 0) so that a NaN would be refused too; the cast below needs a value in
  // range.
  if (!v || !(*v >= 0) || *v > static_cast<double>(limit)) return std::nullopt;
  return static_cast<std::size_t>(*v);
}

// A matrix with other than six operands counts as absent, so a font keeps the matrix it was built
// with.
std::optional<Transform> dict_matrix(const CffDict& d) {
  auto it = d.find(1207);
  if (it == d.end() || it->second.size() != 6) return std::nullopt;
  Transform m;
  for (std::size_t i = 0; i < 6; ++i) m[i] = it->second[i];
  return m;
}

// The Private dictionary at [size offset] and its local subroutines; a missing or broken one
// leaves the defaults (a font without hints or subroutines draws without them).
CffPrivate read_private(Span data, const CffDict& top) {
  CffPrivate priv;
  std::optional<std::size_t> size = dict_offset(top, 18, 0, data.size());
  std::optional<std::size_t> offset = dict_offset(top, 18, 1, data.size());
  if (!size || !offset || !bytes_at(data, *offset, *size)) return priv;
  std::optional<CffDict> d = parse_dict(data.subspan(*offset, *size));
  if (!d) return priv;
  priv.default_width = dict_number(*d, 20).value_or(0);
  priv.nominal_width = dict_number(*d, 21).value_or(0);
  if (std::optional<std::size_t> subrs = dict_offset(*d, 19, 0, data.size())) {
    // The subroutine offset counts from the start of the Private dictionary and not of the set: a
    // dictionary at 500 with the operand 40 has its subroutines at 540.
    if (std::optional<std::uint64_t> at = checked_add(*offset, *subrs); at && *at < data.size()) {
      if (auto index = read_index(data, static_cast<std::size_t>(*at))) priv.local_subrs = std::move(index->first);
    }
  }
  return priv;
}

// Fills one entry per glyph: a string id, or a CID in a CID-keyed font. Glyph 0 is not stored in
// the table and stays 0, so reading starts at glyph 1. On false the caller gives up the whole set.
bool read_charset(Span data, const CffDict& top, std::size_t glyphs, std::vector<std::uint16_t>& charset) {
  charset.assign(glyphs, 0);
  // Values 0 to 2 name predefined charsets and are no positions; a missing operator counts as 0.
  const std::size_t at = dict_offset(top, 15, 0, data.size()).value_or(0);
  if (at <= 2) {
    // The predefined ISOAdobe charset names glyph i by string id i; the expert charsets are
    // not kept, their glyphs go without names.
    if (at == 0) {
      for (std::size_t g = 0; g < glyphs && g <= 228; ++g) charset[g] = static_cast<std::uint16_t>(g);
    }
    return true;
  }
  ByteCursor c(data, Endian::Big);
  if (!c.seek(at)) return false;
  const std::uint8_t format = c.u8();
  std::size_t g = 1;
  if (format == 0) {
    for (; g < glyphs && c.ok(); ++g) charset[g] = c.u16be();
  } else if (format == 1 || format == 2) {
    while (g < glyphs && c.ok()) {
      const std::uint32_t first = c.u16be();
      const std::uint32_t left = format == 1 ? c.u8() : c.u16be();
      if (!c.ok()) break;
      // A range covers `first` and `left` more ids: first = 34 with left = 2 gives 34, 35 and 36
      // to the next three glyphs. A range running past the glyph count is cut off, and ids stop at
      // 65535.
      for (std::uint32_t k = 0; k <= left && g < glyphs; ++k, ++g) {
        charset[g] = static_cast<std::uint16_t>(std::min<std::uint32_t>(first + k, 65535));
      }
    }
  } else {
    return false;
  }
  return c.ok();
}

// A missing or broken table is no error: `fd_select` then stays empty or keeps the ranges read so
// far.
void read_fd_select(Span data, const CffDict& top, std::size_t glyphs, std::vector<std::uint8_t>& fd_select) {
  std::optional<std::size_t> at = dict_offset(top, 1237, 0, data.size());
  if (!at) return;
  ByteCursor c(data, Endian::Big);
  if (!c.seek(*at)) return;
  const std::uint8_t format = c.u8();
  if (format == 0) {
    if (c.remaining() < glyphs) return;
    fd_select.resize(glyphs);
    for (std::size_t g = 0; g < glyphs; ++g) fd_select[g] = c.u8();
  } else if (format == 3) {
    const std::uint16_t ranges = c.u16be();
    std::uint32_t first = c.u16be();
    if (!c.ok()) return;
    // Each range ends where the next begins, and a closing glyph number follows the last. With
    // first = 0, the pairs (1, 5) and (0, 9) give dictionary 1 to glyphs 0 to 4 and dictionary 0
    // to glyphs 5 to 8.
    for (std::uint32_t r = 0; r < ranges; ++r) {
      const std::uint8_t fd = c.u8();
      const std::uint32_t next = c.u16be();
      if (!c.ok() || next < first) return;
      const std::uint32_t end = std::min<std::uint32_t>(next, static_cast<std::uint32_t>(glyphs));
      if (fd_select.size() < end) fd_select.resize(end, 0);
      for (std::uint32_t g = first; g < end; ++g) fd_select[g] = fd;
      first = next;
    }
  }
}

// A linear search in which the lowest glyph wins when an id repeats.
std::optional<std::uint32_t> glyph_of_sid(const CffFont& font, std::uint16_t sid) {
  for (std::size_t g = 0; g < font.charset.size(); ++g) {
    if (font.charset[g] == sid) return static_cast<std::uint32_t>(g);
  }
  return std::nullopt;
}

// Needs the strings of `set` and the charset of `font` filled in first, since names and string ids
// are looked up through them. Codes that get no glyph keep the value font.encoding began with.
void read_encoding(const CffFontSet& set, Span data, const CffDict& top, CffFont& font) {
  const std::size_t at = dict_offset(top, 16, 0, data.size()).value_or(0);
  if (at == 1) return;  // the expert encoding is not kept
  if (at == 0) {
    // Standard Encoding: each code's name among the charset's names.
    std::map<std::string_view, std::uint32_t> by_name;
    // Runs from the last glyph down to 1, so of two glyphs with the same name the lower one
    // overwrites the higher. Glyph 0 is left out.
    for (std::size_t g = font.charset.size(); g-- > 1;) {
      if (std::optional<std::string_view> n = cff_string(set, font.charset[g]))
        by_name[*n] = static_cast<std::uint32_t>(g);
    }
    for (int code = 0; code < 256; ++code) {
      std::string_view name = base_encoding_glyph(BaseEncoding::Standard, static_cast<std::uint8_t>(code));
      if (name == ".notdef") continue;
      auto it = by_name.find(name);
      if (it != by_name.end() && it->second < 65536) font.encoding[code] = static_cast<std::uint16_t>(it->second);
    }
    return;
  }
  ByteCursor c(data, Endian::Big);
  if (!c.seek(at)) return;
  const std::uint8_t format = c.u8();
  std::uint32_t glyph = 1;
  // The low seven bits choose the layout, and the top bit announces supplements after it. Format 0
  // lists one code per glyph, starting with glyph 1.
  if ((format & 0x7f) == 0) {
    const std::uint8_t codes = c.u8();
    for (std::uint32_t i = 0; i < codes && c.ok(); ++i, ++glyph) {
      const std::uint8_t code = c.u8();
      if (c.ok() && glyph < font.charset.size()) font.encoding[code] = static_cast<std::uint16_t>(glyph);
    }
  } else if ((format & 0x7f) == 1) {
    const std::uint8_t ranges = c.u8();
    for (std::uint32_t r = 0; r < ranges && c.ok(); ++r) {
      const std::uint32_t first = c.u8();
      const std::uint32_t left = c.u8();
      // At glyph 1, first = 65 with left = 2 maps the codes 65, 66 and 67 to glyphs 1, 2 and 3.
      // The test against 256 keeps the index inside the code table.
      for (std::uint32_t k = 0; k <= left && first + k < 256 && c.ok(); ++k, ++glyph) {
        if (glyph < font.charset.size()) font.encoding[first + k] = static_cast<std::uint16_t>(glyph);
      }
    }
  } else {
    return;
  }
  // Supplements give further codes to glyphs that may already have one. They name the glyph by
  // string id, so it is found through the charset.
  if ((format & 0x80) != 0 && c.ok()) {
    const std::uint8_t sups = c.u8();
    for (std::uint32_t s = 0; s < sups && c.ok(); ++s) {
      const std::uint8_t code = c.u8();
      const std::uint16_t sid = c.u16be();
      if (!c.ok()) break;
      if (std::optional<std::uint32_t> g = glyph_of_sid(font, sid))
        font.encoding[code] = static_cast<std::uint16_t>(*g);
    }
  }
}

}  // namespace

// Ids below 391 are the standard strings; later ones count into the set's own strings, so 393 is
// item 2 there. A view of such an item lasts only as long as set.bytes.
std::optional<std::string_view> cff_string(const CffFontSet& set, std::uint16_t sid) {
  if (sid < 391) return std::string_view(kCffStandardStrings[sid]);
  const std::size_t i = sid - 391u;
  if (i >= set.strings.items.size()) return std::nullopt;
  Span s = item_bytes(*set.bytes, set.strings.items[i]);
  return std::string_view(reinterpret_cast<const char*>(s.data()), s.size());
}

// The charset of a CID-keyed font holds CIDs, which would be misread as string ids, so no name is
// searched there. Otherwise the lowest glyph with the name is returned.
std::optional<std::uint32_t> cff_glyph_by_name(const CffFontSet& set, const CffFont& font, std::string_view name) {
  if (font.cid_keyed) return std::nullopt;
  for (std::size_t g = 0; g < font.charset.size(); ++g) {
    std::optional<std::string_view> n = cff_string(set, font.charset[g]);
    if (n && *n == name) return static_cast<std::uint32_t>(g);
  }
  return std::nullopt;
}

// None when a needed part does not parse. A set whose name or top dictionary INDEX is empty still
// parses, but holds no font, so callers must check `fonts` before using its first entry.
std::optional<CffFontSet> parse_cff_font_set(std::shared_ptr<const Bytes> bytes) {
  if (!bytes || bytes->size() < 4 || bytes->size() > kMaxFontProgramBytes) return std::nullopt;
  Span data(*bytes);
  CffFontSet set;
  // Items are kept as positions into these bytes, so the set shares their ownership.
  set.bytes = bytes;
  const std::uint8_t major = data[0];
  const std::uint8_t header_size = data[2];
  if (major != 1 || header_size < 4) return std::nullopt;
  // The four INDEXes stand back to back: each is found only by reading the one before it to its
  // end.
  auto names = read_index(data, header_size);
  if (!names) return std::nullopt;
  auto tops = read_index(data, names->second);
  if (!tops) return std::nullopt;
  auto strings = read_index(data, tops->second);
  if (!strings) return std::nullopt;
  auto globals = read_index(data, strings->second);
  if (!globals) return std::nullopt;
  set.strings = std::move(strings->first);
  set.global_subrs = std::move(globals->first);
  if (names->first.items.empty() || tops->first.items.empty()) return set;

  // The first font only: the outline code never uses another.
  std::optional<CffDict> top = parse_dict(item_bytes(data, tops->first.items[0]));
  if (!top) return std::nullopt;
  CffFont font;
  Span name = item_bytes(data, names->first.items[0]);
  font.name.assign(reinterpret_cast<const char*>(name.data()), name.size());
  if (std::optional<Transform> m = dict_matrix(*top)) font.font_matrix = *m;
  // Operator 17 places the charstrings. Their count is the glyph count, which sizes the charset
  // and bounds the FDSelect and CID tables, so it has to be known first.
  std::optional<std::size_t> char_strings_at = dict_offset(*top, 17, 0, data.size());
  if (!char_strings_at) return std::nullopt;
  auto char_strings = read_index(data, *char_strings_at);
  if (!char_strings) return std::nullopt;
  font.char_strings = std::move(char_strings->first);
  const std::size_t glyphs = font.char_strings.items.size();
  if (!read_charset(data, *top, glyphs, font.charset)) return std::nullopt;
  // Operator 12 30 marks a CID-keyed font. It has a list of font dictionaries, each with its own
  // Private dictionary, where other fonts have one Private dictionary and an encoding.
  font.cid_keyed = top->count(1230) != 0;
  if (font.cid_keyed) {
    read_fd_select(data, *top, glyphs, font.fd_select);
    if (std::optional<std::size_t> fd_at = dict_offset(*top, 1236, 0, data.size())) {
      if (auto fds = read_index(data, *fd_at)) {
        for (const CffSpan& s : fds->first.items) {
          CffFontDict fd;
          if (std::optional<CffDict> d = parse_dict(item_bytes(data, s))) {
            fd.font_matrix = dict_matrix(*d);
            fd.priv = read_private(data, *d);
          }
          // Pushed even when the dictionary did not parse, because FDSelect refers to dictionaries
          // by position.
          font.font_dicts.push_back(std::move(fd));
        }
      }
    }
    std::uint32_t max_cid = 0;
    for (const std::uint16_t cid : font.charset) max_cid = std::max<std::uint32_t>(max_cid, cid);
    // Turns the charset round, from CID to glyph. The table reaches the largest CID, so each
    // charset value is a valid index. 65535 marks a CID without a glyph, hence the loop stops
    // below that glyph number. When two glyphs share a CID, the lower one stays.
    font.cid_to_glyph.assign(static_cast<std::size_t>(max_cid) + 1, 65535);
    for (std::size_t g = 0; g < glyphs && g < 65535; ++g) {
      std::uint16_t& slot = font.cid_to_glyph[font.charset[g]];
      if (slot == 65535) slot = static_cast<std::uint16_t>(g);
    }
  } else {
    font.priv = read_private(data, *top);
    read_encoding(set, data, *top, font);
  }
  set.fonts.push_back(std::move(font));
  return set;
}

// ---------------------------------------------------------------------------------------
// Type 2 charstrings

namespace {

// Charstrings store a subroutine number less this bias, which keeps operands short: with 10
// subroutines the bias is 107, so the operand -107 calls number 0.
double subr_bias(std::size_t count) { return count < 1240 ? 107 : count < 33900 ? 1131 : 32768; }

// Runs one glyph's code. run() pushes numbers on a shared operand stack and hands operators to the
// helpers, which take operands from it; the drawing ones move the current point and append to the
// caller's path in absolute coordinates. Nothing resets the state, so a glyph needs a new object.
// The set, the local subroutines and the output are held by reference and must outlive it.
class Type2Interpreter {
 public:
  Type2Interpreter(const CffFontSet& set, const CffIndex& local, std::vector<GlyphPathElement>& out)
      : data_(*set.bytes), global_(set.global_subrs), local_(local), out_(out) {}

  // Runs a glyph's charstring; false on any error.
  bool run(Span charstring, std::optional<CffSeac>& seac);

 private:
  // One level of charstring code being run: the glyph's own, or a subroutine it called.
  struct Frame {
    Span code;
    std::size_t pos;
  };

  void add_stems();
  bool run_move(std::uint8_t op);
  bool run_lines(std::uint8_t op);
  bool run_curves(std::uint8_t op);
  bool call_subr(std::uint8_t op, std::vector<Frame>& frames);
  void end_char(std::optional<CffSeac>& seac);
  bool run_escape(std::uint8_t op);
  bool run_flex(std::uint8_t op);
  bool push(double v) {
    if (stack_.size() >= kMaxCharstringOperands) return false;
    stack_.push_back(v);
    return true;
  }
  bool element(GlyphPathElement e) {
    if (out_.size() >= kMaxGlyphElements) return false;
    out_.push_back(e);
    return true;
  }
  // Charstrings have no operator for closing a contour: it is closed when the next move begins or
  // the glyph ends. `open_` keeps a glyph that never moved from getting a close.
  void close_open() {
    if (open_) {
      out_.push_back(GlyphPathElement{GlyphPathElement::Kind::ClosePath});
      open_ = false;
    }
  }
  bool move(double dx, double dy) {
    close_open();
    x_ += dx;
    y_ += dy;
    open_ = true;
    return element({GlyphPathElement::Kind::MoveTo, 0, 0, 0, 0, x_, y_});
  }
  bool line(double dx, double dy) {
    x_ += dx;
    y_ += dy;
    return element({GlyphPathElement::Kind::LineTo, 0, 0, 0, 0, x_, y_});
  }
  // Each pair of deltas counts from the point before it, control points included. From (0, 0), the
  // deltas (10, 0), (5, 5), (0, 10) give the control points (10, 0) and (15, 5) and the end point
  // (15, 15).
  bool curve(double dx1, double dy1, double dx2, double dy2, double dx3, double dy3) {
    const double x1 = x_ + dx1, y1 = y_ + dy1;
    const double x2 = x1 + dx2, y2 = y1 + dy2;
    x_ = x2 + dx3;
    y_ = y2 + dy3;
    return element({GlyphPathElement::Kind::CurveTo, x1, y1, x2, y2, x_, y_});
  }
  // The width operand before the first stack-clearing operator, when present.
  void take_width(bool odd_means_width, std::size_t expected) {
    if (!width_seen_) {
      // Set even when no width stood there: only the first such operator may carry one, and a
      // later one must not lose its first operand.
      width_seen_ = true;
      // The width lies below the operator's own operands. An hmoveto expects 1, so with two the
      // first is the width; stems and endchar take an even number, so an odd count shows it. The
      // width is dropped, not stored.
      if (odd_means_width ? (stack_.size() % 2 == 1) : (stack_.size() > expected)) stack_.erase(stack_.begin());
    }
  }

  Span data_;
  const CffIndex& global_;
  const CffIndex& local_;
  std::vector<GlyphPathElement>& out_;
  std::vector<double> stack_;
  std::array<double, 32> transient_{};
  double x_ = 0, y_ = 0;
  bool open_ = false;
  bool width_seen_ = false;
  // Number of stem hints so far; it sets the length of the mask bytes after hintmask and cntrmask.
  std::size_t stems_ = 0;
};

// The byte after the code position, or nothing at the end of the code.
std::optional<std::uint8_t> next_byte(Span code, std::size_t& pos) {
  if (pos >= code.size()) return std::nullopt;
  return code[pos++];
}

// A charstring number whose first byte `b0` (28 or 32 and above) is read; false when the code
// ends inside it.
bool read_charstring_number(std::uint8_t b0, Span code, std::size_t& pos, double& v) {
  if (b0 == 28) {
    auto a = next_byte(code, pos), b = next_byte(code, pos);
    if (!a || !b) return false;
    // The 16-bit cast brings back the sign: the bytes 0xff 0x9c give -100.
    v = static_cast<std::int16_t>((*a << 8) | *b);
  } else if (b0 <= 246) {
    v = static_cast<int>(b0) - 139;
  } else if (b0 <= 250) {
    auto a = next_byte(code, pos);
    if (!a) return false;
    v = (static_cast<int>(b0) - 247) * 256 + *a + 108;
  } else if (b0 <= 254) {
    auto a = next_byte(code, pos);
    if (!a) return false;
    v = -(static_cast<int>(b0) - 251) * 256 - *a - 108;
  } else {
    std::uint32_t raw = 0;
    for (int k = 0; k < 4; ++k) {
      auto a = next_byte(code, pos);
      if (!a) return false;
      raw = (raw << 8) | *a;
    }
    // A 16.16 fixed-point number: the bytes 00 01 80 00 are 98304, which gives 1.5.
    v = static_cast<std::int32_t>(raw) / 65536.0;
  }
  return true;
}

// The stem hints given so far (every stem operator and the implicit vstem before a mask),
// after the width when it stands first.
void Type2Interpreter::add_stems() {
  take_width(true, 0);
  // Two operands make one stem, so five operands on the first stem operator are a width and 2
  // stems.
  stems_ += stack_.size() / 2;
  stack_.clear();
}

// rmoveto, hmoveto and vmoveto; false without their operands.
bool Type2Interpreter::run_move(std::uint8_t op) {
  std::vector<double>& s = stack_;
  bool ok = true;
  if (op == 21) {
    take_width(false, 2);
    if (s.size() < 2) return false;
    ok = move(s[0], s[1]);
  } else {
    take_width(false, 1);
    if (s.empty()) return false;
    ok = op == 22 ? move(s[0], 0) : move(0, s[0]);
  }
  s.clear();
  return ok;
}

// rlineto, and hlineto and vlineto (which alternate their direction).
bool Type2Interpreter::run_lines(std::uint8_t op) {
  std::vector<double>& s = stack_;
  const std::size_t n = s.size();
  bool ok = true;
  if (op == 5) {
    for (std::size_t i = 0; i + 1 < n && ok; i += 2) ok = line(s[i], s[i + 1]);
  } else {
    bool horizontal = op == 6;
    // hlineto with 10 20 30 goes 10 across, 20 up and 30 across; vlineto starts with the vertical
    // step.
    for (std::size_t i = 0; i < n && ok; ++i, horizontal = !horizontal) {
      ok = horizontal ? line(s[i], 0) : line(0, s[i]);
    }
  }
  s.clear();
  return ok;
}

// The curve operators: rrcurveto, rcurveline, rlinecurve, vvcurveto, hhcurveto, vhcurveto
// and hvcurveto.
bool Type2Interpreter::run_curves(std::uint8_t op) {
  std::vector<double>& s = stack_;
  const std::size_t n = s.size();
  bool ok = true;
  std::size_t i = 0;
  switch (op) {
    case 8:
      // The bound admits whole groups of six only; operands left over are dropped by the clear at
      // the end.
      for (; i + 5 < n && ok; i += 6) ok = curve(s[i], s[i + 1], s[i + 2], s[i + 3], s[i + 4], s[i + 5]);
      break;
    case 24:  // rcurveline
      // Two operands are held back for the line: with n = 8 one curve is drawn, i becomes 6, and
      // s[6] and s[7] are the line.
      for (; i + 7 < n && ok; i += 6) ok = curve(s[i], s[i + 1], s[i + 2], s[i + 3], s[i + 4], s[i + 5]);
      if (i + 1 < n && ok) ok = line(s[i], s[i + 1]);
      break;
    case 25:  // rlinecurve
      // Here six are held back for the curve: n = 8 gives one line and then the curve from s[2]
      // on.
      for (; i + 7 < n && ok; i += 2) ok = line(s[i], s[i + 1]);
      if (i + 5 < n && ok) ok = curve(s[i], s[i + 1], s[i + 2], s[i + 3], s[i + 4], s[i + 5]);
      break;
    case 26: {  // vvcurveto
      double dx1 = 0;
      // One operand beyond the groups of four is the sideways start of the first curve. It falls
      // back to 0 after that curve, as the others start straight up or down.
      if (n % 4 == 1) dx1 = s[i++];
      for (; i + 3 < n && ok; i += 4, dx1 = 0) ok = curve(dx1, s[i], s[i + 1], s[i + 2], 0, s[i + 3]);
      break;
    }
    case 27: {  // hhcurveto
      double dy1 = 0;
      if (n % 4 == 1) dy1 = s[i++];
      for (; i + 3 < n && ok; i += 4, dy1 = 0) ok = curve(s[i], dy1, s[i + 1], s[i + 2], s[i + 3], 0);
      break;
    }
    default: {  // vhcurveto (30), hvcurveto (31)
      bool horizontal = op == 31;
      for (; i + 3 < n && ok; i += 4, horizontal = !horizontal) {
        // These curves start along one axis and end along the other, so four operands are enough.
        // Only the last curve, with five left, can end at a slant: n = 9 gives one plain curve and
        // one that also takes s[8].
        const double last = (n - i == 5) ? s[i + 4] : 0;
        if (horizontal) {
          ok = curve(s[i], 0, s[i + 1], s[i + 2], last, s[i + 3]);
        } else {
          ok = curve(0, s[i], s[i + 1], s[i + 2], s[i + 3], last);
        }
      }
      break;
    }
  }
  s.clear();
  return ok;
}

// callsubr (10) and callgsubr (29): the biased index on the stack names the subroutine, run
// as the next frame; false for an index outside the subroutines or a call nested too deep.
bool Type2Interpreter::call_subr(std::uint8_t op, std::vector<Frame>& frames) {
  std::vector<double>& s = stack_;
  if (s.empty()) return false;
  const CffIndex& subrs = op == 10 ? local_ : global_;
  const double index = s.back() + subr_bias(subrs.items.size());
  s.pop_back();
  if (!(index >= 0) || index >= static_cast<double>(subrs.items.size())) return false;
  // The glyph's own frame is counted in frames.size(), so this test lets exactly
  // kMaxCharstringSubrDepth calls nest.
  if (frames.size() > static_cast<std::size_t>(kMaxCharstringSubrDepth)) return false;
  frames.push_back(Frame{item_bytes(data_, subrs.items[static_cast<std::size_t>(index)]), 0});
  return true;
}

// endchar, with the accented-character composition when 4 operands remain.
void Type2Interpreter::end_char(std::optional<CffSeac>& seac) {
  std::vector<double>& s = stack_;
  take_width(true, 0);
  // The last four operands are the accent's x and y shift, the base character's code and the
  // accent's code. They are only reported through `seac`, not drawn here; a code outside 0 to 255
  // leaves `seac` untouched.
  if (s.size() >= 4) {
    const std::size_t k = s.size() - 4;
    const double base = s[k + 2], accent = s[k + 3];
    if (base >= 0 && base <= 255 && accent >= 0 && accent <= 255) {
      seac = CffSeac{s[k], s[k + 1], static_cast<std::uint8_t>(base), static_cast<std::uint8_t>(accent)};
    }
  }
  close_open();
}

// The dispatch loop over the charstring operators: numbers are pushed, every operator runs
// through one switch, and subroutine calls push frames.
bool Type2Interpreter::run(Span charstring, std::optional<CffSeac>& seac) {
  std::vector<Frame> frames{{charstring, 0}};
  std::size_t ops = 0;
  while (!frames.empty()) {
    // Taken anew on each turn, because call_subr may grow `frames` and leave an older reference
    // dangling.
    Frame& f = frames.back();
    if (f.pos >= f.code.size()) {
      // Falling off a subroutine returns; falling off the charstring ends the glyph.
      frames.pop_back();
      if (frames.empty()) break;
      continue;
    }
    // Numbers count as well as operators. This bounds the running time even where subroutines call
    // others many times over.
    if (++ops > kMaxCharstringOps) return false;
    const std::uint8_t b0 = f.code[f.pos++];
    if (b0 >= 32 || b0 == 28) {
      double v = 0;
      if (!read_charstring_number(b0, f.code, f.pos, v)) return false;
      if (!push(v)) return false;
      continue;
    }
    bool ok = true;
    switch (b0) {
      case 1:
      case 3:
      case 18:
      case 23: add_stems(); break;
      case 19:
      case 20: {  // hintmask, cntrmask: implicit vstem first
        add_stems();
        // One bit per stem, rounded up to whole bytes: 9 stems take 2. The mask must be skipped
        // here, or its bytes would be run as operators.
        const std::size_t mask = (stems_ + 7) / 8;
        if (mask > f.code.size() - f.pos) return false;
        f.pos += mask;
        break;
      }
      case 21:
      case 22:
      case 4: ok = run_move(b0); break;
      case 5:
      case 6:
      case 7: ok = run_lines(b0); break;
      case 8:
      case 24:
      case 25:
      case 26:
      case 27:
      case 30:
      case 31: ok = run_curves(b0); break;
      case 10:
      case 29: ok = call_subr(b0, frames); break;
      case 11:  // return
        frames.pop_back();
        // A return in the glyph's own code has nowhere to go back to, so the glyph fails.
        if (frames.empty()) return false;
        break;
      // Ends the glyph at once, also from inside a subroutine, whatever frames are left.
      case 14: end_char(seac); return true;
      case 12: {
        auto b1 = next_byte(f.code, f.pos);
        if (!b1) return false;
        ok = run_escape(*b1);
        break;
      }
      default:
        // Reserved operators: their operands are dropped.
        stack_.clear();
        break;
    }
    if (!ok) return false;
  }
  close_open();
  return true;
}

// The escaped operators (12 x): flex hints, and arithmetic and storage on the operand stack. False ends the glyph as
// broken.
bool Type2Interpreter::run_escape(std::uint8_t op) {
  std::vector<double>& s = stack_;
  const std::size_t n = s.size();
  bool ok = true;
  switch (op) {
    case 34:
    case 35:
    case 36:
    case 37: return run_flex(op);
    case 3:
    case 4:
    case 5:
    case 9:
    case 10:
    case 11:
    case 12:
    case 14:
    case 15:
    case 18:
    case 26:
    case 27:
    case 28: {
      // Arithmetic on the operand stack.
      const bool unary = op == 5 || op == 9 || op == 14 || op == 18 || op == 26 || op == 27;
      if (s.size() < (unary ? 1u : 2u)) return false;
      const double b = s.back();
      if (unary) {
        // For operator 18 (drop) this pop is the whole effect, so it has no line below.
        s.pop_back();
        if (op == 5) ok = push(b == 0 ? 1 : 0);
        if (op == 9) ok = push(std::fabs(b));
        if (op == 14) ok = push(-b);
        if (op == 26) ok = push(b >= 0 ? std::sqrt(b) : 0);
        if (op == 27) ok = push(b) && push(b);
        break;
      }
      s.pop_back();
      const double a = s.back();
      s.pop_back();
      if (op == 3) ok = push(a != 0 && b != 0 ? 1 : 0);
      if (op == 4) ok = push(a != 0 || b != 0 ? 1 : 0);
      if (op == 10) ok = push(a + b);
      if (op == 11) ok = push(a - b);
      // Division by zero gives 0, which keeps an infinity or a NaN from this case out of the
      // coordinates.
      if (op == 12) ok = push(b != 0 ? a / b : 0);
      if (op == 15) ok = push(a == b ? 1 : 0);
      // Exchanges the top two: `b` was on top, so pushing it first leaves `a` there.
      if (op == 28) ok = push(b) && push(a);
      break;
    }
    case 24: {  // mul
      if (s.size() < 2) return false;
      const double b = s.back();
      s.pop_back();
      s.back() *= b;
      break;
    }
    case 20: {  // put
      if (s.size() < 2) return false;
      const double i = s.back();
      s.pop_back();
      // An index outside the 32 slots stores nothing, yet both operands are still taken off. `get`
      // answers such an index with 0.
      if (i >= 0 && i < 32) transient_[static_cast<std::size_t>(i)] = s.back();
      s.pop_back();
      break;
    }
    case 21: {  // get
      if (s.empty()) return false;
      const double i = s.back();
      s.back() = (i >= 0 && i < 32) ? transient_[static_cast<std::size_t>(i)] : 0;
      break;
    }
    case 22: {  // ifelse
      if (s.size() < 4) return false;
      const double v2 = s[n - 1], v1 = s[n - 2], s2 = s[n - 3], s1 = s[n - 4];
      s.resize(n - 4);
      // The operands 7 8 1 2 leave 7, since 1 <= 2; equal values also choose the first.
      ok = push(v1 <= v2 ? s1 : s2);
      break;
    }
    case 23:  // random: deterministic, in (0, 1]
      ok = push(0.5);
      break;
    case 29: {  // index
      if (s.empty()) return false;
      const double i = s.back();
      s.pop_back();
      if (s.empty()) return false;
      // Counts down from the top of the stack: on 5 6 7 the index 2 pushes 5. A negative index, or
      // one past the stack, copies the top value.
      const std::size_t k = (i < 0 || i >= static_cast<double>(s.size())) ? 0 : static_cast<std::size_t>(i);
      ok = push(s[s.size() - 1 - k]);
      break;
    }
    case 30: {  // roll
      if (s.size() < 2) return false;
      const double jv = s.back();
      s.pop_back();
      const double nv = s.back();
      s.pop_back();
      if (!(nv >= 0) || nv > static_cast<double>(s.size()) || !std::isfinite(jv)) return false;
      const std::size_t count = static_cast<std::size_t>(nv);
      if (count > 0) {
        // fmod comes before the cast, so that a huge shift is first brought into the integer's
        // range.
        const long long shift = static_cast<long long>(std::fmod(jv, static_cast<double>(count)));
        // Brings the shift into 0 to count - 1, negative ones included; the top r values then move
        // below the rest. With count = 3, a b c becomes c a b for a shift of 1, and b c a for -1,
        // where r = 2.
        const std::size_t r = static_cast<std::size_t>((shift % static_cast<long long>(count) + count) % count);
        std::rotate(s.end() - static_cast<long>(count), s.end() - static_cast<long>(r), s.end());
      }
      break;
    }
    default: s.clear(); break;
  }
  return ok;
}

// The flex hints (12 35, 34, 36, 37), drawn as their two curves. False ends the glyph as broken.
bool Type2Interpreter::run_flex(std::uint8_t op) {
  std::vector<double>& s = stack_;
  const std::size_t n = s.size();
  bool ok = true;
  switch (op) {
    case 35:  // flex
      if (n < 13) return false;
      // s[12], the flex depth, must be present but is not used, as the curves are drawn at any
      // size.
      ok = curve(s[0], s[1], s[2], s[3], s[4], s[5]) && curve(s[6], s[7], s[8], s[9], s[10], s[11]);
      s.clear();
      break;
    case 34:  // hflex: two curves back to the starting height
      if (n < 7) return false;
      // -s[2] takes back the rise of the first curve.
      ok = curve(s[0], 0, s[1], s[2], s[3], 0) && curve(s[4], 0, s[5], -s[2], s[6], 0);
      s.clear();
      break;
    case 36: {  // hflex1
      if (n < 9) return false;
      const double y0 = y_;
      ok = curve(s[0], s[1], s[2], s[3], s[4], 0) && curve(s[5], 0, s[6], s[7], s[8], 0);
      if (ok) {
        // The operands carry no closing vertical step, so the starting height is written back,
        // both to the stored element and to the current point that the next operator builds on.
        out_.back().y = y0;
        y_ = y0;
      }
      s.clear();
      break;
    }
    case 37: {  // flex1
      if (n < 11) return false;
      const double x0 = x_, y0 = y_;
      double dx = 0, dy = 0;
      // Sums the first five deltas. The longer side of the sum decides which axis the single last
      // operand, s[10], belongs to.
      for (int k = 0; k < 10; k += 2) {
        dx += s[k];
        dy += s[k + 1];
      }
      ok = curve(s[0], s[1], s[2], s[3], s[4], s[5]);
      if (!ok) return false;
      const double x1 = x_ + s[6], y1 = y_ + s[7];
      const double x2 = x1 + s[8], y2 = y1 + s[9];
      double ex = x0, ey = y0;
      // With a sum of (50, 3) the flex runs sideways: s[10] is added to x and y returns to y0. On
      // a tie the vertical case applies.
      if (std::fabs(dx) > std::fabs(dy)) {
        ex = x0 + dx + s[10];
        ey = y0;
      } else {
        ex = x0;
        ey = y0 + dy + s[10];
      }
      // The end point is already absolute, so the element is added without curve(), and the
      // current point has to be set by hand after it.
      ok = element({GlyphPathElement::Kind::CurveTo, x1, y1, x2, y2, ex, ey});
      x_ = ex;
      y_ = ey;
      s.clear();
      break;
    }
    default: break;
  }
  return ok;
}

}  // namespace

// Appends to `out` without clearing it, and after false it may hold part of a glyph. `seac` is set
// only when endchar carried a composition.
bool interpret_cff_charstring(const CffFontSet& set, const CffFont& font, std::uint32_t glyph,
                              std::vector<GlyphPathElement>& out, std::optional<CffSeac>& seac) {
  if (glyph >= font.char_strings.items.size()) return false;
  const CffIndex* local = &font.priv.local_subrs;
  if (font.cid_keyed) {
    // A glyph beyond the FDSelect entries uses font dictionary 0. The dictionary matters here for
    // its local subroutines, since callsubr numbers mean nothing without the right list.
    const std::size_t fd = glyph < font.fd_select.size() ? font.fd_select[glyph] : 0;
    if (fd >= font.font_dicts.size()) return false;
    local = &font.font_dicts[fd].priv.local_subrs;
  }
  Type2Interpreter interpreter(set, *local, out);
  return interpreter.run(item_bytes(*set.bytes, font.char_strings.items[glyph]), seac);
}

}  // namespace lq::fonts
