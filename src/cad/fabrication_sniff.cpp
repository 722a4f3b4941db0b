#include "cad/fabrication_sniff.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
#include <string_view>

#include "base/text_lines.hpp"

namespace lq {

namespace {

std::string_view as_text(FabricationHead head) { return {reinterpret_cast<const char*>(head.data()), head.size()}; }

template <std::size_t N>
bool begins_with_any(std::string_view text, const std::array<std::string_view, N>& leads) {
  return std::any_of(leads.begin(), leads.end(), [&](std::string_view lead) { return text.starts_with(lead); });
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }

std::string_view trim_blanks(std::string_view line) {
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

// ---- Gerber --------------------------------------------------------------------------

// White space and empty blocks ('*' alone), which some exporters write before the first
// command.
std::string_view skip_empty_blocks(std::string_view t) {
  while (!t.empty() &&
         (t.front() == '*' || t.front() == ' ' || t.front() == '\t' || t.front() == '\r' || t.front() == '\n')) {
    t.remove_prefix(1);
  }
  return t;
}

std::string_view first_line(std::string_view t) { return t.substr(0, t.find('\n')); }

// '%', a two-letter extended command code, and "*%" closing it on the first line.
bool is_extended_command(std::string_view t) {
  static constexpr std::string_view kExtendedCodes[] = {"FS", "MO", "AD", "AM", "TF", "TA", "TO", "TD",
                                                        "LP", "SR", "IN", "IP", "LN", "OF", "SF"};
  if (!t.starts_with('%') || t.size() < 3) return false;
  const std::string_view code = t.substr(1, 2);
  if (std::find(std::begin(kExtendedCodes), std::end(kExtendedCodes), code) == std::end(kExtendedCodes)) return false;
  return first_line(t).find("*%") != std::string_view::npos;
}

constexpr std::array<std::string_view, 3> kGerberModeBlocks = {"G75*", "G70*", "G71*"};

// One data block of an RS-274-D layer (no extended commands; the apertures live in a
// separate file): an aperture select (D10, G54D10) or a coordinate block with its
// operation (X1776Y1024D02, Y4906D01, G01X0Y0D01). Answers 2 for a coordinate block, 1 for
// a select, 0 for anything else.
int rs274d_block(std::string_view block) {
  if (block.starts_with("G54")) block.remove_prefix(3);
  const bool coordinate = block.starts_with('X') || block.starts_with('Y') || block.starts_with("G0");
  if (block.starts_with("G0")) {
    if (block.size() < 3 || block[2] < '1' || block[2] > '3') return 0;
    block.remove_prefix(3);
  }
  std::size_t i = 0;
  while (i < block.size() && (block[i] == 'X' || block[i] == 'Y' || block[i] == 'I' || block[i] == 'J')) {
    ++i;
    if (i < block.size() && (block[i] == '+' || block[i] == '-')) ++i;
    const std::size_t start = i;
    while (i < block.size() && is_digit(block[i])) ++i;
    if (i == start) return 0;
  }
  if (i >= block.size() || block[i] != 'D') return 0;
  const std::string_view code = block.substr(i + 1);
  if (code.empty() || code.size() > 3 || !std::all_of(code.begin(), code.end(), is_digit)) return 0;
  if (!coordinate) return code.size() >= 2 && code != "01" && code != "02" && code != "03" ? 1 : 0;
  return code == "1" || code == "2" || code == "3" || code == "01" || code == "02" || code == "03" ? 2 : 0;
}

// The first three blocks of the head are RS-274-D data blocks, closed by '*', and one of
// them draws or moves.
bool rs274d_blocks(std::string_view t) {
  constexpr int kBlocks = 3;
  bool moves = false;
  for (int n = 0; n < kBlocks; ++n) {
    t = skip_empty_blocks(t);
    const std::size_t star = t.find('*');
    if (star == std::string_view::npos || star > 40) return false;
    const int kind = rs274d_block(t.substr(0, star));
    if (kind == 0) return false;
    moves |= kind == 2;
    t.remove_prefix(star + 1);
  }
  return moves;
}

// ---- Excellon ------------------------------------------------------------------------

// T, one to three digits, then letter-and-number fields of which one is the diameter C:
// T1C0.8, T01C.864, T1F00S00C0.012, T1C0.028F200S100.
bool is_tool_definition(std::string_view line) {
  if (line.size() < 3 || line.front() != 'T') return false;
  std::size_t i = 1;
  const std::size_t digits_start = i;
  while (i < line.size() && is_digit(line[i])) ++i;
  const std::size_t digits = i - digits_start;
  if (digits == 0 || digits > 3) return false;
  bool diameter = false;
  while (i < line.size()) {
    const char field = line[i++];
    if (!is_upper(field)) return false;
    if (i < line.size() && (line[i] == '+' || line[i] == '-')) ++i;
    const std::size_t value_start = i;
    bool value_digit = false;
    while (i < line.size() && (is_digit(line[i]) || line[i] == '.')) value_digit |= is_digit(line[i++]);
    if (i == value_start || !value_digit) return false;
    diameter |= field == 'C';
  }
  return diameter;
}

bool is_units_line(std::string_view line) {
  for (const std::string_view units : {std::string_view("INCH"), std::string_view("METRIC")}) {
    if (line.starts_with(units) && (line.size() == units.size() || line[units.size()] == ',')) return true;
  }
  return false;
}

bool is_tool_call(std::string_view line) {
  if (line.size() < 2 || line.front() != 'T') return false;
  return std::all_of(line.begin() + 1, line.end(), is_digit);
}

bool is_hit(std::string_view line) {
  if (line.size() < 2 || (line.front() != 'X' && line.front() != 'Y')) return false;
  return is_digit(line[1]) || line[1] == '-' || line[1] == '+' || line[1] == '.';
}

bool is_excellon_preamble(std::string_view line) {
  static constexpr std::string_view kPreamble[] = {"%", "G90", "G05", "M71", "M72"};
  return std::find(std::begin(kPreamble), std::end(kPreamble), line) != std::end(kPreamble);
}

// ---- HP-GL ---------------------------------------------------------------------------

// The instructions of HP-GL and HP-GL/2 that a plot file is made of. The output
// instructions (OA, OC, OD, ...), which only answer a host, are left out.
constexpr std::string_view kHpglMnemonics[] = {
    "AA", "AC", "AD", "AF", "AH", "AP", "AR", "AT", "BF", "BL", "BP", "BR", "BZ", "CA", "CC", "CF", "CI", "CM",
    "CO", "CP", "CR", "CS", "CT", "CV", "DC", "DF", "DI", "DL", "DP", "DR", "DS", "DT", "DV", "EA", "EC", "EP",
    "ER", "ES", "EW", "FI", "FN", "FP", "FR", "FS", "FT", "GC", "GM", "GP", "IM", "IN", "IP", "IR", "IV", "IW",
    "KY", "LA", "LB", "LM", "LO", "LT", "MC", "MG", "MT", "NP", "NR", "PA", "PB", "PC", "PD", "PE", "PG", "PM",
    "PP", "PR", "PS", "PT", "PU", "PW", "QL", "RA", "RF", "RO", "RP", "RR", "RT", "SA", "SB", "SC", "SD", "SG",
    "SI", "SL", "SM", "SP", "SR", "SS", "ST", "SV", "TD", "TL", "TR", "UC", "UF", "UL", "VS", "WD", "WG", "WU",
};

constexpr char kEsc = 0x1B;
constexpr char kEtx = 0x03;

bool is_hpgl_mnemonic(char a, char b) {
  if (!is_upper(a) || !is_upper(b)) return false;
  const char pair[2] = {a, b};
  const std::string_view mnemonic(pair, 2);
  return std::find(std::begin(kHpglMnemonics), std::end(kHpglMnemonics), mnemonic) != std::end(kHpglMnemonics);
}

bool is_numeric_parameter_byte(char c) {
  return is_digit(c) || c == '+' || c == '-' || c == '.' || c == ',' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Device control and PCL escapes that plot files open with: ESC '.' and a letter with
// optional parameters closed by ':' (ESC.I81;;17:), ESC % and a mode number with A or B
// (ESC%-1B enters HP-GL/2), and ESC E. Answers the position after it, or npos.
std::size_t skip_escape(std::string_view t, std::size_t i) {
  if (i + 1 >= t.size()) return std::string_view::npos;
  const char kind = t[i + 1];
  if (kind == 'E') return i + 2;
  if (kind == '.') {
    if (i + 2 >= t.size()) return std::string_view::npos;
    std::size_t j = i + 3;
    while (j < t.size() && (is_digit(t[j]) || t[j] == ';')) ++j;
    return j < t.size() && t[j] == ':' ? j + 1 : i + 3;
  }
  if (kind == '%') {
    std::size_t j = i + 2;
    if (j < t.size() && t[j] == '-') ++j;
    while (j < t.size() && is_digit(t[j])) ++j;
    return j < t.size() && (t[j] == 'A' || t[j] == 'B') ? j + 1 : std::string_view::npos;
  }
  return std::string_view::npos;
}

// Walks the instructions from the start of the head. Yes once three instructions other
// than comments have been read in HP-GL syntax and one of them had a number (so that a line
// of capitals such as "IP ADDRESS" is no plot), or two when a label or encoded polyline
// (whose free text the walk does not follow) comes next; no at the first byte that HP-GL
// cannot have there. Mnemonics are taken in capitals only: lower-case pairs are too common
// in prose.
bool hpgl_instruction_run(std::string_view t) {
  int instructions = 0;  // comments (CO) not counted
  bool numbers = false;  // a parameter with a digit has been read
  bool opened = false;   // an instruction or escape has been read: separators may follow
  std::size_t i = 0;
  while (i < t.size()) {
    const char c = t[i];
    if (c == kEsc) {
      i = skip_escape(t, i);
      if (i == std::string_view::npos) return false;
      opened = true;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == kEtx || (opened && c == ';')) {
      ++i;
      continue;
    }
    if (i + 1 >= t.size() || !is_hpgl_mnemonic(c, t[i + 1])) return false;
    const char a = c, b = t[i + 1];
    i += 2;
    opened = true;
    if (a == 'C' && b == 'O') {
      // A comment: quoted text, or (as older plotters take it) text up to ';'.
      const std::size_t end = i < t.size() && t[i] == '"' ? t.find('"', i + 1) : t.find(';', i);
      if (end == std::string_view::npos) return instructions >= 2 && numbers;
      i = end + 1;
      continue;
    }
    ++instructions;
    const bool free_text = (a == 'L' && b == 'B') || (a == 'P' && b == 'E') || (a == 'W' && b == 'D') ||
                           (a == 'B' && b == 'L') || (a == 'D' && b == 'T') || (a == 'S' && b == 'M');
    if (free_text) return instructions >= 2 && numbers;
    while (i < t.size() && is_numeric_parameter_byte(t[i])) numbers |= is_digit(t[i++]);
    if (instructions >= 3 && numbers) return true;
    if (i < t.size()) {
      const char next = t[i];
      if (next != ';' && next != kEsc && next != kEtx && !is_upper(next)) return false;
    }
  }
  return false;
}

}  // namespace

bool sniff_gerber(FabricationHead head) {
  const std::string_view text = as_text(head);
  if (begins_with_any(text, std::array<std::string_view, 3>{"%FSLA", "%MO", "G04"})) return true;
  const std::string_view t = skip_empty_blocks(text);
  return t.starts_with("G04") || begins_with_any(t, kGerberModeBlocks) || is_extended_command(t) || rs274d_blocks(t);
}

bool gerber_evidence(FabricationHead head) {
  const std::string_view t = skip_empty_blocks(as_text(head));
  if (t.starts_with("G04")) return first_line(t).find('*') != std::string_view::npos;
  return begins_with_any(t, kGerberModeBlocks) || is_extended_command(t) || rs274d_blocks(t);
}

bool sniff_hpgl(FabricationHead head) {
  const std::string_view text = as_text(head);
  return begins_with_any(text, std::array<std::string_view, 4>{"IN;", "SP", "PU", "PD"}) || hpgl_instruction_run(text);
}

bool sniff_excellon(FabricationHead head) {
  return begins_with_any(as_text(head), std::array<std::string_view, 3>{"M48", "T01", "FMAT,2"}) ||
         excellon_evidence(head);
}

bool excellon_evidence(FabricationHead head) {
  constexpr int kMaxPreamble = 4;
  constexpr int kMaxHeaderLines = 32;
  enum class Stage { Lead, Header, ToolTable } stage = Stage::Lead;
  int preamble = 0;
  int header_lines = 0;
  TextLines lines(as_text(head));
  while (const std::optional<std::string_view> raw = lines.next()) {
    const std::string_view line = trim_blanks(*raw);
    if (line.empty() || line.front() == ';') continue;
    switch (stage) {
      case Stage::Lead:
        if (line == "M48") {
          stage = Stage::Header;
        } else if (is_tool_definition(line)) {
          stage = Stage::ToolTable;
        } else if (!is_excellon_preamble(line) || ++preamble > kMaxPreamble) {
          return false;
        }
        break;
      case Stage::Header:
        if (is_units_line(line) || is_tool_definition(line) || line.starts_with("FMAT,") || line.starts_with("VER,"))
          return true;
        if (line == "%" || line == "M95" || ++header_lines > kMaxHeaderLines) return false;
        break;
      case Stage::ToolTable: return is_tool_definition(line) || line == "%" || is_tool_call(line) || is_hit(line);
    }
  }
  return false;
}

bool sniff_gcode(FabricationHead head) {
  return begins_with_any(as_text(head),
                         std::array<std::string_view, 6>{"G0 ", "G1 ", "G21", "G90", "(Generated", ";Generated"});
}

std::optional<FabricationFormat> fabrication_format_over_name(std::string_view extension, FabricationHead head) {
  // Drill files are often written as .cnc, .tap or .txt, and Gerber drill drawings as .drd;
  // layers of old photoplotter sets carry .off.
  const bool drill_or_gerber = extension == "cnc" || extension == "tap" || extension == "txt" || extension == "off";
  if (drill_or_gerber && excellon_evidence(head)) return FabricationFormat::Excellon;
  if ((drill_or_gerber || extension == "drd") && gerber_evidence(head)) return FabricationFormat::Gerber;
  return std::nullopt;
}

}  // namespace lq
