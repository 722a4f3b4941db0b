// STL models, ASCII or binary, drawn Z-up as the shaded model of the mesh renderer. Above
// its face limit an even sample of the triangles is drawn, with a notice naming both counts.
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "base/ascii.hpp"
#include "base/byte_cursor.hpp"
#include "base/text_numbers.hpp"
#include "base/text_utf8.hpp"
#include "models/mesh/mesh_readers.hpp"
#include "models/mesh/mesh_render.hpp"

namespace lq {

namespace {

// Both readers stop at this many triangles, so the source count named in the sampling notice
// cannot exceed it.
constexpr std::uint64_t kStlTriangleLimit = 1000000;
// Caps only the memory reserved up front; a longer binary list grows as its records are read.
constexpr std::uint64_t kStlFirstReserve = 100000;
constexpr double kStlMaxCoordinate = 1e12;
constexpr std::size_t kStlFacetSearch = 4096;
constexpr std::string_view kStlNoTriangles = "STL file contains no valid triangles";
constexpr std::string_view kStlSkipped =
    "STL triangles with non-finite coordinates or coordinates outside ±1e12 were skipped";

// Asks for two signs of text, because a binary header may also begin with "solid": that word after
// any leading white space, all lower or all upper case, and "facet" in any case starting within
// the first kStlFacetSearch bytes.
bool stl_is_ascii(std::span<const std::uint8_t> data) {
  std::size_t at = 0;
  while (at < data.size() && is_ascii_white_space(static_cast<char>(data[at]))) ++at;
  if (data.size() - at < 5) return false;
  const std::string_view head(reinterpret_cast<const char*>(data.data()) + at, 5);
  if (head != "solid" && head != "SOLID") return false;
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  for (std::size_t start = 0; start < kStlFacetSearch && start + 5 <= text.size(); ++start) {
    if (equals_ascii_ci(text.substr(start, 5), "facet")) return true;
  }
  return false;
}

// Only the vertex lines count: each three that parse make a triangle, whatever facet or loop lines
// stand between them. One or two corners left at the end are dropped.
std::vector<StlTriangle> read_ascii_stl_triangles(std::span<const std::uint8_t> data) {
  std::vector<StlTriangle> triangles;
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  std::array<std::array<double, 3>, 3> pending{};
  int corners = 0;
  std::string latin1;
  std::size_t at = 0;
  while (at < text.size() && triangles.size() < kStlTriangleLimit) {
    std::size_t lf = text.find('\n', at);
    if (lf == std::string_view::npos) lf = text.size();
    std::string_view line = text.substr(at, lf - at);
    at = lf + 1;
    // A line that is not UTF-8 is re-encoded with each byte taken as the code point of the same
    // value. The buffer lives outside the loop because `line` and `words` borrow from it.
    if (!is_valid_utf8(line)) {
      latin1.clear();
      for (unsigned char c : line) append_utf8(latin1, c);
      line = latin1;
    }
    line = trim_unicode_white_space(line);
    if (line.size() < 6 || line.substr(0, 6) != "vertex") continue;
    const std::vector<std::string_view> words = split_number_list(line);
    // The first test matched only a prefix, so a word such as "vertex2" is turned away here. Words
    // after the third coordinate are ignored.
    if (words.size() < 4 || words[0] != "vertex") continue;
    std::array<double, 3> xyz{};
    bool ok = true;
    for (int i = 0; i < 3 && ok; ++i) {
      const std::optional<double> v = parse_cad_number(words[static_cast<std::size_t>(i) + 1]);
      ok = v.has_value();
      if (ok) xyz[static_cast<std::size_t>(i)] = *v;
    }
    if (!ok) continue;
    pending[static_cast<std::size_t>(corners++)] = xyz;
    if (corners == 3) {
      triangles.push_back(pending);
      corners = 0;
    }
  }
  return triangles;
}

bool stl_usable(const StlTriangle& t) {
  for (const auto& v : t) {
    for (double c : v) {
      // The finite test is needed beside the range test, since a NaN compares false with any
      // limit. Exactly ±1e12 passes.
      if (!std::isfinite(c) || std::fabs(c) > kStlMaxCoordinate) return false;
    }
  }
  return true;
}

// An even sample of at most `budget` triangles, in file order.
std::vector<StlTriangle> sample_stl_triangles(std::vector<StlTriangle> triangles, std::uint64_t budget) {
  const std::uint64_t count = triangles.size();
  // Past this line count exceeds budget, so k * count / budget grows by at least one each step and
  // no triangle is taken twice: 10 triangles with a budget of 4 give 0, 2, 5 and 7.
  if (count <= budget) return triangles;
  std::vector<StlTriangle> kept;
  kept.reserve(static_cast<std::size_t>(budget));
  // count <= 1e6 and budget <= 2e5, so k * count stays far below 2^64.
  for (std::uint64_t k = 0; k < budget; ++k) kept.push_back(triangles[static_cast<std::size_t>(k * count / budget)]);
  return kept;
}

}  // namespace

std::vector<StlTriangle> read_binary_stl_triangles(std::span<const std::uint8_t> data) {
  std::vector<StlTriangle> triangles;
  // Also keeps the unsigned `data.size() - 84` below from wrapping.
  if (data.size() < 84) return triangles;
  ByteCursor cursor(data);
  cursor.skip(80);
  const std::uint64_t declared = std::min<std::uint64_t>(cursor.u32le(), kStlTriangleLimit);
  // The declared count is held to the whole 50-byte records that are there: with 10 declared and
  // 125 bytes after the header, 2 are read.
  const std::uint64_t present = std::min<std::uint64_t>(declared, (data.size() - 84) / 50);
  triangles.reserve(static_cast<std::size_t>(std::min(present, kStlFirstReserve)));
  for (std::uint64_t i = 0; i < present; ++i) {
    // The stored normal is passed over; the two bytes skipped after the corners complete the
    // record.
    cursor.skip(12);
    StlTriangle t{};
    for (auto& v : t) {
      for (double& c : v) c = static_cast<double>(std::bit_cast<float>(cursor.u32le()));
    }
    cursor.skip(2);
    triangles.push_back(t);
  }
  return triangles;
}

ConvertResult render_stl_model(InputFile file, const ConvertOptions& options, PageSink& sink) {
  const std::uint64_t cap = options.max_input_bytes;
  // One byte past the cap is requested so that a file of exactly `cap` bytes can be told from a
  // longer one; at the largest value the addition would wrap to 0.
  const std::uint64_t read_cap = cap == std::numeric_limits<std::uint64_t>::max() ? cap : cap + 1;
  Result<std::vector<std::uint8_t>> bytes = file.read_bounded(read_cap, "STL file");
  { InputFile closing = std::move(file); }
  if (!bytes) {
    if (bytes.error().kind == ErrorKind::LimitExceeded) {
      return ConvertError::limit("STL file size exceeds maximum limit of " + std::to_string(cap));
    }
    return std::move(bytes).error();
  }
  if (bytes->size() > cap) return ConvertError::limit("STL file size exceeds maximum limit of " + std::to_string(cap));
  return render_stl_bytes(*bytes, sink);
}

ConvertResult render_stl_bytes(std::span<const std::uint8_t> data, PageSink& sink) {
  if (data.size() >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) data = data.subspan(3);
  bool binary = false;
  if (data.size() >= 84) {
    // An exact size match settles it as binary before the text is looked at, even if the header
    // reads "solid": 2 triangles make 184 bytes. The 64-bit product cannot overflow.
    binary = data.size() == 84 + 50 * static_cast<std::uint64_t>(load_u32le(data, 80));
  }
  if (!binary) binary = !stl_is_ascii(data);
  std::vector<StlTriangle> triangles = binary ? read_binary_stl_triangles(data) : read_ascii_stl_triangles(data);
  Warnings warnings;
  const std::size_t before = triangles.size();
  // Filtering comes before sampling, so unusable triangles take no share of the face budget and
  // are not in the notice's source count.
  std::erase_if(triangles, [](const StlTriangle& t) { return !stl_usable(t); });
  if (triangles.size() != before) add_warning_to_list(warnings, kStlSkipped);
  const bool empty = triangles.empty();
  if (empty) add_warning_to_list(warnings, kStlNoTriangles);
  if (triangles.size() > kObjFaceLimit) {
    add_warning_to_list(warnings, "STL model was evenly sampled from " + std::to_string(triangles.size()) +
                                      " source triangles to " + std::to_string(kObjFaceLimit) + " drawn triangles");
    triangles = sample_stl_triangles(std::move(triangles), kObjFaceLimit);
  }
  FormatNotice stamp(sink, "stl", "STL 3D Model", LabelRule::Always, std::nullopt, warnings);
  ConvertResult drawn = render_triangle_mesh(triangles, stamp, "STL", UpAxis::kZ);
  if (!drawn) return drawn;
  // An empty model is reported as such, not through the renderer's words for an empty OBJ.
  if (!empty) warnings.insert(warnings.end(), drawn->begin(), drawn->end());
  return warnings;
}

}  // namespace lq
