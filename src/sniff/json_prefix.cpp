// A single pass over the text with a small state machine: the expected token, the open
// containers on a fixed stack, and the scanning of strings, numbers and literals, each of
// which may be cut by the end of the head.
#include "json_prefix.hpp"

#include "base/ascii.hpp"

#include <array>
#include <cstddef>

namespace lq {
namespace {

// Deeper heads are accepted without following their brackets further.
constexpr std::size_t kMaxTrackedDepth = 256;

class PrefixChecker {
 public:
  explicit PrefixChecker(std::string_view text) : text_(text) {}

  bool run() {
    skip_space();
    if (at_ >= text_.size() || (text_[at_] != '{' && text_[at_] != '[')) return false;
    while (true) {
      skip_space();
      if (at_ >= text_.size()) return true;  // cut between tokens
      if (depth_ == 0 && done_) {
        // Only another document may follow, as in a file of JSON lines.
        if (text_[at_] != '{' && text_[at_] != '[') return false;
        done_ = false;
        want_ = Want::Value;
      }
      if (!step()) return false;
      if (at_ > text_.size()) return true;  // cut inside a token
    }
  }

 private:
  enum class Want { Value, ValueOrClose, Key, KeyOrClose, Colon, CommaOrClose };

  void skip_space() {
    while (at_ < text_.size() && is_xml_white_space(text_[at_])) ++at_;
  }

  bool open(char kind) {
    if (depth_ < kMaxTrackedDepth) stack_[depth_] = kind;
    ++depth_;
    want_ = kind == '{' ? Want::KeyOrClose : Want::ValueOrClose;
    ++at_;
    return true;
  }

  bool close(char c) {
    if (depth_ == 0) return false;
    --depth_;
    if (depth_ < kMaxTrackedDepth && stack_[depth_] != (c == '}' ? '{' : '[')) return false;
    ++at_;
    after_value();
    return true;
  }

  void after_value() {
    if (depth_ == 0) {
      done_ = true;
    } else {
      want_ = Want::CommaOrClose;
    }
  }

  char container() const { return depth_ <= kMaxTrackedDepth ? stack_[depth_ - 1] : '['; }

  bool step() {
    const char c = text_[at_];
    switch (want_) {
      case Want::Colon:
        if (c != ':') return false;
        ++at_;
        want_ = Want::Value;
        return true;
      case Want::CommaOrClose:
        if (c == ',') {
          ++at_;
          want_ = container() == '{' ? Want::Key : Want::Value;
          return true;
        }
        return (c == '}' || c == ']') && close(c);
      case Want::Key:
      case Want::KeyOrClose:
        if (c == '}' && want_ == Want::KeyOrClose) return close(c);
        if (c != '"') return false;
        if (!string()) return false;
        want_ = Want::Colon;
        return true;
      case Want::ValueOrClose:
        if (c == ']') return close(c);
        [[fallthrough]];
      case Want::Value: return value(c);
    }
    return false;
  }

  bool value(char c) {
    if (c == '{' || c == '[') return open(c);
    bool ok = false;
    if (c == '"') {
      ok = string();
    } else if (c == '-' || is_ascii_digit(c)) {
      ok = number();
    } else {
      ok = literal("true") || literal("false") || literal("null");
    }
    if (ok) after_value();
    return ok;
  }

  // Each scanner leaves at_ past the token, or past the end of the text when the text
  // ends inside it.
  bool string() {
    ++at_;
    while (at_ < text_.size()) {
      const auto c = static_cast<unsigned char>(text_[at_]);
      if (c == '"') {
        ++at_;
        return true;
      }
      if (c < 0x20) return false;
      if (c == '\\') {
        if (++at_ >= text_.size()) break;
        const char e = text_[at_];
        if (e == 'u') {
          for (int i = 0; i < 4; ++i) {
            if (++at_ >= text_.size()) return cut();
            if (!is_ascii_hex_digit(text_[at_])) return false;
          }
        } else if (e != '"' && e != '\\' && e != '/' && e != 'b' && e != 'f' && e != 'n' && e != 'r' && e != 't') {
          return false;
        }
      }
      ++at_;
    }
    return cut();
  }

  bool number() {
    std::size_t i = at_;
    if (text_[i] == '-') ++i;
    if (i >= text_.size()) return cut();
    if (text_[i] == '0') {
      ++i;
    } else if (is_ascii_digit(text_[i])) {
      while (i < text_.size() && is_ascii_digit(text_[i])) ++i;
    } else {
      return false;
    }
    if (i < text_.size() && text_[i] == '.') {
      ++i;
      if (i >= text_.size()) return cut();
      if (!is_ascii_digit(text_[i])) return false;
      while (i < text_.size() && is_ascii_digit(text_[i])) ++i;
    }
    if (i < text_.size() && (text_[i] == 'e' || text_[i] == 'E')) {
      ++i;
      if (i < text_.size() && (text_[i] == '+' || text_[i] == '-')) ++i;
      if (i >= text_.size()) return cut();
      if (!is_ascii_digit(text_[i])) return false;
      while (i < text_.size() && is_ascii_digit(text_[i])) ++i;
    }
    if (i >= text_.size()) return cut();
    at_ = i;
    // A number must be followed by a delimiter, not run into letters ("12abc").
    const char next = text_[at_];
    return is_xml_white_space(next) || next == ',' || next == ']' || next == '}';
  }

  bool literal(std::string_view word) {
    const std::string_view rest = text_.substr(at_);
    if (rest.size() < word.size()) {
      if (!word.starts_with(rest)) return false;
      return cut();
    }
    if (!rest.starts_with(word)) return false;
    at_ += word.size();
    return true;
  }

  // The text ended inside a token: well-formed so far.
  bool cut() {
    at_ = text_.size() + 1;
    return true;
  }

  std::string_view text_;
  std::size_t at_ = 0;
  std::size_t depth_ = 0;
  bool done_ = false;
  Want want_ = Want::Value;
  std::array<char, kMaxTrackedDepth> stack_{};
};

std::string_view skip_byte_order_marks(std::string_view text) {
  while (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return text;
}

}  // namespace

bool is_json_text_prefix(std::string_view text) { return PrefixChecker(skip_byte_order_marks(text)).run(); }

std::vector<std::string_view> json_top_level_keys(std::string_view whole, std::size_t max_keys) {
  std::vector<std::string_view> keys;
  const std::string_view text = skip_byte_order_marks(whole);
  std::size_t i = 0;
  const auto skip_white = [&] {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
  };
  skip_white();
  if (i >= text.size() || text[i] != '{') return keys;
  ++i;
  std::size_t depth = 1;    // of the containers open at i
  bool expect_name = true;  // at depth 1, the next string is a member name
  while (i < text.size() && keys.size() < max_keys) {
    const char c = text[i];
    if (c == '"') {
      const std::size_t start = ++i;
      while (i < text.size() && text[i] != '"') i += text[i] == '\\' ? 2 : 1;
      if (i >= text.size()) break;  // cut inside a string
      const std::string_view string = text.substr(start, i - start);
      ++i;
      if (depth == 1 && expect_name) {
        skip_white();
        if (i >= text.size() || text[i] != ':') break;
        keys.push_back(string);
        expect_name = false;
        ++i;
      }
      continue;
    }
    if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      if (--depth == 0) break;
    } else if (c == ',' && depth == 1) {
      expect_name = true;
    }
    ++i;
  }
  return keys;
}

bool json_has_top_level_key(std::string_view text, std::string_view key) {
  for (const std::string_view name : json_top_level_keys(text)) {
    if (name == key) return true;
  }
  return false;
}

}  // namespace lq
