// The shaded-mesh renderer: one polygon mesh, given as OBJ text or built in memory, drawn as
// one isometric, flat-shaded page painted back to front over a dark panel, with polylines and
// then points (round dots, from point primitives) on top. Every mesh reader of this family
// hands its mesh here (OFF, glTF, COLLADA and X3D built in memory, the others as OBJ text);
// the CAD front door hands `.obj` files here directly.
//
// The renderer reads only "v", "f" and "l" statements. A vertex with a coordinate that is
// not finite or lies outside ±1e12 keeps its place in the vertex list (so later indices
// still name the vertices they meant) but is never drawn: faces through it are dropped,
// polylines pass over it, and it takes no part in the page bounds. The page scale is at
// most 10000 and has no lower floor, so the larger page side never exceeds 1200 points.
//
// On success exactly one page was emitted and the renderer's warnings are returned (in the
// order raised); no page is emitted when reading fails. Errors of the sink pass unchanged.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "core/converter.hpp"

namespace lq {

// Faces drawn: a mesh of more (up to four million read) is drawn as an even sample of this many.
inline constexpr std::uint64_t kObjFaceLimit = 200000;

// The source axis that points up. The view is drawn with Z up; a model stored with Y or X up
// is turned (a rotation, so windings and shades keep their sense) as its vertices are read:
// Y up maps (x, y, z) to (x, -z, y), X up maps it to (-z, y, x).
enum class UpAxis { kX, kY, kZ };

// "Y is drawn as the up axis" and so on: the sentence a page carries about its up axis.
std::string up_axis_sentence(UpAxis up);

// OBJ text held in memory (every reader of this family). With an up axis the vertices are
// turned to it and the page description names it; without one the text is drawn Z-up and
// the description stays empty. `model` names the format converted ("OBJ", "STL", "glTF")
// in the notices about the model ("STL model has zero or invalid bounding volume").
ConvertResult render_obj_mesh(std::string_view text, const ConvertOptions& options, PageSink& sink,
                              std::string_view model, std::optional<UpAxis> up = std::nullopt);
// An open `.obj` file, read line by line and closed when the call ends.
ConvertResult render_obj_mesh(InputFile file, const ConvertOptions& options, PageSink& sink, std::string_view model,
                              std::optional<UpAxis> up = std::nullopt);

// A polygon mesh a reader builds in memory: vertices (turned from the mesh's up axis to Z up as
// they are added), faces and polylines as 0-based vertex indices. render_model_mesh draws it
// exactly as render_obj_mesh draws the OBJ text of the same vertices, faces and polylines
// ("v x y z" in the shortest decimals that read back the same, "f" and "l" with 1-based
// indices), without writing or reading that text. Readers that once wrote that text bounded
// its length; `text_exceeds` answers from the length it would have, so that each bound
// refuses exactly the meshes it refused.
class ModelMesh {
 public:
  explicit ModelMesh(std::optional<UpAxis> up = std::nullopt);
  ~ModelMesh();
  ModelMesh(ModelMesh&&) noexcept;
  ModelMesh& operator=(ModelMesh&&) noexcept;

  void add_vertex(double x, double y, double z);
  // The vertex `index` (already added) written once more as a vertex line of its own: the
  // text grows by that line, the mesh does not (faces name the vertex it repeats).
  void repeat_vertex(std::uint64_t index);
  // A face of three or more corners and a polyline of two or more (fewer are dropped, as the
  // OBJ reader drops them); each returns the length of its OBJ line.
  std::uint64_t add_face(std::span<const std::uint64_t> corners);
  // A face whose OBJ line named other vertices than its corners (a reader that wrote a vertex
  // line for each corner and now shares the vertices of repeated lines): `written`, 0-based.
  std::uint64_t add_face(std::span<const std::uint64_t> corners, std::span<const std::uint64_t> written);
  std::uint64_t add_polyline(std::span<const std::uint64_t> corners);
  // A point drawn as a round dot of the size of a point-cloud marker, above the polylines;
  // returns the length of its OBJ line ("p" and the 1-based index).
  std::uint64_t add_point(std::uint64_t index);

  std::uint64_t vertex_count() const;
  // The length of the OBJ line of vertex `index` ("v x y z" and its line feed).
  std::uint64_t vertex_line_bytes(std::uint64_t index) const;
  // The length of the OBJ text of everything added so far, and whether it exceeds `limit`
  // (answered from a cheap upper bound unless that bound passes the limit).
  std::uint64_t text_bytes();
  bool text_exceeds(std::uint64_t limit);

  struct Data;
  Data& data();

 private:
  std::unique_ptr<Data> data_;
};

// A mesh built by a reader, drawn as render_obj_mesh draws its OBJ text: the page description
// names the mesh's up axis when it has one.
ConvertResult render_model_mesh(ModelMesh mesh, PageSink& sink, std::string_view model);

// Triangles given by their corners (the STL reader), drawn as the OBJ text of the same
// triangles would be, without writing that text; at most kObjFaceLimit of them.
using MeshTriangle = std::array<std::array<double, 3>, 3>;
ConvertResult render_triangle_mesh(std::span<const MeshTriangle> triangles, PageSink& sink, std::string_view model,
                                   std::optional<UpAxis> up);

// Lines of the OBJ intermediate that the readers write. Coordinates in the shortest decimal
// form that reads back the same (no exponent); indices are 1-based.
void append_obj_vertex(std::string& out, double x, double y, double z);
void append_obj_index(std::string& out, std::uint64_t one_based);

// A number of the path data of every mesh page: three decimals, always written ("600.000"),
// negative zero as "0.000".
void append_mesh_path_number(std::string& out, double value);

}  // namespace lq
