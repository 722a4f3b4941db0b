// The chart JSON reader: one pass over the text, reading the records field by field in
// document order, so the first fault met (syntax or schema) is the one reported. Strings
// and numbers go through the shared JSON reader's lexers; values under unknown keys are
// skipped with an explicit stack, so they may nest to any depth.
//
// Positions follow one rule: a fault found while looking at a byte names that byte's
// column ("expected value at line 1 column 1" for a byte-order mark); a fault found after a
// token was taken (a record's missing field after its closing brace, an unknown kind name
// after its closing quote, a wrong value type after the value) names the column of the last
// byte taken.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/ascii.hpp"
#include "base/json_reader.hpp"
#include "base/message_quote.hpp"
#include "ooxml/chart/chart_spec.hpp"
#include "svg/reader/value_text.hpp"

namespace lq {
namespace {

// Labels and values of one document, over all series. Each becomes a text or a shape on the
// page (a few hundred bytes), so a large file of tiny values would otherwise take a hundred
// times its size in memory.
constexpr std::uint64_t kMaxChartItems = 1000000;

constexpr std::string_view kUnknownVariantTail =
    ", expected one of `bar`, `line`, `pie`, `donut`, `doughnut`, `area`, `scatter`";

std::optional<ChartKind> kind_of_name(std::string_view name) {
  if (name == "bar") return ChartKind::Bar;
  if (name == "line") return ChartKind::Line;
  if (name == "pie") return ChartKind::Pie;
  if (name == "doughnut" || name == "donut") return ChartKind::Doughnut;
  if (name == "area") return ChartKind::Area;
  if (name == "scatter") return ChartKind::Scatter;
  return std::nullopt;
}

// A float as an unexpected value: its shortest decimal form, with ".0" on whole numbers.
std::string float_for_message(double value) {
  std::string text = format_shortest_decimal(value);
  if (text.find_first_of(".eiN") == std::string::npos) text += ".0";
  return text;
}

double number_as_double(const JsonValue& number) {
  switch (number.number_kind) {
    case JsonValue::NumberKind::Unsigned: return static_cast<double>(number.unsigned_number);
    // "-0" is the float negative zero, not the integer 0.
    case JsonValue::NumberKind::Signed:
      return number.signed_number == 0 ? -0.0 : static_cast<double>(number.signed_number);
    case JsonValue::NumberKind::Float: break;
  }
  return number.float_number;
}

class SpecReader {
 public:
  explicit SpecReader(std::string_view text) : t_(text) {}

  Result<ChartSpec> run() {
    ChartSpec spec;
    if (!next()) {
      fail_peek("EOF while parsing a value");
    } else if (read_spec(spec)) {
      if (next()) fail_peek("trailing characters");
    }
    if (over_budget_) {
      return ConvertError::limit("chart JSON exceeds " + std::to_string(kMaxChartItems) + " labels and values");
    }
    if (fault_) return ConvertError::json(fault_->message + position_text(fault_->at));
    return spec;
  }

 private:
  struct Fault {
    std::string message;
    std::size_t at;
  };

  // Line and column of the byte before index `at` (the last byte taken); column 0 at the
  // start of a line.
  std::string position_text(std::size_t at) const {
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < at; ++i) {
      if (t_[i] == '\n') {
        ++line;
        line_start = i + 1;
      }
    }
    return " at line " + std::to_string(line) + " column " + std::to_string(at - line_start);
  }

  // A fault after the bytes taken so far.
  bool fail_here(std::string message) {
    if (!fault_) fault_ = Fault{std::move(message), i_};
    return false;
  }
  // A fault at the byte being looked at.
  bool fail_peek(std::string message) { return fail_at(i_, std::move(message)); }
  bool fail_at(std::size_t index, std::string message) {
    if (!fault_) fault_ = Fault{std::move(message), std::min(t_.size(), index + 1)};
    return false;
  }

  // Skips white space; the next byte, if any.
  std::optional<char> next() {
    while (i_ < t_.size() && is_xml_white_space(t_[i_])) ++i_;
    if (i_ >= t_.size()) return std::nullopt;
    return t_[i_];
  }

  // The rest of a literal whose first byte was taken.
  bool literal_rest(std::string_view rest) {
    for (const char expected : rest) {
      if (i_ >= t_.size()) return fail_here("EOF while parsing a value");
      if (t_[i_++] != expected) return fail_here("expected ident");
    }
    return true;
  }

  bool string_token(std::string& out) {
    std::size_t pos = i_;
    if (auto message = lex_json_string(t_, pos, out)) return fail_at(pos, std::move(*message));
    i_ = pos;
    return true;
  }

  bool number_token(JsonValue& out) {
    std::size_t pos = i_;
    auto message = lex_json_number(t_, pos, out);
    if (!message) {
      i_ = pos;
      return true;
    }
    // Out of range is found once the whole literal is taken.
    if (*message == "number out of range") {
      i_ = pos;
      return fail_here(std::move(*message));
    }
    return fail_at(pos, std::move(*message));
  }

  // The value at the cursor does not have the wanted type: take it (a scalar) or look at
  // it (an array or object) and describe it.
  bool invalid_type(std::string_view expected) {
    std::string found;
    const char c = t_[i_];
    if (c == 'n' || c == 't' || c == 'f') {
      ++i_;
      if (!literal_rest(c == 'n' ? "ull" : c == 't' ? "rue" : "alse")) return false;
      found = c == 'n' ? "null" : c == 't' ? "boolean `true`" : "boolean `false`";
    } else if (c == '-' || is_ascii_digit(c)) {
      JsonValue number;
      if (!number_token(number)) return false;
      if (number.number_kind == JsonValue::NumberKind::Unsigned) {
        found = "integer `" + std::to_string(number.unsigned_number) + "`";
      } else if (number.number_kind == JsonValue::NumberKind::Signed && number.signed_number != 0) {
        found = "integer `" + std::to_string(number.signed_number) + "`";
      } else {
        found = "floating point `" + float_for_message(number_as_double(number)) + "`";
      }
    } else if (c == '"') {
      std::string text;
      if (!string_token(text)) return false;
      found = "string " + quoted_for_message(text, NulQuote::Short);
    } else if (c == '[') {
      found = "sequence";
    } else if (c == '{') {
      found = "map";
    } else {
      return fail_peek("expected value");
    }
    return fail_here("invalid type: " + found + ", expected " + std::string(expected));
  }

  // One step of a list: true with `more` set when an element follows (the cursor at it),
  // true with `more` clear at the closing bracket (not taken).
  bool list_step(bool& first, bool& more) {
    auto c = next();
    if (!c) return fail_peek("EOF while parsing a list");
    more = false;
    if (*c == ']') return true;
    if (!first) {
      if (*c != ',') return fail_peek("expected `,` or `]`");
      ++i_;
      c = next();
    }
    first = false;
    if (!c) return fail_peek("EOF while parsing a value");
    if (*c == ']') return fail_peek("trailing comma");
    more = true;
    return true;
  }

  // The end of a list whose elements were all read.
  bool list_end() {
    const auto c = next();
    if (!c) return fail_peek("EOF while parsing a list");
    if (*c == ']') {
      ++i_;
      return true;
    }
    if (*c == ',') {
      ++i_;
      const auto after = next();
      return fail_peek(after == ']' ? "trailing comma" : "trailing characters");
    }
    return fail_peek("trailing characters");
  }

  // One step of an object: true with `key` set when a member follows (the cursor after
  // its key), true with `more` clear at the closing brace (not taken).
  bool object_step(bool& first, bool& more, std::string& key) {
    auto c = next();
    if (!c) return fail_peek("EOF while parsing an object");
    more = false;
    if (*c == '}') return true;
    if (!first) {
      if (*c != ',') return fail_peek("expected `,` or `}`");
      ++i_;
      c = next();
    }
    first = false;
    if (!c) return fail_peek("EOF while parsing a value");
    if (*c == '}') return fail_peek("trailing comma");
    if (*c != '"') return fail_peek("key must be a string");
    key.clear();
    if (!string_token(key)) return false;
    more = true;
    return true;
  }

  bool colon() {
    const auto c = next();
    if (!c) return fail_peek("EOF while parsing an object");
    if (*c != ':') return fail_peek("expected `:`");
    ++i_;
    return true;
  }

  // The closing brace of a record, then the record's own fault (a missing field) if any.
  bool object_end() {
    const auto c = next();
    if (!c) return fail_peek("EOF while parsing an object");
    if (*c != '}') return fail_peek("trailing characters");
    ++i_;
    return true;
  }

  bool duplicate(std::string_view name) {
    next();
    return fail_here("duplicate field `" + std::string(name) + "`");
  }

  bool read_string(std::string& out) {
    const auto c = next();
    if (!c) return fail_peek("EOF while parsing a value");
    if (*c != '"') return invalid_type("a string");
    return string_token(out);
  }

  bool read_optional_string(std::optional<std::string>& out) {
    if (next() == 'n') {
      ++i_;
      out.reset();
      return literal_rest("ull");
    }
    std::string text;
    if (!read_string(text)) return false;
    out = std::move(text);
    return true;
  }

  bool read_number(double& out) {
    const auto c = next();
    if (!c) return fail_peek("EOF while parsing a value");
    if (*c != '-' && !is_ascii_digit(*c)) return invalid_type("f64");
    JsonValue number;
    if (!number_token(number)) return false;
    out = number_as_double(number);
    return true;
  }

  // A list whose elements `element(out)` reads one by one.
  template <class T, class ReadElement>
  bool read_list(std::vector<T>& out, ReadElement&& element) {
    const auto c = next();
    if (!c) return fail_peek("EOF while parsing a value");
    if (*c != '[') return invalid_type("a sequence");
    ++i_;
    bool first = true;
    for (;;) {
      bool more = false;
      if (!list_step(first, more)) return false;
      if (!more) break;
      if (++items_ > kMaxChartItems) {
        over_budget_ = true;
        return fail_peek("chart item budget");
      }
      T item{};
      if (!element(item)) return false;
      out.push_back(std::move(item));
    }
    return list_end();
  }

  bool kind_name(std::string_view name, ChartKind& out) {
    const auto kind = kind_of_name(name);
    if (!kind) return fail_here("unknown variant `" + std::string(name) + "`" + std::string(kUnknownVariantTail));
    out = *kind;
    return true;
  }

  // A kind name, or an object with one kind name as key and null as value.
  bool read_kind(ChartKind& out) {
    auto c = next();
    if (!c) return fail_peek("EOF while parsing a value");
    std::string name;
    if (*c == '"') return string_token(name) && kind_name(name, out);
    if (*c != '{') return fail_peek("expected value");
    ++i_;
    c = next();
    if (!c) return fail_peek("EOF while parsing a value");
    if (*c != '"') return invalid_type("variant identifier");
    if (!string_token(name) || !kind_name(name, out) || !colon()) return false;
    c = next();
    if (!c) return fail_peek("EOF while parsing a value");
    if (*c != 'n') return invalid_type("unit");
    ++i_;
    if (!literal_rest("ull")) return false;
    c = next();
    if (!c) return fail_here("EOF while parsing an object");
    if (*c != '}') return fail_here("expected value");
    ++i_;
    return true;
  }

  // The fields of a record in the array form: each read in turn; a short array is an
  // invalid length, a long one has trailing characters.
  template <class ReadField>
  bool read_record_array(std::string_view record, std::size_t field_count, ReadField&& field) {
    ++i_;  // '['
    bool first = true;
    for (std::size_t k = 0; k < field_count; ++k) {
      bool more = false;
      if (!list_step(first, more)) return false;
      if (!more) {
        ++i_;  // ']'
        return fail_here("invalid length " + std::to_string(k) + ", expected " + std::string(record) + " with " +
                         std::to_string(field_count) + " elements");
      }
      if (!field(k)) return false;
    }
    return list_end();
  }

  // The members of a record in the object form, in any order: a known one is read by
  // `field(k)` with its index in `fields` (a repeated one is refused), an unknown one is
  // skipped; `seen` tells the caller which were present.
  template <std::size_t N, class ReadField>
  bool read_record_object(const std::array<std::string_view, N>& fields, std::array<bool, N>& seen, ReadField&& field) {
    ++i_;  // '{'
    bool first = true;
    std::string key;
    for (;;) {
      bool more = false;
      if (!object_step(first, more, key)) return false;
      if (!more) break;
      std::size_t k = 0;
      while (k < N && fields[k] != key) ++k;
      if (k == N) {
        if (!colon() || !skip_value()) return false;
        continue;
      }
      if (seen[k]) return duplicate(fields[k]);
      seen[k] = true;
      if (!colon() || !field(k)) return false;
    }
    return object_end();
  }

  bool read_spec(ChartSpec& spec) {
    auto field = [&](std::size_t k) {
      switch (k) {
        case 0: return read_kind(spec.type);
        case 1: return read_optional_string(spec.title);
        case 2: return read_list(spec.labels, [&](std::string& s) { return read_string(s); });
        default: return read_series_list(spec.series);
      }
    };
    const char c = t_[i_];
    if (c == '[') return read_record_array("struct ChartSpec", 4, field);
    if (c != '{') return invalid_type("struct ChartSpec");
    static constexpr std::array<std::string_view, 4> kFields = {"type", "title", "labels", "series"};
    std::array<bool, 4> seen{};
    if (!read_record_object(kFields, seen, field)) return false;
    if (!seen[0]) return fail_here("missing field `type`");
    if (!seen[2]) return fail_here("missing field `labels`");
    if (!seen[3]) return fail_here("missing field `series`");
    return true;
  }

  bool read_series_list(std::vector<ChartSeries>& out) {
    return read_list(out, [&](ChartSeries& s) { return read_series(s); });
  }

  bool read_series(ChartSeries& series) {
    const auto c = next();
    if (!c) return fail_peek("EOF while parsing a value");
    auto field = [&](std::size_t k) {
      switch (k) {
        case 0: return read_string(series.name);
        case 1: return read_list(series.data, [&](double& v) { return read_number(v); });
        default: return read_optional_string(series.color);
      }
    };
    if (*c == '[') return read_record_array("struct ChartSeries", 3, field);
    if (*c != '{') return invalid_type("struct ChartSeries");
    static constexpr std::array<std::string_view, 3> kFields = {"name", "data", "color"};
    std::array<bool, 3> seen{};
    if (!read_record_object(kFields, seen, field)) return false;
    if (!seen[0]) return fail_here("missing field `name`");
    if (!seen[1]) return fail_here("missing field `data`");
    return true;
  }

  // A string whose content is not kept: only its syntax is checked.
  bool skip_string() {
    ++i_;  // '"'
    for (;;) {
      if (i_ >= t_.size()) return fail_here("EOF while parsing a string");
      const auto c = static_cast<unsigned char>(t_[i_++]);
      if (c == '"') return true;
      if (c < 0x20) return fail_here("control character (\\u0000-\\u001F) found while parsing a string");
      if (c != '\\') continue;
      if (i_ >= t_.size()) return fail_here("EOF while parsing a string");
      const char e = t_[i_++];
      if (e == 'u') {
        for (int k = 0; k < 4; ++k) {
          if (i_ >= t_.size()) return fail_here("EOF while parsing a string");
          if (!is_ascii_hex_digit(t_[i_])) return fail_peek("invalid escape");
          ++i_;
        }
      } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
        return fail_here("invalid escape");
      }
    }
  }

  // Any JSON value, not kept, nested to any depth: the open arrays and objects are a stack
  // of closing brackets.
  bool skip_value() {
    std::vector<char> open;
    for (;;) {
      // A value is expected here.
      const auto c = next();
      if (!c) return fail_peek("EOF while parsing a value");
      switch (*c) {
        case 'n':
          ++i_;
          if (!literal_rest("ull")) return false;
          break;
        case 't':
          ++i_;
          if (!literal_rest("rue")) return false;
          break;
        case 'f':
          ++i_;
          if (!literal_rest("alse")) return false;
          break;
        case '"':
          if (!skip_string()) return false;
          break;
        case '[':
          ++i_;
          open.push_back(']');
          if (next() != ']') continue;
          ++i_;
          open.pop_back();
          break;
        case '{': {
          ++i_;
          const auto k = next();
          if (k == '}') {
            ++i_;
            break;
          }
          if (!k) return fail_peek("EOF while parsing an object");
          if (*k != '"') return fail_peek("key must be a string");
          if (!skip_string() || !colon()) return false;
          open.push_back('}');
          continue;
        }
        default: {
          if (*c != '-' && !is_ascii_digit(*c)) return fail_peek("expected value");
          JsonValue number;
          std::size_t pos = i_;
          // The range of a skipped number does not matter, only its syntax.
          if (auto message = lex_json_number(t_, pos, number); message && *message != "number out of range") {
            return fail_at(pos, std::move(*message));
          }
          i_ = pos;
        }
      }
      // After a value: close the containers that end here, or go on to the next value.
      for (;;) {
        if (open.empty()) return true;
        const auto after = next();
        if (open.back() == ']') {
          if (!after) return fail_peek("EOF while parsing a list");
          if (*after == ',') {
            ++i_;
            break;
          }
          if (*after != ']') return fail_peek("expected `,` or `]`");
          ++i_;
          open.pop_back();
          continue;
        }
        if (!after) return fail_peek("EOF while parsing an object");
        if (*after == ',') {
          ++i_;
          const auto k = next();
          if (k != '"') return fail_peek(k ? "key must be a string" : "EOF while parsing a value");
          if (!skip_string() || !colon()) return false;
          break;
        }
        if (*after != '}') return fail_peek("expected `,` or `}`");
        ++i_;
        open.pop_back();
      }
    }
  }

  std::string_view t_;
  std::size_t i_ = 0;
  std::optional<Fault> fault_;
  std::uint64_t items_ = 0;  // list elements read: labels, values and series
  bool over_budget_ = false;
};

}  // namespace

std::string_view chart_kind_name(ChartKind kind) {
  switch (kind) {
    case ChartKind::Bar: return "bar";
    case ChartKind::Line: return "line";
    case ChartKind::Pie: return "pie";
    case ChartKind::Doughnut: return "doughnut";
    case ChartKind::Area: return "area";
    case ChartKind::Scatter: return "scatter";
  }
  return "bar";
}

Result<ChartSpec> parse_chart_spec(std::string_view bytes) { return SpecReader(bytes).run(); }

}  // namespace lq
