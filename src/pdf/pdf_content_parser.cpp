// The content-stream object parser: turns content bytes (comments removed, inline images
// cut out) into operator names with their operands. One linear pass; arrays and
// dictionaries are built on an explicit stack with a depth limit. The parser is lenient in
// the way readers of real files must be: stray closing brackets are ignored, containers
// still open at the end are closed, and operands left without an operator are dropped.
#include <charconv>

#include "pdf/pdf_object.hpp"

namespace lq::pdf {

namespace {

// Arrays and dictionaries nested inside one operand.
constexpr std::size_t kMaxOperandNesting = 256;

// NUL counts as white space here, while vertical tab (11) does not and so can be part of a word.
bool is_white(std::uint8_t c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }
bool is_delimiter(std::uint8_t c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' || c == '/' ||
         c == '%';
}
// Each byte is exactly one of white, delimiter or regular. The main loop relies on this: once the
// other cases are ruled out, a word holds at least one byte and the loop advances.
bool is_regular(std::uint8_t c) { return !is_white(c) && !is_delimiter(c); }
int hex_digit(std::uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// An array or dictionary still being read. A dictionary's items hold keys and values in turn until
// it closes.
struct Container {
  bool is_dict = false;
  std::vector<PdfObject> items;
};

class ContentParser {
 public:
  // The bytes are borrowed and must outlive the parser.
  explicit ContentParser(std::span<const std::uint8_t> data) : d_(data) {}

  // Operands pile up until an operator word takes them all: "[3 2] 0 d" yields one operation, d,
  // with an array and an integer. The position is never rewound, so a parser serves one run.
  Result<std::vector<ParsedOperation>> run() {
    std::vector<ParsedOperation> ops;
    std::vector<PdfObject> operands;
    std::vector<Container> stack;
    // A finished object goes to the innermost open container, or to the operand list when none is
    // open.
    auto emit = [&](PdfObject object) {
      if (stack.empty()) {
        operands.push_back(std::move(object));
      } else {
        stack.back().items.push_back(std::move(object));
      }
    };
    // Needs a non-empty stack. The container is popped before its object is emitted, so that the
    // object lands in its parent and not in itself.
    auto close = [&]() {
      Container c = std::move(stack.back());
      stack.pop_back();
      if (!c.is_dict) {
        emit(PdfObject::array(std::move(c.items)));
        return;
      }
      PdfObject dict = PdfObject::dictionary();
      // A key without a value is dropped, as is a pair whose key is not a name: "<< /A 1 /B >>"
      // keeps only A.
      for (std::size_t i = 0; i + 1 < c.items.size(); i += 2) {
        if (auto key = c.items[i].as_name()) dict.set(*key, c.items[i + 1]);
      }
      emit(std::move(dict));
    };
    while (true) {
      skip_white_and_comments();
      if (p_ >= d_.size()) break;
      std::uint8_t c = d_[p_];
      // "<<" has to be tested before the single "<" below, which would read it as a hex string.
      if (c == '[' || (c == '<' && p_ + 1 < d_.size() && d_[p_ + 1] == '<')) {
        // The 257th open container fails the whole parse, and the operations read so far are not
        // returned.
        if (stack.size() >= kMaxOperandNesting) {
          return ConvertError::pdf("content stream: arrays and dictionaries nested deeper than " +
                                   std::to_string(kMaxOperandNesting));
        }
        stack.push_back(Container{c != '[', {}});
        p_ += c == '[' ? 1 : 2;
        continue;
      }
      if (c == ']' || (c == '>' && p_ + 1 < d_.size() && d_[p_ + 1] == '>')) {
        bool dict = c == '>';
        p_ += dict ? 2 : 1;
        // A closer of the wrong kind is consumed but closes nothing: "[1 >> 2]" is one array of 1
        // and 2.
        if (!stack.empty() && stack.back().is_dict == dict) close();
        continue;
      }
      if (c == '(') {
        emit(PdfObject::string(literal_string()));
        continue;
      }
      if (c == '<') {
        emit(PdfObject::string(hex_string()));
        continue;
      }
      if (c == '/') {
        emit(PdfObject::name(name()));
        continue;
      }
      if (c == ')' || c == '>' || c == '{' || c == '}') {
        ++p_;  // stray delimiter
        continue;
      }
      std::size_t start = p_;
      while (p_ < d_.size() && is_regular(d_[p_])) ++p_;
      std::string_view word(reinterpret_cast<const char*>(d_.data() + start), p_ - start);
      // Words that fail as numbers fall through to operators, so "1.2.3" becomes an operator name.
      if (auto number = parse_number(word)) {
        emit(std::move(*number));
      } else if (word == "true" || word == "false") {
        emit(PdfObject::boolean(word == "true"));
      } else if (word == "null") {
        emit(PdfObject::null());
      } else if (stack.empty()) {
        ops.push_back(ParsedOperation{std::string(word), std::move(operands)});
        // A moved-from vector has no guaranteed content; clearing makes it empty for the next
        // operation.
        operands.clear();
      } else {
        // An operator inside an array or dictionary has no meaning there; it is dropped
        // and the open containers end, as the operator ends its operands.
        while (!stack.empty()) close();
        // The closed containers are now operands of this operation: "[1 2 TJ" gives TJ one array.
        ops.push_back(ParsedOperation{std::string(word), std::move(operands)});
        operands.clear();
      }
    }
    return ops;
  }

 private:
  void skip_white_and_comments() {
    while (p_ < d_.size()) {
      std::uint8_t c = d_[p_];
      if (is_white(c)) {
        ++p_;
      } else if (c == '%') {
        while (p_ < d_.size() && d_[p_] != '\n' && d_[p_] != '\r') ++p_;
      } else {
        break;
      }
    }
  }

  // Takes an optional leading sign, digits and at most one point. Exponents are not numbers here,
  // so "1E5" gives none.
  static std::optional<PdfObject> parse_number(std::string_view w) {
    if (w.empty()) return std::nullopt;
    std::size_t i = 0;
    if (w[0] == '+' || w[0] == '-') i = 1;
    bool digits = false, point = false;
    for (std::size_t k = i; k < w.size(); ++k) {
      char ch = w[k];
      if (ch >= '0' && ch <= '9') {
        digits = true;
      } else if (ch == '.' && !point) {
        point = true;
      } else {
        return std::nullopt;
      }
    }
    if (!digits) {
      // A lone sign or point reads as zero, as PDF readers do.
      if (w.size() <= 2 && (w[0] == '+' || w[0] == '-' || w[0] == '.')) return PdfObject::integer(0);
      return std::nullopt;
    }
    if (!point) {
      std::int64_t v = 0;
      // from_chars accepts a minus but no plus, so only the plus is stepped over.
      const char* b = w.data() + (w[0] == '+' ? 1 : 0);
      auto [ptr, ec] = std::from_chars(b, w.data() + w.size(), v);
      if (ec == std::errc() && ptr == w.data() + w.size()) return PdfObject::integer(v);
      // Integers beyond 64 bits are kept as reals.
    }
    // Brings the text to digits on both sides of a point: "-.5" becomes "-0.5" and "+4." becomes
    // "4.0".
    std::string text(w);
    if (text[0] == '+') text.erase(0, 1);
    if (text[0] == '.') text.insert(0, "0");
    if (text.size() > 1 && text[0] == '-' && text[1] == '.') text.insert(1, "0");
    if (text.back() == '.') text.push_back('0');
    if (text.find('.') == std::string::npos) text += ".0";
    return PdfObject::real_from_text(text);
  }

  // Starts on the opening parenthesis. Balanced inner parentheses stay in the text; a string that
  // never closes runs to the end of the data.
  std::string literal_string() {
    ++p_;  // (
    std::string out;
    int depth = 1;
    while (p_ < d_.size()) {
      std::uint8_t c = d_[p_++];
      if (c == '\\') {
        if (p_ >= d_.size()) break;
        std::uint8_t e = d_[p_++];
        switch (e) {
          case 'n': out.push_back('\n'); break;
          case 'r': out.push_back('\r'); break;
          case 't': out.push_back('\t'); break;
          case 'b': out.push_back('\b'); break;
          case 'f': out.push_back('\f'); break;
          case '\r':
            // A backslash before a line end joins the lines and adds nothing; CR LF counts as one
            // line end.
            if (p_ < d_.size() && d_[p_] == '\n') ++p_;
            break;
          case '\n': break;
          default:
            if (e >= '0' && e <= '7') {
              int v = e - '0';
              // Takes at most three octal digits, so "\0053" is byte 5 followed by "3". The mask
              // keeps the low eight bits: "\777" gives 255.
              for (int k = 0; k < 2 && p_ < d_.size() && d_[p_] >= '0' && d_[p_] <= '7'; ++k) v = v * 8 + (d_[p_++] - '0');
              out.push_back(static_cast<char>(v & 0xFF));
            } else {
              // Any other escaped byte stands for itself, which lets "\)" through without touching
              // the depth.
              out.push_back(static_cast<char>(e));
            }
        }
        continue;
      }
      if (c == '(') {
        ++depth;
      } else if (c == ')') {
        if (--depth == 0) break;
      } else if (c == '\r') {
        // An end of line inside a string is one LF, whatever its bytes.
        if (p_ < d_.size() && d_[p_] == '\n') ++p_;
        out.push_back('\n');
        continue;
      }
      out.push_back(static_cast<char>(c));
    }
    return out;
  }

  // Bytes that are not hex digits are skipped, and an odd last digit is padded with zero: "<4A5>"
  // gives bytes 4A and 50.
  std::string hex_string() {
    ++p_;  // <
    std::string out;
    int high = -1;
    while (p_ < d_.size()) {
      std::uint8_t c = d_[p_++];
      if (c == '>') break;
      int v = hex_digit(c);
      if (v < 0) continue;
      if (high < 0) {
        high = v;
      } else {
        out.push_back(static_cast<char>(high * 16 + v));
        high = -1;
      }
    }
    if (high >= 0) out.push_back(static_cast<char>(high * 16));
    return out;
  }

  // "A#20B" reads as "A B", while a "#" without two hex digits after it stays as it is. A lone
  // slash gives an empty name.
  std::string name() {
    ++p_;  // /
    std::string out;
    while (p_ < d_.size() && is_regular(d_[p_])) {
      std::uint8_t c = d_[p_++];
      if (c == '#' && p_ + 1 < d_.size() && hex_digit(d_[p_]) >= 0 && hex_digit(d_[p_ + 1]) >= 0) {
        out.push_back(static_cast<char>(hex_digit(d_[p_]) * 16 + hex_digit(d_[p_ + 1])));
        p_ += 2;
        continue;
      }
      out.push_back(static_cast<char>(c));
    }
    return out;
  }

  std::span<const std::uint8_t> d_;
  // Index of the next unread byte; each read is preceded by a check against the size.
  std::size_t p_ = 0;
};

}  // namespace

Result<std::vector<ParsedOperation>> parse_content_bytes(std::span<const std::uint8_t> bytes) {
  return ContentParser(bytes).run();
}

}  // namespace lq::pdf
