// The sequence renderer: participant columns sized by their label length, lifelines, the
// participant figures in a top and a bottom band, and one message row per message. Path
// numbers have exactly one decimal.
#include <algorithm>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/writer/page_body.hpp"
#include "core/writer/svg_escape.hpp"
#include "diagram/graph_internal.hpp"
#include "diagram/internal.hpp"
#include "diagram/sequence.hpp"
#include "svg/color/svg_color.hpp"

namespace lq {
namespace {

// Turns a parsed sequence diagram into one page of vector path and text nodes.
// render_sequence_diagram checks the limits, then runs a SequenceLayout in a fixed order: columns
// first, then the marks and messages from top to bottom, then the page size. The draw functions
// read the finished layout and append nodes in painting order, so what is appended later lies on
// top. Placement hangs on one running y value, `cursor`, which each placed message, note or frame
// edge pushes down. Columns are moved by `shift` once at the end, while frames, notes and bars
// keep their unshifted x and have it added when drawn.
constexpr std::string_view kFont = "Helvetica, Arial, sans-serif";
constexpr double kLeft = 48;
constexpr double kColumnGap = 56;
constexpr double kBandHeight = 64;
constexpr double kTopBand = 28;
// Equals kTopBand plus the 64 of the band, so the lifelines start right under the top figures.
// size_page keeps the same 92 free at the bottom of the page for the second row of figures.
constexpr double kLifelineTop = 92;
// 48 under the top of the lifelines, which leaves room for a frame or note edge 28 above the first
// row.
constexpr double kFirstMessage = 140;
constexpr double kMessagePitch = 48;
// Half the width of an activation bar on a lifeline.
constexpr double kBarHalf = 5;

// Sequence path data has one decimal.
diagram::PathBuilder SeqPath() { return diagram::PathBuilder(1); }

Stroke seq_stroke(std::string_view color, double width) {
  return diagram::solid_stroke(color, width, LineCap::Butt, LineJoin::Miter);
}

std::string line(double x1, double y1, double x2, double y2) {
  return SeqPath().raw("M ").pt(x1, y1).raw(" L ").pt(x2, y2).take();
}

std::string triangle(double x1, double y1, double x2, double y2, double x3, double y3) {
  return SeqPath().raw("M ").pt(x1, y1).raw(" L ").pt(x2, y2).raw(" L ").pt(x3, y3).raw(" Z").take();
}

// Estimates 7.5 per character plus 32 of padding, and never less than 104. A label of 9 characters
// gives 99.5 and so gets 104; one of 20 gets 182. Counting scalar values rather than bytes keeps
// labels outside ASCII from getting columns that are too wide.
double column_width(const SequenceParticipant& participant) {
  return std::max(7.5 * static_cast<double>(count_scalar_values(participant.label)) + 32, 104.0);
}

}  // namespace

// The label opens the message, as in "sequence diagram exceeds maximum participants (...)", so the
// caller passes the name of what was too large.
ConvertError sequence_participants_limit_error(std::string_view label) {
  return ConvertError::limit(std::string(label) + " exceeds maximum participants (" +
                             std::to_string(kMaxSequenceParticipants) + ")");
}

ConvertError sequence_messages_limit_error(std::string_view label) {
  return ConvertError::limit(std::string(label) + " exceeds maximum messages (" + std::to_string(kMaxSequenceMessages) +
                             ")");
}

// Appends one participant figure centred on cx, with all heights measured from band_top. A plain
// participant becomes a rounded box as wide as its column; an actor becomes a stick figure that
// ignores column_width. It is called twice per participant, for the top and the bottom band.
void draw_sequence_participant(std::vector<Node>& nodes, const SequenceParticipant& participant, double cx,
                               double column_width, double band_top) {
  const double g = band_top;
  if (!participant.actor) {
    // Straight sides of column_width - 8 and 28 plus two corner radii of 4 give a box of
    // column_width by 36, from g + 14 to g + 50. The minus signs of the way back are literal text
    // before the number, so column_width must be at least 8 or the path would hold a double minus.
    std::string d = SeqPath()
                        .raw("M ")
                        .pt(cx - column_width / 2 + 4, g + 14)
                        .raw(" h ")
                        .num(column_width - 8)
                        .raw(" a 4 4 0 0 1 4 4 v ")
                        .num(28)
                        .raw(" a 4 4 0 0 1 -4 4 h -")
                        .num(column_width - 8)
                        .raw(" a 4 4 0 0 1 -4 -4 v -")
                        .num(28)
                        .raw(" a 4 4 0 0 1 4 -4 Z")
                        .take();
    nodes.emplace_back(diagram::path_node(std::move(d), solid_paint("#f1f5f9"), seq_stroke("#2563eb", 1.5)));
    nodes.emplace_back(
        diagram::text_node(cx, g + 36, TextAnchor::Middle, participant.label, kFont, 12, true, "#0f172a"));
    return;
  }
  // Two half circles of radius 6.5 round (cx, g + 11). The head ends at g + 17.5, exactly where
  // the body line below begins, so changing the radius means moving that line too.
  std::string head =
      SeqPath().raw("M ").pt(cx - 6.5, g + 11).raw(" a 6.5 6.5 0 1 0 13 0 a 6.5 6.5 0 1 0 -13 0 Z").take();
  nodes.emplace_back(diagram::path_node(std::move(head), solid_paint("#f1f5f9"), seq_stroke("#2563eb", 1.6)));
  std::string body = SeqPath()
                         .raw("M ")
                         .pt(cx, g + 17.5)
                         .raw(" L ")
                         .pt(cx, g + 29)
                         .raw(" M ")
                         .pt(cx - 12, g + 21)
                         .raw(" L ")
                         .pt(cx + 12, g + 21)
                         .raw(" M ")
                         .pt(cx, g + 29)
                         .raw(" L ")
                         .pt(cx - 9, g + 42)
                         .raw(" M ")
                         .pt(cx, g + 29)
                         .raw(" L ")
                         .pt(cx + 9, g + 42)
                         .take();
  nodes.emplace_back(diagram::path_node(std::move(body), PaintNone{}, seq_stroke("#2563eb", 1.6)));
  nodes.emplace_back(diagram::text_node(cx, g + 56, TextAnchor::Middle, participant.label, kFont, 12, true, "#0f172a"));
}

namespace {

// Vertical room of the marks, measured from the row of the next message.
constexpr double kFrameHeadRoom = 24;
// Used like the head room of a frame: the divider lies 28 above the old cursor, so the next
// message row comes 28 + 24 = 52 below it and clears the section label.
constexpr double kSectionRoom = 24;
constexpr double kFrameCloseRoom = 12;
constexpr double kFrameTabHeight = 18;
// A frame reaches this far beyond what it holds; nested frames step out by as much again.
constexpr double kFramePad = 10;
constexpr double kNoteLine = 14;
constexpr double kNoteGap = 10;

// A horizontal extent that grows to cover what it is given. Starting from reversed infinities lets
// the first take() set both ends without a special case, and makes left > right the sign that
// nothing was taken.
struct Span {
  double left = std::numeric_limits<double>::infinity();
  double right = -std::numeric_limits<double>::infinity();
  void take(double l, double r) {
    left = std::min(left, l);
    right = std::max(right, r);
  }
  bool empty() const { return left > right; }
};

// A frame is filled in over time: open_frame sets the top, add_frame_section the dividers, touch
// widens the span, and close_frame sets the bottom and pads the span. The box is complete only
// after close_frame.
struct FrameBox {
  std::string keyword;
  std::string label;
  double top = 0;
  double bottom = 0;
  Span span;
  std::vector<std::pair<double, std::string>> sections;  // divider y and label
  std::optional<std::string> fill;                       // "rect": its colour
};

// Holds the box before the shift; draw_notes adds it to x.
struct NoteBox {
  double x = 0;
  double top = 0;
  double w = 0;
  double h = 0;
  std::vector<std::string> lines;
};

// A note's lines, split at its line breaks.
std::vector<std::string> note_lines(std::string_view text) {
  // Text with n line breaks gives n + 1 lines, empty ones included, so "a\n" gives "a" and "".
  // Even an empty text gives one line, which is why a note always has some height.
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n', start)) {
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  lines.emplace_back(text.substr(start));
  return lines;
}

// "rgb(r, g, b)", "rgba(...)" or a named or hex colour: "#rrggbb".
std::optional<std::string> frame_fill(std::string_view text) {
  const std::optional<SvgColor> color = parse_svg_color(text);
  if (!color) return std::nullopt;
  // Exactly room for '#', six digits and the closing null. The mask below keeps the number to 24
  // bits, so it can't print more than six digits.
  char hex[8];
  std::snprintf(hex, sizeof hex, "#%06x", static_cast<unsigned>(*color & 0xFFFFFFu));
  return std::string(hex);
}

std::string box_path(double x, double y, double w, double h) {
  return SeqPath().raw("M ").pt(x, y).raw(" H ").num(x + w).raw(" V ").num(y + h).raw(" H ").num(x).raw(" Z").take();
}

struct ActivationBar {
  double cx;
  double top;
  double bottom;
};

// One run of the sequence layout: the participants' columns, the row of every message and
// the boxes of the frames, notes and activation bars, found by walking the marks and
// messages in source order. x values are taken before any shift to the right; `shift`
// moves the columns once everything is placed.
struct SequenceLayout {
  // Keeps references to the diagram and the participants, so both must outlive the layout. Every
  // row starts at 0, and stays so for a message that is not drawn.
  SequenceLayout(const SequenceDiagram& d, const std::vector<SequenceParticipant>& p)
      : diagram(d), people(p), rows(d.messages.size(), 0) {}

  const SequenceDiagram& diagram;
  const std::vector<SequenceParticipant>& people;
  std::vector<double> widths;
  // Centre x of each column. size_page adds the shift to these in place, so centre() gives
  // unshifted values during placement and final page values during drawing.
  std::vector<double> centres;
  // The keys are views of the participants' own text, so that text must stay unchanged while the
  // layout is in use.
  std::unordered_map<std::string_view, std::size_t> column_of;
  double total = 0;  // the widths of the columns added up

  std::vector<double> rows;
  std::vector<FrameBox> frames;
  // Works as a stack with the innermost frame last. Indices are kept because appending to `frames`
  // may move its elements.
  std::vector<std::size_t> open_frames;  // indices into frames
  std::vector<NoteBox> notes;
  std::vector<ActivationBar> bars;
  // Tops of the bars still running, as one stack per column. The key is the exact centre x, which
  // works because it is read from `centres` each time and that does not change until size_page.
  std::unordered_map<double, std::vector<double>> open_bars;
  Span drawn;  // everything drawn beside the columns
  // The y the next message row will take. Boxes and dividers start 28 above it, so anything that
  // adds height must move it down before the next item is placed.
  double cursor = kFirstMessage;
  // Row of the latest drawn message, where a bar begins. Before the first message it is the row
  // that message would take without marks.
  double last_row = kFirstMessage;
  std::size_t next_mark = 0;
  std::size_t skipped = 0;

  double shift = 0;
  double width = 0;
  double height = 0;
  double bottom_band = 0;

  void measure_columns();
  std::optional<double> centre(std::string_view who) const;
  void touch(double l, double r);
  void begin_bar(double cx);
  void end_bar(double cx);
  void open_frame(const SequenceMark& mark);
  void add_frame_section(const SequenceMark& mark);
  void close_frame();
  void place_note(const SequenceMark& mark);
  void place_marks(std::size_t before);
  void place_message(std::size_t k);
  void place_all();
  void size_page();
};

// Lays the columns out from left to right. Two participants with the minimum width of 104 get
// their centres at 100 and 260, since the second column starts at 48 + 104 + 56 = 208.
void SequenceLayout::measure_columns() {
  double x = kLeft;
  for (std::size_t j = 0; j < people.size(); ++j) {
    const SequenceParticipant& p = people[j];
    const double w = column_width(p);
    widths.push_back(w);
    centres.push_back(x + w / 2);
    // emplace keeps the entry already there, so a name shared by several participants leads to the
    // first one that used it, be it as label or as id.
    column_of.emplace(p.label, j);
    column_of.emplace(p.id, j);
    x += w + kColumnGap;
    total += w;
  }
}

std::optional<double> SequenceLayout::centre(std::string_view who) const {
  const auto it = column_of.find(who);
  if (it == column_of.end()) return std::nullopt;
  return centres[it->second];
}

// Records an extent for the page and for the innermost open frame. Outer frames need no update
// here, because close_frame passes the finished frame's extent on to the one around it.
void SequenceLayout::touch(double l, double r) {
  drawn.take(l, r);
  if (!open_frames.empty()) frames[open_frames.back()].span.take(l, r);
}

void SequenceLayout::begin_bar(double cx) { open_bars[cx].push_back(last_row); }

// Closes the bar opened last in this column, and does nothing when none is open. A message that
// deactivates its sender calls this before the cursor moves, so for a row at 140 the bar ends at
// 140. A separate mark after that message finds the cursor at 188 and ends the bar at 160.
void SequenceLayout::end_bar(double cx) {
  std::vector<double>& open = open_bars[cx];
  if (open.empty()) return;
  // A bar ended by name after notes or frames reaches past them.
  bars.push_back({cx, open.back(), std::max(last_row, cursor - 28)});
  open.pop_back();
}

// With the cursor at 140 the frame's top is 112 and the next row moves to 164. A frame opened
// directly inside it then starts at 136, 24 lower, which leaves the outer tab of height 18
// uncovered.
void SequenceLayout::open_frame(const SequenceMark& mark) {
  FrameBox frame;
  frame.keyword = mark.keyword;
  frame.label = mark.text;
  frame.top = cursor - 28;
  // For "rect" the text is a colour and not a caption, so it is cleared as a label. If the colour
  // can't be parsed, `fill` stays empty and the frame is drawn with an outline and a tab like the
  // others.
  if (mark.keyword == "rect") {
    frame.fill = frame_fill(mark.text);
    frame.label.clear();
  }
  // Taken before the push below, the size is the index the new frame is about to get.
  open_frames.push_back(frames.size());
  frames.push_back(std::move(frame));
  cursor += kFrameHeadRoom;
}

void SequenceLayout::add_frame_section(const SequenceMark& mark) {
  if (open_frames.empty()) return;
  frames[open_frames.back()].sections.emplace_back(cursor - 28, mark.text);
  cursor += kSectionRoom;
}

// Finishes the innermost frame. For a message at 164 the cursor is 212, so the bottom lies at 192
// and the cursor goes on to 224. Without an open frame it does nothing, so a surplus close is
// harmless to the layout.
void SequenceLayout::close_frame() {
  if (open_frames.empty()) return;
  FrameBox& frame = frames[open_frames.back()];
  // Popped before touch() is called, so that the padded extent goes to the enclosing frame. That
  // is what makes nested frames step outwards by kFramePad.
  open_frames.pop_back();
  frame.bottom = cursor - 20;
  // A frame round nothing spans every column.
  if (frame.span.empty() && !centres.empty()) frame.span.take(centres.front() - 12, centres.back() + 12);
  // Reached when there are no columns at all; the span then gets the width of one minimum column,
  // as an infinite one could not be drawn.
  if (frame.span.empty()) frame.span.take(kLeft, kLeft + 104);
  frame.span.left -= kFramePad;
  frame.span.right += kFramePad;
  // Room for the tab and the label on the top edge.
  const double head = diagram::label_width(frame.keyword, 11) + 24 +
                      (frame.label.empty() ? 0 : diagram::label_width(frame.label, 11) + 16);
  frame.span.right = std::max(frame.span.right, frame.span.left + head);
  touch(frame.span.left, frame.span.right);
  cursor += kFrameCloseRoom;
}

// Puts a note beside or across the named columns. Unknown names are left out, and a note with no
// known name is dropped without using any height. With two lines the box is 40 high and the cursor
// moves by 44, so a following note starts 4 below it.
void SequenceLayout::place_note(const SequenceMark& mark) {
  std::vector<double> at;
  for (const std::string& who : mark.over) {
    if (auto cx = centre(who)) at.push_back(*cx);
  }
  if (at.empty()) return;
  NoteBox note;
  note.lines = note_lines(mark.text);
  double text_w = 0;
  for (const std::string& l : note.lines) text_w = std::max(text_w, diagram::label_width(l, 11));
  note.w = std::max(text_w + 16, 80.0);
  note.h = kNoteLine * static_cast<double>(note.lines.size()) + 12;
  note.top = cursor - 28;
  const double lo = *std::min_element(at.begin(), at.end());
  const double hi = *std::max_element(at.begin(), at.end());
  if (mark.side == SequenceNoteSide::Left) {
    // Can reach past the left margin: a note 80 wide beside a centre at 100 starts at 10. The
    // touch() below records this, and size_page later shifts the drawing to make room.
    note.x = lo - kNoteGap - note.w;
  } else if (mark.side == SequenceNoteSide::Right) {
    note.x = hi + kNoteGap;
  } else {
    // Over several columns the box reaches at least 30 past the outer lifelines: centres 100 and
    // 260 give a width of 220 and an x of 70. A wider text keeps its own width, centred between
    // them.
    note.w = std::max(note.w, hi - lo + 2 * 30);
    note.x = (lo + hi) / 2 - note.w / 2;
  }
  touch(note.x - 2, note.x + note.w + 2);
  cursor += note.h + 4;
  notes.push_back(std::move(note));
}

// Places the marks that come before message `before` (all that are left, at the end).
void SequenceLayout::place_marks(std::size_t before) {
  // next_mark lives in the layout, so each call goes on where the last one stopped and no mark is
  // placed twice. Marks must be sorted by `at`, because the first one beyond `before` stops the
  // loop and holds back all after it.
  for (; next_mark < diagram.marks.size() && diagram.marks[next_mark].at <= before; ++next_mark) {
    const SequenceMark& mark = diagram.marks[next_mark];
    switch (mark.kind) {
      case SequenceMarkKind::FrameOpen: open_frame(mark); break;
      case SequenceMarkKind::FrameSection: add_frame_section(mark); break;
      case SequenceMarkKind::FrameClose: close_frame(); break;
      case SequenceMarkKind::Note: place_note(mark); break;
      case SequenceMarkKind::Activate:
        if (!mark.over.empty()) {
          if (auto cx = centre(mark.over[0])) begin_bar(*cx);
        }
        break;
      case SequenceMarkKind::Deactivate:
        if (!mark.over.empty()) {
          if (auto cx = centre(mark.over[0])) end_bar(*cx);
        }
        break;
    }
  }
}

// Gives the message the current row, records how far its line and text reach, and updates the
// bars. last_row must be set before the bar calls, since both read it.
void SequenceLayout::place_message(std::size_t k) {
  const SequenceMessage& message = diagram.messages[k];
  const auto from = centre(message.from);
  const auto to = centre(message.to);
  if (!from || !to) {
    // A message between unknown participants is not drawn and takes no row, though the
    // page keeps room for it.
    ++skipped;
    return;
  }
  rows[k] = cursor;
  last_row = cursor;
  const double label_w = diagram::label_width(message.text, 11);
  // Neighbouring centres are at least 104 + 56 = 160 apart, so a distance under 1 means sender and
  // receiver share a column. The extent to the right then covers the loop or the text, whichever
  // is wider.
  if (std::abs(*from - *to) < 1) {
    touch(*from - 12, *from + std::max(48.0, label_w + 14));
  } else {
    const double mid = (*from + *to) / 2;
    touch(std::min({*from, *to, mid - label_w / 2}) - 12, std::max({*from, *to, mid + label_w / 2}) + 12);
  }
  // The old bar ends before a new one begins. In a message to the same column that does both, the
  // reverse order would close the bar just opened.
  if (message.deactivates_sender) end_bar(*from);
  if (message.activates_receiver) begin_bar(*to);
  cursor += kMessagePitch;
}

// Every message with the marks before it, then the marks after the last; what is still
// open at the end closes there.
void SequenceLayout::place_all() {
  // A mark whose `at` is k belongs above message k, so the marks go first in each round.
  for (std::size_t k = 0; k < diagram.messages.size(); ++k) {
    place_marks(k);
    place_message(k);
  }
  place_marks(diagram.messages.size());
  // Frames left open at the end close there.
  while (!open_frames.empty()) close_frame();
  // What is still open runs to the last row.
  for (auto& [cx, open] : open_bars) {
    // Half a pitch above the cursor: with a last message at 140 and nothing after it, the bar runs
    // on to 164.
    for (const double top : open) bars.push_back({cx, top, cursor - kMessagePitch / 2});
  }
}

// The page's size, and the shift of the columns that keeps everything on it.
void SequenceLayout::size_page() {
  // Whatever reaches left of the margin moves the whole drawing right.
  shift = drawn.empty() ? 0 : std::max(0.0, kLeft / 2 - drawn.left);
  // Something reaching left to x = 8 gives a shift of 24 - 8 = 16. Frames, notes and bars are not
  // changed here, so their draw functions have to add the shift themselves.
  for (double& c : centres) c += shift;
  const double content =
      people.empty() ? 40 : kLeft + total + kColumnGap * static_cast<double>(people.size() - 1) + kLeft;
  // The widest of three needs: the columns with both margins, a minimum of 360, and the rightmost
  // drawn extent plus 24. Two minimum columns come to 48 + 208 + 56 + 48 = 360.
  width = std::max({content + shift, 360.0, drawn.empty() ? 0.0 : drawn.right + shift + kLeft / 2});
  // With a single message the cursor ends at 188, so the page is 188 + 92 = 280 high, which is
  // also the minimum. Each skipped message adds one pitch of 48.
  height =
      std::max(cursor + kMessagePitch * static_cast<double>(skipped), kFirstMessage + kMessagePitch) + kLifelineTop;
  bottom_band = height - kLifelineTop;
}

// The nodes a page with a body holds before it writes them ahead.
constexpr std::size_t kNodesAhead = 1024;

// Coloured "rect" backgrounds, drawn first, under everything.
Status draw_frame_backgrounds(const SequenceLayout& layout, Page& page) {
  std::vector<Node>& nodes = page.nodes;
  for (const FrameBox& frame : layout.frames) {
    // Asked before each item rather than once at the end, so a large diagram need not hold all its
    // nodes at the same time. A failed write ends the drawing through LQ_TRY.
    LQ_TRY(write_nodes_ahead(page, kNodesAhead));
    if (!frame.fill) continue;
    PathNode back = diagram::path_node(box_path(frame.span.left + layout.shift, frame.top,
                                                frame.span.right - frame.span.left, frame.bottom - frame.top),
                                       solid_paint(*frame.fill, 0.5), Stroke{});
    back.meta.kind = "sequence-frame";
    nodes.emplace_back(std::move(back));
  }
  return {};
}

// Each participant's dashed lifeline and its figure in the top and the bottom band.
Status draw_lifelines_and_participants(const SequenceLayout& layout, Page& page) {
  std::vector<Node>& nodes = page.nodes;
  Stroke lifeline = seq_stroke("#94a3b8", 1.5);
  lifeline.dash_array = {4, 4};
  for (std::size_t j = 0; j < layout.people.size(); ++j) {
    LQ_TRY(write_nodes_ahead(page, kNodesAhead));
    // Already shifted by size_page; adding layout.shift here would move the column twice.
    const double cx = layout.centres[j];
    nodes.emplace_back(diagram::path_node(line(cx, kLifelineTop, cx, layout.bottom_band), PaintNone{}, lifeline));
    draw_sequence_participant(nodes, layout.people[j], cx, layout.widths[j], kTopBand);
    draw_sequence_participant(nodes, layout.people[j], cx, layout.widths[j], layout.bottom_band);
  }
  return {};
}

// Frames: an outline, a tab with the keyword at the top left, the label beside it, and a
// dashed divider with its label for each further section. The labels of the frames and
// their sections are put in `frame_labels`, to go over the activation bars.
Status draw_frame_outlines(const SequenceLayout& layout, Page& page, std::vector<TextNode>& frame_labels) {
  std::vector<Node>& nodes = page.nodes;
  const Stroke frame_stroke = seq_stroke("#64748b", 1);
  Stroke divider = frame_stroke;
  divider.dash_array = {5, 3};
  for (const FrameBox& frame : layout.frames) {
    // A frame with a fill was already painted as a background, and gets no outline, tab, label or
    // dividers.
    if (frame.fill) continue;
    LQ_TRY(write_nodes_ahead(page, kNodesAhead));
    const double left = frame.span.left + layout.shift;
    const double right = frame.span.right + layout.shift;
    PathNode outline = diagram::path_node(box_path(left, frame.top, right - left, frame.bottom - frame.top),
                                          PaintNone{}, frame_stroke);
    outline.meta.kind = "sequence-frame";
    nodes.emplace_back(std::move(outline));
    // Must agree with the head width in close_frame: this tab plus the gap of 8 before the label
    // is the same keyword width plus 24 reserved there.
    const double tab = diagram::label_width(frame.keyword, 11) + 16;
    nodes.emplace_back(diagram::path_node(SeqPath()
                                              .raw("M ")
                                              .pt(left, frame.top)
                                              .raw(" H ")
                                              .num(left + tab)
                                              .raw(" V ")
                                              .num(frame.top + kFrameTabHeight - 5)
                                              .raw(" L ")
                                              .pt(left + tab - 5, frame.top + kFrameTabHeight)
                                              .raw(" H ")
                                              .num(left)
                                              .raw(" Z")
                                              .take(),
                                          solid_paint("#e0e7ff"), frame_stroke));
    nodes.emplace_back(
        diagram::text_node(left + 6, frame.top + 13, TextAnchor::Start, frame.keyword, kFont, 11, true, "#0f172a"));
    if (!frame.label.empty()) {
      frame_labels.push_back(diagram::text_node(left + tab + 8, frame.top + 13, TextAnchor::Start,
                                                "[" + frame.label + "]", kFont, 11, false, "#1e293b"));
    }
    for (const auto& [y, label] : frame.sections) {
      nodes.emplace_back(diagram::path_node(line(left, y, right, y), PaintNone{}, divider));
      if (!label.empty()) {
        frame_labels.push_back(diagram::text_node((left + right) / 2, y + 13, TextAnchor::Middle, "[" + label + "]",
                                                  kFont, 11, false, "#1e293b"));
      }
    }
  }
  return {};
}

// Activation bars, over the lifelines and under the messages.
Status draw_activation_bars(const SequenceLayout& layout, Page& page) {
  std::vector<Node>& nodes = page.nodes;
  for (const ActivationBar& b : layout.bars) {
    LQ_TRY(write_nodes_ahead(page, kNodesAhead));
    // Bars were stored with the unshifted centre, so the shift is added here to bring them back
    // onto their lifeline.
    const double cx = b.cx + layout.shift;
    nodes.emplace_back(diagram::path_node(SeqPath()
                                              .raw("M ")
                                              .pt(cx - kBarHalf, b.top)
                                              .raw(" H ")
                                              .num(cx + kBarHalf)
                                              .raw(" V ")
                                              .num(b.bottom)
                                              .raw(" H ")
                                              .num(cx - kBarHalf)
                                              .raw(" Z")
                                              .take(),
                                          solid_paint("#e2e8f0"), seq_stroke("#64748b", 1)));
  }
  return {};
}

Status draw_notes(const SequenceLayout& layout, Page& page) {
  std::vector<Node>& nodes = page.nodes;
  for (const NoteBox& note : layout.notes) {
    LQ_TRY(write_nodes_ahead(page, kNodesAhead));
    const double left = note.x + layout.shift;
    PathNode box =
        diagram::path_node(box_path(left, note.top, note.w, note.h), solid_paint("#fef9c3"), seq_stroke("#ca8a04", 1));
    box.meta.kind = "note";
    nodes.emplace_back(std::move(box));
    for (std::size_t i = 0; i < note.lines.size(); ++i) {
      // The first baseline is 17 below the top and each line adds 14, which leaves the last one 9
      // above the bottom edge for any number of lines, as the height is 14 per line plus 12.
      nodes.emplace_back(diagram::text_node(left + note.w / 2, note.top + 17 + kNoteLine * static_cast<double>(i),
                                            TextAnchor::Middle, note.lines[i], kFont, 11, false, "#1e293b"));
    }
  }
  return {};
}

// Each message on its row: an arrow between two lifelines, or a loop back to the same
// one, with its text (numbered under "autonumber") above it.
Status draw_messages(const SequenceLayout& layout, Page& page) {
  std::vector<Node>& nodes = page.nodes;
  const Stroke solid = seq_stroke("#334155", 1.5);
  Stroke dashed = solid;
  dashed.dash_array = {4, 3};
  const SequenceDiagram& diagram = layout.diagram;
  for (std::size_t k = 0; k < diagram.messages.size(); ++k) {
    const SequenceMessage& message = diagram.messages[k];
    const auto from = layout.centre(message.from);
    const auto to = layout.centre(message.to);
    // The same test as in place_message, so a row of 0 is never used for drawing.
    if (!from || !to) continue;
    LQ_TRY(write_nodes_ahead(page, kNodesAhead));
    const double y = layout.rows[k];
    const double xf = *from;
    const double xt = *to;
    // The number is the message's place in the source, so a message that is not drawn still uses
    // one up: if the second is skipped, the third is still "3: ".
    std::string label = diagram.autonumber ? std::to_string(k + 1) + ": " + message.text : message.text;
    const Stroke& stroke = message.dashed ? dashed : solid;
    if (std::abs(xf - xt) < 1) {
      std::string d =
          SeqPath().raw("M ").pt(xf, y).raw(" h ").num(36).raw(" v ").num(22).raw(" L ").pt(xf + 2, y + 22).take();
      nodes.emplace_back(diagram::path_node(std::move(d), PaintNone{}, stroke));
      nodes.emplace_back(diagram::path_node(triangle(xf + 2, y + 22, xf + 8, y + 18.5, xf + 8, y + 25.5),
                                            solid_paint("#334155"), Stroke{}));
      nodes.emplace_back(
          diagram::text_node(xf + 8, y - 5, TextAnchor::Start, std::move(label), kFont, 11, false, "#1e293b"));
    } else {
      // The tip stops 2 short of the target lifeline and the arrowhead's base lies 6 behind it.
      // From 100 to 260 they are at 258 and 252; in the other direction at 102 and 108.
      const double e = xf <= xt ? xt - 2 : xt + 2;
      const double b = xt >= xf ? e - 6 : e + 6;
      nodes.emplace_back(diagram::path_node(line(xf, y, e, y), PaintNone{}, stroke));
      nodes.emplace_back(diagram::path_node(triangle(e, y, b, y - 3.5, b, y + 3.5), solid_paint("#334155"), Stroke{}));
      nodes.emplace_back(
          diagram::text_node((xf + xt) / 2, y - 6, TextAnchor::Middle, std::move(label), kFont, 11, false, "#1e293b"));
    }
  }
  return {};
}

}  // namespace

// Checks the sizes, lays out the diagram and paints it from back to front. When `ahead` is set,
// the page gets a body into which nodes can be written while drawing goes on.
Result<Page> render_sequence_diagram(const SequenceDiagram& diagram, const std::optional<PageBodyFormat>& ahead) {
  // Filled from the plain names when there are no full participants, each name serving as both id
  // and label. It must stay in scope as long as the layout, which refers to it.
  std::vector<SequenceParticipant> fallback;
  if (diagram.participants.empty()) {
    for (const std::string& name : diagram.participant_names) fallback.push_back({name, name, false});
  }
  const std::vector<SequenceParticipant>& people = diagram.participants.empty() ? fallback : diagram.participants;
  if (people.size() > kMaxSequenceParticipants) return sequence_participants_limit_error("sequence diagram");
  // Marks count together with messages against one limit, so a diagram made up mostly of notes or
  // frames is bounded as well.
  if (diagram.messages.size() + diagram.marks.size() > kMaxSequenceMessages) {
    return sequence_messages_limit_error("sequence diagram");
  }

  SequenceLayout layout(diagram, people);
  layout.measure_columns();
  layout.place_all();
  layout.size_page();

  Page page = new_page(1, "sequence_diagram", layout.width, layout.height);
  page.embedded_source = diagram.source_text;
  if (ahead) page.body = std::make_shared<PageBody>(*ahead, page.number);
  // The order of these calls is the stacking order. Frame labels are collected while the outlines
  // are drawn and appended after the bars, since a bar would otherwise cover them.
  LQ_TRY(draw_frame_backgrounds(layout, page));
  LQ_TRY(draw_lifelines_and_participants(layout, page));
  std::vector<TextNode> frame_labels;
  LQ_TRY(draw_frame_outlines(layout, page, frame_labels));
  LQ_TRY(draw_activation_bars(layout, page));
  for (TextNode& label : frame_labels) {
    LQ_TRY(write_nodes_ahead(page, kNodesAhead));
    page.nodes.emplace_back(std::move(label));
  }
  LQ_TRY(draw_notes(layout, page));
  LQ_TRY(draw_messages(layout, page));
  // With a threshold of 1 in place of kNodesAhead, the nodes left over at the end need not reach
  // 1024 to be written.
  LQ_TRY(write_nodes_ahead(page, 1));
  return page;
}

}  // namespace lq
