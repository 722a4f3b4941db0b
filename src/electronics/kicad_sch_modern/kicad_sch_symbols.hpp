// Symbols of KiCad 6+ schematics drawn from the schematic's own library (lib_symbols): the
// graphics and pins of the unit in use and of the shared unit 0 (body style 1), in library
// coordinates (y up) placed by the instance's position, rotation and mirroring, and the
// instance's property texts at their own positions, hidden ones left out. Everything is
// bounded by the reader's entry cap: at most kSchSymbolMaxShapes shapes per conversion.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "electronics/kicad/kicad_sexpr.hpp"
#include "electronics/schematic_scene.hpp"

namespace lq::kicad_sch {

inline constexpr std::size_t kSchSymbolMaxShapes = 2000000;

struct SymbolShape {
  std::vector<std::pair<double, double>> points;  // sheet coordinates, y down
  bool closed = false;
  bool filled = false;
};

// A property or library text at its placed position, 1.27 units high.
using SymbolText = SchematicLabel;

struct DrawnSymbol {
  std::vector<SymbolShape> shapes;
  std::vector<SymbolText> texts;
};

// The library symbols by name ("Device:R"), from the lib_symbols list of the root.
std::unordered_map<std::string, SexprIndex> read_lib_symbols(const SexprTree& tree, SexprIndex root);

// Draws one instance from its library symbol; `shape_budget` counts down the shapes of the
// conversion (false once it is spent).
bool draw_symbol_instance(const SexprTree& tree, SexprIndex instance, SexprIndex library_symbol, DrawnSymbol& out,
                          std::size_t& shape_budget);

// The instance's property texts that are not hidden, at their own positions.
void symbol_property_texts(const SexprTree& tree, SexprIndex instance, std::vector<SymbolText>& out);

}  // namespace lq::kicad_sch
