// The token scanner: PostScript's lexical rules over the program text. Procedures are read
// whole into executable arrays with an explicit stack, so nesting depth costs no recursion.
#include <cmath>

#include "base/ascii.hpp"
#include "postscript/internal.hpp"

namespace lq::postscript {
namespace {

constexpr std::size_t kMaxProcedureNesting = 1000;

// Includes NUL and form feed. Line endings are ordinary white space here, so code that must treat
// a carriage return and line feed as one unit checks for them itself.
bool is_ps_white(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0'; }
bool is_delimiter(char c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' || c == '/' ||
         c == '%';
}

// A decimal number (sign, digits with an optional fraction, optional exponent) or a radix
// number (base#digits); nothing for any other word.
std::optional<double> parse_number(std::string_view word) {
  // Only a one- or two-character base counts as a radix prefix. A word such as 100#1 falls through
  // to the decimal scan, stops at '#' and so remains a name.
  if (const std::size_t hash = word.find('#'); hash != std::string_view::npos && hash > 0 && hash <= 2) {
    int base = 0;
    for (char c : word.substr(0, hash)) {
      if (!is_ascii_digit(c)) return std::nullopt;
      base = base * 10 + (c - '0');
    }
    if (base < 2 || base > 36 || hash + 1 >= word.size()) return std::nullopt;
    double value = 0;
    for (char c : word.substr(hash + 1)) {
      // Digits above nine are letters in either case, a being 10. The 99 exceeds the largest base,
      // 36, so any other character fails the next test. 16#fF gives 15 * 16 + 15 = 255.
      const int digit = is_ascii_digit(c) ? c - '0' : is_ascii_letter(c) ? ascii_lower(c) - 'a' + 10 : 99;
      if (digit >= base) return std::nullopt;
      value = value * base + digit;
    }
    return value;
  }
  std::size_t i = 0;
  if (i < word.size() && (word[i] == '+' || word[i] == '-')) ++i;
  // Counts digits on both sides of the point, so "4." and ".5" are numbers while "-", "+" and "."
  // are left as names.
  std::size_t digits = 0;
  while (i < word.size() && is_ascii_digit(word[i])) ++i, ++digits;
  if (i < word.size() && word[i] == '.') {
    ++i;
    while (i < word.size() && is_ascii_digit(word[i])) ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (i < word.size() && (word[i] == 'e' || word[i] == 'E')) {
    ++i;
    if (i < word.size() && (word[i] == '+' || word[i] == '-')) ++i;
    std::size_t exponent = 0;
    while (i < word.size() && is_ascii_digit(word[i])) ++i, ++exponent;
    if (exponent == 0) return std::nullopt;
  }
  // The whole word has to be used up: 12abc is a name, not the number 12 followed by something
  // else.
  if (i != word.size()) return std::nullopt;
  // The copy supplies the terminating NUL that strtod needs and a string_view does not promise.
  return std::strtod(std::string(word).c_str(), nullptr);
}

// Expects at on the opening parenthesis and leaves it just past the matching one. Unescaped inner
// parentheses are kept in the text and only change depth, so (a(b)c) yields a(b)c.
Result<std::string> literal_string(std::string_view text, std::size_t& at) {
  std::string out;
  int depth = 1;
  ++at;  // '('
  while (at < text.size()) {
    const char c = text[at++];
    if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (--depth == 0) return out;
    } else if (c == '\\' && at < text.size()) {
      const char e = text[at++];
      switch (e) {
        case 'n': out += '\n'; continue;
        case 'r': out += '\r'; continue;
        case 't': out += '\t'; continue;
        case 'b': out += '\b'; continue;
        case 'f': out += '\f'; continue;
        // A backslash before a line break joins the lines: neither character reaches the string,
        // and a carriage return with line feed counts as one break.
        case '\n': continue;
        case '\r':
          if (at < text.size() && text[at] == '\n') ++at;
          continue;
        default: break;
      }
      if (e >= '0' && e <= '7') {
        int value = e - '0';
        // At most two more octal digits are taken, so \0053 is byte 5 followed by the character 3.
        // Masking to eight bits turns \777, which is 511, into 255.
        for (int k = 0; k < 2 && at < text.size() && text[at] >= '0' && text[at] <= '7'; ++k) {
          value = value * 8 + (text[at++] - '0');
        }
        out += static_cast<char>(value & 0xFF);
        continue;
      }
      // Any other escaped character stands for itself without the backslash. This is also how \(
      // and \) enter the string without touching depth.
      out += e;
      continue;
    }
    out += c;
  }
  return ConvertError::invalid("PostScript string is not terminated");
}

}  // namespace

// Starts after the opening '<' and leaves at past the '>'. high holds the first digit of a pending
// pair, or -1 when none is pending.
Result<std::string> hex_data(std::string_view text, std::size_t& at) {
  std::string out;
  int high = -1;
  while (at < text.size()) {
    const char c = text[at++];
    if (c == '>') {
      // An odd final digit is padded with a zero, so ABC> gives the bytes AB and C0.
      if (high >= 0) out += static_cast<char>(high << 4);
      return out;
    }
    if (is_ps_white(c)) continue;
    if (!is_ascii_hex_digit(c)) return ConvertError::invalid("PostScript hexadecimal string holds a non-hex character");
    const int digit = ascii_hex_value(c);
    if (high < 0) {
      high = digit;
    } else {
      out += static_cast<char>(high << 4 | digit);
      high = -1;
    }
  }
  return ConvertError::invalid("PostScript hexadecimal string is not terminated");
}

namespace {

Result<std::string> hex_string(std::string_view text, std::size_t& at) {
  ++at;  // '<'
  return hex_data(text, at);
}

// A string written in base 85 between "<~" and "~>": groups of five characters for four
// bytes, "z" for four zero bytes, a last group of two to four characters for one to three.
Result<std::string> ascii85_string(std::string_view text, std::size_t& at) {
  std::string out;
  // Five base-85 digits can exceed 32 bits, so the group is gathered in 64 bits, where the range
  // check can still see the excess.
  std::uint64_t group = 0;
  int count = 0;
  at += 2;  // "<~"
  while (at < text.size()) {
    const char c = text[at++];
    if (c == '~') {
      // A '~' without '>' leaves the loop and is reported as an unterminated string.
      if (at >= text.size() || text[at] != '>') break;
      ++at;
      if (count == 1) return ConvertError::invalid("PostScript ASCII85 string ends inside a group");
      if (count > 1) {
        const int given = count;
        // Missing characters count as the highest digit, 84, because the low bytes are then cut
        // off. For "5l" the digits 20 and 75 pad to 1090685999, whose top byte is 65, the letter
        // A; padding with zeros would give 64.
        for (; count < 5; ++count) group = group * 85 + 84;
        for (int i = 0; i < given - 1; ++i) out += static_cast<char>((group >> (24 - 8 * i)) & 0xFF);
      }
      return out;
    }
    if (is_ps_white(c)) continue;
    // Inside a group 'z' is not a shorthand and fails the range test below.
    if (c == 'z' && count == 0) {
      out.append(4, '\0');
      continue;
    }
    if (c < '!' || c > 'u')
      return ConvertError::invalid("PostScript ASCII85 string holds a character outside '!' to 'u'");
    group = group * 85 + std::uint64_t(c - '!');
    if (++count == 5) {
      if (group > 0xFFFFFFFFull) return ConvertError::invalid("PostScript ASCII85 string has a group beyond 32 bits");
      for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((group >> shift) & 0xFF);
      group = 0;
      count = 0;
    }
  }
  return ConvertError::invalid("PostScript ASCII85 string is not terminated");
}

Object string_object(std::string text) {
  return Object{StringObj{std::make_shared<std::string>(std::move(text)), false}};
}
Object exec_name(std::string text) { return Object{Name{std::move(text), true}}; }

// One object that is not a procedure, or the braces that open and close one.
enum class Brace { None, Open, Close };
// With neither an object nor a brace, a piece means the end of the text.
struct Piece {
  std::optional<Object> object;
  Brace brace = Brace::None;
  bool immediate = false;  // a name written //name
};

Result<Piece> next_piece(std::string_view text, std::size_t& at) {
  // Loops because a comment may be followed by more white space and further comments.
  for (;;) {
    while (at < text.size() && is_ps_white(text[at])) ++at;
    if (at >= text.size()) return Piece{};
    if (text[at] != '%') break;
    while (at < text.size() && text[at] != '\n' && text[at] != '\r') ++at;
  }
  const char c = text[at];
  if (c == '{') return ++at, Piece{std::nullopt, Brace::Open};
  if (c == '}') return ++at, Piece{std::nullopt, Brace::Close};
  if (c == '(') {
    LQ_ASSIGN_OR_RETURN(std::string s, literal_string(text, at));
    return Piece{string_object(std::move(s))};
  }
  // The two-character forms must be tested before the single '<', or "<<" and "<~" would be read
  // as hexadecimal strings.
  if (c == '<' && at + 1 < text.size() && text[at + 1] == '<') return at += 2, Piece{exec_name("<<")};
  if (c == '>' && at + 1 < text.size() && text[at + 1] == '>') return at += 2, Piece{exec_name(">>")};
  if (c == '<' && at + 1 < text.size() && text[at + 1] == '~') {
    LQ_ASSIGN_OR_RETURN(std::string s, ascii85_string(text, at));
    return Piece{string_object(std::move(s))};
  }
  if (c == '<') {
    LQ_ASSIGN_OR_RETURN(std::string s, hex_string(text, at));
    return Piece{string_object(std::move(s))};
  }
  if (is_binary_token_start(c)) {
    Result<Object> object = read_binary_token(text, at);
    if (!object.ok()) return object.error();
    Piece piece;
    piece.object.emplace(std::move(*object));
    return piece;
  }
  if (c == '[' || c == ']') return ++at, Piece{exec_name(std::string(1, c))};
  if (c == ')' || c == '>') return ++at, Piece{exec_name(std::string(1, c))};
  bool literal = false, immediate = false;
  if (c == '/') {
    literal = true;
    ++at;
    if (at < text.size() && text[at] == '/') ++at, immediate = true;
  }
  // Every delimiter has been dealt with by now, so a word without a leading slash has at least one
  // character and the scan always moves forward. After a slash the word may be empty, giving an
  // empty name.
  const std::size_t start = at;
  // A binary token's first byte ends a word, as white space does.
  while (at < text.size() && !is_ps_white(text[at]) && !is_delimiter(text[at]) && !is_binary_token_start(text[at])) {
    ++at;
  }
  const std::string_view word = text.substr(start, at - start);
  // The white-space byte that ends a word is read with it (a carriage return and line feed
  // together), so data read from the program right after an operator starts after it.
  if (at < text.size() && is_ps_white(text[at])) {
    at += text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
  }
  // A slash keeps digits from becoming a number: /12 is a name, 12 is a number.
  if (!literal) {
    if (auto number = parse_number(word)) return Piece{Object{*number}};
  }
  Piece piece{Object{Name{std::string(word), !literal}}};
  piece.immediate = immediate;
  return piece;
}

}  // namespace

Result<TokenScan> next_token(std::string_view text, std::size_t& at, const Interpreter* names) {
  std::vector<ArrayRef> open;
  TokenScan scan;
  for (;;) {
    LQ_ASSIGN_OR_RETURN(Piece piece, next_piece(text, at));
    if (piece.brace == Brace::Open) {
      if (open.size() >= kMaxProcedureNesting) return ConvertError::limit("PostScript procedures nest too deeply");
      open.push_back(std::make_shared<ArrayBody>());
      continue;
    }
    std::optional<Object> object;
    if (piece.brace == Brace::Close) {
      if (open.empty()) return ConvertError::invalid("PostScript program has an unmatched '}'");
      // A finished procedure is treated like any other object from here on: it joins the enclosing
      // procedure, or is returned if it was the outermost.
      object = Object{ArrayObj{std::move(open.back()), true}};
      open.pop_back();
    } else if (!piece.object) {
      if (!open.empty()) return ConvertError::invalid("PostScript procedure is not terminated");
      return scan;
    } else {
      object = std::move(piece.object);
      // An immediately evaluated name stands for its value where the program is read.
      if (piece.immediate && names != nullptr) {
        if (const Object* value = lookup_name(*names, std::get<Name>(object->v).text)) object = *value;
      }
    }
    // Adds up every object read, nested ones and the procedures themselves included. {1 (ab)}
    // counts three objects plus the two string bytes.
    scan.bytes += sizeof(Object);
    if (const auto* s = std::get_if<StringObj>(&object->v)) scan.bytes += s->size();
    if (open.empty()) {
      scan.object = std::move(object);
      return scan;
    }
    open.back()->push_back(std::move(*object));
  }
}

}  // namespace lq::postscript
