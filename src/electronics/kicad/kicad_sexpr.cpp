/*
 * Reads S-expression text in one forward pass into a flat vector of nodes linked by index, then
 * answers lookups on that vector. Nodes keep byte offsets into the caller's text rather than
 * copies, so the text must outlive the tree. The lookups build on one another and end in
 * sexpr_atom_text, which resolves escapes when an atom is read. A missing node or value travels
 * through them as kSexprNone or an empty optional, so calls can be nested without checks in
 * between.
 */
#include "electronics/kicad/kicad_sexpr.hpp"

#include <charconv>
#include <cmath>

#include "electronics/kicad_sexpr_space.hpp"

namespace lq {

namespace {

bool is_sexpr_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

}  // namespace

Result<SexprTree> parse_kicad_sexpr(std::string_view text) {
  // Offsets are stored in 32 bits, so a longer text is refused before the casts below could cut a
  // position short.
  if (text.size() >= UINT32_MAX) return ConvertError::limit("KiCad S-expression exceeds 1000000 tokens");
  SexprTree tree;
  tree.text = text;
  // A guess of one node per four bytes, capped at the node limit: 400 bytes of text reserve 101
  // nodes. The vector still grows if the guess is low.
  tree.nodes.reserve(std::min<std::size_t>(text.size() / 4 + 1, kSexprMaxNodes));
  tree.nodes.push_back({kSexprNone, kSexprNone, kSexprNone, 0, static_cast<std::uint32_t>(text.size()), true, false});
  // Indexes of the lists still open, innermost last. The root at the bottom is never popped, so
  // back() is valid throughout.
  std::vector<SexprIndex> stack{0};
  // Appends a node and links it as the last child of the innermost open list; last_child saves
  // walking the sibling chain.
  const auto add = [&](SexprNode node) -> Result<SexprIndex> {
    if (tree.nodes.size() >= kSexprMaxNodes) {
      return ConvertError::limit("KiCad S-expression exceeds " + std::to_string(kSexprMaxNodes) + " tokens");
    }
    const auto index = static_cast<SexprIndex>(tree.nodes.size());
    tree.nodes.push_back(node);
    // Taken after the push_back, which may move the nodes and would leave an earlier reference
    // dangling.
    SexprNode& parent = tree.nodes[stack.back()];
    if (parent.last_child != kSexprNone) {
      tree.nodes[parent.last_child].next_sibling = index;
    } else {
      parent.first_child = index;
    }
    parent.last_child = index;
    return index;
  };
  std::size_t at = 0;
  for (;;) {
    at = skip_sexpr_space(text, at);
    if (at >= text.size()) break;
    const char c = text[at];
    if (c == '"') {
      std::size_t k = at + 1;
      for (;;) {
        if (k >= text.size()) return ConvertError::invalid("KiCad quoted string is not terminated");
        if (text[k] == '\\') {
          if (k + 1 >= text.size()) return ConvertError::invalid("KiCad string ends with an escape");
          k += 2;
          continue;
        }
        if (text[k] == '"') break;
        ++k;
      }
      // Counts the raw bytes between the quotes, escapes unresolved: a\"b counts as 4.
      tree.quoted_bytes += k - at - 1;
      if (tree.quoted_bytes > kSexprMaxQuotedBytes) {
        return ConvertError::limit("KiCad quoted strings exceed " + std::to_string(kSexprMaxQuotedBytes) + " bytes");
      }
      // The range leaves out both quotes. A three-byte string opening at offset 10 gets start 11
      // and end 14, and scanning goes on at 15.
      Result<SexprIndex> added = add({kSexprNone, kSexprNone, kSexprNone, static_cast<std::uint32_t>(at + 1),
                                      static_cast<std::uint32_t>(k), false, true});
      if (!added) return std::move(added).error();
      at = k + 1;
    } else if (c == '(') {
      // The root takes one of the places, so 127 nested lists can be open at once.
      if (stack.size() >= kSexprMaxDepth) {
        return ConvertError::limit("KiCad S-expression nesting exceeds " + std::to_string(kSexprMaxDepth));
      }
      // The end stays 0 until the matching parenthesis is met.
      Result<SexprIndex> added =
          add({kSexprNone, kSexprNone, kSexprNone, static_cast<std::uint32_t>(at), 0, true, false});
      if (!added) return std::move(added).error();
      stack.push_back(*added);
      ++at;
    } else if (c == ')') {
      if (stack.size() == 1) return ConvertError::invalid("KiCad S-expression has an unmatched closing parenthesis");
      tree.nodes[stack.back()].end = static_cast<std::uint32_t>(at + 1);
      stack.pop_back();
      ++at;
    } else {
      // A bare atom runs to the next space, parenthesis or semicolon. A quote inside it does not
      // end it, so ab"c is one atom.
      std::size_t k = at;
      while (k < text.size() && !is_sexpr_space(text[k]) && text[k] != '(' && text[k] != ')' && text[k] != ';') ++k;
      Result<SexprIndex> added = add({kSexprNone, kSexprNone, kSexprNone, static_cast<std::uint32_t>(at),
                                      static_cast<std::uint32_t>(k), false, false});
      if (!added) return std::move(added).error();
      at = k;
    }
  }
  if (stack.size() > 1) return ConvertError::invalid("KiCad S-expression contains an unterminated list");
  return tree;
}

// Gives nothing for a missing node, a list, or a quoted atom of more than kSexprMaxAtomBytes raw
// bytes. A copy is made only when a quoted atom contains a backslash.
std::optional<SexprText> sexpr_atom_text(const SexprTree& tree, SexprIndex index) {
  if (index == kSexprNone) return std::nullopt;
  const SexprNode& node = tree.nodes[index];
  if (node.is_list) return std::nullopt;
  const std::string_view raw = tree.text.substr(node.start, node.end - node.start);
  if (!node.quoted) return SexprText(raw);
  if (raw.size() > kSexprMaxAtomBytes) return std::nullopt;
  if (raw.find('\\') == std::string_view::npos) return SexprText(raw);
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '\\' || i + 1 >= raw.size()) {
      out += raw[i];
      continue;
    }
    const char e = raw[++i];
    switch (e) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      // An unknown escape keeps its backslash: \q stays two characters.
      default:
        out += '\\';
        out += e;
        break;
    }
  }
  return SexprText(std::move(out));
}

std::optional<SexprText> sexpr_head_text(const SexprTree& tree, SexprIndex node) {
  if (node == kSexprNone || !tree.nodes[node].is_list) return std::nullopt;
  return sexpr_atom_text(tree, tree.nodes[node].first_child);
}

// An atom has no children, so passing one finds nothing.
SexprIndex sexpr_find_child(const SexprTree& tree, SexprIndex node, std::string_view name) {
  if (node == kSexprNone) return kSexprNone;
  for (SexprIndex c = tree.nodes[node].first_child; c != kSexprNone; c = tree.nodes[c].next_sibling) {
    const SexprNode& child = tree.nodes[c];
    if (!child.is_list || child.first_child == kSexprNone) continue;
    const std::optional<SexprText> head = sexpr_atom_text(tree, child.first_child);
    if (head && *head == name) return c;
  }
  return kSexprNone;
}

// Takes k + 1 steps from the head: in (at 10 20 90), k = 2 gives "90". A list at that position
// gives nothing.
std::optional<SexprText> sexpr_arg_text(const SexprTree& tree, SexprIndex node, std::size_t k) {
  if (node == kSexprNone || !tree.nodes[node].is_list) return std::nullopt;
  SexprIndex c = tree.nodes[node].first_child;
  if (c == kSexprNone) return std::nullopt;
  for (std::size_t i = 0; i <= k; ++i) {
    c = tree.nodes[c].next_sibling;
    if (c == kSexprNone) return std::nullopt;
  }
  return sexpr_atom_text(tree, c);
}

std::optional<SexprText> sexpr_child_value(const SexprTree& tree, SexprIndex node, std::string_view name) {
  return sexpr_arg_text(tree, sexpr_find_child(tree, node, name), 0);
}

std::optional<double> sexpr_arg_number(const SexprTree& tree, SexprIndex node, std::size_t k) {
  const std::optional<SexprText> text = sexpr_arg_text(tree, node, k);
  if (!text) return std::nullopt;
  const std::string_view v = text->view();
  if (v.empty()) return std::nullopt;
  // from_chars does not accept a leading plus sign, so it is stepped over.
  const char* begin = v.data() + (v.front() == '+' ? 1 : 0);
  double value = 0;
  const auto [end, ec] = std::from_chars(begin, v.data() + v.size(), value);
  // The whole atom must be used up: "12mm" is no number.
  if (ec != std::errc() || end != v.data() + v.size()) return std::nullopt;
  // from_chars reads "inf" and "nan"; neither is a coordinate.
  if (!std::isfinite(value) || std::fabs(value) > 1000000.0) return std::nullopt;
  return value;
}

// List arguments are dropped, so a place in the result need not match the argument's place: (a b
// (c d) e) gives b and e.
std::vector<std::string> sexpr_atom_args(const SexprTree& tree, SexprIndex node) {
  std::vector<std::string> out;
  for_each_sexpr_arg(tree, node, [&](SexprIndex c) {
    if (const std::optional<SexprText> t = sexpr_atom_text(tree, c)) out.emplace_back(t->view());
  });
  return out;
}

bool sexpr_has_hide(const SexprTree& tree, SexprIndex node) {
  bool hidden = false;
  for_each_sexpr_child(tree, node, [&](SexprIndex c) {
    if (const std::optional<SexprText> t = sexpr_atom_text(tree, c); t && *t == "hide") hidden = true;
  });
  if (hidden) return true;
  const SexprIndex hide = sexpr_find_child(tree, node, "hide");
  if (hide == kSexprNone) return false;
  const std::optional<SexprText> value = sexpr_arg_text(tree, hide, 0);
  // (hide) and (hide yes) hide; (hide no) shows.
  return !value || *value == "yes" || *value == "true";
}

// True for (fill yes), (fill solid) and (fill (type solid)); a missing fill or another value such
// as (fill none) counts as unfilled.
bool kicad_is_filled(const SexprTree& tree, SexprIndex node) {
  const SexprIndex fill = sexpr_find_child(tree, node, "fill");
  if (fill == kSexprNone) return false;
  if (const std::optional<SexprText> v = sexpr_arg_text(tree, fill, 0); v && (*v == "yes" || *v == "solid")) {
    return true;
  }
  const std::optional<SexprText> type = sexpr_child_value(tree, fill, "type");
  return type && *type == "solid";
}

// A missing pts list is an error, but an empty one gives no points. Entries with a head other than
// xy are passed over.
Result<std::vector<KicadPoint>> kicad_polygon_points(const SexprTree& tree, SexprIndex node) {
  const SexprIndex pts = sexpr_find_child(tree, node, "pts");
  if (pts == kSexprNone) return ConvertError::invalid("KiCad polygon has no pts list");
  std::vector<KicadPoint> points;
  // The callback cannot stop the iteration, so the first error is kept here and later children are
  // ignored.
  std::optional<ConvertError> failure;
  for_each_sexpr_arg(tree, pts, [&](SexprIndex c) {
    if (failure) return;
    const std::optional<SexprText> head = sexpr_head_text(tree, c);
    if (!head || !(*head == "xy")) return;
    const std::optional<double> x = sexpr_arg_number(tree, c, 0);
    if (!x) {
      failure = ConvertError::invalid("KiCad xy point has an invalid x coordinate");
      return;
    }
    const std::optional<double> y = sexpr_arg_number(tree, c, 1);
    if (!y) {
      failure = ConvertError::invalid("KiCad xy point has an invalid y coordinate");
      return;
    }
    if (points.size() >= 100000) {
      failure = ConvertError::limit("KiCad polygon exceeds 100000 points");
      return;
    }
    points.push_back({*x, *y});
  });
  if (failure) return std::move(*failure);
  return points;
}

}  // namespace lq
