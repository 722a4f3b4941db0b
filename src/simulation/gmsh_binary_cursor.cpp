// The cursor over a binary MSH file: fixed-width fields in the file's byte order, the text
// lines around the binary bodies, end markers and skipped sections, and the binary MSH 2.x
// $Nodes body.
#include <cmath>
#include <cstring>
#include <string>

#include "base/text_utf8.hpp"
#include "simulation/gmsh_binary.hpp"
#include "simulation/sim_numbers.hpp"

namespace lq {

namespace {

// Reads a byte span from front to back through one shared position in the cursor. Fixed-width
// fields take their bytes through a single bounds check that moves the position only on success,
// and the text reader moves the same position past a line break, so text and binary parts can
// alternate. The swap flag and the size_t width held in the cursor must be set before numbers are
// read. The section functions build on these readers: a text count line, then the binary body,
// then the end marker. Failures come back as error values, which callers pass on.
constexpr std::uint64_t kBinaryTextLineLimit = 5000000;
constexpr std::size_t kBinaryLineBytes = 1048576;
constexpr std::uint64_t kBinaryNodeLimit = 1000000;
constexpr double kBinaryCoordinateLimit = 1e12;

// The next `width` bytes, after the overflow and truncation checks.
Result<const std::uint8_t*> take_bytes(GmshBinaryCursor& cursor, std::uint64_t width, std::string_view label) {
  // Checked first, so that the addition to the position further down cannot wrap around.
  if (cursor.pos > SIZE_MAX - width) return ConvertError::limit("Gmsh " + std::string(label) + " size overflowed");
  // The position is clamped to the data size, so the subtraction cannot wrap even if it lies past
  // the end. With 10 bytes and position 8, a width of 4 finds only 2 left and fails, and the
  // position stays at 8.
  if (cursor.data.size() - std::min(cursor.pos, cursor.data.size()) < width) {
    return ConvertError::invalid("Gmsh " + std::string(label) + " is truncated");
  }
  const std::uint8_t* at = cursor.data.data() + cursor.pos;
  cursor.pos += static_cast<std::size_t>(width);
  return at;
}

}  // namespace

// Returns the raw bytes without swapping, because the caller derives the swap flag from them.
Result<std::array<std::uint8_t, 4>> read_gmsh_byte_order_marker(GmshBinaryCursor& cursor) {
  Result<const std::uint8_t*> at = take_bytes(cursor, 4, "byte-order marker");
  if (!at) return std::move(at).error();
  return std::array<std::uint8_t, 4>{(*at)[0], (*at)[1], (*at)[2], (*at)[3]};
}

Result<std::int32_t> read_gmsh_i32(GmshBinaryCursor& cursor, std::string_view label) {
  Result<const std::uint8_t*> at = take_bytes(cursor, 4, label);
  if (!at) return std::move(at).error();
  return load_gmsh_field<std::int32_t>(*at, cursor.swap);
}

// Refuses NaN and infinities here, so callers can compare and store the value without a finiteness
// test of their own.
Result<double> read_gmsh_f64(GmshBinaryCursor& cursor, std::string_view label) {
  Result<const std::uint8_t*> at = take_bytes(cursor, 8, label);
  if (!at) return std::move(at).error();
  const double v = load_gmsh_field<double>(*at, cursor.swap);
  if (!std::isfinite(v)) return ConvertError::invalid("Gmsh " + std::string(label) + " is non-finite");
  return v;
}

// The width is a property of the file, not of the machine. A 4-byte value is loaded as unsigned
// and widened, so callers handle 64 bits in both cases.
Result<std::uint64_t> read_gmsh_size_t(GmshBinaryCursor& cursor, std::string_view label) {
  if (cursor.size_t_width != 4 && cursor.size_t_width != 8) {
    return ConvertError::unsupported("Gmsh size_t width " + std::to_string(cursor.size_t_width) + " is unsupported");
  }
  Result<const std::uint8_t*> at = take_bytes(cursor, cursor.size_t_width, label);
  if (!at) return std::move(at).error();
  if (cursor.size_t_width == 4) return std::uint64_t{load_gmsh_field<std::uint32_t>(*at, cursor.swap)};
  return load_gmsh_field<std::uint64_t>(*at, cursor.swap);
}

Status skip_gmsh_bytes(GmshBinaryCursor& cursor, std::uint64_t count, std::uint64_t width, std::string_view label) {
  // Division tests the product without forming it, and a zero count is let through first to avoid
  // dividing by zero. For example, a count of 2^62 with width 8 gives a quotient of 3, and 8 > 3
  // is refused.
  if (count != 0 && width > UINT64_MAX / count)
    return ConvertError::limit("Gmsh " + std::string(label) + " size overflowed");
  Result<const std::uint8_t*> at = take_bytes(cursor, count * width, label);
  if (!at) return std::move(at).error();
  return {};
}

// Returns one line without its line break. The line count lives in the cursor, so the limit covers
// the whole input and includes blank lines.
Result<std::string> read_gmsh_text_line(GmshBinaryCursor& cursor, std::string_view label) {
  if (cursor.text_lines != UINT64_MAX) ++cursor.text_lines;
  if (cursor.text_lines > kBinaryTextLineLimit) {
    return ConvertError::limit("Gmsh binary input exceeds " + std::to_string(kBinaryTextLineLimit) + " text lines");
  }
  if (cursor.pos >= cursor.data.size()) return ConvertError::invalid("Gmsh " + std::string(label) + " line is missing");
  const std::string_view rest(reinterpret_cast<const char*>(cursor.data.data()) + cursor.pos,
                              cursor.data.size() - cursor.pos);
  const std::size_t feed = rest.find('\n');
  // The last line may end with the data instead of a line feed.
  const std::size_t length = feed == std::string_view::npos ? rest.size() : feed;
  if (length > kBinaryLineBytes) {
    return ConvertError::limit("Gmsh " + std::string(label) + " line exceeds " + std::to_string(kBinaryLineBytes) +
                               " bytes");
  }
  // Steps over the line feed as well, which leaves the position on the first byte of any binary
  // body that follows. For "ab\r\n" the feed is at 3, the position moves by 4 and the text
  // returned is "ab".
  cursor.pos += feed == std::string_view::npos ? rest.size() : feed + 1;
  std::string_view line = rest.substr(0, length);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (const std::optional<std::string> fault = utf8_error_text(line)) {
    return ConvertError::invalid("Gmsh " + std::string(label) + " is not UTF-8: " + *fault);
  }
  return std::string(line);
}

// Ends on a line with content or on an error: every pass consumes input, and reading at the end of
// the data fails. The line is returned untrimmed, so callers trim it themselves.
Result<std::string> next_gmsh_nonblank_line(GmshBinaryCursor& cursor, std::string_view label) {
  for (;;) {
    Result<std::string> line = read_gmsh_text_line(cursor, label);
    if (!line) return line;
    if (!trim_unicode_white_space(*line).empty()) return line;
  }
}

Result<std::uint64_t> read_gmsh_count_line(GmshBinaryCursor& cursor, std::string_view label) {
  Result<std::string> line = next_gmsh_nonblank_line(cursor, label);
  if (!line) return std::move(line).error();
  const std::optional<std::uint64_t> v = parse_count_token(trim_unicode_white_space(*line));
  if (!v) return ConvertError::invalid("invalid binary Gmsh " + std::string(label) + " count '" + *line + "'");
  return *v;
}

// Accepts at most one line break between the body and the marker. It must be consumed first, or
// the line read next would be empty and would not match.
Status expect_gmsh_binary_end_marker(GmshBinaryCursor& cursor, std::string_view marker) {
  const std::span<const std::uint8_t> rest = cursor.data.subspan(std::min(cursor.pos, cursor.data.size()));
  const std::string_view text(reinterpret_cast<const char*>(rest.data()), rest.size());
  if (text.starts_with("\r\n")) {
    cursor.pos += 2;
  } else if (text.starts_with("\n")) {
    cursor.pos += 1;
  } else if (!text.starts_with(marker)) {
    // Reached when a body holds more bytes than its count announced, for instance.
    return ConvertError::invalid("Gmsh binary " + std::string(marker) + " section is missing its line break");
  }
  Result<std::string> line = read_gmsh_text_line(cursor, marker);
  if (!line) return std::move(line).error();
  if (trim_unicode_white_space(*line) != marker) {
    return ConvertError::invalid("expected Gmsh " + std::string(marker) + ", found '" + *line + "'");
  }
  return {};
}

// Turns "$Comments" into "$EndComments" and reads text lines up to it. The header must already be
// trimmed, and the section is held to the text reader's UTF-8 and length rules. Running out of
// data is an error.
Status skip_gmsh_section(GmshBinaryCursor& cursor, std::string_view header) {
  if (!header.starts_with("$")) return ConvertError::invalid("invalid Gmsh section name");
  const std::string end = "$End" + std::string(header.substr(1));
  for (;;) {
    Result<std::string> line = read_gmsh_text_line(cursor, "optional section");
    if (!line) return std::move(line).error();
    const std::string_view trimmed = trim_unicode_white_space(*line);
    if (trimmed == end) return {};
    // A terminator of another section means the nesting is broken, so reading on could swallow
    // later sections.
    if (trimmed.starts_with("$End")) {
      return ConvertError::invalid("Gmsh section " + std::string(header) + " was terminated by '" +
                                   std::string(trimmed) + "'");
    }
  }
}

// Each record is 28 bytes: a 4-byte tag and three 8-byte coordinates. On an error the map may
// already hold the earlier nodes.
Status read_gmsh_binary_nodes(GmshBinaryCursor& cursor, GmshPointMap& points) {
  Result<std::uint64_t> count = read_gmsh_count_line(cursor, "node");
  if (!count) return std::move(count).error();
  // Must come before the reserve, which would otherwise trust a count taken from the file.
  if (*count > kBinaryNodeLimit) {
    return ConvertError::limit("Gmsh node count exceeds " + std::to_string(kBinaryNodeLimit));
  }
  points.reserve(static_cast<std::size_t>(*count));
  for (std::uint64_t n = 0; n < *count; ++n) {
    Result<std::int32_t> tag = read_gmsh_i32(cursor, "node tag");
    if (!tag) return std::move(tag).error();
    // Tested while still signed, since -1 would become a huge tag in the unsigned key.
    if (*tag < 1) return ConvertError::invalid("Gmsh node tag must be positive");
    double xyz[3];
    static constexpr const char* kLabels[3] = {"node x coordinate", "node y coordinate", "node z coordinate"};
    for (int k = 0; k < 3; ++k) {
      Result<double> v = read_gmsh_f64(cursor, kLabels[k]);
      if (!v) return std::move(v).error();
      xyz[k] = *v;
    }
    if (std::fabs(xyz[0]) > kBinaryCoordinateLimit || std::fabs(xyz[1]) > kBinaryCoordinateLimit ||
        std::fabs(xyz[2]) > kBinaryCoordinateLimit) {
      return ConvertError::invalid("Gmsh node coordinate is outside the supported range");
    }
    // The insertion does not replace an existing entry, so a repeated tag shows up as a failed
    // insertion.
    if (!points.emplace(static_cast<std::uint64_t>(*tag), MeshPoint{xyz[0], xyz[1], std::nullopt, xyz[2]}).second) {
      return ConvertError::invalid("duplicate Gmsh node tag " + std::to_string(*tag));
    }
  }
  return expect_gmsh_binary_end_marker(cursor, "$EndNodes");
}

}  // namespace lq
