// The byte range an accessor covers inside its buffer, at the edges where the unsigned
// arithmetic can overflow or an empty accessor sits at the very end of its view.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "models/mesh/gltf_internal.hpp"

namespace lq {
namespace {

// Checks how an accessor and its buffer view resolve to a start, span and stride, and which
// message comes back when they do not fit. Most cases sit in one table run by a loop that builds a
// single buffer and a single view for each row. The largest 64-bit value pushes individual sums
// and products past their range, where wrapped arithmetic could pass for a small offset.
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// Rows are filled by position, so the field order must match the table. An empty error marks a row
// that must resolve, and expected is compared just for those.
struct AccessorCase {
  const char* name;
  GltfAccessor accessor;
  GltfBufferView view;
  std::uint64_t element_size;
  std::uint64_t buffer_size;
  // Expected: the error message, or the view's (start, span, stride).
  std::string error;
  GltfAccessorView expected;
};

// Component type 5126 is glTF's 32-bit float, so three components make the 12-byte element that
// the table passes separately.
GltfAccessor accessor(std::uint64_t count, std::uint64_t offset = 0) {
  GltfAccessor a;
  a.buffer_view = 0;
  a.count = count;
  a.byte_offset = offset;
  a.component_type = 5126;
  a.component_count = 3;
  return a;
}

// Leaving the stride out means tightly packed elements: the packed row expects the 12-byte element
// size as its stride.
GltfBufferView view(std::uint64_t offset, std::uint64_t length, std::optional<std::uint64_t> stride = std::nullopt) {
  GltfBufferView v;
  v.byte_offset = offset;
  v.byte_length = length;
  v.byte_stride = stride;
  return v;
}

TEST(GltfAccessorView, ResolvesAndRefusesAtTheEdges) {
  // The span runs from the first element's start to the last one's end: two elements at stride 16
  // cover 16 + 12 = 28 bytes, which from offset 4 ends exactly at the view's 32. The last two rows
  // have a view of just 2 bytes, yet expect overflow messages, so the combined offsets must be
  // summed with overflow checks before the accessor is compared with its view.
  const std::vector<AccessorCase> cases = {
      {"packed", accessor(3), view(4, 36), 12, 40, "", {4, 36, 12}},
      {"strided", accessor(2, 4), view(0, 32, 16), 12, 32, "", {4, 28, 16}},
      {"empty at the end of its view", accessor(0, 36), view(0, 36), 12, 36, "", {36, 0, 12}},
      {"one byte short", accessor(3), view(0, 35), 12, 40, "glTF POSITION accessor exceeds its bufferView", {}},
      {"view past the buffer", accessor(1), view(30, 12), 12, 40, "glTF POSITION accessor exceeds its bufferView", {}},
      {"stride below the element",
       accessor(2),
       view(0, 40, 8),
       12,
       40,
       "glTF POSITION byteStride is smaller than the element",
       {}},
      {"count times stride overflows",
       accessor(kMax / 4),
       view(0, 40, 252),
       12,
       40,
       "glTF POSITION accessor offset overflowed",
       {}},
      {"offset overflows", accessor(2, kMax - 4), view(0, 40), 12, 40, "glTF POSITION accessor offset overflowed", {}},
      {"extent overflows", accessor(1, kMax - 4), view(0, 40), 12, 40, "glTF POSITION accessor extent overflowed", {}},
      {"view extent overflows", accessor(1), view(kMax, 2), 12, 40, "glTF bufferView extent overflowed", {}},
      {"accessor and view offsets overflow",
       accessor(1, 8),
       view(kMax - 4, 2),
       12,
       40,
       "glTF accessor offset overflowed",
       {}},
      {"view offset and extent overflow",
       accessor(1),
       view(kMax - 8, 2),
       12,
       40,
       "glTF accessor extent overflowed",
       {}},
  };
  for (const AccessorCase& c : cases) {
    const GltfBuffers buffers{std::vector<std::uint8_t>(static_cast<std::size_t>(c.buffer_size))};
    const std::vector<GltfBufferView> views{c.view};
    Result<GltfAccessorView> got = resolve_gltf_accessor_view(c.accessor, c.element_size, buffers, views, "POSITION");
    if (c.error.empty()) {
      ASSERT_TRUE(got.ok()) << c.name << ": " << got.error().message;
      EXPECT_EQ(got->start, c.expected.start) << c.name;
      EXPECT_EQ(got->span, c.expected.span) << c.name;
      EXPECT_EQ(got->stride, c.expected.stride) << c.name;
    } else {
      ASSERT_FALSE(got.ok()) << c.name;
      EXPECT_EQ(got.error().message, c.error) << c.name;
    }
  }
}

TEST(GltfAccessorView, MissingViewAndBufferIndices) {
  GltfAccessor a = accessor(1);
  a.buffer_view.reset();
  const GltfBuffers buffers{std::vector<std::uint8_t>(12)};
  std::vector<GltfBufferView> views{view(0, 12)};
  Result<GltfAccessorView> none = resolve_gltf_accessor_view(a, 12, buffers, views, "indices");
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().kind, ErrorKind::Unsupported);
  EXPECT_EQ(none.error().message, "glTF indices accessor without a bufferView is unsupported");
  a.buffer_view = 1;
  EXPECT_EQ(resolve_gltf_accessor_view(a, 12, buffers, views, "indices").error().message,
            "glTF indices bufferView index is invalid");
  // The view index is made valid again so that the buffer index is the one thing wrong.
  a.buffer_view = 0;
  views[0].buffer = 1;
  EXPECT_EQ(resolve_gltf_accessor_view(a, 12, buffers, views, "indices").error().message,
            "glTF indices buffer index is invalid");
}

}  // namespace
}  // namespace lq
