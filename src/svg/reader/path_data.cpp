/*
 * Splits SVG path data and number lists into tokens, and flattens paths into subpaths made of
 * straight segments. The flattener and the tokenizer share one cursor that moves forward through
 * the text: a letter sets the current command, and a number met after it runs that command, which
 * takes its remaining arguments from the cursor itself. The current point, the subpath's start and
 * the last control points carry over between commands. Malformed data is skipped or read as 0;
 * only exceeding the point limit gives no result.
 */
#include "svg/reader/path_data.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/ascii.hpp"
#include "svg/reader/value_text.hpp"

namespace lq {

namespace {

using Point = std::pair<double, double>;

// In user units: end points of an arc closer than this on both axes count as equal, and a smaller
// radius counts as zero.
constexpr double kArcEpsilon = 1e-9;
// Points added per curve and per arc, whatever its size, so the output grows in proportion to the
// number of commands.
constexpr int kCurveSegments = 8;
constexpr int kArcSegments = 16;

// A comma is worth no more than a space, and runs of both are skipped together: "1,,2" is two
// numbers.
bool is_separator(char c) { return is_ascii_white_space(c) || c == ','; }

// Knows the capital letters only, so the letter must go through upper() first.
bool is_path_command(char c) {
  switch (c) {
    case 'M': case 'L': case 'H': case 'V': case 'C': case 'S': case 'Q': case 'T': case 'A': case 'Z':
      return true;
    default:
      return false;
  }
}

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Rounding can push a cosine slightly past 1, for which std::acos would return NaN and spoil all
// points of the arc.
double clamp_cosine(double v) { return std::clamp(v, -1.0, 1.0); }

// Good for one run: run() uses up the cursor and moves the subpaths out. The text is viewed, not
// copied, and must outlive the object.
class PathFlattener {
 public:
  PathFlattener(std::string_view text, std::uint64_t max_points) : cursor_(text), max_points_(max_points) {}

  std::optional<std::vector<SvgSubpath>> run() {
    // A command letter other than Z draws nothing until a number follows, and it stays in force
    // afterwards: in "L1 2 3 4" the 1 starts a line that takes the 2, and the 3 starts another
    // that takes the 4. Invalid tokens between commands are passed over.
    while (!over_budget_) {
      PathToken token = next_path_token(cursor_);
      if (token.kind == PathToken::Kind::End) break;
      if (token.kind == PathToken::Kind::Command) {
        command_ = token.command;
        if (command_ == 'Z' || command_ == 'z') close_subpath();
      } else if (token.kind == PathToken::Kind::Number) {
        execute(token.number);
      }
    }
    // The points gathered so far are dropped, so a caller never gets a truncated path.
    if (over_budget_) return std::nullopt;
    finish_open(false);
    return std::move(subpaths_);
  }

 private:
  // The next argument: a number token's value; any other token counts as 0 and is used up.
  double arg() {
    // The end of the text gives 0 too. A letter taken here does not become the command: in "L5 M1
    // 2" the M stands for y = 0, and the 1 then starts another line.
    PathToken token = next_path_token(cursor_);
    return token.kind == PathToken::Kind::Number ? token.number : 0.0;
  }

  // An arc flag: one character "0" or "1", so that "01" is both flags (path data may write
  // them without a separator); anything else is read as an ordinary argument.
  double flag() {
    while (!cursor_.empty() && is_separator(cursor_.front())) cursor_.remove_prefix(1);
    // In "a5 5 0 0110 10" the two flags are 0 and 1 and x is 10; the ordinary number grammar would
    // have read 0110 as one number.
    if (!cursor_.empty() && (cursor_.front() == '0' || cursor_.front() == '1')) {
      const double value = cursor_.front() == '1' ? 1.0 : 0.0;
      cursor_.remove_prefix(1);
      return value;
    }
    return arg();
  }

  // Ends the subpath being built, if it has points; a lone M leaves a subpath of one point.
  void finish_open(bool closed) {
    if (points_.empty()) return;
    subpaths_.push_back(SvgSubpath{std::move(points_), closed});
    // A moved-from vector has no guaranteed content, and the emptiness of points_ is what tells
    // that no subpath is open.
    points_.clear();
  }

  // The limit covers the points of all subpaths together, closing points included, and exactly
  // max_points_ of them are allowed. A curve under way runs on after the limit is hit, but its
  // points are refused here, and run() stops before the next token.
  void push(Point p) {
    if (++point_count_ > max_points_) {
      over_budget_ = true;
      return;
    }
    points_.push_back(p);
  }

  // Adds one point of a drawing command, starting a subpath when none is open.
  void add_point(Point p) {
    // Drawing straight after Z starts again from the closed subpath's start: "M0 0L4 0ZL4 4" gives
    // (0,0), (4,0), (0,0) closed, then (0,0), (4,4).
    if (points_.empty() && after_close_) push(start_);
    after_close_ = false;
    push(p);
  }

  void close_subpath() {
    cubic_valid_ = false;
    quad_valid_ = false;
    // A second Z in a row finds nothing open and changes nothing more.
    if (points_.empty()) return;
    // The start is repeated as the last point, so a closed subpath needs no implied final segment.
    push(start_);
    finish_open(true);
    // Relative commands after Z count from the start of the subpath, not from its last drawn
    // point.
    current_ = start_;
    after_close_ = true;
  }

  // Runs the current command once, `first` being its first argument, already read by run().
  void execute(double first) {
    const char cmd = upper(command_);
    // Numbers after Z or after a letter that is no path command are ignored one at a time.
    if (!is_path_command(cmd) || cmd == 'Z') return;
    // A small letter differs from its capital, which makes the coordinates offsets from the
    // current point. The origin is fixed here, so all points of one curve are relative to where it
    // starts.
    const bool relative = command_ != cmd;
    const double ox = relative ? current_.first : 0.0;
    const double oy = relative ? current_.second : 0.0;
    bool keeps_cubic = false;
    bool keeps_quad = false;
    switch (cmd) {
      case 'M': {
        const double y = arg();
        finish_open(false);
        current_ = {ox + first, oy + y};
        start_ = current_;
        after_close_ = false;
        push(current_);
        // Further pairs after a move are lines: "m1 1 2 0" moves to (1,1) and draws to (3,1).
        command_ = relative ? 'l' : 'L';
        break;
      }
      case 'L': {
        const double y = arg();
        current_ = {ox + first, oy + y};
        add_point(current_);
        break;
      }
      case 'H':
        current_ = {ox + first, current_.second};
        add_point(current_);
        break;
      case 'V':
        current_ = {current_.first, oy + first};
        add_point(current_);
        break;
      case 'C': {
        // Arguments must be read in text order. Braced initialisers and successive declarators are
        // evaluated left to right, which the arguments of a function call are not bound to be.
        const Point p1{ox + first, oy + arg()};
        const double x2 = arg(), y2 = arg(), x = arg(), y = arg();
        const Point p2{ox + x2, oy + y2};
        cubic(p1, p2, {ox + x, oy + y});
        keeps_cubic = true;
        break;
      }
      case 'S': {
        const Point p2{ox + first, oy + arg()};
        const double x = arg(), y = arg();
        // Continues the previous cubic smoothly. After any other command there is no control point
        // to mirror, and the current point takes its place.
        const Point p1 = cubic_valid_ ? reflect(last_cubic_) : current_;
        cubic(p1, p2, {ox + x, oy + y});
        keeps_cubic = true;
        break;
      }
      case 'Q': {
        const Point p1{ox + first, oy + arg()};
        const double x = arg(), y = arg();
        quadratic(p1, {ox + x, oy + y});
        keeps_quad = true;
        break;
      }
      case 'T': {
        const Point end{ox + first, oy + arg()};
        // quadratic() records the mirrored point as the new control point, so a chain of T
        // commands keeps mirroring from one to the next.
        const Point p1 = quad_valid_ ? reflect(last_quad_) : current_;
        quadratic(p1, end);
        keeps_quad = true;
        break;
      }
      case 'A': {
        const double rx = first, ry = arg(), rotation = arg(), large = flag(), sweep = flag();
        const double x = arg(), y = arg();
        arc(rx, ry, rotation, large != 0.0, sweep != 0.0, {ox + x, oy + y});
        break;
      }
      default:
        break;
    }
    // A control point serves only the command directly after its curve, so any command of another
    // kind makes it invalid.
    if (!keeps_cubic) cubic_valid_ = false;
    if (!keeps_quad) quad_valid_ = false;
  }

  // Mirrors through the current point: with the current point at (10,0), a control point (8,3)
  // becomes (12,-3).
  Point reflect(Point control) const {
    return {2 * current_.first - control.first, 2 * current_.second - control.second};
  }

  void cubic(Point p1, Point p2, Point end) {
    const Point p0 = current_;
    // The start is already in the subpath, so sampling begins at k = 1. It stops at 7 and the end
    // is added as given, free of rounding.
    for (int k = 1; k < kCurveSegments; ++k) {
      const double t = static_cast<double>(k) / kCurveSegments;
      const double u = 1 - t;
      // Bernstein weights, which sum to 1; halfway, at k = 4, they are 1/8, 3/8, 3/8 and 1/8.
      const double w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
      add_point({w0 * p0.first + w1 * p1.first + w2 * p2.first + w3 * end.first,
                 w0 * p0.second + w1 * p1.second + w2 * p2.second + w3 * end.second});
    }
    add_point(end);
    last_cubic_ = p2;
    cubic_valid_ = true;
    // Moved last, since the samples above and the reflection done by the caller need the old
    // current point.
    current_ = end;
  }

  void quadratic(Point p1, Point end) {
    const Point p0 = current_;
    for (int k = 1; k < kCurveSegments; ++k) {
      const double t = static_cast<double>(k) / kCurveSegments;
      const double u = 1 - t;
      // Halfway the weights are 1/4, 1/2 and 1/4.
      const double w0 = u * u, w1 = 2 * u * t, w2 = t * t;
      add_point({w0 * p0.first + w1 * p1.first + w2 * end.first, w0 * p0.second + w1 * p1.second + w2 * end.second});
    }
    add_point(end);
    last_quad_ = p1;
    quad_valid_ = true;
    current_ = end;
  }

  // Endpoint-to-centre conversion of an elliptical arc, then 16 points along it.
  void arc(double rx, double ry, double rotation_degrees, bool large, bool sweep, Point end) {
    // Copies the start, because current_ is overwritten two lines below; setting it there covers
    // the early returns as well.
    const auto [x1, y1] = current_;
    const auto [x2, y2] = end;
    current_ = end;
    // Such an arc has no defined centre and adds no point.
    if (std::fabs(x2 - x1) < kArcEpsilon && std::fabs(y2 - y1) < kArcEpsilon) return;
    rx = std::fabs(rx);
    ry = std::fabs(ry);
    // A flat ellipse is drawn as a straight line, which also keeps the divisions by the radii
    // below from failing.
    if (rx < kArcEpsilon || ry < kArcEpsilon) {
      add_point(end);
      return;
    }
    const double phi = rotation_degrees * std::numbers::pi / 180.0;
    const double cos_phi = std::cos(phi), sin_phi = std::sin(phi);
    const double dx = (x1 - x2) / 2, dy = (y1 - y2) / 2;
    // Half the chord, turned into the axes of the ellipse.
    const double x1p = cos_phi * dx + sin_phi * dy;
    const double y1p = -sin_phi * dx + cos_phi * dy;
    const double lambda = (x1p * x1p) / (rx * rx) + (y1p * y1p) / (ry * ry);
    // Above 1 the radii cannot span the end points and are enlarged just enough: radius 1 from
    // (0,0) to (10,0) gives lambda 25, so the radius becomes 5 and the centre falls on the
    // midpoint.
    if (lambda > 1) {
      const double s = std::sqrt(lambda);
      rx *= s;
      ry *= s;
    }
    const double den = rx * rx * y1p * y1p + ry * ry * x1p * x1p;
    const double num = rx * rx * ry * ry - den;
    // After such scaling num is 0 up to rounding, and a tiny negative value would make the square
    // root NaN.
    double factor = den > 0 ? std::sqrt(std::max(num, 0.0) / den) : 0.0;
    // Two ellipses pass through both points; the flags pick the centre by the sign.
    if (large == sweep) factor = -factor;
    const double cxp = factor * rx * y1p / ry;
    const double cyp = -factor * ry * x1p / rx;
    const double cx = cos_phi * cxp - sin_phi * cyp + (x1 + x2) / 2;
    const double cy = sin_phi * cxp + cos_phi * cyp + (y1 + y2) / 2;
    const double ux = (x1p - cxp) / rx, uy = (y1p - cyp) / ry;
    const double vx = (-x1p - cxp) / rx, vy = (-y1p - cyp) / ry;
    const double u_len = std::hypot(ux, uy);
    double theta1 = std::acos(clamp_cosine(u_len > 0 ? ux / u_len : 0.0));
    if (uy < 0) theta1 = -theta1;
    const double len_product = u_len * std::hypot(vx, vy);
    double delta = std::acos(clamp_cosine(len_product > 0 ? (ux * vx + uy * vy) / len_product : 0.0));
    if (ux * vy - uy * vx < 0) delta = -delta;
    // acos and the sign give the shorter turn; the sweep flag fixes the direction. A turn of -90
    // degrees with sweep set becomes 270.
    if (sweep && delta < 0) delta += 2 * std::numbers::pi;
    if (!sweep && delta > 0) delta -= 2 * std::numbers::pi;
    // The last step lands on the end point up to rounding. current_ holds the exact end, so errors
    // do not build up over successive arcs.
    for (int k = 1; k <= kArcSegments; ++k) {
      const double theta = theta1 + k * delta / kArcSegments;
      const double c = std::cos(theta), s = std::sin(theta);
      add_point({cx + rx * c * cos_phi - ry * s * sin_phi, cy + rx * c * sin_phi + ry * s * cos_phi});
    }
  }

  std::string_view cursor_;
  std::uint64_t max_points_;
  std::uint64_t point_count_ = 0;
  bool over_budget_ = false;
  // Data that begins with numbers is read as if an M stood before them.
  char command_ = 'M';
  Point current_{0, 0};
  Point start_{0, 0};
  std::vector<Point> points_;
  std::vector<SvgSubpath> subpaths_;
  // In absolute coordinates, and meaningful only while the flag below it is true.
  Point last_cubic_{0, 0};
  bool cubic_valid_ = false;
  Point last_quad_{0, 0};
  bool quad_valid_ = false;
  bool after_close_ = false;
};

}  // namespace

// Cuts one token off the front of the cursor, after any separators. A token that is not End takes
// at least one byte, so loops over it finish. The text of an invalid token is a view into the
// caller's text.
PathToken next_path_token(std::string_view& cursor) {
  std::size_t i = 0;
  while (i < cursor.size() && is_separator(cursor[i])) ++i;
  cursor.remove_prefix(i);
  if (cursor.empty()) return PathToken{};
  const char c = cursor[0];
  // Any letter is a command here, known or not; execute() sorts out the unknown ones.
  if (is_ascii_letter(c)) {
    cursor.remove_prefix(1);
    return PathToken{PathToken::Kind::Command, c, 0, {}};
  }
  std::size_t n = 0;
  if (c == '+' || c == '-') n = 1;
  // A number needs a digit after its optional sign, or a point with a digit behind it: "-.5" is
  // one, "-" and "." are not.
  const bool starts_number =
      n < cursor.size() &&
      (is_ascii_digit(cursor[n]) || (cursor[n] == '.' && n + 1 < cursor.size() && is_ascii_digit(cursor[n + 1])));
  if (!starts_number) {
    // A lone sign or point, punctuation, or a non-ASCII character (taken whole when it is
    // valid UTF-8, else byte by byte).
    std::size_t len = 1;
    if (static_cast<unsigned char>(c) >= 0x80 && n == 0) {
      // The four-byte window may cut the next character short, so a fault at or beyond the end of
      // this one does not count against it.
      const auto fault = find_utf8_fault(cursor.substr(0, 4));
      const std::size_t seq = static_cast<unsigned char>(c) >= 0xF0 ? 4 : static_cast<unsigned char>(c) >= 0xE0 ? 3 : 2;
      if (!fault || fault->valid_up_to >= seq) len = std::min(seq, cursor.size());
    }
    PathToken token{PathToken::Kind::Invalid, 0, 0, cursor.substr(0, len)};
    cursor.remove_prefix(len);
    return token;
  }
  while (n < cursor.size() && is_ascii_digit(cursor[n])) ++n;
  // A second point ends the number: "1.5.5" is 1.5 and then .5. A point without digits after it,
  // as in "1.", is still taken.
  if (n < cursor.size() && cursor[n] == '.') {
    ++n;
    while (n < cursor.size() && is_ascii_digit(cursor[n])) ++n;
  }
  if (n < cursor.size() && (cursor[n] == 'e' || cursor[n] == 'E')) {
    std::size_t e = n + 1;
    if (e < cursor.size() && (cursor[e] == '+' || cursor[e] == '-')) ++e;
    // The exponent is taken only with a digit in it, so in "2em" the number is 2 and the e stays
    // in the cursor.
    if (e < cursor.size() && is_ascii_digit(cursor[e])) {
      while (e < cursor.size() && is_ascii_digit(cursor[e])) ++e;
      n = e;
    }
  }
  const std::string_view text = cursor.substr(0, n);
  cursor.remove_prefix(n);
  if (auto value = xml::parse_decimal_f64(text)) return PathToken{PathToken::Kind::Number, 0, *value, {}};
  return PathToken{PathToken::Kind::Invalid, 0, 0, text};
}

// Differs from next_path_token in taking a run of letters, with its sign if any, as one word
// instead of as commands: "45deg" gives 45 and then one invalid token "deg".
PathToken next_svg_list_token(std::string_view& cursor) {
  std::size_t i = 0;
  while (i < cursor.size() && is_separator(cursor[i])) ++i;
  cursor.remove_prefix(i);
  std::size_t word = cursor.empty() || (cursor[0] != '+' && cursor[0] != '-') ? 0 : 1;
  if (word >= cursor.size() || !is_ascii_letter(cursor[word])) return next_path_token(cursor);
  while (word < cursor.size() && is_ascii_letter(cursor[word])) ++word;
  const std::string_view text = cursor.substr(0, word);
  cursor.remove_prefix(word);
  // A word counts as a number if the decimal parser accepts it.
  if (auto value = xml::parse_decimal_f64(text)) return PathToken{PathToken::Kind::Number, 0, *value, {}};
  return PathToken{PathToken::Kind::Invalid, 0, 0, text};
}

// Stops at `limit` numbers and leaves the rest unread. Invalid tokens are skipped without taking a
// place, so "1 x 2" gives 1 and 2.
std::vector<double> parse_svg_number_list(std::string_view text, std::size_t limit) {
  std::vector<double> numbers;
  // Every token takes at least one byte, so the loop is linear in the text.
  while (numbers.size() < limit) {
    const PathToken token = next_svg_list_token(text);
    if (token.kind == PathToken::Kind::End) break;
    if (token.kind == PathToken::Kind::Number) numbers.push_back(token.number);
  }
  return numbers;
}

std::vector<SvgSubpath> parse_svg_path_data(std::string_view text) {
  // At most 16 points per byte of text, so this bound is never reached.
  return *PathFlattener(text, UINT64_MAX).run();
}

// Gives nothing as soon as the path needs more than max_points points; text without any drawable
// data gives an empty list instead.
std::optional<std::vector<SvgSubpath>> parse_svg_path_data_bounded(std::string_view text, std::uint64_t max_points) {
  return PathFlattener(text, max_points).run();
}

}  // namespace lq
