/*
 * Entry points for 3D model formats. VRML and OFF input goes on to the mesh readers; the IFC, AMF
 * and SAT entries touch neither input nor sink and return no_converter with the format's tag.
 */
#include "cad/model_entries.hpp"

#include "cad/mesh/mesh_readers.hpp"

namespace lq {

ConvertResult convert_vrml(InputFile& input, const ConvertOptions& options, DirectoryPageSink& sink) {
  // The file is handed over here, so callers must treat `input` as given up afterwards.
  return convert_vrml_file(std::move(input), options, sink);
}

ConvertResult convert_ifc(InputFile& /*input*/, const ConvertOptions& /*options*/, DirectoryPageSink& /*sink*/,
                          bool variant) {
  return no_converter(variant ? kTagIfcxml : kTagIfc);
}

ConvertResult convert_ifczip(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagIfczip);
}

ConvertResult convert_amf(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagAmf);
}

ConvertResult convert_off(InputFile& input, const ConvertOptions& options, DirectoryPageSink& sink) {
  return convert_off_file(std::move(input), options, sink);
}

ConvertResult convert_sat(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagSat);
}

}  // namespace lq
