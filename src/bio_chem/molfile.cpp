// The "mol" and "sdf" formats: their content sniffer and their converter entry.
#include "bio_chem/bio_chem.hpp"

#include <array>
#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "bio_chem/internal.hpp"
#include "bio_chem/molecule.hpp"
#include "core/format_tag.hpp"
#include "core/read_input.hpp"
#include "sniff/sniff_lines.hpp"
#include "sniff/sniff_text.hpp"

namespace lq {
namespace {

using bio_chem::kU64Max;
using bio_chem::valid_text;
using sniff::for_each_line;
using sniff::is_unsigned_decimal;
using sniff::trim;

// A fixed-column count field of a molfile counts line: bytes [from, to) of the line, which
// must reach `to` with both ends on character boundaries, trimmed, an unsigned decimal.
bool molfile_count_field(std::string_view line, std::size_t from, std::size_t to) {
  // Without this length test substr could throw or return a shortened field. For the counts line "
  // 3  2  0", [0, 3) reads as 3 and [3, 6) as 2.
  if (line.size() < to) return false;
  // A byte of the form 10xxxxxx continues a UTF-8 character, so a cut in front of it would split
  // that character. The end of the line counts as a boundary.
  const auto boundary = [&](std::size_t at) {
    return at >= line.size() || (static_cast<unsigned char>(line[at]) & 0xC0) != 0x80;
  };
  if (!boundary(from) || !boundary(to)) return false;
  return is_unsigned_decimal(trim(line.substr(from, to - from)), kU64Max);
}

// This is 64 MiB. convert_molfile applies it as a ceiling over the caller's own limit, so options
// can lower it but not raise it.
constexpr std::uint64_t kMaxMolfileInput = 67108864;
constexpr std::size_t kMaxSdfRecords = 10000;
// The three totals run over all records of one input, so many small records cannot add up to
// unbounded work even when each is within its own limits.
constexpr std::uint64_t kMaxTotalAtoms = 200000;
constexpr std::uint64_t kMaxTotalBonds = 500000;
constexpr std::uint64_t kMaxTotalNodes = 1000000;

using LineList = std::vector<std::string_view>;

bool is_blank(std::string_view line) { return trim(line).empty(); }

// The records of an SD file: [first, last) ranges of `kept`, which receives the lines of the
// file without the separators ("$$$$" lines belong to no record, also the ones passed over
// after blank lines only, whose blank lines stay at the head of the next record).
Result<std::vector<std::pair<std::size_t, std::size_t>>> sdf_records(const LineList& lines, LineList& kept) {
  std::vector<std::pair<std::size_t, std::size_t>> records;
  // The ranges returned are positions in this list, so the caller must keep it unchanged for as
  // long as it uses them.
  kept.clear();
  kept.reserve(lines.size());
  std::size_t start = 0;
  bool has_content = false;
  for (std::string_view line : lines) {
    if (trim(line) == "$$$$") {
      // A separator with nothing but blank lines before it closes no record, and start stays put.
      // The lines A, B, $$$$, blank, $$$$, C, $$$$ leave A, B, blank, C in kept and give the
      // ranges [0, 2) and [2, 4).
      if (!has_content) continue;
      if (records.size() >= kMaxSdfRecords)
        return ConvertError::limit("SDF exceeds " + std::to_string(kMaxSdfRecords) + " molecule records");
      records.emplace_back(start, kept.size());
      start = kept.size();
      has_content = false;
      continue;
    }
    has_content = has_content || !is_blank(line);
    kept.push_back(line);
  }
  // The last record may lack its closing separator. Blank lines after the final separator make no
  // record, as has_content is still false.
  if (has_content) {
    if (records.size() >= kMaxSdfRecords)
      return ConvertError::limit("SDF exceeds " + std::to_string(kMaxSdfRecords) + " molecule records");
    records.emplace_back(start, kept.size());
  }
  if (records.empty()) return ConvertError::invalid("MOL/SDF input contains no molecule records");
  return records;
}

}  // namespace

// Looks at the first four lines, the last of which is the counts line, and requires both of its
// count fields to parse before a version marker is considered. A mere mention of "V2000" in some
// text is therefore not enough.
FormatTag sniff_mol(std::span<const std::uint8_t> head) {
  std::string_view text;
  if (!valid_text(head, text)) return kNotMolfile;
  std::array<std::string_view, 4> lines;
  std::size_t count = 0;
  for_each_line(text, [&](std::string_view line) {
    lines[count++] = line;
    // Returning false ends the walk once four lines are held, which also keeps count inside the
    // array.
    return count < lines.size();
  });
  if (count < lines.size()) return kNotMolfile;
  const std::string_view counts = lines[3];
  if (!molfile_count_field(counts, 0, 3) || !molfile_count_field(counts, 3, 6)) return kNotMolfile;
  for (std::string_view line : lines)
    if (contains(line, "V3000")) return kTagMol;
  if (contains(counts, "V2000")) return contains(text, "$$$$") ? kTagSdf : kTagMol;
  return kNotMolfile;
}

ConvertResult convert_molfile(const Path& input_path, const ConvertOptions& options, FormatTag tag, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(
      const std::vector<std::uint8_t> bytes,
      read_input_bounded(input_path, std::min(options.max_input_bytes, kMaxMolfileInput), "MOL/SDF input"));
  return convert_molfile_bytes(bytes, options, tag, sink);
}

// Splits the input into records, then reads, draws and emits them one at a time, so just one
// molecule and its page are held at once. An error in a later record returns after earlier pages
// have already gone to the sink.
ConvertResult convert_molfile_bytes(std::span<const std::uint8_t> bytes, const ConvertOptions& options, FormatTag tag,
                                    PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const std::string_view text, chem::structure_text(bytes, "MOL/SDF"));
  if (tag != kTagMol && tag != kTagSdf)
    return ConvertError::invalid("chemical structure converter received the wrong source format");
  const bool sdf = tag == kTagSdf;
  LQ_ASSIGN_OR_RETURN(const LineList lines, chem::structure_lines(text, "MOL/SDF"));

  std::vector<std::pair<std::size_t, std::size_t>> records;
  LineList sdf_lines;
  if (sdf) {
    LQ_ASSIGN_OR_RETURN(records, sdf_records(lines, sdf_lines));
  } else {
    // A separator in a "mol" input would mean several records, so it is refused instead of drawing
    // the first and dropping the rest.
    for (std::string_view line : lines)
      if (trim(line) == "$$$$")
        return ConvertError::invalid("MOL input contains SDF record separators; use the .sdf extension");
    records.emplace_back(0, lines.size());
  }
  // Checked before the first record is parsed, so an input with too many records emits no page at
  // all.
  if (records.size() > options.max_pages)
    return ConvertError::limit("MOL/SDF contains " + std::to_string(records.size()) + " molecule records; maximum is " +
                               std::to_string(options.max_pages));

  Warnings warnings;
  std::uint64_t total_atoms = 0, total_bonds = 0, total_nodes = 0;
  for (std::size_t k = 0; k < records.size(); ++k) {
    // The ranges index the list they were made from: the separator-free copy for "sdf", the
    // original lines for "mol". Taking the other list would shift the records that follow a
    // separator.
    const LineList& source = sdf ? sdf_lines : lines;
    const std::span<const std::string_view> record(source.data() + records[k].first,
                                                   records[k].second - records[k].first);
    LQ_ASSIGN_OR_RETURN(const Molecule molecule, read_molfile_record(record));
    total_atoms += molecule.atoms.size();
    total_bonds += molecule.bonds.size();
    // Tested after reading but before drawing, so no page is built for the record that crosses the
    // limit.
    if (total_atoms > kMaxTotalAtoms || total_bonds > kMaxTotalBonds)
      return ConvertError::limit("MOL/SDF total atoms or bonds exceed " + std::to_string(kMaxTotalAtoms) + " atoms / " +
                                 std::to_string(kMaxTotalBonds) + " bonds");
    LQ_ASSIGN_OR_RETURN(Page page, render_molecule(molecule, k + 1, sdf ? "sdf" : "mol"));
    // The node count here and the warnings below must be taken before the page is moved into the
    // sink.
    total_nodes += page.nodes.size();
    if (total_nodes > kMaxTotalNodes)
      return ConvertError::limit("MOL/SDF exceeds " + std::to_string(kMaxTotalNodes) + " total SVG nodes");
    warnings.insert(warnings.end(), page.warnings.begin(), page.warnings.end());
    LQ_TRY(sink.emit_page(std::move(page)));
  }
  return chem::sorted_unique(std::move(warnings));
}

}  // namespace lq
