// The tokens of a CMap stream as PostScript reads them: a CMap is a PostScript program, so
// its line ends carry no meaning (a map written on one line, several pairs a line and
// carriage returns alone all read alike).
#include "base/ascii.hpp"
#include "pdf/internal.hpp"

namespace lq::pdf {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0'; }

bool is_delimiter(char c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' || c == '/' ||
         c == '%';
}

}  // namespace

std::optional<CmapToken> CmapTokenizer::next() {
  const std::string_view t = text_;
  while (at_ < t.size()) {
    const char c = t[at_];
    if (is_space(c)) {
      ++at_;
    } else if (c == '%') {
      while (at_ < t.size() && t[at_] != '\n' && t[at_] != '\r') ++at_;
    } else {
      break;
    }
  }
  if (at_ >= t.size()) return std::nullopt;
  CmapToken token;
  const char c = t[at_];
  if (c == '<' && at_ + 1 < t.size() && t[at_ + 1] == '<') {
    at_ += 2;
    return token;  // a dictionary's start: nothing a map reads
  }
  if (c == '>' && at_ + 1 < t.size() && t[at_ + 1] == '>') {
    at_ += 2;
    return token;
  }
  if (c == '<') {
    token.kind = CmapToken::Kind::Hex;
    for (++at_; at_ < t.size() && t[at_] != '>'; ++at_) {
      if (!is_space(t[at_])) token.text += t[at_];
    }
    if (at_ < t.size()) ++at_;
    return token;
  }
  if (c == '(') {
    // A literal string, its parentheses balanced and its escapes taken (the octal and
    // control escapes as PostScript reads them).
    token.kind = CmapToken::Kind::String;
    int depth = 1;
    for (++at_; at_ < t.size() && depth > 0; ++at_) {
      char d = t[at_];
      if (d == '\\' && at_ + 1 < t.size()) {
        const char e = t[++at_];
        if (e >= '0' && e <= '7') {
          int value = e - '0';
          for (int k = 0; k < 2 && at_ + 1 < t.size() && t[at_ + 1] >= '0' && t[at_ + 1] <= '7'; ++k) {
            value = value * 8 + (t[++at_] - '0');
          }
          token.text += static_cast<char>(value & 0xFF);
        } else if (e == 'n' || e == 'r' || e == 't' || e == 'b' || e == 'f') {
          token.text += e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e == 'b' ? '\b' : '\f';
        } else if (e != '\n' && e != '\r') {
          token.text += e;
        }
        continue;
      }
      if (d == '(') ++depth;
      if (d == ')' && --depth == 0) break;
      token.text += d;
    }
    if (at_ < t.size()) ++at_;
    return token;
  }
  if (c == '[' || c == ']' || c == '{' || c == '}' || c == '>' || c == ')') {
    token.kind = c == '['   ? CmapToken::Kind::ArrayOpen
                 : c == ']' ? CmapToken::Kind::ArrayClose
                            : CmapToken::Kind::Other;
    ++at_;
    return token;
  }
  const bool name = c == '/';
  if (name) ++at_;
  const std::size_t start = at_;
  while (at_ < t.size() && !is_space(t[at_]) && !is_delimiter(t[at_])) ++at_;
  token.kind = name ? CmapToken::Kind::Name : CmapToken::Kind::Word;
  token.text = std::string(t.substr(start, at_ - start));
  if (!name && at_ == start) ++at_;  // a lone delimiter: stepped over
  return token;
}

}  // namespace lq::pdf
