// The readers behind the simulation file entry. Each takes the content (borrowed) and
// returns a Mesh for render_mesh or the first error it meets.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/converter.hpp"
#include "simulation/sim_mesh.hpp"

namespace lq {

// Simulation file entry: reads the whole file under max_input_bytes, routes it by content
// and draws its one page into the sink.
ConvertResult render_simulation_file(InputFile file, const ConvertOptions& options, PageSink& sink);
// The same over content already in memory (the fuzz targets and tests use it).
ConvertResult render_simulation_bytes(std::span<const std::uint8_t> content, const ConvertOptions& options,
                                      PageSink& sink);

// Legacy VTK.
Result<Mesh> parse_vtk_legacy_ascii(std::string_view text, std::uint64_t line_budget);
Result<Mesh> parse_vtk_legacy_binary(std::span<const std::uint8_t> bytes, std::uint64_t line_budget);
Result<std::uint64_t> parse_vtk_count(std::string_view token, std::string_view label);

// VTK XML. `raw_payload` is given when the entry cut a raw AppendedData payload out of the
// file; the text then holds the AppendedData element with only its "_" marker.
Result<Mesh> read_vtk_xml(std::string_view text, std::uint64_t event_budget,
                          std::optional<std::span<const std::uint8_t>> raw_payload);

// Gmsh text: the data-section collector and the MSH 2.x mesh reader.
struct GmshScalarViews {
  std::vector<std::string> warnings;
  std::optional<std::string> name;
  std::unordered_map<std::uint64_t, double> node_scalars;
  std::unordered_map<std::uint64_t, double> element_scalars;
};
Status read_gmsh_text_data_sections(std::span<const std::string_view> lines, GmshScalarViews& views);
Result<Mesh> read_gmsh_text_mesh(std::span<const std::string_view> lines,
                                 const std::unordered_map<std::uint64_t, double>& element_scalars);
Mesh apply_gmsh_scalar_views(Mesh mesh, GmshScalarViews views);

// Simulation PLY text: lenient, never fails.
Mesh read_ply_text_mesh(std::string_view text);

// The lines of a text split at line feeds (one carriage return before each removed) and
// trimmed of Unicode white space; a final line feed starts no further line.
std::vector<std::string_view> trimmed_lines(std::string_view text);

}  // namespace lq
