// 3MF packages: the start part named by the root relationships, read into objects,
// components and build items, expanded into one triangle list in millimetres and drawn by
// the shaded-mesh renderer, as every model page is drawn. Nothing outside the archive is
// opened; materials, colours, textures and extensions are only detected.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/converter.hpp"

namespace lq {

// m00 m01 m02 m10 m11 m12 m20 m21 m22 m30 m31 m32; points are row vectors multiplied from
// the left. Every value is finite with magnitude at most 1e12.
using ThreeMfTransform = std::array<double, 12>;
inline constexpr ThreeMfTransform kThreeMfIdentity = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

struct ThreeMfComponent {
  ThreeMfTransform transform = kThreeMfIdentity;
  std::uint32_t object_id = 0;
};
using ThreeMfBuildItem = ThreeMfComponent;

struct ThreeMfObject {
  std::uint32_t id = 0;
  std::string type = "model";
  std::vector<std::array<double, 3>> vertices;
  std::vector<std::array<std::uint32_t, 3>> triangles;
  std::vector<ThreeMfComponent> components;
};

struct ThreeMfModel {
  std::unordered_map<std::uint32_t, ThreeMfObject> resources;
  std::vector<std::uint32_t> definition_order;
  std::vector<ThreeMfBuildItem> build_items;
  double unit_scale = 1;  // millimetres per model unit
  Warnings warnings;
};

// The model part as text under the XML event budget.
Result<ThreeMfModel> parse_threemf_model(std::string_view text, std::uint64_t max_xml_events);
// Millimetres per unit of the model root's `unit` (absent: millimetre).
Result<double> threemf_unit_scale(std::optional<std::string_view> unit);
Result<ThreeMfTransform> parse_threemf_transform(std::optional<std::string_view> value);
// A relationship target as a part name inside the archive.
Result<std::string> normalize_threemf_part_path(std::string_view target);

// The CAD front door's entry for 3MF packages.
ConvertResult render_threemf_model(const Path& path, const ConvertOptions& options, PageSink& sink);
// The package already in memory (tests and the fuzz target).
ConvertResult render_threemf_bytes(std::vector<std::uint8_t> bytes, const ConvertOptions& options, PageSink& sink);
// Expansion and page of a parsed model; emits the page and returns the model's warnings.
ConvertResult draw_threemf_model(ThreeMfModel model, PageSink& sink);

}  // namespace lq
