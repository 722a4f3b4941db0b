// Runs the keyword-deck readers (Abaqus, LS-DYNA, ANSYS CDB) over arbitrary bytes, as they
// are and behind a small valid mesh header of each format, so that block structure, record
// shapes and instance placement are reached. Every input ends in one page or an error.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.hpp"
#include "simulation/abaqus_deck.hpp"
#include "simulation/cdb_mesh.hpp"
#include "simulation/lsdyna_deck.hpp"

namespace {

void draw(lq::Result<lq::Mesh> mesh) {
  if (!mesh) return;
  lq::fuzz::WritingSink sink;
  auto result = lq::render_mesh(std::move(*mesh), sink);
  lq::fuzz::check(!result.ok() || sink.pages == 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  draw(lq::parse_abaqus_deck(text));
  draw(
      lq::parse_abaqus_deck("*PART, NAME=P\n*NODE\n1, 0, 0\n2, 1, 0\n3, 1, 1, 2\n*ELEMENT, TYPE=S3\n1, 1, 2, 3\n"
                            "*END PART\n*ASSEMBLY, NAME=A\n*INSTANCE, NAME=I, PART=P\n" +
                            text));
  draw(lq::parse_lsdyna_deck(text));
  draw(lq::parse_lsdyna_deck("*NODE\n1 0 0 0\n2 1 0 0\n3 1 1 1\n4 0 1 0\n" + text));
  draw(lq::parse_cdb_mesh(text));
  draw(lq::parse_cdb_mesh("N,1,0,0,0\nN,2,1,0,0\nN,3,1,1,0\n" + text));
  return 0;
}
