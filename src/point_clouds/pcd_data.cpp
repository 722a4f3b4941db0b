/*
 * Decodes PCD point records in three storage modes and collects positions and colours in a
 * PcdPointSet. read_pcd_points picks the decoder by mode; the two binary modes share
 * read_pcd_scalar and binary_color and differ in how they locate a field, while the ASCII mode
 * works on text tokens. Each decoder walks the record indices in order, asks a PcdSampler whether
 * to take the record, and passes taken ones to keep_or_omit, which stores or counts them. After
 * the declared records the input is read to its end: more text is an error in ASCII mode, while
 * extra bytes in the binary modes are only noted in the set.
 */
#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "base/ascii.hpp"
#include "base/text_numbers.hpp"
#include "base/text_utf8.hpp"
#include "point_clouds/pcd_layout.hpp"
#include "point_clouds/point_text_input.hpp"

namespace lq {

namespace {

// Stands in for a reader error when read_fill succeeds but delivers fewer bytes than asked, so
// both kinds of truncation give a message with a reason.
constexpr char kShortRead[] = "failed to fill whole buffer";

// Rejects NaN, infinities and magnitudes above 1e12; exactly 1e12 still passes. One bad coordinate
// drops the whole point.
bool pcd_point_usable(double x, double y, double z) {
  for (double v : {x, y, z}) {
    if (!std::isfinite(v) || std::fabs(v) > 1e12) return false;
  }
  return true;
}

// Which record indices are taken: all of them, or an even spread of `layout.sample`.
class PcdSampler {
 public:
  // The first index taken is 0, the initial `next_`. After a successful take() the caller must
  // call advance() before moving to the next index; otherwise `next_` stays behind the loop and no
  // later record matches.
  explicit PcdSampler(const PcdPointLayout& layout) : total_(layout.points), target_(layout.sample) {}
  // The count is tested as well as the index, so whatever `next_` holds after the last sample
  // cannot select another record.
  bool take(std::uint64_t index) const { return taken_ < target_ && index == next_; }
  void advance() { next_ = next_sample_index(++taken_, total_, target_); }

 private:
  std::uint64_t total_, target_;
  std::uint64_t taken_ = 0, next_ = 0;
};

// Positions and colours are pushed together, so entry i of one belongs to entry i of the other;
// write_pcd_ply_text relies on that. An omitted point has already used up its sample slot and is
// not replaced, so the set may end up smaller than `layout.sample`. The counter stops at its
// maximum instead of wrapping to 0.
void keep_or_omit(PcdPointSet& set, double x, double y, double z, PcdRgb rgb) {
  if (!pcd_point_usable(x, y, z)) {
    if (set.omitted != std::numeric_limits<std::uint64_t>::max()) ++set.omitted;
    return;
  }
  set.positions.push_back({x, y, z});
  set.colors.push_back(rgb);
}

// Red sits in bits 16 to 23, green in 8 to 15 and blue in 0 to 7; the top byte is dropped.
// 0x00FF8040 gives 255, 128, 64.
PcdRgb packed_rgb(std::uint32_t v) {
  return {true, static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

// Built byte by byte, so the result depends on neither the alignment of `p` nor the byte order of
// the host.
std::uint32_t read_u32_le(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

// The colour of one record whose fields start at `at(field)`.
template <class At>
PcdRgb binary_color(const PcdPointLayout& layout, At at) {
  // `at` maps a field index to the address of that field's first byte in the current record. This
  // lets the interleaved and the field-by-field decoders share the colour logic.
  const PcdColorLayout& color = layout.color;
  switch (color.kind) {
    case PcdColorLayout::Kind::None: return {};
    case PcdColorLayout::Kind::Packed: return packed_rgb(read_u32_le(at(color.packed)));
    case PcdColorLayout::Kind::Separate: {
      const auto channel = [&](std::size_t f) {
        const PcdScalarType type = layout.fields[f].type;
        return pcd_color_component(type, read_pcd_scalar(at(f), type));
      };
      return {true, channel(color.red), channel(color.green), channel(color.blue)};
    }
  }
  return {};
}

// Splits a token into sign and magnitude. A minus is refused outright when `allow_minus` is false,
// even for "-0", and a sign without digits yields nothing.
std::optional<std::uint64_t> integer_text(std::string_view token, bool allow_minus, bool& negative) {
  negative = false;
  if (!token.empty() && (token[0] == '+' || (allow_minus && token[0] == '-'))) {
    negative = token[0] == '-';
    token.remove_prefix(1);
  }
  if (token.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : token) {
    if (!is_ascii_digit(c)) return std::nullopt;
    const unsigned digit = static_cast<unsigned>(c - '0');
    // Tests before multiplying whether value * 10 + digit still fits. With value
    // 1844674407370955161, digit 5 gives exactly the 64-bit maximum and passes; digit 6 lowers the
    // bound to 1844674407370955160 and is refused.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// The range is checked on the integer magnitude, before the conversion to double. Magnitudes above
// 2^53 may be rounded by that conversion, so testing afterwards could blur the limits.
std::optional<double> integer_scalar(std::string_view token, std::int64_t min, std::uint64_t max) {
  bool negative = false;
  const std::optional<std::uint64_t> magnitude = integer_text(token, min < 0, negative);
  if (!magnitude) return std::nullopt;
  if (negative) {
    // Negating `min` directly would overflow for the smallest 64-bit value, hence the detour by
    // one. For min = -128 it computes 127 + 1 = 128, so "-128" is accepted and "-129" is not.
    const std::uint64_t limit = static_cast<std::uint64_t>(-(min + 1)) + 1;
    if (*magnitude > limit) return std::nullopt;
    return -static_cast<double>(*magnitude);
  }
  if (*magnitude > max) return std::nullopt;
  return static_cast<double>(*magnitude);
}

// Fixes the accepted grammar before a library parser sees the token, which keeps out forms such as
// hexadecimal floats that strtod would take.
bool float_syntax(std::string_view t) {
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) t.remove_prefix(1);
  if (equals_ascii_ci(t, "inf") || equals_ascii_ci(t, "infinity") || equals_ascii_ci(t, "nan")) return true;
  // `digits` counts both sides of the point, so "1." and ".5" are valid while "." alone is not.
  std::size_t i = 0, digits = 0;
  while (i < t.size() && is_ascii_digit(t[i])) ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && is_ascii_digit(t[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    const std::size_t start = i;
    while (i < t.size() && is_ascii_digit(t[i])) ++i;
    // An exponent mark needs at least one digit after its optional sign: "1e" and "1e+" fail.
    if (i == start) return false;
  }
  return i == t.size();
}

// Blank lines may follow the last point. Any other character, even the start of a comment, is an
// error.
Status ascii_trailing(PointByteReader& reader, std::string& line) {
  for (;;) {
    Result<std::size_t> got = read_pcd_line(reader, line);
    if (!got) return std::move(got).error();
    if (*got == 0) return ok_status();
    for (char c : line) {
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f') {
        return ConvertError::invalid("PCD ASCII data contains records after POINTS entries");
      }
    }
  }
}

// Lines are validated whether or not they are sampled, so a malformed record fails the file even
// if its point would not be shown. Unlike the header loop, this one does not skip blank or comment
// lines.
Status read_pcd_ascii_points(PointByteReader& reader, const PcdPointLayout& layout, PcdPointSet& set) {
  std::string line;
  PcdSampler sampler(layout);
  const PcdColorLayout& color = layout.color;
  for (std::uint64_t index = 0; index < layout.points; ++index) {
    const std::string n = std::to_string(index + 1);
    Result<std::size_t> got = read_pcd_line(reader, line);
    if (!got) return std::move(got).error();
    if (*got == 0) return ConvertError::invalid("PCD ASCII data ended before point " + n);
    if (std::optional<std::string> bad = utf8_error_text(line)) {
      return ConvertError::invalid("PCD ASCII point data is not UTF-8: " + *bad);
    }
    // The tokens are views rather than copies, and `line` is overwritten by the next read, so they
    // are used up within this iteration.
    const std::vector<std::string_view> tokens = split_number_list(line);
    if (tokens.size() != layout.scalars) {
      return ConvertError::invalid("PCD ASCII point " + n + " has " + std::to_string(tokens.size()) +
                                   " values; expected " + std::to_string(layout.scalars));
    }
    // Checks each element of each field, including padding and fields that are never drawn. The
    // unconditional dereferences further down depend on this pass having succeeded.
    for (const PcdField& field : layout.fields) {
      for (std::uint64_t k = 0; k < field.count; ++k) {
        if (!parse_pcd_ascii_scalar(field.type, tokens[field.scalar_index + k])) {
          return ConvertError::invalid("invalid PCD ASCII value in field '" + field.name + "'");
        }
      }
    }
    if (!sampler.take(index)) continue;
    sampler.advance();
    const auto value = [&](std::size_t f) {
      return *parse_pcd_ascii_scalar(layout.fields[f].type, tokens[layout.fields[f].scalar_index]);
    };
    PcdRgb rgb;
    if (color.kind == PcdColorLayout::Kind::Packed) {
      const PcdField& field = layout.fields[color.packed];
      const std::string_view token = tokens[field.scalar_index];
      // A packed colour in a float field is the bit pattern of the number, not its value. The
      // token is parsed as a float and its bits are split: "1" has the bits 0x3F800000 and gives
      // red 128, green 0, blue 0.
      if (field.type == PcdScalarType::F32) {
        rgb = packed_rgb(std::bit_cast<std::uint32_t>(static_cast<float>(*parse_pcd_float_text(token, true))));
      } else {
        rgb = packed_rgb(static_cast<std::uint32_t>(value(color.packed)));
      }
    } else if (color.kind == PcdColorLayout::Kind::Separate) {
      const auto channel = [&](std::size_t f) { return pcd_color_component(layout.fields[f].type, value(f)); };
      rgb = {true, channel(color.red), channel(color.green), channel(color.blue)};
    }
    keep_or_omit(set, value(layout.x), value(layout.y), value(layout.z), rgb);
  }
  return ascii_trailing(reader, line);
}

// Bytes after the declared data of the binary modes: writers pad them with zeros (a whole
// page for binary_compressed). They are counted, and remembered when any is not zero.
Status trailing_bytes(PointByteReader& reader, PcdPointSet& set) {
  // Reads in 64 KiB pieces to keep memory use constant however much follows. A piece that is not
  // full marks the end; if the rest is an exact multiple of the buffer, one more read returning 0
  // ends the loop.
  std::uint8_t chunk[65536];
  for (;;) {
    Result<std::size_t> got = reader.read_fill(chunk, sizeof chunk);
    if (!got) return std::move(got).error();
    set.trailing_bytes += *got;
    set.trailing_nonzero =
        set.trailing_nonzero || std::any_of(chunk, chunk + *got, [](std::uint8_t b) { return b != 0; });
    if (*got < sizeof chunk) return ok_status();
  }
}

Status read_pcd_binary_points(PointByteReader& reader, const PcdPointLayout& layout, PcdPointSet& set) {
  // One buffer is reused for all records, so memory use does not grow with the point count.
  // Records that are not sampled are still read, because that is how the reader moves to the next
  // one.
  std::vector<std::uint8_t> record(layout.point_step);
  PcdSampler sampler(layout);
  for (std::uint64_t index = 0; index < layout.points; ++index) {
    Result<std::size_t> got = reader.read_fill(record.data(), record.size());
    if (!got) {
      return ConvertError::invalid("PCD binary data ended before point " + std::to_string(index + 1) + ": " +
                                   got.error().message);
    }
    if (*got < record.size()) {
      return ConvertError::invalid("PCD binary data ended before point " + std::to_string(index + 1) + ": " +
                                   kShortRead);
    }
    if (!sampler.take(index)) continue;
    sampler.advance();
    // Records are interleaved here, so a field lies at a fixed `byte_offset` within the buffer.
    const auto at = [&](std::size_t f) { return record.data() + layout.fields[f].byte_offset; };
    const auto coordinate = [&](std::size_t f) { return read_pcd_scalar(at(f), layout.fields[f].type); };
    keep_or_omit(set, coordinate(layout.x), coordinate(layout.y), coordinate(layout.z), binary_color(layout, at));
  }
  return trailing_bytes(reader, set);
}

Status read_pcd_compressed_points(PointByteReader& reader, const PcdPointLayout& layout, PcdPointSet& set) {
  std::uint8_t sizes[8];
  Result<std::size_t> got = reader.read_fill(sizes, sizeof sizes);
  if (!got) return ConvertError::invalid("PCD binary_compressed size header is truncated: " + got.error().message);
  if (*got < sizeof sizes) {
    return ConvertError::invalid(std::string("PCD binary_compressed size header is truncated: ") + kShortRead);
  }
  // The eight bytes are two little-endian 32-bit numbers: the compressed size, then the decoded
  // size.
  const std::uint64_t compressed_size = read_u32_le(sizes);
  const std::uint64_t decoded_size = read_u32_le(sizes + 4);
  const std::uint64_t expected = layout.points * layout.point_step;  // at most 128 MiB, checked by the caller
  // Must come before the payload is allocated: the size field alone could ask for almost 4 GiB.
  // The decoded size has to equal the layout's own figure, for example 1600 bytes for 100 points
  // of 16 bytes.
  if (compressed_size > kPcdPointDataLimit || decoded_size != expected) {
    return ConvertError::invalid("PCD compressed size header is inconsistent (compressed " +
                                 std::to_string(compressed_size) + ", decoded " + std::to_string(decoded_size) +
                                 ", expected " + std::to_string(expected) + ")");
  }
  std::vector<std::uint8_t> payload(compressed_size);
  got = reader.read_fill(payload.data(), payload.size());
  if (!got) return ConvertError::invalid("PCD compressed payload is truncated: " + got.error().message);
  if (*got < payload.size()) {
    return ConvertError::invalid(std::string("PCD compressed payload is truncated: ") + kShortRead);
  }
  if (Status end = trailing_bytes(reader, set); !end) return end;
  // The payload is needed only for this call. It is then moved into a scope that ends at once,
  // which frees it before the point vectors grow.
  Result<std::vector<std::uint8_t>> decoded = decode_lzf(payload, expected);
  if (!decoded) return std::move(decoded).error();
  { std::vector<std::uint8_t> dropped = std::move(payload); }
  PcdSampler sampler(layout);
  for (std::uint64_t index = 0; index < layout.points; ++index) {
    if (!sampler.take(index)) continue;
    sampler.advance();
    // The decoded data holds one field for all points, then the next field. With 100 points and
    // F32 fields x, y, z the blocks start at 0, 400 and 800, so y of index 7 is at 400 + 7 * 4 =
    // 428.
    const auto at = [&](std::size_t f) {
      const PcdField& field = layout.fields[f];
      return decoded->data() + field.block_offset + index * pcd_scalar_size(field.type) * field.count;
    };
    const auto coordinate = [&](std::size_t f) { return read_pcd_scalar(at(f), layout.fields[f].type); };
    keep_or_omit(set, coordinate(layout.x), coordinate(layout.y), coordinate(layout.z), binary_color(layout, at));
  }
  return ok_status();
}

}  // namespace

std::size_t pcd_scalar_size(PcdScalarType type) {
  switch (type) {
    case PcdScalarType::I8:
    case PcdScalarType::U8: return 1;
    case PcdScalarType::I16:
    case PcdScalarType::U16: return 2;
    case PcdScalarType::I32:
    case PcdScalarType::U32:
    case PcdScalarType::F32: return 4;
    case PcdScalarType::I64:
    case PcdScalarType::U64:
    case PcdScalarType::F64: return 8;
  }
  return 1;
}

// Used for both header lines and ASCII records, so the two share one length limit and one error
// text.
Result<std::size_t> read_pcd_line(PointByteReader& reader, std::string& line) {
  return reader.read_line(line, kPcdLineLimit, "PCD line exceeds " + std::to_string(kPcdLineLimit) + " bytes");
}

// With `single` the text is rounded straight to float precision and then widened exactly. Going
// through double first could round twice and change the lowest bits, which would alter a packed
// colour.
std::optional<double> parse_pcd_float_text(std::string_view token, bool single) {
  if (!float_syntax(token)) return std::nullopt;
  std::string_view body = token;
  // from_chars does not accept a leading plus. The syntax check has already ruled out an empty
  // token, so body[0] exists.
  if (body[0] == '+') body.remove_prefix(1);
  // from_chars reads the syntax checked above exactly; out-of-range texts go through strtod,
  // which rounds them to an infinity or a zero as the standard conversion does.
  if (single) {
    float value = 0;
    const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
    if (ec == std::errc() && end == body.data() + body.size()) return value;
    // strtof needs a terminated string, which a view into a line does not provide. An F32 text
    // such as "1e39" becomes infinity here; as a coordinate it is later omitted rather than
    // reported as a syntax error.
    const std::string copy(body);
    return static_cast<double>(std::strtof(copy.c_str(), nullptr));
  }
  double value = 0;
  const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  if (ec == std::errc() && end == body.data() + body.size()) return value;
  const std::string copy(body);
  return std::strtod(copy.c_str(), nullptr);
}

std::optional<double> parse_pcd_ascii_scalar(PcdScalarType type, std::string_view token) {
  switch (type) {
    case PcdScalarType::I8: return integer_scalar(token, -128, 127);
    case PcdScalarType::U8: return integer_scalar(token, 0, 255);
    case PcdScalarType::I16: return integer_scalar(token, -32768, 32767);
    case PcdScalarType::U16: return integer_scalar(token, 0, 65535);
    case PcdScalarType::I32: return integer_scalar(token, -2147483648LL, 2147483647);
    case PcdScalarType::U32: return integer_scalar(token, 0, 4294967295ULL);
    case PcdScalarType::I64:
      return integer_scalar(token, std::numeric_limits<std::int64_t>::min(),
                            static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
    case PcdScalarType::U64: return integer_scalar(token, 0, std::numeric_limits<std::uint64_t>::max());
    case PcdScalarType::F32: return parse_pcd_float_text(token, true);
    case PcdScalarType::F64: return parse_pcd_float_text(token, false);
  }
  return std::nullopt;
}

// Gathers the bytes little-endian into 64 bits, then reinterprets them at the field's own width.
// The narrowing cast restores the sign: byte 0xFF is 255 as U8 and -1 as I8. 64-bit integers
// beyond 2^53 may lose low digits in the double.
double read_pcd_scalar(const std::uint8_t* p, PcdScalarType type) {
  std::uint64_t bits = 0;
  const std::size_t size = pcd_scalar_size(type);
  for (std::size_t k = 0; k < size; ++k) bits |= std::uint64_t{p[k]} << (8 * k);
  switch (type) {
    case PcdScalarType::I8: return static_cast<std::int8_t>(bits);
    case PcdScalarType::U8: return static_cast<double>(bits);
    case PcdScalarType::I16: return static_cast<std::int16_t>(bits);
    case PcdScalarType::U16: return static_cast<double>(bits);
    case PcdScalarType::I32: return static_cast<std::int32_t>(bits);
    case PcdScalarType::U32: return static_cast<double>(bits);
    case PcdScalarType::I64: return static_cast<double>(static_cast<std::int64_t>(bits));
    case PcdScalarType::U64: return static_cast<double>(bits);
    case PcdScalarType::F32: return std::bit_cast<float>(static_cast<std::uint32_t>(bits));
    case PcdScalarType::F64: return std::bit_cast<double>(bits);
  }
  return 0;
}

// U16 channels are scaled to 8 bits with rounding: 65535 gives 255 and 32768 gives 128. The
// largest intermediate, 65535 * 255 + 32767, fits in 32 bits. Other types are simply narrowed,
// which fits because colour detection admits only U8 and U16 channels.
std::uint8_t pcd_color_component(PcdScalarType type, double value) {
  const auto v = static_cast<std::uint32_t>(value);
  if (type == PcdScalarType::U16) return static_cast<std::uint8_t>((v * 255 + 32767) / 65535);
  return static_cast<std::uint8_t>(v);
}

// `layout` must be complete by now: points, sample, coordinate indices and colour, plus block
// offsets for the compressed mode. The size limit must have been enforced too, since the decoders
// allocate and multiply from these numbers.
Status read_pcd_points(PointByteReader& reader, const PcdPointLayout& layout, PcdDataMode mode, PcdPointSet& set) {
  switch (mode) {
    case PcdDataMode::Ascii: return read_pcd_ascii_points(reader, layout, set);
    case PcdDataMode::Binary: return read_pcd_binary_points(reader, layout, set);
    case PcdDataMode::BinaryCompressed: return read_pcd_compressed_points(reader, layout, set);
  }
  return ok_status();
}

}  // namespace lq
