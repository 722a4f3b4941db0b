/*
 * Gives the electronics readers one common form of entry point: path, options and sink go on
 * unchanged to the reader's own file function, and its result, failure included, comes back as it
 * is.
 */
#include "electronics/electronics_entries.hpp"

#include "electronics/eagle/eagle_sch.hpp"
#include "electronics/kicad/kicad_pcb.hpp"
#include "electronics/kicad_sch/kicad_sch_legacy.hpp"
#include "electronics/kicad_sch_modern/kicad_sch_reader.hpp"
#include "electronics/ltspice/ltspice_sch.hpp"
#include "electronics/spice/spice_netlist.hpp"

namespace lq {

ConvertResult convert_kicad_pcb(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  return convert_kicad_pcb_file(input_path, options, sink);
}

ConvertResult convert_kicad_sch_legacy(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  return convert_kicad_sch_legacy_file(input_path, options, sink);
}

// Nothing here looks into the file to tell the two KiCad schematic readers apart; choosing this
// entry or convert_kicad_sch_legacy settles it.
ConvertResult convert_kicad_sch(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  return convert_kicad_sch_file(input_path, options, sink);
}

ConvertResult convert_ltspice_asc(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  return convert_ltspice_asc_file(input_path, options, sink);
}

ConvertResult convert_eagle_sch(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  return convert_eagle_sch_file(input_path, options, sink);
}

ConvertResult convert_spice(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  return convert_spice_file(input_path, options, sink);
}

}  // namespace lq
