// The "rxn" format: its content sniffer and its converter entry.
#include "bio_chem/bio_chem.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bio_chem/molecule.hpp"
#include "core/read_input.hpp"
#include "sniff/sniff_lines.hpp"
#include "sniff/sniff_text.hpp"

namespace lq {
namespace {

using sniff::for_each_line;
using sniff::trim;

// The block limit applies to one structure and is checked before that structure is parsed; the
// input cap applies to the whole file together with the caller's max_input_bytes. The side limit
// also bounds the layout, since the structures of a side share one column of fixed height.
constexpr std::uint64_t kMaxRxnInput = 67108864;
constexpr std::size_t kMaxRxnBlockBytes = 8388608;
constexpr std::uint64_t kMaxRxnSide = 2;
constexpr char kRxnFont[] = "Arial, sans-serif";

ConvertError invalid_molfile_error(std::string_view reason) {
  return ConvertError::invalid("invalid MOL/SDF: " + std::string(reason));
}

ConvertError rxn_missing_end_error(std::string_view side, std::size_t n) {
  return invalid_molfile_error("RXN " + std::string(side) + " " + std::to_string(n) + " has no M END");
}

ConvertError rxn_v3000_error() {
  return ConvertError::unsupported("RXN V3000 reaction tables are not supported; this reader accepts V2000");
}

// One count field of the counts line: bytes [from, from + 3), trimmed, unsigned decimal.
Result<std::uint64_t> read_rxn_count(std::string_view line, std::size_t from, std::string_view field) {
  // Fields are found by byte position, not by spaces: in "  2  1" the field at 0 is "  2" and the
  // field at 3 is "  1". The line must reach the end of the field, so a shortened last field
  // counts as missing.
  const std::size_t to = from + 3;
  // True where a cut at this byte does not fall inside a UTF-8 character. Both ends are tested
  // before substr, so a field never holds part of a character.
  const auto boundary = [&](std::size_t at) {
    return at >= line.size() || (static_cast<unsigned char>(line[at]) & 0xC0) != 0x80;
  };
  if (line.size() < to || !boundary(from) || !boundary(to))
    return invalid_molfile_error("RXN counts line is missing " + std::string(field));
  const std::optional<std::uint64_t> value = chem::parse_plus_unsigned(trim(line.substr(from, 3)), UINT64_MAX);
  if (!value) return invalid_molfile_error("RXN counts line has an invalid " + std::string(field));
  return *value;
}

// The index of the line ending the structure that starts at `from`, or nothing.
std::optional<std::size_t> find_molfile_end(const std::vector<std::string_view>& lines, std::size_t from) {
  // Returns the index of the end line itself, so the caller's block includes it. Both spacings of
  // the end mark are accepted, with surrounding white space ignored.
  for (std::size_t i = from; i < lines.size(); ++i) {
    const std::string_view t = trim(lines[i]);
    if (t == "M  END" || t == "M END") return i;
  }
  return std::nullopt;
}

// One side of the reaction. The name goes into messages and node ids, index 0 selects the reactant
// role, and left is the x of a column 500 wide. The count comes from the counts line; molecules is
// empty until read_rxn_side has filled it with that many structures.
struct RxnSide {
  const char* name;
  std::size_t index;
  std::uint64_t count;
  double left;
  std::vector<Molecule> molecules;
};

// Reads the side's structures from line `at` on; `at` ends after the last one.
Status read_rxn_side(const std::vector<std::string_view>& lines, std::size_t& at, RxnSide& side) {
  // Counts from 1 because the number appears in error messages. The position moves forward only,
  // and blank lines are allowed before each $MOL.
  for (std::uint64_t n = 1; n <= side.count; ++n) {
    while (at < lines.size() && trim(lines[at]).empty()) ++at;
    if (at >= lines.size() || trim(lines[at]) != "$MOL")
      return invalid_molfile_error("RXN is missing $MOL before " + std::string(side.name) + " " + std::to_string(n));
    const std::optional<std::size_t> end = find_molfile_end(lines, at + 1);
    if (!end) return rxn_missing_end_error(side.name, n);
    std::uint64_t bytes = 0;
    // The added 1 stands for the line break that splitting removed. Measuring first keeps an
    // oversized block from reaching the molecule reader.
    for (std::size_t i = at + 1; i <= *end; ++i) bytes += lines[i].size() + 1;
    if (bytes > kMaxRxnBlockBytes)
      return ConvertError::limit("RXN " + std::string(side.name) + " " + std::to_string(n) + " exceeds " +
                                 std::to_string(kMaxRxnBlockBytes) + " bytes");
    const std::span<const std::string_view> block(lines.data() + at + 1, *end - at);
    LQ_ASSIGN_OR_RETURN(Molecule molecule, read_molfile_record(block));
    side.molecules.push_back(std::move(molecule));
    at = *end + 1;
  }
  return ok_status();
}

// Gives every node of the list, descendants included, the id "{prefix}-{old id}".
void prefix_node_ids(std::vector<Node>& nodes, const std::string& prefix) {
  // An explicit work list takes the place of recursion, so deep nesting of groups does not use up
  // the call stack. The stored pointers stay valid because only ids change and no list grows or
  // shrinks during the walk.
  std::vector<std::vector<Node>*> work{&nodes};
  while (!work.empty()) {
    std::vector<Node>* list = work.back();
    work.pop_back();
    for (Node& node : *list) {
      std::visit([&](auto& n) { n.id = prefix + "-" + n.id; }, node.v);
      if (auto* group = std::get_if<GroupNode>(&node.v)) work.push_back(&group->nodes);
    }
  }
}

TextNode rxn_text_node(std::string id, double x, double y, std::string text, double size, const char* color,
                       const char* role) {
  TextNode node;
  node.id = std::move(id);
  node.x = x;
  node.y = y;
  // With the middle anchor, x is the centre of the text and not its left edge, so callers pass the
  // centre of a column.
  node.anchor = TextAnchor::Middle;
  TextRun run;
  run.text = std::move(text);
  run.font_family = kRxnFont;
  run.font_size = size;
  run.bold = true;
  run.fill = solid_paint(color);
  node.runs.push_back(std::move(run));
  node.meta.semantic_role = role;
  return node;
}

TextNode rxn_heading_node(std::string_view text, double x) {
  // The id is built from the heading in lower case, "Reactants" giving "rxn-heading-reactants", so
  // each heading on the page needs a different text without spaces.
  std::string id = "rxn-heading-";
  for (char c : text) id += ascii_lower(c);
  return rxn_text_node(std::move(id), x, 45, std::string(text), 18, "#64748b", "chemical:reaction-heading");
}

// Draws each structure of a side on a page of its own and places that page's nodes, scaled,
// in the side's column.
Status place_rxn_side(const RxnSide& side, Page& page) {
  // Splits the 580 units of column height evenly: one structure gets 580, two get 290 each. The
  // side must hold at least one structure, which the range check on the counts ensures.
  const double cell = 580.0 / static_cast<double>(side.molecules.size());
  for (std::size_t i = 0; i < side.molecules.size(); ++i) {
    const std::size_t n = i + 1;
    LQ_ASSIGN_OR_RETURN(Page drawn, render_molecule(side.molecules[i], n, "mol"));
    for (const std::string& warning : drawn.warnings) add_warning_str(page, warning);
    const double by_height = cell / drawn.height;
    const double by_width = 500 / drawn.width;
    // Takes the smaller scale so that the drawing fits both ways. The NaN cases are handled apart
    // because std::min compares with less-than, and with a NaN its result would depend on the
    // argument order.
    const double s = std::isnan(by_height)  ? by_width
                     : std::isnan(by_width) ? by_height
                                            : std::min(by_height, by_width);
    // Centres the scaled drawing in its cell. For the first of two reactants drawn 1000 by 290,
    // the scales are 1 by height and 0.5 by width, so s is 0.5, tx is 20 + 0 and ty is 70 + (290 -
    // 145) / 2 = 142.5.
    const double tx = side.left + (500 - drawn.width * s) / 2;
    const double ty = 70 + static_cast<double>(i) * cell + (cell - drawn.height * s) / 2;
    const std::string id = "rxn-" + std::string(side.name) + "-" + std::to_string(n);
    // Each structure is drawn separately, and the first reactant and first product are both drawn
    // as number 1, so their node ids could coincide on the shared page. The side name and number
    // in the prefix keep them apart.
    prefix_node_ids(drawn.nodes, id);
    GroupNode group;
    group.id = id;
    group.nodes = std::move(drawn.nodes);
    // Scales first and then moves: a drawn point (x, y) lands at (s * x + tx, s * y + ty). The
    // nodes keep their own coordinates inside the group.
    group.transform = {s, 0, 0, s, tx, ty};
    group.meta.semantic_role = side.index == 0 ? "chemical:reactant" : "chemical:product";
    page.nodes.emplace_back(std::move(group));
    // A plus goes between neighbours, so none follows the last structure. With two structures it
    // sits on the border of their cells, at y 70 + 290 = 360, and at the column's centre, x 270
    // for reactants.
    if (n < side.molecules.size())
      page.nodes.emplace_back(rxn_text_node("rxn-plus-" + std::to_string(side.index) + "-" + std::to_string(i),
                                            side.left + 250, 70 + static_cast<double>(n) * cell, "+", 28, "#475569",
                                            "chemical:plus-separator"));
  }
  return ok_status();
}

// The shaft runs from x 615 to 785, in the gap between the reactant column, which ends at 520, and
// the product column, which starts at 880. Its y of 360 is the middle of both columns, 70 + 580 /
// 2, so a change to the layout has to move it too.
PathNode rxn_arrow_node() {
  PathNode arrow;
  arrow.id = "rxn-arrow";
  arrow.d = "M 615 360 L 785 360 M 765 345 L 785 360 L 765 375";
  arrow.stroke.paint = solid_paint("#334155");
  arrow.stroke.width = 4;
  arrow.stroke.line_cap = LineCap::Round;
  arrow.stroke.line_join = LineJoin::Round;
  arrow.meta.semantic_role = "chemical:reaction-arrow";
  return arrow;
}

}  // namespace

// Decides on the first line alone. The form with text after "$RXN " is accepted as well, so such a
// file reaches the converter and gets its specific message about V3000.
bool sniff_rxn(std::span<const std::uint8_t> head) {
  const std::string text = head_text(head);
  std::string_view first;
  bool any = false;
  for_each_line(text, [&](std::string_view line) {
    first = trim(line);
    any = true;
    return false;
  });
  if (!any) return false;
  return first == "$RXN" || (first.size() > 4 && first.starts_with("$RXN "));
}

ConvertResult convert_rxn(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> bytes,
                      read_input_bounded(input_path, std::min(options.max_input_bytes, kMaxRxnInput), "RXN input"));
  return convert_rxn_bytes(bytes, options, sink);
}

// Converts a reaction held in memory into one page. Header, version and counts are checked first,
// then both sides are parsed in full, and only then is the page laid out. It reaches the sink as
// the last step, so a failure in parsing or drawing emits nothing.
ConvertResult convert_rxn_bytes(std::span<const std::uint8_t> bytes, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const std::string_view text, chem::structure_text(bytes, "RXN"));
  LQ_ASSIGN_OR_RETURN(const std::vector<std::string_view> lines, chem::structure_lines(text, "RXN"));
  if (options.max_pages == 0) return ConvertError::limit("RXN needs one output page, but max_pages is 0");
  const std::string_view first = lines.empty() ? std::string_view() : trim(lines[0]);
  const bool v3000_header = first.size() > 4 && first.starts_with("$RXN ");
  // Five lines are the minimum because the name is read from lines[1] and the counts from
  // lines[4]; the indexing below relies on this check.
  if (lines.size() < 5 || (first != "$RXN" && !v3000_header))
    return invalid_molfile_error("RXN header must begin with $RXN and include a counts line");
  if (v3000_header || contains(lines[4], "V3000")) return rxn_v3000_error();

  LQ_ASSIGN_OR_RETURN(const std::uint64_t reactants, read_rxn_count(lines[4], 0, "reactant count"));
  LQ_ASSIGN_OR_RETURN(const std::uint64_t products, read_rxn_count(lines[4], 3, "product count"));
  // The range is written in words: a user message shows no program syntax.
  if (reactants < 1 || reactants > kMaxRxnSide || products < 1 || products > kMaxRxnSide)
    return ConvertError::unsupported("RXN preview supports between 1 and " + std::to_string(kMaxRxnSide) +
                                     " reactants and products; found " + std::to_string(reactants) + " and " +
                                     std::to_string(products));

  RxnSide sides[2] = {{"reactant", 0, reactants, 20, {}}, {"product", 1, products, 880, {}}};
  // The first line after the counts line. Both sides advance this same position, so reactants have
  // to be read before products, as they stand in the file.
  std::size_t at = 5;
  for (RxnSide& side : sides) LQ_TRY(read_rxn_side(lines, at, side));
  std::vector<std::string> reaction_warnings;
  // Looks at what remains after the last product. One line that is not blank is enough, so the
  // warning is added at most once.
  for (std::size_t i = at; i < lines.size(); ++i) {
    if (!trim(lines[i]).empty()) {
      reaction_warnings.emplace_back("RXN reaction-level metadata is omitted");
      break;
    }
  }

  Page page = new_page(1, "rxn", 1400, 720);
  const std::string name = chem::sanitized_name(lines[1], 160);
  page.title = name.empty() ? "Chemical reaction" : name;
  page.description = "V2000 reaction preview: " + std::to_string(reactants) + " reactant(s) to " +
                     std::to_string(products) + " product(s)";
  for (std::string& warning : reaction_warnings) add_warning(page, std::move(warning));
  page.nodes.emplace_back(rxn_heading_node("Reactants", 270));
  page.nodes.emplace_back(rxn_heading_node("Products", 1130));
  for (const RxnSide& side : sides) LQ_TRY(place_rxn_side(side, page));
  page.nodes.emplace_back(rxn_arrow_node());
  // Copied before the page is moved into the sink, since the moved-from page could no longer be
  // relied on to hold them. By now the list also has the warnings from drawing each structure.
  Warnings warnings = page.warnings;
  LQ_TRY(sink.emit_page(std::move(page)));
  return warnings;
}

}  // namespace lq
