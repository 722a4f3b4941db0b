// The last step of every DOCX text line: highlight markers in the run text become boxes
// drawn behind the text, decoration markers lines under and through it, and the markers
// leave the text.

#include <algorithm>
#include <cmath>

#include "base/text_numbers.hpp"
#include "base/text_utf8.hpp"
#include "ooxml/docx/internal.hpp"
#include "ooxml/drawingml/text_caps.hpp"

namespace lq::docx {

namespace {

struct HighlightColor {
  std::string_view name;
  std::string_view color;
};

// The index in this table is what a highlight marker carries, added to kColorBase. The readers
// accept 16 codes, which these 16 entries fill, and a 17th would land on kTabArgBase.
constexpr HighlightColor kHighlightColors[] = {
    {"black", "#000000"},    {"blue", "#0000FF"},       {"cyan", "#00FFFF"},        {"green", "#00FF00"},
    {"magenta", "#FF00FF"},  {"red", "#FF0000"},        {"yellow", "#FFFF00"},      {"white", "#FFFFFF"},
    {"darkBlue", "#000080"}, {"darkCyan", "#008080"},   {"darkGreen", "#008000"},   {"darkMagenta", "#800080"},
    {"darkRed", "#800000"},  {"darkYellow", "#808000"}, {"darkGray", "#808080"},    {"lightGray", "#C0C0C0"}};

// Markers are private use characters inside the run text. The code ranges must not overlap:
// colours take E040 to E04F, tab arguments E050 to E05F and decorations E060 to E071. The marker
// searches further down spell some of these as UTF-8 bytes, so a changed value has to be changed
// there too.
constexpr char32_t kOpen = 0xE002;
constexpr char32_t kClose = 0xE003;
constexpr char32_t kColorBase = 0xE040;
constexpr char32_t kPositionalTab = 0xE004;
constexpr char32_t kTabArgBase = 0xE050;
constexpr char32_t kDecorationOpen = 0xE005;
constexpr char32_t kDecorationClose = 0xE006;
constexpr char32_t kDecorationBase = 0xE060;
constexpr int kDecorationCodes = 18;  // 6 underlines by 3 strikes

bool is_decoration_code(char32_t c) { return c >= kDecorationBase && c < kDecorationBase + kDecorationCodes; }

// Calls `visit` with each character of the text and its bytes (U+FFFD for a broken byte).
template <class Visit>
void each_char(std::string_view text, Visit&& visit) {
  std::size_t i = 0;
  while (i < text.size()) {
    const Utf8Step step = decode_utf8_at(text, i);
    // The visitor gets the original bytes beside the character, so a broken byte is measured as
    // U+FFFD but copied unchanged.
    visit(step.valid ? step.scalar : U'\uFFFD', text.substr(i, step.length));
    i += step.length;
  }
}

// A highlighted stretch. `from` and `to` are distances from the start of the line, as its place on
// the page depends on the anchor and the full width; `size` is the largest font size in the
// stretch.
struct Span {
  double from = 0;
  double to = 0;
  double size = 0;
  std::size_t color = 0;
};

// A decorated stretch: its underline and strike, in the colour of its first run.
struct DecorationSpan {
  double from = 0;
  double to = 0;
  double size = 0;
  int underline = kUnderlineNone;
  int strike = kStrikeNone;
  Paint paint;
};

// The lines of one decorated stretch of a text line whose baseline is at `y`.
void push_decoration_lines(std::vector<Node>& nodes, const std::string& id, const DecorationSpan& span, double start,
                           double y, std::size_t& k) {
  const double s = span.size;
  auto line = [&](double dy, double width, std::vector<double> dashes) {
    PathNode path;
    // The caller owns the counter and passes it on from stretch to stretch, which keeps the ids
    // unique within one text line.
    path.id = id + "-decoration-" + std::to_string(++k);
    path.d = "M " + format_ooxml_number(start + span.from) + " " + format_ooxml_number(y + dy) + " H " +
             format_ooxml_number(start + span.to);
    path.stroke.paint = span.paint;
    path.stroke.width = width;
    path.stroke.dash_array = std::move(dashes);
    path.meta.kind = "text-decoration";
    nodes.emplace_back(std::move(path));
  };
  // The floor keeps small text from getting a hairline: size 4 would give 0.22 and gets 0.25.
  const double thin = std::max(s / 18, 0.25);
  switch (span.underline) {
    case kUnderlineSingle: line(0.12 * s, thin, {}); break;
    case kUnderlineDouble:
      line(0.1 * s, thin * 0.75, {});
      line(0.1 * s + 2.5 * thin, thin * 0.75, {});
      break;
    case kUnderlineDotted: line(0.12 * s, thin, {thin, thin * 2}); break;
    case kUnderlineDashed: line(0.12 * s, thin, {thin * 6, thin * 3}); break;
    case kUnderlineThick: line(0.13 * s, thin * 2, {}); break;
    default: break;
  }
  if (span.strike == kStrikeSingle) {
    line(-0.3 * s, thin, {});
  } else if (span.strike == kStrikeDouble) {
    // The two lines lie evenly above and below the place of a single strike.
    line(-0.3 * s - 1.25 * thin, thin * 0.75, {});
    line(-0.3 * s + 1.25 * thin, thin * 0.75, {});
  }
}

}  // namespace

// The match is exact, including case; a name that is not in the table gives nothing.
std::optional<std::size_t> highlight_color_index(std::string_view name) {
  for (std::size_t i = 0; i < std::size(kHighlightColors); ++i) {
    if (kHighlightColors[i].name == name) return i;
  }
  return std::nullopt;
}

// Puts the opening marker, the colour code and the closing marker around the text, for
// push_docx_text to take out again. Yellow has index 6, so its text becomes E002, E046, the text,
// E003. Empty text stays empty and so gets no markers.
void wrap_highlight(std::string& text, std::size_t color) {
  if (text.empty()) return;
  std::string out;
  append_utf8(out, kOpen);
  append_utf8(out, kColorBase + static_cast<char32_t>(color));
  out += text;
  append_utf8(out, kClose);
  text = std::move(out);
}

int docx_underline_kind(std::string_view value) {
  if (value == "none" || value.empty()) return kUnderlineNone;
  if (value == "double") return kUnderlineDouble;
  // The heavy kinds come first, since they also begin with "dot" or "dash": "dottedHeavy" stays
  // dotted and "dashLongHeavy" dashed, while "wavyHeavy" becomes thick.
  if (value == "thick" || value.ends_with("Heavy")) {
    return value.starts_with("dotted") ? kUnderlineDotted
           : value.starts_with("dash") ? kUnderlineDashed
                                       : kUnderlineThick;
  }
  // This must stand before the test for "dot" at the start, which would turn "dotted" into dashed.
  if (value == "dotted") return kUnderlineDotted;
  if (value.starts_with("dash") || value.starts_with("dot")) return kUnderlineDashed;  // dash, dashLong, dotDash, ...
  return kUnderlineSingle;  // single, words, wave, wavyDouble and the unknown
}

void wrap_decoration(std::string& text, int underline, int strike) {
  if (text.empty() || (underline == kUnderlineNone && strike == kStrikeNone)) return;
  std::string out;
  append_utf8(out, kDecorationOpen);
  // Both kinds share one character: underline times 3 plus strike. Underline 2 with strike 1 gives
  // 7, or E067, which push_docx_text splits again by 7 / 3 = 2 and 7 % 3 = 1. The clamps keep the
  // code within 0 to 17.
  append_utf8(out, kDecorationBase + static_cast<char32_t>(std::clamp(underline, 0, 5) * 3 + std::clamp(strike, 0, 2)));
  out += text;
  append_utf8(out, kDecorationClose);
  text = std::move(out);
}

// Appends to `out` without clearing it. Full capitals win over small ones when both are set, and a
// run with neither is moved out of `run`, so the caller must not use it afterwards.
void apply_docx_caps(const StyleProps& props, TextRun& run, std::vector<TextRun>& out) {
  const bool caps = props.caps.value_or(false);
  const bool small = !caps && props.small_caps.value_or(false);
  if (!caps && !small) {
    out.push_back(std::move(run));
    return;
  }
  dml::append_in_capitals(run, small, out);
}

// True for the markers and for the codes that follow them. Measuring code relies on this to give
// them no width, so a new marker has to be added here as well.
bool is_docx_layout_marker(char32_t c) {
  return c == kOpen || c == kClose || (c >= kColorBase && c < kColorBase + 16) || c == kPositionalTab ||
         (c >= kTabArgBase && c < kTabArgBase + 16) || c == kDecorationOpen || c == kDecorationClose ||
         is_decoration_code(c);
}

bool is_docx_tab_glyph(char32_t c) {
  return c == U'\t' || c == kPositionalTab || (c >= kTabArgBase && c < kTabArgBase + 16);
}

// Writes three characters in the order split_at_tabs reads them: the tab, the alignment, the
// leader. The leader is shifted by 8 to keep it apart from the alignment: right alignment with
// leader 1 gives E004, E052, E059.
void append_positional_tab(std::string& text, int alignment, int leader) {
  append_utf8(text, kPositionalTab);
  append_utf8(text, kTabArgBase + static_cast<char32_t>(std::clamp(alignment, 0, 2)));
  append_utf8(text, kTabArgBase + 8 + static_cast<char32_t>(std::clamp(leader, 0, 4)));
}

// Walks the characters once, adding up the width of the visible ones and noting where marked
// stretches begin and end. The nodes can only be built after that, because the start of a centred
// or right-aligned line depends on the total width.
void push_docx_text(std::vector<Node>& nodes, TextNode node) {
  bool marked = false;
  for (const TextRun& run : node.runs) {
    // These are the UTF-8 bytes of the opening and closing markers of highlights and decorations;
    // a line without them goes out unchanged.
    if (run.text.find("\xEE\x80\x82") != std::string::npos || run.text.find("\xEE\x80\x83") != std::string::npos ||
        run.text.find("\xEE\x80\x85") != std::string::npos || run.text.find("\xEE\x80\x86") != std::string::npos) {
      marked = true;
      break;
    }
  }
  if (!marked) {
    nodes.emplace_back(std::move(node));
    return;
  }
  std::vector<Span> spans;
  std::vector<DecorationSpan> decorations;
  // This state lives outside the loop over the runs, so a stretch may open in one run and close in
  // a later one.
  std::optional<std::size_t> color;
  bool expect_color = false;
  bool decorated = false;
  double x = 0;
  std::vector<TextRun> kept;
  for (TextRun& run : node.runs) {
    std::string text;
    each_char(run.text, [&](char32_t c, std::string_view bytes) {
      if (c == kDecorationOpen || c == kDecorationClose) {
        // The opening marker also just ends what was open; the decoration starts at the code
        // behind it.
        decorated = false;
        return;
      }
      if (is_decoration_code(c)) {
        const int code = static_cast<int>(c - kDecorationBase);
        decorations.push_back({x, x, run.font_size, code / 3, code % 3, run.fill});
        decorated = true;
        return;
      }
      // A colour code counts only after an opening marker. Another character in its place falls
      // through and is handled as usual.
      if (expect_color) {
        expect_color = false;
        if (c >= kColorBase && c < kColorBase + 16) {
          color = static_cast<std::size_t>(c - kColorBase);
          spans.push_back({x, x, run.font_size, *color});
          return;
        }
      }
      if (c == kOpen) {
        expect_color = true;
        return;
      }
      if (c == kClose) {
        color.reset();
        return;
      }
      if (c >= kColorBase && c < kColorBase + 16) return;
      x += docx_char_advance(run, c);
      // A stretch grows with each visible character, so trailing markers don't lengthen it and one
      // without text keeps `to` equal to `from`.
      if (color && !spans.empty()) {
        spans.back().to = x;
        spans.back().size = std::max(spans.back().size, run.font_size);
      }
      if (decorated && !decorations.empty()) {
        decorations.back().to = x;
        decorations.back().size = std::max(decorations.back().size, run.font_size);
      }
      text += bytes;
    });
    // A run that held nothing but markers is dropped.
    if (text.empty()) continue;
    run.text = std::move(text);
    kept.push_back(std::move(run));
  }
  node.runs = std::move(kept);
  // `node.x` is the middle or the end of the line for those anchors. With x at 100 and a width of
  // 40 the text starts at 80 when centred and at 60 when it ends there.
  const double start = node.anchor == TextAnchor::Middle ? node.x - x / 2 : node.anchor == TextAnchor::End ? node.x - x : node.x;
  std::size_t k = 0;
  for (const Span& span : spans) {
    if (!(span.to > span.from)) continue;
    PathNode box;
    box.id = node.id + "-highlight-" + std::to_string(++k);
    // The box reaches 0.8 of the size above the baseline and 0.25 below it: at size 12 and
    // baseline 100, from 90.4 to 103.
    box.d = docx_rect_path(start + span.from, node.y - 0.8 * span.size, start + span.to, node.y + 0.25 * span.size);
    box.fill = solid_paint(std::string(kHighlightColors[span.color].color), 1);
    box.stroke = no_stroke();
    box.meta.kind = "highlight";
    nodes.emplace_back(std::move(box));
  }
  // Copied before the node is moved away, as the decoration lines still need them.
  const std::string id = node.id;
  const double y = node.y;
  if (!node.runs.empty()) nodes.emplace_back(std::move(node));
  std::size_t lines = 0;
  for (const DecorationSpan& span : decorations) {
    if (span.to > span.from) push_decoration_lines(nodes, id, span, start, y, lines);
  }
}

}  // namespace lq::docx

namespace lq::docx {

namespace {

// One tab of a line and the text after it (the text before the first tab has no tab).
struct TabPiece {
  bool has_tab = false;
  bool positional = false;
  int positional_align = 0;
  char32_t positional_leader = 0;
  std::vector<TextRun> runs;
  // The width of the visible text, without markers.
  double width = 0;
  // The width in front of the first "." or ",", or -1 when the piece has neither.
  double before_decimal = -1;
};

// Indexed by the leader number that append_positional_tab writes; 0 means no leader.
constexpr char32_t kLeaderChars[] = {0, U'.', U'-', U'_', U'\u00B7'};

bool has_tabs(const TextNode& node) {
  for (const TextRun& run : node.runs) {
    if (run.text.find('\t') != std::string::npos || run.text.find("\xEE\x80\x84") != std::string::npos) return true;
  }
  return false;
}

// Gives one piece more than there are tabs, so the first piece exists even when the line starts
// with a tab. A run that a tab cuts goes on in the next piece with the same format.
std::vector<TabPiece> split_at_tabs(const std::vector<TextRun>& runs) {
  std::vector<TabPiece> pieces(1);
  // Counts the arguments still expected after a positional tab: at 2 the alignment comes next, at
  // 1 the leader.
  int positional_args = 0;
  for (const TextRun& run : runs) {
    TextRun current = run;
    current.text.clear();
    const auto flush = [&]() {
      if (!current.text.empty()) pieces.back().runs.push_back(current);
      current.text.clear();
    };
    each_char(run.text, [&](char32_t c, std::string_view bytes) {
      if (positional_args > 0 && c >= kTabArgBase && c < kTabArgBase + 16) {
        const int value = static_cast<int>(c - kTabArgBase);
        if (positional_args == 2) {
          pieces.back().positional_align = value;
        } else {
          // Undoes the shift by 8: E059 is value 9, hence index 1, a dot.
          pieces.back().positional_leader = kLeaderChars[std::clamp(value - 8, 0, 4)];
        }
        --positional_args;
        return;
      }
      positional_args = 0;
      if (c == U'\t' || c == kPositionalTab) {
        // The text so far belongs to the piece before the tab, so it has to be stored before the
        // new piece is added.
        flush();
        pieces.emplace_back();
        pieces.back().has_tab = true;
        pieces.back().positional = c == kPositionalTab;
        if (c == kPositionalTab) positional_args = 2;
        return;
      }
      TabPiece& piece = pieces.back();
      // Markers stay in the text for push_docx_text but add no width. The separator is noted
      // before its own advance is added: with digits 6 wide, "12.50" gives 12.
      if (!is_docx_layout_marker(c)) {
        if ((c == U'.' || c == U',') && piece.before_decimal < 0) piece.before_decimal = piece.width;
        piece.width += docx_char_advance(run, c);
      }
      current.text += bytes;
    });
    flush();
  }
  return pieces;
}

void push_leader(std::vector<Node>& nodes, const TextNode& node, const std::string& id, char32_t leader, double from,
                 double to, const TextRun& style) {
  const double advance = docx_char_advance(style, leader);
  if (!(advance > 0) || !(to - from > advance)) return;
  const double room = to - from;
  // A leader spans at most one line of the page; the count stays small.
  const auto count = static_cast<std::size_t>(std::min(room / advance, 2000.0));
  TextRun run = style;
  run.text.clear();
  for (std::size_t k = 0; k < count; ++k) append_utf8(run.text, leader);
  // Anchored at its end, so what is left over falls on the side of the text before the tab: a room
  // of 50 with characters 3 wide takes 16 of them and leaves 2 there.
  TextNode dots = docx_text_node(id, to, node.y, {std::move(run)}, TextAnchor::End, "tab-leader", "leader");
  dots.clip_id = node.clip_id;
  nodes.emplace_back(std::move(dots));
}

}  // namespace

void push_docx_line(std::vector<Node>& nodes, TextNode node, const DocxTabContext& tabs) {
  if (!has_tabs(node)) {
    push_docx_text(nodes, std::move(node));
    return;
  }
  std::vector<TabPiece> pieces = split_at_tabs(node.runs);
  if (node.anchor != TextAnchor::Start) {
    // Centred and right-aligned lines keep their tabs as spaces.
    std::vector<TextRun> joined;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
      if (k > 0 && !pieces[k].runs.empty()) pieces[k].runs.front().text.insert(0, " ");
      for (TextRun& run : pieces[k].runs) joined.push_back(std::move(run));
    }
    node.runs = std::move(joined);
    push_docx_text(nodes, std::move(node));
    return;
  }
  const std::string base_id = node.id;
  double x = node.x;
  // has_tabs found a tab, so there is at least one run. Its format serves the leader of a tab with
  // no text after it.
  const TextRun style = node.runs.front();
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    TabPiece& piece = pieces[k];
    double start = x;
    if (piece.has_tab) {
      double position = 0;
      TabAlign align = TabAlign::Left;
      char32_t leader = 0;
      if (piece.positional) {
        align = piece.positional_align == 1 ? TabAlign::Center : piece.positional_align == 2 ? TabAlign::Right
                                                                                             : TabAlign::Left;
        position = piece.positional_align == 1 ? (tabs.left + tabs.right) / 2
                   : piece.positional_align == 2 ? tabs.right
                                                 : tabs.left;
        leader = piece.positional_leader;
      } else {
        bool found = false;
        if (tabs.stops) {
          for (const TabStop& stop : *tabs.stops) {
            if (stop.align == TabAlign::Bar || stop.align == TabAlign::Clear) continue;
            // The first stop past the text wins, which needs the stops in ascending order. The
            // margin of 0.01 keeps a stop the text has just reached from being taken again.
            if (tabs.left + stop.position > x + 0.01) {
              position = tabs.left + stop.position;
              align = stop.align;
              leader = stop.leader;
              found = true;
              break;
            }
          }
        }
        if (!found) {
          const double step = tabs.default_stop > 0 ? tabs.default_stop : 36;
          const double from = std::max(x - tabs.left, 0.0);
          // The next multiple of the step after the text: 50 from the left edge with a step of 36
          // goes to 72. The small addition makes a position a rounding error short of 36 count as
          // 36 and move on to 72.
          position = tabs.left + (std::floor(from / step + 1e-6) + 1) * step;
        }
      }
      if (align == TabAlign::Center) {
        start = position - piece.width / 2;
      } else if (align == TabAlign::Right) {
        start = position - piece.width;
      } else if (align == TabAlign::Decimal) {
        // Text without a separator ends at the stop, as a whole number would.
        start = position - (piece.before_decimal >= 0 ? piece.before_decimal : piece.width);
      } else {
        start = position;
      }
      // A piece too wide for its stop starts where the text before it ends instead of overlapping
      // it.
      start = std::max(start, x);
      if (leader != 0) {
        push_leader(nodes, node, base_id + "-leader-" + std::to_string(k), leader, x, start,
                    piece.runs.empty() ? style : piece.runs.front());
      }
    }
    if (!piece.runs.empty()) {
      TextNode part = node;
      part.id = k == 0 ? base_id : base_id + "-tab-" + std::to_string(k);
      part.x = start;
      part.runs = std::move(piece.runs);
      push_docx_text(nodes, std::move(part));
    }
    // An empty piece has no width, so the next of several tabs in a row looks for its stop from
    // this one.
    x = start + piece.width;
  }
}

}  // namespace lq::docx
