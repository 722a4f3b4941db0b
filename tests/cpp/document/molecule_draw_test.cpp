// The structure drawer on molecules no reader of the system hands it: bonds naming atoms
// past the list, coordinates that are not finite, charges and isotopes at the ends of their
// types and labels of multi-byte symbols.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "bio_chem/molecule.hpp"

namespace lq {
namespace {

// Molecules are assembled by hand from atoms and bonds, passed to render_molecule, and the
// resulting page is inspected through its nodes. Nodes are looked up by id, so the tests depend on
// the drawer's id scheme as well as on its geometry. Coordinates are checked against a drawing
// centred at x = 400. The last test expects an error instead of a page.
MoleculeAtom atom(std::string symbol, double x, double y) {
  MoleculeAtom a;
  a.symbol = std::move(symbol);
  a.x = x;
  a.y = y;
  return a;
}

// Page nodes are a variant, and the generic lambda reads the id of whichever kind is held. The ids
// keep page order, so comparing the list also proves that nothing else was drawn.
std::vector<std::string> node_ids(const Page& page) {
  std::vector<std::string> ids;
  for (const Node& node : page.nodes) ids.push_back(std::visit([](const auto& n) { return n.id; }, node.v));
  return ids;
}

// The pointer aims into page.nodes, so it is valid only while the page lives unchanged; null means
// that no node has the id.
const Node* find_node(const Page& page, const std::string& id) {
  for (const Node& node : page.nodes)
    if (std::visit([](const auto& n) { return n.id; }, node.v) == id) return &node;
  return nullptr;
}

TEST(MoleculeDrawTest, BondNamingAnAtomPastTheListIsSkipped) {
  Molecule molecule;
  molecule.atoms = {atom("C", 0, 0), atom("C", 1, 0)};
  // The first two numbers of a bond are zero-based atom indexes. With two atoms only 0 and 1
  // exist, so index 2 is the first one past the end.
  molecule.bonds = {{0, 2, 1, 0}, {5, 0, 2, 0}, {0, 1, 1, 0}};
  const Result<Page> page = render_molecule(molecule, 1, "mol");
  ASSERT_TRUE(page.ok());
  // The surviving bond keeps its input position 2 in its id; skipped bonds do not cause
  // renumbering. The plain carbons get no label nodes.
  EXPECT_EQ(node_ids(*page), (std::vector<std::string>{"molecule-title", "bond-2-0"}));
}

TEST(MoleculeDrawTest, NonFiniteAtomsStayOutOfTheFitAndSitAtTheCentre) {
  Molecule molecule;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  molecule.atoms = {atom("N", 0, 0), atom("N", 10, 0), atom("O", nan, 0), atom("S", 1, inf)};
  molecule.bonds = {{0, 2, 1, 0}};
  const Result<Page> page = render_molecule(molecule, 1, "mol2");
  ASSERT_TRUE(page.ok());
  // The two finite atoms span 10 units: scale 65, so they stand at 75 and 725.
  const auto& first = std::get<TextNode>(find_node(*page, "atom-label-1")->v);
  const auto& second = std::get<TextNode>(find_node(*page, "atom-label-2")->v);
  EXPECT_DOUBLE_EQ(first.x, 75);
  EXPECT_DOUBLE_EQ(second.x, 725);
  for (const char* id : {"atom-label-3", "atom-label-4"}) {
    const auto& label = std::get<TextNode>(find_node(*page, id)->v);
    EXPECT_DOUBLE_EQ(label.x, 400) << id;
    EXPECT_DOUBLE_EQ(label.y, 325) << id;
  }
  // The bond still runs to the atom without a position, ending at the centre. Its y is 320 while
  // the labels stand at 325, as label text is placed 5 below its atom.
  const auto& bond = std::get<PathNode>(find_node(*page, "bond-0-0")->v);
  EXPECT_EQ(bond.d, "M 75.00 320.00 L 400.00 320.00");
}

TEST(MoleculeDrawTest, LabelsAtTheEndsOfChargeAndIsotopeAndOfWideSymbols) {
  struct Case {
    std::string symbol;
    std::int8_t charge;
    std::optional<std::uint16_t> isotope;
    std::string label;
    std::string background;
  };
  // The backgrounds are 9.5 per character plus 6 wide, centred on 400: "C128-" has 5 characters,
  // so 5 * 9.5 + 6 = 53.5, starting at 400 - 26.75 = 373.25. The magnitude of charge -128 does not
  // fit in int8_t, so the label needs a wider type.
  const std::vector<Case> cases = {
      {"C", -128, std::nullopt, "C128-", "M 373.25 307.00 h 53.50 v 22 h -53.50 Z"},
      {"C", 127, 65535, "65535C127+", "M 349.50 307.00 h 101.00 v 22 h -101.00 Z"},
      // Two characters of two bytes each: the width counts characters, not bytes.
      {"\xCE\xB1\xCE\xB2", 0, std::nullopt, "\xCE\xB1\xCE\xB2", "M 387.50 307.00 h 25.00 v 22 h -25.00 Z"},
  };
  for (const Case& c : cases) {
    Molecule molecule;
    // A lone atom has no extent to scale by, and is drawn at the centre wherever it lies.
    molecule.atoms = {atom(c.symbol, 3, 3)};
    molecule.atoms[0].charge = c.charge;
    molecule.atoms[0].isotope = c.isotope;
    const Result<Page> page = render_molecule(molecule, 1, "mol");
    ASSERT_TRUE(page.ok());
    const auto& label = std::get<TextNode>(find_node(*page, "atom-label-1")->v);
    EXPECT_EQ(label.runs.at(0).text, c.label);
    EXPECT_EQ(std::get<PathNode>(find_node(*page, "atom-background-1")->v).d, c.background) << c.label;
  }
}

TEST(MoleculeDrawTest, OversizedEstimateIsRefusedBeforeDrawing) {
  Molecule molecule;
  // Each labelled atom counts as two nodes, label and background, and the title adds one: 2 *
  // 150000 + 1 = 300001.
  molecule.atoms.assign(150000, atom("N", 0, 0));
  const Result<Page> page = render_molecule(molecule, 4, "sdf");
  ASSERT_FALSE(page.ok());
  EXPECT_EQ(page.error().message, "MOL/SDF record expands to 300001 SVG nodes; maximum is 150000");
}

}  // namespace
}  // namespace lq
