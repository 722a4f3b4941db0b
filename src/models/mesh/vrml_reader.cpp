// VRML text: a tokenizer of words, numbers and square brackets, and a pattern reader that
// picks the Coordinate point lists and the coordIndex list that follows each of them. The
// scene graph is not interpreted; nothing the file names is fetched or run.
#include <cmath>
#include <limits>
#include <unordered_map>

#include "base/ascii.hpp"
#include "base/text_numbers.hpp"
#include "base/text_utf8.hpp"
#include "models/mesh/mesh_readers.hpp"
#include "models/mesh/mesh_render.hpp"
#include "xml/xml_attr.hpp"

namespace lq {

namespace {

constexpr std::size_t kVrmlTokenLimit = 20000000;
constexpr int kVrmlBracketDepth = 128;
constexpr std::uint64_t kVrmlBlockLimit = 2000000;
constexpr std::uint64_t kVrmlPointLimit = 2000000;
constexpr std::uint64_t kVrmlFaceLimit = 500000;
constexpr std::uint64_t kVrmlLineLimit = 500000;
constexpr std::uint64_t kVrmlIndexLimit = 8000000;
constexpr std::size_t kVrmlObjBytes = 268435456;
constexpr std::string_view kVrmlNoIndex = "VRML Coordinate point list has no coordIndex; it was omitted";
constexpr std::string_view kVrmlActive =
    "VRML scripts, routes, transforms, and external URLs were ignored; no active content was executed";

enum class VrmlKind : std::uint8_t { Word, Number, Open, Close };

struct VrmlToken {
  VrmlKind kind;
  double number = 0;
  std::string_view word;  // borrowed from the text
};

bool vrml_separator(char32_t c) { return c == ',' || is_unicode_white_space(c); }

Result<std::vector<VrmlToken>> tokenize_vrml(std::string_view text) {
  std::vector<VrmlToken> tokens;
  std::size_t at = 0;
  const auto push = [&tokens](VrmlToken token) -> Status {
    tokens.push_back(token);
    if (tokens.size() > kVrmlTokenLimit) {
      return ConvertError::limit("VRML exceeds " + std::to_string(kVrmlTokenLimit) + " tokens");
    }
    return {};
  };
  while (at < text.size()) {
    const Utf8Step step = decode_utf8_at(text, at);
    if (vrml_separator(step.scalar)) {
      at += step.length;
      continue;
    }
    const char c = text[at];
    if (c == '#') {
      const std::size_t lf = text.find('\n', at);
      at = lf == std::string_view::npos ? text.size() : lf + 1;
      continue;
    }
    if (c == '[' || c == ']') {
      if (Status s = push({c == '[' ? VrmlKind::Open : VrmlKind::Close, 0, {}}); !s) return std::move(s).error();
      ++at;
      continue;
    }
    const std::size_t start = at;
    while (at < text.size()) {
      const char d = text[at];
      if (d == '#' || d == '[' || d == ']') break;
      const Utf8Step inner = decode_utf8_at(text, at);
      if (vrml_separator(inner.scalar)) break;
      at += inner.length;
    }
    const std::string_view word = text.substr(start, at - start);
    VrmlToken token{VrmlKind::Word, 0, word};
    const bool numeric = is_ascii_digit(word[0]) || word[0] == '-' || word[0] == '+' || word[0] == '.' ||
                         equals_ascii_ci(word, "inf") || equals_ascii_ci(word, "infinity") ||
                         equals_ascii_ci(word, "nan");
    if (numeric) {
      if (const std::optional<double> value = xml::parse_decimal_f64(word)) {
        if (!std::isfinite(*value)) return ConvertError::invalid("VRML contains a non-finite number");
        token = {VrmlKind::Number, *value, {}};
      }
    }
    if (Status s = push(token); !s) return std::move(s).error();
  }
  return tokens;
}

Result<std::size_t> find_vrml_list_end(const std::vector<VrmlToken>& tokens, std::size_t open) {
  int depth = 1;
  for (std::size_t i = open + 1; i < tokens.size(); ++i) {
    if (tokens[i].kind == VrmlKind::Open) {
      if (++depth > kVrmlBracketDepth) {
        return ConvertError::limit("VRML bracket nesting exceeds " + std::to_string(kVrmlBracketDepth));
      }
    } else if (tokens[i].kind == VrmlKind::Close) {
      if (depth == 1) return i;
      --depth;
    }
  }
  return ConvertError::invalid("VRML bracket list is not terminated");
}

bool is_word(const VrmlToken& token, std::string_view word) {
  return token.kind == VrmlKind::Word && equals_ascii_ci(token.word, word);
}

bool is_coordinate_word(const VrmlToken& token) {
  return is_word(token, "coordinate") || is_word(token, "coordinate3") || is_word(token, "coordinate{") ||
         is_word(token, "coordinate3{");
}

// A "point" word starts a coordinate block when it opens a list and belongs to a Coordinate
// node: written "Coordinate [ point [" (the flat form), or with the node body in braces as
// the VRML standard writes it, "Coordinate { point [" or "Coordinate{ point [" (VRML 1.0:
// "Coordinate3 { point [").
bool is_vrml_coordinate_point(const std::vector<VrmlToken>& tokens, std::size_t at) {
  if (at + 1 >= tokens.size() || tokens[at + 1].kind != VrmlKind::Open || !is_word(tokens[at], "point")) return false;
  if (at < 1) return false;
  const VrmlToken& before = tokens[at - 1];
  if (is_word(before, "coordinate{") || is_word(before, "coordinate3{")) return true;
  if (at < 2) return false;
  const bool opens = before.kind == VrmlKind::Open || is_word(before, "{");
  return opens && (is_word(tokens[at - 2], "coordinate") || is_word(tokens[at - 2], "coordinate3"));
}

// The DEF name of the Coordinate node whose "point" word is at `at`, when it has one.
std::optional<std::string_view> vrml_coordinate_def(const std::vector<VrmlToken>& tokens, std::size_t at) {
  std::size_t node = at - 1;
  while (node > 0 && !is_coordinate_word(tokens[node])) --node;
  if (node >= 2 && is_word(tokens[node - 2], "DEF") && tokens[node - 1].kind == VrmlKind::Word) {
    return tokens[node - 1].word;
  }
  return std::nullopt;
}

int brace_balance(const VrmlToken& token) {
  if (token.kind != VrmlKind::Word) return 0;
  int balance = 0;
  for (char c : token.word) balance += c == '{' ? 1 : c == '}' ? -1 : 0;
  return balance;
}

Status write_vrml_obj_statement(std::string& obj, char kind, const std::vector<std::uint64_t>& indices,
                                std::uint64_t base) {
  obj += kind;
  for (std::uint64_t i : indices) append_obj_index(obj, i + base + 1);
  obj += '\n';
  if (obj.size() > kVrmlObjBytes) {
    return ConvertError::limit("VRML generated mesh exceeds " + std::to_string(kVrmlObjBytes) + " bytes");
  }
  return {};
}

// The points of one Coordinate node as written to the OBJ text.
struct VrmlBlock {
  std::uint64_t base = 0, count = 0;
  bool used = false;
};

struct VrmlState {
  const std::vector<VrmlToken>& tokens;
  ObjText out;
  std::uint64_t blocks = 0, points = 0, faces = 0, lines = 0, references = 0;
  bool line_node = false;               // the geometry node last named
  std::optional<VrmlBlock> free_block;  // the last block outside a geometry node body
  std::unordered_map<std::string_view, VrmlBlock> defs;
};

Status write_vrml_points(VrmlState& st, std::size_t open, std::size_t close, std::uint64_t& count) {
  std::vector<double> values;
  for (std::size_t i = open + 1; i < close; ++i) {
    if (st.tokens[i].kind == VrmlKind::Number) values.push_back(st.tokens[i].number);
  }
  if (values.size() % 3 != 0) return ConvertError::invalid("VRML Coordinate point list is not divisible by three");
  count = values.size() / 3;
  if (count == 0) return {};
  if (++st.blocks > kVrmlBlockLimit) {
    return ConvertError::limit("VRML contains more than " + std::to_string(kVrmlBlockLimit) + " Coordinate blocks");
  }
  st.points += count;
  if (st.points > kVrmlPointLimit)
    return ConvertError::limit("VRML exceeds " + std::to_string(kVrmlPointLimit) + " points");
  const FixedForm form{17, false};
  for (std::size_t i = 0; i < values.size(); i += 3) {
    st.out.text += "v ";
    append_fixed_number(st.out.text, values[i], form);
    st.out.text += ' ';
    append_fixed_number(st.out.text, values[i + 1], form);
    st.out.text += ' ';
    append_fixed_number(st.out.text, values[i + 2], form);
    st.out.text += '\n';
    if (st.out.text.size() > kVrmlObjBytes) {
      return ConvertError::limit("VRML generated mesh exceeds " + std::to_string(kVrmlObjBytes) + " bytes");
    }
  }
  return {};
}

std::string vrml_number_text(double v) {
  std::string text;
  append_shortest_decimal(text, v);
  return text;
}

Result<std::vector<std::vector<std::uint64_t>>> read_vrml_primitives(const VrmlState& st, std::size_t open,
                                                                     std::size_t close, std::uint64_t count) {
  std::vector<std::vector<std::uint64_t>> primitives;
  std::vector<std::uint64_t> current;
  for (std::size_t i = open + 1; i < close; ++i) {
    if (st.tokens[i].kind != VrmlKind::Number) continue;
    const double v = st.tokens[i].number;
    if (v == -1) {
      if (current.size() >= 2) primitives.push_back(std::move(current));
      current.clear();
      continue;
    }
    if (v < 0 || v != std::floor(v)) {
      return ConvertError::invalid("VRML coordIndex contains invalid index " + vrml_number_text(v));
    }
    if (v >= static_cast<double>(count)) {
      return ConvertError::invalid("VRML coordIndex " + vrml_number_text(v) + " exceeds " + std::to_string(count) +
                                   " points");
    }
    current.push_back(static_cast<std::uint64_t>(v));
  }
  if (current.size() >= 2) primitives.push_back(std::move(current));
  return primitives;
}

Status write_vrml_primitives(VrmlState& st, const std::vector<std::vector<std::uint64_t>>& primitives,
                             std::uint64_t base, bool line_set) {
  for (const auto& p : primitives) st.references += p.size();
  if (st.references > kVrmlIndexLimit) {
    return ConvertError::limit("VRML exceeds " + std::to_string(kVrmlIndexLimit) + " index references");
  }
  for (const auto& p : primitives) {
    if (line_set) {
      if (++st.lines > kVrmlLineLimit) {
        return ConvertError::limit("VRML exceeds " + std::to_string(kVrmlLineLimit) + " indexed lines");
      }
      if (Status s = write_vrml_obj_statement(st.out.text, 'l', p, base); !s) return s;
    } else if (p.size() >= 3) {
      if (++st.faces > kVrmlFaceLimit) {
        return ConvertError::limit("VRML exceeds " + std::to_string(kVrmlFaceLimit) + " indexed faces");
      }
      if (Status s = write_vrml_obj_statement(st.out.text, 'f', p, base); !s) return s;
    }
  }
  return {};
}

Result<std::size_t> index_list_close(const VrmlState& st, std::size_t keyword) {
  if (keyword + 1 >= st.tokens.size()) return ConvertError::invalid("VRML coordIndex list is missing");
  if (st.tokens[keyword + 1].kind != VrmlKind::Open) {
    return ConvertError::invalid("VRML coordIndex is not followed by '['");
  }
  return find_vrml_list_end(st.tokens, keyword + 1);
}

Status write_vrml_index_list(VrmlState& st, std::size_t keyword, std::size_t close, const VrmlBlock& block,
                             bool line_set) {
  Result<std::vector<std::vector<std::uint64_t>>> primitives =
      read_vrml_primitives(st, keyword + 1, close, block.count);
  if (!primitives) return std::move(primitives).error();
  return write_vrml_primitives(st, *primitives, block.base, line_set);
}

// The coordinate block whose "point" word is at `at`: its points are written and it is
// recorded under its DEF name. Nothing when the list holds no numbers.
Result<std::optional<VrmlBlock>> read_vrml_points(VrmlState& st, std::size_t at, std::size_t& after) {
  Result<std::size_t> close = find_vrml_list_end(st.tokens, at + 1);
  if (!close) return std::move(close).error();
  after = *close + 1;
  VrmlBlock block{st.points, 0, false};
  if (Status s = write_vrml_points(st, at + 1, *close, block.count); !s) return std::move(s).error();
  if (block.count == 0) return std::optional<VrmlBlock>();
  if (const std::optional<std::string_view> def = vrml_coordinate_def(st.tokens, at)) st.defs[*def] = block;
  return std::optional<VrmlBlock>(block);
}

void finish_free_block(VrmlState& st) {
  if (st.free_block && !st.free_block->used) st.out.warnings.emplace_back(kVrmlNoIndex);
  st.free_block.reset();
}

// A geometry node whose body stands in braces ("IndexedFaceSet { coord Coordinate { point
// [...] } coordIndex [...] }", the fields in any order). Its indices refer to its own points,
// to a Coordinate named by "coord USE name", or (VRML 1.0, no coord field) to the last
// Coordinate before the node. Returns the position after the body.
Result<std::size_t> read_vrml_node(VrmlState& st, std::size_t at, bool line_set) {
  const auto& tokens = st.tokens;
  std::size_t i = at;
  int depth = brace_balance(tokens[i]);
  if (depth == 0) depth = brace_balance(tokens[++i]);
  std::optional<VrmlBlock> own, used;
  std::optional<std::pair<std::size_t, std::size_t>> index;
  for (++i; i < tokens.size() && depth > 0;) {
    const VrmlToken& token = tokens[i];
    if (is_vrml_coordinate_point(tokens, i) && !own) {
      Result<std::optional<VrmlBlock>> block = read_vrml_points(st, i, i);
      if (!block) return std::move(block).error();
      own = *block;
      continue;
    }
    if (is_word(token, "coordIndex") && !index) {
      Result<std::size_t> close = index_list_close(st, i);
      if (!close) return std::move(close).error();
      index = std::pair{i, *close};
      i = *close + 1;
      continue;
    }
    if (is_word(token, "coord") && i + 2 < tokens.size() && is_word(tokens[i + 1], "USE")) {
      const auto def = st.defs.find(tokens[i + 2].word);
      if (def != st.defs.end()) used = def->second;
    }
    if (token.kind == VrmlKind::Open) {
      Result<std::size_t> close = find_vrml_list_end(tokens, i);
      if (!close) return std::move(close).error();
      i = *close + 1;
      continue;
    }
    depth += brace_balance(token);
    ++i;
  }
  std::optional<VrmlBlock> block = own ? own : used;
  if (!block && st.free_block) {
    block = st.free_block;
    st.free_block->used = true;
  }
  if (own && !index) st.out.warnings.emplace_back(kVrmlNoIndex);
  if (index && block) {
    if (Status s = write_vrml_index_list(st, index->first, index->second, *block, line_set); !s) {
      return std::move(s).error();
    }
  }
  return i;
}

bool opens_vrml_node(const std::vector<VrmlToken>& tokens, std::size_t at) {
  if (brace_balance(tokens[at]) > 0) return true;
  return at + 1 < tokens.size() && tokens[at + 1].kind == VrmlKind::Word && tokens[at + 1].word.starts_with('{');
}

std::optional<bool> geometry_node_kind(const VrmlToken& token) {
  if (token.kind != VrmlKind::Word) return std::nullopt;
  const std::string_view w = token.word.substr(0, token.word.find('{'));
  if (equals_ascii_ci(w, "IndexedFaceSet")) return false;
  if (equals_ascii_ci(w, "IndexedLineSet")) return true;
  return std::nullopt;
}

// The VRML page: format "vrml" and its own title.
class VrmlPageSink final : public PageSink {
 public:
  VrmlPageSink(PageSink& inner, bool kicad) : inner_(inner), kicad_(kicad) {}
  Status emit_page(Page page) override {
    page.source_format = "vrml";
    page.title = "VRML 3D Model";
    if (kicad_) page.description += ", as KiCad writes its VRML models";
    return inner_.emit_page(std::move(page));
  }

 private:
  PageSink& inner_;
  bool kicad_;
};

// KiCad writes its part models Z-up and names itself in a comment line at the head of the
// file ("#kicad StepUp wrl exported"); every other VRML 2.0 file is Y-up.
bool vrml_exported_by_kicad(std::string_view text) {
  while (!text.empty() && text.front() == '#') {
    const std::size_t end = text.find('\n');
    if (ascii_lower(text.substr(0, end)).find("kicad") != std::string::npos) return true;
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
    while (!text.empty() && (text.front() == '\r' || text.front() == ' ' || text.front() == '\t'))
      text.remove_prefix(1);
  }
  return false;
}

}  // namespace

Result<ObjText> read_vrml_mesh(std::string_view text) {
  Result<std::vector<VrmlToken>> tokens = tokenize_vrml(text);
  if (!tokens) return std::move(tokens).error();
  VrmlState st{*tokens, {}, 0, 0, 0, 0, 0, false, std::nullopt, {}};
  st.out.text = "# VRML validated mesh\n";
  std::size_t at = 0;
  while (at < tokens->size()) {
    const VrmlToken& token = (*tokens)[at];
    if (const std::optional<bool> line_set = geometry_node_kind(token)) {
      st.line_node = *line_set;
      if (opens_vrml_node(*tokens, at)) {
        Result<std::size_t> next = read_vrml_node(st, at, *line_set);
        if (!next) return std::move(next).error();
        at = *next;
        continue;
      }
    }
    if (is_vrml_coordinate_point(*tokens, at)) {
      // A Coordinate outside a geometry node body: the flat form, or VRML 1.0's state.
      finish_free_block(st);
      Result<std::optional<VrmlBlock>> block = read_vrml_points(st, at, at);
      if (!block) return std::move(block).error();
      st.free_block = *block;
      continue;
    }
    if (is_word(token, "point") && at + 1 < tokens->size() && (*tokens)[at + 1].kind == VrmlKind::Open) {
      Result<std::size_t> close = find_vrml_list_end(*tokens, at + 1);
      if (!close) return std::move(close).error();
      at = *close + 1;
      continue;
    }
    if (is_word(token, "coordIndex") && st.free_block && !st.free_block->used) {
      // The flat form: the first index list after a block belongs to it.
      Result<std::size_t> close = index_list_close(st, at);
      if (!close) return std::move(close).error();
      st.free_block->used = true;
      if (Status s = write_vrml_index_list(st, at, *close, *st.free_block, st.line_node); !s) {
        return std::move(s).error();
      }
      at = *close + 1;
      continue;
    }
    ++at;
  }
  finish_free_block(st);
  if (st.faces == 0 && st.lines == 0) {
    return ConvertError::invalid("VRML contains no supported IndexedFaceSet or IndexedLineSet geometry");
  }
  return std::move(st.out);
}

ConvertResult convert_vrml_bytes(std::span<const std::uint8_t> bytes, const ConvertOptions& options, PageSink& sink) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (const std::optional<std::string> fault = utf8_error_text(text)) {
    return ConvertError::invalid("VRML text is not UTF-8: " + *fault);
  }
  Result<ObjText> obj = read_vrml_mesh(text);
  if (!obj) return std::move(obj).error();
  Warnings warnings = std::move(obj->warnings);
  const std::string lower = ascii_lower(text);
  for (std::string_view word : {"externproto", "script", "url", "inline", "route"}) {
    if (lower.find(word) != std::string::npos) {
      warnings.emplace_back(kVrmlActive);
      break;
    }
  }
  const bool kicad = vrml_exported_by_kicad(text);
  VrmlPageSink stamp(sink, kicad);
  ConvertResult drawn = render_obj_mesh(obj->text, options, stamp, "VRML", kicad ? UpAxis::kZ : UpAxis::kY);
  if (!drawn) return drawn;
  warnings.insert(warnings.end(), drawn->begin(), drawn->end());
  return warnings;
}

ConvertResult convert_vrml_file(InputFile file, const ConvertOptions& options, PageSink& sink) {
  const std::uint64_t cap = options.max_input_bytes;
  const std::uint64_t read_cap = cap == std::numeric_limits<std::uint64_t>::max() ? cap : cap + 1;
  Result<std::vector<std::uint8_t>> bytes = file.read_bounded(read_cap, "VRML input");
  { InputFile closing = std::move(file); }
  if (!bytes && bytes.error().kind != ErrorKind::LimitExceeded) return std::move(bytes).error();
  if (!bytes || bytes->size() > cap) {
    return ConvertError::limit("VRML input exceeds maximum limit of " + std::to_string(cap));
  }
  return convert_vrml_bytes(*bytes, options, sink);
}

}  // namespace lq
