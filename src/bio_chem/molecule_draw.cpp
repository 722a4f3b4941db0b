// The structure drawer: fits a molecule's atoms into a 650 x 440 point box centred on
// (400, 320) of an 800 x 600 page, draws its bonds (order lines, wedges, hashes) and then a
// label with a white background for every atom that is not plain carbon, so labels cover
// bond ends.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "base/text_numbers.hpp"
#include "base/text_utf8.hpp"
#include "bio_chem/molecule.hpp"

namespace lq {
namespace {

// Stroked bond lines and filled wedges share this colour, so a wedge matches the lines that meet
// it.
constexpr char kBondColor[] = "#263238";
constexpr char kLabelFont[] = "Arial, sans-serif";

// Mostly a position on the page, but draw_bond also uses it for the unit normal of a bond, which
// is a direction and must not be passed through Placement.
struct PlacedPoint {
  double x = 0;
  double y = 0;
};

// Path numbers of this drawer: exactly two decimals, never trimmed.
void put_draw_number(std::string& out, double value) {
  append_fixed_number(out, value, FixedForm{2, false, NegativeZero::kDrop, NonFiniteText::kZero});
}

// Writes one path command, such as "M 400.00 320.00". It leaves no trailing space, so callers put
// the separator between commands themselves.
void put_point(std::string& out, char op, PlacedPoint p) {
  out += op;
  out += ' ';
  put_draw_number(out, p.x);
  out += ' ';
  put_draw_number(out, p.y);
}

// A plain carbon is drawn by its bonds; one without any bond gets its label, so that no
// atom is left out of the drawing.
bool atom_is_labelled(const MoleculeAtom& atom, bool bonded) {
  return atom.symbol != "C" || atom.charge != 0 || atom.isotope.has_value() || !bonded;
}

// Whether each atom is an end of some bond.
std::vector<char> bonded_atoms(const Molecule& molecule) {
  std::vector<char> bonded(molecule.atoms.size(), 0);
  for (const MoleculeBond& bond : molecule.bonds) {
    // Bond ends are positions in the atom list. One past its end is ignored here, in step with
    // render_molecule, which does not draw such a bond.
    if (bond.from < bonded.size()) bonded[bond.from] = 1;
    if (bond.to < bonded.size()) bonded[bond.to] = 1;
  }
  return bonded;
}

// Clamps at the top of the range instead of wrapping, so a huge estimate cannot turn into a small
// one and slip under the node limit.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

// Counts nodes before any are built, so that an oversized record is refused early. It starts with
// one per atom plus one for the title, then adds one per labelled atom (a label needs a background
// and a text) and the order lines of each bond. For C, C, O with two single bonds that gives 3 + 1
// + 1 + 2 = 7, while 5 nodes are drawn. Stereo is not looked at: a hashed single bond counts as 1
// but draws 6, which is why render_molecule also checks the real size as it goes.
std::uint64_t molecule_node_estimate(const Molecule& molecule) {
  std::uint64_t estimate = saturating_add(molecule.atoms.size(), 1);
  const std::vector<char> bonded = bonded_atoms(molecule);
  for (std::size_t a = 0; a < molecule.atoms.size(); ++a)
    if (atom_is_labelled(molecule.atoms[a], bonded[a] != 0)) estimate = saturating_add(estimate, 1);
  for (const MoleculeBond& bond : molecule.bonds) {
    const std::uint64_t lines = bond.order == 2 || bond.order == 4 ? 2 : bond.order == 3 ? 3 : 1;
    estimate = saturating_add(estimate, lines);
  }
  return estimate;
}

// Symbols are compared exactly, so this relies on the reader having put elements in their usual
// case: "Cl" is green, while "CL" would fall through to the default. The returned pointer is to a
// string literal and stays valid.
const char* element_label_color(std::string_view symbol) {
  if (symbol == "N") return "#2455c3";
  if (symbol == "O") return "#d62728";
  if (symbol == "F" || symbol == "Cl") return "#198c38";
  if (symbol == "Br") return "#8b4513";
  if (symbol == "I") return "#6f42c1";
  if (symbol == "S") return "#b8860b";
  if (symbol == "P") return "#e67e22";
  if (symbol == "*" || symbol == "A" || symbol == "L" || symbol == "Q" || symbol == "R#" || symbol == "LP")
    return "#475569";
  return "#202124";
}

// Builds isotope, symbol, charge in that order, with a magnitude of 1 left out: carbon with
// isotope 13 and charge 1 gives "13C+", oxygen with charge -2 gives "O2-".
std::string atom_label_text(const MoleculeAtom& atom) {
  std::string label;
  if (atom.isotope) label += std::to_string(*atom.isotope);
  label += atom.symbol;
  if (atom.charge != 0) {
    const int magnitude = std::abs(static_cast<int>(atom.charge));
    if (magnitude >= 2) label += std::to_string(magnitude);
    label += atom.charge > 0 ? '+' : '-';
  }
  return label;
}

// Steps by decoded character rather than by byte, so a multi-byte character widens a label's
// background once.
std::size_t scalar_count(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); i += decode_utf8_at(text, i).length) ++count;
  return count;
}

// Used for the title and the atom labels alike, so a change of font or weight here shows in both.
TextRun label_run(std::string text, double size, const char* color) {
  TextRun run;
  run.text = std::move(text);
  run.font_family = kLabelFont;
  run.font_size = size;
  run.bold = true;
  run.fill = solid_paint(color);
  return run;
}

Stroke bond_stroke(bool dashed) {
  Stroke stroke;
  stroke.paint = solid_paint(kBondColor);
  stroke.width = 2.2;
  stroke.line_cap = LineCap::Round;
  stroke.line_join = LineJoin::Miter;
  if (dashed) stroke.dash_array = {4, 3};
  return stroke;
}

// The caller's role tells plain bond lines from the strokes of a hashed bond, which are built here
// too.
PathNode line_node(std::string id, PlacedPoint a, PlacedPoint b, bool dashed, const char* role) {
  PathNode path;
  path.id = std::move(id);
  put_point(path.d, 'M', a);
  path.d += ' ';
  put_point(path.d, 'L', b);
  path.stroke = bond_stroke(dashed);
  path.meta.semantic_role = role;
  return path;
}

// The fitted placement of the file's coordinates on the page.
struct Placement {
  double scale = 1;
  double cx = 0;
  double cy = 0;
  // The y term is subtracted because page y grows downwards while the structure's y grows upwards.
  // With scale 100 and centre (0, 0), an atom at (1, 1) lands at (500, 220).
  PlacedPoint place(const MoleculeAtom& atom) const {
    return {(atom.x - cx) * scale + 400, 320 - (atom.y - cy) * scale};
  }
};

// Atoms with a coordinate that is not finite (only the MOL2 reader lets one through) take no
// part in the fit and are placed at the centre, so one bad value cannot collapse the drawing.
Placement fit_atoms(const Molecule& molecule) {
  double xmin = INFINITY, xmax = -INFINITY, ymin = INFINITY, ymax = -INFINITY;
  for (const MoleculeAtom& atom : molecule.atoms) {
    if (!std::isfinite(atom.x) || !std::isfinite(atom.y)) continue;
    xmin = std::min(xmin, atom.x);
    xmax = std::max(xmax, atom.x);
    ymin = std::min(ymin, atom.y);
    ymax = std::max(ymax, atom.y);
  }
  Placement placement;
  // With no usable atom xmin is still +infinity and xmax -infinity, so the test fails and the
  // default placement is returned before the bounds reach any arithmetic.
  if (!(xmin <= xmax)) return placement;
  // The floor keeps the divisions below defined when all atoms share an x or a y, as in a vertical
  // chain or a single atom.
  const double w = std::max(xmax - xmin, 0.01);
  const double h = std::max(ymax - ymin, 0.01);
  // The tighter axis sets the one scale, so proportions are kept. A 5 x 2 structure gives min(130,
  // 220, 320) = 130. A lone atom gives 65000 and 44000, and the cap of 320 applies, which also
  // stops a very short bond from filling the page.
  placement.scale = std::min({650 / w, 440 / h, 320.0});
  placement.cx = (xmin + xmax) / 2;
  placement.cy = (ymin + ymax) / 2;
  return placement;
}

PlacedPoint offset_point(PlacedPoint p, PlacedPoint n, double o) { return {p.x + o * n.x, p.y + o * n.y}; }

// Appends the shapes of one bond between two page points. A wedge or hash replaces the order lines
// altogether, so the stereo codes 1 and 6 are tested before the order. Direction matters for both:
// the narrow end is at p1, the bond's first atom.
void draw_bond(std::vector<Node>& nodes, std::size_t i, const MoleculeBond& bond, PlacedPoint p1, PlacedPoint p2) {
  const double dx = p2.x - p1.x, dy = p2.y - p1.y;
  const double length = std::hypot(dx, dy);
  // Written as a negated >= so that a NaN length is rejected too. Without this, atoms placed on
  // the same point would divide by zero in the normal below.
  if (!(length >= 0.00001)) return;
  // Unit vector at right angles to the bond, so offsets along it are in page points whatever the
  // bond length. A bond from (0, 0) to (10, 0) has the normal (0, 1).
  const PlacedPoint n{-dy / length, dx / length};
  const std::string prefix = "bond-" + std::to_string(i) + "-";
  if (bond.stereo == 1) {
    PathNode wedge;
    wedge.id = prefix + "wedge";
    put_point(wedge.d, 'M', p1);
    wedge.d += ' ';
    put_point(wedge.d, 'L', offset_point(p2, n, 6));
    wedge.d += ' ';
    put_point(wedge.d, 'L', offset_point(p2, n, -6));
    wedge.d += " Z";
    wedge.fill = solid_paint(kBondColor);
    wedge.stroke = no_stroke();
    wedge.meta.semantic_role = "chemical:stereo-bond";
    nodes.emplace_back(std::move(wedge));
    return;
  }
  if (bond.stereo == 6) {
    // Six strokes across the bond at sevenths of its length, so none sits on an atom. Their
    // half-width grows with t, from about 1.31 at k = 1 to about 4.39 at k = 6.
    for (int k = 1; k <= 6; ++k) {
      const double t = k / 7.0;
      const PlacedPoint c{p1.x + t * dx, p1.y + t * dy};
      const double a = 0.7 + 4.3 * t;
      nodes.emplace_back(line_node(prefix + "hash-" + std::to_string(k), offset_point(c, n, -a), offset_point(c, n, a),
                                   false, "chemical:stereo-bond"));
    }
    return;
  }
  // The offset is also the end of the node id, so the offsets used for one bond must differ. A
  // triple bond 0 yields "bond-0-0", "bond-0--3" and "bond-0-3".
  const auto line = [&](int offset, bool dashed) {
    nodes.emplace_back(line_node(prefix + std::to_string(offset), offset_point(p1, n, offset),
                                 offset_point(p2, n, offset), dashed, "chemical:bond"));
  };
  if (bond.order == 3) {
    line(0, false);
    line(-3, false);
    line(3, false);
  } else if (bond.order == 2 || bond.order == 4) {
    line(0, false);
    // Order 4 differs from a double bond just in its second line, which is dashed.
    line(3, bond.order == 4);
  } else {
    // Orders from 5 up and stereo code 4 become one dashed line. The notices added by
    // add_finishing_notices describe this drawing, so the two must change together.
    line(0, bond.order >= 5 || bond.stereo == 4);
  }
}

void draw_atom_label(std::vector<Node>& nodes, std::size_t j, const MoleculeAtom& atom, PlacedPoint p) {
  std::string label = atom_label_text(atom);
  // Width is estimated at 9.5 points per character with a floor of 15. "Cl" gives 19 and so a
  // 25-point box with the margin of 3 on both sides; "N" gives 9.5, raised to 15, and a 21-point
  // box.
  const double w = std::max(9.5 * static_cast<double>(scalar_count(label)), 15.0);
  PathNode background;
  background.id = "atom-background-" + std::to_string(j);
  background.d = "M ";
  // The outline starts at the top left and uses relative moves, so the box runs from 13 above the
  // atom to 9 below it, around a baseline 5 below the atom.
  put_draw_number(background.d, p.x - w / 2 - 3);
  background.d += ' ';
  put_draw_number(background.d, p.y - 13);
  background.d += " h ";
  put_draw_number(background.d, w + 6);
  background.d += " v 22 h ";
  put_draw_number(background.d, -(w + 6));
  background.d += " Z";
  background.fill = solid_paint("#ffffff");
  background.stroke = no_stroke();
  nodes.emplace_back(std::move(background));

  TextNode text;
  text.id = "atom-label-" + std::to_string(j);
  text.x = p.x;
  text.y = p.y + 5;
  text.anchor = TextAnchor::Middle;
  text.meta.semantic_role = "chemical:atom";
  text.meta.alt_text = atom.symbol;
  const char* color = element_label_color(atom.symbol);
  text.runs.push_back(label_run(std::move(label), 16, color));
  nodes.emplace_back(std::move(text));
}

ConvertError running_limit_error() {
  return ConvertError::limit("MOL/SDF rendered page exceeds " + std::to_string(kMoleculeMaxNodes) + " nodes");
}

}  // namespace

Result<Page> render_molecule(const Molecule& molecule, std::uint64_t page_number, std::string_view source_format) {
  Page page = new_page(page_number, source_format, 800, 600);
  page.title = molecule.name.empty() ? "Molecule " + std::to_string(page_number) : molecule.name;
  page.description = "Chemical structure preview with " + std::to_string(molecule.atoms.size()) + " atoms and " +
                     std::to_string(molecule.bonds.size()) + " bonds";
  for (const std::string& warning : molecule.warnings) add_warning_str(page, warning);
  if (molecule.atoms.empty()) add_warning_str(page, "MOL/SDF record has no atoms; rendered as an empty structure page");

  const std::uint64_t estimate = molecule_node_estimate(molecule);
  // Tested before the reserve below, so the limit also bounds that allocation.
  if (estimate > kMoleculeMaxNodes)
    return ConvertError::limit("MOL/SDF record expands to " + std::to_string(estimate) + " SVG nodes; maximum is " +
                               std::to_string(kMoleculeMaxNodes));
  page.nodes.reserve(static_cast<std::size_t>(estimate));

  // Every page carries its title node, the empty structure too: a page without any node
  // would leave the viewer a blank sheet with nothing naming the record.
  TextNode title;
  title.id = "molecule-title";
  title.x = 28;
  title.y = 32;
  title.meta.semantic_role = "chemical:title";
  title.runs.push_back(label_run(page.title, 16, "#334155"));
  page.nodes.emplace_back(std::move(title));
  if (molecule.atoms.empty()) return page;

  const Placement placement = fit_atoms(molecule);
  std::vector<PlacedPoint> placed;
  placed.reserve(molecule.atoms.size());
  for (const MoleculeAtom& atom : molecule.atoms) {
    const PlacedPoint p = placement.place(atom);
    // Both coordinates are replaced when one is not finite, so the atom goes to the centre whole
    // and no NaN reaches a path.
    placed.push_back(std::isfinite(p.x) && std::isfinite(p.y) ? p : PlacedPoint{400, 320});
  }

  for (std::size_t i = 0; i < molecule.bonds.size(); ++i) {
    const MoleculeBond& bond = molecule.bonds[i];
    // Skipping keeps i tied to the bond's place in the list, so ids of later bonds do not shift.
    if (bond.from >= placed.size() || bond.to >= placed.size()) continue;
    draw_bond(page.nodes, i, bond, placed[bond.from], placed[bond.to]);
    // Checked after each bond because hashes can outgrow the estimate; one bond adds at most six
    // nodes, so the overshoot stays small.
    if (page.nodes.size() > kMoleculeMaxNodes) return running_limit_error();
  }
  // Labels come after all the bonds since later nodes cover earlier ones. Their ids count atoms
  // from 1, while bond ids count from 0.
  const std::vector<char> bonded = bonded_atoms(molecule);
  for (std::size_t a = 0; a < molecule.atoms.size(); ++a) {
    if (atom_is_labelled(molecule.atoms[a], bonded[a] != 0))
      draw_atom_label(page.nodes, a + 1, molecule.atoms[a], placed[a]);
    if (page.nodes.size() > kMoleculeMaxNodes) return running_limit_error();
  }
  return page;
}

}  // namespace lq
