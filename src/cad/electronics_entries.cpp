#include "cad/electronics_entries.hpp"

namespace lq {

ConvertResult convert_kicad_pcb(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("kicad_pcb"); }

ConvertResult convert_kicad_sch_legacy(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("kicad_sch_legacy"); }

ConvertResult convert_kicad_sch(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("kicad_sch"); }

ConvertResult convert_ltspice_asc(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("ltspice_asc"); }

ConvertResult convert_eagle_sch(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("eagle_sch"); }

ConvertResult convert_spice(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("spice"); }

}  // namespace lq
