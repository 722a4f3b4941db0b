// VRML text: a tokenizer of words, numbers and square brackets, and a pattern reader that
// picks the Coordinate point lists and the coordIndex list that follows each of them, and the
// solids (Sphere, Box, Cone, Cylinder, Extrusion; VRML 1.0's Cube) tessellated from their
// fields. Points are placed by the transforms around them: VRML 2.0's Transform nodes, and
// VRML 1.0's Transform, Translation, Rotation, Scale and MatrixTransform within the Separator
// that holds them. Nothing else of the scene graph is interpreted; nothing the file names is
// fetched or run.
#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "base/ascii.hpp"
#include "base/text_numbers.hpp"
#include "base/text_utf8.hpp"
#include "models/mesh/mesh_readers.hpp"
#include "models/mesh/mesh_render.hpp"
#include "models/mesh/scene_transform.hpp"
#include "models/mesh/solid_shapes.hpp"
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
    "VRML scripts, routes, and external URLs were ignored; no active content was executed";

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

// A node that places what follows it: VRML 2.0's Transform places its children; VRML 1.0's
// Separator keeps the placement its children change, and its transform nodes change the
// placement of what comes after them.
enum class VrmlPlaceKind : std::uint8_t { Group, Scope, Step };

enum VrmlPlaceField : std::uint8_t {
  kTranslation,
  kRotation,
  kScale,
  kScaleFactor,
  kScaleOrientation,
  kCenter,
  kMatrix,
  kPlaceFields
};
constexpr std::string_view kVrmlPlaceFieldNames[kPlaceFields] = {"translation",      "rotation", "scale", "scaleFactor",
                                                                 "scaleOrientation", "center",   "matrix"};

struct VrmlPlaceNode {
  VrmlPlaceKind kind = VrmlPlaceKind::Group;
  std::string_view name;
  std::size_t start = 0;                           // the node's name
  std::size_t end = 0;                             // the token that closes its body
  std::array<std::size_t, kPlaceFields> fields{};  // each field's name among its own fields, or 0
};

// A node named by DEF: its name's token and the token that closes its body, and (once the
// walk has passed it outside any reuse) the placement it stands in.
struct VrmlDefNode {
  std::string_view name;
  std::size_t start = 0, end = 0;
  bool placed = false;
  SceneTransform placement;
};

struct VrmlSceneNodes {
  std::vector<VrmlPlaceNode> place;
  std::vector<VrmlDefNode> defs;
};

std::optional<VrmlPlaceKind> vrml_place_kind(std::string_view name, bool v1) {
  if (!v1) return name == "Transform" ? std::optional(VrmlPlaceKind::Group) : std::nullopt;
  if (name == "Separator" || name == "TransformSeparator") return VrmlPlaceKind::Scope;
  if (name == "Transform" || name == "Translation" || name == "Rotation" || name == "Scale" ||
      name == "MatrixTransform") {
    return VrmlPlaceKind::Step;
  }
  return std::nullopt;
}

bool opens_vrml_node(const std::vector<VrmlToken>& tokens, std::size_t at);

// The placing nodes and the named nodes of the file in order, with where their bodies end and
// where a placing node's own fields stand (not those of the nodes inside it), found in one pass
// over the tokens.
VrmlSceneNodes find_vrml_scene_nodes(const std::vector<VrmlToken>& tokens, bool v1) {
  constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  struct Brace {
    std::size_t node = kNone;  // in `place`, or none
    std::size_t def = kNone;   // in `defs`, or none
    std::size_t lists = 0;
  };
  VrmlSceneNodes out;
  std::vector<Brace> braces;
  std::size_t pending = kNone, pending_def = kNone;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const VrmlToken& t = tokens[i];
    if (t.kind == VrmlKind::Open || t.kind == VrmlKind::Close) {
      if (!braces.empty() && t.kind == VrmlKind::Open) ++braces.back().lists;
      if (!braces.empty() && t.kind == VrmlKind::Close && braces.back().lists > 0) --braces.back().lists;
      continue;
    }
    if (t.kind != VrmlKind::Word) continue;
    if (t.word == "DEF" && i + 2 < tokens.size() && tokens[i + 1].kind == VrmlKind::Word &&
        tokens[i + 2].kind == VrmlKind::Word && opens_vrml_node(tokens, i + 2)) {
      out.defs.push_back({tokens[i + 1].word, i + 2, tokens.size(), false, {}});
      pending_def = out.defs.size() - 1;
    }
    const std::string_view name = t.word.substr(0, t.word.find('{'));
    if (const std::optional<VrmlPlaceKind> kind = vrml_place_kind(name, v1); kind && opens_vrml_node(tokens, i)) {
      out.place.push_back({*kind, name, i, tokens.size(), {}});
      pending = out.place.size() - 1;
    } else if (!braces.empty() && braces.back().node != kNone && braces.back().lists == 0) {
      for (std::size_t f = 0; f < kPlaceFields; ++f) {
        std::size_t& at = out.place[braces.back().node].fields[f];
        if (t.word == kVrmlPlaceFieldNames[f] && at == 0) at = i;
      }
    }
    for (const char c : t.word) {
      if (c == '{') {
        braces.push_back({pending, pending_def, 0});
        pending = pending_def = kNone;
      } else if (c == '}' && !braces.empty()) {
        if (braces.back().node != kNone) out.place[braces.back().node].end = i;
        if (braces.back().def != kNone) out.defs[braces.back().def].end = i;
        braces.pop_back();
      }
    }
  }
  return out;
}

// The numbers of a placing node's field: none when the field is absent or holds no number
// (a prototype's "translation IS name"); otherwise exactly `count`.
template <std::size_t N>
Result<std::optional<std::array<double, N>>> vrml_place_field(const std::vector<VrmlToken>& tokens,
                                                              const VrmlPlaceNode& node, VrmlPlaceField field) {
  const std::size_t at = node.fields[field];
  if (at == 0) return std::optional<std::array<double, N>>();
  std::array<double, N> out{};
  std::size_t n = 0;
  std::size_t i = at + 1;
  for (; i < tokens.size() && tokens[i].kind == VrmlKind::Number; ++i, ++n) {
    if (n < N) out[n] = tokens[i].number;
  }
  // The last number may touch the brace that closes the node ("rotation 0 1 0 1.57}").
  if (i < tokens.size() && tokens[i].kind == VrmlKind::Word && tokens[i].word.find('}') != std::string_view::npos) {
    const std::string_view word = tokens[i].word;
    const std::size_t brace = word.find('}');
    if (word.find_first_not_of('}', brace) == std::string_view::npos && brace > 0) {
      if (const std::optional<double> v = xml::parse_decimal_f64(word.substr(0, brace))) {
        if (!std::isfinite(*v)) return ConvertError::invalid("VRML contains a non-finite number");
        if (n < N) out[n] = *v;
        ++n;
      }
    }
  }
  if (n == 0) return std::optional<std::array<double, N>>();
  if (n != N) {
    static constexpr std::string_view kCounts[] = {"three", "four", "sixteen"};
    const std::string_view count = kCounts[N == 3 ? 0 : N == 4 ? 1 : 2];
    return ConvertError::invalid("VRML " + std::string(node.name) + " " + std::string(kVrmlPlaceFieldNames[field]) +
                                 " must be " + std::string(count) + " numbers");
  }
  return std::optional<std::array<double, N>>(out);
}

// The placement a node gives, within the frame it stands in. VRML 2.0's Transform and VRML
// 1.0's have the same fields, but for the scale's name ("scale", "scaleFactor"); VRML 1.0's
// Translation, Rotation and Scale each have one of them.
Result<SceneTransform> vrml_node_placement(const std::vector<VrmlToken>& tokens, const VrmlPlaceNode& node) {
  if (node.name == "MatrixTransform") {
    using Rows = std::optional<std::array<double, 16>>;
    LQ_ASSIGN_OR_RETURN(const Rows rows, vrml_place_field<16>(tokens, node, kMatrix));
    return rows ? scene_transform_from_rows(*rows) : SceneTransform{};
  }
  const bool whole = node.name == "Transform";
  const VrmlPlaceField scale = node.kind == VrmlPlaceKind::Group ? kScale : kScaleFactor;
  SceneTransformFields f;
  if (whole || node.name == "Translation") {
    LQ_ASSIGN_OR_RETURN(const auto v, vrml_place_field<3>(tokens, node, kTranslation));
    if (v) f.translation = *v;
  }
  if (whole || node.name == "Rotation") {
    LQ_ASSIGN_OR_RETURN(const auto v, vrml_place_field<4>(tokens, node, kRotation));
    if (v) f.rotation = *v;
  }
  if (whole || node.name == "Scale") {
    LQ_ASSIGN_OR_RETURN(const auto v, vrml_place_field<3>(tokens, node, scale));
    if (v) f.scale = *v;
  }
  if (whole) {
    LQ_ASSIGN_OR_RETURN(const auto orientation, vrml_place_field<4>(tokens, node, kScaleOrientation));
    if (orientation) f.scale_orientation = *orientation;
    LQ_ASSIGN_OR_RETURN(const auto center, vrml_place_field<3>(tokens, node, kCenter));
    if (center) f.center = *center;
  }
  return scene_transform(f);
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

// The points of one Coordinate node as written to the OBJ text: where they stand there,
// their list among the tokens, and the placement they were written in.
struct VrmlBlock {
  std::uint64_t base = 0, count = 0;
  bool used = false;
  std::size_t open = 0, close = 0;
  std::size_t text_start = 0, text_end = 0;
  SceneTransform placement;
};

// The placement in force, and the nodes that change it as the walk passes them.
struct VrmlFrame {
  SceneTransform placement;
  std::size_t end = std::numeric_limits<std::size_t>::max();
};

// A named node read again where USE names it: the walk goes back to its body and, past its
// end, on after the USE, with the placements it had there.
struct VrmlReplay {
  std::size_t resume = 0, end = 0;
  std::size_t next_place = 0, frames = 0;
};

struct VrmlState {
  const std::vector<VrmlToken>& tokens;
  ObjText out;
  std::uint64_t blocks = 0, points = 0, faces = 0, lines = 0, references = 0;
  bool line_node = false;               // the geometry node last named
  std::optional<VrmlBlock> free_block;  // the last block outside a geometry node body
  std::unordered_map<std::string_view, VrmlBlock> defs;
  std::vector<VrmlPlaceNode> place_nodes;
  std::size_t next_place = 0;
  std::vector<VrmlFrame> frames{VrmlFrame{}};
  std::vector<VrmlDefNode> def_nodes;
  std::unordered_map<std::string_view, std::vector<std::size_t>> def_names;  // in `def_nodes`, in order
  std::vector<VrmlReplay> replays;
  std::uint64_t replayed = 0;  // tokens of the reused nodes read again

  const SceneTransform& placement() const { return frames.back().placement; }
};

// Brings the placement up to the token at `at`: the frames of bodies that ended before it are
// left, and the placing nodes that start at or before it take effect.
Status advance_vrml_placement(VrmlState& st, std::size_t at) {
  const auto leave = [&st](std::size_t before) {
    while (st.frames.size() > 1 && st.frames.back().end < before) st.frames.pop_back();
  };
  leave(at);
  while (st.next_place < st.place_nodes.size() && st.place_nodes[st.next_place].start <= at) {
    const VrmlPlaceNode& node = st.place_nodes[st.next_place++];
    leave(node.start);
    if (node.kind == VrmlPlaceKind::Scope) {
      st.frames.push_back({st.placement(), node.end});
      continue;
    }
    LQ_ASSIGN_OR_RETURN(const SceneTransform local, vrml_node_placement(st.tokens, node));
    if (node.kind == VrmlPlaceKind::Group) {
      st.frames.push_back({compose(st.placement(), local), node.end});
    } else {
      st.frames.back().placement = compose(st.placement(), local);
    }
  }
  leave(at);
  return {};
}

// A coordinate block of one or more points (x, y, z back to back), counted against the
// file's limits and written as "v" lines, every coordinate with 17 digits after the point.
Status write_vrml_block(VrmlState& st, const std::vector<double>& values) {
  if (++st.blocks > kVrmlBlockLimit) {
    return ConvertError::limit("VRML contains more than " + std::to_string(kVrmlBlockLimit) + " Coordinate blocks");
  }
  st.points += values.size() / 3;
  if (st.points > kVrmlPointLimit) {
    return ConvertError::limit("VRML exceeds " + std::to_string(kVrmlPointLimit) + " points");
  }
  std::string& obj = st.out.text;
  const FixedForm form{17, false};
  const SceneTransform& placement = st.placement();
  const bool placed = !placement.is_identity();
  for (std::size_t i = 0; i + 2 < values.size(); i += 3) {
    std::array<double, 3> p{values[i], values[i + 1], values[i + 2]};
    if (placed) {
      p = place_point(placement, p);
      if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) {
        return ConvertError::invalid("VRML Transform places a point beyond the range of numbers");
      }
    }
    obj += "v ";
    append_fixed_number(obj, p[0], form);
    obj += ' ';
    append_fixed_number(obj, p[1], form);
    obj += ' ';
    append_fixed_number(obj, p[2], form);
    obj += '\n';
    if (obj.size() > kVrmlObjBytes) {
      return ConvertError::limit("VRML generated mesh exceeds " + std::to_string(kVrmlObjBytes) + " bytes");
    }
  }
  return {};
}

Status write_vrml_points(VrmlState& st, std::size_t open, std::size_t close, std::uint64_t& count) {
  std::vector<double> values;
  for (std::size_t i = open + 1; i < close; ++i) {
    if (st.tokens[i].kind == VrmlKind::Number) values.push_back(st.tokens[i].number);
  }
  if (values.size() % 3 != 0) return ConvertError::invalid("VRML Coordinate point list is not divisible by three");
  count = values.size() / 3;
  if (count == 0) return {};
  return write_vrml_block(st, values);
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
  VrmlBlock block{st.points, 0, false, at + 1, *close, st.out.text.size(), 0, st.placement()};
  if (Status s = write_vrml_points(st, at + 1, *close, block.count); !s) return std::move(s).error();
  if (block.count == 0) return std::optional<VrmlBlock>();
  block.text_end = st.out.text.size();
  if (const std::optional<std::string_view> def = vrml_coordinate_def(st.tokens, at)) st.defs[*def] = block;
  return std::optional<VrmlBlock>(block);
}

// The block's points as the current placement puts them. A block written in another
// placement is written again in this one: in its own place when nothing was written after it
// (so no index list used it yet), else as a new block.
Result<VrmlBlock> place_vrml_block(VrmlState& st, const VrmlBlock& block) {
  if (block.placement == st.placement()) return block;
  if (block.text_end == st.out.text.size() && block.base + block.count == st.points) {
    st.out.text.resize(block.text_start);
    st.points = block.base;
    --st.blocks;
  }
  VrmlBlock placed{st.points, 0, block.used, block.open, block.close, st.out.text.size(), 0, st.placement()};
  LQ_TRY(write_vrml_points(st, block.open, block.close, placed.count));
  placed.text_end = st.out.text.size();
  return placed;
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
  const bool free = !block && st.free_block;
  if (free) {
    st.free_block->used = true;
    block = st.free_block;
  }
  if (own && !index) st.out.warnings.emplace_back(kVrmlNoIndex);
  if (index && block) {
    LQ_ASSIGN_OR_RETURN(block, place_vrml_block(st, *block));
    if (free) st.free_block = block;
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

// The fields of a solid's body: each field name with the numbers after it (one value, or
// the numbers of its list) and whether it was written FALSE.
struct VrmlSolidFields {
  std::unordered_map<std::string, std::vector<double>> numbers;
  std::unordered_map<std::string, bool> flags;

  const std::vector<double>* field(std::string_view name) const {
    const auto it = numbers.find(std::string(name));
    return it == numbers.end() ? nullptr : &it->second;
  }
  double size(std::string_view name, double fallback) const {
    const std::vector<double>* v = field(name);
    return v == nullptr || v->empty() ? fallback : v->front();
  }
  bool flag(std::string_view name) const {
    const auto it = flags.find(std::string(name));
    return it == flags.end() || it->second;
  }
};

enum class VrmlSolid { Sphere, Box, Cube, Cone, Cylinder, Extrusion };

std::optional<VrmlSolid> vrml_solid_kind(const VrmlToken& token) {
  if (token.kind != VrmlKind::Word) return std::nullopt;
  const std::string_view w = token.word.substr(0, token.word.find('{'));
  static constexpr std::pair<std::string_view, VrmlSolid> kSolids[] = {
      {"Sphere", VrmlSolid::Sphere}, {"Box", VrmlSolid::Box},           {"Cube", VrmlSolid::Cube},
      {"Cone", VrmlSolid::Cone},     {"Cylinder", VrmlSolid::Cylinder}, {"Extrusion", VrmlSolid::Extrusion}};
  for (const auto& [name, kind] : kSolids) {
    if (w == name) return kind;
  }
  return std::nullopt;
}

// Reads the body in braces that starts at `at` (the solid's name); returns the position
// after it.
Result<std::size_t> read_vrml_solid_fields(const std::vector<VrmlToken>& tokens, std::size_t at,
                                           VrmlSolidFields& fields) {
  std::size_t i = at;
  int depth = brace_balance(tokens[i]);
  if (depth == 0 && tokens[i].word.find('{') != std::string_view::npos) return i + 1;  // "Box{}"
  if (depth == 0) depth = brace_balance(tokens[++i]);
  for (++i; i < tokens.size() && depth > 0;) {
    const VrmlToken& token = tokens[i];
    if (token.kind == VrmlKind::Open) {
      Result<std::size_t> close = find_vrml_list_end(tokens, i);
      if (!close) return std::move(close).error();
      i = *close + 1;
      continue;
    }
    if (token.kind != VrmlKind::Word) {
      ++i;
      continue;
    }
    depth += brace_balance(token);
    const std::string name(token.word);
    ++i;
    if (depth <= 0 || name.find_first_of("{}") != std::string::npos) continue;
    if (i < tokens.size() && tokens[i].kind == VrmlKind::Word &&
        (tokens[i].word == "TRUE" || tokens[i].word == "FALSE")) {
      fields.flags[name] = tokens[i].word == "TRUE";
      ++i;
      continue;
    }
    std::vector<double> values;
    if (i < tokens.size() && tokens[i].kind == VrmlKind::Open) {
      Result<std::size_t> close = find_vrml_list_end(tokens, i);
      if (!close) return std::move(close).error();
      for (std::size_t k = i + 1; k < *close; ++k) {
        if (tokens[k].kind == VrmlKind::Number) values.push_back(tokens[k].number);
      }
      i = *close + 1;
    } else {
      for (; i < tokens.size() && tokens[i].kind == VrmlKind::Number; ++i) values.push_back(tokens[i].number);
    }
    if (!values.empty()) fields.numbers[name] = std::move(values);
  }
  return i;
}

template <std::size_t N>
Result<std::vector<std::array<double, N>>> vrml_groups(const VrmlSolidFields& fields, std::string_view name,
                                                       std::vector<std::array<double, N>> fallback) {
  const std::vector<double>* v = fields.field(name);
  if (v == nullptr) return fallback;
  if (v->size() % N != 0) {
    return ConvertError::invalid("VRML Extrusion " + std::string(name) + " does not hold groups of " +
                                 std::to_string(N) + " numbers");
  }
  std::vector<std::array<double, N>> out(v->size() / N);
  for (std::size_t i = 0; i < out.size(); ++i) {
    std::copy_n(v->begin() + static_cast<std::ptrdiff_t>(N * i), N, out[i].begin());
  }
  return out;
}

// The solid's points and faces (nothing for a solid of no size), sized for the limits.
Result<std::optional<SolidMesh>> build_vrml_solid(VrmlSolid kind, const VrmlSolidFields& f, const VrmlState& st) {
  switch (kind) {
    case VrmlSolid::Sphere: {
      const double r = f.size("radius", 1);
      if (!(r > 0)) return std::optional<SolidMesh>();
      return std::optional<SolidMesh>(sphere_mesh(r));
    }
    case VrmlSolid::Box:
    case VrmlSolid::Cube: {
      std::array<double, 3> e{2, 2, 2};
      if (kind == VrmlSolid::Cube) {
        e = {f.size("width", 2), f.size("height", 2), f.size("depth", 2)};
      } else if (const std::vector<double>* size = f.field("size"); size != nullptr) {
        if (size->size() != 3) return ConvertError::invalid("VRML Box size must be three numbers");
        e = {(*size)[0], (*size)[1], (*size)[2]};
      }
      if (!(e[0] > 0 && e[1] > 0 && e[2] > 0)) return std::optional<SolidMesh>();
      return std::optional<SolidMesh>(box_mesh(e[0], e[1], e[2]));
    }
    case VrmlSolid::Cone:
    case VrmlSolid::Cylinder: {
      const bool cone = kind == VrmlSolid::Cone;
      const double r = f.size(cone ? "bottomRadius" : "radius", 1), h = f.size("height", 2);
      if (!(r > 0 && h > 0)) return std::optional<SolidMesh>();
      return std::optional<SolidMesh>(cone ? cone_mesh(r, h, f.flag("side"), f.flag("bottom"))
                                           : cylinder_mesh(r, h, f.flag("side"), f.flag("top"), f.flag("bottom")));
    }
    case VrmlSolid::Extrusion: {
      ExtrusionSpec spec;
      LQ_ASSIGN_OR_RETURN(spec.cross_section,
                          vrml_groups<2>(f, "crossSection", {{1, 1}, {1, -1}, {-1, -1}, {-1, 1}, {1, 1}}));
      LQ_ASSIGN_OR_RETURN(spec.spine, vrml_groups<3>(f, "spine", {{0, 0, 0}, {0, 1, 0}}));
      LQ_ASSIGN_OR_RETURN(spec.scale, vrml_groups<2>(f, "scale", {}));
      LQ_ASSIGN_OR_RETURN(spec.orientation, vrml_groups<4>(f, "orientation", {}));
      spec.begin_cap = f.flag("beginCap");
      spec.end_cap = f.flag("endCap");
      // Held to the limits before anything is built: the facets grow with spine × cross-section.
      const SolidSize size = extrusion_size(spec);
      if (st.points + size.points > kVrmlPointLimit) {
        return ConvertError::limit("VRML exceeds " + std::to_string(kVrmlPointLimit) + " points");
      }
      if (st.faces + size.faces > kVrmlFaceLimit) {
        return ConvertError::limit("VRML exceeds " + std::to_string(kVrmlFaceLimit) + " indexed faces");
      }
      return std::optional<SolidMesh>(extrusion_mesh(spec));
    }
  }
  return std::optional<SolidMesh>();
}

// Writes a solid as its own coordinate block and face statements, under the file's limits.
Status write_vrml_solid(VrmlState& st, const SolidMesh& solid) {
  if (solid.face_count() == 0) return {};
  std::vector<double> values;
  values.reserve(3 * solid.points.size());
  for (const auto& p : solid.points) values.insert(values.end(), p.begin(), p.end());
  const std::uint64_t base = st.points;
  LQ_TRY(write_vrml_block(st, values));
  std::vector<std::vector<std::uint64_t>> faces(solid.face_count());
  for (std::size_t k = 0; k < faces.size(); ++k) {
    faces[k].assign(solid.corners.begin() + static_cast<std::ptrdiff_t>(solid.starts[k]),
                    solid.corners.begin() + static_cast<std::ptrdiff_t>(solid.starts[k + 1]));
  }
  return write_vrml_primitives(st, faces, base, false);
}

// A solid whose body starts at `at`; returns the position after the body. A solid that only
// reuses another ("geometry USE name") has no body and is not met here.
Result<std::size_t> read_vrml_solid(VrmlState& st, std::size_t at, VrmlSolid kind) {
  VrmlSolidFields fields;
  Result<std::size_t> next = read_vrml_solid_fields(st.tokens, at, fields);
  if (!next) return std::move(next).error();
  Result<std::optional<SolidMesh>> solid = build_vrml_solid(kind, fields, st);
  if (!solid) return std::move(solid).error();
  if (!*solid) {
    constexpr std::string_view kNoSize = "VRML solids whose sizes are not positive were omitted";
    if (std::find(st.out.warnings.begin(), st.out.warnings.end(), kNoSize) == st.out.warnings.end()) {
      st.out.warnings.emplace_back(kNoSize);
    }
  } else if (Status s = write_vrml_solid(st, **solid); !s) {
    return std::move(s).error();
  }
  return *next;
}

// The walk passes a DEF: the node it names stands in the current placement.
void note_vrml_def(VrmlState& st, std::size_t at) {
  const auto it = std::lower_bound(st.def_nodes.begin(), st.def_nodes.end(), at + 2,
                                   [](const VrmlDefNode& d, std::size_t start) { return d.start < start; });
  if (it != st.def_nodes.end() && it->start == at + 2) {
    it->placed = true;
    it->placement = st.placement();
  }
}

// A USE at `at` of a node named before it (a Coordinate's points excepted, which their face
// sets take): the node is read again where it is used, unless it would land where it stands.
// Returns the position to read from, or nothing.
Result<std::optional<std::size_t>> start_vrml_replay(VrmlState& st, std::size_t at) {
  constexpr std::size_t kReplayDepth = 128;
  const auto named = st.def_names.find(st.tokens[at + 1].word);
  if (st.tokens[at + 1].kind != VrmlKind::Word || named == st.def_names.end()) return std::optional<std::size_t>();
  const VrmlDefNode* def = nullptr;
  for (auto k = named->second.rbegin(); k != named->second.rend() && def == nullptr; ++k) {
    if (st.def_nodes[*k].end < at) def = &st.def_nodes[*k];
  }
  if (def == nullptr || !def->placed || def->placement == st.placement() || is_coordinate_word(st.tokens[def->start])) {
    return std::optional<std::size_t>();
  }
  if (st.replays.size() >= kReplayDepth) {
    return ConvertError::limit("VRML USE nesting exceeds " + std::to_string(kReplayDepth));
  }
  st.replayed += def->end - def->start + 1;
  if (st.replayed > kVrmlTokenLimit) {
    return ConvertError::limit("VRML exceeds " + std::to_string(kVrmlTokenLimit) + " tokens");
  }
  st.replays.push_back({at + 2, def->end, st.next_place, st.frames.size()});
  st.next_place = static_cast<std::size_t>(
      std::lower_bound(st.place_nodes.begin(), st.place_nodes.end(), def->start,
                       [](const VrmlPlaceNode& n, std::size_t start) { return n.start < start; }) -
      st.place_nodes.begin());
  return std::optional<std::size_t>(def->start);
}

// Past a reused node's body: back after its USE.
std::size_t end_vrml_replay(VrmlState& st) {
  const VrmlReplay replay = st.replays.back();
  st.replays.pop_back();
  st.next_place = replay.next_place;
  st.frames.resize(std::max<std::size_t>(1, std::min(st.frames.size(), replay.frames)));
  return replay.resume;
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
  VrmlState st{*tokens, {}, 0, 0, 0, 0, 0, false, std::nullopt, {}, {}, 0, {VrmlFrame{}}, {}, {}, {}, 0};
  st.out.text = "# VRML validated mesh\n";
  std::string_view head = text;
  while (!head.empty() && is_c_white_space(head.front())) head.remove_prefix(1);
  VrmlSceneNodes nodes = find_vrml_scene_nodes(*tokens, head.starts_with("#VRML V1.0"));
  st.place_nodes = std::move(nodes.place);
  st.def_nodes = std::move(nodes.defs);
  for (std::size_t k = 0; k < st.def_nodes.size(); ++k) st.def_names[st.def_nodes[k].name].push_back(k);
  std::size_t at = 0;
  for (;;) {
    if (!st.replays.empty() && (at > st.replays.back().end || at >= tokens->size())) {
      at = end_vrml_replay(st);
      continue;
    }
    if (at >= tokens->size()) break;
    LQ_TRY(advance_vrml_placement(st, at));
    const VrmlToken& token = (*tokens)[at];
    if (is_word(token, "DEF") && st.replays.empty()) note_vrml_def(st, at);
    if (is_word(token, "USE") && at + 1 < tokens->size()) {
      LQ_ASSIGN_OR_RETURN(const std::optional<std::size_t> body, start_vrml_replay(st, at));
      if (body) {
        at = *body;
        continue;
      }
    }
    if (const std::optional<VrmlSolid> solid = vrml_solid_kind(token);
        solid && (opens_vrml_node(*tokens, at) || token.word.find('{') != std::string_view::npos)) {
      Result<std::size_t> next = read_vrml_solid(st, at, *solid);
      if (!next) return std::move(next).error();
      at = *next;
      continue;
    }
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
      LQ_ASSIGN_OR_RETURN(st.free_block, place_vrml_block(st, *st.free_block));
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
