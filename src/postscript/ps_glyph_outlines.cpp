// Strings drawn from their fonts' embedded programs: the glyph outlines of a shown string
// become one path node in character space, placed by the font's matrix and the CTM at the
// current point and labelled with the string's known text; charpath appends the same
// outlines to the current path. A page holds a bounded number of outlined glyphs and bytes
// of outline data; past them strings are set as text again, with a warning.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/text_numbers.hpp"
#include "postscript/internal.hpp"

namespace lq::postscript {

namespace {

// A dense page of text holds some thousands of glyphs.
constexpr std::uint64_t kMaxOutlinedGlyphsPerPage = 100000;
constexpr std::uint64_t kMaxOutlineBytesPerPage = 32u << 20;
constexpr std::string_view kOutlineBudgetWarning =
    "PostScript glyph outlines past the page's outline budget are set as text";

// The string's glyphs in character space, each at its origin; the count of glyphs drawn.
// A string's outline data is remembered under its program and its glyphs' places in
// character space, up to this many bytes in all: a document shows the same words again and
// again, and writing a glyph's numbers costs more than finding them.
constexpr std::size_t kMaxRememberedOutlineBytes = 8u << 20;
constexpr std::size_t kMaxRememberedGlyphs = 64;

std::optional<std::uint64_t> outline_data(Interpreter& in, const OutlinedString& s, std::string& d) {
  const auto inverse = matrix_invert({s.matrix[0], s.matrix[1], s.matrix[2], s.matrix[3], 0, 0});
  if (!inverse) return std::nullopt;
  struct Place {
    std::uint32_t index;
    double x, rise;
  };
  std::vector<Place> places;
  places.reserve(s.glyphs.size());
  for (const OutlinedGlyph& glyph : s.glyphs) {
    const auto [x, y] = apply_matrix(*inverse, glyph.x, glyph.y);
    places.push_back({glyph.index, x, std::fabs(y) < 1e-9 ? 0 : y});
  }
  // The key: the program, then each glyph's index and place, as their bytes.
  std::string key;
  const bool remembered = !places.empty() && places.size() <= kMaxRememberedGlyphs && d.empty();
  if (remembered) {
    key.resize(sizeof(s.program) + places.size() * (sizeof(std::uint32_t) + 2 * sizeof(double)));
    char* at = key.data();
    const auto put = [&](const auto& value) {
      std::memcpy(at, &value, sizeof(value));
      at += sizeof(value);
    };
    put(s.program);
    for (const Place& p : places) {
      put(p.index);
      put(p.x);
      put(p.rise);
    }
    if (const auto found = in.outline_data_seen.find(key); found != in.outline_data_seen.end()) {
      d = found->second.second;
      return found->second.first;
    }
  }
  std::uint64_t drawn = 0;
  for (const Place& p : places) {
    if (append_program_outline(*s.program, p.index, p.x, p.rise, d)) drawn += 1;
  }
  if (remembered) {
    if (in.outline_data_bytes + key.size() + d.size() > kMaxRememberedOutlineBytes) {
      in.outline_data_seen.clear();
      in.outline_data_bytes = 0;
    }
    in.outline_data_bytes += key.size() + d.size();
    in.outline_data_seen.emplace(std::move(key), std::pair{drawn, d});
  }
  return drawn;
}

// Counts the glyphs and bytes against the current page's budget; false once it is spent.
bool take_outline_budget(Interpreter& in, std::uint64_t glyphs, std::uint64_t bytes) {
  OutlineBudget& budget = in.outlines;
  if (budget.page != in.current_page.number + 1) budget = OutlineBudget{in.current_page.number + 1, 0, 0};
  if (budget.glyphs + glyphs > kMaxOutlinedGlyphsPerPage || budget.bytes + bytes > kMaxOutlineBytesPerPage) {
    warn(in, kOutlineBudgetWarning);
    return false;
  }
  budget.glyphs += glyphs;
  budget.bytes += bytes;
  return true;
}

// Moves the current point (device space) past the string.
void advance_current_point(GraphicsState& gs, const OutlinedString& s) {
  const std::pair<double, double> origin = *gs.current;
  const auto [x, y] =
      apply_matrix({gs.ctm[0], gs.ctm[1], gs.ctm[2], gs.ctm[3], 0, 0}, s.advance.first, s.advance.second);
  gs.current = std::pair{origin.first + x, origin.second + y};
}

PathNode outline_node(Interpreter& in, const OutlinedString& s, std::string d) {
  const GraphicsState& gs = in.gs;
  PathNode node;
  node.id = "eps-glyphs-" + std::to_string(in.text_count);
  node.d = std::move(d);
  node.fill = gs.fill;
  node.stroke = no_stroke();
  // Character space to device: the font's matrix, then the CTM at the current point.
  const Matrix at = {gs.ctm[0], gs.ctm[1], gs.ctm[2], gs.ctm[3], gs.current->first, gs.current->second};
  const Matrix m = matrix_multiply(s.matrix, at);
  node.transform = {m[0], m[1], m[2], m[3], m[4], m[5]};
  node.meta.kind = "eps:text-outline";
  node.meta.semantic_role = "text";
  node.meta.alt_text = s.text;
  return node;
}

}  // namespace

Result<bool> draw_glyph_outlines(Interpreter& in, const OutlinedString& s) {
  std::string d;
  const std::optional<std::uint64_t> drawn = outline_data(in, s, d);
  if (!drawn) return false;
  if (!take_outline_budget(in, *drawn, d.size())) return false;
  if (!d.empty()) {
    if (in.current_page.nodes.empty() && in.pages_finished >= in.max_pages) {
      return ConvertError::limit("PostScript exceeded max_pages");
    }
    LQ_TRY(charge_memory(in, d.size() + 256));
    LQ_TRY(ensure_page_pattern(in, in.gs.fill));
    in.text_count += 1;
    if (in.text_count - in.page_first_text > kMaxTextRuns) {
      return ConvertError::limit("PostScript exceeds " + std::to_string(kMaxTextRuns) + " text runs");
    }
    PathNode node = outline_node(in, s, std::move(d));
    LQ_ASSIGN_OR_RETURN(node.clip_id, page_clip_id(in, in.gs.clip));
    in.current_page.nodes.emplace_back(std::move(node));
    in.open_text.reset();
  }
  advance_current_point(in.gs, s);
  return true;
}

namespace {

// Reads the commands of outline data (as append_program_outline writes it: a letter, then
// its coordinates, every piece after one space) in order, handing each with its points to
// `put`; a piece that is no number ends the reading.
template <typename Put>
void for_each_outline_command(std::string_view d, Put put) {
  std::size_t at = 0;
  const auto piece = [&]() {
    while (at < d.size() && d[at] == ' ') ++at;
    const std::size_t end = std::min(d.find(' ', at), d.size());
    const std::string_view text = d.substr(at, end - at);
    at = end;
    return text;
  };
  for (std::string_view letter = piece(); letter.size() == 1; letter = piece()) {
    const char command = letter[0];
    const int count = command == 'Q' ? 4 : command == 'C' ? 6 : command == 'Z' ? 0 : 2;
    double xy[6] = {};
    for (int i = 0; i < count; ++i) {
      const std::optional<double> value = parse_decimal_f64(piece());
      if (!value) return;
      xy[i] = *value;
    }
    put(command, xy);
  }
}

}  // namespace

Status append_glyph_charpath(Interpreter& in, const OutlinedString& s) {
  std::string d;
  const std::optional<std::uint64_t> drawn = outline_data(in, s, d);
  LQ_ASSIGN_OR_RETURN(const auto start, current_user_point(in, "charpath"));
  if (drawn && take_outline_budget(in, *drawn, d.size())) {
    LQ_TRY(charge_memory(in, d.size()));
    // Character space to user space at the current point.
    const Matrix m = {
        s.matrix[0], s.matrix[1], s.matrix[2], s.matrix[3], s.matrix[4] + start.first, s.matrix[5] + start.second};
    std::pair<double, double> last{0, 0};
    Status status = ok_status();
    for_each_outline_command(d, [&](char command, const double* xy) {
      if (!status.ok()) return;
      const auto at = [&](int i) { return apply_matrix(m, xy[2 * i], xy[2 * i + 1]); };
      if (command == 'Z') {
        if (in.gs.path_has_segments) in.gs.path += "Z ";
      } else if (command == 'Q') {  // the quadratic as the cubic it equals
        const double c1x = last.first + 2.0 / 3 * (xy[0] - last.first),
                     c1y = last.second + 2.0 / 3 * (xy[1] - last.second);
        const double c2x = xy[2] + 2.0 / 3 * (xy[0] - xy[2]), c2y = xy[3] + 2.0 / 3 * (xy[1] - xy[3]);
        status = path_segment(in, 'C', {apply_matrix(m, c1x, c1y), apply_matrix(m, c2x, c2y), at(1)});
        last = {xy[2], xy[3]};
      } else {
        const int points = command == 'C' ? 3 : 1;
        status = command == 'C' ? path_segment(in, 'C', {at(0), at(1), at(2)}) : path_segment(in, command, {at(0)});
        last = {xy[2 * points - 2], xy[2 * points - 1]};
      }
    });
    LQ_TRY(std::move(status));
  }
  // The current point ends where show would leave it.
  return path_segment(in, 'M', {{start.first + s.advance.first, start.second + s.advance.second}});
}

}  // namespace lq::postscript
