// Tokenizer of the bracketed Graph Modelling Language text. One left-to-right pass; every
// token is bounded, and so is their number, so the list never outgrows the 64 MiB input by
// more than a constant factor.
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii.hpp"
#include "diagram/graph_exchange/internal.hpp"

namespace lq::graphx {
namespace {

// Where a bare token ends. A form feed ends one but is not skipped between tokens, so it
// yields an empty token, which the caller refuses.
constexpr bool ends_bare(char c) { return is_xml_white_space(c) || c == '\f' || c == '#' || c == '[' || c == ']'; }

char unescaped(char c) {
  switch (c) {
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    default: return c;
  }
}

}  // namespace

Result<std::vector<std::string>> tokenize_graph_gml(std::string_view text) {
  std::vector<std::string> tokens;
  const auto push = [&tokens](std::string token) -> Status {
    if (tokens.size() >= kMaxGmlTokens) return ConvertError::limit("Graph GML exceeds 1000000 tokens");
    tokens.push_back(std::move(token));
    return {};
  };
  std::size_t at = 0;
  while (at < text.size()) {
    const char c = text[at];
    if (is_xml_white_space(c)) {
      ++at;
    } else if (c == '#') {
      const std::size_t lf = text.find('\n', at);
      at = lf == std::string_view::npos ? text.size() : lf + 1;
    } else if (c == '"') {
      // The value is kept only up to one byte past its cap; the scan still runs to the
      // closing quote so that an unclosed value is reported as such.
      std::string value;
      std::size_t length = 0;
      bool closed = false;
      ++at;
      while (at < text.size()) {
        char ch = text[at++];
        if (ch == '"') {
          closed = true;
          break;
        }
        if (ch == '\\') {
          if (at >= text.size()) break;
          ch = unescaped(text[at++]);
        }
        if (++length <= kMaxGmlQuoted) value.push_back(ch);
      }
      if (!closed) return ConvertError::invalid("Graph GML quoted value is not closed");
      if (length > kMaxGmlQuoted) return ConvertError::limit("Graph GML quoted value exceeds 1048576 bytes");
      LQ_TRY(push(std::move(value)));
    } else if (c == '[' || c == ']') {
      LQ_TRY(push(std::string(1, c)));
      ++at;
    } else {
      const std::size_t start = at;
      while (at < text.size() && !ends_bare(text[at])) {
        if (at - start >= kMaxGmlBareToken) return ConvertError::limit("Graph GML token exceeds 4096 bytes");
        ++at;
      }
      if (at == start) return ConvertError::invalid("Graph GML contains an invalid token");
      LQ_TRY(push(std::string(text.substr(start, at - start))));
    }
  }
  return tokens;
}

}  // namespace lq::graphx
