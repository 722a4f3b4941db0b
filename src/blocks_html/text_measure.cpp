// Text measuring and line breaking for the block renderer. Widths are estimates from two
// character classes (narrow, and wide CJK at 1.8 narrow advances), bold type from the shared
// per-character estimate, or, for rich text that asks for them, the advance widths of the
// standard faces; no font is loaded.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "base/char_advance.hpp"
#include "base/text_utf8.hpp"
#include "blocks_html/document_blocks.hpp"
#include "blocks_html/internal.hpp"
#include "fonts/face_advance.hpp"

namespace lq {
namespace {

constexpr double kStyledWideFactor = 0.99;
constexpr double kStyledNarrowFactor = 0.55;
constexpr double kStyledBoldFactor = 1.05;
constexpr double kMinStyledSize = 1;
constexpr double kMaxStyledSize = 512;
constexpr std::string_view kEllipsis = "\u2026";
constexpr char32_t kEllipsisChar = U'\u2026';

double plain_advance(char32_t c, double advance) { return is_wide_char(c) ? kWideCharFactor * advance : advance; }

// The scalar value at `pos` (ill-formed bytes read as U+FFFD) and its byte length; ASCII
// is decoded inline because almost every character of a document is ASCII.
struct CharAt {
  char32_t c;
  std::size_t len;
};

CharAt char_at(std::string_view text, std::size_t pos) {
  const auto b = static_cast<unsigned char>(text[pos]);
  if (b < 0x80) return {b, 1};
  const Utf8Step s = decode_utf8_at(text, pos);
  return {s.valid ? s.scalar : char32_t{0xFFFD}, s.length};
}

bool style_fields_equal(const StyledRun& a, const StyledRun& b) {
  if (a.font_size.has_value() != b.font_size.has_value()) return false;
  if (a.font_size && !(*a.font_size == *b.font_size)) return false;
  if (a.baseline_shift.has_value() != b.baseline_shift.has_value()) return false;
  if (a.baseline_shift && !(*a.baseline_shift == *b.baseline_shift)) return false;
  return a.font_family == b.font_family && a.fill == b.fill && a.bold == b.bold && a.italic == b.italic;
}

StyledRun style_of(const StyledRun& run) {
  StyledRun s;
  s.font_size = run.font_size;
  s.font_family = run.font_family;
  s.fill = run.fill;
  s.bold = run.bold;
  s.italic = run.italic;
  s.baseline_shift = run.baseline_shift;
  return s;
}

}  // namespace

bool is_wide_char(char32_t c) {
  if (c < 0x3000) return false;  // every character before the first range, ASCII among them
  return (c >= 0x3000 && c <= 0x303F) || (c >= 0x3040 && c <= 0x309F) || (c >= 0x30A0 && c <= 0x30FF) ||
         (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF);
}

double TextWidths::of(char32_t c) const {
  return is_bold() ? estimate_bold_char_advance(c) * bold_size : plain_advance(c, advance);
}

bool is_closing_punctuation(char32_t c) {
  static constexpr char32_t kClosing[] = {0x2026, 0x3001, 0x3002, 0x300D, 0x300F, 0x30FB, 0xFF01, 0xFF09,
                                          0xFF0C, 0xFF0E, 0xFF1A, 0xFF1B, 0xFF1F, 0xFF3D, 0xFF5D};
  return std::find(std::begin(kClosing), std::end(kClosing), c) != std::end(kClosing);
}

LineWrapper::LineWrapper(std::string_view text, double max_width, const TextWidths& widths, std::string* owner)
    : text_(text),
      max_width_(max_width),
      widths_(widths),
      advance_(widths.advance),
      space_width_(widths.of(U' ')),
      owner_(owner && owner->data() == text.data() && owner->size() == text.size() ? owner : nullptr) {}

// The sums 0, a, a + a, ... of one advance `a`, each the one before plus `a`, exactly as a
// width summed character by character comes out. A thread keeps the sums of the first few
// advances it wraps with, never changed once made, so the many wrappers of a document share
// them; a wrapper of any other advance sums its widths itself (null).
const double* LineWrapper::narrow_sums(double advance) {
  struct Sums {
    std::uint64_t bits;
    std::array<double, kNarrowSums + 1> sums;
  };
  thread_local std::vector<std::unique_ptr<Sums>> cache;
  const auto bits = std::bit_cast<std::uint64_t>(advance);
  for (const auto& entry : cache) {
    if (entry->bits == bits) return entry->sums.data();
  }
  if (cache.size() >= kMaxNarrowSumSets) return nullptr;
  auto entry = std::make_unique<Sums>();
  entry->bits = bits;
  double sum = 0;
  for (std::size_t i = 0; i <= kNarrowSums; ++i) {
    entry->sums[i] = sum;
    sum += advance;
  }
  cache.push_back(std::move(entry));
  return cache.back()->sums.data();
}

double LineWrapper::narrow_width(std::size_t chars) const {
  std::size_t done = 0;
  double width = 0;
  if (sums_) {
    done = std::min(chars, kNarrowSums);
    width = sums_[done];
  }
  for (; done < chars; ++done) width += advance_;
  return width;
}

bool LineWrapper::next_piece() {
  while (next_piece_ <= text_.size()) {
    std::size_t nl = text_.find('\n', next_piece_);
    if (nl == std::string_view::npos) nl = text_.size();
    // White space around the words is skipped by the token scan, so the piece needs no
    // trimming; a piece of nothing else yields no token and so no line.
    piece_ = text_.substr(next_piece_, nl - next_piece_);
    next_piece_ = nl + 1;
    pos_ = 0;
    if (!piece_.empty()) return true;
  }
  return false;
}

// Words are runs of narrow characters between white space and wide characters; a wide
// character is a token of its own together with the closing punctuation after it. Widths
// are summed character by character, in order.
bool LineWrapper::next_token(Token& tok) {
  while (pos_ < piece_.size()) {
    const CharAt ch = char_at(piece_, pos_);
    if (!is_unicode_white_space(ch.c)) break;
    pos_ += ch.len;
  }
  if (pos_ >= piece_.size()) return false;
  tok.begin = pos_;
  const CharAt first = char_at(piece_, pos_);
  if (is_wide_char(first.c)) {
    pos_ += first.len;
    tok.width = widths_.of(first.c);
    char32_t last = first.c;
    while (pos_ < piece_.size()) {
      const CharAt ch = char_at(piece_, pos_);
      if (!is_closing_punctuation(ch.c)) break;
      tok.width += widths_.of(ch.c);
      last = ch.c;
      pos_ += ch.len;
    }
    tok.first_wide = true;
    tok.last_wide = is_wide_char(last);
  } else {
    // A word never holds a wide character, so it neither begins nor ends with one. In plain
    // type every character of it is one advance wide: the characters are counted and the
    // width taken from the running sums. Bold type sums the widths of its characters.
    const bool bold = widths_.is_bold();
    std::size_t chars = 0;
    double bold_width = 0;
    const char* const data = piece_.data();
    const std::size_t size = piece_.size();
    while (pos_ < size) {
      // ASCII, nearly every byte of a document, is neither wide nor multi-byte.
      const auto b = static_cast<unsigned char>(data[pos_]);
      if (b < 0x80) {
        if (b == ' ' || (b >= 0x09 && b <= 0x0D)) break;
        ++chars;
        if (bold) bold_width += widths_.of(b);
        ++pos_;
        continue;
      }
      const CharAt ch = char_at(piece_, pos_);
      // Letters between U+00A1 and U+167F (Latin, Greek, Cyrillic, ...) are neither white
      // space nor wide.
      if ((ch.c <= 0xA0 || ch.c >= 0x1680) && (is_unicode_white_space(ch.c) || is_wide_char(ch.c))) break;
      ++chars;
      if (bold) bold_width += widths_.of(ch.c);
      pos_ += ch.len;
    }
    tok.width = bold ? bold_width : narrow_width(chars);
    tok.first_wide = false;
    tok.last_wide = false;
  }
  tok.end = pos_;
  return true;
}

void LineWrapper::start_line(const Token& tok) {
  line_open_ = true;
  verbatim_ = true;
  line_begin_ = tok.begin;
  line_end_ = tok.end;
  line_.clear();
  width_ = tok.width;
}

void LineWrapper::append_token(const Token& tok, std::size_t spaces) {
  if (verbatim_) {
    // The line stays a slice of the piece while the words are joined by what the piece
    // already holds between them.
    const std::string_view gap = piece_.substr(line_end_, tok.begin - line_end_);
    if (gap.size() == spaces && gap.find_first_not_of(' ') == std::string_view::npos) {
      line_end_ = tok.end;
      return;
    }
    verbatim_ = false;
    line_.assign(piece_.substr(line_begin_, line_end_ - line_begin_));
  }
  line_.append(spaces, ' ');
  line_.append(piece_.substr(tok.begin, tok.end - tok.begin));
}

std::string_view LineWrapper::take_line() {
  line_open_ = false;
  any_line_ = true;
  if (verbatim_) return piece_.substr(line_begin_, line_end_ - line_begin_);
  // The next line may begin in line_ before this one is read: it is handed out from out_.
  out_.swap(line_);
  line_.clear();
  return out_;
}

namespace {

constexpr std::uint64_t kLaneOnes = 0x0101010101010101ull;
constexpr std::uint64_t kLaneHighs = 0x8080808080808080ull;

// The high bits of the eight bytes of `w` that are not printable ASCII (' ' to '~'). No lane
// carries into the next: each sum stays below 0x100.
constexpr std::uint64_t unprintable_lanes(std::uint64_t w) {
  const std::uint64_t low = w & ~kLaneHighs;
  const std::uint64_t below_space = ~(low + kLaneOnes * (0x80 - 0x20));
  const std::uint64_t del = low + kLaneOnes;
  return (below_space | del | w) & kLaneHighs;
}

std::uint64_t load_word(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

bool is_printable_ascii(std::string_view text) {
  const char* p = text.data();
  const std::size_t n = text.size();
  if (n < 8) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= ' ' && c <= '~'; });
  }
  std::uint64_t bad = unprintable_lanes(load_word(p + n - 8));
  for (std::size_t i = 0; i + 8 < n; i += 8) bad |= unprintable_lanes(load_word(p + i));
  return bad == 0;
}

}  // namespace

// Printable ASCII words joined by single spaces (or by runs of them, where runs are kept), no
// wider than the line at one advance a character: the text is one line as it stands, which
// the token scan would make of it too. Sums of one advance err far below the margin kept.
bool LineWrapper::fits_whole() const {
  if (widths_.is_bold() || text_.empty() || text_.front() == ' ' || text_.back() == ' ') return false;
  if (static_cast<double>(text_.size()) * advance_ * (1 + 1e-9) > max_width_) return false;
  if (!is_printable_ascii(text_)) return false;
  return keep_spaces_ || text_.find("  ") == std::string_view::npos;
}

std::optional<std::string_view> LineWrapper::next_view() {
  if (!any_line_ && next_piece_ == 0 && fits_whole()) {
    any_line_ = true;
    next_piece_ = text_.size() + 1;
    return text_;
  }
  if (!sums_found_) {
    sums_ = widths_.is_bold() ? nullptr : narrow_sums(advance_);
    sums_found_ = true;
  }
  while (true) {
    if (!in_piece_) {
      if (!next_piece()) {
        if (any_line_) return std::nullopt;
        // Nothing but white space: the text comes back as it was given, once.
        any_line_ = true;
        return text_;
      }
      in_piece_ = true;
    }
    Token tok;
    if (!next_token(tok)) {
      in_piece_ = false;
      if (line_open_) return take_line();
      continue;
    }
    if (!line_open_) {
      start_line(tok);
      last_end_ = tok.end;
      continue;
    }
    // Tokens that the text separates by white space are joined by one space, wide or not;
    // tokens that touch in the text (wide characters, or a word beside one) touch on the line.
    std::size_t spaces = tok.begin > last_end_ ? 1 : 0;
    if (spaces != 0 && keep_spaces_) {
      const std::string_view gap = piece_.substr(last_end_, tok.begin - last_end_);
      if (gap.find_first_not_of(' ') == std::string_view::npos) spaces = gap.size();
    }
    const double space = static_cast<double>(spaces) * space_width_;
    if (width_ + space + tok.width <= max_width_) {
      append_token(tok, spaces);
      width_ += space + tok.width;
      last_end_ = tok.end;
      continue;
    }
    const std::string_view done = take_line();
    start_line(tok);
    last_end_ = tok.end;
    return done;
  }
}

std::optional<std::string> LineWrapper::next() {
  const std::optional<std::string_view> line = next_view();
  if (!line) return std::nullopt;
  // A line that is the whole text is the last one: nothing reads the text after it.
  if (owner_ && line->data() == text_.data() && line->size() == text_.size()) {
    std::string out = std::move(*owner_);
    owner_ = nullptr;
    return out;
  }
  if (line->data() == out_.data()) return std::move(out_);
  return std::string(*line);
}

std::vector<std::string> wrap_text(std::string_view text, double max_width, double advance) {
  std::vector<std::string> lines;
  LineWrapper wrapper(text, max_width, advance);
  while (std::optional<std::string> line = wrapper.next()) lines.push_back(std::move(*line));
  return lines;
}

namespace {

// Whether a line may break after this character inside a long token: after a hyphen or a
// slash, as in "app-server" or a path, and with `underscores` after an underscore, as in
// "column_name"; but not when it ends the token.
bool breaks_after(char32_t c, bool underscores) { return c == U'-' || c == U'/' || (underscores && c == U'_'); }

// Widths are sums of advances; a column made exactly as wide as a word must hold it, so a
// measure passes its room only beyond the rounding of those sums.
constexpr double kWidthSlack = 1e-6;

// Appends the pieces of a token wider than `max_width`: broken after its hyphens and
// slashes (and underscores, with `underscores`) where it has them, the pieces packed greedily; a piece that is still
// too wide is cut between characters, every cut holding at least one character. Returns whether a cut between
// characters was made.
bool break_long_token(std::string_view token, double max_width, const TextWidths& widths, bool underscores,
                      std::vector<std::string>& lines) {
  max_width += kWidthSlack;
  bool cut = false;
  std::size_t line_begin = 0;  // the open line is token[line_begin, seg_begin)
  double line_width = 0;
  std::size_t seg_begin = 0;
  double seg_width = 0;
  const auto close_segment = [&](std::size_t seg_end) {
    if (seg_begin > line_begin && line_width + seg_width > max_width) {
      lines.emplace_back(token.substr(line_begin, seg_begin - line_begin));
      line_begin = seg_begin;
      line_width = 0;
    }
    if (seg_width > max_width) {
      // A piece with no break inside it is wider than the line: cut by character.
      cut = true;
      std::size_t begin = seg_begin;
      double used = 0;
      for (std::size_t i = seg_begin; i < seg_end;) {
        const CharAt ch = char_at(token, i);
        const double width = widths.of(ch.c);
        if (i > begin && used + width > max_width) {
          lines.emplace_back(token.substr(begin, i - begin));
          begin = i;
          used = 0;
        }
        used += width;
        i += ch.len;
      }
      line_begin = begin;
      line_width = used;
    } else {
      line_width += seg_width;
    }
    seg_begin = seg_end;
    seg_width = 0;
  };
  for (std::size_t i = 0; i < token.size();) {
    const CharAt ch = char_at(token, i);
    seg_width += widths.of(ch.c);
    i += ch.len;
    if (breaks_after(ch.c, underscores) && i < token.size()) close_segment(i);
  }
  close_segment(token.size());
  if (line_begin < token.size()) lines.emplace_back(token.substr(line_begin));
  return cut;
}

}  // namespace

std::vector<std::string> wrap_text_breaking_words(std::string_view text, double max_width, const TextWidths& widths,
                                                  bool* cut_word, bool underscores) {
  std::vector<std::string> lines;
  LineWrapper wrapper(text, max_width + kWidthSlack, widths);
  while (std::optional<std::string> line = wrapper.next()) {
    // Only a line of one token can be too wide.
    double width = 0;
    for (std::size_t i = 0; i < line->size() && width <= max_width + kWidthSlack;) {
      const CharAt ch = char_at(*line, i);
      width += widths.of(ch.c);
      i += ch.len;
    }
    if (width <= max_width + kWidthSlack) {
      lines.push_back(std::move(*line));
      continue;
    }
    if (break_long_token(*line, max_width, widths, underscores, lines) && cut_word) *cut_word = true;
  }
  return lines;
}

std::string fit_text(std::string_view text, double max_width, const TextWidths& widths) {
  double total = 0;
  for (std::size_t i = 0; i < text.size();) {
    const CharAt ch = char_at(text, i);
    total += widths.of(ch.c);
    i += ch.len;
  }
  if (text.empty() ? max_width >= 0 : total <= max_width) return std::string(text);

  const double room = std::max(max_width - widths.of(kEllipsisChar), 0.0);
  double used = 0;
  std::size_t keep = 0;
  for (std::size_t i = 0; i < text.size();) {
    const CharAt ch = char_at(text, i);
    const double next = used + widths.of(ch.c);
    if (next > room) break;
    used = next;
    i += ch.len;
    keep = i;
  }
  std::string out(text.substr(0, keep));
  out.append(kEllipsis);
  return out;
}

bool same_style(const StyledRun& a, const StyledRun& b) { return style_fields_equal(a, b); }

double styled_advance(char32_t c, const StyledRun& style, double default_size) {
  const double size = std::clamp(style.font_size.value_or(default_size), kMinStyledSize, kMaxStyledSize);
  double w = size * (is_wide_char(c) ? kStyledWideFactor : kStyledNarrowFactor);
  if (style.bold.value_or(false)) w *= kStyledBoldFactor;
  return w;
}

void append_styled_text(std::vector<StyledRun>& runs, std::string_view text, const StyledRun& style) {
  if (!runs.empty() && style_fields_equal(runs.back(), style)) {
    runs.back().text.append(text);
    return;
  }
  StyledRun run = style_of(style);
  run.text.assign(text);
  runs.push_back(std::move(run));
}

void RichLineBuilder::push_run(const StyledRun& run) {
  const std::string_view text = run.text;
  // Whether the last run of the word, and the pending space, were made from this run here:
  // the characters after them take its style without its fields being compared or copied
  // again (a word is flushed, and its space taken, only by flush_word with a word).
  bool word_in_run = false;
  bool space_in_run = false;
  const auto flush = [&] {
    if (!word_.empty()) space_in_run = false;
    flush_word();
    word_in_run = false;
  };
  for (std::size_t i = 0; i < text.size();) {
    const CharAt at = char_at(text, i);
    const char32_t c = at.c;
    const std::string_view bytes = text.substr(i, at.len);
    i += at.len;
    if (c == U'\n') {
      flush();
      if (!line_.empty()) finish_line();
      pending_space_.reset();
      space_in_run = false;
    } else if (is_unicode_white_space(c)) {
      flush();
      if (!line_.empty() && !space_in_run) {
        pending_space_ = style_of(run);
        space_in_run = true;
      }
    } else if (is_wide_char(c)) {
      flush();
      push_word_char(bytes, c, run);
      flush();
    } else if (word_in_run) {
      word_.back().text.append(bytes);
      word_width_ += advance(c, run);
    } else {
      push_word_char(bytes, c, run);
      word_in_run = true;
    }
  }
}

void RichLineBuilder::push_word_char(std::string_view bytes, char32_t c, const StyledRun& style) {
  append_styled_text(word_, bytes, style);
  word_width_ += advance(c, style);
}

double RichLineBuilder::advance(char32_t c, const StyledRun& style) const {
  if (!measure_.faces) return styled_advance(c, style, default_size_);
  const std::string_view family = style.font_family ? std::string_view(*style.font_family) : html::kSansSerif;
  const bool bold = style.bold.value_or(measure_.default_bold);
  const bool italic = style.italic.value_or(false);
  if (!face_family_ || *face_family_ != family || face_bold_ != bold || face_italic_ != italic) {
    face_family_ = std::string(family);
    face_bold_ = bold;
    face_italic_ = italic;
    face_ = fonts::metric_face_of(family, bold, italic);
  }
  const double size = std::clamp(style.font_size.value_or(default_size_), kMinStyledSize, kMaxStyledSize);
  return size * fonts::face_char_advance(face_, c);
}

double RichLineBuilder::measure(const StyledRun& run) const {
  double w = 0;
  for (std::size_t i = 0; i < run.text.size();) {
    const Utf8Step s = decode_utf8_at(run.text, i);
    w += advance(s.valid ? s.scalar : char32_t{0xFFFD}, run);
    i += s.length;
  }
  return w;
}

void RichLineBuilder::finish_line() {
  lines_.push_back(std::move(line_));
  line_.clear();
  line_width_ = 0;
}

void RichLineBuilder::flush_word() {
  if (word_.empty()) return;
  std::vector<StyledRun> word = std::move(word_);
  const double word_width = word_width_;
  word_.clear();
  word_width_ = 0;
  std::optional<StyledRun> space = std::move(pending_space_);
  pending_space_.reset();
  const double space_width = space ? advance(U' ', *space) : 0;

  if (!line_.empty()) {
    bool has_breakable = false;
    for (const StyledRun& r : word) {
      for (std::size_t i = 0; i < r.text.size() && !has_breakable;) {
        const Utf8Step s = decode_utf8_at(r.text, i);
        if (!is_closing_punctuation(s.valid ? s.scalar : char32_t{0xFFFD})) has_breakable = true;
        i += s.length;
      }
    }
    if (line_width_ + space_width + word_width > line_max() && has_breakable) {
      finish_line();
    } else if (space) {
      append_styled_text(line_, " ", *space);
      line_width_ += space_width;
    }
  }

  if (word_width <= line_max()) {
    for (const StyledRun& r : word) {
      append_styled_text(line_, r.text, r);
      line_width_ += measure(r);
    }
    return;
  }
  // Wider than a whole line: break by character, never before closing punctuation.
  for (const StyledRun& r : word) {
    for (std::size_t i = 0; i < r.text.size();) {
      const Utf8Step s = decode_utf8_at(r.text, i);
      const char32_t c = s.valid ? s.scalar : char32_t{0xFFFD};
      const double a = advance(c, r);
      if (!line_.empty() && line_width_ + a > line_max() && !is_closing_punctuation(c)) finish_line();
      append_styled_text(line_, std::string_view(r.text).substr(i, s.length), r);
      line_width_ += a;
      i += s.length;
    }
  }
}

std::vector<std::vector<StyledRun>> RichLineBuilder::finish_lines() {
  flush_word();
  if (!line_.empty()) finish_line();
  return std::move(lines_);
}

}  // namespace lq
