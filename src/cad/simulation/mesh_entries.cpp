#include "cad/simulation/mesh_entries.hpp"

namespace lq {

ConvertResult convert_openfoam(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagOpenfoam);
}

ConvertResult convert_openfoam_field(const Path& /*input_path*/, const ConvertOptions& /*options*/,
                                     PageSink& /*sink*/) {
  return no_converter(kTagOpenfoamField);
}

}  // namespace lq
