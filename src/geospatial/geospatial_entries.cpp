#include "geospatial/geospatial_entries.hpp"

namespace lq {


ConvertResult convert_opencrg(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagOpencrg);
}

ConvertResult convert_openscenario(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagOpenscenario);
}

}  // namespace lq
