// Converter entries of this family, called by the dispatch table.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/converter.hpp"

namespace lq {

ConvertResult convert_geojson(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_geojsonseq(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_topojson(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_geopackage(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_georss(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_gml(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_gpx(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_wkt(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_kml(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_kmz(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_shapefile(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_dbf(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_esri_ascii_grid(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_opendrive(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_opencrg(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_openscenario(const Path& input_path, const ConvertOptions& options, PageSink& sink);

// The readers over bytes already read (the path entries read the file under their cap and
// call these; the fuzz targets call them directly). The sequence reader takes its mode from
// the caller: newline-delimited or RFC 8142 framing.
ConvertResult convert_geojson_text(std::string_view text, PageSink& sink);
ConvertResult convert_topojson_text(std::string_view text, PageSink& sink);
ConvertResult convert_wkt_text(std::string_view text, PageSink& sink);
ConvertResult convert_geojsonseq_text(std::string_view text, bool newline_delimited, PageSink& sink);
// The dBASE reader over bytes already read; the path names the table for its .cpg sidecar.
ConvertResult convert_dbf_bytes(const Path& input_path, std::span<const std::uint8_t> data,
                                const ConvertOptions& options, PageSink& sink);
// The XML map readers over text already read: their XML event budget comes from the
// options. The KML document step also serves the KMZ reader, which hands it the package's
// KML text with its own format id, title and notices (the KML notices follow them).
ConvertResult convert_gml_text(std::string_view text, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_georss_text(std::string_view text, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_gpx_text(std::string_view text, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_kml_document(std::string_view text, std::string_view format_id, std::string_view title,
                                   Warnings notices, std::uint64_t event_limit, PageSink& sink);
// The KMZ reader over the package's bytes already read.
ConvertResult convert_kmz_bytes(std::vector<std::uint8_t> bytes, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_esri_ascii_grid_text(std::string_view text, const ConvertOptions& options, PageSink& sink);
// The ASAM readers over text already read (OpenCRG takes the bytes: its payload may be binary).
ConvertResult convert_opendrive_text(std::string_view text, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_opencrg_bytes(std::span<const std::uint8_t> bytes, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_openscenario_text(std::string_view text, const ConvertOptions& options, PageSink& sink);

}  // namespace lq
