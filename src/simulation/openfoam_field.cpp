// The OpenFOAM field reader: its own tokenizer (comments, quotes, single-character
// punctuation, words), the FoamFile header, the internal field's count with its running
// minimum and maximum, and the boundary patch count. Directives and macros are words that
// are passed over, never acted on; a uniform value given by a macro is named, not evaluated.
#include "simulation/openfoam_field.hpp"

#include <cmath>
#include <cstdio>
#include <optional>

#include "base/ascii.hpp"
#include "base/text_utf8.hpp"
#include "simulation/sim_numbers.hpp"

namespace lq {

namespace {

// The byte limit is tested before the text is even viewed, the two token limits while tokens are
// collected, and the entry and patch limits while the parser runs. The token limit leaves room for
// the entry limit: a million nine-component tensors take 11 tokens each with their parentheses, 11
// million in all.
constexpr std::size_t kFieldTextLimit = 134217728;
constexpr std::size_t kFieldTokenBytes = 524288;
constexpr std::size_t kFieldTokenCount = 20000000;
constexpr std::uint64_t kFieldEntryLimit = 1000000;
constexpr std::uint64_t kFieldPatchLimit = 100000;
constexpr double kFieldValueLimit = 1e12;
constexpr std::string_view kFieldPunctuation = "();<>[]{}";

// The tensor kinds a field may hold, with their component counts.
struct FoamTensorKind {
  std::string_view name;
  int components;
};
// The plain tensor must stay last. A class such as volSymmTensorField also contains "tensor" once
// lowercased, so testing that name earlier would read six-component values as nine-component ones.
constexpr FoamTensorKind kFoamTensorKinds[] = {{"symmTensor", 6}, {"sphericalTensor", 1}, {"tensor", 9}};

// The tensor kind a field class names (volSymmTensorField: "SymmTensor" in it), or that a
// list's value type is (symmTensor, in any letter case).
std::optional<FoamTensorKind> foam_tensor_kind(std::string_view text, bool value_type) {
  for (const FoamTensorKind& kind : kFoamTensorKinds) {
    // A value type has to match the whole name, while a class name only has to contain it, since
    // the kind sits between a prefix and a suffix there.
    if (value_type ? equals_ascii_ci(text, kind.name)
                   : ascii_lower(text).find(ascii_lower(kind.name)) != std::string::npos) {
      return kind;
    }
  }
  return std::nullopt;
}

bool is_field_punctuation(char32_t c) {
  // The ASCII test must come before the cast. Narrowing a wider character to char would keep only
  // its low byte, so U+013B would turn into 0x3B and pass for a semicolon.
  return c < 0x80 && kFieldPunctuation.find(static_cast<char>(c)) != std::string_view::npos;
}

// Length is tested before the copy is made, the count after it, so exactly 20000000 tokens are
// accepted and the next one fails.
Status push_field_token(std::vector<std::string>& tokens, std::string_view text) {
  if (text.size() > kFieldTokenBytes) return ConvertError::limit("OpenFOAM field token exceeds 524288 bytes");
  tokens.emplace_back(text);
  if (tokens.size() > kFieldTokenCount) return ConvertError::limit("OpenFOAM field tokens exceed 20000000");
  return {};
}

// Cuts the text into owned strings, trying white space, comments, quotes and punctuation in that
// order and taking what is left as a word. Each branch moves the position forward, so the loop
// ends. The text must already have passed the UTF-8 check, because characters are decoded here
// without reporting errors.
Result<std::vector<std::string>> tokenize_field(std::string_view text) {
  std::vector<std::string> tokens;
  std::size_t at = 0;
  while (at < text.size()) {
    const Utf8Step step = decode_utf8_at(text, at);
    if (is_unicode_white_space(step.scalar)) {
      at += step.length;
      continue;
    }
    const char c = text[at];
    if (c == '/' && at + 1 < text.size() && text[at + 1] == '/') {
      const std::size_t feed = text.find('\n', at);
      at = feed == std::string_view::npos ? text.size() : feed + 1;
      continue;
    }
    if (c == '/' && at + 1 < text.size() && text[at + 1] == '*') {
      const std::size_t close = text.find("*/", at + 2);
      if (close == std::string_view::npos) return ConvertError::invalid("unterminated OpenFOAM field comment");
      at = close + 2;
      continue;
    }
    if (c == '"' || c == '\'') {
      const std::size_t close = text.find(c, at + 1);
      // A quote that never closes runs to the end of the text instead of failing, unlike an open
      // block comment. The marks themselves are dropped, and an empty pair still yields one empty
      // token.
      const std::size_t end = close == std::string_view::npos ? text.size() : close;
      if (Status s = push_field_token(tokens, text.substr(at + 1, end - at - 1)); !s) return std::move(s).error();
      at = close == std::string_view::npos ? text.size() : close + 1;
      continue;
    }
    if (is_field_punctuation(step.scalar)) {
      if (Status s = push_field_token(tokens, text.substr(at, 1)); !s) return std::move(s).error();
      ++at;
      continue;
    }
    // The first character is known to be neither white space nor punctuation, so at least one step
    // is taken and the word is never empty. Slashes and quotes met after the start stay part of
    // the word.
    const std::size_t start = at;
    while (at < text.size()) {
      const Utf8Step next = decode_utf8_at(text, at);
      if (is_unicode_white_space(next.scalar) || is_field_punctuation(next.scalar)) break;
      at += next.length;
    }
    if (Status s = push_field_token(tokens, text.substr(start, at - start)); !s) return std::move(s).error();
  }
  return tokens;
}

// Walks the token list once from front to back with a single position. The header has to be read
// first, because the class found there decides how many numbers make up one value of the internal
// field.
class FieldParser {
 public:
  explicit FieldParser(std::vector<std::string> tokens) : tokens_(std::move(tokens)) {}

  Result<FoamFieldSummary> run();

 private:
  // The pointer leads into tokens_, which is not changed after construction, so it stays valid
  // across later calls. The header reader depends on this: it still compares the key after
  // fetching its value. Null means the tokens have run out.
  const std::string* next() { return pos_ < tokens_.size() ? &tokens_[pos_++] : nullptr; }
  Status expect(std::string_view token);
  Status read_header();
  Status read_internal_field();
  Status read_uniform_value(bool vector_class, const std::optional<FoamTensorKind>& tensor_class);
  Status read_nonuniform_list(bool vector_class, const std::optional<FoamTensorKind>& tensor_class);
  Result<double> read_vector_magnitude();
  Result<double> read_tensor_magnitude(const FoamTensorKind& tensor);
  Status read_boundary_field();
  void note(double value);
  std::optional<std::string> take_macro_reference();
  Result<std::optional<std::string>> take_vector_with_macro();

  std::vector<std::string> tokens_;
  // Index of the next unread token. Code that looks ahead indexes from here and moves it only once
  // the whole shape has matched.
  std::size_t pos_ = 0;
  std::string class_, object_, format_, location_, kind_, description_;
  bool has_object_ = false, has_location_ = false;
  std::uint64_t entries_ = 0, patches_ = 0;
  // Empty until a value has been read, and still empty at the end for a macro value or a list of
  // zero entries; the table then shows a dash.
  std::optional<double> minimum_, maximum_;
};

// Semicolons are tokens of their own, so one can only still hang on the end of a number here when
// the text came from quotes. The error message keeps the token as it was written.
Result<double> parse_openfoam_scalar(std::string_view token) {
  std::string_view digits = token;
  while (!digits.empty() && digits.back() == ';') digits.remove_suffix(1);
  const std::optional<double> v = parse_real_token(digits);
  if (!v) return ConvertError::invalid("invalid OpenFOAM field scalar '" + std::string(token) + "'");
  // The finite test is needed for NaN, which compares false against the limit and would otherwise
  // pass.
  if (!std::isfinite(*v) || std::fabs(*v) > kFieldValueLimit) {
    return ConvertError::invalid("OpenFOAM field scalar is non-finite or outside ±1e12");
  }
  return *v;
}

// The token is consumed even when it does not match. That does no harm, since callers hand the
// error straight up and parsing stops.
Status FieldParser::expect(std::string_view token) {
  const std::string* t = next();
  if (!t) return ConvertError::invalid("OpenFOAM field expected '" + std::string(token) + "'");
  if (*t != token) {
    return ConvertError::invalid("OpenFOAM field expected '" + std::string(token) + "', found '" + *t + "'");
  }
  return {};
}

Status FieldParser::read_header() {
  if (Status s = expect("FoamFile"); !s) return s;
  if (Status s = expect("{"); !s) return s;
  // Starts at one for the brace just consumed, so the loop ends at the matching close and nested
  // dictionaries inside the header are stepped through.
  int depth = 1;
  while (depth > 0) {
    const std::string* t = next();
    if (!t) return ConvertError::invalid("OpenFOAM field FoamFile header is truncated");
    if (*t == "{") {
      ++depth;
    } else if (*t == "}") {
      --depth;
    } else if (*t == "class" || *t == "object" || *t == "format" || *t == "location") {
      // The value is taken whatever it is, and a repeated key overwrites the earlier one. Other
      // keys need no handling, as their values are simply skipped as unknown words.
      const std::string* value = next();
      if (!value) return ConvertError::invalid("OpenFOAM field header " + *t + " is missing");
      if (*t == "class") class_ = *value;
      if (*t == "object") object_ = *value, has_object_ = true;
      if (*t == "format") format_ = *value;
      if (*t == "location") location_ = *value, has_location_ = true;
    }
  }
  // A header without a format entry is accepted as text. Any other format stops here, before its
  // body could be read as numbers.
  if (!format_.empty() && !equals_ascii_ci(format_, "ascii")) {
    return ConvertError::unsupported("OpenFOAM field format '" + format_ + "' is unsupported; ASCII is required");
  }
  return {};
}

void FieldParser::note(double value) {
  // The first value becomes both bounds, so no starting sentinel can leak into the result. For
  // values 3, 1, 2 the pair goes from 3/3 to 1/3 and stays there.
  minimum_ = minimum_ ? std::min(*minimum_, value) : value;
  maximum_ = maximum_ ? std::max(*maximum_, value) : value;
}

// A word starting with "$" ($pressure, $:inlet.T) is a macro reference; the braced form
// ${name} arrives as the tokens "$", "{", name, "}". Consumes the reference when one comes
// next and returns its text.
std::optional<std::string> FieldParser::take_macro_reference() {
  if (pos_ >= tokens_.size() || !tokens_[pos_].starts_with('$')) return std::nullopt;
  std::string name = tokens_[pos_++];
  // The bounds test covers the closing brace, two places past the current token. When the braces
  // do not line up, only the "$" is consumed and returned.
  if (name == "$" && pos_ + 2 < tokens_.size() && tokens_[pos_] == "{" && tokens_[pos_ + 2] == "}") {
    name += "{" + tokens_[pos_ + 1] + "}";
    pos_ += 3;
  }
  return name;
}

// A vector written (x y z) with a macro reference among its components, such as
// ($speed 0 0): consumes it and returns its first macro's name; the other components must
// still be valid scalars.
Result<std::optional<std::string>> FieldParser::take_vector_with_macro() {
  // Looks at exactly five tokens: the parenthesis, three components and the closing parenthesis.
  // Anything else returns empty with the position unmoved.
  if (pos_ + 4 >= tokens_.size() || tokens_[pos_] != "(" || tokens_[pos_ + 4] != ")") {
    return std::optional<std::string>{};
  }
  std::optional<std::string> macro;
  for (std::size_t k = pos_ + 1; k < pos_ + 4; ++k) {
    if (tokens_[k].starts_with('$') && !macro) macro = tokens_[k];
  }
  // Without a macro nothing has been consumed, so read_vector_magnitude can start again from the
  // same opening parenthesis.
  if (!macro) return macro;
  for (std::size_t k = pos_ + 1; k < pos_ + 4; ++k) {
    if (tokens_[k].starts_with('$')) continue;
    if (Result<double> v = parse_openfoam_scalar(tokens_[k]); !v) return std::move(v).error();
  }
  pos_ += 5;
  return macro;
}

// A vector (x y z); its statistic is the magnitude.
Result<double> FieldParser::read_vector_magnitude() {
  if (Status s = expect("("); !s) return std::move(s).error();
  double xyz[3];
  static constexpr const char* kMissing[3] = {"OpenFOAM vector x is missing", "OpenFOAM vector y is missing",
                                              "OpenFOAM vector z is missing"};
  for (int k = 0; k < 3; ++k) {
    const std::string* t = next();
    if (!t) return ConvertError::invalid(kMissing[k]);
    Result<double> v = parse_openfoam_scalar(*t);
    if (!v) return v;
    xyz[k] = *v;
  }
  if (Status s = expect(")"); !s) return std::move(s).error();
  // Each component is already within the limit, yet the length may not be: (1e12 1e12 0) gives
  // about 1.41e12 and is rejected below. An ordinary (3 4 0) gives 5.
  const double magnitude = std::hypot(std::hypot(xyz[0], xyz[1]), xyz[2]);
  if (!std::isfinite(magnitude) || magnitude > kFieldValueLimit) {
    return ConvertError::invalid("OpenFOAM vector magnitude is non-finite or outside ±1e12");
  }
  return magnitude;
}

// A tensor of its kind's components in parentheses; its statistic is the magnitude (the
// square root of the sum of the squared components).
Result<double> FieldParser::read_tensor_magnitude(const FoamTensorKind& tensor) {
  if (Status s = expect("("); !s) return std::move(s).error();
  double sum = 0;
  for (int k = 0; k < tensor.components; ++k) {
    const std::string* t = next();
    if (!t) return ConvertError::invalid("OpenFOAM " + std::string(tensor.name) + " component is missing");
    Result<double> v = parse_openfoam_scalar(*t);
    if (!v) return v;
    // Components are at most 1e12 in size, so nine squares add up to no more than 9e24 and the sum
    // cannot overflow. For a symmTensor (1 2 2 0 0 4) the sum is 25 and the magnitude 5.
    sum += *v * *v;
  }
  if (Status s = expect(")"); !s) return std::move(s).error();
  const double magnitude = std::sqrt(sum);
  if (!std::isfinite(magnitude) || magnitude > kFieldValueLimit) {
    return ConvertError::invalid("OpenFOAM " + std::string(tensor.name) + " magnitude is non-finite or outside ±1e12");
  }
  return magnitude;
}

// "uniform" and its one value (a scalar, a vector or a tensor by the field's class), or the
// macro that stands for it.
Status FieldParser::read_uniform_value(bool vector_class, const std::optional<FoamTensorKind>& tensor_class) {
  kind_ = "uniform";
  // Set before the macro checks, so a value that is only named still counts as one entry, with
  // dashes for its statistics.
  entries_ = 1;
  // A macro reference stands for a value defined elsewhere (usually in an included file);
  // it is named, never looked up, so the value has no statistics.
  if (std::optional<std::string> macro = take_macro_reference()) {
    description_ = "uniform value from macro " + truncate_with_ellipsis(*macro) + ", not evaluated";
    return {};
  }
  // This has to run before read_vector_magnitude, which would fail on the first component that is
  // not a number.
  if (vector_class) {
    Result<std::optional<std::string>> macro = take_vector_with_macro();
    if (!macro) return std::move(macro).error();
    if (*macro) {
      description_ = "uniform vector with macro " + truncate_with_ellipsis(**macro) + ", not evaluated";
      return {};
    }
  }
  double value = 0;
  if (tensor_class) {
    Result<double> v = read_tensor_magnitude(*tensor_class);
    if (!v) return std::move(v).error();
    value = *v;
    description_ = "uniform " + std::string(tensor_class->name) + " magnitude";
  } else if (vector_class) {
    Result<double> v = read_vector_magnitude();
    if (!v) return std::move(v).error();
    value = *v;
    description_ = "uniform vector magnitude";
  } else {
    const std::string* t = next();
    if (!t) return ConvertError::invalid("OpenFOAM uniform scalar is missing");
    Result<double> v = parse_openfoam_scalar(*t);
    if (!v) return std::move(v).error();
    value = *v;
    description_ = "uniform scalar";
  }
  minimum_ = value;
  maximum_ = value;
  return {};
}

// "nonuniform List<type> count ( ... )": the count, then each value noted in turn.
Status FieldParser::read_nonuniform_list(bool vector_class, const std::optional<FoamTensorKind>& tensor_class) {
  kind_ = "nonuniform";
  // Points back at the word "nonuniform", which the caller has consumed. In "nonuniform
  // List<vector> 2 (" the offsets from it are List 1, "<" 2, vector 3, ">" 4, the count 5 and the
  // parenthesis 6.
  const std::size_t base = pos_ - 1;
  // The fallback only keeps the index in range; a token list that short fails on the next line.
  const std::string value_type = base + 3 < tokens_.size() ? tokens_[base + 3] : "scalar";
  if (base + 5 >= tokens_.size()) return ConvertError::invalid("OpenFOAM nonuniform field count is missing");
  const std::optional<std::uint64_t> count = parse_count_token(tokens_[base + 5]);
  if (!count) return ConvertError::invalid("OpenFOAM nonuniform field count is invalid");
  if (*count > kFieldEntryLimit) return ConvertError::limit("OpenFOAM field entries exceed 1000000");
  pos_ = base + 6;
  if (Status s = expect("("); !s) return s;
  entries_ = *count;
  description_ = "nonuniform " + value_type;
  // The list's own type is asked first. Only a type that is neither a known tensor, vector nor
  // scalar falls back on the tensor kind of the field's class.
  std::optional<FoamTensorKind> tensors = foam_tensor_kind(value_type, true);
  if (!tensors && !equals_ascii_ci(value_type, "vector") && !equals_ascii_ci(value_type, "scalar")) {
    tensors = tensor_class;
  }
  const bool vectors = !tensors && (equals_ascii_ci(value_type, "vector") || vector_class);
  // Vectors and tensors are reduced to their magnitude before being noted, so no value is kept and
  // the minimum and maximum are those of magnitudes. A count of zero skips the loop and needs just
  // the empty parentheses.
  for (std::uint64_t i = 0; i < *count; ++i) {
    if (tensors) {
      Result<double> v = read_tensor_magnitude(*tensors);
      if (!v) return std::move(v).error();
      note(*v);
    } else if (vectors) {
      Result<double> v = read_vector_magnitude();
      if (!v) return std::move(v).error();
      note(*v);
    } else {
      const std::string* t = next();
      if (!t) return ConvertError::invalid("OpenFOAM nonuniform value is missing");
      Result<double> v = parse_openfoam_scalar(*t);
      if (!v) return std::move(v).error();
      note(*v);
    }
  }
  // Holds the list to its declared count. With one value too many a number stands where the
  // parenthesis should be; with one too few the parenthesis is met earlier and fails as a value.
  return expect(")");
}

Status FieldParser::read_internal_field() {
  const std::string* kind = next();
  if (!kind) return ConvertError::invalid("OpenFOAM internalField kind is missing");
  // This match is case-sensitive, so volVectorField counts as a vector class; the tensor test
  // below ignores letter case.
  const bool vector_class = class_.find("Vector") != std::string::npos;
  const std::optional<FoamTensorKind> tensor_class = foam_tensor_kind(class_, false);
  if (*kind == "uniform") return read_uniform_value(vector_class, tensor_class);
  if (*kind != "nonuniform") {
    return ConvertError::unsupported("OpenFOAM internalField kind '" + *kind + "' is unsupported");
  }
  return read_nonuniform_list(vector_class, tensor_class);
}

Status FieldParser::read_boundary_field() {
  if (Status s = expect("{"); !s) return s;
  std::uint64_t count = 0;
  int depth = 1;
  while (depth > 0) {
    const std::string* t = next();
    if (!t) return ConvertError::invalid("OpenFOAM boundaryField is truncated");
    if (*t == "{") {
      ++depth;
    } else if (*t == "}") {
      // Only names at depth one are counted, so in "{ inlet { type a; } outlet { type b; } }" the
      // result is 2: "type" stands at depth two, and a dictionary nested inside a patch adds
      // nothing.
      --depth;
    } else if (depth == 1 && pos_ < tokens_.size() && tokens_[pos_] == "{") {
      // A patch is a name that opens a dictionary; directives and stray words are not.
      if (count == kFieldPatchLimit) return ConvertError::limit("OpenFOAM field patches exceed 100000");
      ++count;
    }
  }
  patches_ = count;
  return {};
}

// An exact zero, negative zero included, prints as a bare "0", while a tiny value such as 1e-9
// prints as "0.000000". Values are held within 1e12 in size, so the longest text is 21 characters
// and fits the buffer.
std::string format_openfoam_stat(const std::optional<double>& value) {
  if (!value) return "\u2014";
  if (*value == 0) return "0";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.6f", *value);
  return buffer;
}

Result<FoamFieldSummary> FieldParser::run() {
  if (Status s = read_header(); !s) return std::move(s).error();
  bool internal = false;
  // Words without a meaning here, such as dimensions and the semicolons that end entries, are
  // passed over one at a time. The two field readers move the same position, so the loop resumes
  // right after whatever they consumed.
  while (const std::string* t = next()) {
    if (*t == "internalField") {
      if (Status s = read_internal_field(); !s) return std::move(s).error();
      internal = true;
    } else if (*t == "boundaryField") {
      if (Status s = read_boundary_field(); !s) return std::move(s).error();
    }
  }
  // Checked only after the walk, so an error inside the internal field is reported ahead of a
  // missing class.
  if (class_.empty()) return ConvertError::invalid("OpenFOAM field header has no class");
  if (!internal) return ConvertError::invalid("OpenFOAM field has no internalField");
  FoamFieldSummary out;
  out.table.header = {"Obj", "Cls", "Mode", "N", "Min", "Max", "Pch"};
  out.table.alignments.assign(7, ColumnAlignment::Left);
  out.table.rows.push_back({truncate_with_ellipsis(object_), truncate_with_ellipsis(class_),
                            truncate_with_ellipsis(kind_), std::to_string(entries_), format_openfoam_stat(minimum_),
                            format_openfoam_stat(maximum_), std::to_string(patches_)});
  out.summary = "Class: " + truncate_with_ellipsis(class_) +
                "\nObject: " + (has_object_ ? truncate_with_ellipsis(object_) : "\u2014") +
                "\nLocation: " + (has_location_ ? truncate_with_ellipsis(location_) : "\u2014") +
                "\nInternal field: " + description_ + "\nEntries: " + std::to_string(entries_) +
                "\nBoundary patches: " + std::to_string(patches_);
  out.warnings = {
      "OpenFOAM field values, dimensions, boundary condition dictionaries, patch values, directives and case paths "
      "are omitted; solver, filesystem traversal, command and network operations are never performed",
      "Uniform/nonuniform scalar or vector value statistics are computed locally without retaining the value list"};
  return out;
}

}  // namespace

std::string truncate_with_ellipsis(std::string_view text) {
  if (text.size() <= kFieldTokenBytes) return std::string(text);
  // Looks at the first byte that would be dropped. If it continues a character, the cut moves back
  // to that character's start: a two-byte character beginning at 524287 is left out whole. The
  // ellipsis comes on top of the limit.
  std::size_t cut = kFieldTokenBytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut)) + "\u2026";
}

// The order matters: size first, then UTF-8 validity, which the tokenizer relies on, then tokens,
// then the parser. Tokens are copies, so the parser no longer needs the input bytes.
Result<FoamFieldSummary> parse_openfoam_field(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > kFieldTextLimit) return ConvertError::limit("OpenFOAM field exceeds 134217728 bytes");
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (const std::optional<std::string> fault = utf8_error_text(text)) {
    return ConvertError::invalid("OpenFOAM field must be ASCII/UTF-8: " + *fault);
  }
  Result<std::vector<std::string>> tokens = tokenize_field(text);
  if (!tokens) return std::move(tokens).error();
  return FieldParser(std::move(*tokens)).run();
}

}  // namespace lq
