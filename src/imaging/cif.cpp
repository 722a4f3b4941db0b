// The "cif" format: its content sniffer and its converter entry.
#include "imaging/imaging.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text_utf8.hpp"
#include "bio_chem/molecule.hpp"
#include "core/read_input.hpp"
#include "sniff/sniff_lines.hpp"
#include "sniff/sniff_text.hpp"
#include "xml/xml_attr.hpp"

namespace lq {
namespace {

// Turns the atom_site loops of a CIF text into one page per model. convert_cif_bytes scans for the
// block name and for loop_ lines; read_cif_loop takes over the same line cursor, cuts the values
// into rows by the number of tags, and passes atom rows to cif_row_atom, which files them under
// their model. CifReading carries the models, counts and warnings across loops, so the token and
// atom limits hold for the whole text. Rendering starts after the last line, so a reading error
// leaves no page emitted. sniff_cif works apart from this, on the head of the data.
constexpr std::uint64_t kMaxCifInput = 67108864;
constexpr std::size_t kMaxCifLines = 1000000;
constexpr std::size_t kMaxCifLineBytes = 1048576;
constexpr std::uint64_t kMaxCifTokens = 5000000;
constexpr std::uint64_t kMaxCifModel = 1000;
constexpr std::size_t kMaxCifModelAtoms = 100000;
constexpr std::uint64_t kMaxCifTotalAtoms = 500000;
constexpr std::size_t kMaxCifBlockName = 160;
constexpr char kCifProjection[] = "CIF 3D coordinates are projected onto the XY plane; bond inference is not performed";

// Whether byte `at` of a line ends a quoted value: a quote closes one only before white space
// or the line's end, as CIF's tokens are delimited ("it's" inside 'it's here' stays text).
bool cif_closes_at(std::string_view line, std::size_t at) {
  const std::size_t next = at + 1;
  if (next >= line.size()) return true;
  const Utf8Step step = decode_utf8_at(line, next);
  // Malformed bytes do not count as white space, so a quote in front of them stays open.
  return step.valid && is_unicode_white_space(step.scalar);
}

// The values of one line. A quote opens a quoted value only at the start of a token: inside a
// token (the prime of an atom name such as O5') it is an ordinary character, so such a row
// keeps its columns. A quoted value, empty ('' of a blank chain id) or not, is one value.
void cif_tokens(std::string_view line, std::vector<std::string>& out) {
  // closer is 0 outside quotes and otherwise the quote character awaited. The line ATOM 'it's
  // here' O5' gives three values: ATOM, it's here and O5'.
  std::string token;
  char closer = 0;
  for (std::size_t i = 0; i < line.size();) {
    const Utf8Step step = decode_utf8_at(line, i);
    const char c = line[i];
    if (closer != 0) {
      if (c == closer && cif_closes_at(line, i)) {
        closer = 0;
        out.push_back(std::move(token));
        // A moved-from string has no specified content, so it is cleared before the next value
        // collects in it.
        token.clear();
      } else {
        token.append(line.substr(i, step.length));
      }
    } else if (step.valid && is_unicode_white_space(step.scalar)) {
      if (!token.empty()) out.push_back(std::move(token));
      token.clear();
    } else if (token.empty() && (c == '\'' || c == '"')) {
      closer = c;
    } else if (token.empty() && c == '#') {
      // A comment starts only where a token would: "A#1" stays one value.
      return;
    } else {
      token.append(line.substr(i, step.length));
    }
    i += step.length;
  }
  // A quote never closed runs to the line's end.
  if (!token.empty() || closer != 0) out.push_back(std::move(token));
}

// "." and "?" are CIF's marks for inapplicable and unknown. The quotes are gone by now, so a
// quoted '.' counts as missing too.
bool cif_missing_value(std::string_view value) {
  const std::string_view t = trim_unicode_white_space(value);
  return t.empty() || t == "." || t == "?";
}

// pending holds the values that do not yet fill a row, because a row may run over several lines.
// The column positions index into one row and stay empty when the header lacks the tag.
struct CifLoop {
  std::vector<std::string> tags;
  bool atom_site = false;
  std::vector<std::string> pending;
  // Column positions of the atom-site items, found once per loop.
  std::optional<std::size_t> x, y, z, model, alt, type;
};

// Tags match without regard to case, and the first of two equal tags wins.
std::optional<std::size_t> cif_column(const CifLoop& loop, std::string_view name) {
  for (std::size_t i = 0; i < loop.tags.size(); ++i)
    if (equals_ascii_ci(loop.tags[i], name)) return i;
  return std::nullopt;
}

struct CifReading {
  std::string block_name;
  // Ordered by model number, so pages follow the numbers and not the order in which models appear
  // in the text.
  std::map<std::uint64_t, Molecule> models;
  Warnings warnings;
  std::uint64_t tokens = 0;
  std::uint64_t total_atoms = 0;
};

Result<double> cif_coordinate(std::string_view value, const char* axis) {
  while (!value.empty() && (value.front() == '(' || value.front() == ')')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == '(' || value.back() == ')')) value.remove_suffix(1);
  const std::optional<double> parsed = xml::parse_decimal_f64(value);
  if (!parsed) return ConvertError::invalid(std::string("CIF ") + axis + " coordinate is invalid");
  // NaN compares false with any bound and would pass the range test, hence the separate test for
  // finite values.
  if (!std::isfinite(*parsed) || std::fabs(*parsed) > 1000000)
    return ConvertError::invalid(std::string("CIF ") + axis + " coordinate exceeds ±1000000");
  return *parsed;
}

Status cif_row_atom(const CifLoop& loop, std::span<const std::string> row, CifReading& reading) {
  // Raised by the first row, so an atom_site loop that lacks these tags but has no rows goes
  // through.
  if (!loop.x || !loop.y || !loop.z)
    return ConvertError::invalid("CIF atom_site loop is missing Cartn_x/Cartn_y/Cartn_z");
  if (cif_missing_value(row[*loop.x]) || cif_missing_value(row[*loop.y]) || cif_missing_value(row[*loop.z])) {
    add_warning_to_list(reading.warnings, "CIF atoms with missing coordinates were omitted");
    return ok_status();
  }
  MoleculeAtom atom;
  LQ_ASSIGN_OR_RETURN(atom.x, cif_coordinate(row[*loop.x], "x"));
  LQ_ASSIGN_OR_RETURN(atom.y, cif_coordinate(row[*loop.y], "y"));
  // z has to be a valid coordinate although it is not stored; the drawing uses x and y.
  LQ_TRY(cif_coordinate(row[*loop.z], "z"));
  std::uint64_t model = 1;
  // A value that does not parse counts as model 1, as does a loop without this column. The range
  // test then refuses 0 and anything above 1000.
  if (loop.model) model = chem::parse_plus_unsigned(row[*loop.model], UINT64_MAX).value_or(1);
  if (model < 1 || model > kMaxCifModel) return ConvertError::limit("CIF model exceeds 1000");
  const std::string_view alt = loop.alt ? std::string_view(row[*loop.alt]) : std::string_view(".");
  // Keeps one position per atom: blank or "A", compared in exact case.
  if (!cif_missing_value(alt) && alt != "A") {
    add_warning_to_list(reading.warnings, "CIF alternate atom locations other than blank/A were omitted");
    return ok_status();
  }
  atom.symbol = !loop.type || cif_missing_value(row[*loop.type]) ? "X" : chem::two_letter_element(row[*loop.type]);
  // Reached only once the row is accepted, so a model whose atoms were all left out gets no entry
  // and no page. created is true for a model's first atom alone, which sets its name and
  // projection warning once.
  auto [found, created] = reading.models.try_emplace(model);
  Molecule& molecule = found->second;
  if (created) {
    molecule.name = reading.block_name.empty() ? "CIF model " + std::to_string(model)
                                               : reading.block_name + " (model " + std::to_string(model) + ")";
    molecule.warnings.emplace_back(kCifProjection);
  }
  if (molecule.atoms.size() >= kMaxCifModelAtoms) return ConvertError::limit("CIF model exceeds 100000 atoms");
  molecule.atoms.push_back(std::move(atom));
  // Counted after the push: atom 500000 is accepted and the next one ends the reading.
  if (++reading.total_atoms > kMaxCifTotalAtoms) return ConvertError::limit("CIF exceeds 500000 total atoms");
  return ok_status();
}

// Asked only between rows; inside an unfinished row a value such as "_x" remains a value.
bool cif_line_ends_loop(std::string_view trimmed) {
  return trimmed.starts_with('_') || equals_ascii_ci(trimmed, "loop_") || starts_with_ascii_ci(trimmed, "data_") ||
         starts_with_ascii_ci(trimmed, "save_");
}

// The lines of the text walked forward once, with the line at hand and its index, so that a
// loop can stop at a line it leaves to the block scanner.
class CifLineCursor {
 public:
  // Loads the first line straight away, so line() may be called whenever done() is false. At the
  // end current_ is empty and must not be dereferenced.
  explicit CifLineCursor(std::string_view text) : walk_(text) { current_ = walk_.next(); }
  bool done() const { return !current_; }
  std::string_view line() const { return *current_; }
  std::size_t index() const { return index_; }
  void advance() {
    current_ = walk_.next();
    ++index_;
  }

 private:
  TextLines walk_;
  std::optional<std::string_view> current_;
  std::size_t index_ = 0;
};

// Reads the loop whose header starts at the cursor; leaves the cursor at the line where the
// loop stopped, which the block scanner reads next.
Status read_cif_loop(CifLineCursor& lines, CifReading& reading) {
  CifLoop loop;
  for (; !lines.done(); lines.advance()) {
    const std::string_view line = trim_start_unicode_white_space(lines.line());
    // The first line that is not a tag closes the header and is left for the row pass below.
    if (!line.starts_with('_')) break;
    std::string_view tag = line;
    for (std::size_t i = 0; i < line.size();) {
      const Utf8Step step = decode_utf8_at(line, i);
      if (step.valid && is_unicode_white_space(step.scalar)) {
        // Whatever follows the tag on its line is dropped.
        tag = line.substr(0, i);
        break;
      }
      i += step.length;
    }
    loop.tags.emplace_back(tag);
    if (starts_with_ascii_ci(tag, "_atom_site.")) loop.atom_site = true;
  }
  // Also keeps the row width above zero; with a width of 0 the cutting loop below would never end.
  if (loop.tags.empty()) return ok_status();
  // Looked up once the header is complete, because the positions depend on all tags being in
  // place.
  if (loop.atom_site) {
    loop.x = cif_column(loop, "_atom_site.Cartn_x");
    loop.y = cif_column(loop, "_atom_site.Cartn_y");
    loop.z = cif_column(loop, "_atom_site.Cartn_z");
    loop.model = cif_column(loop, "_atom_site.pdbx_PDB_model_num");
    loop.alt = cif_column(loop, "_atom_site.label_alt_id");
    loop.type = cif_column(loop, "_atom_site.type_symbol");
  }
  std::vector<std::string> fresh;
  for (; !lines.done(); lines.advance()) {
    const std::string_view trimmed = trim_unicode_white_space(lines.line());
    if (trimmed.empty()) continue;
    // Returns without advancing, so the block scanner sees this line itself and can start the next
    // loop from a "loop_" found here.
    if (loop.pending.empty() && cif_line_ends_loop(trimmed)) return ok_status();
    if (trimmed.starts_with('#')) continue;
    fresh.clear();
    cif_tokens(lines.line(), fresh);
    // Loops of other categories are tokenised and cut as well: their tokens count towards the
    // limit, and their row boundaries tell where the loop may end.
    reading.tokens += fresh.size();
    if (reading.tokens > kMaxCifTokens) return ConvertError::limit("CIF exceeds 5000000 tokens");
    for (std::string& token : fresh) loop.pending.push_back(std::move(token));
    const std::size_t width = loop.tags.size();
    std::size_t used = 0;
    // With 5 tags, 3 values left over and 9 new ones, the 12 pending give two rows; used becomes
    // 10 and 2 values wait for the next line.
    while (loop.pending.size() - used >= width) {
      if (loop.atom_site)
        LQ_TRY(cif_row_atom(loop, std::span<const std::string>(loop.pending.data() + used, width), reading));
      used += width;
    }
    // The rows above were views into pending, so the used values are erased after the last one has
    // been read, in one step per line.
    loop.pending.erase(loop.pending.begin(), loop.pending.begin() + static_cast<std::ptrdiff_t>(used));
  }
  // Values can be left over only when the text itself ends, since the return above needs pending
  // to be empty.
  if (loop.atom_site && !loop.pending.empty())
    add_warning_to_list(reading.warnings, "CIF atom_site loop ended with an incomplete row");
  return ok_status();
}

}  // namespace

bool sniff_cif(std::span<const std::uint8_t> head) {
  const std::string text = head_text(head);
  bool found = false;
  int seen = 0;
  sniff::for_each_line(text, [&](std::string_view line) {
    // found reflects the latest line, so the walk has to stop at a hit or the next line would
    // overwrite it. At most 64 lines are looked at.
    found = starts_with_ascii_ci(skip_unicode_white_space(line), "_atom_site.");
    return !found && ++seen < 64;
  });
  return found;
}

ConvertResult convert_cif(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> bytes,
                      read_input_bounded(input_path, std::min(options.max_input_bytes, kMaxCifInput), "CIF input"));
  return convert_cif_bytes(bytes, options, sink);
}

ConvertResult convert_cif_bytes(std::span<const std::uint8_t> bytes, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const std::string_view text, chem::structure_text(bytes, "CIF"));
  CifReading reading;
  CifLineCursor lines(text);
  while (!lines.done()) {
    if (lines.index() >= kMaxCifLines) return ConvertError::limit("CIF exceeds 1000000 lines");
    if (lines.line().size() > kMaxCifLineBytes) return ConvertError::limit("CIF line exceeds 1048576 bytes");
    const std::string_view trimmed = trim_unicode_white_space(lines.line());
    // The first block with a name supplies the title; a bare "data_" leaves it empty for a later
    // block to fill.
    if (reading.block_name.empty() && trimmed.size() >= 5 && starts_with_ascii_ci(trimmed, "data_")) {
      const std::string_view name = trim_unicode_white_space(trimmed.substr(5));
      std::size_t cut = 0;
      // Counts characters, not bytes, so a name cut at 160 does not end inside a multi-byte
      // character.
      for (std::size_t kept = 0; cut < name.size() && kept < kMaxCifBlockName; ++kept)
        cut += decode_utf8_at(name, cut).length;
      reading.block_name = std::string(name.substr(0, cut));
    }
    // Steps past the "loop_" line first, because read_cif_loop expects the cursor on the first
    // header line. trimmed still holds the line just left.
    lines.advance();
    if (equals_ascii_ci(trimmed, "loop_")) LQ_TRY(read_cif_loop(lines, reading));
  }
  if (reading.models.empty()) return ConvertError::invalid("CIF contains no atom_site coordinates");
  // Checked before any rendering, so too many models fail without emitting part of them.
  if (reading.models.size() > options.max_pages)
    return ConvertError::limit("CIF contains " + std::to_string(reading.models.size()) + " models but max_pages is " +
                               std::to_string(options.max_pages));
  std::uint64_t number = 0;
  for (const auto& [model, molecule] : reading.models) {
    // Pages are numbered in sequence: models 2 and 5 become pages 1 and 2.
    LQ_ASSIGN_OR_RETURN(Page page, render_molecule(molecule, ++number, "cif"));
    // Copied before the page is moved into the sink.
    reading.warnings.insert(reading.warnings.end(), page.warnings.begin(), page.warnings.end());
    LQ_TRY(sink.emit_page(std::move(page)));
  }
  return chem::sorted_unique(std::move(reading.warnings));
}

}  // namespace lq
