// OpenFOAM polyMesh tokens and lists. Everything is strict: lists are written in the plain
// counted form, every value is checked, and only comments may follow a list.
#include "simulation/foam_lexer.hpp"

#include <cmath>

#include "base/ascii.hpp"
#include "simulation/sim_numbers.hpp"

namespace lq {

namespace {

// Counted through the reference each lexer holds, so files read with the same counter share it. A
// full point list takes 5 tokens a point, 5000003 for a million points, and leaves room for the
// others.
constexpr std::uint64_t kFoamTokenBudget = 24000000;
// Applied to each bracket kind on its own: 64 open braces and 64 open parentheses may stand
// together.
constexpr int kFoamNesting = 64;
// The most points, faces or labels one list may declare; it is compared before memory is reserved
// for them.
constexpr std::uint64_t kFoamListLimit = 1000000;
constexpr std::uint64_t kFoamPatchLimit = 100000;
constexpr std::uint64_t kFoamFaceVertexLimit = 100000;
// Caps the sum of the vertex counts over all faces, since a million faces within the per-face
// limit could still ask for far more.
constexpr std::uint64_t kFoamConnectivityLimit = 8000000;
// The error text in read_boundary_patch spells out 1024, so the two must change together.
constexpr std::size_t kFoamPatchNameBytes = 1024;
// Reached by 8192 names of the full 1024 bytes, long before the patch limit.
constexpr std::uint64_t kFoamPatchNameTotal = 8388608;
// The limit itself is accepted, on both signs; the error text in read_foam_real repeats it as a
// literal.
constexpr double kFoamCoordinateLimit = 1e12;

bool is_foam_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }
bool is_foam_punct(char c) { return c == '(' || c == ')' || c == '[' || c == ']' || c == '{' || c == '}' || c == ';'; }

ConvertError missing(std::string_view label) {
  return ConvertError::invalid("OpenFOAM " + std::string(label) + " is missing");
}
ConvertError unexpected(std::string_view label) {
  return ConvertError::invalid("OpenFOAM " + std::string(label) + " has an unexpected token");
}
ConvertError bad_value(std::string_view label, std::string_view word) {
  return ConvertError::invalid("invalid OpenFOAM " + std::string(label) + " value '" + std::string(word) + "'");
}

}  // namespace

// Three outcomes: an error, an empty optional at the end of the text, or a token. Words are views
// into the text, so they stay valid only as long as the text the lexer was built on.
Result<std::optional<FoamToken>> FoamLexer::next_foam_token() {
  for (;;) {
    while (pos < text_.size() && is_foam_space(text_[pos])) ++pos;
    // The position is left on the line feed, which the white space loop takes on the next round; a
    // comment on the last line may end with the text instead.
    if (pos + 1 < text_.size() && text_[pos] == '/' && text_[pos + 1] == '/') {
      const std::size_t feed = text_.find('\n', pos);
      pos = feed == std::string_view::npos ? text_.size() : feed;
      continue;
    }
    if (pos + 1 < text_.size() && text_[pos] == '/' && text_[pos + 1] == '*') {
      const std::size_t close = pos + 2 < text_.size() ? text_.find("*/", pos + 2) : std::string_view::npos;
      if (close == std::string_view::npos) return ConvertError::invalid("unterminated OpenFOAM block comment");
      pos = close + 2;
      continue;
    }
    break;
  }
  // Tested before the budget, so reaching the end costs nothing and a case that uses exactly the
  // whole budget still ends normally.
  if (pos >= text_.size()) return std::optional<FoamToken>{};
  if (counter_ >= kFoamTokenBudget) {
    return ConvertError::limit("OpenFOAM mesh tokens exceed " + std::to_string(kFoamTokenBudget));
  }
  ++counter_;
  const char c = text_[pos];
  if (is_foam_punct(c)) {
    ++pos;
    return std::optional<FoamToken>{FoamToken{true, c, {}}};
  }
  // Either quote opens a word that runs to the same quote; the other kind, brackets and comment
  // signs inside it are plain text.
  if (c == '"' || c == '\'') {
    std::size_t at = pos + 1;
    while (at < text_.size() && text_[at] != c) at += text_[at] == '\\' ? 2 : 1;
    // A backslash as the last character moves the index one past the end, hence >= and not ==.
    if (at >= text_.size()) return ConvertError::invalid("unterminated quoted OpenFOAM token");
    // Escapes are stepped over but not resolved: the word keeps its backslashes. A pair of quotes
    // with nothing between them gives an empty word.
    const std::string_view word = text_.substr(pos + 1, at - pos - 1);
    pos = at + 1;
    return std::optional<FoamToken>{FoamToken{false, 0, word}};
  }
  // The first character is known to be no space, bracket, quote or comment start, so the loop
  // below takes at least one character and the lexer always advances.
  const std::size_t start = pos;
  while (pos < text_.size()) {
    const char d = text_[pos];
    if (is_foam_space(d) || is_foam_punct(d) || d == '"' || d == '\'') break;
    // A single slash stays part of the word: "a/b" is one word, while "a//b" gives "a" and leaves
    // the rest to be skipped as a comment.
    if (d == '/' && pos + 1 < text_.size() && (text_[pos + 1] == '*' || text_[pos + 1] == '/')) break;
    ++pos;
  }
  return std::optional<FoamToken>{FoamToken{false, 0, text_.substr(start, pos - start)}};
}

// Looks one token ahead and puts back both the position and the shared counter, so the look is
// free. A token that fails to read just counts as no semicolon; the same error comes up again at
// the next real read.
bool FoamLexer::peek_is_semicolon() {
  const std::size_t saved_pos = pos;
  const std::uint64_t saved_counter = counter_;
  Result<std::optional<FoamToken>> t = next_foam_token();
  const bool semicolon = t && *t && (*t)->punct && (*t)->c == ';';
  pos = saved_pos;
  counter_ = saved_counter;
  return semicolon;
}

// For places where the text may not end: the empty optional becomes a "missing" error that names
// what was expected.
Result<FoamToken> FoamLexer::next_required(std::string_view label) {
  Result<std::optional<FoamToken>> t = next_foam_token();
  if (!t) return std::move(t).error();
  if (!*t) return missing(label);
  return **t;
}

// The token is consumed even when it does not match, so a failure here cannot be followed by
// trying another reading from the same position.
Status FoamLexer::expect_foam_punct(char c, std::string_view label) {
  Result<FoamToken> t = next_required(label);
  if (!t) return std::move(t).error();
  if (!t->punct || t->c != c) return unexpected(label);
  return {};
}

// A quoted token passes as a word too, since only the punct flag is looked at.
Result<std::string_view> FoamLexer::expect_foam_word(std::string_view label) {
  Result<FoamToken> t = next_required(label);
  if (!t) return std::move(t).error();
  if (t->punct) return ConvertError::invalid("OpenFOAM " + std::string(label) + " must be a word or value");
  return t->word;
}

Result<std::uint64_t> FoamLexer::read_foam_label(std::string_view label) {
  Result<std::string_view> word = expect_foam_word(label);
  if (!word) return std::move(word).error();
  const std::optional<std::uint64_t> v = parse_count_token(*word);
  if (!v) return bad_value(label, *word);
  return *v;
}

Result<double> FoamLexer::read_foam_real(std::string_view label) {
  Result<std::string_view> word = expect_foam_word(label);
  if (!word) return std::move(word).error();
  const std::optional<double> v = parse_real_token(*word);
  if (!v) return bad_value(label, *word);
  // The finite test has to stand beside the range test: a comparison with NaN is false, so the
  // range test alone would let it through.
  if (!std::isfinite(*v) || std::fabs(*v) > kFoamCoordinateLimit) {
    return ConvertError::invalid("OpenFOAM " + std::string(label) + " is non-finite or outside ±1e12");
  }
  return *v;
}

// Called with the key already consumed, it takes everything up to the end of the value. For "type
// wall;" that is "wall" and ";"; for "{ a 1; b 2; }" the inner semicolons are passed at depth 1
// and the closing brace ends it.
Status FoamLexer::skip_foam_statement() {
  int braces = 0, parens = 0, brackets = 0;
  bool first = true, block_value = false;
  for (;;) {
    Result<FoamToken> t = next_required("dictionary statement");
    if (!t) return std::move(t).error();
    const bool was_first = first;
    first = false;
    if (!t->punct) continue;
    switch (t->c) {
      case '{':
        // Only a brace directly after the key makes the value a sub-dictionary; one met later, as
        // in "a b { c; };", leaves the statement open until its semicolon.
        if (was_first) block_value = true;
        if (++braces > kFoamNesting) {
          return ConvertError::limit("OpenFOAM dictionary nesting exceeds " + std::to_string(kFoamNesting));
        }
        break;
      case '(':
        if (++parens > kFoamNesting) {
          return ConvertError::limit("OpenFOAM dictionary nesting exceeds " + std::to_string(kFoamNesting));
        }
        break;
      case '[':
        if (++brackets > kFoamNesting) {
          return ConvertError::limit("OpenFOAM dictionary nesting exceeds " + std::to_string(kFoamNesting));
        }
        break;
      case ')':
        if (parens == 0) return ConvertError::invalid("unbalanced OpenFOAM ')'");
        --parens;
        break;
      case ']':
        if (brackets == 0) return ConvertError::invalid("unbalanced OpenFOAM ']'");
        --brackets;
        break;
      case '}':
        // This brace closes the dictionary around the statement, so the value was never
        // terminated.
        if (braces == 0) return ConvertError::invalid("OpenFOAM dictionary statement ended before ';'");
        --braces;
        // A value that is a brace block (a sub-dictionary) ends at its matching brace; a
        // semicolon after it belongs to it.
        if (block_value && braces == 0) {
          // Peeked first because the next token is usually the following key, which must stay for
          // the caller.
          if (peek_is_semicolon()) {
            if (Result<std::optional<FoamToken>> s = next_foam_token(); !s) return std::move(s).error();
          }
          return {};
        }
        break;
      case ';':
        // A semicolon inside any open bracket belongs to the nested content and does not end the
        // statement.
        if (braces == 0 && parens == 0 && brackets == 0) return {};
        break;
      default: break;
    }
  }
}

// Even a lone ';' behind the list is refused; an unterminated comment is reported as its own
// error.
Status FoamLexer::expect_foam_end() {
  Result<std::optional<FoamToken>> t = next_foam_token();
  if (!t) return std::move(t).error();
  if (*t) return ConvertError::invalid("unexpected values after OpenFOAM mesh list");
  return {};
}

// The lexer is returned by value with its position, but it still refers to the caller's text and
// token counter, and both must outlive it.
Result<FoamLexer> read_foamfile_header(std::string_view text, std::string_view expected_class,
                                       std::uint64_t& token_counter) {
  FoamLexer lexer(text, token_counter);
  // Steps over a UTF-8 byte order mark, which would otherwise become part of the first word and
  // make the FoamFile comparison fail.
  if (text.starts_with("\xEF\xBB\xBF")) lexer.pos = 3;
  Result<std::string_view> first = lexer.expect_foam_word("file header");
  if (!first) return std::move(first).error();
  if (*first != "FoamFile") return ConvertError::invalid("OpenFOAM polyMesh file is missing its FoamFile header");
  if (Status s = lexer.expect_foam_punct('{', "FoamFile header"); !s) return std::move(s).error();
  // Copied into strings and left empty until seen, so an absent field can be told from a present
  // one. When a field is repeated, the last value counts.
  std::optional<std::string> format, cls;
  for (;;) {
    Result<std::optional<FoamToken>> t = lexer.next_foam_token();
    if (!t) return std::move(t).error();
    if (!*t) return missing("FoamFile header field");
    if ((*t)->punct) {
      if ((*t)->c == '}') break;
      return ConvertError::invalid("invalid OpenFOAM FoamFile header field");
    }
    const std::string_view key = (*t)->word;
    // Only these two entries matter and must be a single word with a semicolon; any other is
    // skipped whatever its value looks like.
    if (key == "format" || key == "class") {
      const bool is_format = key == "format";
      Result<std::string_view> value = lexer.expect_foam_word(is_format ? "FoamFile format" : "FoamFile class");
      if (!value) return std::move(value).error();
      if (Status s =
              lexer.expect_foam_punct(';', is_format ? "FoamFile format terminator" : "FoamFile class terminator");
          !s) {
        return std::move(s).error();
      }
      (is_format ? format : cls) = std::string(*value);
    } else if (Status s = lexer.skip_foam_statement(); !s) {
      return std::move(s).error();
    }
  }
  // The header block may be followed by a semicolon; it is taken here so that the list readers
  // start at the count.
  if (lexer.peek_is_semicolon()) {
    if (Result<std::optional<FoamToken>> s = lexer.next_foam_token(); !s) return std::move(s).error();
  }
  if (!cls) return ConvertError::invalid("OpenFOAM FoamFile header has no class");
  // The class is checked before the format, so a file of the wrong kind is reported as such even
  // when it is binary too. Both comparisons ignore ASCII case.
  if (!equals_ascii_ci(*cls, expected_class)) {
    return ConvertError::invalid("OpenFOAM mesh file class '" + *cls + "' does not match '" +
                                 std::string(expected_class) + "'");
  }
  if (!format) return ConvertError::invalid("OpenFOAM FoamFile header has no format");
  if (!equals_ascii_ci(*format, "ascii")) {
    return ConvertError::unsupported("OpenFOAM '" + std::string(expected_class) + "' files with format '" + *format +
                                     "' are unsupported; ASCII is required");
  }
  return lexer;
}

// Reads the form "2((0 0 0)(1 0 0))": the count, an outer parenthesis, one parenthesised triple
// per point, then nothing more.
Result<std::vector<std::array<double, 3>>> read_foam_points(FoamLexer& lexer) {
  Result<std::uint64_t> count = lexer.read_foam_label("point count");
  if (!count) return std::move(count).error();
  if (*count > kFoamListLimit) return ConvertError::limit("OpenFOAM points exceed " + std::to_string(kFoamListLimit));
  if (Status s = lexer.expect_foam_punct('(', "points list"); !s) return std::move(s).error();
  std::vector<std::array<double, 3>> points;
  // The count is at most a million by now, so a false count in a short file reserves no more than
  // 24 MB.
  points.reserve(static_cast<std::size_t>(*count));
  static constexpr const char* kAxes[3] = {"point x", "point y", "point z"};
  for (std::uint64_t i = 0; i < *count; ++i) {
    if (Status s = lexer.expect_foam_punct('(', "point vector"); !s) return std::move(s).error();
    std::array<double, 3> p{};
    for (int k = 0; k < 3; ++k) {
      Result<double> v = lexer.read_foam_real(kAxes[k]);
      if (!v) return std::move(v).error();
      p[static_cast<std::size_t>(k)] = *v;
    }
    if (Status s = lexer.expect_foam_punct(')', "point vector end"); !s) return std::move(s).error();
    points.push_back(p);
  }
  if (Status s = lexer.expect_foam_punct(')', "points list end"); !s) return std::move(s).error();
  if (Status s = lexer.expect_foam_end(); !s) return std::move(s).error();
  return points;
}

// Reads the form "2(3(0 1 2)4(0 1 4 3))", where each face has its own count; this example gives a
// total of 7. Point indices are kept as read and not compared with a point count, which the lexer
// does not know.
Result<FoamFaces> read_foam_faces(FoamLexer& lexer) {
  Result<std::uint64_t> count = lexer.read_foam_label("face count");
  if (!count) return std::move(count).error();
  if (*count > kFoamListLimit) return ConvertError::limit("OpenFOAM faces exceed " + std::to_string(kFoamListLimit));
  if (Status s = lexer.expect_foam_punct('(', "faces list"); !s) return std::move(s).error();
  FoamFaces out;
  out.faces.reserve(static_cast<std::size_t>(*count));
  for (std::uint64_t i = 0; i < *count; ++i) {
    Result<std::uint64_t> n = lexer.read_foam_label("face vertex count");
    if (!n) return std::move(n).error();
    if (*n < 3 || *n > kFoamFaceVertexLimit) {
      return ConvertError::invalid("OpenFOAM face vertex count must be 3..=" + std::to_string(kFoamFaceVertexLimit));
    }
    if (Status s = lexer.expect_foam_punct('(', "face vertex list"); !s) return std::move(s).error();
    // Added and checked before the reserve below, so the declared vertex counts of all faces
    // together reserve at most 8000000 indices.
    out.total += *n;
    if (out.total > kFoamConnectivityLimit) {
      return ConvertError::limit("OpenFOAM face connectivity exceeds " + std::to_string(kFoamConnectivityLimit));
    }
    FoamFace face;
    face.points.reserve(static_cast<std::size_t>(*n));
    for (std::uint64_t k = 0; k < *n; ++k) {
      Result<std::uint64_t> index = lexer.read_foam_label("face point index");
      if (!index) return std::move(index).error();
      face.points.push_back(*index);
    }
    if (Status s = lexer.expect_foam_punct(')', "face vertex list end"); !s) return std::move(s).error();
    out.faces.push_back(std::move(face));
  }
  if (Status s = lexer.expect_foam_punct(')', "faces list end"); !s) return std::move(s).error();
  if (Status s = lexer.expect_foam_end(); !s) return std::move(s).error();
  return out;
}

namespace {

// A counted label list. With `boundary_tail`, a trailing run of -1 entries is accepted and
// ends the list there.
Result<std::vector<std::uint64_t>> read_label_list(FoamLexer& lexer, std::string_view list_name, bool boundary_tail) {
  // An owned string, because the labels of the errors are built from it by appending.
  const std::string name(list_name);
  Result<std::uint64_t> count = lexer.read_foam_label(name + " count");
  if (!count) return std::move(count).error();
  if (*count > kFoamListLimit) {
    return ConvertError::limit("OpenFOAM " + name + " count exceeds " + std::to_string(kFoamListLimit));
  }
  if (Status s = lexer.expect_foam_punct('(', name + " list"); !s) return std::move(s).error();
  std::vector<std::uint64_t> labels;
  labels.reserve(static_cast<std::size_t>(*count));
  bool in_tail = false;
  for (std::uint64_t i = 0; i < *count; ++i) {
    Result<std::string_view> word = lexer.expect_foam_word(name);
    if (!word) return std::move(word).error();
    // With the tail allowed, "5(1 2 3 -1 -1)" gives the labels 1, 2, 3: the two -1 entries use up
    // the count but store nothing, so the result may be shorter than the count.
    if (boundary_tail && *word == "-1") {
      in_tail = true;
      continue;
    }
    const std::optional<std::uint64_t> v = parse_count_token(*word);
    // A word that is no count is reported as itself, even inside the tail; only a valid label gets
    // as far as the check for an interrupted run.
    if (!v) return bad_value(name, *word);
    // A face label after the run means that -1 did not end the list.
    if (in_tail) return bad_value(name, "-1");
    labels.push_back(*v);
  }
  if (Status s = lexer.expect_foam_punct(')', name + " list end"); !s) return std::move(s).error();
  if (Status s = lexer.expect_foam_end(); !s) return std::move(s).error();
  return labels;
}

}  // namespace

// Every entry must be a valid count here, so the result has as many labels as the list declares.
Result<std::vector<std::uint64_t>> read_foam_labels(FoamLexer& lexer, std::string_view list_name) {
  return read_label_list(lexer, list_name, false);
}

Result<std::vector<std::uint64_t>> read_foam_neighbours(FoamLexer& lexer) {
  return read_label_list(lexer, "neighbour", true);
}

namespace {

// One patch after its name: the dictionary with its startFace and nFaces entries.
Result<FoamPatch> read_boundary_patch(FoamLexer& lexer, std::string_view name, std::uint64_t& name_bytes) {
  // The name can be empty because a quoted token may have nothing between its quotes.
  if (name.empty() || name.size() > kFoamPatchNameBytes) {
    return ConvertError::invalid("OpenFOAM patch name must be 1..=1024 bytes");
  }
  // The sum belongs to the caller and runs over all patches of the file.
  name_bytes += name.size();
  if (name_bytes > kFoamPatchNameTotal) {
    return ConvertError::limit("OpenFOAM patch names exceed " + std::to_string(kFoamPatchNameTotal) + " bytes");
  }
  if (Status s = lexer.expect_foam_punct('{', "boundary patch dictionary"); !s) return std::move(s).error();
  // Optional, so that a patch with "nFaces 0;" is told from one without the entry.
  std::optional<std::uint64_t> start, faces;
  bool empty = false;
  for (;;) {
    Result<std::optional<FoamToken>> t = lexer.next_foam_token();
    if (!t) return std::move(t).error();
    if (!*t) return missing("boundary patch entry");
    // Skipping a statement consumes its nested braces, so a closing brace met here is the patch's
    // own.
    if ((*t)->punct) {
      if ((*t)->c == '}') break;
      return ConvertError::invalid("OpenFOAM boundary patch key must be a word");
    }
    const std::string_view key = (*t)->word;
    if (key == "startFace" || key == "nFaces") {
      const bool is_start = key == "startFace";
      Result<std::uint64_t> v = lexer.read_foam_label(is_start ? "patch startFace" : "patch nFaces");
      if (!v) return std::move(v).error();
      if (Status s = lexer.expect_foam_punct(';', is_start ? "patch startFace terminator" : "patch nFaces terminator");
          !s) {
        return std::move(s).error();
      }
      (is_start ? start : faces) = *v;
    } else {
      if (key == "type") {
        // The patch type is looked at on a copy of the lexer; the statement is then skipped
        // as any other.
        FoamLexer ahead = lexer;
        // The copy has its own position but refers to the same counter, so this token is charged
        // to the budget here and again when the statement is skipped.
        Result<std::optional<FoamToken>> value = ahead.next_foam_token();
        // A failure of the look ahead is passed over, since the skip below reads the same text and
        // reports it.
        if (value && *value && !(*value)->punct && (*value)->word == "empty") empty = true;
      }
      if (Status s = lexer.skip_foam_statement(); !s) return std::move(s).error();
    }
  }
  if (!start) return ConvertError::invalid("OpenFOAM patch '" + std::string(name) + "' is missing startFace");
  if (!faces) return ConvertError::invalid("OpenFOAM patch '" + std::string(name) + "' is missing nFaces");
  // The name served only the checks and the error texts; the patch is identified by its place in
  // the list.
  return FoamPatch{*start, *faces, empty};
}

// Shared by both forms of the list: a counted one fails at its count, an uncounted one at the
// first patch too many.
ConvertError too_many_patches() {
  return ConvertError::limit("OpenFOAM boundary patches exceed " + std::to_string(kFoamPatchLimit));
}

}  // namespace

Result<std::vector<FoamPatch>> read_foam_boundary(FoamLexer& lexer) {
  // The list is normally counted; older files open it without a count and end it at its
  // closing parenthesis.
  Result<std::optional<FoamToken>> first = lexer.next_foam_token();
  if (!first) return std::move(first).error();
  if (!*first) return missing("boundary patch count");
  // A word first means "2(a {...} b {...})"; an opening parenthesis first means "(a {...} b
  // {...})", and that parenthesis is then already consumed.
  const bool counted = !(*first)->punct;
  std::uint64_t count = 0;
  if (counted) {
    const std::optional<std::uint64_t> v = parse_count_token((*first)->word);
    if (!v) return bad_value("boundary patch count", (*first)->word);
    if (*v > kFoamPatchLimit) return too_many_patches();
    count = *v;
    if (Status s = lexer.expect_foam_punct('(', "boundary list"); !s) return std::move(s).error();
  } else if ((*first)->c != '(') {
    return ConvertError::invalid("OpenFOAM boundary patch count must be a word or value");
  }
  std::vector<FoamPatch> patches;
  patches.reserve(static_cast<std::size_t>(count));
  std::uint64_t name_bytes = 0;
  // Without a count the loop has no bound of its own and leaves through the closing parenthesis,
  // an error or the patch limit.
  for (std::uint64_t i = 0; !counted || i < count; ++i) {
    Result<std::optional<FoamToken>> t = lexer.next_foam_token();
    if (!t) return std::move(t).error();
    if (!*t) return missing(counted ? "boundary patch name" : "boundary list end");
    if ((*t)->punct) {
      // In a counted list a parenthesis at this point means fewer patches than declared and falls
      // through to the error.
      if (!counted && (*t)->c == ')') break;
      return ConvertError::invalid("OpenFOAM boundary patch name must be a word or value");
    }
    // Tested after the closing parenthesis, so a list of exactly 100000 patches is still accepted.
    if (!counted && patches.size() == kFoamPatchLimit) return too_many_patches();
    Result<FoamPatch> patch = read_boundary_patch(lexer, (*t)->word, name_bytes);
    if (!patch) return std::move(patch).error();
    patches.push_back(*patch);
  }
  // The uncounted form took its closing parenthesis as the loop ended; asking for another would
  // refuse every such list.
  if (counted) {
    if (Status s = lexer.expect_foam_punct(')', "boundary list end"); !s) return std::move(s).error();
  }
  if (Status s = lexer.expect_foam_end(); !s) return std::move(s).error();
  return patches;
}

}  // namespace lq
