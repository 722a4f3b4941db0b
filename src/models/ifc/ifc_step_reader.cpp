// The syntax layer of the IFC STEP reader: the DATA section, entity instances and their
// parameter values under fixed limits. Each instance is decoded by its type the moment it is
// read and its raw values are dropped. Complex instances (`#N=(A(...)B(...));`, used for
// units) carry no drawable geometry: they are checked for syntax, counted and skipped.
#include <charconv>
#include <cmath>

#include "base/ascii.hpp"
#include "models/ifc/ifc_model.hpp"

namespace lq {

namespace {

constexpr std::size_t kIfcCommentBytes = 8388608;
constexpr std::size_t kIfcEntityBytes = 8388608;
constexpr std::uint64_t kIfcEntityLimit = 500000;
// Counted over the whole file, not for each instance, because one cursor and its `values` counter
// serve the entire read.
constexpr std::uint64_t kIfcValueLimit = 4000000;
// list_end counts the instance's own '(' as level 1, so 63 further levels fit inside it.
// parse_value checks its depth against the same number, which bounds its recursion through
// members.
constexpr int kIfcNesting = 64;
constexpr std::size_t kIfcPointLimit = 500000;

bool ifc_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

// The quote that closes the string opened at `open` (a doubled quote is a quote character),
// looking no further than `end`; npos when the string is not closed.
std::size_t ifc_string_end(std::string_view text, std::size_t open, std::size_t end) {
  // In `'it''s'` opened at 0, the quotes at 3 and 4 are a pair and are stepped over together, so 6
  // is returned. The partner is looked for only below `end`.
  for (std::size_t i = open + 1; i < end; ++i) {
    if (text[i] != '\'') continue;
    if (i + 1 < end && text[i + 1] == '\'') {
      ++i;
      continue;
    }
    return i;
  }
  return std::string_view::npos;
}

// Walks the text with one position that the parse steps move past what they have read; list_end
// only looks ahead. The caller takes the closing ')' from list_end and passes it to arguments as
// `end`, so no value can run on into the next instance. The view does not own the text, which has
// to outlive the cursor.
class IfcStepCursor {
 public:
  explicit IfcStepCursor(std::string_view text) : text_(text) {}

  std::string_view text_;
  std::size_t pos = 0;
  std::uint64_t values = 0;

  bool at_end() const { return pos >= text_.size(); }
  // Has no bounds check: callers test at_end first, or know that pos has not moved since such a
  // test.
  char peek() const { return text_[pos]; }

  // Loops because spaces and comments may alternate. Reaching `end` is still success, so callers
  // check the position themselves before reading a character.
  Status skip_space(std::size_t end) {
    for (;;) {
      while (pos < end && ifc_space(text_[pos])) ++pos;
      if (pos + 1 < end && text_[pos] == '/' && text_[pos + 1] == '*') {
        const std::size_t close = text_.find("*/", pos + 2);
        if (close == std::string_view::npos || close + 2 > end)
          return ConvertError::invalid("unterminated IFC comment");
        if (close - pos > kIfcCommentBytes) return ConvertError::limit("IFC comment exceeds 8388608 bytes");
        pos = close + 2;
        continue;
      }
      return {};
    }
  }

  // The ')' closing the '(' at `open`: strings and comments do not count.
  Result<std::size_t> list_end(std::size_t open) const {
    int depth = 0;
    for (std::size_t i = open; i < text_.size(); ++i) {
      const char c = text_[i];
      if (c == '\'') {
        // Continues from the closing quote, and the loop's ++i steps past it. The npos test must
        // come before that increment, which would wrap npos to 0 and restart the scan.
        i = ifc_string_end(text_, i, text_.size());
        if (i == std::string_view::npos) break;
      } else if (c == '/' && i + 1 < text_.size() && text_[i + 1] == '*') {
        const std::size_t close = text_.find("*/", i + 2);
        if (close == std::string_view::npos) break;
        // Lands on the '/' of the closing mark; the loop's ++i then moves beyond it.
        i = close + 1;
      } else if (c == '(') {
        if (++depth > kIfcNesting) return ConvertError::limit("IFC argument nesting exceeds 64");
      } else if (c == ')') {
        if (--depth == 0) return i;
      }
    }
    return ConvertError::invalid("IFC entity argument list is unterminated");
  }

  // Expects pos just after the opening '(' and `end` at its matching ')'. Reaching `end` after a
  // value finishes the list; reaching it where a value is due is an error.
  Result<IfcList> arguments(std::size_t end) {
    IfcList list;
    for (;;) {
      LQ_TRY(skip_space(end));
      if (pos >= end) return ConvertError::invalid("IFC argument list ended unexpectedly");
      LQ_ASSIGN_OR_RETURN(IfcValue value, parse_value(end, 0));
      list.push_back(std::move(value));
      LQ_TRY(skip_space(end));
      if (pos >= end) return list;
      if (text_[pos] != ',') return ConvertError::invalid("invalid IFC entity argument separator");
      ++pos;
    }
  }

 private:
  // Members of a list or typed parameter after its '(' up to its ')'.
  Result<IfcList> members(std::size_t end, int depth, std::string_view separator_message) {
    IfcList list;
    LQ_TRY(skip_space(end));
    if (pos < end && text_[pos] == ')') {
      ++pos;
      return list;
    }
    for (;;) {
      LQ_ASSIGN_OR_RETURN(IfcValue value, parse_value(end, depth + 1));
      list.push_back(std::move(value));
      LQ_TRY(skip_space(end));
      if (pos < end && text_[pos] == ')') {
        ++pos;
        return list;
      }
      if (pos >= end || text_[pos] != ',') return ConvertError::invalid(std::string(separator_message));
      ++pos;
      LQ_TRY(skip_space(end));
      if (pos < end && text_[pos] == ')') {
        ++pos;
        return list;
      }
    }
  }

  Result<IfcValue> parse_value(std::size_t end, int depth) {
    // Tested before counting, so exactly 4000000 values pass. A list counts as one value besides
    // its members: `(1,2)` costs three.
    if (values >= kIfcValueLimit) return ConvertError::limit("IFC parsed value count exceeds 4000000");
    ++values;
    LQ_TRY(skip_space(end));
    if (depth > kIfcNesting) return ConvertError::limit("IFC argument nesting exceeds 64");
    if (pos >= end) return ConvertError::invalid("missing IFC value");
    const char c = text_[pos];
    if (c == '#') {
      std::size_t at = ++pos;
      while (pos < end && is_ascii_digit(text_[pos])) ++pos;
      IfcId id = 0;
      // The range holds digits only, so conversion can fail only when it is empty or the number
      // does not fit IfcId; `stop` has nothing to add.
      const auto [stop, ec] = std::from_chars(text_.data() + at, text_.data() + pos, id);
      if (at == pos || ec != std::errc() || id == 0) return ConvertError::invalid("invalid IFC reference token");
      (void)stop;
      return IfcValue{id};
    }
    if (c == '$' || c == '*') {
      ++pos;
      return IfcValue{IfcUnset{}};
    }
    if (c == '\'') {
      const std::size_t close = ifc_string_end(text_, pos, end);
      if (close == std::string_view::npos) return ConvertError::invalid("unterminated IFC quoted string");
      pos = close + 1;
      // The text of a string is not kept: a decoder sees the same IfcUnset as for `$`. Enum values
      // below are treated alike.
      return IfcValue{IfcUnset{}};
    }
    if (c == '(') {
      ++pos;
      LQ_ASSIGN_OR_RETURN(IfcList list, members(end, depth, "invalid IFC list separator"));
      return IfcValue{std::move(list)};
    }
    if (c == '.') {
      const std::size_t close = text_.find('.', pos + 1);
      if (close == std::string_view::npos || close >= end) return ConvertError::invalid("unterminated IFC enum value");
      pos = close + 1;
      return IfcValue{IfcUnset{}};
    }
    const std::size_t start = pos;
    while (pos < end && !ifc_space(text_[pos]) && text_[pos] != '(' && text_[pos] != ')' && text_[pos] != ',') ++pos;
    if (pos == start) return ConvertError::invalid("empty IFC value token");
    const std::optional<double> number = ifc_number_token(text_.substr(start, pos - start));
    // Infinity from ifc_number_token fails this test, so `1E400` ends up as IfcUnset instead of
    // reaching geometry as a non-finite coordinate.
    if (number && std::isfinite(*number)) return IfcValue{*number};
    if (pos < end && text_[pos] == '(') {
      ++pos;
      // The members are parsed to move pos past the ')' and to apply the syntax rules and limits.
      // Their values are dropped, so a number wrapped in a type name arrives as IfcUnset.
      LQ_ASSIGN_OR_RETURN(IfcList discarded, members(end, depth, "invalid IFC typed parameter separator"));
    }
    return IfcValue{IfcUnset{}};
  }

  // A decimal number: sign, digits with optional point and fraction (or point and
  // fraction), optional exponent; inf, infinity and nan are read too.
  static std::optional<double> ifc_number_token(std::string_view token) {
    std::string_view body = token;
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) body.remove_prefix(1);
    if (equals_ascii_ci(body, "inf") || equals_ascii_ci(body, "infinity") || equals_ascii_ci(body, "nan")) {
      // nan is reported as infinity too; the caller only asks whether the number is finite.
      return std::numeric_limits<double>::infinity();
    }
    // For `-12.50E+3` the sign is removed, four digits are counted, i stops at the 'E' and the
    // exponent carries it to the end. Counting digits on both sides of the point accepts `1.` but
    // refuses a lone point.
    std::size_t i = 0, digits = 0;
    while (i < body.size() && is_ascii_digit(body[i])) ++i, ++digits;
    if (i < body.size() && body[i] == '.') {
      ++i;
      while (i < body.size() && is_ascii_digit(body[i])) ++i, ++digits;
    }
    if (digits == 0) return std::nullopt;
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
      std::size_t j = i + 1;
      if (j < body.size() && (body[j] == '+' || body[j] == '-')) ++j;
      const std::size_t exp_start = j;
      while (j < body.size() && is_ascii_digit(body[j])) ++j;
      if (j == exp_start) return std::nullopt;
      i = j;
    }
    if (i != body.size()) return std::nullopt;
    // from_chars wants no '+' and no trailing point ("1." reads as 1 all the same).
    std::string_view digits_text = token;
    // front() is valid here because at least one digit was found, so the token is not empty.
    if (digits_text.front() == '+') digits_text.remove_prefix(1);
    double value = 0;
    const auto [stop, ec] = std::from_chars(digits_text.data(), digits_text.data() + digits_text.size(), value);
    if (ec == std::errc::result_out_of_range) return std::numeric_limits<double>::infinity();
    if (ec != std::errc() || stop != digits_text.data() + digits_text.size()) return std::nullopt;
    return value;
  }
};

// Whether the word at `at` is `word` in any letter case with no letter or digit around it.
bool ifc_keyword_at(std::string_view text, std::size_t at, std::string_view word) {
  // The length test comes first so that the comparison covers a full word and substr is not asked
  // to start beyond the text.
  if (at + word.size() > text.size() || !equals_ascii_ci(text.substr(at, word.size()), word)) return false;
  // Keeps the tail of a longer word from matching, such as the last four letters of `METADATA`.
  if (at > 0 && is_ascii_alnum(text[at - 1])) return false;
  return at + word.size() == text.size() || !is_ascii_alnum(text[at + word.size()]);
}

// The position after the ';' that ends the DATA keyword's statement.
Result<std::size_t> ifc_data_start(std::string_view text) {
  std::size_t i = 0;
  // Strings and comments are jumped over whole, so the word DATA inside header text does not start
  // the section. An unclosed string moves i to the end of the text, which gives the "no DATA
  // section" error.
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\'') {
      const std::size_t close = ifc_string_end(text, i, text.size());
      i = close == std::string_view::npos ? text.size() : close + 1;
      continue;
    }
    if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      const std::size_t close = text.find("*/", i + 2);
      if (close == std::string_view::npos) break;
      i = close + 2;
      continue;
    }
    if (ifc_keyword_at(text, i, "DATA")) {
      std::size_t j = i + 4;
      if (j >= text.size()) return ConvertError::invalid("IFC DATA section is unterminated");
      int depth = 0;
      bool quoted = false;
      // For `DATA;` at 0 this starts at 4 and returns 5. A ';' inside quotes or parentheses does
      // not end the statement.
      for (; j < text.size(); ++j) {
        const char d = text[j];
        // A doubled quote flips the flag twice and so leaves the state as it was.
        if (d == '\'') quoted = !quoted;
        if (quoted) continue;
        if (d == '(') ++depth;
        if (d == ')' && depth > 0) --depth;
        if (d == ';' && depth == 0) return j + 1;
      }
      return ConvertError::invalid("IFC DATA section is unterminated");
    }
    ++i;
  }
  return ConvertError::invalid("IFC file has no DATA section");
}

std::string ifc_entity_message(IfcId id, std::string_view tail) {
  return "IFC entity #" + std::to_string(id) + std::string(tail);
}

}  // namespace

Result<IfcModel> read_ifc_step(std::string_view text) {
  LQ_ASSIGN_OR_RETURN(const std::size_t data, ifc_data_start(text));
  IfcModel model;
  IfcDecodeCounters counters;
  IfcStepCursor cursor(text);
  cursor.pos = data;
  std::unordered_set<IfcId> seen;
  std::uint64_t instances = 0;
  const std::size_t end = text.size();
  for (;;) {
    LQ_TRY(cursor.skip_space(end));
    if (cursor.at_end()) break;
    if (ifc_keyword_at(text, cursor.pos, "ENDSEC")) break;
    if (cursor.peek() != '#') {
      // Anything between instances that is not a '#' is passed over one character at a time until
      // ENDSEC or the end of the text.
      ++cursor.pos;
      continue;
    }
    if (instances >= kIfcEntityLimit) return ConvertError::limit("IFC entity count exceeds 500000");
    // Kept so that the byte limit below covers the instance from its '#' to its closing ')'.
    const std::size_t hash = cursor.pos++;
    const std::size_t digits = cursor.pos;
    while (!cursor.at_end() && is_ascii_digit(cursor.peek())) ++cursor.pos;
    IfcId id = 0;
    const auto [stop, ec] = std::from_chars(text.data() + digits, text.data() + cursor.pos, id);
    (void)stop;
    if (digits == cursor.pos || ec != std::errc() || id == 0) {
      return ConvertError::invalid("IFC entity has an invalid instance identity");
    }
    LQ_TRY(cursor.skip_space(end));
    if (cursor.at_end() || cursor.peek() != '=')
      return ConvertError::invalid(ifc_entity_message(id, " is missing '='"));
    ++cursor.pos;
    LQ_TRY(cursor.skip_space(end));
    if (cursor.at_end()) return ConvertError::invalid(ifc_entity_message(id, " has no type name"));
    ++instances;
    const std::size_t type_start = cursor.pos;
    while (!cursor.at_end() && is_ascii_alnum(cursor.peek())) ++cursor.pos;
    // peek is reached only when no type character was read, so pos is still where at_end was
    // tested above.
    const bool complex = cursor.pos == type_start && cursor.peek() == '(';
    if (cursor.pos == type_start && !complex) return ConvertError::invalid(ifc_entity_message(id, " has no type name"));
    // Upper case gives the decoder one spelling to compare; for a complex instance the string is
    // empty.
    const std::string type = ascii_upper(text.substr(type_start, cursor.pos - type_start));
    LQ_TRY(cursor.skip_space(end));
    if (cursor.at_end() || cursor.peek() != '(')
      return ConvertError::invalid(ifc_entity_message(id, " has no argument list"));
    // The end is found before any value is built, so an oversized instance is refused without
    // allocating its lists.
    LQ_ASSIGN_OR_RETURN(const std::size_t close, cursor.list_end(cursor.pos));
    if (close - hash > kIfcEntityBytes) return ConvertError::limit(ifc_entity_message(id, " exceeds 8388608 bytes"));
    IfcList attributes;
    if (!complex) {
      cursor.pos += 1;
      LQ_ASSIGN_OR_RETURN(attributes, cursor.arguments(close));
    }
    // Needed for complex instances above all, whose cursor still stands at the opening '('.
    cursor.pos = close + 1;
    LQ_TRY(cursor.skip_space(end));
    if (cursor.at_end() || cursor.peek() != ';')
      return ConvertError::invalid(ifc_entity_message(id, " is missing ';'"));
    ++cursor.pos;
    // Complex instances are entered as well, so an id may not be shared between the two kinds. The
    // test precedes decoding, so a repeated id does not reach the model.
    if (!seen.insert(id).second) {
      return ConvertError::invalid("IFC file repeats instance identifier #" + std::to_string(id));
    }
    if (complex) {
      ++model.complex_instances;
      continue;
    }
    LQ_TRY(decode_ifc_entity(id, type, attributes, model, counters));
  }
  if (model.points.size() > kIfcPointLimit) return ConvertError::limit("IFC Cartesian points exceed 500000");
  return model;
}

}  // namespace lq
