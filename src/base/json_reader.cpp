/*
 * Reads JSON text by recursive descent, either into a JsonValue tree or as a stream of calls to a
 * handler, and offers its string and number lexers for single tokens. One Reader serves one text:
 * its methods share the position pos_ and return false up the whole call chain at the first
 * problem, after fail() has noted the message and place or stop() has noted that the handler
 * declined. The entry points then turn the byte index into a line and column. Objects in a tree
 * end up sorted by name without repeats, which the lookup by name relies on.
 */
#include "json_reader.hpp"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <limits>
#include <system_error>
#include <utility>

#include "ascii.hpp"
#include "text_utf8.hpp"

namespace lq {

// A binary search, so `members` must be in ascending order with unique names, as parse_object()
// leaves them; code that adds members by hand has to keep that order. The result is null both for
// a missing name and for a value that is not an object, and it points into this value, so changing
// `members` may invalidate it.
const JsonValue* JsonValue::member(std::string_view name) const {
  if (kind != Kind::Object) return nullptr;
  const auto it = std::lower_bound(members.begin(), members.end(), name,
                                   [](const JsonMember& m, std::string_view n) { return m.name < n; });
  if (it == members.end() || it->name != name) return nullptr;
  return &it->value;
}

namespace {

// Bounds the recursion and so the stack use. Arrays and objects count together: 127 open brackets
// are accepted and the 128th is refused, in both walks.
constexpr int kMaxNesting = 127;

struct ParseFailure {
  std::string message;
  std::size_t at = 0;  // index of the byte at which the reader stopped
};

// Holds a view of the text and a reference to the options, so both must outlive it. After a false
// result either failure_ is filled or stopped_ is set.
class Reader {
 public:
  Reader(std::string_view text, const JsonParseOptions& options) : text_(text), options_(options) {}

  // The streaming walk: the same lexers, limits and messages as the tree walk.
  bool run_events(JsonEventHandler& handler) {
    handler_ = &handler;
    range_error_at_start_ = true;
    skip_white_space();
    if (!event_value(0)) return false;
    skip_white_space();
    if (pos_ < text_.size()) return fail("trailing characters");
    return true;
  }
  bool stopped() const { return stopped_; }
  // Only the place reported for a too large number changes: with this set it is the number's first
  // byte, without it the byte after the literal.
  void report_range_at_start() { range_error_at_start_ = true; }

  bool run(JsonValue& out) {
    skip_white_space();
    if (!parse_value(out, 0)) return false;
    skip_white_space();
    if (pos_ < text_.size()) return fail("trailing characters");
    return true;
  }

  const ParseFailure& failure() const { return failure_; }

  // One token at `pos`, for the lexer entries below.
  template <class Lex>
  std::optional<std::string> lex_at(std::size_t& pos, Lex&& lex) {
    // The lexers expect `pos` inside the text: parse_string() skips the opening quote without
    // looking at it, and parse_number() reads its first byte without an end check. On failure the
    // caller's position moves to the byte at fault.
    pos_ = pos;
    const bool ok = lex(*this);
    pos = ok ? pos_ : failure_.at;
    if (ok) return std::nullopt;
    return std::move(failure_.message);
  }
  bool lex_string(std::string& out) { return parse_string(out); }
  bool lex_number(JsonValue& out) { return parse_number(out); }

 private:
  // Takes the place from pos_, so a caller that wants another byte reported moves pos_ first. It
  // returns false so that it can be used directly in a return statement.
  bool fail(std::string message) {
    failure_.message = std::move(message);
    failure_.at = pos_;
    return false;
  }

  bool at_end() const { return pos_ >= text_.size(); }
  char peek() const { return text_[pos_]; }

  void skip_white_space() {
    while (!at_end()) {
      const char c = peek();
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      ++pos_;
    }
  }

  // What follows the word is left to the caller: in "nullx" the word is accepted and the x is then
  // refused as trailing characters, while "nul" fails at the end of the text.
  bool literal(std::string_view word) {
    for (const char w : word) {
      if (at_end()) return fail("EOF while parsing a value");
      if (peek() != w) return fail("expected ident");
      ++pos_;
    }
    return true;
  }

  bool stop() {
    stopped_ = true;
    return false;
  }

  // value_start() is called before the text is looked at, so the handler hears of a value even
  // when the text ends there or the value turns out to be malformed. Strings and containers are
  // handled here, since parse_value() would build them as a tree; the other values go through it
  // and arrive as a small JsonValue.
  bool event_value(int depth) {
    if (!handler_->value_start(depth)) return stop();
    if (at_end()) return fail("EOF while parsing a value");
    switch (peek()) {
      case '"': {
        // One buffer serves all string values of the walk, and parse_string() appends, so it has
        // to be emptied first.
        scratch_.clear();
        if (!parse_string(scratch_)) return false;
        return handler_->string(scratch_) || stop();
      }
      case '[': return event_array(depth);
      case '{': return event_object(depth);
      default: {
        JsonValue scalar;
        if (!parse_value(scalar, depth)) return false;
        return handler_->scalar(scalar) || stop();
      }
    }
  }

  // `depth` is that of the array itself, and its elements are one deeper. For "[1,2]" at the top
  // the handler gets element(0, 0), value_start(1), the scalar, element(0, 1), value_start(1), the
  // scalar and then array_end(0, 2).
  bool event_array(int depth) {
    if (depth + 1 > kMaxNesting) return fail("recursion limit exceeded");
    ++pos_;  // '['
    skip_white_space();
    if (at_end()) return fail("EOF while parsing a list");
    std::size_t count = 0;
    if (peek() != ']') {
      while (true) {
        if (!handler_->element(depth, count)) return stop();
        if (!event_value(depth + 1)) return false;
        ++count;
        skip_white_space();
        if (at_end()) return fail("EOF while parsing a list");
        if (peek() == ']') break;
        if (peek() != ',') return fail("expected `,` or `]`");
        ++pos_;
        skip_white_space();
        // If the text ends after the comma, this test is passed over and event_value() reports the
        // end of the text instead.
        if (!at_end() && peek() == ']') return fail("trailing comma");
      }
    }
    ++pos_;
    return handler_->array_end(depth, count) || stop();
  }

  // Members are reported in text order as they are read. Repeated names are neither merged nor
  // refused here, and `count` includes them, unlike in the tree walk.
  bool event_object(int depth) {
    if (depth + 1 > kMaxNesting) return fail("recursion limit exceeded");
    ++pos_;  // '{'
    skip_white_space();
    if (at_end()) return fail("EOF while parsing an object");
    std::size_t count = 0;
    if (peek() != '}') {
      // Kept apart from scratch_, which string values inside this object overwrite.
      std::string name;
      while (true) {
        if (at_end()) return fail("EOF while parsing an object");
        if (peek() != '"') return fail("key must be a string");
        name.clear();
        if (!parse_string(name)) return false;
        if (!handler_->member_name(depth, name)) return stop();
        skip_white_space();
        if (at_end()) return fail("EOF while parsing an object");
        if (peek() != ':') return fail("expected `:`");
        ++pos_;
        skip_white_space();
        if (!event_value(depth + 1)) return false;
        ++count;
        skip_white_space();
        if (at_end()) return fail("EOF while parsing an object");
        if (peek() == '}') break;
        if (peek() != ',') return fail("expected `,` or `}`");
        ++pos_;
        skip_white_space();
        if (!at_end() && peek() == '}') return fail("trailing comma");
      }
    }
    ++pos_;
    return handler_->object_end(depth, count) || stop();
  }

  bool parse_value(JsonValue& out, int depth) {
    if (at_end()) return fail("EOF while parsing a value");
    // Counted before the value is read, containers included but member names not: "[1,2]" costs 3,
    // so a limit of 2 fails at the second element. A limit of 0 means none.
    if (options_.max_values != 0 && ++values_ > options_.max_values) {
      over_budget_ = true;
      return fail("value count exceeds " + std::to_string(options_.max_values));
    }
    switch (peek()) {
      case 'n': out.kind = JsonValue::Kind::Null; return literal("null");
      case 't':
        out.kind = JsonValue::Kind::Boolean;
        out.boolean = true;
        return literal("true");
      case 'f':
        out.kind = JsonValue::Kind::Boolean;
        out.boolean = false;
        return literal("false");
      case '"': out.kind = JsonValue::Kind::String; return parse_string(out.string);
      // Containers are numbered from 1 for the outermost, which is also how duplicate_check_depth
      // is compared.
      case '[': return parse_array(out, depth + 1);
      case '{': return parse_object(out, depth + 1);
      default:
        if (peek() == '-' || (peek() >= '0' && peek() <= '9')) return parse_number(out);
        return fail("expected value");
    }
  }

  bool parse_array(JsonValue& out, int depth) {
    if (depth > kMaxNesting) return fail("recursion limit exceeded");
    out.kind = JsonValue::Kind::Array;
    ++pos_;  // '['
    skip_white_space();
    if (at_end()) return fail("EOF while parsing a list");
    if (peek() == ']') {
      ++pos_;
      return true;
    }
    while (true) {
      // Built apart and moved in only when complete. After a failure `out` may still hold the
      // earlier elements, so a caller must not use it when the result is false.
      JsonValue element;
      if (!parse_value(element, depth)) return false;
      out.elements.push_back(std::move(element));
      skip_white_space();
      if (at_end()) return fail("EOF while parsing a list");
      if (peek() == ']') {
        ++pos_;
        return true;
      }
      if (peek() != ',') return fail("expected `,` or `]`");
      ++pos_;
      skip_white_space();
      if (!at_end() && peek() == ']') return fail("trailing comma");
    }
  }

  bool parse_object(JsonValue& out, int depth) {
    if (depth > kMaxNesting) return fail("recursion limit exceeded");
    out.kind = JsonValue::Kind::Object;
    ++pos_;  // '{'
    skip_white_space();
    if (at_end()) return fail("EOF while parsing an object");
    if (peek() == '}') {
      ++pos_;
      return true;
    }
    std::vector<JsonMember> members;
    const bool check_duplicates = depth <= options_.duplicate_check_depth && !options_.refused_duplicates.empty();
    // The views point at the names in the options, not at member.name, whose characters may move
    // when the member is moved into the vector.
    std::vector<std::string_view> checked_seen;
    while (true) {
      if (at_end()) return fail("EOF while parsing an object");
      if (peek() != '"') return fail("key must be a string");
      JsonMember member;
      if (!parse_string(member.name)) return false;
      // Checked before the value is read, so the failure is placed just after the closing quote of
      // the second occurrence and a large value is not parsed in vain.
      if (check_duplicates && !refuse_duplicate(member.name, checked_seen)) return false;
      skip_white_space();
      if (at_end()) return fail("EOF while parsing an object");
      if (peek() != ':') return fail("expected `:`");
      ++pos_;
      skip_white_space();
      if (!parse_value(member.value, depth)) return false;
      members.push_back(std::move(member));
      skip_white_space();
      if (at_end()) return fail("EOF while parsing an object");
      if (peek() == '}') {
        ++pos_;
        break;
      }
      if (peek() != ',') return fail("expected `,` or `}`");
      ++pos_;
      skip_white_space();
      if (!at_end() && peek() == '}') return fail("trailing comma");
    }
    // Ascending names; of a repeated name the last occurrence wins, so a stable sort keeps
    // the occurrences in text order and the last one of each run is kept.
    std::stable_sort(members.begin(), members.end(),
                     [](const JsonMember& a, const JsonMember& b) { return a.name < b.name; });
    // From {"b":1,"a":2,"a":3} the sort gives a:2, a:3, b:1, and this keeps a:3 and b:1. An
    // element is moved out only after its comparison with the next one, and no later comparison
    // reads it.
    for (std::size_t i = 0; i < members.size(); ++i) {
      if (i + 1 < members.size() && members[i].name == members[i + 1].name) continue;
      out.members.push_back(std::move(members[i]));
    }
    return true;
  }

  // Records a refused-duplicate name of the current object; fails on its second occurrence.
  bool refuse_duplicate(const std::string& name, std::vector<std::string_view>& seen) {
    // Names that are not in the list pass unrecorded; parse_object() lets the last of them win.
    for (const std::string_view refused : options_.refused_duplicates) {
      if (refused != name) continue;
      for (const std::string_view earlier : seen) {
        if (earlier == refused) return fail("duplicate field `" + name + "`");
      }
      seen.push_back(refused);
      return true;
    }
    return true;
  }

  // Reads exactly four digits and stops at the first byte that is not one, leaving pos_ there for
  // the message. The digits 00e9 give 0xE9.
  bool hex4(std::uint32_t& value) {
    value = 0;
    for (int i = 0; i < 4; ++i) {
      if (at_end()) return fail("EOF while parsing a string");
      const char c = peek();
      const int digit = ascii_hex_value(c);
      if (digit < 0) return fail("invalid escape");
      value = value * 16 + static_cast<std::uint32_t>(digit);
      ++pos_;
    }
    return true;
  }

  // Appends the decoded text to `out`, which is not cleared and may be partly extended on failure.
  // pos_ must be at the opening quote, and ends just past the closing one.
  bool parse_string(std::string& out) {
    ++pos_;  // opening quote
    while (true) {
      if (at_end()) return fail("EOF while parsing a string");
      const unsigned char c = static_cast<unsigned char>(peek());
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c < 0x20) return fail("control character (\\u0000-\\u001F) found while parsing a string");
      if (c < 0x80 && c != '\\') {
        // A run of plain ASCII, nearly all of most strings, is copied in one piece.
        std::size_t end = pos_ + 1;
        while (end < text_.size()) {
          const auto b = static_cast<unsigned char>(text_[end]);
          if (b < 0x20 || b >= 0x80 || b == '"' || b == '\\') break;
          ++end;
        }
        out.append(text_.data() + pos_, end - pos_);
        pos_ = end;
        continue;
      }
      if (c != '\\') {
        // Copy one whole character; ill-formed bytes are refused.
        const Utf8Step step = decode_utf8_at(text_, pos_);
        if (!step.valid) return fail("invalid unicode code point");
        out.append(text_.substr(pos_, step.length));
        pos_ += step.length;
        continue;
      }
      ++pos_;
      if (at_end()) return fail("EOF while parsing a string");
      const char e = peek();
      // Moves past the escape letter before the switch, so hex4() starts at the first digit; the
      // default case steps back to have the letter itself reported.
      ++pos_;
      switch (e) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          // A surrogate without its partner is reported at the backslash of its escape.
          const std::size_t escape_at = pos_ - 2;
          std::uint32_t unit = 0;
          if (!hex4(unit)) return false;
          if (unit >= 0xDC00 && unit <= 0xDFFF) {
            pos_ = escape_at;
            return fail("lone trailing surrogate in hex escape");
          }
          if (unit >= 0xD800 && unit <= 0xDBFF) {
            // A leading surrogate must be followed directly by a second escape. Both bytes are
            // tested for being inside the text first, so a text that ends here is reported as a
            // lone surrogate and not as an early end.
            if (pos_ + 1 >= text_.size() || text_[pos_] != '\\' || text_[pos_ + 1] != 'u') {
              pos_ = escape_at;
              return fail("lone leading surrogate in hex escape");
            }
            pos_ += 2;
            std::uint32_t low = 0;
            if (!hex4(low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) {
              pos_ = escape_at;
              return fail("lone leading surrogate in hex escape");
            }
            // Each half carries ten bits. D83D and DE00 give 0x3D and 0x200, so 0x10000 + 0xF400 +
            // 0x200 = 0x1F600, which is then written as one UTF-8 character.
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
          }
          append_utf8(out, static_cast<char32_t>(unit));
          break;
        }
        default: --pos_; return fail("invalid escape");
      }
    }
  }

  // Checks the JSON grammar by hand first and converts afterwards, because std::from_chars accepts
  // forms that JSON forbids, such as a leading zero. The result is the narrowest fit: unsigned,
  // then signed for a minus sign, and a double for the rest.
  bool parse_number(JsonValue& out) {
    out.kind = JsonValue::Kind::Number;
    const std::size_t start = pos_;
    bool negative = false;
    if (peek() == '-') {
      negative = true;
      ++pos_;
    }
    if (at_end()) return fail("EOF while parsing a value");
    if (!is_ascii_digit(peek())) return fail("invalid number");
    // A zero must stand alone before the point or exponent: "01" is refused at the 1, while "0.1"
    // goes on.
    if (peek() == '0') {
      ++pos_;
      if (!at_end() && is_ascii_digit(peek())) return fail("invalid number");
    } else {
      while (!at_end() && is_ascii_digit(peek())) ++pos_;
    }
    bool integral = true;
    if (!at_end() && peek() == '.') {
      integral = false;
      ++pos_;
      if (at_end()) return fail("EOF while parsing a value");
      if (!is_ascii_digit(peek())) return fail("invalid number");
      while (!at_end() && is_ascii_digit(peek())) ++pos_;
    }
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
      integral = false;
      ++pos_;
      if (!at_end() && (peek() == '+' || peek() == '-')) ++pos_;
      if (at_end()) return fail("EOF while parsing a value");
      if (!is_ascii_digit(peek())) return fail("invalid number");
      while (!at_end() && is_ascii_digit(peek())) ++pos_;
    }
    const std::string_view literal = text_.substr(start, pos_ - start);
    const char* first = literal.data();
    const char* last = literal.data() + literal.size();
    // An integer that no 64-bit form holds exactly, and -0, keep their literal.
    if (integral && (literal.size() > 19 || literal == "-0")) out.string = literal;
    // The length test above also keeps the literal of some integers that fit, such as
    // 18446744073709551615 with its 20 digits; up to 19 characters, all fit. One more than that
    // number overflows here, falls through and becomes a rounded double, with the exact digits in
    // out.string.
    if (integral) {
      if (!negative) {
        std::uint64_t value = 0;
        const auto r = std::from_chars(first, last, value);
        if (r.ec == std::errc() && r.ptr == last) {
          out.number_kind = JsonValue::NumberKind::Unsigned;
          out.unsigned_number = value;
          return true;
        }
      } else {
        std::int64_t value = 0;
        const auto r = std::from_chars(first, last, value);
        if (r.ec == std::errc() && r.ptr == last) {
          out.number_kind = JsonValue::NumberKind::Signed;
          out.signed_number = value;
          return true;
        }
      }
    }
    out.number_kind = JsonValue::NumberKind::Float;
    double value = 0.0;
    const auto r = std::from_chars(first, last, value);
    // from_chars gives the same code for both directions and leaves `value` unchanged, so the
    // literal has to decide: 1e400 has magnitude 400 and fails, 1e-400 has -400 and becomes zero
    // with its sign kept.
    if (r.ec == std::errc::result_out_of_range) {
      // Out of range is either too large (an error) or too small (zero): the literal is
      // too small exactly when its decimal magnitude is negative.
      if (decimal_magnitude(literal) > 0) {
        // Whole documents report the column where the number starts; the token lexer
        // leaves its caller at the end of the literal.
        if (range_error_at_start_) pos_ = start;
        return fail("number out of range");
      }
      out.float_number = negative ? -0.0 : 0.0;
      return true;
    }
    if (r.ec != std::errc() || r.ptr != last) return fail("invalid number");
    out.float_number = value;
    return true;
  }

  // The power of ten of the first significant digit of a valid number literal with at
  // least one non-zero digit, saturated to the int range.
  static long long decimal_magnitude(std::string_view literal) {
    std::size_t i = literal.empty() || literal[0] != '-' ? 0 : 1;
    long long integer_digits = 0;
    long long leading_fraction_zeros = 0;
    bool significant = false;
    for (; i < literal.size() && is_ascii_digit(literal[i]); ++i) {
      // Leading zeros do not count, so only digits from the first non-zero one on raise the
      // magnitude.
      if (literal[i] != '0') significant = true;
      if (significant) ++integer_digits;
    }
    if (i < literal.size() && literal[i] == '.') {
      ++i;
      for (; i < literal.size() && is_ascii_digit(literal[i]); ++i) {
        if (!significant && literal[i] == '0')
          ++leading_fraction_zeros;
        else
          significant = true;
      }
    }
    long long exponent = 0;
    if (i < literal.size() && (literal[i] == 'e' || literal[i] == 'E')) {
      ++i;
      bool exp_negative = false;
      if (i < literal.size() && (literal[i] == '+' || literal[i] == '-')) exp_negative = literal[i++] == '-';
      constexpr long long kCap = std::numeric_limits<int>::max();
      for (; i < literal.size() && is_ascii_digit(literal[i]); ++i) {
        // Capped at every digit, so an exponent of any length cannot overflow the long long.
        exponent = std::min(kCap, exponent * 10 + (literal[i] - '0'));
      }
      if (exp_negative) exponent = -exponent;
    }
    // For 120e5 three integer digits give 2, plus 5 is 7. For 0.0025e3 two zeros after the point
    // give -3, plus 3 is 0, which matches the value 2.5.
    const long long position = integer_digits > 0 ? integer_digits - 1 : -(leading_fraction_zeros + 1);
    return position + exponent;
  }

  std::string_view text_;
  const JsonParseOptions& options_;
  std::size_t pos_ = 0;
  // Raised only in parse_value(), so the streaming walk does not count strings and containers.
  std::uint64_t values_ = 0;
  bool over_budget_ = false;
  bool range_error_at_start_ = false;
  bool stopped_ = false;
  // Set only by run_events(); the tree walk and the single-token lexers never touch it.
  JsonEventHandler* handler_ = nullptr;
  std::string scratch_;
  ParseFailure failure_;

 public:
  bool over_budget() const { return over_budget_; }
};

}  // namespace

JsonParseResult parse_json(std::string_view text) { return parse_json(text, JsonParseOptions{}); }

// Returns nothing on success and the message on failure, without a line and column; `pos` tells
// the caller where the lexer stopped.
std::optional<std::string> lex_json_string(std::string_view text, std::size_t& pos, std::string& out) {
  const JsonParseOptions options;
  Reader reader(text, options);
  return reader.lex_at(pos, [&](Reader& r) { return r.lex_string(out); });
}

std::optional<std::string> lex_json_number(std::string_view text, std::size_t& pos, JsonValue& out) {
  const JsonParseOptions options;
  Reader reader(text, options);
  return reader.lex_at(pos, [&](Reader& r) { return r.lex_number(out); });
}

namespace {

// " at line L column C" for a stop at byte `at`: lines from 1, C the byte's position in its
// line from 1, or 0 at the end of the text.
std::string position_text(std::string_view text, std::size_t at) {
  at = std::min(at, text.size());
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < at; ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  const std::size_t column = at - line_start + (at < text.size() ? 1 : 0);
  return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

}  // namespace

JsonParseResult parse_json(std::string_view text, const JsonParseOptions& options) {
  JsonParseResult result;
  Reader reader(text, options);
  reader.report_range_at_start();
  // Parsed into a local, so that a failed parse hands back no half-built tree.
  JsonValue value;
  if (reader.run(value)) {
    result.value = std::move(value);
    return result;
  }
  const ParseFailure& f = reader.failure();
  // Lets the caller tell a text that exceeds max_values from one that is malformed without
  // comparing messages.
  result.over_budget = reader.over_budget();
  result.error = f.message + position_text(text, f.at);
  return result;
}

JsonEventResult parse_json_events(std::string_view text, JsonEventHandler& handler) {
  JsonEventResult result;
  const JsonParseOptions options;
  Reader reader(text, options);
  result.ok = reader.run_events(handler);
  if (result.ok) return result;
  result.stopped = reader.stopped();
  // A stop by the handler is no fault of the text, so it carries no message. Events sent before an
  // error are not taken back; a handler must be ready to drop what it gathered.
  if (!result.stopped) result.error = reader.failure().message + position_text(text, reader.failure().at);
  return result;
}

}  // namespace lq
