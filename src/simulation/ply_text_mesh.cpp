// The simulation PLY text reader: vertices projected to an isometric plane, faces as
// polygon cells. Lenient: whatever it cannot use it skips.
#include <charconv>
#include <string>

#include "base/text_numbers.hpp"
#include "base/text_utf8.hpp"
#include "simulation/sim_numbers.hpp"
#include "simulation/sim_readers.hpp"

namespace lq {

namespace {

// Reads an ASCII PLY text in one forward pass: the header gives the counts and the vertex column
// names, then come the vertex lines and the face lines. One cursor into the text is shared by all
// three stages, so each starts where the one before stopped. Vertices are projected as they are
// read and keep their line position as id, which the face lines refer to. No error is ever
// returned: text that ends early gives a mesh of what was read so far.
constexpr double kCos30 = 0.8660254;

// Takes the whole token or nothing: "+12" gives 12 (from_chars refuses a plus sign, so it is
// removed first), while "12x", an empty token or a value beyond 32 bits gives none.
std::optional<std::int32_t> parse_i32_token(std::string_view token) {
  std::int32_t value = 0;
  if (!token.empty() && token.front() == '+') token.remove_prefix(1);
  const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
  if (ec != std::errc() || end != token.data() + token.size() || token.empty()) return std::nullopt;
  return value;
}

}  // namespace

Mesh read_ply_text_mesh(std::string_view text) {
  Mesh mesh;
  mesh.name = "Stanford PLY Dataset";
  std::uint64_t vertex_count = 0;
  std::int32_t face_count = 0;
  std::vector<std::string> properties;

  std::size_t at = 0;
  // An empty line comes back as an empty view and only the end of the text as none, so blank lines
  // do not end the loops that call this.
  auto next_line = [&]() -> std::optional<std::string_view> {
    if (at >= text.size()) return std::nullopt;
    std::size_t end = text.find('\n', at);
    std::string_view line;
    if (end == std::string_view::npos) {
      line = text.substr(at);
      at = text.size();
    } else {
      line = text.substr(at, end - at);
      at = end + 1;
    }
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
  };

  while (const std::optional<std::string_view> raw = next_line()) {
    const std::string_view line = trim_unicode_white_space(*raw);
    if (line == "end_header") break;
    if (line.empty()) continue;
    const std::vector<std::string_view> tokens = split_number_list(line);
    if (tokens[0] == "comment" && tokens.size() >= 2) {
      std::string name;
      for (std::size_t i = 1; i < tokens.size(); ++i) {
        if (i > 1) name += ' ';
        name += tokens[i];
      }
      mesh.name = std::move(name);
    } else if (tokens[0] == "element" && tokens.size() >= 3) {
      if (tokens[1] == "vertex") vertex_count = parse_count_token(tokens[2]).value_or(0);
      if (tokens[1] == "face") face_count = parse_i32_token(tokens[2]).value_or(0);
    } else if (tokens[0] == "property" && tokens.size() >= 3 && face_count == 0) {
      properties.emplace_back(tokens[2]);
    }
  }

  // The first property of that name wins: with nx ny nz x y z, "x" is column 3. Without the name,
  // the usual x y z position is used.
  auto column = [&](std::string_view name, std::size_t fallback) {
    for (std::size_t i = 0; i < properties.size(); ++i) {
      if (properties[i] == name) return i;
    }
    return fallback;
  };
  const std::size_t xc = column("x", 0), yc = column("y", 1), zc = column("z", 2);

  std::vector<double> values;
  for (std::uint64_t i = 0; i < vertex_count; ++i) {
    const std::optional<std::string_view> line = next_line();
    if (!line) break;
    values.clear();
    for (const std::string_view token : split_number_list(*line)) {
      if (const std::optional<double> v = parse_real_token(token)) values.push_back(*v);
    }
    // A line too short to hold y gives no point but still uses up its id, so later vertices keep
    // the numbers the faces use. A missing x or z counts as 0.
    if (yc >= values.size()) continue;
    const double x = xc < values.size() ? values[xc] : 0;
    const double y = values[yc];
    const double z = zc < values.size() ? values[zc] : 0;
    // The view of every model page, from (1, 1, 1), z up (the mesh's y grows upward).
    mesh.points.emplace(i, MeshPoint{(y - x) * kCos30, z - (x + y) * 0.5, std::nullopt});
  }

  std::vector<std::uint64_t> ids;
  for (std::int32_t f = 0; f < face_count; ++f) {
    const std::optional<std::string_view> line = next_line();
    if (!line) break;
    ids.clear();
    for (const std::string_view token : split_number_list(*line)) {
      if (const std::optional<std::uint64_t> v = parse_count_token(token)) ids.push_back(*v);
    }
    if (ids.size() < 2) continue;
    const std::uint64_t n = ids[0];
    // The leading count is capped by the ids present: "3 0 1 2 255" takes 0 1 2, and "4 0 1 2"
    // takes the same three.
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(n, ids.size() - 1));
    mesh.cells.push_back(std::span<const std::uint64_t>(ids).subspan(1, take), std::nullopt);
  }
  return mesh;
}

}  // namespace lq
