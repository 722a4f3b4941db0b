// ESRI ASCII grids: the bounded read, the line limits, the header and its validation, and
// the first pass over the cells for their range and NODATA count.
#include "geospatial/esri_grid.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "base/ascii.hpp"
#include "base/text_utf8.hpp"
#include "core/read_input.hpp"
#include "geospatial/geospatial_entries.hpp"
#include "xml/xml_attr.hpp"

namespace lq {

namespace esri {

namespace {

constexpr std::uint64_t kMaxGridInputBytes = 134217728;
// A grid with one value per line still fits: 5000000 cell lines leave eight lines for the header.
constexpr std::uint64_t kMaxGridLines = 5000008;
constexpr std::size_t kMaxGridLineBytes = 1048576;
constexpr double kMaxOrigin = 1e15;
constexpr double kMaxCellValue = 1e30;

constexpr std::string_view kHeaderKeys[] = {"ncols",     "nrows",     "xllcorner", "xllcenter",
                                            "yllcorner", "yllcenter", "cellsize",  "nodata_value"};

// The length of the Unicode white space at `at`, 0 when there is none.
inline std::size_t white_space_at(std::string_view text, std::size_t at) {
  // `at` must be below `text.size()`, since the byte is read before any check. ASCII is settled
  // here without decoding: the space and 0x09 to 0x0D, which takes in the carriage return, so a
  // stray one at a line's end never sticks to a token.
  const auto b = static_cast<unsigned char>(text[at]);
  if (b < 0x80) return (b == ' ' || (b >= 0x09 && b <= 0x0D)) ? 1 : 0;
  const Utf8Step step = decode_utf8_multibyte_at(text, at);
  return step.valid && is_non_ascii_white_space(step.scalar) ? step.length : 0;
}

// Powers of ten up to 1e22 are exactly representable as doubles, which is what lets
// parse_grid_number divide with a single rounding. The table has 23 entries, so the index must not
// pass 22.
constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Most cells are plain decimals ("-12.5", "1034"). With at most 15 significant digits the
// digits make an exact integer and one division by an exact power of ten rounds correctly;
// longer plain decimals go straight to the exact library conversion. Either way the value
// is the one the full decimal parser gives, which takes every other token (exponents, the
// words inf and nan, malformed text).
std::optional<double> parse_grid_number(std::string_view token) {
  std::size_t i = 0;
  const bool negative = !token.empty() && token[0] == '-';
  if (!token.empty() && (token[0] == '-' || token[0] == '+')) i = 1;
  // The digits start here, after any sign. The sign is applied at the end, so "-0" comes out as
  // negative zero.
  const std::size_t body = i;
  std::uint64_t mantissa = 0;
  int digits = 0;
  int fraction = 0;
  bool point = false;
  bool any = false;
  bool short_form = true;
  for (; i < token.size(); ++i) {
    const char c = token[i];
    if (c >= '0' && c <= '9') {
      any = true;
      if (short_form) {
        // Leading zeros do not count as significant: "0.001" has one digit and a fraction of 3,
        // giving 1 / 1000.
        if (mantissa != 0 || c != '0') ++digits;
        mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
        if (point) ++fraction;
        // Once this turns false, the mantissa is no longer extended, so it can't overflow and the
        // fraction can't index past the table. The loop still runs on to check the rest of the
        // token, because a letter or a second point must reach the full parser.
        short_form = digits <= 15 && fraction <= 22;
      }
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return xml::parse_decimal_f64(token);
    }
  }
  // An empty token, a lone sign or a lone point has no digit; the full parser decides what to make
  // of it.
  if (!any) return xml::parse_decimal_f64(token);
  if (!short_form) {
    double value = 0;
    // std::from_chars accepts no leading plus sign, so parsing starts at the body. An out-of-range
    // value or an unread remainder falls back to the full parser.
    const auto r = std::from_chars(token.data() + body, token.data() + token.size(), value);
    if (r.ec != std::errc() || r.ptr != token.data() + token.size()) return xml::parse_decimal_f64(token);
    return negative ? -value : value;
  }
  // For "-12.5" the mantissa is 125 and the fraction 1, so 125 / 10 gives 12.5 and the sign makes
  // it -12.5.
  const double value = static_cast<double>(mantissa) / kPowersOfTen[fraction];
  return negative ? -value : value;
}

// The next token of `text` from `at`, split at Unicode white space.
std::optional<std::string_view> next_token(std::string_view text, std::size_t& at) {
  while (at < text.size()) {
    const std::size_t ws = white_space_at(text, at);
    if (ws == 0) break;
    at += ws;
  }
  if (at >= text.size()) return std::nullopt;
  const std::size_t start = at;
  while (at < text.size() && white_space_at(text, at) == 0) {
    const auto b = static_cast<unsigned char>(text[at]);
    // A multi-byte character is stepped over whole, so a token is never cut inside one. This
    // relies on the UTF-8 check that convert_esri_ascii_grid_text makes before any tokenizing.
    at += b < 0x80 ? 1 : decode_utf8_multibyte_at(text, at).length;
  }
  return text.substr(start, at - start);
}

// The lines of the text: split at "\n", a "\r" before it removed; a line end at the very
// end of the text starts no further line.
template <class Visit>
Status for_each_line(std::string_view text, Visit visit) {
  std::size_t start = 0;
  std::uint64_t index = 0;
  while (start < text.size()) {
    const std::size_t lf = text.find('\n', start);
    const std::size_t end = lf == std::string_view::npos ? text.size() : lf;
    std::string_view line = text.substr(start, end - start);
    // Only a carriage return directly before a line feed belongs to the line end; one at the end
    // of an unterminated last line stays in the line.
    if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    LQ_ASSIGN_OR_RETURN(bool more, visit(index, line));
    if (!more) break;
    ++index;
    if (lf == std::string_view::npos) break;
    start = lf + 1;
  }
  return {};
}

Status check_line_limits(std::string_view text) {
  return for_each_line(text, [](std::uint64_t index, std::string_view line) -> Result<bool> {
    // The index counts from 0, so index + 1 is the number of lines seen so far; exactly
    // kMaxGridLines lines still pass.
    if (index + 1 > kMaxGridLines) {
      return ConvertError::limit("ESRI ASCII Grid line count exceeds " + std::to_string(kMaxGridLines));
    }
    if (line.size() > kMaxGridLineBytes) {
      return ConvertError::limit("ESRI ASCII Grid line exceeds " + std::to_string(kMaxGridLineBytes) + " bytes");
    }
    return true;
  });
}

// The comparison is exact, so the caller must lower-case the key first.
bool is_header_key(std::string_view key) {
  return std::find(std::begin(kHeaderKeys), std::end(kHeaderKeys), key) != std::end(kHeaderKeys);
}

// The values in the map are views into the grid text, so this must not outlive that text.
struct ParsedHeader {
  GridHeaderMap map;
  std::uint64_t header_lines = 0;
};

// Reads lines as key and value until the first token of a line is not a known key; that line is
// taken as the first row of cells. Keys may come in any order and any letter case. Whether the
// required ones are present is left to validate_grid_header.
Result<ParsedHeader> parse_grid_header(std::string_view text) {
  ParsedHeader header;
  // A separate flag is needed because header_lines is also 0 when the very first line already
  // holds cells.
  bool ended = false;
  LQ_TRY(for_each_line(text, [&](std::uint64_t index, std::string_view line) -> Result<bool> {
    std::size_t at = 0;
    const std::optional<std::string_view> first = next_token(line, at);
    if (!first) return true;  // blank lines stay part of the header
    std::string key = ascii_lower(*first);
    if (!is_header_key(key)) {
      // The index of the first data line equals the number of lines before it, blank ones
      // included. Six key lines and one blank line put the data at index 7, and GridCellTokens
      // then skips seven lines.
      header.header_lines = index;
      ended = true;
      return false;
    }
    const std::optional<std::string_view> value = next_token(line, at);
    if (!value) return ConvertError::invalid("ESRI ASCII Grid header key '" + key + "' has no value");
    if (next_token(line, at)) return ConvertError::invalid("ESRI ASCII Grid header key '" + key + "' has extra fields");
    // Keys are compared after lower-casing, so "NCOLS" and "ncols" count as a repeat. Refusing
    // repeats also keeps the map to at most eight entries, which makes the linear searches cheap.
    for (const auto& entry : header.map) {
      if (entry.first == key) return ConvertError::invalid("ESRI ASCII Grid header repeats '" + key + "'");
    }
    header.map.emplace_back(std::move(key), *value);
    return true;
  }));
  if (!ended) {
    // The text ended inside the header: every line belongs to it.
    std::uint64_t lines = 0;
    (void)for_each_line(text, [&](std::uint64_t, std::string_view) -> Result<bool> {
      ++lines;
      return true;
    });
    header.header_lines = lines;
  }
  return header;
}

// Returns a pointer into the map, or null when the key is absent; it holds only while the map is
// unchanged.
const std::string_view* find_key(const GridHeaderMap& map, std::string_view key) {
  for (const auto& entry : map) {
    if (entry.first == key) return &entry.second;
  }
  return nullptr;
}

// Accepts decimal digits with an optional leading plus. Empty text, a minus sign, "5.0" and values
// beyond 64 bits all give nullopt.
std::optional<std::uint64_t> parse_unsigned(std::string_view text) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests for overflow before multiplying. For 18446744073709551615 the last step has
    // 1844674407370955161 against a bound of the same value and passes; with a final 6 the bound
    // drops by one and the number is refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

Result<std::uint64_t> grid_header_integer(const GridHeaderMap& map, std::string_view key) {
  const std::string_view* text = find_key(map, key);
  if (text == nullptr) return ConvertError::invalid("ESRI ASCII Grid header is missing " + std::string(key));
  const std::optional<std::uint64_t> value = parse_unsigned(*text);
  if (!value) return ConvertError::invalid("ESRI ASCII Grid " + std::string(key) + " is not an integer");
  return *value;
}

// Infinity and NaN are not ruled out here; validate_grid_header checks that each number is finite.
Result<double> grid_header_number(const GridHeaderMap& map, std::string_view key) {
  const std::string_view* text = find_key(map, key);
  if (text == nullptr) return ConvertError::invalid("ESRI ASCII Grid header is missing " + std::string(key));
  const std::optional<double> value = xml::parse_decimal_f64(*text);
  if (!value) return ConvertError::invalid("ESRI ASCII Grid " + std::string(key) + " is not numeric");
  return *value;
}

Result<GridHeader> validate_grid_header(const ParsedHeader& parsed) {
  const GridHeaderMap& map = parsed.map;
  GridHeader header;
  header.header_lines = parsed.header_lines;
  LQ_ASSIGN_OR_RETURN(header.ncols, grid_header_integer(map, "ncols"));
  LQ_ASSIGN_OR_RETURN(header.nrows, grid_header_integer(map, "nrows"));
  if (header.ncols == 0 || header.nrows == 0)
    return ConvertError::invalid("ESRI ASCII Grid dimensions must be positive");
  // This must come before the cell product is formed, since it is what bounds both factors.
  if (header.ncols > kMaxGridSide || header.nrows > kMaxGridSide) {
    return ConvertError::limit("ESRI ASCII Grid dimensions exceed " + std::to_string(kMaxGridSide) + " cells per side");
  }
  const bool xcorner = find_key(map, "xllcorner") != nullptr, xcenter = find_key(map, "xllcenter") != nullptr;
  const bool ycorner = find_key(map, "yllcorner") != nullptr, ycenter = find_key(map, "yllcenter") != nullptr;
  if (!xcorner && !xcenter && !ycorner && !ycenter) {
    return ConvertError::invalid("ESRI ASCII Grid header is missing its lower-left origin");
  }
  // Exactly one complete pair is accepted. A single key, a corner X with a center Y, or all four
  // keys together fail both tests.
  const bool corner_pair = xcorner && ycorner && !xcenter && !ycenter;
  const bool center_pair = xcenter && ycenter && !xcorner && !ycorner;
  if (!corner_pair && !center_pair) {
    return ConvertError::invalid("ESRI ASCII Grid X/Y origin keys must use a matching corner or center pair");
  }
  header.cell_center = center_pair;
  LQ_ASSIGN_OR_RETURN(header.x_origin, grid_header_number(map, center_pair ? "xllcenter" : "xllcorner"));
  LQ_ASSIGN_OR_RETURN(header.y_origin, grid_header_number(map, center_pair ? "yllcenter" : "yllcorner"));
  LQ_ASSIGN_OR_RETURN(header.cellsize, grid_header_number(map, "cellsize"));
  // Without the key the default of -9999 stays in force, so cells with that value still count as
  // NODATA.
  if (find_key(map, "nodata_value") != nullptr) {
    LQ_ASSIGN_OR_RETURN(header.nodata_value, grid_header_number(map, "nodata_value"));
  }
  for (double origin : {header.x_origin, header.y_origin}) {
    if (!std::isfinite(origin) || std::fabs(origin) > kMaxOrigin) {
      return ConvertError::invalid("ESRI ASCII Grid origin is non-finite or outside \u00B11e15");
    }
  }
  if (!std::isfinite(header.cellsize) || !(header.cellsize > 0) || header.cellsize > kMaxOrigin) {
    return ConvertError::invalid("ESRI ASCII Grid cellsize must be finite and positive");
  }
  // A finite marker can be matched with ==, which a NaN never could; "nan" cells are recognised
  // separately.
  if (!std::isfinite(header.nodata_value)) return ConvertError::invalid("ESRI ASCII Grid NODATA_VALUE must be finite");
  // Both sides are at most 100000, so the product cannot overflow.
  const std::uint64_t cells = header.ncols * header.nrows;
  if (cells > kMaxGridCells) {
    return ConvertError::limit("ESRI ASCII Grid declares " + std::to_string(cells) + " cells; maximum is " +
                               std::to_string(kMaxGridCells));
  }
  return header;
}

// Counts values, not rows: a row may be wrapped over several lines, as long as the total is
// exactly `cells`. For the cells 3, -9999 and 7 with the default marker, the result is min 3, max
// 7 and a NODATA count of 1.
Result<GridStats> scan_grid_cells(std::string_view text, const GridHeader& header, std::uint64_t cells) {
  GridStats stats;
  GridCellTokens tokens(text, header.header_lines);
  for (std::uint64_t i = 0; i < cells; ++i) {
    const std::optional<std::string_view> token = tokens.next();
    if (!token) {
      return ConvertError::invalid("ESRI ASCII Grid contains fewer than " + std::to_string(cells) +
                                   " cell values (stopped at " + std::to_string(i) + ")");
    }
    LQ_ASSIGN_OR_RETURN(double value, read_grid_cell(*token, i));
    // NODATA cells stay out of the range. If there is nothing else, min and max keep their
    // opposite infinities and has_valid() returns false.
    if (std::isnan(value) || value == header.nodata_value) {
      ++stats.nodata_count;
    } else {
      stats.min = std::min(stats.min, value);
      stats.max = std::max(stats.max, value);
    }
  }
  if (tokens.next()) {
    return ConvertError::invalid("ESRI ASCII Grid contains more than " + std::to_string(cells) + " cell values");
  }
  return stats;
}

}  // namespace

// Gives the raw token rather than a number, and nullopt when the key is absent; the -9999 default
// of GridHeader does not show up here.
std::optional<std::string_view> lookup_nodata_value(const GridHeaderMap& header) {
  const std::string_view* value = find_key(header, "nodata_value");
  if (value == nullptr) return std::nullopt;
  return *value;
}

// Skips by line feeds, the same split by which for_each_line counted header_lines, so `text` must
// be the same text the header was parsed from. If it ends early, the cursor stops at the end and
// next() gives nullopt.
GridCellTokens::GridCellTokens(std::string_view text, std::uint64_t header_lines) : text_(text) {
  for (std::uint64_t skipped = 0; skipped < header_lines && at_ < text_.size(); ++skipped) {
    const std::size_t lf = text_.find('\n', at_);
    at_ = lf == std::string_view::npos ? text_.size() : lf + 1;
  }
}

std::optional<std::string_view> GridCellTokens::next() { return next_token(text_, at_); }

Result<double> read_grid_cell(std::string_view token, std::uint64_t index) {
  // Writers put "nan" (any case, sometimes signed) where a cell has no value: it is read as a
  // NODATA cell, marked by a NaN that the callers count and draw as NODATA.
  std::string_view bare = token;
  if (!bare.empty() && (bare.front() == '-' || bare.front() == '+')) bare.remove_prefix(1);
  // This test has to come before the finite check below, which would refuse a NaN.
  if (equals_ascii_ci(bare, "nan")) return std::numeric_limits<double>::quiet_NaN();
  const std::optional<double> value = parse_grid_number(token);
  if (!value) return ConvertError::invalid("ESRI ASCII Grid cell " + std::to_string(index) + " is not a numeric value");
  if (!std::isfinite(*value) || std::fabs(*value) > kMaxCellValue) {
    return ConvertError::invalid("ESRI ASCII Grid cell " + std::to_string(index) +
                                 " is non-finite or outside \u00B11e30");
  }
  return *value;
}

}  // namespace esri

ConvertResult convert_esri_ascii_grid_text(std::string_view text, const ConvertOptions& options, PageSink& sink) {
  using namespace esri;
  if (auto fault = utf8_error_text(text)) {
    return ConvertError::unsupported("ESRI ASCII Grid input must be ASCII/UTF-8: " + *fault);
  }
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  LQ_TRY(check_line_limits(text));
  if (options.max_pages == 0) {
    return ConvertError::limit("ESRI ASCII Grid conversion requires one output page, but max_pages is zero");
  }
  LQ_ASSIGN_OR_RETURN(ParsedHeader parsed, parse_grid_header(text));
  LQ_ASSIGN_OR_RETURN(GridHeader header, validate_grid_header(parsed));
  // Every cell is parsed and checked here before anything is drawn, and the range found is what
  // the second pass in render_grid_page needs for its colours.
  LQ_ASSIGN_OR_RETURN(GridStats stats, scan_grid_cells(text, header, header.ncols * header.nrows));
  return render_grid_page(text, header, stats, sink);
}

ConvertResult convert_esri_ascii_grid(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  const std::uint64_t cap = std::min<std::uint64_t>(options.max_input_bytes, esri::kMaxGridInputBytes);
  auto bytes = read_input_bounded(input_path, cap, "ESRI ASCII Grid input");
  if (!bytes.ok()) {
    // A limit error is reworded to name the cap that applied, the smaller of the caller's and the
    // built-in one; other errors pass through unchanged.
    if (bytes.error().kind == ErrorKind::LimitExceeded) {
      return ConvertError::limit("ESRI ASCII Grid input exceeds maximum limit of " + std::to_string(cap) + " bytes");
    }
    return std::move(bytes).error();
  }
  // The view borrows from `bytes`, which lives until the conversion has returned.
  return convert_esri_ascii_grid_text(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()),
                                      options, sink);
}

}  // namespace lq
