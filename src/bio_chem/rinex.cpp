// The "rinex" format: its content sniffer and its converter entry.
#include "bio_chem/bio_chem.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii.hpp"
#include "base/text_utf8.hpp"
#include "blocks_html/document_blocks.hpp"
#include "core/page_sink.hpp"
#include "core/read_input.hpp"
#include "sniff/sniff_lines.hpp"
#include "sniff/sniff_text.hpp"

namespace lq {
namespace {

using sniff::for_each_line;

// Each limit is exceeded only by a value above it: the 5000000th line is still read and the next
// one ends the conversion with a limit error. The input cap is a ceiling on top of the caller's
// own max_input_bytes, so the smaller of the two holds.
constexpr std::uint64_t kRinexInputCap = 268435456;
constexpr std::uint64_t kMaxRinexLines = 5000000;
// Compared with the line after decoding, not with its raw bytes. An ill-formed byte that becomes
// the three-byte replacement character makes the line longer, so a raw line under the limit can
// still exceed it.
constexpr std::size_t kMaxRinexLineBytes = 1048576;
constexpr std::uint64_t kMaxRinexEpochs = 2000000;
constexpr std::uint64_t kMaxRinexSatelliteRows = 20000000;
constexpr std::size_t kMaxRinexCellBytes = 512;

std::string cut_rinex_cell(std::string_view text) { return cut_utf8_with_ellipsis(text, kMaxRinexCellBytes); }

// Value and detail are cut to the cell limit here, so callers may pass text taken from the input.
// The kind is stored uncut and has to be a short literal.
void push_rinex_row(std::vector<std::vector<std::string>>& rows, std::string kind, std::string_view value,
                    std::string_view detail) {
  rows.push_back({std::move(kind), cut_rinex_cell(value), cut_rinex_cell(detail)});
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The facts of the header and the counters of the records, as one pass finds them.
struct RinexSummary {
  std::string version, file_type;
  std::uint64_t header_lines = 0, observation_headers = 0;
  std::uint64_t epochs = 0, satellite_rows = 0, continuations = 0, navigation_lines = 0;
  bool header_ended = false;
};

// Stops at the largest value instead of wrapping to 0, so a counter never goes backwards and a
// limit test made after the increment stays valid.
std::uint64_t saturating_increment(std::uint64_t v) { return v == ~std::uint64_t{0} ? v : v + 1; }

// One header line: the version and type from its own letter case, the observation-type count.
void read_header_line(std::string_view line, RinexSummary& s) {
  // Labels are searched in an upper-case copy, so their letter case does not matter, while the
  // values shown are cut from the line as written. A label is accepted at any position in the
  // line.
  const std::string upper = ascii_upper(line);
  s.header_lines = saturating_increment(s.header_lines);
  if (upper.find("RINEX VERSION / TYPE") != std::string::npos) {
    // The first 9 bytes, less a character that byte 9 falls inside: taking the whole line then
    // put the rest of the line in the cell, where a run without spaces flowed the table over
    // more pages than the one.
    std::size_t end = std::min<std::size_t>(line.size(), 9);
    while (end > 0 && end < line.size() && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) --end;
    s.version = cut_rinex_cell(trim_unicode_white_space(line.substr(0, end)));
    // A repeated version line replaces both facts. Clearing first keeps the type of an earlier
    // line from standing beside the version of a later one when the later line is too short to
    // hold a type.
    s.file_type.clear();
    // The type is the single byte at index 20, so the line needs at least 21 bytes. A byte of 0x80
    // or above is part of a longer character, and taking it alone would put broken UTF-8 in the
    // cell.
    if (line.size() >= 21 && static_cast<unsigned char>(line[20]) < 0x80)
      s.file_type = std::string(trim_unicode_white_space(line.substr(20, 1)));
  }
  // Counts the lines that carry either label, not the observation types they list. A line with
  // both labels adds one.
  if (upper.find("# / TYPES OF OBSERV") != std::string::npos || upper.find("SYS / # / OBS TYPES") != std::string::npos)
    s.observation_headers = saturating_increment(s.observation_headers);
  // The flag is set once and never cleared. The line that sets it has already been added to
  // header_lines, and the line after it is the first to be read as a record.
  if (upper.find("END OF HEADER") != std::string::npos) s.header_ended = true;
}

// Classifies a record line by its first characters and its length alone; no value in it is parsed.
// The tests do not exclude each other: a line of 90 bytes that begins with three spaces adds to
// both continuations and navigation_lines.
Status read_record_line(std::string_view line, RinexSummary& s) {
  // Blank lines leave here because three spaces would pass the navigation test below. The return
  // also guarantees a first character for the front() calls.
  if (trim_unicode_white_space(line).empty()) return ok_status();
  if (line.front() == '>') {
    s.epochs = saturating_increment(s.epochs);
    if (s.epochs > kMaxRinexEpochs)
      return ConvertError::limit("RINEX epochs exceed " + std::to_string(kMaxRinexEpochs));
  }
  // A satellite row starts with one of the listed letters and two digits, such as "G07". The size
  // test comes first because it makes the three index reads valid.
  if (line.size() > 2 && std::string_view("CEGIJRS").find(line[0]) != std::string_view::npos && is_digit(line[1]) &&
      is_digit(line[2])) {
    s.satellite_rows = saturating_increment(s.satellite_rows);
    if (s.satellite_rows > kMaxRinexSatelliteRows)
      return ConvertError::limit("RINEX satellite rows exceed " + std::to_string(kMaxRinexSatelliteRows));
  }
  if (line.size() > 80 && line.front() == ' ') s.continuations = saturating_increment(s.continuations);
  // Holds while each of the first three characters is a space or a digit: " 1 " and "12" pass,
  // "G07" and ">" do not. A line shorter than three characters is judged on what it has.
  bool navigation = true;
  for (std::size_t i = 0; i < 3 && i < line.size(); ++i)
    navigation = navigation && (line[i] == ' ' || is_digit(line[i]));
  if (navigation) s.navigation_lines = saturating_increment(s.navigation_lines);
  return ok_status();
}

}  // namespace

bool sniff_rinex(std::span<const std::uint8_t> head) {
  const std::string text = head_text(head);
  bool found = false;
  int seen = 0;
  for_each_line(text, [&](std::string_view line) {
    std::string upper(line);
    for (char& c : upper) c = ascii_upper(c);
    found = contains(upper, "RINEX VERSION / TYPE");
    return !found && ++seen < 64;
  });
  return found;
}

// One pass over the lines fills the summary: header lines go to read_header_line until the end
// label is seen, later ones to read_record_line. Three table rows are then built from the
// counters. The sink is first used after the whole input has passed its checks, so a limit or a
// missing end label returns an error with no page begun.
ConvertResult convert_rinex(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> bytes,
                      read_input_bounded(input_path, std::min(options.max_input_bytes, kRinexInputCap), "RINEX input"));
  // A view into bytes, which therefore has to outlive the loop.
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  RinexSummary summary;
  std::uint64_t count = 0;
  // Lines split at line feeds (one carriage return before each dropped), each decoded on its
  // own: an ill-formed sequence never holds a line feed, so this is the decoding of the whole.
  for (std::size_t at = 0; at < text.size();) {
    // The last line needs no line feed, and a final line feed adds no empty line: "a\nb" and
    // "a\nb\n" both give two lines. Empty input gives none and fails at the END OF HEADER check.
    const std::size_t feed = text.find('\n', at);
    const std::size_t end = feed == std::string_view::npos ? text.size() : feed;
    std::string_view raw = text.substr(at, end - at);
    at = feed == std::string_view::npos ? text.size() : feed + 1;
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    if (++count > kMaxRinexLines) return ConvertError::limit("RINEX lines exceed " + std::to_string(kMaxRinexLines));
    const std::string line = utf8_lossy(raw);
    if (line.size() > kMaxRinexLineBytes)
      return ConvertError::limit("RINEX line exceeds " + std::to_string(kMaxRinexLineBytes) + " bytes");
    if (!summary.header_ended) {
      read_header_line(line, summary);
    } else {
      LQ_TRY(read_record_line(line, summary));
    }
  }
  if (!summary.header_ended) return ConvertError::invalid("RINEX input has no END OF HEADER");

  Table table;
  table.header = {"Kind", "Value", "Detail"};
  table.alignments = {ColumnAlignment::Left, ColumnAlignment::Left, ColumnAlignment::Left};
  // An absent type is shown as a dash so that the detail keeps its shape, for example "type=O
  // lines=12 obsHeaders=1".
  push_rinex_row(table.rows, "Header", summary.version,
                 "type=" + (summary.file_type.empty() ? std::string("\u2014") : summary.file_type) +
                     " lines=" + std::to_string(summary.header_lines) +
                     " obsHeaders=" + std::to_string(summary.observation_headers));
  push_rinex_row(table.rows, "Observations", std::to_string(summary.epochs),
                 "epochs satelliteRows=" + std::to_string(summary.satellite_rows) +
                     " continuations=" + std::to_string(summary.continuations));
  push_rinex_row(table.rows, "Navigation", std::to_string(summary.navigation_lines), "record values omitted");
  std::vector<DocumentBlock> blocks;
  blocks.push_back(DocumentBlock{DocumentBlock::Heading{"RINEX GNSS data", 1}});
  blocks.push_back(DocumentBlock{DocumentBlock::Paragraph{
      "Receiver Independent Exchange Format structure is summarized without displaying coordinates, timestamps, "
      "station data or measurements."}});
  blocks.push_back(DocumentBlock{DocumentBlock::Table{std::move(table)}});
  // The same list goes to the notice and back to the caller, and it does not depend on the input.
  const Warnings warnings{
      "RINEX station names, antenna/receiver identifiers, coordinates, epochs, satellite observation values and "
      "navigation payloads are omitted or redacted",
      "RINEX external references, receiver processing, cycle-slip detection, geodetic calculations and network "
      "resources never run"};
  FormatNotice rinex_notice(sink, std::string("rinex"), std::string("RINEX GNSS data"), LabelRule::WhenTitleEmpty,
                            std::string("RINEX GNSS header and record structure is rendered as bounded inert "
                                        "metadata; coordinates and measurements are not exposed"),
                            warnings);
  LQ_TRY(render_document_blocks(std::move(blocks), rinex_notice, options));
  return warnings;
}

}  // namespace lq
