#include "geospatial/geospatial_entries.hpp"

namespace lq {

ConvertResult convert_geojson(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("geojson"); }

ConvertResult convert_geojsonseq(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("geojsonseq"); }

ConvertResult convert_topojson(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("topojson"); }

ConvertResult convert_geopackage(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("geopackage"); }

ConvertResult convert_georss(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("georss"); }

ConvertResult convert_gml(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("gml"); }

ConvertResult convert_gpx(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("gpx"); }

ConvertResult convert_wkt(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("wkt"); }

ConvertResult convert_kml(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("kml"); }

ConvertResult convert_kmz(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("kmz"); }

ConvertResult convert_shapefile(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("shapefile"); }

ConvertResult convert_dbf(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("dbf"); }

ConvertResult convert_esri_ascii_grid(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("esri_ascii_grid"); }

ConvertResult convert_opendrive(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("opendrive"); }

ConvertResult convert_opencrg(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("opencrg"); }

ConvertResult convert_openscenario(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("openscenario"); }

}  // namespace lq
