// The helpers of internal.hpp that several formats of this folder share.
#include "json_data/internal.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>

#include "base/json_reader.hpp"
#include "base/text_utf8.hpp"
#include "core/read_input.hpp"
#include "sniff/sniff_head.hpp"

namespace lq {

Status prescan_json_nesting(std::string_view text, const JsonWalkLimits& limits) {
  return json_nesting_prescan(text, limits);
}

// Depth and counter both start at zero on each call, so the budget covers one value tree and is
// not shared between calls.
Status check_json_value(const JsonValue& value, const JsonWalkLimits& limits) {
  std::uint64_t counter = 0;
  return json_value_budget(value, 0, counter, limits);
}

// The limit counts bytes, not characters, so text outside ASCII reaches it with fewer than 256
// characters.
std::string truncate_text_256(std::string_view text) { return truncate_text_bytes(text, 256); }

}  // namespace lq

namespace lq::json_data {

bool is_string_equal(const JsonValue* v, std::string_view text) {
  return v != nullptr && v->is_string() && v->string == text;
}

// Accepting null lets callers pass the result of member() straight in, so an absent member and one
// of another type both answer false.
bool is_array(const JsonValue* v) { return v != nullptr && v->is_array(); }

bool is_object(const JsonValue* v) { return v != nullptr && v->is_object(); }

bool has_any(const DecodedHead& h, std::initializer_list<std::string_view> needles) {
  for (const std::string_view n : needles) {
    if (h.has(n)) return true;
  }
  return false;
}

// The parse error is dropped and an empty optional returned. Sniffers rely on that to switch to
// their text probes when the head holds only part of a document.
std::optional<JsonValue> parse_rest(const DecodedHead& h) { return parse_json(h.rest()).value; }

Result<JsonValue> parse_vocabulary_json(std::string_view text, const JsonWalkLimits& limits,
                                        std::string_view invalid_prefix) {
  return parse_json_under_budget(text, limits, invalid_prefix);
}

// The steps run from cheap to costly: a bounded read, then the UTF-8 check, then the parse. Bad
// encoding is therefore reported with utf8_prefix and never reaches the parser, whose errors take
// invalid_prefix.
Result<JsonValue> read_vocabulary_json(const Path& input_path, const ConvertOptions& options, std::string_view label,
                                       std::string_view utf8_prefix, const JsonWalkLimits& limits,
                                       std::string_view invalid_prefix) {
  LQ_ASSIGN_OR_RETURN(
      const std::vector<std::uint8_t> bytes,
      read_input_bounded(input_path, std::min(options.max_input_bytes, kJsonVocabularyMaxInput), label));
  // The view borrows from bytes, which is destroyed on return, so nothing handed back may point
  // into this text.
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (std::optional<std::string> fault = utf8_error_text(text)) {
    return ConvertError::invalid(std::string(utf8_prefix) + *fault);
  }
  return parse_vocabulary_json(text, limits, invalid_prefix);
}

// The blocks are rendered into notice, which wraps the sink and carries the stamp's texts, rather
// than into the sink directly. If rendering fails, the error is returned in place of the warnings.
ConvertResult render_stamped(std::vector<DocumentBlock> blocks, const PageStamp& stamp, Warnings warnings,
                             PageSink& sink, const ConvertOptions& options) {
  FormatNotice notice(sink, std::string(stamp.format_id), std::string(stamp.kind_label), LabelRule::WhenTitleEmpty,
                      std::string(stamp.notice), warnings);
  LQ_TRY(render_document_blocks(std::move(blocks), notice, options));
  return warnings;
}

// A member of another type is treated like a missing one and gives the fallback. An empty string
// is present, so it is returned as it is.
std::string string_or(const JsonValue& object, std::string_view name, std::string_view fallback) {
  const JsonValue* v = object.member(name);
  return v != nullptr && v->is_string() ? v->string : std::string(fallback);
}

std::string_view first_chars(std::string_view text, std::size_t max_chars) {
  std::size_t pos = 0;
  for (std::size_t n = 0; n < max_chars && pos < text.size(); ++n) pos += decode_utf8_at(text, pos).length;
  return text.substr(0, pos);
}

void append_plain_shortest(std::string& out, double value) {
  // Infinity and NaN must leave early, since their text has no exponent part and the splitting
  // below depends on finding an 'e'.
  if (std::isinf(value)) {
    out += value < 0 ? "-inf" : "inf";
    return;
  }
  if (std::isnan(value)) {
    out += "NaN";
    return;
  }
  // The shortest round-trip digits come from the scientific form; they are then placed.
  char buf[64];
  // Without a precision argument to_chars gives the fewest digits that read back as the same
  // double. That takes at most 24 characters in scientific form, so the buffer is large enough.
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
  // The sign is written first and removed, so the digit placement deals with magnitudes only.
  // Negative zero keeps its sign and becomes "-0".
  if (sci.front() == '-') {
    out += '-';
    sci.remove_prefix(1);
  }
  const std::size_t e = sci.find('e');
  std::string digits;
  for (const char c : sci.substr(0, e)) {
    if (c != '.') digits += c;
  }
  int exponent = 0;
  // from_chars accepts a minus sign but not a plus sign, so a '+' has to be stepped over or the
  // exponent of 1.5e+03 would stay 0.
  std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exponent);
  // The digits d1 d2 ... stand for d1.d2... x 10^exponent.
  const long point = static_cast<long>(exponent) + 1;
  const long n = static_cast<long>(digits.size());
  // The value is below 1 and needs leading zeros. 1.25e-05 has digits "125" and point -4, so four
  // zeros follow "0." and the result is 0.0000125.
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else if (point >= n) {
    // The point lies at or beyond the last digit, so the number is whole: 1.5e+03 has digits "15"
    // and point 4, and two zeros make 1500. Zero has one digit and point 1 and comes out as "0".
    out += digits;
    out.append(static_cast<std::size_t>(point - n), '0');
  } else {
    // The point falls among the digits: 1.2345e+02 has five digits and point 3, which gives
    // 123.45.
    out.append(digits, 0, static_cast<std::size_t>(point));
    out += '.';
    out.append(digits, static_cast<std::size_t>(point), std::string::npos);
  }
}

// A missing member, a member of another type and an empty array all count as 0, so the result
// cannot tell them apart.
std::uint64_t array_length(const JsonValue& object, std::string_view name) {
  const JsonValue* v = object.member(name);
  return v != nullptr && v->is_array() ? v->elements.size() : 0;
}

}  // namespace lq::json_data
