// The in-memory mesh the model readers build: drawn as the OBJ text of the same vertices,
// faces and polylines is drawn, and the length that text would have, which the readers' size
// bounds are set on.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "../capture_sink.hpp"
#include "core/options.hpp"
#include "core/writer/page_writer.hpp"
#include "models/mesh/mesh_render.hpp"

namespace lq {
namespace {

// A double from raw bits: every exponent, subnormals, zeros of both signs, and the
// non-finite values among them.
double raw_double(std::mt19937_64& random) {
  const std::uint64_t bits = random();
  double value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Coordinates of every kind a reader may hand over: raw bits, small decimals, integers,
// negative zero, infinities and NaN.
double any_coordinate(std::mt19937_64& random) {
  switch (random() % 6) {
    case 0: return raw_double(random);
    case 1: return static_cast<double>(static_cast<std::int64_t>(random() % 2001) - 1000) / 8;
    case 2: return std::ldexp(static_cast<double>(random() % 1000000), static_cast<int>(random() % 120) - 100);
    case 3: return -0.0;
    case 4: return std::numeric_limits<double>::infinity() * (random() % 2 ? 1 : -1);
    default: return static_cast<double>(random() % 3 == 0 ? std::nan("") : 1e12);
  }
}

struct BuiltMesh {
  std::string obj;  // the OBJ text of the mesh, as the readers once wrote it
  ModelMesh mesh;
};

// Vertices, vertex lines written again, faces and polylines in random order. A face names
// the vertex lines of the text (a repeated line among them), the mesh the vertices they hold.
BuiltMesh random_mesh(std::mt19937_64& random, std::optional<UpAxis> up) {
  BuiltMesh out{{}, ModelMesh(up)};
  std::vector<std::array<double, 3>> given;
  std::vector<std::uint64_t> vertex_of_line;
  const std::size_t vertices = 3 + random() % 40;
  for (std::size_t i = 0; i < vertices; ++i) {
    given.push_back({any_coordinate(random), any_coordinate(random), any_coordinate(random)});
    append_obj_vertex(out.obj, given.back()[0], given.back()[1], given.back()[2]);
    out.mesh.add_vertex(given.back()[0], given.back()[1], given.back()[2]);
    vertex_of_line.push_back(i);
  }
  for (std::size_t k = 0; k < 60; ++k) {
    const std::uint64_t kind = random() % 4;
    if (kind == 0) {
      const std::uint64_t v = random() % vertices;
      append_obj_vertex(out.obj, given[v][0], given[v][1], given[v][2]);
      out.mesh.repeat_vertex(v);
      vertex_of_line.push_back(v);
      continue;
    }
    const bool face = kind != 1;
    std::vector<std::uint64_t> lines(face ? 3 + random() % 4 : 2), corners;
    for (std::uint64_t& line : lines) {
      line = random() % (face ? vertex_of_line.size() : vertices);
      corners.push_back(vertex_of_line[line]);
    }
    const std::size_t start = out.obj.size();
    out.obj += face ? 'f' : 'l';
    for (const std::uint64_t line : lines) append_obj_index(out.obj, line + 1);
    out.obj += '\n';
    const std::uint64_t bytes = face ? out.mesh.add_face(corners, lines) : out.mesh.add_polyline(corners);
    EXPECT_EQ(bytes, out.obj.size() - start);
  }
  return out;
}

std::string page_text(const Page& page) {
  Result<std::string> svg = page_svg_string(page, 5, true);
  EXPECT_TRUE(svg.ok());
  return svg.ok() ? *svg : std::string();
}

TEST(ModelMesh, TextLengthIsTheLengthOfTheObjTextAndItsBoundNeverUndercountsIt) {
  std::mt19937_64 random(89);
  for (const std::optional<UpAxis> up :
       {std::optional<UpAxis>(), std::optional(UpAxis::kX), std::optional(UpAxis::kY), std::optional(UpAxis::kZ)}) {
    for (int round = 0; round < 200; ++round) {
      BuiltMesh built = random_mesh(random, up);
      const std::uint64_t length = built.obj.size();
      EXPECT_FALSE(built.mesh.text_exceeds(length));
      EXPECT_TRUE(built.mesh.text_exceeds(length - 1));
      EXPECT_EQ(built.mesh.text_bytes(), length);
    }
  }
}

TEST(ModelMesh, VertexLineLengthIsItsObjLine) {
  std::mt19937_64 random(8989);
  ModelMesh mesh(UpAxis::kY);
  for (int i = 0; i < 20000; ++i) {
    const double x = any_coordinate(random), y = any_coordinate(random), z = any_coordinate(random);
    std::string line;
    append_obj_vertex(line, x, y, z);
    mesh.add_vertex(x, y, z);
    ASSERT_EQ(mesh.vertex_line_bytes(mesh.vertex_count() - 1), line.size()) << line;
    // The bound on one vertex alone never falls below its line.
    ModelMesh alone(UpAxis::kX);
    alone.add_vertex(x, y, z);
    ASSERT_TRUE(alone.text_exceeds(line.size() - 1)) << line;
    ASSERT_FALSE(alone.text_exceeds(line.size())) << line;
  }
}

TEST(ModelMesh, DrawsThePageOfItsObjText) {
  std::mt19937_64 random(189);
  for (const std::optional<UpAxis> up : {std::optional<UpAxis>(), std::optional(UpAxis::kY)}) {
    for (int round = 0; round < 40; ++round) {
      BuiltMesh built = random_mesh(random, up);
      testing::CapturingSink from_text, from_mesh;
      const ConvertResult text = render_obj_mesh(built.obj, ConvertOptions{}, from_text, "OBJ", up);
      const ConvertResult mesh = render_model_mesh(std::move(built.mesh), from_mesh, "OBJ");
      ASSERT_TRUE(text.ok());
      ASSERT_TRUE(mesh.ok());
      EXPECT_EQ(*mesh, *text);
      ASSERT_EQ(from_mesh.pages.size(), 1U);
      EXPECT_EQ(page_text(from_mesh.pages[0]), page_text(from_text.pages[0]));
      EXPECT_EQ(page_json_size(from_mesh.pages[0]), page_json_size(from_text.pages[0]));
    }
  }
}

}  // namespace
}  // namespace lq
