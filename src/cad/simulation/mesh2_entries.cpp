#include "cad/simulation/mesh2_entries.hpp"

namespace lq {

ConvertResult convert_tecplot(InputFile& /*input*/, const ConvertOptions& /*options*/, DirectoryPageSink& /*sink*/) {
  return no_converter(kTagTecplot);
}

ConvertResult convert_plot3d(InputFile& /*input*/, const ConvertOptions& /*options*/, DirectoryPageSink& /*sink*/) {
  return no_converter(kTagPlot3d);
}

}  // namespace lq
