// Reading the data section of a STEP physical file into the wireframe's entity table.
//
// The file is read through an 8 KiB buffer as one character stream. Comments are dropped,
// quoted strings are copied as they stand (a doubled quote toggles the string state twice,
// which is exactly the '' escape), line ends become spaces, and a statement ends at every
// ';' outside strings and comments. Section keywords are statements of their own ("DATA;",
// "ENDSEC;"), so only the statement buffer and the table are ever held.
#include "models/step/step_entities.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>

#include "base/ascii.hpp"
#include "base/text_numbers.hpp"
#include "base/text_utf8.hpp"

namespace lq {

namespace {

// The bound itself is still accepted. It applies to points, directions and circle radii; a VECTOR
// magnitude only has to be finite.
constexpr double kStepCoordinateBound = 1e12;

// The pieces of a parameter list "(a, b, (c, d), 'e,f')": the members at the first level,
// split at commas outside strings and nested lists, each trimmed.
std::vector<std::string_view> step_pieces(std::string_view parameters) {
  std::vector<std::string_view> pieces;
  // Callers see text that does not open with '(' as too few pieces. An empty list "()" is
  // different: it gives one empty piece.
  if (parameters.empty() || parameters.front() != '(') return pieces;
  // The scan starts on the opening parenthesis itself, so members sit at depth 1.
  // "('a,b',#3,(1,2))" gives "'a,b'", "#3" and "(1,2)": the first inner comma is quoted and the
  // last is at depth 2.
  int depth = 0;
  bool quoted = false;
  std::size_t start = 1;
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    const char c = parameters[i];
    if (c == '\'') {
      quoted = !quoted;
    } else if (quoted) {
      continue;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (--depth == 0) {
        pieces.push_back(trim_unicode_white_space(parameters.substr(start, i - start)));
        return pieces;
      }
    } else if (c == ',' && depth == 1) {
      pieces.push_back(trim_unicode_white_space(parameters.substr(start, i - start)));
      start = i + 1;
    }
  }
  // An unclosed list keeps what it has.
  pieces.push_back(trim_unicode_white_space(parameters.substr(start)));
  return pieces;
}

// Splits at every comma, heeding neither quotes nor nesting, and trims nothing. It is meant for
// the flat text of an inner list; empty text gives one empty piece.
std::vector<std::string_view> split_commas(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    out.push_back(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) return out;
    start = comma + 1;
  }
}

// Accepts digits with at most one leading '+', which `from_chars` would not take itself. A sign of
// '-', a blank or a value beyond 64 bits gives nothing rather than a wrapped number.
std::optional<std::uint64_t> parse_step_u64(std::string_view digits) {
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), is_ascii_digit)) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

bool step_number_usable(double v) { return std::isfinite(v) && std::fabs(v) <= kStepCoordinateBound; }

// A reference that cannot be read, such as "$", becomes 0 and the entity is still kept. The caller
// must have checked that piece `k` exists.
StepRef required_ref(const std::vector<std::string_view>& pieces, std::size_t k) {
  return parse_step_ref_opt(pieces[k]).value_or(0);
}

// The first three usable numbers of the inner list; nothing when a number there is not
// finite or lies beyond ±1e12 (`refused` is then set).
std::optional<std::array<double, 3>> step_triple(std::string_view parameters, std::size_t at_least, bool& refused) {
  const std::optional<std::string_view> inner = step_inner_list(parameters);
  if (!inner) return std::nullopt;
  std::array<double, 3> xyz{0, 0, 0};
  std::size_t n = 0;
  for (std::string_view piece : split_commas(*inner)) {
    const std::optional<double> v = parse_cad_number(piece);
    // A piece that is not a number does not hold a place: the next number takes its slot.
    if (!v) continue;
    // Numbers after the third are counted but neither stored nor held to the bound.
    if (n < 3) {
      if (!step_number_usable(*v)) {
        refused = true;
        return std::nullopt;
      }
      xyz[n] = *v;
    }
    ++n;
  }
  // With `at_least` 2, "1,2" gives (1, 2, 0); with 3 it gives nothing.
  if (n < at_least) return std::nullopt;
  return xyz;
}

// The entry an instance of `type` with parameter text P makes, or nothing.
std::optional<StepEntity> decode_step_entity(std::string_view type, std::string_view parameters, bool& refused) {
  if (type == "CARTESIAN_POINT") {
    const auto xyz = step_triple(parameters, 2, refused);
    if (!xyz) return std::nullopt;
    return StepPoint{(*xyz)[0], (*xyz)[1], (*xyz)[2]};
  }
  if (type == "DIRECTION") {
    const auto xyz = step_triple(parameters, 3, refused);
    if (!xyz) return std::nullopt;
    return StepDirection{(*xyz)[0], (*xyz)[1], (*xyz)[2]};
  }
  if (type == "POLYLINE") {
    const std::optional<std::string_view> inner = step_inner_list(parameters);
    if (!inner) return std::nullopt;
    StepPolyline polyline;
    for (std::string_view piece : split_commas(*inner)) {
      if (const std::optional<StepRef> ref = parse_step_ref_opt(piece)) polyline.points.push_back(*ref);
    }
    // A polyline without one readable reference makes no entry, whereas the curve sets below are
    // kept even when empty.
    if (polyline.points.empty()) return std::nullopt;
    return polyline;
  }
  if (type == "GEOMETRIC_CURVE_SET" || type == "GEOMETRIC_SET" || type == "DEFINITIONAL_REPRESENTATION") {
    StepCurveRefs refs;
    refs.loose = type != "DEFINITIONAL_REPRESENTATION";
    if (const std::optional<std::string_view> inner = step_inner_list(parameters)) {
      for (std::string_view piece : split_commas(*inner)) {
        if (const std::optional<StepRef> ref = parse_step_ref_opt(piece)) refs.curves.push_back(*ref);
      }
    }
    return refs;
  }
  // From here on parameters are taken by position. Piece 0 is the entity's name, so in
  // "('a',#4,#5)" of a LINE the references are pieces 1 and 2.
  const std::vector<std::string_view> p = step_pieces(parameters);
  if (type == "SURFACE_OF_REVOLUTION" || type == "SURFACE_OF_LINEAR_EXTRUSION") {
    StepCurveRefs refs;
    // Only the swept curve is kept; the axis or extrusion vector after it is not read.
    if (p.size() >= 2) {
      if (const std::optional<StepRef> ref = parse_step_ref_opt(p[1])) refs.curves.push_back(*ref);
    }
    return refs;
  }
  if (type == "VECTOR") {
    if (p.size() < 3) return std::nullopt;
    // A magnitude that is missing or not finite falls back to 1, so the vector keeps its direction
    // instead of being dropped.
    double magnitude = parse_cad_number(p[2]).value_or(1.0);
    if (!std::isfinite(magnitude)) magnitude = 1.0;
    return StepVector{required_ref(p, 1), magnitude};
  }
  if (type == "CIRCLE") {
    if (p.size() < 3) return std::nullopt;
    // An unreadable radius becomes 0 and the circle stays; one that is not finite or is beyond the
    // bound drops the circle and is reported through `refused`.
    const double radius = parse_cad_number(p[2]).value_or(0.0);
    if (!step_number_usable(radius)) {
      refused = true;
      return std::nullopt;
    }
    return StepCircle{required_ref(p, 1), radius};
  }
  if (type == "LINE") {
    if (p.size() < 3) return std::nullopt;
    return StepLine{required_ref(p, 1), required_ref(p, 2)};
  }
  if (type == "VERTEX_POINT") {
    if (p.size() < 2) return std::nullopt;
    return StepVertex{required_ref(p, 1)};
  }
  if (type == "EDGE_CURVE") {
    if (p.size() < 4) return std::nullopt;
    // Only an explicit .F. reverses the edge; a missing or different fifth parameter counts as
    // true.
    const bool same_sense = p.size() < 5 || !equals_ascii_ci(p[4], ".F.");
    return StepEdge{required_ref(p, 1), required_ref(p, 2), required_ref(p, 3), same_sense};
  }
  if (type == "AXIS2_PLACEMENT_3D") {
    if (p.size() < 2) return std::nullopt;
    StepPlacement placement{required_ref(p, 1), std::nullopt, std::nullopt};
    // Unlike the required references, an omitted axis or reference direction stays empty instead
    // of turning into 0.
    if (p.size() >= 3) placement.axis = parse_step_ref_opt(p[2]);
    if (p.size() >= 4) placement.ref_direction = parse_step_ref_opt(p[3]);
    return placement;
  }
  // Other types still get an entry, so they count towards the entity limit. So does a complex
  // instance "(A() B())", whose type text is empty.
  return StepOther{};
}

// The statement is the keyword, in any letter case, alone or followed by its parameters.
bool step_keyword(std::string_view text, std::string_view keyword) {
  if (!starts_with_ascii_ci(text, keyword)) return false;
  if (text.size() == keyword.size()) return true;
  // The character after the keyword must not continue the word: "DATA" and "DATA('x')" match,
  // "DATABASE" and "DATA_1" do not.
  const char next = text[keyword.size()];
  return !is_ascii_alnum(next) && next != '_';
}

// All scanning state lives in members, so a statement, string or comment may run across the border
// between two chunks. Use one reader per file, feed it in order until it answers true or fails,
// and take the table last, as that moves it out.
class StepStatementReader {
 public:
  explicit StepStatementReader(const ConvertOptions& options) : max_bytes_(options.max_input_bytes) {}

  // Feeds the next bytes of the file; true once the data section has ended.
  Result<bool> feed(std::string_view chunk) {
    // Bytes still allowed under the limit. With a limit of 10000 and 8192 bytes already taken, a
    // full second chunk is scanned for 1808 bytes and then refused.
    const std::uint64_t room = max_bytes_ - std::min(total_, max_bytes_);
    const std::string_view taken =
        chunk.substr(0, static_cast<std::size_t>(std::min<std::uint64_t>(room, chunk.size())));
    for (std::size_t i = 0; i < taken.size(); ++i) {
      Result<bool> done = take(taken[i]);
      if (!done) return std::move(done).error();
      // This comes before the size check, so an oversized file still succeeds when its data
      // section ends within the allowed bytes.
      if (*done) return true;
    }
    total_ += taken.size();
    if (taken.size() < chunk.size()) {
      return ConvertError::limit("STEP file size exceeds maximum limit of " + std::to_string(max_bytes_));
    }
    return false;
  }

  StepEntityTable take_table() { return std::move(table_); }

 private:
  Result<bool> take(char c) {
    if (comment_) {
      if (star_ && c == '/') comment_ = false;
      star_ = c == '*';
      return false;
    }
    if (slash_) {
      slash_ = false;
      if (c == '*') {
        comment_ = true;
        star_ = false;
        return false;
      }
      if (Status s = append('/'); !s) return std::move(s).error();
    }
    if (!quoted_ && c == '/') {
      slash_ = true;
      return false;
    }
    if (c == '\'') quoted_ = !quoted_;
    if (!quoted_ && c == ';') {
      Result<bool> done = statement();
      // Cleared only now because `statement()` works on views into this buffer.
      statement_.clear();
      return done;
    }
    if (Status s = append(c == '\n' || c == '\r' ? ' ' : c); !s) return std::move(s).error();
    return false;
  }

  Status append(char c) {
    // Comment text does not count here, but blanks do, and the limit covers header statements as
    // well as data.
    if (statement_.size() >= kStepStatementBytes) {
      return ConvertError::limit("STEP entity instance exceeds " + std::to_string(kStepStatementBytes) + " bytes");
    }
    statement_.push_back(c);
    return {};
  }

  // One statement without its ';'. True when it ends the data section.
  Result<bool> statement() {
    const std::string_view text = trim_unicode_white_space(statement_);
    // The header's ENDSEC answers false because no data section is open yet; the first one after
    // DATA answers true and ends the reading.
    if (step_keyword(text, "ENDSEC")) return in_data_;
    if (step_keyword(text, "DATA")) {
      in_data_ = true;
      return false;
    }
    if (!in_data_) return false;
    instance(text);
    // Checked on the size of the table after each insertion, so an id that is defined again does
    // not count twice.
    if (table_.entries.size() > kStepEntityLimit) {
      return ConvertError::limit("STEP entity count exceeds maximum allowed limit of " +
                                 std::to_string(kStepEntityLimit));
    }
    return false;
  }

  // "#12 = CIRCLE('a',#3,2.5)" gives id 12, type "CIRCLE" and the parameters from '(' on. A
  // statement without '=', a readable id or '(' is skipped without an error.
  void instance(std::string_view text) {
    const std::size_t eq = text.find('=');
    if (eq == std::string_view::npos) return;
    std::string_view number = trim_unicode_white_space(text.substr(0, eq));
    while (!number.empty() && number.front() == '#') number.remove_prefix(1);
    const std::optional<std::uint64_t> id = parse_step_u64(number);
    if (!id) return;
    const std::string_view rhs = trim_unicode_white_space(text.substr(eq + 1));
    const std::size_t open = rhs.find('(');
    if (open == std::string_view::npos) return;
    const std::string type = ascii_upper(trim_unicode_white_space(rhs.substr(0, open)));
    bool refused = false;
    std::optional<StepEntity> entity = decode_step_entity(type, rhs.substr(open), refused);
    if (refused) ++table_.refused_numbers;
    // The last usable definition of an id wins; a later one that decodes to nothing leaves the
    // earlier entry in place.
    if (entity) table_.entries.insert_or_assign(*id, std::move(*entity));
  }

  std::uint64_t max_bytes_;
  std::uint64_t total_ = 0;
  bool comment_ = false;
  bool star_ = false;
  bool slash_ = false;
  bool quoted_ = false;
  bool in_data_ = false;
  std::string statement_;
  StepEntityTable table_;
};

}  // namespace

// Gives an ascending order that does not depend on how `entries` iterates.
std::vector<StepRef> StepEntityTable::sorted_refs() const {
  std::vector<StepRef> refs;
  refs.reserve(entries.size());
  for (const auto& entry : entries) refs.push_back(entry.first);
  std::sort(refs.begin(), refs.end());
  return refs;
}

std::optional<std::string_view> step_inner_list(std::string_view parameters) {
  bool quoted = false;
  std::optional<std::size_t> open;
  // Starts behind the outer parenthesis, so the first unquoted '(' found opens the inner list:
  // "('a',(#1,#2))" gives "#1,#2". The result is a view into `parameters`; a list that is absent
  // or never closed gives nothing.
  for (std::size_t i = 1; i < parameters.size(); ++i) {
    const char c = parameters[i];
    if (c == '\'') {
      quoted = !quoted;
    } else if (quoted) {
      continue;
    } else if (c == '(' && !open) {
      open = i;
    } else if (c == ')' && open) {
      return parameters.substr(*open + 1, i - *open - 1);
    } else if (c == '(') {
      // A list nested inside the inner list: the inner list runs to its first ')'.
      continue;
    }
  }
  return std::nullopt;
}

// "#12", " 12 " and "##12" all give 12; "$" and "*" give nothing.
std::optional<StepRef> parse_step_ref_opt(std::string_view piece) {
  std::string_view text = trim_unicode_white_space(piece);
  while (!text.empty() && text.front() == '#') text.remove_prefix(1);
  return parse_step_u64(text);
}

Result<StepEntityTable> read_step_entities(InputFile& file, const ConvertOptions& options) {
  StepStatementReader reader(options);
  std::array<char, 8192> buffer{};
  for (;;) {
    Result<std::size_t> n = file.read_some(buffer.data(), buffer.size());
    if (!n) return std::move(n).error();
    // A file that ends without ENDSEC is not an error: the entries read so far are returned, and a
    // last statement lacking its ';' is dropped.
    if (*n == 0) break;
    Result<bool> done = reader.feed(std::string_view(buffer.data(), *n));
    if (!done) return std::move(done).error();
    if (*done) break;
  }
  return reader.take_table();
}

Result<StepEntityTable> read_step_entities_bytes(std::string_view bytes, const ConvertOptions& options) {
  StepStatementReader reader(options);
  // The whole text goes in as one chunk under the same limits. Whether the section ended does not
  // matter here, as there is nothing more to feed.
  Result<bool> done = reader.feed(bytes);
  if (!done) return std::move(done).error();
  return reader.take_table();
}

}  // namespace lq
