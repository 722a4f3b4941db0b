// The page sink of the structure converters' fuzz targets: every page must be a structure
// page of the drawer's size (or the reaction page), within the drawer's node limit, and must
// serialise to well-formed SVG.
#pragma once

#include <utility>

#include "bio_chem/molecule.hpp"
#include "fuzz_support.hpp"

namespace lq::fuzz {

class StructurePageSink final : public PageSink {
 public:
  Status emit_page(Page page) override {
    const bool structure = page.width == 800 && page.height == 600 && page.nodes.size() <= kMoleculeMaxNodes;
    const bool reaction = page.width == 1400 && page.height == 720 && page.nodes.size() <= 9;
    check(structure || reaction);
    check(!page.nodes.empty());
    return writer_.emit_page(std::move(page));
  }

 private:
  WritingSink writer_;
};

// Small page and input budgets, so that a fuzz input exercises the limits quickly.
inline ConvertOptions structure_fuzz_options() {
  ConvertOptions options;
  options.max_pages = 16;
  return options;
}

}  // namespace lq::fuzz
