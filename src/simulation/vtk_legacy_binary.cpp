// The legacy VTK binary reader: walks the sections and decodes the big-endian payloads that
// the mesh needs, skipping the rest. It hands the dataset builder of the text reader the
// header lines of the file's ASCII form and each decoded array as a block of that form's
// lines, so that every dataset rule is applied once for both encodings. The decoded text
// itself is never written: its size, which the budget bounds, is counted from the values.
#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <string>

#include "base/ascii.hpp"
#include "base/text_numbers.hpp"
#include "base/text_utf8.hpp"
#include "simulation/sim_readers.hpp"
#include "simulation/vtk_legacy_blocks.hpp"
#include "simulation/vtk_numbers.hpp"

namespace lq {

namespace {

// Reads a binary legacy VTK file section by section and passes the mesh-relevant parts to
// read_vtk_legacy_lines. read() takes header() first, then looks up a member function for each
// section keyword. Payloads become blocks through reals() and indices() or are passed over by
// skip(), while write_line() collects header lines. pos_ is the shared cursor: a section must
// leave it behind its payload, or the next line would be read from binary data. At the end the
// blocks are set between the header lines where their values stood. Text size is tracked as exact
// lengths plus upper bounds that are settled when space runs short.
constexpr std::size_t kMaxBinaryLineBytes = 1048576;
// Limit for one payload; the limit below covers the sum of them, skipped ones included.
constexpr std::uint64_t kMaxPayloadValues = 8000000;
constexpr std::uint64_t kMaxTotalValues = 16000000;
// Bounds the size the file would have as ASCII text: header lines, blocks and the pending bounds
// together.
constexpr std::size_t kMaxDecodedText = 134217728;

// Maps a type name to a width that is the same on every platform, ignoring case. Known names whose
// width varies, and packed bits, get their own message; other names are reported as unsupported.
Result<VtkNumberType> parse_vtk_binary_type(std::string_view name) {
  const std::string lower = ascii_lower(name);
  static constexpr std::pair<std::string_view, VtkNumberType> kTypes[] = {
      {"char", VtkNumberType::Int8},
      {"unsigned_char", VtkNumberType::UInt8},
      {"short", VtkNumberType::Int16},
      {"unsigned_short", VtkNumberType::UInt16},
      {"int", VtkNumberType::Int32},
      {"unsigned_int", VtkNumberType::UInt32},
      {"float", VtkNumberType::Float32},
      {"double", VtkNumberType::Float64},
      // The fixed-width names of the offsets/connectivity cell layout.
      {"vtktypeint8", VtkNumberType::Int8},
      {"vtktypeuint8", VtkNumberType::UInt8},
      {"vtktypeint16", VtkNumberType::Int16},
      {"vtktypeuint16", VtkNumberType::UInt16},
      {"vtktypeint32", VtkNumberType::Int32},
      {"vtktypeuint32", VtkNumberType::UInt32},
      {"vtktypeint64", VtkNumberType::Int64},
      {"vtktypeuint64", VtkNumberType::UInt64},
      {"vtktypefloat32", VtkNumberType::Float32},
      {"vtktypefloat64", VtkNumberType::Float64}};
  for (const auto& [n, t] : kTypes) {
    if (lower == n) return t;
  }
  if (lower == "bit" || lower == "long" || lower == "unsigned_long" || lower == "long_long" ||
      lower == "unsigned_long_long" || lower == "vtkidtype") {
    return ConvertError::unsupported("VTK legacy binary data type '" + std::string(name) +
                                     "' has packed or platform-dependent width; use a fixed-width numeric type");
  }
  return ConvertError::unsupported("VTK legacy binary data type '" + lower + "' is unsupported");
}

class LegacyBinaryReader {
 public:
  // Stores a view of the bytes, which must outlive the reader. The state is not reset, so a reader
  // serves one read().
  LegacyBinaryReader(std::span<const std::uint8_t> bytes, std::uint64_t budget) : bytes_(bytes), budget_(budget) {}
  Result<Mesh> read();

 private:
  Result<std::string> line(std::string_view label);
  Status write_line(std::string_view text);
  void skip_line_break();
  Status count_total(std::uint64_t n, std::string_view label);
  Status reals(std::uint64_t n, VtkNumberType type, std::string_view label);
  Status indices(std::uint64_t n, VtkNumberType type, std::string_view label);
  Status skip(std::uint64_t n, VtkNumberType type, std::string_view label);
  Status cells(const std::vector<std::string_view>& tokens, const std::string& keyword, const std::string& header);
  Result<std::uint64_t> association_count(const std::string& keyword);

  // The four header lines, up to the DATASET declaration.
  Status header();
  // The data sections, one per keyword, each given the split header line, its keyword in
  // capitals and the trimmed line.
  using Tokens = std::vector<std::string_view>;
  using Section = Status (LegacyBinaryReader::*)(const Tokens&, const std::string&, const std::string&);
  static Section section_reader(std::string_view keyword);
  Status points(const Tokens& tokens, const std::string& keyword, const std::string& header);
  Status cell_types(const Tokens& tokens, const std::string& keyword, const std::string& header);
  Status data_association(const Tokens& tokens, const std::string& keyword, const std::string& header);
  Status scalars(const Tokens& tokens, const std::string& keyword, const std::string& header);
  Status attribute(const Tokens& tokens, const std::string& keyword, const std::string& header);
  Status lookup_table(const Tokens& tokens, const std::string& keyword, const std::string& header);
  Status color_scalars(const Tokens& tokens, const std::string& keyword, const std::string& header);
  Status texture_coordinates(const Tokens& tokens, const std::string& keyword, const std::string& header);
  Status field(const Tokens& tokens, const std::string& keyword, const std::string& header);
  Status field_array();
  Status metadata(const Tokens& tokens, const std::string& keyword, const std::string& header);

  // The decoded text would now hold `more` further bytes without exceeding its limit.
  bool text_fits(std::uint64_t more) const {
    return text_.size() + block_text_ + pending_bound_ + more <= kMaxDecodedText;
  }
  // Counts the exact text of the blocks of reals that only their bound accounts for.
  void settle_pending();
  // Counts the text of `n` values line by line, as it would be written, so that the first
  // fault met wins: `value_length(i)` gives the i-th value's text length or its fault.
  template <class ValueLength>
  Status replay_lines(std::size_t n, ValueLength&& value_length);
  void add_block(VtkLegacyBlock block);

  std::span<const std::uint8_t> bytes_;
  // Checked twice: against the text lines read from the input in line(), and at the end of read()
  // against the lines of the ASCII form.
  std::uint64_t budget_;
  std::size_t pos_ = 0;
  std::uint64_t lines_read_ = 0;
  std::string text_;  // the header lines of the ASCII form
  // text_lines_ includes the lines the blocks stand for, header_lines_ leaves them out.
  std::uint64_t text_lines_ = 0, header_lines_ = 0;
  std::vector<VtkLegacyBlock> blocks_;
  // Runs parallel to blocks_ and does not decrease, which lets read() merge blocks and header
  // lines in a single pass.
  std::vector<std::uint64_t> block_at_;  // the number of header lines before each block
  std::uint64_t block_text_ = 0;         // the exact text of the blocks, but for the pending ones
  std::uint64_t pending_bound_ = 0;      // a bound of the text of the pending blocks
  // Indices into blocks_ of real arrays whose text is so far known by its upper bound alone.
  std::vector<std::size_t> pending_;
  std::uint64_t total_ = 0;
  // The dataset name in capitals; it decides which cell sections are accepted.
  std::string kind_;
  int association_ = 0;  // 0 none, 1 points, 2 cells
  // Allow each association to be declared once, so its item count cannot change after arrays were
  // sized with it.
  bool point_data_seen_ = false, cell_data_seen_ = false;
  std::uint64_t point_count_ = 0, cell_count_ = 0;
};

// Returns a copy of the next line without its line break and moves the cursor behind it. Fails
// when the line budget is used up, at the end of the input, on an overlong line and on invalid
// UTF-8. In the UTF-8 case the cursor has already moved, so a caller that merely peeks has to
// restore both pos_ and lines_read_.
Result<std::string> LegacyBinaryReader::line(std::string_view label) {
  const std::string name(label);
  // Saturates at the top, so an unlimited budget of UINT64_MAX cannot be passed by wrapping or
  // counting.
  if (lines_read_ != UINT64_MAX) ++lines_read_;
  if (lines_read_ > budget_) {
    return ConvertError::limit("VTK legacy input exceeds " + std::to_string(budget_) + " text lines");
  }
  if (pos_ >= bytes_.size()) return ConvertError::invalid("VTK legacy " + name + " line is missing");
  std::size_t end = pos_;
  while (end < bytes_.size() && bytes_[end] != '\n') ++end;
  if (end - pos_ > kMaxBinaryLineBytes)
    return ConvertError::limit("VTK legacy " + name + " line exceeds 1048576 bytes");
  std::string_view text(reinterpret_cast<const char*>(bytes_.data()) + pos_, end - pos_);
  // The last line may end with the input instead of a line feed; the cursor then stops at the end.
  pos_ = end < bytes_.size() ? end + 1 : end;
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  if (const std::optional<std::string> fault = utf8_error_text(text)) {
    return ConvertError::invalid("VTK legacy " + name + " is not UTF-8: " + *fault);
  }
  return std::string(text);
}

// Adds a header line to the ASCII form, counting its line feed.
Status LegacyBinaryReader::write_line(std::string_view text) {
  if (!text_fits(text.size() + 1)) {
    // The pending bounds may be far above the true lengths. Settling them can free room, so the
    // limit is reported only if the line still does not fit.
    settle_pending();
    if (!text_fits(text.size() + 1)) return ConvertError::limit("VTK legacy decoded text exceeds 134217728 bytes");
  }
  text_.append(text);
  text_.push_back('\n');
  ++text_lines_;
  ++header_lines_;
  return {};
}

// The slow, exact way to account for a block, used when the quick sum does not fit or a value is
// faulty. Lengths are added to block_text_ line by line, so a size limit reached on an earlier
// line is reported before a bad value on a later one.
template <class ValueLength>
Status LegacyBinaryReader::replay_lines(std::size_t n, ValueLength&& value_length) {
  std::uint64_t line = 0;
  for (std::size_t i = 0; i < n; ++i) {
    Result<std::uint64_t> length = value_length(i);
    if (!length) return std::move(length).error();
    // The first value of a line has no space before it. Lengths 3, 1 and 2 on a short last line
    // give 3 + 2 + 3 = 8, and the line feed makes 9.
    line += (i % kVtkLegacyValuesPerLine == 0 ? 0 : 1) + *length;
    // A line ends when it holds kVtkLegacyValuesPerLine values or the array runs out, so a short
    // last line is counted too.
    if (i % kVtkLegacyValuesPerLine == kVtkLegacyValuesPerLine - 1 || i + 1 == n) {
      if (!text_fits(line + 1)) return ConvertError::limit("VTK legacy decoded text exceeds 134217728 bytes");
      block_text_ += line + 1;
      line = 0;
    }
  }
  return {};
}

// Replaces the pending bounds by exact lengths, which means formatting each pending value. That
// cost is put off until a check fails and is not paid at all by files that stay far from the
// limit.
void LegacyBinaryReader::settle_pending() {
  for (const std::size_t b : pending_) {
    std::uint64_t length = blocks_[b].reals.size();  // a space or line feed after each value
    for (const double v : blocks_[b].reals) length += vtk_real_text_length(v);
    block_text_ += length;
  }
  pending_.clear();
  // Reset together with the list, or the same text would be counted twice, as bound and as exact
  // length.
  pending_bound_ = 0;
}

// Records a decoded array and the number of header lines before it. The header line of a section
// must therefore be written before its payload is read, otherwise the values would land in front
// of it.
void LegacyBinaryReader::add_block(VtkLegacyBlock block) {
  if (block.size() == 0) return;  // no values, no lines
  text_lines_ += block.line_count();
  block_at_.push_back(header_lines_);
  blocks_.push_back(std::move(block));
}

// Passes over at most one line break after a payload: CR LF, a lone CR or a lone LF. If something
// else follows, the cursor stays, so a keyword directly behind the data is kept.
void LegacyBinaryReader::skip_line_break() {
  if (pos_ + 1 < bytes_.size() && bytes_[pos_] == '\r' && bytes_[pos_ + 1] == '\n') {
    pos_ += 2;
  } else if (pos_ < bytes_.size() && (bytes_[pos_] == '\r' || bytes_[pos_] == '\n')) {
    ++pos_;
  }
}

Status LegacyBinaryReader::count_total(std::uint64_t n, std::string_view /*label*/) {
  total_ += n;  // each payload is at most 8000000 values, so the sum cannot overflow first
  if (total_ > kMaxTotalValues) return ConvertError::limit("VTK legacy arrays exceed 16000000 total values");
  return {};
}

// Decodes n real values into a block, counts their text and moves the cursor past them. Non-finite
// values are refused.
Status LegacyBinaryReader::reals(std::uint64_t n, VtkNumberType type, std::string_view label) {
  const std::string name(label);
  const std::size_t w = vtk_number_width(type);
  // Dividing the remaining bytes by the width avoids the product n * w, which could overflow for a
  // large count. With 100 bytes left, 12 doubles fit and 13 are truncated. It also precedes the
  // resize, so the allocation stays in proportion to the input.
  if (n > (bytes_.size() - pos_) / w) return ConvertError::invalid("VTK legacy " + name + " data is truncated");
  VtkLegacyBlock block;
  block.real = true;
  block.reals.resize(static_cast<std::size_t>(n));
  decode_vtk_numbers(type, bytes_.data() + pos_, true, block.reals);
  std::uint64_t bound = n;  // a space or line feed after each value
  bool finite = true;
  for (const double v : block.reals) {
    // Leaving early makes the bound incomplete, but it is not used then, as the branch below also
    // requires `finite`.
    if (!std::isfinite(v)) {
      finite = false;
      break;
    }
    bound += vtk_real_text_bound(v);
  }
  // The quick path: if even the upper bound fits, the exact lengths need not be computed now.
  if (finite && text_fits(bound)) {
    pending_bound_ += bound;
    pending_.push_back(blocks_.size());
  } else {
    // Exact lengths of the earlier arrays are needed first, so that the replay tests against the
    // real remaining room and not against their bounds.
    settle_pending();
    Status replayed = replay_lines(block.reals.size(), [&](std::size_t i) -> Result<std::uint64_t> {
      const double v = block.reals[i];
      if (!std::isfinite(v)) return ConvertError::invalid("VTK legacy " + name + " contains a non-finite value");
      return vtk_real_text_length(v);
    });
    if (!replayed) return replayed;
  }
  pos_ += static_cast<std::size_t>(n) * w;
  add_block(std::move(block));
  skip_line_break();
  return count_total(n, label);
}

// Decodes n non-negative integers into a block. Digit counts are cheap, so the length is exact
// from the start and index blocks are not put on the pending list.
Status LegacyBinaryReader::indices(std::uint64_t n, VtkNumberType type, std::string_view label) {
  const std::string name(label);
  if (n > kMaxPayloadValues) return ConvertError::limit("VTK legacy " + name + " exceeds 8000000 indices");
  const std::size_t w = vtk_number_width(type);
  if (n > (bytes_.size() - pos_) / w) return ConvertError::invalid("VTK legacy " + name + " data is truncated");
  VtkLegacyBlock block;
  block.indices.resize(static_cast<std::size_t>(n));
  const bool whole = decode_vtk_integers(type, bytes_.data() + pos_, true, block.indices);
  // For 12, 7 and 100 this gives 3 separators and 2 + 1 + 3 digits, 9 bytes in all.
  std::uint64_t length = n;  // a space or line feed after each value
  for (const std::uint64_t v : block.indices) length += vtk_index_text_length(v);
  // A failure here need not be final: the pending bounds of real arrays count in text_fits, and
  // the replay after settling may still succeed.
  if (whole && text_fits(length)) {
    block_text_ += length;
  } else {
    settle_pending();
    Status replayed = replay_lines(block.indices.size(), [&](std::size_t i) -> Result<std::uint64_t> {
      bool negative = false;
      // Reads the raw value again from the input, as the sign is needed to name the fault. This
      // relies on pos_ still pointing at the start of the payload.
      const std::uint64_t v = decode_vtk_integer_bits(type, bytes_.data() + pos_ + i * w, true, negative);
      if (negative) return ConvertError::invalid("invalid VTK legacy " + name + " index");
      return vtk_index_text_length(v);
    });
    if (!replayed) return replayed;
  }
  pos_ += static_cast<std::size_t>(n) * w;
  add_block(std::move(block));
  skip_line_break();
  return count_total(n, label);
}

// Passes over a payload without decoding it. It creates no block and adds no text, but its values
// still count toward the file's total.
Status LegacyBinaryReader::skip(std::uint64_t n, VtkNumberType type, std::string_view label) {
  const std::string name(label);
  if (n > kMaxPayloadValues) return ConvertError::limit("VTK legacy " + name + " exceeds 8000000 values");
  const std::size_t w = vtk_number_width(type);
  if (n > (bytes_.size() - pos_) / w) return ConvertError::invalid("VTK legacy " + name + " data is truncated");
  // The count was limited and compared with the remaining bytes above, so this product cannot
  // overflow or leave the input.
  pos_ += static_cast<std::size_t>(n) * w;
  skip_line_break();
  return count_total(n, label);
}

// Gives the number of tuples an attribute array has, taken from the latest POINT_DATA or CELL_DATA
// line. The keyword serves the error message alone.
Result<std::uint64_t> LegacyBinaryReader::association_count(const std::string& keyword) {
  if (association_ == 0) return ConvertError::invalid("VTK " + keyword + " must follow POINT_DATA or CELL_DATA");
  return association_ == 1 ? point_count_ : cell_count_;
}

Status LegacyBinaryReader::cells(const std::vector<std::string_view>& tokens, const std::string& keyword,
                                 const std::string& header) {
  // One function serves five keywords: CELLS belongs to an unstructured grid, the four others to
  // polydata.
  const bool grid = keyword == "CELLS";
  if ((grid ? kind_ != "UNSTRUCTURED_GRID" : kind_ != "POLYDATA") || tokens.size() != 3) {
    return ConvertError::invalid("invalid VTK " + std::string(tokens[0]) + " header for dataset " + kind_);
  }
  Result<std::uint64_t> n = parse_vtk_count(tokens[1], "cell");
  if (!n) return std::move(n).error();
  Result<std::uint64_t> size = parse_vtk_count(tokens[2], "cell connectivity value");
  if (!size) return std::move(size).error();
  // The count may be one above a million because in the offsets layout it counts offsets, one more
  // than there are cells.
  if (*n > 1000001 || *size > kMaxPayloadValues) {
    return ConvertError::limit("VTK legacy cell/connectivity count exceeds the mesh limit");
  }
  if (Status status = write_line(header); !status) return status;
  // The offsets/connectivity layout opens with an OFFSETS line naming its number type.
  const std::size_t mark = pos_;
  // The next line is read on trial. In the classic layout raw integers start here, so both the
  // cursor and the line count are remembered for going back.
  const std::uint64_t lines_mark = lines_read_;
  if (pos_ < bytes_.size()) {
    Result<std::string> next = line("cell offsets");
    // An error is dropped on purpose: binary integers read as a line can well be invalid UTF-8 or
    // overlong, which just means that the offsets layout is not in use.
    if (next) {
      const std::vector<std::string_view> words = split_number_list(*next);
      if (words.size() == 2 && ascii_upper(words[0]) == "OFFSETS") {
        Result<VtkNumberType> offset_type = parse_vtk_binary_type(words[1]);
        if (!offset_type) return std::move(offset_type).error();
        if (Status status = write_line("OFFSETS " + std::string(words[1])); !status) return status;
        // Offsets are read first, then a CONNECTIVITY line with a number type of its own and
        // `size` values. The two arrays may differ in width.
        if (Status status = indices(*n, *offset_type, keyword + " offsets"); !status) return status;
        Result<std::string> conn = line("cell connectivity");
        if (!conn) return std::move(conn).error();
        const std::vector<std::string_view> conn_words = split_number_list(*conn);
        if (conn_words.size() != 2 || ascii_upper(conn_words[0]) != "CONNECTIVITY") {
          return ConvertError::invalid("VTK legacy " + keyword + " offsets are not followed by CONNECTIVITY");
        }
        Result<VtkNumberType> conn_type = parse_vtk_binary_type(conn_words[1]);
        if (!conn_type) return std::move(conn_type).error();
        if (Status status = write_line("CONNECTIVITY " + std::string(conn_words[1])); !status) return status;
        return indices(*size, *conn_type, keyword + " connectivity");
      }
    }
  }
  // Undoes the trial read, so the payload starts at its first byte again and the bytes taken for a
  // line do not use up the budget.
  pos_ = mark;
  lines_read_ = lines_mark;
  // The classic layout mixes node counts and indices as 32-bit integers: one triangle is 3, a, b,
  // c, so it has a size of 4 values.
  return indices(*size, VtkNumberType::Int32, keyword);
}

// Checks the opening lines and notes the dataset kind that later sections are tested against.
// Nothing is written until all of them have been accepted.
Status LegacyBinaryReader::header() {
  Result<std::string> id = line("file identifier");
  if (!id) return std::move(id).error();
  if (!id->starts_with("# vtk DataFile Version")) return ConvertError::invalid("invalid VTK legacy file header");
  Result<std::string> title = line("title");
  if (!title) return std::move(title).error();
  Result<std::string> encoding = line("encoding");
  if (!encoding) return std::move(encoding).error();
  if (ascii_lower(trim_unicode_white_space(*encoding)) != "binary") {
    return ConvertError::invalid("VTK legacy binary parser requires a BINARY header");
  }
  // Blank lines may stand between the encoding and the DATASET declaration.
  Result<std::string> dataset = line("dataset declaration");
  while (dataset && trim_unicode_white_space(*dataset).empty()) dataset = line("dataset declaration");
  if (!dataset) return std::move(dataset).error();
  const Tokens words = split_number_list(*dataset);
  if (words.size() != 2 || ascii_lower(words[0]) != "dataset") {
    return ConvertError::invalid("VTK legacy file is missing its DATASET declaration");
  }
  kind_ = ascii_upper(words[1]);
  if (kind_ != "POLYDATA" && kind_ != "UNSTRUCTURED_GRID") {
    return ConvertError::unsupported("binary VTK legacy dataset '" + kind_ +
                                     "' is unsupported; use UNSTRUCTURED_GRID or POLYDATA");
  }
  // The encoding line is replaced by "ASCII", because the text reader is given the file as if it
  // were in that form. Blank lines before DATASET are left out.
  for (const std::string& text : {*id, *title, std::string("ASCII"), *dataset}) {
    if (Status status = write_line(text); !status) return status;
  }
  return {};
}

// Looks a keyword up in a constant table and returns null if it is unknown, which read() reports
// as unsupported. The keyword must come in capitals, as the comparison is exact. A new section
// needs an entry here with the common signature.
LegacyBinaryReader::Section LegacyBinaryReader::section_reader(std::string_view keyword) {
  struct Entry {
    std::string_view keyword;
    Section read;
  };
  static constexpr Entry kSections[] = {
      {"POINTS", &LegacyBinaryReader::points},
      {"CELLS", &LegacyBinaryReader::cells},
      {"VERTICES", &LegacyBinaryReader::cells},
      {"LINES", &LegacyBinaryReader::cells},
      {"POLYGONS", &LegacyBinaryReader::cells},
      {"TRIANGLE_STRIPS", &LegacyBinaryReader::cells},
      {"CELL_TYPES", &LegacyBinaryReader::cell_types},
      {"POINT_DATA", &LegacyBinaryReader::data_association},
      {"CELL_DATA", &LegacyBinaryReader::data_association},
      {"SCALARS", &LegacyBinaryReader::scalars},
      {"VECTORS", &LegacyBinaryReader::attribute},
      {"NORMALS", &LegacyBinaryReader::attribute},
      {"TENSORS", &LegacyBinaryReader::attribute},
      {"LOOKUP_TABLE", &LegacyBinaryReader::lookup_table},
      {"COLOR_SCALARS", &LegacyBinaryReader::color_scalars},
      {"TEXTURE_COORDINATES", &LegacyBinaryReader::texture_coordinates},
      {"FIELD", &LegacyBinaryReader::field},
      {"METADATA", &LegacyBinaryReader::metadata},
  };
  for (const Entry& entry : kSections) {
    if (entry.keyword == keyword) return entry.read;
  }
  return nullptr;
}

Status LegacyBinaryReader::points(const Tokens& tokens, const std::string&, const std::string& header) {
  if (tokens.size() != 3) return ConvertError::invalid("invalid VTK POINTS header");
  Result<std::uint64_t> n = parse_vtk_count(tokens[1], "point");
  if (!n) return std::move(n).error();
  // Also keeps n * 3 below at 3000000 or less, within the limit for one payload, which reals()
  // does not test itself.
  if (*n > 1000000) return ConvertError::limit("VTK legacy point count exceeds 1000000");
  Result<VtkNumberType> type = parse_vtk_binary_type(tokens[2]);
  if (!type) return std::move(type).error();
  if (Status s = write_line(header); !s) return s;
  return reals(*n * 3, *type, "point coordinates");
}

// One type number per cell, stored as 32-bit integers; indices() applies the payload limit and
// refuses negative values.
Status LegacyBinaryReader::cell_types(const Tokens& tokens, const std::string&, const std::string& header) {
  if (kind_ != "UNSTRUCTURED_GRID" || tokens.size() != 2) {
    return ConvertError::invalid("invalid VTK CELL_TYPES header");
  }
  Result<std::uint64_t> n = parse_vtk_count(tokens[1], "cell type");
  if (!n) return std::move(n).error();
  if (Status s = write_line(header); !s) return s;
  return indices(*n, VtkNumberType::Int32, "CELL_TYPES");
}

// POINT_DATA or CELL_DATA: the attributes that follow belong to the points or the cells.
Status LegacyBinaryReader::data_association(const Tokens& tokens, const std::string& keyword,
                                            const std::string& header) {
  if (tokens.size() != 2) return ConvertError::invalid("invalid VTK " + std::string(tokens[0]) + " header");
  Result<std::uint64_t> n = parse_vtk_count(tokens[1], "data item");
  if (!n) return std::move(n).error();
  if (*n > 1000000) return ConvertError::limit("VTK legacy data item count exceeds the mesh limit");
  // From here on scalars, vectors and the like take their tuple count from this declaration. The
  // later of the two sections replaces the current association, while both counts are kept.
  if (keyword == "POINT_DATA") {
    if (point_data_seen_) return ConvertError::invalid("duplicate VTK POINT_DATA section");
    point_data_seen_ = true;
    point_count_ = *n;
    association_ = 1;
  } else {
    if (cell_data_seen_) return ConvertError::invalid("duplicate VTK CELL_DATA section");
    cell_data_seen_ = true;
    cell_count_ = *n;
    association_ = 2;
  }
  return write_line(header);
}

// Reads a scalar array of one to 64 components. Its values are handed on as a block, unlike those
// of the other attributes, which are skipped.
Status LegacyBinaryReader::scalars(const Tokens& tokens, const std::string&, const std::string& header) {
  if (tokens.size() != 3 && tokens.size() != 4) return ConvertError::invalid("invalid VTK SCALARS header");
  if (association_ == 0) return ConvertError::invalid("VTK legacy SCALARS must follow POINT_DATA or CELL_DATA");
  // The component count is an optional fourth word; "SCALARS t float" has one component.
  std::uint64_t components = 1;
  if (tokens.size() == 4) {
    Result<std::uint64_t> c = parse_vtk_count(tokens[3], "scalar component");
    if (!c) return std::move(c).error();
    components = *c;
  }
  if (components < 1 || components > 64) {
    return ConvertError::limit("VTK legacy scalar component count must be between 1 and 64");
  }
  Result<VtkNumberType> type = parse_vtk_binary_type(tokens[2]);
  if (!type) return std::move(type).error();
  // This line stands between the header and the values and has to be consumed before reals() runs,
  // or its text would be decoded as numbers.
  Result<std::string> table = line("SCALARS LOOKUP_TABLE");
  if (!table) return std::move(table).error();
  const Tokens table_words = split_number_list(*table);
  if (table_words.size() < 2 || ascii_lower(table_words[0]) != "lookup_table") {
    return ConvertError::invalid("VTK legacy SCALARS is missing LOOKUP_TABLE");
  }
  // At most 1000000 items times 64 components, so the product cannot overflow before it is
  // compared with the limit.
  const std::uint64_t count = (association_ == 1 ? point_count_ : cell_count_) * components;
  if (count > kMaxPayloadValues) {
    return ConvertError::limit("VTK legacy scalar array exceeds the per-array value limit");
  }
  // Header line, table line and then values: the block is placed by the number of header lines
  // written, so this order puts it behind both.
  if (Status s = write_line(header); !s) return s;
  if (Status s = write_line(trim_unicode_white_space(*table)); !s) return s;
  return reals(count, *type, "SCALARS values");
}

// VECTORS, NORMALS or TENSORS: skipped, three or nine values a point or cell.
Status LegacyBinaryReader::attribute(const Tokens& tokens, const std::string& keyword, const std::string& header) {
  const std::string shown(tokens[0]);
  if (tokens.size() != 3) return ConvertError::invalid("invalid VTK " + shown + " header");
  Result<std::uint64_t> count = association_count(shown);
  if (!count) return std::move(count).error();
  Result<VtkNumberType> type = parse_vtk_binary_type(tokens[2]);
  if (!type) return std::move(type).error();
  if (Status s = write_line(header); !s) return s;
  // 1000 points take 3000 values for VECTORS or NORMALS and 9000 for TENSORS. The association
  // count is at most a million, which rules out overflow.
  return skip(*count * (keyword == "TENSORS" ? 9 : 3), *type, shown);
}

Status LegacyBinaryReader::lookup_table(const Tokens& tokens, const std::string&, const std::string& header) {
  if (tokens.size() != 3) return ConvertError::invalid("invalid VTK LOOKUP_TABLE header");
  Result<std::uint64_t> size = parse_vtk_count(tokens[2], "lookup table entry");
  if (!size) return std::move(size).error();
  // Tested before the multiplication; a wrapped product could look small and leave the cursor in
  // the middle of the table.
  if (*size > UINT64_MAX / 4) return ConvertError::limit("VTK lookup table value count overflowed");
  if (Status s = write_line(header); !s) return s;
  // Four bytes per entry, so a table with 256 entries takes 1024 bytes.
  return skip(*size * 4, VtkNumberType::UInt8, "LOOKUP_TABLE");
}

// The header names no number type, since each component is stored as one unsigned byte: 1000
// points with 3 components take 3000 bytes.
Status LegacyBinaryReader::color_scalars(const Tokens& tokens, const std::string&, const std::string& header) {
  if (tokens.size() != 3) return ConvertError::invalid("invalid VTK COLOR_SCALARS header");
  Result<std::uint64_t> count = association_count(std::string(tokens[0]));
  if (!count) return std::move(count).error();
  Result<std::uint64_t> m = parse_vtk_count(tokens[2], "color scalar component");
  if (!m) return std::move(m).error();
  if (*m < 1 || *m > 4) return ConvertError::invalid("VTK COLOR_SCALARS component count must be between 1 and 4");
  if (Status s = write_line(header); !s) return s;
  return skip(*count * *m, VtkNumberType::UInt8, "COLOR_SCALARS");
}

// Skips one to three components per item in the type given by the fourth word. The type matters
// even for skipped data, as its width decides how far the cursor moves.
Status LegacyBinaryReader::texture_coordinates(const Tokens& tokens, const std::string&, const std::string& header) {
  if (tokens.size() != 4) return ConvertError::invalid("invalid VTK TEXTURE_COORDINATES header");
  Result<std::uint64_t> count = association_count(std::string(tokens[0]));
  if (!count) return std::move(count).error();
  Result<std::uint64_t> dim = parse_vtk_count(tokens[2], "texture-coordinate component");
  if (!dim) return std::move(dim).error();
  if (*dim < 1 || *dim > 3) {
    return ConvertError::invalid("VTK texture-coordinate component count must be between 1 and 3");
  }
  Result<VtkNumberType> type = parse_vtk_binary_type(tokens[3]);
  if (!type) return std::move(type).error();
  if (Status s = write_line(header); !s) return s;
  return skip(*count * *dim, *type, "TEXTURE_COORDINATES");
}

// One array of a FIELD: its descriptor, its values skipped, and the METADATA block that
// may follow it.
Status LegacyBinaryReader::field_array() {
  Result<std::string> descriptor = line("FIELD array descriptor");
  if (!descriptor) return std::move(descriptor).error();
  const Tokens parts = split_number_list(*descriptor);
  // Arrays without values (VTK writes "NULL_ARRAY") are not followed by data.
  if (parts.size() == 1 && parts[0] == "NULL_ARRAY") return {};
  if (parts.size() != 4) return ConvertError::invalid("invalid VTK FIELD array descriptor");
  Result<std::uint64_t> components = parse_vtk_count(parts[1], "FIELD component");
  if (!components) return std::move(components).error();
  Result<std::uint64_t> tuples = parse_vtk_count(parts[2], "FIELD tuple");
  if (!tuples) return std::move(tuples).error();
  if (*components < 1 || *components > 64) {
    return ConvertError::limit("VTK FIELD component count must be between 1 and 64");
  }
  // The components were found to be at least 1 above, so the division is defined. A product that
  // fits but exceeds the payload limit is refused by skip().
  if (*tuples > UINT64_MAX / *components) return ConvertError::limit("VTK FIELD value count overflowed");
  Result<VtkNumberType> type = parse_vtk_binary_type(parts[3]);
  if (!type) return std::move(type).error();
  // The result is kept until the end, so an array that could not be skipped still fails the field
  // after the look at what follows.
  Status status = skip(*components * *tuples, *type, "FIELD");
  // A METADATA block may follow each array.
  const std::size_t mark = pos_;
  // Both marks allow the trial read below to be undone when the next line belongs to another array
  // or section.
  const std::uint64_t lines_mark = lines_read_;
  // At the end of the input an empty text stands in, as line() would report a missing line there.
  Result<std::string> peek = pos_ < bytes_.size() ? line("FIELD array metadata") : Result<std::string>(std::string());
  if (peek && ascii_upper(trim_unicode_white_space(*peek)) == "METADATA") {
    if (Status meta = metadata({}, {}, {}); !meta) return meta;
  } else {
    pos_ = mark;
    lines_read_ = lines_mark;
  }
  return status;
}

// Walks through the announced number of arrays and skips their values. They produce no blocks, so
// writing the header line after them puts no values in the wrong place.
Status LegacyBinaryReader::field(const Tokens& tokens, const std::string&, const std::string& header) {
  if (tokens.size() != 3) return ConvertError::invalid("invalid VTK FIELD header");
  Result<std::uint64_t> arrays = parse_vtk_count(tokens[2], "FIELD array");
  if (!arrays) return std::move(arrays).error();
  if (*arrays > 100000) return ConvertError::limit("VTK FIELD array count exceeds 100000");
  for (std::uint64_t a = 0; a < *arrays; ++a) {
    if (Status status = field_array(); !status) return status;
  }
  return write_line(header);
}

// Consumes lines up to and including the next blank one, or to the end of the input. Its arguments
// are unused, which lets field_array() call it with empty ones, and nothing of it enters the ASCII
// form.
Status LegacyBinaryReader::metadata(const Tokens&, const std::string&, const std::string&) {
  // Array metadata (component names, information keys) runs to the next blank line.
  while (pos_ < bytes_.size()) {
    Result<std::string> meta = line("METADATA");
    if (!meta) return std::move(meta).error();
    if (trim_unicode_white_space(*meta).empty()) break;
  }
  return {};
}

Result<Mesh> LegacyBinaryReader::read() {
  if (Status status = header(); !status) return std::move(status).error();
  // Each pass handles one section. The cursor must stand at the start of a text line here; a
  // leftover line break shows up as a blank line and is skipped.
  while (pos_ < bytes_.size()) {
    Result<std::string> raw = line("data section");
    if (!raw) return std::move(raw).error();
    const std::string text(trim_unicode_white_space(*raw));
    if (text.empty()) continue;
    // The tokens are views into `text`, so they hold for this pass, during which the section
    // function uses them.
    const Tokens tokens = split_number_list(text);
    const std::string keyword = ascii_upper(tokens[0]);
    const Section read_section = section_reader(keyword);
    if (read_section == nullptr) {
      return ConvertError::unsupported("binary VTK legacy section '" + std::string(tokens[0]) + "' is unsupported");
    }
    if (Status status = (this->*read_section)(tokens, keyword, text); !status) return std::move(status).error();
  }
  // A small binary payload can stand for many text lines, so the ASCII form is measured against
  // the budget as well, before the line list is reserved.
  if (text_lines_ > budget_) {
    return ConvertError::limit("VTK legacy input exceeds " + std::to_string(budget_) + " lines");
  }
  // The header lines as the text reader splits them, with each block's lines where its
  // values stood.
  const Tokens headers = trimmed_lines(text_);
  std::vector<std::string_view> lines;
  lines.reserve(static_cast<std::size_t>(text_lines_));
  std::size_t b = 0;
  // Runs one step past the last header line, so that blocks recorded after it are placed too. A
  // block with block_at_ 5 goes in when h is 5, behind the headers with indices 0 to 4.
  for (std::size_t h = 0; h <= headers.size(); ++h) {
    for (; b < blocks_.size() && block_at_[b] == h; ++b) {
      // Tells the text reader where the block begins in the combined list; the lines it covers are
      // filled with the same placeholder.
      blocks_[b].first_line = lines.size();
      lines.insert(lines.end(), blocks_[b].line_count(), kVtkLegacyBlockLine);
    }
    if (h < headers.size()) lines.push_back(headers[h]);
  }
  // The header lines are views into text_ and the blocks are members, so both stay valid during
  // this call.
  return read_vtk_legacy_lines(std::move(lines), blocks_);
}

}  // namespace

// Counts decimal digits without formatting: the bit width gives an estimate that is right or one
// too low, and one table lookup corrects it.
std::size_t vtk_index_text_length(std::uint64_t v) {
  static constexpr std::uint64_t kPow10[20] = {1ULL,
                                               10ULL,
                                               100ULL,
                                               1000ULL,
                                               10000ULL,
                                               100000ULL,
                                               1000000ULL,
                                               10000000ULL,
                                               100000000ULL,
                                               1000000000ULL,
                                               10000000000ULL,
                                               100000000000ULL,
                                               1000000000000ULL,
                                               10000000000000ULL,
                                               100000000000000ULL,
                                               1000000000000000ULL,
                                               10000000000000000ULL,
                                               100000000000000000ULL,
                                               1000000000000000000ULL,
                                               10000000000000000000ULL};
  // Makes 0 count as one digit. Other results stay the same, since an even number raised by one
  // cannot reach a power of ten above 1.
  const std::uint64_t x = v | 1;
  // 1233 / 4096 approximates log10(2). For 999 and 1000 the width is 10 and t is 3; 999 lies below
  // 1000 and has 3 digits, while 1000 gets the extra one. The largest width, 64, gives 19, the
  // last index of the table.
  const auto t = static_cast<std::size_t>((std::bit_width(x) * 1233) >> 12);
  return t + (x >= kPow10[t] ? 1 : 0);
}

// Formats the value in the shortest fixed notation that reads back exactly and returns the length,
// minus sign included: -2.5 takes 4 characters. Very small values need over 300 characters, for
// which the buffer leaves room.
std::size_t vtk_real_text_length(double v) {
  char buf[512];
  return static_cast<std::size_t>(std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed).ptr - buf);
}

// The text has at most 17 significant digits; with P digits before the point (P below 1
// for a value below 1) it is P characters long when P is 17 or more, at most 18 when P is
// between 1 and 16, and "0." with -P zeros and the digits, at most 19 - P, below that. A
// binary exponent bounds P from both sides, and one more either way covers the rounding.
std::size_t vtk_real_text_bound(double v) {
  // Built once on first use, one entry per biased exponent. Entry 2047, which marks infinities and
  // NaN, stays 0, so callers must test for finite values first, as reals() does.
  static const std::array<std::uint16_t, 2048> kBounds = [] {
    std::array<std::uint16_t, 2048> bounds{};
    const double log2 = std::log10(2.0);
    auto length = [](long p) { return p >= 17 ? p : (p >= 1 ? 18L : 19 - p); };
    for (int e = 0; e < 2047; ++e) {
      // A normal value with biased exponent e lies from 2^(e-1023) up to 2^(e-1022). Exponent 0
      // covers zero and the subnormals, whose smallest is 2^-1074.
      const int lo = e == 0 ? -1074 : e - 1023, hi = e == 0 ? -1022 : e - 1022;
      const long p_lo = static_cast<long>(std::floor(lo * log2)), p_hi = static_cast<long>(std::floor(hi * log2)) + 2;
      // The length falls and then rises with the number of digits before the point, so its maximum
      // is at one of the two ends. For 1.0 the ends are 0 and 2, giving 19 and 18, and the bound
      // is 19. Zero shares the entry of the subnormals and is bounded by 343, so long runs of
      // zeros can force reals() onto the exact path.
      bounds[static_cast<std::size_t>(e)] = static_cast<std::uint16_t>(std::max(length(p_lo), length(p_hi)));
    }
    return bounds;
  }();
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
  // Picks the entry by the 11 exponent bits and adds the sign bit as one character for the minus.
  return kBounds[(bits >> 52) & 0x7ff] + (bits >> 63);
}

Result<Mesh> parse_vtk_legacy_binary(std::span<const std::uint8_t> bytes, std::uint64_t line_budget) {
  LegacyBinaryReader reader(bytes, line_budget);
  return reader.read();
}

}  // namespace lq
