#include "cad/electronics_entries.hpp"

namespace lq {

ConvertResult convert_kicad_pcb(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagKicadPcb);
}

ConvertResult convert_kicad_sch_legacy(const Path& /*input_path*/, const ConvertOptions& /*options*/,
                                       PageSink& /*sink*/) {
  return no_converter(kTagKicadSchLegacy);
}

ConvertResult convert_kicad_sch(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagKicadSch);
}

ConvertResult convert_ltspice_asc(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagLtspiceAsc);
}

ConvertResult convert_eagle_sch(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagEagleSch);
}

ConvertResult convert_spice(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagSpice);
}

}  // namespace lq
