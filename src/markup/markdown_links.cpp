// Markdown links: the tail "(destination "title")" of an inline link, read as the common
// Markdown grammar reads it (a destination in angle brackets, or one without spaces whose
// parentheses balance, then an optional title set apart by white space), and the
// resolution of reference links (full "[text][label]", collapsed "[text][]" and shortcut
// "[text]") against a document's definitions: each becomes an inline link, so that the
// inline reader sees only one link form. Brackets are paired as that grammar pairs them,
// from each "]" to the nearest open "[", with a link inside a link's text making the outer
// brackets text; escapes, code spans and autolinks hold no brackets.
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/ascii.hpp"
#include "markup/internal.hpp"
#include "markup/markup_text.hpp"

namespace lq::markup {
namespace {

constexpr std::string_view kPunctuation = "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~";
// A link label holds at most this many bytes.
constexpr std::size_t kMaxLabelBytes = 999;

bool is_punct(char c) { return kPunctuation.find(c) != std::string_view::npos; }
bool is_tail_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Reads the tail with a byte budget shared by every tail of one text: a text whose tails
// would be read again and again gives up on the exact reading instead of growing quadratic.
class TailReader {
 public:
  TailReader(std::string_view text, std::size_t& budget) : t_(text), budget_(budget) {}

  LinkTail read(std::size_t open) {
    std::size_t p = open + 1;
    if (!skip_space(p)) return exhausted();
    if (at(p) == ')') return {LinkTail::Kind::Link, p + 1};
    if (at(p) == '<') {
      if (!pointy_destination(p)) return result_or_none();
    } else if (!bare_destination(p)) {
      return result_or_none();
    }
    const std::size_t after_destination = p;
    if (!skip_space(p)) return exhausted();
    if (at(p) == ')') return {LinkTail::Kind::Link, p + 1};
    if (p == after_destination || !title(p)) return result_or_none();
    if (!skip_space(p)) return exhausted();
    if (at(p) == ')') return {LinkTail::Kind::Link, p + 1};
    return result_or_none();
  }

 private:
  char at(std::size_t p) const { return p < t_.size() ? t_[p] : '\0'; }
  bool spend() {
    if (budget_ == 0) {
      out_of_budget_ = true;
      return false;
    }
    --budget_;
    return true;
  }
  LinkTail exhausted() { return {LinkTail::Kind::Unknown, 0}; }
  LinkTail result_or_none() { return out_of_budget_ ? exhausted() : LinkTail{LinkTail::Kind::None, 0}; }

  // White space with at most one line end in it.
  bool skip_space(std::size_t& p) {
    int line_ends = 0;
    while (p < t_.size() && is_tail_space(t_[p])) {
      if (t_[p] == '\n' && ++line_ends > 1) return true;
      if (!spend()) return false;
      ++p;
    }
    return true;
  }

  // "<...>": no line end and no "<" or ">" that is not escaped.
  bool pointy_destination(std::size_t& p) {
    for (++p; p < t_.size(); ++p) {
      if (!spend()) return false;
      const char c = t_[p];
      if (c == '\\' && p + 1 < t_.size() && is_punct(t_[p + 1])) {
        ++p;
      } else if (c == '>') {
        ++p;
        return true;
      } else if (c == '<' || c == '\n' || c == '\r') {
        return false;
      }
    }
    return false;
  }

  // A destination without spaces or control characters whose unescaped parentheses balance.
  bool bare_destination(std::size_t& p) {
    const std::size_t start = p;
    std::size_t depth = 0;
    for (; p < t_.size(); ++p) {
      if (!spend()) return false;
      const auto c = static_cast<unsigned char>(t_[p]);
      if (c <= ' ' || c == 0x7F) break;
      if (c == '\\' && p + 1 < t_.size() && is_punct(t_[p + 1])) {
        ++p;
      } else if (c == '(') {
        ++depth;
      } else if (c == ')') {
        if (depth == 0) break;
        --depth;
      }
    }
    return p > start && depth == 0;
  }

  // '"..."', "'...'" or "(...)", escapes honoured; no blank line inside.
  bool title(std::size_t& p) {
    const char open = t_[p];
    if (open != '"' && open != '\'' && open != '(') return false;
    const char close = open == '(' ? ')' : open;
    for (++p; p < t_.size(); ++p) {
      if (!spend()) return false;
      const char c = t_[p];
      if (c == '\\' && p + 1 < t_.size() && is_punct(t_[p + 1])) {
        ++p;
      } else if (c == close) {
        ++p;
        return true;
      } else if (open == '(' && c == '(') {
        return false;
      } else if (c == '\n') {
        std::size_t q = p + 1;
        while (q < t_.size() && (t_[q] == ' ' || t_[q] == '\t' || t_[q] == '\r')) ++q;
        if (q >= t_.size() || t_[q] == '\n') return false;
      }
    }
    return false;
  }

  std::string_view t_;
  std::size_t& budget_;
  bool out_of_budget_ = false;
};

}  // namespace

LinkTail read_link_tail(std::string_view text, std::size_t open, std::size_t& budget) {
  return TailReader(text, budget).read(open);
}

namespace {

// Whether a line, without its indentation, opens a block of its own (and so no bracket
// stays open across the line end before it).
bool opens_block(std::string_view line) {
  const std::string_view t = trim_unicode_white_space(line);
  if (t.empty()) return true;
  for (const std::string_view prefix : {"#", ">", "|", "- ", "* ", "+ ", "```", "~~~"}) {
    if (t.starts_with(prefix)) return true;
  }
  if (t == "-" || t == "*" || t == "+") return true;
  std::size_t digits = 0;
  while (digits < t.size() && is_ascii_digit(t[digits])) ++digits;
  if (digits > 0 && digits < t.size() && (t[digits] == '.' || t[digits] == ')') &&
      (digits + 1 == t.size() || t[digits + 1] == ' ' || t[digits + 1] == '\t')) {
    return true;
  }
  const char mark = t.front();
  return (mark == '=' || mark == '-' || mark == '*' || mark == '_') &&
         t.find_first_not_of(std::string{mark, ' ', '\t'}) == std::string_view::npos;
}

// Whether a line stands as a block of one line (a heading or table row): the next line
// starts afresh.
bool single_line_block(std::string_view line) {
  const std::string_view t = trim_unicode_white_space(line);
  return t.starts_with('#') || t.starts_with('|');
}

struct Opener {
  std::size_t pos = 0;  // of "[" (or of "!" for an image)
  bool image = false;
  bool active = true;
  bool bracket_after = false;  // another "[" opened inside this one's text
};

struct Edit {
  std::size_t from = 0;  // the "]" of the reference
  std::size_t to = 0;    // past its label
  std::string_view destination;
  bool image = false;
};

// Writes the inline form's tail: an image's source as written (the image finder reads it up
// to the first ">"); a link's destination is never drawn, so a link gets an empty one, "()",
// and a shortcut link grows by two bytes, a collapsed or full one not at all.
void append_destination(std::string& out, std::string_view destination, bool image) {
  if (!image) {
    out.append("]()");
    return;
  }
  out.append("](<");
  out.append(destination);
  out.append(">)");
}

class ReferenceScan {
 public:
  ReferenceScan(std::string_view unit, const ReferenceDefinitions& definitions)
      : u_(unit), definitions_(definitions), close_angle_(unit, '>'), budget_(16 * unit.size() + 4096) {}

  bool run(std::string& out, std::uint64_t cap) {
    std::size_t i = 0;
    while (i < u_.size()) i = step(i);
    std::size_t copied = 0;
    for (const Edit& edit : edits_) {
      // Each written destination is checked against the cap before it is written.
      if (out.size() + (edit.from - copied) + (edit.image ? edit.destination.size() : 0) + 5 > cap) return false;
      out.append(u_.substr(copied, edit.from - copied));
      append_destination(out, edit.destination, edit.image);
      copied = edit.to;
    }
    out.append(u_.substr(copied));
    return out.size() <= cap;
  }

 private:
  std::size_t step(std::size_t i) {
    const char c = u_[i];
    switch (c) {
      case '\\': return i + 1 < u_.size() && is_punct(u_[i + 1]) && u_[i + 1] != '\n' ? i + 2 : i + 1;
      case '`': return code_span(i);
      case '<': return angle(i);
      case '!':
        if (i + 1 < u_.size() && u_[i + 1] == '[') {
          open(i, true);
          return i + 2;
        }
        return i + 1;
      case '[': open(i, false); return i + 1;
      case ']': return close(i);
      default: return i + 1;
    }
  }

  void open(std::size_t pos, bool image) {
    if (!openers_.empty()) openers_.back().bracket_after = true;
    openers_.push_back(Opener{pos, image, true, false});
  }

  // A code span holds no brackets: a backtick run skips past the next run of its length.
  std::size_t code_span(std::size_t i) {
    if (ticks_.runs.empty()) ticks_ = index_backtick_runs(u_);
    const auto at = ticks_.at.find(i);
    if (at == ticks_.at.end()) return i + 1;
    const BacktickRun& open = ticks_.runs[at->second];
    if (ticks_.close[at->second] == kNoRun) return open.start + open.length;
    const BacktickRun& close = ticks_.runs[ticks_.close[at->second]];
    return close.start + close.length;
  }

  // An autolink "<scheme:...>" on one line, or raw HTML, holds no brackets.
  std::size_t angle(std::size_t i) {
    const std::size_t gt = close_angle_.find(i + 1);
    if (gt == std::string_view::npos) return i + 1;
    if (is_autolink(u_.substr(i + 1, gt - i - 1))) return gt + 1;
    const std::size_t tag = html_tag_end(u_, i);
    return tag == std::string_view::npos ? i + 1 : tag;
  }

  static bool is_autolink(std::string_view content) {
    if (content.find_first_of(" \t\n<") != std::string_view::npos) return false;
    const std::size_t colon = content.find(':');
    if (colon == std::string_view::npos || colon < 2 || colon > 32 || !is_ascii_letter(content[0])) return false;
    for (std::size_t k = 1; k < colon; ++k) {
      const char c = content[k];
      if (!is_ascii_alnum(c) && c != '+' && c != '.' && c != '-') return false;
    }
    return true;
  }

  // The label "[...]" that opens at `open`: the offset of its "]", or npos when no label
  // closes there (a "[" inside, too long, or no "]").
  std::size_t label_end(std::size_t open) const {
    for (std::size_t p = open + 1; p < u_.size() && p - open <= kMaxLabelBytes + 1; ++p) {
      if (u_[p] == '\\' && p + 1 < u_.size() && is_punct(u_[p + 1])) {
        ++p;
      } else if (u_[p] == '[') {
        return std::string_view::npos;
      } else if (u_[p] == ']') {
        return p;
      }
    }
    return std::string_view::npos;
  }

  void deactivate_links() {
    for (Opener& o : openers_) {
      if (!o.image) o.active = false;
    }
  }

  std::size_t close(std::size_t e) {
    if (openers_.empty()) return e + 1;
    const Opener o = openers_.back();
    openers_.pop_back();
    if (!o.active) return e + 1;
    if (e + 1 < u_.size() && u_[e + 1] == '(') {
      const LinkTail tail = read_link_tail(u_, e + 1, budget_);
      if (tail.kind == LinkTail::Kind::Link) {
        if (!o.image) deactivate_links();
        return tail.end;
      }
      if (tail.kind == LinkTail::Kind::Unknown) return e + 1;
    }
    const std::size_t text_start = o.pos + (o.image ? 2 : 1);
    std::string_view label;
    std::size_t ref_end = e + 1;
    const std::size_t f = e + 1 < u_.size() && u_[e + 1] == '[' ? label_end(e + 1) : std::string_view::npos;
    if (f != std::string_view::npos && f > e + 2) {
      label = u_.substr(e + 2, f - e - 2);
      ref_end = f + 1;
    } else if (!o.bracket_after && e - text_start <= kMaxLabelBytes) {
      label = u_.substr(text_start, e - text_start);
      if (f != std::string_view::npos) ref_end = f + 1;  // "[]"
    }
    if (label.empty()) return e + 1;
    const auto found = definitions_.find(normalize_reference_label(label));
    if (found == definitions_.end()) return e + 1;
    edits_.push_back(Edit{e, ref_end, found->second, o.image});
    if (!o.image) deactivate_links();
    return ref_end;
  }

  std::string_view u_;
  const ReferenceDefinitions& definitions_;
  NextByte close_angle_;
  std::size_t budget_;
  std::vector<Opener> openers_;
  std::vector<Edit> edits_;
  BacktickRuns ticks_;  // made on the first backtick
};

}  // namespace

bool write_reference_links(std::string_view unit, const ReferenceDefinitions& definitions, std::uint64_t cap,
                           std::string& out) {
  // The unit is read block by block: a line that opens a block, or follows a heading or a
  // table row, starts a new one, and no bracket or code span reaches across.
  std::size_t start = 0;
  bool single_line = false;
  for (std::size_t pos = 0; pos < unit.size();) {
    const std::size_t lf = unit.find('\n', pos);
    const std::size_t next = lf == std::string_view::npos ? unit.size() : lf + 1;
    const std::string_view line = unit.substr(pos, next - pos);
    if (pos > start && (single_line || opens_block(line))) {
      if (!ReferenceScan(unit.substr(start, pos - start), definitions).run(out, cap)) return false;
      start = pos;
    }
    single_line = single_line_block(line);
    pos = next;
  }
  return ReferenceScan(unit.substr(start), definitions).run(out, cap);
}

}  // namespace lq::markup
