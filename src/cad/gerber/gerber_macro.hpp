// Aperture macros of Gerber layers: the AM definition (variables, arithmetic and the
// standard primitives: circle, vector, centre and lower-left lines, outline, polygon, moire,
// thermal) and
// its evaluation for the parameters of an AD that names it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cad/gerber/gerber_model.hpp"
#include "core/error.hpp"

namespace lq {

inline constexpr std::size_t kGerberMaxMacroBlocks = 10000;
inline constexpr std::size_t kGerberMaxExpressionDepth = 64;
inline constexpr std::uint64_t kGerberMaxMacroShapes = 1000000;
// The code recorded for a primitive whose code is no primitive's number at all.
inline constexpr int kUnknownGerberPrimitive = -1000000;

struct GerberMacro {
  std::vector<std::string> blocks;  // the statements after the name, as written
};

// Evaluates the macro for the AD parameters (in file units; `unit` converts lengths to
// millimetres). `shape_budget` counts the shapes of all macro apertures of one layer;
// primitive codes that are not drawn are added once each to `skipped_codes` (at most 64); a
// code beyond any primitive's number (or not a number at all) is added as
// kUnknownGerberPrimitive.
Result<GerberMacroAperture> evaluate_gerber_macro(const GerberMacro& macro, const std::vector<double>& parameters,
                                                  double unit, std::uint64_t& shape_budget,
                                                  std::vector<int>& skipped_codes);

// An arithmetic expression of a macro over its variables ($1 ...): + - x X / and
// parentheses; nothing when it does not read.
Result<std::optional<double>> evaluate_macro_expression(std::string_view text, const std::vector<double>& variables);

}  // namespace lq
