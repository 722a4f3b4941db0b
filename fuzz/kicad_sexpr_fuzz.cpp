// Runs the KiCad S-expression reader over arbitrary bytes, walks the tree through its
// accessors, and converts the text as a KiCad board and as a KiCad schematic: every input ends in a tree or an
// error, and in one page or an error.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "electronics/kicad/kicad_pcb.hpp"
#include "electronics/kicad/kicad_sexpr.hpp"
#include "electronics/kicad_sch_modern/kicad_sch_reader.hpp"
#include "fuzz_support.hpp"

namespace {

void walk(const lq::SexprTree& tree) {
  for (lq::SexprIndex i = 0; i < tree.nodes.size(); ++i) {
    (void)lq::sexpr_atom_text(tree, i);
    (void)lq::sexpr_head_text(tree, i);
    (void)lq::sexpr_arg_number(tree, i, 0);
    (void)lq::sexpr_has_hide(tree, i);
    (void)lq::kicad_is_filled(tree, i);
    (void)lq::kicad_polygon_points(tree, i);
    lq::fuzz::check(tree.nodes[i].first_child == lq::kSexprNone || tree.nodes[i].first_child > i);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto tree = lq::parse_kicad_sexpr(text); tree.ok()) walk(*tree);
  lq::fuzz::WritingSink sink;
  auto result = lq::convert_kicad_pcb_text(text, sink);
  lq::fuzz::check(result.ok() ? sink.pages == 1 : sink.pages == 0);
  lq::fuzz::WritingSink schematic_sink;
  auto schematic = lq::convert_kicad_sch_text(text, schematic_sink);
  lq::fuzz::check(schematic.ok() ? schematic_sink.pages == 1 : schematic_sink.pages == 0);
  return 0;
}
