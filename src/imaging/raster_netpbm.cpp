// The Netpbm family (PBM, PGM and PPM in text and binary form, and PAM) read into
// 8-bit samples over a cursor that only moves forward.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/byte_cursor.hpp"
#include "base/text_utf8.hpp"
#include "core/error.hpp"
#include "imaging/raster_luma.hpp"

namespace lq {
namespace {

// Netpbm white space: TAB, LF, FF, CR and SPACE (vertical tab is not one).
bool is_netpbm_space(std::uint8_t c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

// The reading position shared by reference between the readers below. It only views the input, so
// the bytes must outlive the tokens and payloads cut from it. Each step keeps pos at or below
// bytes.size().
struct NetpbmCursor {
  std::span<const std::uint8_t> bytes;
  std::size_t pos = 0;
};

// One wording for a header field or text sample that the input ends before.
ConvertError missing(std::string_view name) {
  return ConvertError::invalid("Netpbm " + std::string(name) + " is missing");
}

// Skips white space and comments, then returns the run of bytes up to the next white space, '#' or
// end of input. The result is a view into the input, and the cursor is left on the byte that ended
// the token, so a binary reader still finds its separator there.
Result<std::string_view> next_netpbm_token(NetpbmCursor& cur, std::string_view name) {
  const auto& b = cur.bytes;
  for (;;) {
    while (cur.pos < b.size() && is_netpbm_space(b[cur.pos])) ++cur.pos;
    if (cur.pos < b.size() && b[cur.pos] == '#') {
      while (cur.pos < b.size() && b[cur.pos] != '\n') ++cur.pos;
      // The comment skip stops on the newline, not past it. Going round again consumes that
      // newline as white space and handles several comment lines in a row.
      continue;
    }
    break;
  }
  const std::size_t start = cur.pos;
  while (cur.pos < b.size() && !is_netpbm_space(b[cur.pos]) && b[cur.pos] != '#') ++cur.pos;
  // The loop above stops only on a token byte or at the end, so an empty token means the input ran
  // out.
  if (cur.pos == start) return missing(name);
  return std::string_view(reinterpret_cast<const char*>(b.data()) + start, cur.pos - start);
}

// An optional "+" and decimal digits that fit in max.
std::optional<std::uint64_t> parse_unsigned(std::string_view token, std::uint64_t max) {
  if (!token.empty() && token.front() == '+') token.remove_prefix(1);
  // A lone "+" is empty by now and is refused like an empty token.
  if (token.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (const char c : token) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto d = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, so v * 10 + d neither wraps nor passes max. With max 4294967295,
    // v = 429496729 accepts the digit 5 and refuses 6, as (max - 6) / 10 is 429496728.
    if (v > (max - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

// Keeps two failures apart: no token left gives "is missing", while a token that is not a number
// or is above max gives "is invalid".
Result<std::uint64_t> parse_netpbm_number(NetpbmCursor& cur, std::string_view name, std::uint64_t max) {
  LQ_ASSIGN_OR_RETURN(const std::string_view token, next_netpbm_token(cur, name));
  const auto v = parse_unsigned(token, max);
  if (!v) return ConvertError::invalid("Netpbm " + std::string(name) + " is invalid");
  return *v;
}

Result<std::uint64_t> parse_netpbm_u64(NetpbmCursor& cur, std::string_view name) {
  return parse_netpbm_number(cur, name, UINT64_MAX);
}
Result<std::uint32_t> parse_netpbm_u32(NetpbmCursor& cur, std::string_view name) {
  LQ_ASSIGN_OR_RETURN(const std::uint64_t v, parse_netpbm_number(cur, name, UINT32_MAX));
  // The cast loses nothing, because the parse already refused values above UINT32_MAX.
  return static_cast<std::uint32_t>(v);
}

// Consumes exactly one separator between header and samples. Skipping more white space would eat
// samples, since a byte such as 0x20 is a valid sample value.
Status expect_payload_separator(NetpbmCursor& cur) {
  const auto& b = cur.bytes;
  if (cur.pos >= b.size()) return ConvertError::invalid("Netpbm binary payload separator is missing");
  const std::uint8_t c = b[cur.pos];
  if (c == '\t' || c == '\n' || c == '\f' || c == ' ') {
    ++cur.pos;
    return ok_status();
  }
  if (c == '\r') {
    // CR directly followed by LF counts as a single separator.
    cur.pos += (cur.pos + 1 < b.size() && b[cur.pos + 1] == '\n') ? 2 : 1;
    return ok_status();
  }
  return ConvertError::invalid("Netpbm binary payload separator is missing");
}

// Returns a view of the next n bytes and moves past them, or fails without moving the cursor.
Result<std::span<const std::uint8_t>> take_netpbm_bytes(NetpbmCursor& cur, std::uint64_t n, std::string_view name) {
  // Comparing with the bytes left, rather than adding n to pos, cannot overflow, and pos never
  // exceeds the size.
  if (n > cur.bytes.size() - cur.pos) return ConvertError::invalid("Netpbm " + std::string(name) + " is truncated");
  const auto out = cur.bytes.subspan(cur.pos, static_cast<std::size_t>(n));
  cur.pos += static_cast<std::size_t>(n);
  return out;
}

// Scales one text sample to 8 bits, rounding to nearest by adding half of maxval before the
// division: 50 of 100 gives (12750 + 50) / 100 = 128. maxval must not be 0, which read_classic
// checks before any sample is read.
Result<std::uint8_t> scale_netpbm_sample(std::uint32_t value, std::uint32_t maxval) {
  if (value > maxval) return ConvertError::invalid("Netpbm sample exceeds maxval");
  return static_cast<std::uint8_t>((std::uint64_t{value} * 255 + maxval / 2) / maxval);
}

// One binary sample: 1 byte, or 2 bytes big-endian from a maxval of 256 on.
std::uint32_t read_netpbm_sample(std::span<const std::uint8_t> payload, std::uint64_t index, bool wide) {
  if (!wide) return payload[index];
  return (std::uint32_t{payload[2 * index]} << 8) | payload[2 * index + 1];
}

// The table that scales every sample value to 8 bits.
std::vector<std::uint8_t> netpbm_scale_table(std::uint32_t maxval) {
  // One entry for each value from 0 to maxval inclusive. Callers limit maxval to 1 to 65535, which
  // keeps the table small, the divisor nonzero and the loop below finite.
  std::vector<std::uint8_t> table(std::size_t{maxval} + 1);
  for (std::uint32_t v = 0; v <= maxval; ++v)
    table[v] = static_cast<std::uint8_t>((std::uint64_t{v} * 255 + maxval / 2) / maxval);
  return table;
}

// Scales the samples of a binary payload to 8 bits, row by row into the writer.
Status scale_payload(std::span<const std::uint8_t> payload, std::uint64_t height, std::uint64_t row_samples,
                     std::uint32_t maxval, RasterRowWriter& rows) {
  // Must agree with the sample width the callers used to size the payload, or the reads would run
  // past its end.
  const bool wide = maxval >= 256;
  const std::vector<std::uint8_t> table = netpbm_scale_table(maxval);
  for (std::uint64_t y = 0; y < height; ++y) {
    // Fetched again for each row, because commit() moves the writer on to other storage or reuses
    // its row buffer.
    std::uint8_t* out = rows.row();
    // Rows follow each other without padding, so a sample's index is simply y * row_samples + i.
    const std::uint64_t first = y * row_samples;
    for (std::uint64_t i = 0; i < row_samples; ++i) {
      const std::uint32_t v = read_netpbm_sample(payload, first + i, wide);
      // A stored sample can exceed maxval, such as a byte of 200 with maxval 100. This test also
      // keeps the table lookup in bounds.
      if (v > maxval) return ConvertError::invalid("Netpbm sample exceeds maxval");
      out[i] = table[v];
    }
    rows.commit();
  }
  return ok_status();
}

// Reads kinds '1' to '6' with the cursor just past the magic number. '1' to '3' hold samples as
// text tokens, '4' to '6' as a binary payload taken in one piece. Both ways hand their rows to a
// RasterRowWriter, which reduces the picture when the factor is above 1.
Result<RasterImage> read_classic(NetpbmCursor& cur, char kind) {
  LQ_ASSIGN_OR_RETURN(const std::uint64_t width, parse_netpbm_u64(cur, "width"));
  LQ_ASSIGN_OR_RETURN(const std::uint64_t height, parse_netpbm_u64(cur, "height"));
  // Limits both sides to 100000 before any size is multiplied, so the row and payload sizes below
  // fit easily in 64 bits.
  LQ_ASSIGN_OR_RETURN(const std::uint64_t factor, checked_raster_reduction(width, height));
  // Bitmaps have no maxval field in their header, so reading one would swallow the first sample or
  // the payload separator.
  std::uint32_t maxval = 1;
  if (kind != '1' && kind != '4') {
    LQ_ASSIGN_OR_RETURN(maxval, parse_netpbm_u32(cur, "maxval"));
    if (maxval < 1 || maxval > 65535) return ConvertError::invalid("Netpbm maxval must be between 1 and 65535");
  }
  const unsigned channels = kind == '3' || kind == '6' ? 3 : 1;
  const std::uint64_t bytes_per_sample = maxval >= 256 ? 2 : 1;
  if (kind == '4' || kind == '5' || kind == '6') {
    // The payload must be whole before a picture of its size is allocated.
    LQ_TRY(expect_payload_separator(cur));
    // Bitmap rows are packed eight pixels to a byte and padded to a whole byte: a width of 10
    // takes (10 + 7) / 8 = 2 bytes, with the last 6 bits unused.
    const std::uint64_t row_bytes = kind == '4' ? (width + 7) / 8 : width * channels * bytes_per_sample;
    const char* name = kind == '4' ? "PBM payload" : kind == '5' ? "PGM payload" : "PPM payload";
    LQ_ASSIGN_OR_RETURN(const auto payload, take_netpbm_bytes(cur, row_bytes * height, name));
    RasterRowWriter rows(width, height, channels, factor);
    if (kind != '4') {
      LQ_TRY(scale_payload(payload, height, width * channels, maxval, rows));
      return rows.finish();
    }
    for (std::uint64_t y = 0; y < height; ++y) {
      const std::uint8_t* row = payload.data() + y * row_bytes;
      std::uint8_t* out = rows.row();
      // The leftmost pixel is the highest bit, and a set bit is black. Pixel 10 is bit 7 - 2 = 5
      // of row[1].
      for (std::uint64_t x = 0; x < width; ++x) out[x] = ((row[x / 8] >> (7 - x % 8)) & 1u) ? 0 : 255;
      rows.commit();
    }
    return rows.finish();
  }
  RasterRowWriter rows(width, height, channels, factor);
  for (std::uint64_t y = 0; y < height; ++y) {
    std::uint8_t* out = rows.row();
    for (std::uint64_t x = 0; x < width; ++x) {
      switch (kind) {
        case '1': {
          LQ_ASSIGN_OR_RETURN(const std::uint32_t v, parse_netpbm_u32(cur, "PBM sample"));
          if (v > 1) return ConvertError::invalid("PBM sample must be 0 or 1");
          // Ink is 1 in a bitmap, so it is inverted against grey samples, where 0 is black.
          out[x] = v == 1 ? 0 : 255;
          break;
        }
        case '2': {
          LQ_ASSIGN_OR_RETURN(const std::uint32_t v, parse_netpbm_u32(cur, "PGM sample"));
          LQ_ASSIGN_OR_RETURN(out[x], scale_netpbm_sample(v, maxval));
          break;
        }
        // Only '3' arrives here, as the binary kinds have returned above. Each pixel is three
        // tokens, stored interleaved.
        default: {
          LQ_ASSIGN_OR_RETURN(const std::uint32_t r, parse_netpbm_u32(cur, "PPM red sample"));
          LQ_ASSIGN_OR_RETURN(out[3 * x], scale_netpbm_sample(r, maxval));
          LQ_ASSIGN_OR_RETURN(const std::uint32_t g, parse_netpbm_u32(cur, "PPM green sample"));
          LQ_ASSIGN_OR_RETURN(out[3 * x + 1], scale_netpbm_sample(g, maxval));
          LQ_ASSIGN_OR_RETURN(const std::uint32_t b, parse_netpbm_u32(cur, "PPM blue sample"));
          LQ_ASSIGN_OR_RETURN(out[3 * x + 2], scale_netpbm_sample(b, maxval));
          break;
        }
      }
    }
    rows.commit();
  }
  return rows.finish();
}

// Folds only a to z, independent of the locale; other bytes must match exactly.
bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// A keyword in double quotes, with quotes, backslashes and control characters escaped.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (u < 0x20 || u == 0x7F) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "\\u{%x}", u);
      out += buf;
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

// Unlike is_netpbm_space, this also strips vertical tabs; it serves the PAM header lines alone.
std::string_view trim_space(std::string_view s) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

// Reads the PAM header line by line as keyword and value pairs in free order, up to ENDHDR, then
// the binary samples after it. Values are collected as optionals, so that a missing field can be
// told from a zero; a repeated keyword replaces the earlier value.
Result<RasterImage> read_pam(NetpbmCursor& cur) {
  // parse_netpbm skips white space and comments before the magic number, but a PAM must have "P7"
  // as its very first bytes.
  if (cur.bytes.size() < 2 || cur.bytes[0] != 'P' || cur.bytes[1] != '7') {
    return ConvertError::invalid("Netpbm binary payload separator is missing");
  }
  cur.pos = 2;
  LQ_TRY(expect_payload_separator(cur));
  std::optional<std::uint64_t> width, height, depth;
  std::optional<std::uint32_t> maxval;
  const auto& b = cur.bytes;
  bool ended = false;
  while (cur.pos < b.size()) {
    std::size_t end = cur.pos;
    while (end < b.size() && b[end] != '\n') ++end;
    std::string_view line(reinterpret_cast<const char*>(b.data()) + cur.pos, end - cur.pos);
    // Moved past the newline before the line is examined, so that on ENDHDR the cursor already
    // stands on the first payload byte.
    cur.pos = end < b.size() ? end + 1 : end;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Tested before comments are skipped, so a comment line that is not UTF-8 also fails the
    // header.
    if (const auto bad = utf8_error_text(line)) {
      return ConvertError::invalid("Netpbm PAM header is not UTF-8: " + *bad);
    }
    line = trim_space(line);
    if (line.empty() || line.front() == '#') continue;
    if (ascii_iequal(line, "ENDHDR")) {
      ended = true;
      break;
    }
    std::vector<std::string_view> words;
    std::size_t i = 0;
    // Stops at a third word, which is enough to tell that the line has extra fields.
    while (i < line.size() && words.size() < 3) {
      while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\f' || line[i] == '\v')) ++i;
      const std::size_t start = i;
      while (i < line.size() && !(line[i] == ' ' || line[i] == '\t' || line[i] == '\f' || line[i] == '\v')) ++i;
      if (i > start) words.push_back(line.substr(start, i - start));
    }
    // words[0] exists, because the trimmed line is not empty and starts with a byte that is no
    // separator.
    const std::string keyword(words[0]);
    if (words.size() < 2) return ConvertError::invalid("PAM " + keyword + " header value is missing");
    if (words.size() > 2) return ConvertError::invalid("PAM " + keyword + " header contains extra fields");
    // The tuple type must have one value but has no effect: the channels follow from DEPTH alone.
    if (ascii_iequal(keyword, "TUPLTYPE")) continue;
    const bool is_maxval = ascii_iequal(keyword, "MAXVAL");
    // A null slot stands for either MAXVAL, which has its own 32-bit variable, or an unknown
    // keyword, refused next.
    std::optional<std::uint64_t>* slot = ascii_iequal(keyword, "WIDTH")    ? &width
                                         : ascii_iequal(keyword, "HEIGHT") ? &height
                                         : ascii_iequal(keyword, "DEPTH")  ? &depth
                                                                           : nullptr;
    if (slot == nullptr && !is_maxval) {
      return ConvertError::unsupported("PAM header keyword " + quoted(keyword) + " is unsupported");
    }
    const auto value = parse_unsigned(words[1], is_maxval ? UINT32_MAX : UINT64_MAX);
    if (is_maxval) {
      if (!value) return ConvertError::invalid("PAM MAXVAL is invalid");
      maxval = static_cast<std::uint32_t>(*value);
      continue;
    }
    if (!value) {
      const char* upper = slot == &width ? "WIDTH" : slot == &height ? "HEIGHT" : "DEPTH";
      return ConvertError::invalid(std::string("PAM ") + upper + " is invalid");
    }
    *slot = *value;
  }
  if (!ended) return ConvertError::invalid("Netpbm PAM header ends before its ENDHDR line");
  if (!width) return ConvertError::invalid("PAM WIDTH is missing");
  if (!height) return ConvertError::invalid("PAM HEIGHT is missing");
  if (!depth) return ConvertError::invalid("PAM DEPTH is missing");
  if (!maxval) return ConvertError::invalid("PAM MAXVAL is missing");
  // Ensures a nonzero divisor for the scaling, samples of at most two bytes and a channel count
  // that RasterImage can hold.
  if (*maxval < 1 || *maxval > 65535 || *depth < 1 || *depth > 4) {
    return ConvertError::unsupported("PAM depth/maxval is unsupported");
  }
  LQ_ASSIGN_OR_RETURN(const std::uint64_t factor, checked_raster_reduction(*width, *height));
  // Cannot overflow: sides of at most 100000 and a depth of at most 4 give at most 40000000000
  // samples.
  const std::uint64_t count = *width * *height * *depth;
  // As in read_classic, the payload is proved whole before the writer allocates the picture.
  LQ_ASSIGN_OR_RETURN(const auto payload, take_netpbm_bytes(cur, count * (*maxval < 256 ? 1 : 2), "PAM payload"));
  RasterRowWriter rows(*width, *height, static_cast<unsigned>(*depth), factor);
  LQ_TRY(scale_payload(payload, *height, *width * *depth, *maxval, rows));
  return rows.finish();
}

}  // namespace

Result<RasterImage> parse_netpbm(std::span<const std::uint8_t> bytes) {
  NetpbmCursor cur{bytes, 0};
  LQ_ASSIGN_OR_RETURN(const std::string_view magic, next_netpbm_token(cur, "magic"));
  // The magic number must be a token of its own: "P5" followed by white space or '#' passes,
  // "P512" does not.
  if (magic.size() != 2 || magic[0] != 'P' || magic[1] < '1' || magic[1] > '7') {
    return ConvertError::invalid("unsupported Netpbm magic number");
  }
  if (magic[1] == '7') return read_pam(cur);
  return read_classic(cur, magic[1]);
}

}  // namespace lq
