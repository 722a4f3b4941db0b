// Content tests of the fabrication files (Gerber, Excellon, HP-GL, G-code), shared by format
// detection and the CAD front door so that both send one head to the same reader. Each is a
// pure yes-or-no question about the first bytes of a file: it keeps nothing and never fails.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace lq {

using FabricationHead = std::span<const std::uint8_t>;

// Content sniffing, where the name decides nothing. Each answers yes for the file leads
// that name a format at once (Gerber "%FSLA", "%MO", "G04"; HP-GL "IN;", "SP", "PU", "PD";
// Excellon "M48", "T01", "FMAT,2"; G-code "G0 ", "G1 ", "G21", "G90", "(Generated",
// ";Generated"), and the first three also for the real-world shapes those leads miss:
// - Gerber: leading empty blocks, an arc or unit mode block (G75*, G70*, G71*), an
//   extended command closed on its first line (%TF.FileFunction,Copper*%), or the data
//   blocks of an RS-274-D layer (D12*, X1776Y1024D02*, Y4906D01*);
// - HP-GL: a run of plotter instructions in their own syntax (two-letter mnemonics with
//   numeric parameters, labels to their terminator), after device control escapes;
// - Excellon: see `excellon_evidence`.
bool sniff_gerber(FabricationHead head);
bool sniff_hpgl(FabricationHead head);
bool sniff_excellon(FabricationHead head);
bool sniff_gcode(FabricationHead head);

// Evidence strong enough to overrule a file name that points at another format (a drill
// file named .cnc or .TXT, a Gerber layer named .drd or .off). Neither answers yes for
// G-code, OFF meshes, Markdown or plain text.
// - Gerber: after leading empty blocks, a G04 comment closed by '*' on its line, a mode
//   block (G75*, G70*, G71*), an extended command closed on its first line, or three
//   RS-274-D data blocks of which one draws or moves.
// - Excellon: after comment lines and a few preamble blocks (%, G90, G05, M71, M72), either
//   an M48 header that declares units (INCH, METRIC), a format (FMAT, VER) or a tool with
//   its diameter (T1C0.8, T01F00S00C0.020); or a headerless tool table: a tool definition
//   with its diameter followed by another one, a rewind stop (%), a tool call or a hit.
bool gerber_evidence(FabricationHead head);
bool excellon_evidence(FabricationHead head);

// The fabrication formats a name can be overruled to.
enum class FabricationFormat { Gerber, Excellon };

// For the extensions that other formats share with fabrication files (cnc and tap are
// G-code, drd is Excellon, off is an OFF mesh, txt is text): the format that the content
// proves instead, or nullopt when the name's own format holds. Any other extension gives
// nullopt. OFF content is not looked at here: the caller asks its OFF test first.
std::optional<FabricationFormat> fabrication_format_over_name(std::string_view extension, FabricationHead head);

}  // namespace lq
