#include "transform/path_cleaning.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <optional>

#include "base/text_numbers.hpp"
#include "svg/reader/value_text.hpp"
#include "transform/internal.hpp"

namespace lq {

namespace {

// Values closer than this count as equal, magnitudes up to it as zero.
constexpr double kPathEpsilon = 1e-6;
constexpr unsigned kPathDecimals = 6;
constexpr std::size_t kMaxPathNumbers = 7;

bool is_separator(char c) { return is_ascii_white_space(c) || c == ','; }
bool near(double a, double b) { return std::fabs(a - b) <= kPathEpsilon; }
bool near_zero(double a) { return std::fabs(a) <= kPathEpsilon; }

// A lazy tokenizer over path data. Number candidates that do not parse to a finite value
// and characters that start no token are passed over, so they are not tokens at all.
class PathCursor {
 public:
  struct Token {
    bool is_command = false;
    char command = 0;
    double number = 0;
  };

  explicit PathCursor(std::string_view text) : text_(text) {}

  // The next token, or nothing at the end. With `flag`, a '0' or '1' directly followed by a
  // digit is taken alone: the compact arc-flag form "01" is two flags, as path grammar
  // defines single-character flags.
  std::optional<Token> next(bool flag = false) {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (is_separator(c)) {
        ++pos_;
      } else if (is_ascii_letter(c)) {
        ++pos_;
        return Token{true, c, 0};
      } else if (c == '+' || c == '-' || c == '.' || is_ascii_digit(c)) {
        if (flag && (c == '0' || c == '1') && pos_ + 1 < text_.size() && is_ascii_digit(text_[pos_ + 1])) {
          ++pos_;
          return Token{false, 0, c == '1' ? 1.0 : 0.0};
        }
        const transform_detail::NumberSpan span = transform_detail::scan_decimal_number(text_, pos_);
        const std::string_view candidate = text_.substr(pos_, span.end - pos_);
        pos_ = span.end;
        if (auto value = xml::parse_decimal_f64(candidate); value && std::isfinite(*value))
          return Token{false, 0, *value};
      } else {
        ++pos_;  // a character that starts no token
      }
    }
    return std::nullopt;
  }

  std::size_t position() const { return pos_; }
  void seek(std::size_t pos) { pos_ = pos; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

std::size_t numbers_needed(char command) {
  switch (command) {
    case 'M': case 'm': case 'L': case 'l': case 'T': case 't':
      return 2;
    case 'H': case 'h': case 'V': case 'v':
      return 1;
    case 'C': case 'c':
      return 6;
    case 'S': case 's': case 'Q': case 'q':
      return 4;
    case 'A': case 'a':
      return 7;
    default:
      return 0;  // Z, z, other letters and no command: their numbers are dropped
  }
}

class PathCleaner {
 public:
  explicit PathCleaner(std::string_view text) : cursor_(text) {}

  std::string run() {
    for (;;) {
      std::optional<PathCursor::Token> token = cursor_.next();
      if (!token) break;
      if (token->is_command) {
        command_ = token->command;
        if ((command_ == 'Z' || command_ == 'z') && last_written_ != 'Z') {
          write_segment('Z', {}, 0);
          current_x_ = start_x_;
          current_y_ = start_y_;
        }
        continue;
      }
      const std::size_t needed = numbers_needed(command_);
      if (needed == 0) continue;
      // Read the rest of the command's numbers after this one; when they are not all here,
      // only this one number is dropped and reading resumes right after it.
      const std::size_t after_first = cursor_.position();
      std::array<double, kMaxPathNumbers> n{};
      n[0] = token->number;
      bool complete = true;
      for (std::size_t k = 1; k < needed; ++k) {
        const bool flag = (command_ == 'A' || command_ == 'a') && (k == 3 || k == 4);
        std::optional<PathCursor::Token> arg = cursor_.next(flag);
        if (!arg || arg->is_command) {
          complete = false;
          break;
        }
        n[k] = arg->number;
      }
      if (!complete) {
        cursor_.seek(after_first);
        continue;
      }
      apply(n);
    }
    return std::move(out_);
  }

 private:
  void write_segment(char command, const std::array<double, kMaxPathNumbers>& n, std::size_t count) {
    if (!out_.empty()) out_ += ' ';
    out_ += command;
    for (std::size_t k = 0; k < count; ++k) {
      out_ += ' ';
      out_ += format_path_number(n[k]);
    }
    last_written_ = command;
  }

  void apply(const std::array<double, kMaxPathNumbers>& n) {
    const char c = command_;
    switch (c) {
      case 'M':
        write_segment('M', n, 2);
        current_x_ = start_x_ = n[0];
        current_y_ = start_y_ = n[1];
        command_ = 'L';
        break;
      case 'm':
        write_segment('m', n, 2);
        current_x_ = start_x_ = current_x_ + n[0];
        current_y_ = start_y_ = current_y_ + n[1];
        command_ = 'l';
        break;
      case 'L':
        if (near(n[0], current_x_) && near(n[1], current_y_)) break;
        write_segment('L', n, 2);
        current_x_ = n[0];
        current_y_ = n[1];
        break;
      case 'l':
        if (near_zero(n[0]) && near_zero(n[1])) break;
        write_segment('l', n, 2);
        current_x_ += n[0];
        current_y_ += n[1];
        break;
      case 'H':
        if (near(n[0], current_x_)) break;
        write_segment('H', n, 1);
        current_x_ = n[0];
        break;
      case 'h':
        if (near_zero(n[0])) break;
        write_segment('h', n, 1);
        current_x_ += n[0];
        break;
      case 'V':
        if (near(n[0], current_y_)) break;
        write_segment('V', n, 1);
        current_y_ = n[0];
        break;
      case 'v':
        if (near_zero(n[0])) break;
        write_segment('v', n, 1);
        current_y_ += n[0];
        break;
      default: {
        // Curves, smooth curves and arcs are always written; the end point is their last pair.
        const std::size_t count = numbers_needed(c);
        write_segment(c, n, count);
        const bool relative = c >= 'a' && c <= 'z';
        current_x_ = (relative ? current_x_ : 0.0) + n[count - 2];
        current_y_ = (relative ? current_y_ : 0.0) + n[count - 1];
        break;
      }
    }
  }

  PathCursor cursor_;
  std::string out_;
  char command_ = 0;
  char last_written_ = 0;
  double current_x_ = 0, current_y_ = 0;
  double start_x_ = 0, start_y_ = 0;
};

}  // namespace

std::string format_path_number(double value) {
  return format_fixed_number(value, {kPathDecimals, true, NegativeZero::kDrop, NonFiniteText::kCLibrary});
}

std::string clean_path_data(std::string_view text) { return PathCleaner(text).run(); }

}  // namespace lq
