// The content-stream tokenizer: content bytes (comments already removed, inline images
// already cut out) into operations, each an operator name with its operand objects.
//
// One linear pass over the bytes, each operation handed to the caller's sink as soon as its
// operator is read, so that a page's operations need not all be held at once. Arrays and
// dictionaries are built on an explicit stack
// with a depth limit, so no input can deepen a recursion. The tokenizer is lenient the way
// readers of real files must be: stray closing brackets are passed over, containers still
// open at an operator or at the end are closed, and operands left without an operator at
// the end are dropped.
#include <algorithm>
#include <array>
#include <charconv>

#include "core/conversion_budget.hpp"

#include "base/ascii.hpp"
#include "pdf/internal.hpp"

namespace lq::pdf {

namespace {

constexpr bool is_delimiter(std::uint8_t c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' || c == '/' ||
         c == '%';
}

// Regular bytes (neither white space nor a delimiter) by table: the tokenizer asks for
// every byte of every number and operator.
constexpr std::array<bool, 256> kRegular = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c) {
    const auto byte = static_cast<std::uint8_t>(c);
    table[byte] = !is_pdf_white_space(static_cast<char>(byte)) && !is_delimiter(byte);
  }
  return table;
}();

inline bool is_regular(std::uint8_t c) { return kRegular[c]; }

struct Container {
  bool is_dict = false;
  std::vector<PdfObject> items;
};

class ContentTokenizer {
 public:
  ContentTokenizer(std::span<const std::uint8_t> data, const OperationSink& sink, const PathOperationSink* path_sink)
      : d_(data), sink_(sink), path_sink_(path_sink) {}

  // False when the sink stopped the reading.
  Result<bool> run() {
    while (true) {
      skip_white_and_comments();
      if (p_ >= d_.size()) break;
      const std::uint8_t c = d_[p_];
      if (c == '[' || (c == '<' && next_is('<'))) {
        if (stack_.size() >= kMaxContentOperandNesting) return content_nesting_error();
        stack_.push_back(Container{c != '[', {}});
        p_ += c == '[' ? 1 : 2;
      } else if (c == ']' || (c == '>' && next_is('>'))) {
        const bool dict = c == '>';
        p_ += dict ? 2 : 1;
        // A closer that does not match the innermost container is passed over.
        if (!stack_.empty() && stack_.back().is_dict == dict) close();
      } else if (c == '(') {
        emit_text(PdfObject::string, literal_string());
      } else if (c == '<') {
        emit_text(PdfObject::string, hex_string());
      } else if (c == '/') {
        emit_text(PdfObject::name, name());
      } else if (!is_regular(c)) {
        ++p_;  // a stray ')', '>', '{' or '}'
      } else {
        LQ_ASSIGN_OR_RETURN(bool more, word());
        if (!more) return false;
      }
    }
    return true;
  }

 private:
  bool next_is(std::uint8_t c) const { return p_ + 1 < d_.size() && d_[p_ + 1] == c; }

  void emit(PdfObject object) {
    held_ += sizeof(PdfObject);
    if (stack_.empty()) {
      make_pending_operands();
      operands_.push_back(std::move(object));
    } else {
      stack_.back().items.push_back(std::move(object));
    }
  }

  // The plain numbers read since the last operator become operand objects, in their order,
  // ahead of whatever operand comes next.
  void make_pending_operands() {
    for (std::size_t i = 0; i < pending_count_; ++i) {
      held_ += sizeof(PdfObject);
      operands_.push_back(*parse_number(pending_word(i)));
    }
    pending_count_ = 0;
    only_numbers_ = false;
  }

  std::string_view pending_word(std::size_t i) const {
    return {reinterpret_cast<const char*>(d_.data() + pending_[i].start), pending_[i].size};
  }

  // A number outside any array or dictionary. While an operation's operands are all such
  // numbers (at most six of them), only their places are kept: a path construction operator
  // takes their values without operand objects.
  void emit_number(std::size_t start, std::size_t size) {
    if (path_sink_ != nullptr && stack_.empty() && only_numbers_ && pending_count_ < pending_.size()) {
      pending_[pending_count_++] = {start, size};
      return;
    }
    emit(std::move(*parse_number({reinterpret_cast<const char*>(d_.data() + start), size})));
  }

  void emit_text(PdfObject (*make)(std::string_view), const std::string& bytes) {
    held_ += bytes.size();
    emit(make(bytes));
  }

  void close() {
    Container c = std::move(stack_.back());
    stack_.pop_back();
    if (!c.is_dict) {
      emit(PdfObject::array(std::move(c.items)));
      return;
    }
    // Pairs whose key is not a name are left out; a last key without a value too.
    PdfObject dict = PdfObject::dictionary();
    for (std::size_t i = 0; i + 1 < c.items.size(); i += 2) {
      if (auto key = c.items[i].as_name()) dict.set(*key, c.items[i + 1]);
    }
    emit(std::move(dict));
  }

  // A number, a keyword value, or an operator, which goes to the sink with its operands.
  Result<bool> word() {
    const std::size_t start = p_;
    while (p_ < d_.size() && is_regular(d_[p_])) ++p_;
    std::string_view w(reinterpret_cast<const char*>(d_.data() + start), p_ - start);
    if (is_number(w)) {
      emit_number(start, w.size());
    } else if (w == "true" || w == "false") {
      emit(PdfObject::boolean(w == "true"));
    } else if (w == "null") {
      emit(PdfObject::null());
    } else {
      // An operator ends its operands: containers still open inside them are closed.
      while (!stack_.empty()) close();
      if (pending_count_ > 0 && is_path_construction_operator(w)) {
        std::array<double, 6> numbers{};
        for (std::size_t i = 0; i < pending_count_; ++i) numbers[i] = number_value(pending_word(i));
        const std::size_t count = pending_count_;
        pending_count_ = 0;
        held_ = 0;
        return (*path_sink_)(w, std::span<const double>(numbers.data(), count));
      }
      make_pending_operands();
      only_numbers_ = true;
      const std::uint64_t held = held_ + (w.size() > 15 ? w.size() + 1 : 0);
      held_ = 0;
      // The operation and its operand list are handed to the sink and taken back after it,
      // so that a stream of operations allocates no new list per operation (a sink that
      // keeps the operation moves them away, and the next list grows anew).
      operation_.op.assign(w);
      operation_.operands.swap(operands_);
      Result<bool> more = sink_(std::move(operation_), held);
      operands_.swap(operation_.operands);
      operands_.clear();
      operation_.operands.clear();
      return more;
    }
    return true;
  }

  void skip_white_and_comments() {
    while (p_ < d_.size()) {
      const std::uint8_t c = d_[p_];
      if (is_pdf_white_space(c)) {
        ++p_;
      } else if (c == '%') {
        while (p_ < d_.size() && d_[p_] != '\n' && d_[p_] != '\r') ++p_;
      } else {
        break;
      }
    }
  }

  // Whether parse_number reads `w` as a number.
  static bool is_number(std::string_view w) {
    std::size_t i = (w[0] == '+' || w[0] == '-') ? 1 : 0;
    bool digits = false;
    bool point = false;
    for (std::size_t k = i; k < w.size(); ++k) {
      const char ch = w[k];
      if (ch >= '0' && ch <= '9') {
        digits = true;
      } else if (ch == '.' && !point) {
        point = true;
      } else {
        return false;
      }
    }
    return digits || w == "+" || w == "-" || w == "." || w == "+." || w == "-.";
  }

  // The value parse_number(w)->as_number() answers, for a word is_number accepts. An
  // integer of at most 18 digits is exact as it stands. A real of at most 15 significant
  // digits and 22 decimals is its digits as an integer divided by a power of ten, both
  // exact in a double, so the one division rounds the decimal value correctly, as the
  // library parse does; it is then narrowed to 32 bits as every real is. Longer words
  // take the general parse.
  static double number_value(std::string_view w) {
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const bool negative = w[0] == '-';
    std::size_t i = (w[0] == '+' || w[0] == '-') ? 1 : 0;
    std::uint64_t mantissa = 0;
    int significant = 0;
    int decimals = 0;
    bool point = false;
    bool digits = false;
    for (; i < w.size(); ++i) {
      const char ch = w[i];
      if (ch == '.') {
        point = true;
        continue;
      }
      digits = true;
      if (mantissa != 0 || ch != '0') ++significant;
      if (significant > 18) return parse_number(w)->as_number().value_or(0);
      mantissa = mantissa * 10 + static_cast<std::uint64_t>(ch - '0');
      if (point) ++decimals;
    }
    if (!digits) return 0;  // a lone sign or point is the integer 0
    if (!point) {
      const auto value = static_cast<std::int64_t>(mantissa);
      return static_cast<double>(negative ? -value : value);
    }
    if (significant > 15 || decimals > 22) return parse_number(w)->as_number().value_or(0);
    double value = static_cast<double>(mantissa) / kPowers[decimals];
    if (negative) value = -value;
    return static_cast<double>(static_cast<float>(value));
  }

  // Integers (optional sign, digits) and reals (one point). Integers beyond 64 bits are
  // kept as reals; a lone sign or point reads as 0, as readers of real files do.
  static std::optional<PdfObject> parse_number(std::string_view w) {
    if (!is_number(w)) return std::nullopt;
    const std::size_t sign = (w[0] == '+' || w[0] == '-') ? 1 : 0;
    if (w.find_first_of("0123456789", sign) == std::string_view::npos) return PdfObject::integer(0);
    if (w.find('.') == std::string_view::npos) {
      std::int64_t v = 0;
      const char* b = w.data() + (w[0] == '+' ? 1 : 0);
      auto [ptr, ec] = std::from_chars(b, w.data() + w.size(), v);
      if (ec == std::errc() && ptr == w.data() + w.size()) return PdfObject::integer(v);
    }
    std::string text(w);
    if (text[0] == '+') text.erase(0, 1);
    if (text[0] == '.') text.insert(0, "0");
    if (text.size() > 1 && text[0] == '-' && text[1] == '.') text.insert(1, "0");
    if (text.back() == '.') text.push_back('0');
    if (text.find('.') == std::string::npos) text += ".0";
    return PdfObject::real_from_text(text);
  }

  // ( ... ) with nested parentheses, the escapes \n \r \t \b \f \( \) \\ and \ddd, a
  // backslash before a line end joining the lines, and any line end inside the string read
  // as one LF. A string still open at the end runs to the end.
  std::string literal_string() {
    ++p_;
    std::string out;
    int depth = 1;
    while (p_ < d_.size()) {
      const std::uint8_t c = d_[p_++];
      if (c == '\\') {
        if (p_ >= d_.size()) break;
        const std::uint8_t e = d_[p_++];
        switch (e) {
          case 'n': out.push_back('\n'); break;
          case 'r': out.push_back('\r'); break;
          case 't': out.push_back('\t'); break;
          case 'b': out.push_back('\b'); break;
          case 'f': out.push_back('\f'); break;
          case '\r':
            if (p_ < d_.size() && d_[p_] == '\n') ++p_;
            break;
          case '\n': break;
          default:
            if (e >= '0' && e <= '7') {
              int v = e - '0';
              for (int k = 0; k < 2 && p_ < d_.size() && d_[p_] >= '0' && d_[p_] <= '7'; ++k) {
                v = v * 8 + (d_[p_++] - '0');
              }
              out.push_back(static_cast<char>(v & 0xFF));
            } else {
              out.push_back(static_cast<char>(e));  // \( \) \\ and an unknown escape: the byte
            }
        }
        continue;
      }
      if (c == '(') {
        ++depth;
      } else if (c == ')') {
        if (--depth == 0) break;
      } else if (c == '\r') {
        if (p_ < d_.size() && d_[p_] == '\n') ++p_;
        out.push_back('\n');
        continue;
      }
      out.push_back(static_cast<char>(c));
    }
    return out;
  }

  // < ... >: hex digit pairs, anything else passed over, an odd last digit padded with 0.
  std::string hex_string() {
    ++p_;
    std::string out;
    int high = -1;
    while (p_ < d_.size()) {
      const std::uint8_t c = d_[p_++];
      if (c == '>') break;
      const int v = ascii_hex_value(c);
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

  // /Name: regular bytes, "#xx" decoded; a '#' without two hex digits stays as it is.
  std::string name() {
    ++p_;
    std::string out;
    while (p_ < d_.size() && is_regular(d_[p_])) {
      const std::uint8_t c = d_[p_++];
      if (c == '#' && p_ + 1 < d_.size() && ascii_hex_value(d_[p_]) >= 0 && ascii_hex_value(d_[p_ + 1]) >= 0) {
        out.push_back(static_cast<char>(ascii_hex_value(d_[p_]) * 16 + ascii_hex_value(d_[p_ + 1])));
        p_ += 2;
        continue;
      }
      out.push_back(static_cast<char>(c));
    }
    return out;
  }

  std::span<const std::uint8_t> d_;
  const OperationSink& sink_;
  const PathOperationSink* path_sink_;
  struct Pending {
    std::size_t start = 0, size = 0;
  };
  std::array<Pending, 6> pending_{};  // the plain numbers since the last operator, when nothing else came
  std::size_t pending_count_ = 0;
  bool only_numbers_ = true;  // no operand but plain numbers since the last operator
  std::size_t p_ = 0;
  std::uint64_t held_ = 0;  // memory of the operands read since the last operator
  std::vector<PdfObject> operands_;
  PdfOperation operation_;  // the one handed to the sink, reused
  std::vector<Container> stack_;
};

}  // namespace

ConvertError content_nesting_error() {
  return ConvertError::pdf("PDF content stream nests arrays and dictionaries deeper than " +
                           std::to_string(kMaxContentOperandNesting));
}

bool is_content_nesting_error(const ConvertError& error) {
  return error.kind == ErrorKind::Pdf && error.message == content_nesting_error().message;
}

Result<bool> tokenize_content(std::span<const std::uint8_t> bytes, const OperationSink& sink,
                              const PathOperationSink* path_sink) {
  return ContentTokenizer(bytes, sink, path_sink).run();
}

OperationSink OperationList::sink() {
  return [this](PdfOperation&& operation, std::uint64_t held) -> Result<bool> {
    // The list's own slots count as they are allocated (doubling), with the operation's.
    const std::uint64_t slots = operations_.size() == operations_.capacity()
                                    ? std::max<std::size_t>(operations_.capacity(), 1) * sizeof(PdfOperation)
                                    : 0;
    held_ += held + slots;
    if (held_ > limit_) {
      return ConvertError::limit("PDF content stream holds more than " + std::to_string(limit_) +
                                 " bytes of operations");
    }
    operations_.push_back(std::move(operation));
    return true;
  };
}

Result<std::vector<PdfOperation>> tokenize_content(std::span<const std::uint8_t> bytes) {
  OperationList list;
  LQ_TRY(tokenize_content(bytes, list.sink()));
  return list.take();
}

}  // namespace lq::pdf
