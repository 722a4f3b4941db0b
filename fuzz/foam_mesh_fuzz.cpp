// Runs the polyMesh file readers over arbitrary bytes: the header check and, behind a valid
// header of each class, the points, faces, owner, neighbour and boundary list readers,
// sharing one token counter as the files of a case do. Every input must end in a list or an error.
#include <cstddef>
#include <cstdint>
#include <string>

#include "simulation/foam_lexer.hpp"

namespace {

std::string header(const char* cls) { return std::string("FoamFile { format ascii; class ") + cls + "; }\n"; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::uint64_t tokens = 0;
  (void)lq::read_foamfile_header(text, "vectorField", tokens);
  const std::string points = header("vectorField") + text;
  if (auto lexer = lq::read_foamfile_header(points, "vectorField", tokens)) (void)lq::read_foam_points(*lexer);
  const std::string faces = header("faceList") + text;
  if (auto lexer = lq::read_foamfile_header(faces, "faceList", tokens)) (void)lq::read_foam_faces(*lexer);
  const std::string labels = header("labelList") + text;
  if (auto lexer = lq::read_foamfile_header(labels, "labelList", tokens)) (void)lq::read_foam_labels(*lexer, "owner");
  if (auto lexer = lq::read_foamfile_header(labels, "labelList", tokens)) (void)lq::read_foam_neighbours(*lexer);
  const std::string boundary = header("polyBoundaryMesh") + text;
  if (auto lexer = lq::read_foamfile_header(boundary, "polyBoundaryMesh", tokens)) {
    (void)lq::read_foam_boundary(*lexer);
  }
  return 0;
}
