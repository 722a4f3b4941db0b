// The one DOCX line breaker: characters measured at the widths of the run's face times its
// font size, breaks at white space only, words wider than the line cut between characters,
// and neighbouring characters of equal style merged into one segment.

#include <algorithm>
#include <cmath>

#include "base/text_alphabetic.hpp"
#include "base/text_utf8.hpp"
#include "ooxml/docx/internal.hpp"

namespace lq::docx {

namespace {

// A measured character: the index of its run, its bytes in the run's text and its advance.
struct LayoutGlyph {
  std::size_t run = 0;
  std::size_t at = 0;
  std::size_t length = 0;
  double advance = 0;
  bool tab = false;
};

bool paints_equal(const Paint& a, const Paint& b) {
  if (a.index() != b.index()) return false;
  if (const auto* sa = std::get_if<PaintSolid>(&a)) {
    const auto& sb = std::get<PaintSolid>(b);
    return sa->opacity == sb.opacity && sa->color == sb.color;
  }
  if (const auto* pa = std::get_if<PaintPatternRef>(&a)) {
    const auto& pb = std::get<PaintPatternRef>(b);
    return pa->opacity == pb.opacity && pa->id == pb.id;
  }
  const auto stops_equal = [](const std::vector<GradientStop>& x, const std::vector<GradientStop>& y) {
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i) {
      if (x[i].offset != y[i].offset || x[i].color != y[i].color || x[i].opacity != y[i].opacity) return false;
    }
    return true;
  };
  if (const auto* la = std::get_if<PaintLinearGradient>(&a)) {
    const auto& lb = std::get<PaintLinearGradient>(b);
    return la->x1 == lb.x1 && la->y1 == lb.y1 && la->x2 == lb.x2 && la->y2 == lb.y2 && stops_equal(la->stops, lb.stops);
  }
  if (const auto* ra = std::get_if<PaintRadialGradient>(&a)) {
    const auto& rb = std::get<PaintRadialGradient>(b);
    return ra->fx == rb.fx && ra->fy == rb.fy && ra->fr == rb.fr && ra->cx == rb.cx && ra->cy == rb.cy &&
           ra->radius == rb.radius && ra->transform == rb.transform && stops_equal(ra->stops, rb.stops);
  }
  return true;
}

bool same_style(const TextRun& a, const TextRun& b) {
  return a.font_family == b.font_family && std::fabs(a.font_size - b.font_size) < 1e-9 && a.bold == b.bold &&
         a.italic == b.italic && paints_equal(a.fill, b.fill) && std::fabs(a.baseline_shift - b.baseline_shift) < 1e-9;
}

class Breaker {
 public:
  Breaker(const std::vector<TextRun>& runs, double max_width, double first_width)
      : runs_(runs), rest_(max_width), max_(first_width) {
    lines_.emplace_back();
  }

  std::vector<DocxLine> run() {
    for (std::size_t r = 0; r < runs_.size(); ++r) {
      const std::string& text = runs_[r].text;
      const fonts::FamilyWidths widths = docx_run_widths(runs_[r]);
      const double size = runs_[r].font_size;
      std::size_t i = 0;
      while (i < text.size()) {
        const Utf8Step step = decode_utf8_at(text, i);
        const char32_t c = step.valid ? step.scalar : U'\uFFFD';
        const bool tab = is_docx_tab_glyph(c);
        const LayoutGlyph glyph{r, i, step.length, is_docx_layout_marker(c) ? 0 : widths.advance(c) * size, tab};
        i += step.length;
        if (c == U'\n') {
          flush_docx_word();
          spaces_.clear();
          space_width_ = 0;
          new_line();
        } else if (glyph.tab || is_unicode_white_space(c)) {
          flush_docx_word();
          space_width_ += glyph.advance;
          spaces_.push_back(glyph);
        } else {
          // A hyphen inside a word may end a line (breaks_after_hyphen): the word breaks after it.
          if (hyphen_before_ && breaks_after_hyphen(hyphen_before_, c)) flush_docx_word();
          hyphen_before_ = c == U'-' && !word_.empty() ? previous_ : 0;
          word_width_ += glyph.advance;
          word_.push_back(glyph);
        }
        if (!is_docx_layout_marker(c)) previous_ = c;
      }
    }
    flush_docx_word();
    return std::move(lines_);
  }

 private:
  void new_line() {
    lines_.emplace_back();
    last_width_ = 0;
    max_ = rest_;
  }

  void append_docx_glyph(const LayoutGlyph& glyph) {
    const TextRun& source = runs_[glyph.run];
    const std::string_view bytes = std::string_view(source.text).substr(glyph.at, glyph.length);
    auto& segments = lines_.back().segments;
    if (!segments.empty() && same_style(segments.back(), source)) {
      segments.back().text += bytes;
      return;
    }
    TextRun segment;
    segment.font_family = source.font_family;
    segment.font_size = source.font_size;
    segment.bold = source.bold;
    segment.italic = source.italic;
    segment.fill = source.fill;
    segment.baseline_shift = source.baseline_shift;
    segment.glyph_x_offsets = source.glyph_x_offsets;
    segment.target_advance = source.target_advance;
    segment.text = std::string(bytes);
    segments.push_back(std::move(segment));
  }

  void flush_docx_word() {
    if (word_.empty()) return;
    if (max_ >= word_width_) {
      if (last_width_ > 0) {
        if (max_ < word_width_ + last_width_ + space_width_) {
          new_line();
        } else {
          for (const LayoutGlyph& g : spaces_) append_docx_glyph(g);
          last_width_ += space_width_;
        }
      } else {
        // Tabs at the start of a line place what follows; plain spaces there are dropped.
        for (const LayoutGlyph& g : spaces_) {
          if (g.tab) append_docx_glyph(g);
        }
      }
      for (const LayoutGlyph& g : word_) append_docx_glyph(g);
      last_width_ += word_width_;
    } else {
      if (last_width_ > 0) new_line();
      for (const LayoutGlyph& g : word_) {
        if (last_width_ > 0 && max_ < last_width_ + g.advance) new_line();
        append_docx_glyph(g);
        last_width_ += g.advance;
      }
    }
    spaces_.clear();
    word_.clear();
    space_width_ = 0;
    word_width_ = 0;
  }

  const std::vector<TextRun>& runs_;

  // The character before the hyphen that ends the word so far (0 when none does).
  char32_t hyphen_before_ = 0;
  char32_t previous_ = 0;
  double rest_;
  double max_;  // the width of the line being filled: the first line's, then the rest's
  std::vector<DocxLine> lines_;
  double last_width_ = 0;
  std::vector<LayoutGlyph> spaces_;
  double space_width_ = 0;
  std::vector<LayoutGlyph> word_;
  double word_width_ = 0;
};

// A highlighted or decorated stretch that wraps goes on so at the start of the next line:
// its opening marker and colour (or decoration) are repeated there.
void carry_marks_across_lines(const std::vector<TextRun>& runs, std::vector<DocxLine>& lines,
                              std::string_view open_marker, std::string_view close_marker) {
  const bool marked = std::any_of(runs.begin(), runs.end(),
                                  [&](const TextRun& run) { return run.text.find(open_marker) != std::string::npos; });
  if (!marked || lines.size() < 2) return;
  std::string open;  // the opening marker and colour in force, or empty
  for (DocxLine& line : lines) {
    if (!open.empty() && !line.segments.empty()) line.segments.front().text.insert(0, open);
    for (const TextRun& segment : line.segments) {
      const std::string_view text = segment.text;
      for (std::size_t at = 0; at < text.size();) {
        const auto next_open = text.find(open_marker, at);
        const auto next_close = text.find(close_marker, at);
        if (next_open == std::string_view::npos && next_close == std::string_view::npos) break;
        if (next_close == std::string_view::npos || (next_open != std::string_view::npos && next_open < next_close)) {
          // The marker and the three bytes of its colour or decoration character.
          open = std::string(text.substr(next_open, open_marker.size() + 3));
          at = next_open + open_marker.size();
        } else {
          open.clear();
          at = next_close + close_marker.size();
        }
      }
    }
  }
}

}  // namespace

std::vector<DocxLine> break_docx_lines(const std::vector<TextRun>& runs, double max_width,
                                       std::optional<double> first_width) {
  // Page and column breaks inside a run that is broken as one (a cell's, a header's) are spaces.
  std::vector<TextRun> copies;
  const std::vector<TextRun>* source = &runs;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (runs[i].text.find(kBreakMarker) == std::string::npos && runs[i].text.find(kColumnMarker) == std::string::npos) {
      continue;
    }
    if (copies.empty()) copies = runs;
    for (const std::string_view marker : {kBreakMarker, kColumnMarker}) {
      std::string& text = copies[i].text;
      for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1)) {
        text.replace(at, marker.size(), " ");
      }
    }
    source = &copies;
  }
  Breaker breaker(*source, max_width, first_width.value_or(max_width));
  std::vector<DocxLine> lines = breaker.run();
  carry_marks_across_lines(*source, lines, "\xEE\x80\x82", "\xEE\x80\x83");  // highlight
  carry_marks_across_lines(*source, lines, "\xEE\x80\x85", "\xEE\x80\x86");  // decoration
  return lines;
}

}  // namespace lq::docx
