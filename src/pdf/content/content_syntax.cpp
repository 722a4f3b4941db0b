// Content-stream syntax: comment removal, the keyword scans, inline-image recovery and the
// segment parser.
//
// Inline images (BI dict ID data EI) are cut out of the stream before the tokenizer sees
// it: their data are binary and their end marker is ambiguous. A plain image is found by
// its exact length; otherwise every delimited "EI" after the data start is a candidate
// end, tried in order. The search consumes the data once (inline_image_probe.cpp), so a
// stream full of delimited "EI" pairs costs one pass, not one decode per candidate.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/ascii.hpp"
#include "base/byte_cursor.hpp"
#include "base/text_utf8.hpp"
#include "pdf/internal.hpp"

namespace lq::pdf {

namespace {

using ByteSpan = std::span<const std::uint8_t>;

bool is_keyword_delimiter(std::uint8_t c) {
  return c == 9 || c == 10 || c == 12 || c == 13 || c == 32 || c == '(' || c == ')' || c == '/' || c == '<' ||
         c == '>' || c == '[' || c == ']';
}

bool delimited_pair(ByteSpan b, std::size_t p, char c0, char c1) {
  if (p + 2 > b.size() || b[p] != static_cast<std::uint8_t>(c0) || b[p + 1] != static_cast<std::uint8_t>(c1)) {
    return false;
  }
  if (p > 0 && !is_keyword_delimiter(b[p - 1])) return false;
  return p + 2 == b.size() || is_keyword_delimiter(b[p + 2]);
}

std::uint64_t sat_mul(std::uint64_t a, std::uint64_t b) { return lq::checked_mul(a, b).value_or(UINT64_MAX); }
std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) { return lq::checked_add(a, b).value_or(UINT64_MAX); }

std::uint64_t color_components(const std::string& color_space) {
  if (color_space == "/RGB" || color_space == "/DeviceRGB") return 3;
  if (color_space == "/CMYK" || color_space == "/DeviceCMYK") return 4;
  return 1;
}

bool is_ccitt_filter(const std::optional<std::string>& filter) {
  return filter && (*filter == "/CCF" || *filter == "/CCITTFaxDecode");
}

// Comments dropped outside strings; strings copied byte for byte.
Bytes strip_comments(ByteSpan in) {
  Bytes out;
  out.reserve(in.size());
  std::size_t i = 0;
  while (i < in.size()) {
    const std::uint8_t c = in[i];
    if (c == '%') {
      while (i < in.size() && in[i] != '\r' && in[i] != '\n') ++i;
    } else if (c == '(') {
      int depth = 0;
      while (i < in.size()) {
        const std::uint8_t s = in[i];
        out.push_back(s);
        ++i;
        if (s == '\\') {
          if (i < in.size()) out.push_back(in[i++]);
        } else if (s == '(') {
          ++depth;
        } else if (s == ')' && --depth == 0) {
          break;
        }
      }
    } else if (c == '<' && i + 1 < in.size() && in[i + 1] == '<') {
      out.push_back('<');
      out.push_back('<');
      i += 2;
    } else if (c == '<') {
      while (i < in.size()) {
        const std::uint8_t s = in[i++];
        out.push_back(s);
        if (s == '>') break;
      }
    } else {
      out.push_back(c);
      ++i;
    }
  }
  return out;
}

// The inline-image dictionary as text tokens.
std::vector<std::string> dictionary_tokens(ByteSpan b) {
  std::vector<std::string> tokens;
  std::size_t i = 0;
  auto token = [&](std::size_t from, std::size_t to) {
    tokens.push_back(utf8_lossy(std::string_view(reinterpret_cast<const char*>(b.data() + from), to - from)));
  };
  while (i < b.size()) {
    const std::uint8_t c = b[i];
    if (is_ascii_white_space(c)) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    if ((c == '<' || c == '>') && i + 1 < b.size() && b[i + 1] == c) {
      i += 2;
    } else if (c == '/') {
      ++i;
      while (i < b.size() && !is_keyword_delimiter(b[i])) ++i;
      if (i == start + 1 && i < b.size() && b[i] == '/') ++i;  // "//" is the token "/"
    } else if (is_keyword_delimiter(c)) {
      ++i;
    } else {
      while (i < b.size() && !is_keyword_delimiter(b[i])) ++i;
    }
    token(start, i);
  }
  return tokens;
}

// The token after the first occurrence of either spelling that has a following token.
const std::string* value_of(const std::vector<std::string>& tokens, std::string_view full, std::string_view abbr) {
  for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
    if (tokens[i] == full || (!abbr.empty() && tokens[i] == abbr)) return &tokens[i + 1];
  }
  return nullptr;
}

std::uint64_t positive_or_zero(const std::string* v) {
  if (v == nullptr) return 0;
  auto n = parse_token_i64(*v);
  return n && *n > 0 ? static_cast<std::uint64_t>(*n) : 0;
}

bool is_true(const std::string* v) { return v != nullptr && *v == "true"; }

// Four colour components (CMYK), two numbers each.
constexpr std::size_t kMaxInlineDecodeEntries = 8;

// A number as content streams write it: an optional sign, digits and at most one point.
bool is_number_token(std::string_view v) {
  if (!v.empty() && (v.front() == '+' || v.front() == '-')) v.remove_prefix(1);
  bool digit = false, point = false;
  for (const char c : v) {
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digit;
}

// The full name of a device space as an inline image may abbreviate it, or nothing.
std::string_view inline_device_space(std::string_view name) {
  if (name == "G" || name == "DeviceGray") return "DeviceGray";
  if (name == "RGB" || name == "DeviceRGB") return "DeviceRGB";
  if (name == "CMYK" || name == "DeviceCMYK") return "DeviceCMYK";
  return {};
}

// An Indexed space given as an array in the dictionary: the dictionary's bytes are read as
// the operands of one operation, which parses its names, numbers and strings (a lookup is
// a hex or literal string, with escapes and line breaks).
void read_inline_indexed_space(ByteSpan dict, InlineImageParams& p) {
  Bytes text(dict.begin(), dict.end());
  for (const char c : std::string_view(" ID")) text.push_back(static_cast<std::uint8_t>(c));
  Result<std::vector<PdfOperation>> operations = tokenize_content(text);
  if (!operations || operations->size() != 1) return;
  const std::vector<PdfObject>& operands = operations->front().operands;
  for (std::size_t i = 0; i + 1 < operands.size(); ++i) {
    if (!operands[i].is_name("CS") && !operands[i].is_name("ColorSpace")) continue;
    const PdfObject& space = operands[i + 1];
    if (!space.is_array() || space.size() != 4) return;
    if (!space.at(0).is_name("I") && !space.at(0).is_name("Indexed")) return;
    const std::string_view base = inline_device_space(space.at(1).as_name().value_or(""));
    const std::optional<std::int64_t> high = space.at(2).as_int();
    std::optional<std::string> lookup = space.at(3).as_string();
    if (base.empty() || !high || *high < 0 || *high > 255 || !lookup) return;
    p.color_space = "/I";
    p.indexed_base = std::string(base);
    p.indexed_high = *high;
    p.indexed_lookup = std::move(*lookup);
    return;
  }
}

InlineImageParams read_inline_params(ByteSpan dict) {
  const std::vector<std::string> t = dictionary_tokens(dict);
  InlineImageParams p;
  if (auto* v = value_of(t, "/ColorSpace", "/CS")) p.color_space = *v;
  if (auto* v = value_of(t, "/Filter", "/F")) p.filter = *v;
  p.width = positive_or_zero(value_of(t, "/Width", "/W"));
  p.height = positive_or_zero(value_of(t, "/Height", "/H"));
  if (auto* v = value_of(t, "/BitsPerComponent", "/BPC")) {
    if (auto n = parse_token_i64(*v)) p.bits_per_component = *n < 2 ? 1 : static_cast<std::uint64_t>(*n);
  }
  if (auto* v = value_of(t, "/K", "")) p.k = parse_token_i64(*v).value_or(0);
  auto at_least_one_or_zero = [](const std::string* v, std::uint64_t fallback) -> std::uint64_t {
    if (v == nullptr) return fallback;
    auto n = parse_token_i64(*v);
    if (!n) return fallback;
    return *n < 1 ? 0 : static_cast<std::uint64_t>(*n);
  };
  p.columns = at_least_one_or_zero(value_of(t, "/Columns", ""), p.width);
  p.rows = at_least_one_or_zero(value_of(t, "/Rows", ""), p.height);
  p.damaged_rows_before_error = positive_or_zero(value_of(t, "/DamagedRowsBeforeError", ""));
  p.end_of_block = value_of(t, "/EndOfBlock", "") == nullptr || is_true(value_of(t, "/EndOfBlock", ""));
  p.end_of_line = is_true(value_of(t, "/EndOfLine", ""));
  p.encoded_byte_align = is_true(value_of(t, "/EncodedByteAlign", ""));
  p.black_is_1 = is_true(value_of(t, "/BlackIs1", ""));
  p.interpolate = is_true(value_of(t, "/Interpolate", "/I"));
  p.image_mask = is_true(value_of(t, "/ImageMask", "/IM"));
  // Decode (a stencil's [1 0] inverts which samples paint; bitmap fonts use it) is kept
  // when it is an array of numbers, at most two per colour component.
  if (const std::string* v = value_of(t, "/Decode", "/D"); v != nullptr && *v == "[") {
    const std::size_t open = static_cast<std::size_t>(v - t.data());
    std::vector<std::string> numbers;
    std::size_t i = open + 1;
    for (; i < t.size() && t[i] != "]" && numbers.size() < kMaxInlineDecodeEntries; ++i) {
      if (!is_number_token(t[i])) break;
      numbers.push_back(t[i]);
    }
    if (i < t.size() && t[i] == "]") p.decode = std::move(numbers);
  }
  if (const std::string* v = value_of(t, "/ColorSpace", "/CS"); v != nullptr && *v == "[") {
    read_inline_indexed_space(dict, p);
  }
  return p;
}

// The data end before a candidate "EI" at q: one white-space byte, or an end of line,
// trimmed; nothing when q is the data start.
std::size_t trimmed_end(ByteSpan b, std::size_t d, std::size_t q) {
  if (q == d) return q;
  const std::uint8_t before = b[q - 1];
  if (before == ' ' || before == 9 || before == 12 || before == 13) return q - 1;
  if (before == 10) return (q - 2 > d && b[q - 2] == 13) ? q - 2 : q - 1;
  return q;
}

struct Recovered {
  std::optional<PdfObject> image;
  std::size_t resume = 0;  // the cursor after the image
};

// The exact-length attempt for an unfiltered image.
std::optional<Recovered> exact_length_image(ByteSpan b, std::size_t d, const InlineImageParams& p,
                                            std::uint64_t limit) {
  if (p.filter || p.width == 0 || p.height == 0) return std::nullopt;
  const std::uint64_t bits = sat_mul(sat_mul(p.width, color_components(p.color_space)), p.bits_per_component);
  const std::uint64_t row = bits / 8 + (bits % 8 != 0 ? 1 : 0);
  const std::uint64_t e = sat_add(d, sat_mul(row, p.height));
  if (e > b.size()) return std::nullopt;
  std::size_t q = static_cast<std::size_t>(e);
  if (q + 1 < b.size() && b[q] == 13 && b[q + 1] == 10) {
    q += 2;
  } else if (q < b.size() && is_ascii_white_space(b[q])) {
    q += 1;
  }
  if (q + 2 > b.size() || b[q] != 'E' || b[q + 1] != 'I') return std::nullopt;
  if (q + 2 < b.size() && !is_keyword_delimiter(b[q + 2])) return std::nullopt;
  auto image = decode_inline_image(p, b.subspan(d, static_cast<std::size_t>(e) - d), limit);
  if (!image) return std::nullopt;
  return Recovered{std::move(image), q + 2};
}

// The end-marker search: candidates in order, the first that decodes wins.
std::optional<Recovered> search_image_end(ByteSpan b, std::size_t d, const InlineImageParams& p, std::uint64_t limit,
                                          std::uint64_t& budget) {
  if (p.width == 0 || p.height == 0) return std::nullopt;  // no candidate can decode
  // Bytes examined are charged to the stream's search budget; a spent budget ends the
  // search as if no candidate decoded.
  auto charge = [&](std::uint64_t n) {
    if (n > budget) {
      budget = 0;
      return false;
    }
    budget -= n;
    return true;
  };
  auto accept = [&](std::size_t q) -> std::optional<Recovered> {
    const std::size_t u = trimmed_end(b, d, q);
    if (!charge(u - d)) return std::nullopt;
    auto image = decode_inline_image(p, b.subspan(d, u - d), limit);
    if (!image) return std::nullopt;
    return Recovered{std::move(image), q + 2};
  };
  if (is_ccitt_filter(p.filter)) {
    std::size_t tried = 0;
    for (auto q = find_inline_image_end(b, d); q && tried < kMaxCcittInlineCandidates && budget > 0;
         q = find_inline_image_end(b, *q + 2), ++tried) {
      if (auto hit = accept(*q)) return hit;
    }
    return std::nullopt;
  }
  std::optional<InlineDataProbe> probe = InlineDataProbe::for_filter(p.filter, limit);
  if (!probe) return std::nullopt;  // DCT, JPX, filter arrays and the rest never decode here
  const std::uint64_t expected = sat_mul(sat_mul(p.width, p.height), color_components(p.color_space));
  std::size_t fed = d;
  for (auto q = find_inline_image_end(b, d); q; q = find_inline_image_end(b, *q + 2)) {
    const std::size_t u = trimmed_end(b, d, *q);
    if (!charge(u - fed)) return std::nullopt;
    probe->feed(b.subspan(fed, u - fed));
    fed = u;
    const auto length = probe->decoded_length();
    if (length && (p.bits_per_component != 8 || *length >= expected)) {
      if (auto hit = accept(*q)) return hit;
    }
    if (probe->failed_for_good()) return std::nullopt;
  }
  return std::nullopt;
}

// One segment without inline images, its operations handed to the sink; false when the
// sink stopped.
Result<bool> run_segment(ByteSpan segment, const OperationSink& sink, const PathOperationSink* path_sink) {
  // Without a '%' there is no comment to remove, and the segment is read where it lies.
  if (std::find(segment.begin(), segment.end(), '%') == segment.end()) {
    return tokenize_content(segment, sink, path_sink);
  }
  const Bytes copy = strip_comments(segment);
  return tokenize_content(copy, sink, path_sink);
}

}  // namespace

std::optional<std::int64_t> parse_token_i64(std::string_view token) {
  if (token.empty()) return std::nullopt;
  const bool negative = token[0] == '-';
  std::string_view digits = (token[0] == '+' || token[0] == '-') ? token.substr(1) : token;
  if (digits.empty()) return std::nullopt;
  std::uint64_t magnitude = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    auto next = lq::checked_add(sat_mul(magnitude, 10), static_cast<std::uint64_t>(c - '0'));
    if (!next || *next > static_cast<std::uint64_t>(INT64_MAX) + (negative ? 1 : 0)) return std::nullopt;
    magnitude = *next;
  }
  if (negative) return magnitude == 0 ? 0 : -static_cast<std::int64_t>(magnitude - 1) - 1;
  return static_cast<std::int64_t>(magnitude);
}

std::optional<std::size_t> find_content_keyword(ByteSpan b, std::size_t start, std::string_view keyword) {
  if (keyword.size() != 2) return std::nullopt;
  // The bytes that leave the normal state: a comment, a literal string, a hex string or a
  // dictionary.
  static constexpr std::array<bool, 256> opens_state = [] {
    std::array<bool, 256> table{};
    table['%'] = table['('] = table['<'] = true;
    return table;
  }();
  enum class State { Normal, Comment, Literal, Hex } state = State::Normal;
  int depth = 0;
  for (std::size_t i = start; i < b.size(); ++i) {
    const std::uint8_t c = b[i];
    switch (state) {
      case State::Comment:
        if (c == '\r' || c == '\n') state = State::Normal;
        break;
      case State::Literal:
        if (c == '\\') {
          ++i;  // the next byte neither opens nor closes
        } else if (c == '(') {
          ++depth;
        } else if (c == ')' && --depth == 0) {
          state = State::Normal;
        }
        break;
      case State::Hex:
        if (c == '>') state = State::Normal;
        break;
      case State::Normal:
        if (!opens_state[c] && c != keyword[0]) {
          // Numbers and operators, most of a content stream: passed over in a tight loop.
          while (i + 1 < b.size() && !opens_state[b[i + 1]] && b[i + 1] != keyword[0]) ++i;
          break;
        }
        if (c == '%') {
          state = State::Comment;
        } else if (c == '(') {
          state = State::Literal;
          depth = 1;
        } else if (c == '<') {
          if (i + 1 < b.size() && b[i + 1] == '<') {
            ++i;
          } else {
            state = State::Hex;
          }
        } else if (delimited_pair(b, i, keyword[0], keyword[1])) {
          return i;
        }
        break;
    }
  }
  return std::nullopt;
}

std::optional<std::size_t> find_inline_image_end(ByteSpan b, std::size_t start) {
  for (std::size_t i = start; i + 1 < b.size(); ++i) {
    if (b[i] == 'E' && delimited_pair(b, i, 'E', 'I')) return i;
  }
  return std::nullopt;
}

Result<std::vector<PdfOperation>> parse_content_segment(ByteSpan bytes) {
  const Bytes copy = strip_comments(bytes);
  return tokenize_content(copy);
}

std::optional<PdfObject> decode_inline_image(const InlineImageParams& params, ByteSpan data,
                                             std::uint64_t content_limit) {
  if (params.width == 0 || params.height == 0) return std::nullopt;
  const bool ccitt = is_ccitt_filter(params.filter);
  Bytes samples;
  if (!params.filter) {
    samples.assign(data.begin(), data.end());
  } else if (ccitt) {
    auto pixels = decode_ccitt_fax(params, data, content_limit);
    if (!pixels) return std::nullopt;
    samples = std::move(*pixels);
  } else {
    const std::string& f = *params.filter;
    std::string full;
    if (f == "/Fl" || f == "/FlateDecode") {
      full = "FlateDecode";
    } else if (f == "/RL" || f == "/RunLengthDecode") {
      full = "RunLengthDecode";
    } else if (f == "/LZW" || f == "/LZWDecode") {
      full = "LZWDecode";
    } else if (f == "/A85" || f == "/ASCII85Decode") {
      full = "ASCII85Decode";
    } else if (f == "/AHx" || f == "/ASCIIHexDecode") {
      full = "ASCIIHexDecode";
    } else {
      return std::nullopt;
    }
    DecodeResult decoded = decode_with_filters(data, {full}, PdfObject::null(), content_limit);
    if (!decoded.ok()) return std::nullopt;
    samples = std::move(decoded.bytes());
  }
  if (params.bits_per_component == 8) {
    const std::uint64_t needed = sat_mul(sat_mul(params.width, params.height), color_components(params.color_space));
    if (samples.size() < needed) return std::nullopt;
  }
  const std::uint64_t components = color_components(params.color_space);
  PdfObject dict = PdfObject::dictionary();
  dict.set("Subtype", PdfObject::name("Image"));
  dict.set("Width", PdfObject::integer(static_cast<std::int64_t>(params.width)));
  dict.set("Height", PdfObject::integer(static_cast<std::int64_t>(params.height)));
  const std::uint64_t bpc = ccitt ? 8 : params.bits_per_component;
  dict.set("BitsPerComponent", PdfObject::integer(static_cast<std::int64_t>(bpc)));
  if (!params.indexed_base.empty()) {
    dict.set("ColorSpace",
             PdfObject::array({PdfObject::name("Indexed"), PdfObject::name(params.indexed_base),
                               PdfObject::integer(params.indexed_high), PdfObject::string(params.indexed_lookup)}));
  } else {
    dict.set("ColorSpace", PdfObject::name(components == 3   ? "DeviceRGB"
                                           : components == 4 ? "DeviceCMYK"
                                                             : "DeviceGray"));
  }
  dict.set("Interpolate", PdfObject::boolean(params.interpolate));
  if (params.image_mask) dict.set("ImageMask", PdfObject::boolean(true));
  if (!params.decode.empty()) {
    std::vector<PdfObject> decode;
    decode.reserve(params.decode.size());
    for (const std::string& v : params.decode) decode.push_back(PdfObject::real_from_text(v));
    dict.set("Decode", PdfObject::array(std::move(decode)));
  }
  return PdfObject::stream(dict, std::move(samples));
}

Status for_each_content_operation(ByteSpan content, std::uint64_t content_limit, Page& page, const OperationSink& sink,
                                  const PathOperationSink* path_sink) {
  std::size_t cursor = 0;
  // The end-marker searches of one stream may run into the data of the images after them;
  // together they examine a bounded multiple of the stream, so that a stream of many
  // unrecoverable images stays linear.
  std::uint64_t search_budget = sat_add(sat_mul(content.size(), kInlineSearchWorkFactor), kInlineSearchMinimumWork);
  for (auto bi = find_content_keyword(content, 0, "BI"); bi; bi = find_content_keyword(content, cursor, "BI")) {
    const std::size_t b = *bi;
    if (cursor < b) {
      LQ_ASSIGN_OR_RETURN(bool more, run_segment(content.subspan(cursor, b - cursor), sink, path_sink));
      if (!more) return ok_status();
    }
    const auto id = find_content_keyword(content, b + 2, "ID");
    if (!id) return ConvertError::invalid("PDF inline image has no ID delimiter");
    const InlineImageParams params = read_inline_params(content.subspan(b + 2, *id - (b + 2)));

    std::size_t d = *id + 2;
    if (d + 1 < content.size() && content[d] == 13 && content[d + 1] == 10) {
      d += 2;
    } else if (d < content.size() && is_ascii_white_space(content[d])) {
      d += 1;
    }

    std::optional<Recovered> found = exact_length_image(content, d, params, content_limit);
    if (!found) found = search_image_end(content, d, params, content_limit, search_budget);
    if (found) {
      cursor = found->resume;
      const std::uint64_t held = sizeof(PdfObject) + found->image->owned_raw_size();
      LQ_ASSIGN_OR_RETURN(bool more, sink(PdfOperation{"BI", {std::move(*found->image)}}, held));
      if (!more) return ok_status();
      continue;
    }
    const auto first_end = find_inline_image_end(content, d);
    if (!first_end) return ConvertError::invalid("PDF inline image has no EI delimiter");
    add_warning(page, "PDF inline image filter " + (params.filter ? *params.filter : std::string("unfiltered")) +
                          " could not be recovered");
    cursor = *first_end + 2;
  }
  if (cursor < content.size()) LQ_TRY(run_segment(content.subspan(cursor), sink, path_sink));
  return ok_status();
}

Result<std::vector<PdfOperation>> recover_inline_images(ByteSpan content, std::uint64_t content_limit, Page& page) {
  OperationList list;
  LQ_TRY(for_each_content_operation(content, content_limit, page, list.sink()));
  return list.take();
}

}  // namespace lq::pdf
