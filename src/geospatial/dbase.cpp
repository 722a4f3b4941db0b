// The dBASE III / III+ table reader: the header and field descriptors are checked strictly,
// every value is validated before the first page is emitted (so a refused table leaves no
// page behind), and the active records are drawn by the table grid renderer, 100 rows by
// 32 columns per page. Text fields are decoded from the table's code page: a .cpg sidecar
// beside the table, else the language-driver ID of the header.
#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include <iconv.h>

#include "base/legacy_text.hpp"
#include "base/text_utf8.hpp"
#include "core/read_input.hpp"
#include "geospatial/geospatial_entries.hpp"
#include "input/local_ref.hpp"
#include "table/table.hpp"

namespace lq {

namespace {

// 128 MiB. convert_dbf applies it together with the caller's own limit, and the smaller one
// counts.
constexpr std::uint64_t kMaxDbfInputBytes = 134217728;
constexpr std::uint64_t kMaxDbfRecords = 100000;
// Records times fields, as declared in the header and with deleted records included: 100000
// records of 20 fields just pass, 21 fields are refused.
constexpr std::uint64_t kMaxDbfCells = 2000000;
// Counts the deletion marker byte as well as the fields.
constexpr std::size_t kMaxDbfRecordWidth = 4000;
constexpr std::size_t kMaxDbfFieldWidth = 254;
constexpr std::size_t kDbfRowsPerPage = 100;
constexpr std::size_t kDbfColumnsPerPage = 32;
constexpr std::uint64_t kMaxCpgBytes = 1024;

// Given both for an ID that names no code page and for one whose decoder cannot be opened.
constexpr std::string_view kFallbackNotice =
    "dBASE table has no .cpg sidecar or recognized language-driver ID; text is decoded as Windows-1252";

ConvertError dbase_error(std::string_view message) {
  return ConvertError::invalid("invalid dBASE table: " + std::string(message));
}

// Two upper-case digits, zero-padded (10 gives "0A"); the third byte of the buffer holds the
// terminating NUL.
std::string hex_byte(std::uint8_t b) {
  char buf[3];
  std::snprintf(buf, sizeof buf, "%02X", b);
  return buf;
}

// One column of the table. The width and offset are in bytes of the raw record, not in characters
// of the decoded text.
struct DbfField {
  std::string name;
  std::size_t width = 0;
  std::uint8_t type = 0;
  std::size_t offset = 0;  // within the record
};

// A DOS or Macintosh code page read through the C library's converter.
class IconvDecoder {
 public:
  explicit IconvDecoder(const char* name) : cd_(iconv_open("UTF-8", name)) {}
  // The object owns its conversion descriptor; a copy would close the same one a second time.
  IconvDecoder(const IconvDecoder&) = delete;
  IconvDecoder& operator=(const IconvDecoder&) = delete;
  ~IconvDecoder() {
    if (ok()) iconv_close(cd_);
  }
  // iconv_open reports failure as (iconv_t)-1, not as null. The destructor tests this too, so a
  // failed open is never closed.
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  bool decode_append(std::span<const std::uint8_t> bytes, std::string& out) const {
    return iconv_decode_append(cd_, bytes, out);
  }

 private:
  iconv_t cd_;
};

// The decoder of a table's text fields.
class DbfTextDecoder {
 public:
  static DbfTextDecoder utf8() { return DbfTextDecoder(); }
  static std::optional<DbfTextDecoder> web(std::string_view label) {
    std::optional<LegacyTextDecoder> d = LegacyTextDecoder::open(label);
    if (!d) return std::nullopt;
    DbfTextDecoder out;
    out.legacy_ = std::move(d);
    return out;
  }
  // The decoder is held by shared_ptr because IconvDecoder can be neither copied nor moved, while
  // DbfTextDecoder has to travel by value through optionals and results. Copies share one
  // descriptor.
  static std::optional<DbfTextDecoder> iconv(const char* name) {
    auto d = std::make_shared<IconvDecoder>(name);
    if (!d->ok()) return std::nullopt;
    DbfTextDecoder out;
    out.iconv_ = std::move(d);
    return out;
  }

  // Appends the UTF-8 text; true when a malformed sequence was replaced.
  bool decode_append(std::span<const std::uint8_t> bytes, std::string& out) const {
    if (legacy_) return legacy_->decode_append(bytes, out);
    if (iconv_) return iconv_->decode_append(bytes, out);
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    bool replaced = false;
    for (std::size_t at = 0; at < text.size();) {
      const Utf8Step step = decode_utf8_at(text, at);
      if (step.valid) {
        out.append(text, at, step.length);
      } else {
        append_utf8(out, 0xFFFD);
        replaced = true;
      }
      // A step of length zero still moves one byte on, otherwise the loop would stay at the same
      // place for ever.
      at += step.length == 0 ? 1 : step.length;
    }
    return replaced;
  }

 private:
  // At most one of these two is set, by web() or iconv(). With neither, decode_append takes the
  // bytes as UTF-8, which is why utf8() is just a default-constructed object.
  std::optional<LegacyTextDecoder> legacy_;
  std::shared_ptr<IconvDecoder> iconv_;
};

// The code page of a language-driver ID: a web label, an iconv name, or nothing.
struct DriverCodePage {
  // In each entry exactly one of the two names is set; resolve_dbase_encoding takes the web label
  // when there is one and otherwise passes the iconv name on, so an entry with both null would
  // hand iconv_open a null name.
  std::uint8_t id;
  const char* web;
  const char* iconv;
};
constexpr std::array<DriverCodePage, 55> kDriverCodePages{{
    {0x01, nullptr, "CP437"},        {0x02, nullptr, "CP850"},        {0x03, "windows-1252", nullptr},
    {0x04, nullptr, "MACINTOSH"},    {0x08, nullptr, "CP865"},        {0x09, nullptr, "CP437"},
    {0x0A, nullptr, "CP850"},        {0x0B, nullptr, "CP437"},        {0x0D, nullptr, "CP437"},
    {0x0E, nullptr, "CP850"},        {0x0F, nullptr, "CP437"},        {0x10, nullptr, "CP850"},
    {0x11, nullptr, "CP437"},        {0x12, nullptr, "CP850"},        {0x13, "shift_jis", nullptr},
    {0x14, nullptr, "CP850"},        {0x15, nullptr, "CP437"},        {0x16, nullptr, "CP850"},
    {0x17, nullptr, "CP865"},        {0x18, nullptr, "CP437"},        {0x19, nullptr, "CP437"},
    {0x1A, nullptr, "CP850"},        {0x1B, nullptr, "CP437"},        {0x1C, nullptr, "CP863"},
    {0x1D, nullptr, "CP850"},        {0x1F, nullptr, "CP852"},        {0x22, nullptr, "CP852"},
    {0x23, nullptr, "CP852"},        {0x24, nullptr, "CP860"},        {0x25, nullptr, "CP850"},
    {0x26, nullptr, "CP866"},        {0x37, nullptr, "CP850"},        {0x40, nullptr, "CP852"},
    {0x4D, "gbk", nullptr},          {0x4E, "euc-kr", nullptr},       {0x4F, "big5", nullptr},
    {0x50, "windows-874", nullptr},  {0x58, "windows-1252", nullptr}, {0x59, "windows-1252", nullptr},
    {0x64, nullptr, "CP852"},        {0x65, nullptr, "CP866"},        {0x66, nullptr, "CP865"},
    {0x67, nullptr, "CP861"},        {0x6A, nullptr, "CP737"},        {0x6B, nullptr, "CP857"},
    {0x78, "big5", nullptr},         {0x79, "euc-kr", nullptr},       {0x7A, "gbk", nullptr},
    {0x7B, "shift_jis", nullptr},    {0x7C, "windows-874", nullptr},  {0x7D, "windows-1255", nullptr},
    {0x7E, "windows-1256", nullptr}, {0xC8, "windows-1250", nullptr}, {0xC9, "windows-1251", nullptr},
    {0xCA, "windows-1254", nullptr},
}};
// Searched after the table above. These entries have web labels only, so the pair needs no iconv
// column.
constexpr std::array<std::pair<std::uint8_t, const char*>, 2> kMoreDriverCodePages{{
    {0xCB, "windows-1253"},
    {0xCC, "windows-1257"},
}};

// The encoding name of a normalised .cpg label, or nothing.
std::optional<std::string> cpg_encoding(const std::string& label) {
  // Labels arrive in lower case with "_" and spaces already turned into "-", so "UTF_8" matches
  // "utf-8" here. A new spelling must be added in that normalised form.
  if (label == "utf8" || label == "utf-8" || label == "65001") return std::string("utf-8");
  // Covers 1250 to 1258, bare or with the prefix: both "1251" and "windows-1251" give
  // "windows-1251".
  for (char d = '0'; d <= '8'; ++d) {
    const std::string digits = std::string("125") + d;
    if (label == digits || label == "windows-" + digits) return "windows-" + digits;
  }
  if (label == "ansi-1252") return std::string("windows-1252");
  if (label == "88591" || label == "iso-8859-1") return std::string("iso-8859-1");
  if (label == "88592" || label == "iso-8859-2") return std::string("iso-8859-2");
  if (label == "932" || label == "sjis" || label == "shiftjis" || label == "shift-jis") return std::string("shift_jis");
  if (label == "936" || label == "gbk") return std::string("gbk");
  if (label == "949" || label == "euc-kr") return std::string("euc-kr");
  if (label == "950" || label == "big5") return std::string("big5");
  // The OEM (DOS) code pages, written as their bare numbers as for the Windows ones above;
  // they are those the language-driver IDs name.
  if (label == "874") return std::string("windows-874");
  // Only the bare number is accepted: "850" gives "cp850", which decoder_for_name turns into the
  // iconv name "CP850".
  for (const char* oem : {"437", "737", "850", "852", "857", "860", "861", "863", "865", "866"}) {
    if (label == oem) return "cp" + label;
  }
  return std::nullopt;
}

// Takes the names cpg_encoding returns. The web decoder is tried first, and iconv serves the names
// it does not open; nothing is returned when neither can read the encoding.
std::optional<DbfTextDecoder> decoder_for_name(const std::string& name) {
  if (name == "utf-8") return DbfTextDecoder::utf8();
  // The web's iso-8859-1 label is windows-1252.
  if (name == "iso-8859-1") return DbfTextDecoder::web("windows-1252");
  if (std::optional<DbfTextDecoder> d = DbfTextDecoder::web(name)) return d;
  if (name == "iso-8859-2") return DbfTextDecoder::iconv("ISO-8859-2");
  if (name.starts_with("cp")) return DbfTextDecoder::iconv(("CP" + name.substr(2)).c_str());
  return std::nullopt;
}

// The decoder chosen for the table and, when it was only a fallback, the notice that tells the
// user so.
struct DbfEncoding {
  DbfTextDecoder decoder;
  std::optional<std::string> notice;
};

// Picks the text decoder. A sidecar takes precedence over the driver ID, and once one has been
// read its label is binding: a label that is unknown, empty or without a decoder refuses the table
// instead of falling back to the ID.
Result<DbfEncoding> resolve_dbase_encoding(const Path& input, std::uint8_t driver_id) {
  const std::filesystem::path p(input);
  std::filesystem::path dir = p.parent_path();
  // A bare file name has an empty parent path, which canonical() could not resolve; "." stands for
  // the current folder.
  if (dir.empty()) dir = ".";
  const std::string stem = p.stem().string();
  if (!stem.empty() && stem != "." && stem != "..") {
    // All eight mixtures of case, since a case-sensitive file system tells "ROADS.CPG" from
    // "ROADS.cpg". The stem keeps its own case, and the first form that can be used ends the
    // search.
    static constexpr std::array<const char*, 8> kForms{"cpg", "Cpg", "cPg", "CPg", "cpG", "CpG", "cPG", "CPG"};
    for (const char* form : kForms) {
      const std::string name = stem + "." + form;
      const std::filesystem::path candidate = dir / name;
      std::error_code ec;
      const std::filesystem::file_status st = std::filesystem::status(candidate, ec);
      // Tested before ec, because status() sets ec for a missing file too; in the other order each
      // absent form would end the conversion with an I/O error.
      if (st.type() == std::filesystem::file_type::not_found) continue;
      if (ec) return ConvertError::io(candidate.string() + ": " + ec.message(), ec.value());
      if (st.type() != std::filesystem::file_type::regular) {
        return dbase_error("code-page sidecar '" + candidate.string() + "' is not a regular file");
      }
      // Read only when it resolves inside the table's folder; a link out of it is skipped.
      std::error_code base_ec;
      const std::filesystem::path base = std::filesystem::canonical(dir, base_ec);
      // From here to the opening of the file, a failure passes on to the next form and in the end
      // to the driver ID. Once the file is open, a failure is an error of the table.
      if (base_ec) continue;
      const std::optional<Path> resolved = resolve_local_reference(base.string(), name);
      if (!resolved) continue;
      std::optional<InputFile> file = open_resolved_local_file(base.string(), *resolved);
      if (!file) continue;
      LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> bytes,
                          read_fd_bounded(file->fd(), kMaxCpgBytes, "dBASE code-page sidecar"));
      std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      if (!is_valid_utf8(text)) return dbase_error(".cpg code-page sidecar is not ASCII/UTF-8");
      // The byte order mark would otherwise stay at the front of the label and keep it from
      // matching.
      if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
      const std::string trimmed(trim_unicode_white_space(text));
      std::string label = trimmed;
      // Only the label is normalised; `trimmed` keeps the spelling of the sidecar for the error
      // message. "Windows 1252" becomes "windows-1252".
      for (char& c : label) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c == '_' || c == ' ') c = '-';
      }
      const std::optional<std::string> encoding = cpg_encoding(label);
      if (!encoding) {
        return ConvertError::unsupported("dBASE code page '" + trimmed +
                                         "' is not supported; convert the table to UTF-8 first");
      }
      std::optional<DbfTextDecoder> decoder = decoder_for_name(*encoding);
      if (!decoder) return ConvertError::unsupported("dBASE code page '" + *encoding + "' is unsupported");
      return DbfEncoding{std::move(*decoder), std::nullopt};
    }
  }
  // No sidecar: the language-driver ID. 0x57 is Windows ANSI; every ID with a code page is
  // read in it; 0x00 and IDs without one fall back to Windows-1252 with the notice.
  const auto fallback = [] { return DbfEncoding{*DbfTextDecoder::web("windows-1252"), std::string(kFallbackNotice)}; };
  if (driver_id == 0x57) return DbfEncoding{*DbfTextDecoder::web("windows-1252"), std::nullopt};
  for (const DriverCodePage& page : kDriverCodePages) {
    if (page.id != driver_id) continue;
    std::optional<DbfTextDecoder> d = page.web ? DbfTextDecoder::web(page.web) : DbfTextDecoder::iconv(page.iconv);
    // The code page is known but this system's converter may lack it. Unlike a sidecar's label,
    // that does not refuse the table: the text is read as Windows-1252 and the notice is given.
    if (!d) return fallback();
    return DbfEncoding{std::move(*d), std::nullopt};
  }
  for (const auto& [id, label] : kMoreDriverCodePages) {
    if (id == driver_id) {
      std::optional<DbfTextDecoder> d = DbfTextDecoder::web(label);
      if (!d) return fallback();
      return DbfEncoding{std::move(*d), std::nullopt};
    }
  }
  return fallback();
}

// Strips NULs and spaces from both ends, as either may pad a fixed-width value. A value of padding
// alone becomes an empty span. The result is a view into the table's bytes, so no text is copied.
std::span<const std::uint8_t> trim_value(std::span<const std::uint8_t> v) {
  std::size_t b = 0, e = v.size();
  while (b < e && (v[b] == 0 || v[b] == ' ')) ++b;
  while (e > b && (v[e - 1] == 0 || v[e - 1] == ' ')) --e;
  return v.subspan(b, e - b);
}

bool is_known_type(std::uint8_t t) { return t == 'C' || t == 'D' || t == 'F' || t == 'L' || t == 'M' || t == 'N'; }

// Checks a value that can refuse the table (D, F, N, L); nothing for the others.
Status validate_value(const DbfField& field, std::span<const std::uint8_t> raw) {
  const auto v = trim_value(raw);
  // A blank value is valid for every type; cell_text turns it into an empty cell by the same test.
  if (v.empty()) return {};
  switch (field.type) {
    case 'D':
      // The digits are checked but not the calendar, so month 13 passes. cell_text relies on there
      // being exactly eight characters when it cuts the date apart.
      if (v.size() != 8 || !std::all_of(v.begin(), v.end(), [](std::uint8_t c) { return c >= '0' && c <= '9'; })) {
        return dbase_error("date field '" + field.name + "' is not YYYYMMDD");
      }
      return {};
    case 'F':
    case 'N':
      if (!is_valid_utf8(std::string_view(reinterpret_cast<const char*>(v.data()), v.size()))) {
        return dbase_error("numeric field '" + field.name + "' is not ASCII");
      }
      return {};
    case 'L': {
      // One byte is enough to look at: read_field_descriptor admits type L only with width 1.
      const std::uint8_t c = v[0];
      if (std::string_view("?FNfnTYty").find(static_cast<char>(c)) == std::string_view::npos) {
        return dbase_error("logical field '" + field.name + "' contains invalid byte 0x" + hex_byte(c));
      }
      return {};
    }
    default: return {};
  }
}

// The cell text of a validated value; sets `replaced` when C text held a malformed sequence.
std::string cell_text(const DbfField& field, std::span<const std::uint8_t> raw, const DbfTextDecoder& decoder,
                      bool& replaced) {
  // Has to trim exactly as validate_value does, since the cases below assume the value that was
  // checked there.
  const auto v = trim_value(raw);
  if (v.empty()) return {};
  const std::string_view text(reinterpret_cast<const char*>(v.data()), v.size());
  switch (field.type) {
    case 'C': {
      std::string out;
      // The flag is only ever set, never cleared, so one variable can gather the result over all
      // cells of the table.
      if (decoder.decode_append(v, out)) replaced = true;
      return out;
    }
    case 'D':
      // A date of zeros is shown as blank. Any other is cut at positions 4 and 6, YYYYMMDD
      // becoming YYYY-MM-DD.
      if (text == "00000000") return {};
      return std::string(text.substr(0, 4)) + "-" + std::string(text.substr(4, 2)) + "-" +
             std::string(text.substr(6, 2));
    case 'F':
    case 'N': return std::string(text);
    case 'L':
      // "?" marks a logical value that was not set and gives an empty cell, not "No".
      if (v[0] == '?') return {};
      return (v[0] == 'T' || v[0] == 't' || v[0] == 'Y' || v[0] == 'y') ? "Yes" : "No";
    // Reached only by a memo field that is not blank, so the label shows which records refer to a
    // memo.
    case 'M': return "[memo omitted]";
    default: {
      std::string out = "[type ";
      // The type byte is taken as a code point: 0x42 shows as "B", and a byte above 0x7F becomes a
      // two-byte character, which keeps the cell valid UTF-8.
      append_utf8(out, field.type);
      return out + " omitted]";
    }
  }
}

// Turns batches of rows into pages. One pager must serve the whole table, because next_page
// carries the page numbering from one batch to the next. It refers to the field list and the sink
// without owning them.
struct DbfPager {
  const std::vector<DbfField>& fields;
  std::uint64_t active = 0;
  std::uint64_t next_page = 1;
  PageSink& sink;

  Status emit(const std::vector<std::vector<std::string>>& rows, std::uint64_t first_row) {
    // One page for each group of 32 columns, all groups of a batch before the next batch. With 40
    // fields, rows 1 to 100 fill a page of columns 1 to 32 and one of columns 33 to 40. Without
    // fields the loop emits nothing, so such a table goes through emit_fieldless_table.
    for (std::size_t g = 0; g < fields.size(); g += kDbfColumnsPerPage) {
      const std::size_t end = std::min(fields.size(), g + kDbfColumnsPerPage);
      Table table;
      for (std::size_t f = g; f < end; ++f) table.header.push_back(fields[f].name);
      for (const auto& row : rows)
        table.rows.emplace_back(row.begin() + static_cast<std::ptrdiff_t>(g),
                                row.begin() + static_cast<std::ptrdiff_t>(end));
      for (std::size_t c = 0; c < end - g; ++c) {
        // Judged by the cells of this page, not by the field type, so a column can be aligned
        // differently on another page. The test for empty rows is needed because all_of is true of
        // an empty range.
        const bool numeric = !table.rows.empty() && std::all_of(table.rows.begin(), table.rows.end(),
                                                                [c](const auto& r) { return is_numeric_cell(r[c]); });
        table.alignments.push_back(numeric ? ColumnAlignment::Right : ColumnAlignment::Left);
      }
      Page page = render_table_grid(table);
      page.number = next_page++;
      page.source_format = "dbf";
      page.title = fields.size() <= kDbfColumnsPerPage
                       ? "dBASE Table"
                       : "dBASE Table \u2014 columns " + std::to_string(g + 1) + "\u2013" + std::to_string(end);
      if (rows.empty()) {
        page.description = "dBASE table with " + std::to_string(fields.size()) + " fields and no active records";
      } else {
        page.description = "dBASE table rows " + std::to_string(first_row) + "\u2013" +
                           std::to_string(first_row + rows.size() - 1) + " of " + std::to_string(active) +
                           " active records";
      }
      LQ_TRY(sink.emit_page(std::move(page)));
    }
    return {};
  }
};

// Little-endian, low byte first: 0x41 0x01 gives 65 + 256 = 321. The caller must make sure that at
// + 1 is inside the data.
std::uint16_t le16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

// The fixed table header: the record count and the header and record lengths.
struct DbfHeader {
  std::uint8_t version = 0;
  std::uint64_t records = 0;
  std::size_t header_len = 0;
  std::size_t record_len = 0;
  std::size_t field_count = 0;
};

Result<DbfHeader> read_dbf_header(std::span<const std::uint8_t> data) {
  // 33 bytes are the 32 fixed ones and the terminator of an empty field list. This one test covers
  // the fixed offsets read below and byte 29, which convert_dbf_bytes reads later.
  if (data.size() < 33) return dbase_error("file is shorter than the fixed table header");
  DbfHeader h;
  h.version = data[0];
  if (h.version != 0x03 && h.version != 0x83) {
    return ConvertError::unsupported("dBASE version 0x" + hex_byte(h.version) +
                                     " is unsupported; dBASE III and III+ tables are supported");
  }
  if (data[14] != 0 || data[15] != 0) {
    return ConvertError::unsupported("dBASE transactions or encrypted tables are unsupported");
  }
  // Held in 64 bits so that the products with the field count and the record length, formed here
  // and in read_dbf_layout, cannot overflow.
  h.records = std::uint64_t{data[4]} | (std::uint64_t{data[5]} << 8) | (std::uint64_t{data[6]} << 16) |
              (std::uint64_t{data[7]} << 24);
  h.header_len = le16(data, 8);
  h.record_len = le16(data, 10);
  // The descriptors run from byte 32 to the 0x0D terminator, as many as the header length
  // holds; writers may pad between the terminator and the first record, which starts at the
  // header length. A table without fields (header length 33) is valid.
  if (h.header_len < 33) return dbase_error("header length does not match 32-byte field descriptors");
  // Keeps the scan below inside the data, as it is bounded by the header length only.
  if (h.header_len > data.size()) return dbase_error("field descriptor terminator is missing");
  std::size_t at = 32;
  // The terminator is looked for only where a descriptor would start, so a 0x0D inside a
  // descriptor does not end the list. With a header length of 97 and two fields, `at` goes 32, 64,
  // 96 and the count is (96 - 32) / 32 = 2.
  while (at < h.header_len && data[at] != 0x0D) {
    // Another descriptor takes 32 bytes and the terminator after it one more; with fewer than 33
    // left they cannot both fit.
    if (h.header_len - at < 33) return dbase_error("field descriptor terminator is missing");
    at += 32;
  }
  if (at >= h.header_len) return dbase_error("field descriptor terminator is missing");
  h.field_count = (at - 32) / 32;
  if (h.records > kMaxDbfRecords) {
    return ConvertError::limit("dBASE table declares " + std::to_string(h.records) + " records; maximum is " +
                               std::to_string(kMaxDbfRecords));
  }
  if (h.records * h.field_count > kMaxDbfCells) {
    return ConvertError::limit("dBASE table declares " + std::to_string(h.records * h.field_count) +
                               " cells; maximum is " + std::to_string(kMaxDbfCells));
  }
  return h;
}

// One 32-byte field descriptor, its offset not yet set.
Result<DbfField> read_field_descriptor(std::span<const std::uint8_t> d, std::size_t i) {
  // The name ends at the first NUL or fills all 11 bytes, in which case it has no terminator.
  std::size_t name_len = 0;
  while (name_len < 11 && d[name_len] != 0) ++name_len;
  const std::string_view raw_name(reinterpret_cast<const char*>(d.data()), name_len);
  if (!is_valid_utf8(raw_name)) return dbase_error("field " + std::to_string(i) + " name is not ASCII/UTF-8");
  DbfField field;
  field.name = std::string(trim_unicode_white_space(raw_name));
  if (field.name.empty()) return dbase_error("field " + std::to_string(i) + " has an empty name");
  field.type = d[11];
  field.width = d[16];
  // The width is a single byte, so what this refuses is 0 and 255.
  if (field.width < 1 || field.width > kMaxDbfFieldWidth) {
    return ConvertError::limit("field '" + field.name + "' width " + std::to_string(field.width) +
                               " is outside 1..=" + std::to_string(kMaxDbfFieldWidth) + " bytes");
  }
  // Zero stands for a type without a prescribed width. The fixed widths of D and L are what
  // validate_value and cell_text build on.
  const std::size_t expected = field.type == 'D' ? 8 : field.type == 'M' ? 10 : field.type == 'L' ? 1 : 0;
  if (expected != 0 && field.width != expected) {
    std::string type_text;
    append_utf8(type_text, field.type);
    return dbase_error("field '" + field.name + "' type '" + type_text + "' has width " + std::to_string(field.width) +
                       ", expected " + std::to_string(expected));
  }
  return field;
}

// The fields laid out in the record, whether a memo may hold text elsewhere, and the field
// types shown only as placeholders, in order of first appearance.
struct DbfLayout {
  std::vector<DbfField> fields;
  bool memo = false;
  std::string odd_types;
};

// Reads the descriptors, gives each field its offset, and holds the declared lengths against the
// real input size. The later passes index records without bounds checks of their own, so this must
// succeed before any record is touched.
Result<DbfLayout> read_dbf_layout(std::span<const std::uint8_t> data, const DbfHeader& h) {
  DbfLayout layout;
  // Either the version byte or a field of type M is enough for the memo notice.
  layout.memo = h.version == 0x83;
  // Starts at 1 because byte 0 of a record is its deletion marker. Fields of widths 10 and 8 get
  // the offsets 1 and 11, and the record is 19 bytes long.
  std::size_t width = 1;
  for (std::size_t i = 0; i < h.field_count; ++i) {
    LQ_ASSIGN_OR_RETURN(DbfField field, read_field_descriptor(data.subspan(32 + 32 * i, 32), i));
    if (field.type == 'M') layout.memo = true;
    if (!is_known_type(field.type) && layout.odd_types.find(static_cast<char>(field.type)) == std::string::npos) {
      layout.odd_types.push_back(static_cast<char>(field.type));
    }
    field.offset = width;
    width += field.width;
    layout.fields.push_back(std::move(field));
  }
  if (width > kMaxDbfRecordWidth) {
    return ConvertError::limit("dBASE record width " + std::to_string(width) + " exceeds " +
                               std::to_string(kMaxDbfRecordWidth) + " bytes");
  }
  // Exact agreement guarantees that each field's offset and width lie inside the record. Without
  // fields the record length must be 1, the marker alone.
  if (width != h.record_len) {
    return dbase_error("record length is " + std::to_string(h.record_len) + " bytes but descriptors require " +
                       std::to_string(width));
  }
  // The size must match to the byte, with one trailing 0x1A as the only permitted extra. A header
  // of 97 bytes and 3 records of 19 need 154 bytes; 155 pass only if the last is 0x1A.
  const std::uint64_t expected_size = h.header_len + h.records * h.record_len;
  const bool eof_byte = !data.empty() && data.back() == 0x1A;
  if (expected_size != data.size() && !(eof_byte && expected_size == data.size() - 1)) {
    return dbase_error("table declares " + std::to_string(expected_size) +
                       " bytes of header and records but input has " + std::to_string(data.size()) + " bytes");
  }
  return layout;
}

// Requires r < h.records and a table that read_dbf_layout has accepted; the span is then inside
// the data. It starts with the deletion marker, which is why field offsets begin at 1.
std::span<const std::uint8_t> record_at(std::span<const std::uint8_t> data, const DbfHeader& h, std::uint64_t r) {
  return data.subspan(h.header_len + r * h.record_len, h.record_len);
}

struct RecordCounts {
  std::uint64_t active = 0;
  std::uint64_t deleted = 0;
};

// A separate pass, since the page limit and the "of N active records" in the descriptions need the
// total before the first page. It also refuses unknown markers, so the later passes may take
// anything but a space as deleted.
Result<RecordCounts> count_records(std::span<const std::uint8_t> data, const DbfHeader& h) {
  RecordCounts counts;
  for (std::uint64_t r = 0; r < h.records; ++r) {
    const std::uint8_t mark = data[h.header_len + r * h.record_len];
    if (mark == ' ') {
      ++counts.active;
    } else if (mark == '*') {
      ++counts.deleted;
    } else {
      return dbase_error("record " + std::to_string(r + 1) + " has an invalid deletion marker 0x" + hex_byte(mark));
    }
  }
  return counts;
}

Status check_page_count(std::uint64_t active, std::size_t field_count, const ConvertOptions& options) {
  // Rounds up, and counts no active records as one page, the one that shows only the column names.
  // 250 active records with 40 fields need 3 row pages times 2 column pages, 6 in all.
  const std::uint64_t row_pages = (std::max<std::uint64_t>(active, 1) + kDbfRowsPerPage - 1) / kDbfRowsPerPage;
  // A table without fields still gets its one page of the record count.
  const std::uint64_t column_pages =
      std::max<std::uint64_t>((field_count + kDbfColumnsPerPage - 1) / kDbfColumnsPerPage, 1);
  const std::uint64_t pages = row_pages * column_pages;  // both bounded: no overflow
  // A maximum of 0 permits no page at all; it does not mean unlimited.
  if (options.max_pages == 0 || options.max_pages < pages) {
    return ConvertError::limit("dBASE table requires " + std::to_string(pages) + " output pages; maximum is " +
                               std::to_string(options.max_pages));
  }
  return ok_status();
}

// Every value that can refuse the table is checked before the first page is emitted.
Status validate_records(std::span<const std::uint8_t> data, const DbfHeader& h, const std::vector<DbfField>& fields) {
  for (std::uint64_t r = 0; r < h.records; ++r) {
    const auto record = record_at(data, h, r);
    // Deleted records are not shown, so a malformed value in one does not refuse the table.
    if (record[0] != ' ') continue;
    for (const DbfField& field : fields) LQ_TRY(validate_value(field, record.subspan(field.offset, field.width)));
  }
  return ok_status();
}

Warnings table_notices(const DbfEncoding& encoding, const DbfLayout& layout) {
  Warnings notices;
  if (encoding.notice) notices.push_back(*encoding.notice);
  if (layout.memo)
    notices.emplace_back("dBASE memo values in companion DBT files are not loaded; non-empty memo cells are labeled");
  if (!layout.odd_types.empty()) {
    // Sorted in a copy, since the layout is const and keeps the order of appearance. The bytes are
    // compared as unsigned because char may be signed, which would put types above 0x7F before the
    // letters.
    std::string odd_types = layout.odd_types;
    std::sort(odd_types.begin(), odd_types.end(),
              [](char a, char b) { return static_cast<std::uint8_t>(a) < static_cast<std::uint8_t>(b); });
    std::string shown;
    for (const char t : odd_types) append_utf8(shown, static_cast<std::uint8_t>(t));
    notices.push_back("dBASE field type(s) " + shown + " are shown as omitted placeholders");
  }
  return notices;
}

// A table without fields: one page that gives its record count.
Status emit_fieldless_table(std::uint64_t active, PageSink& sink) {
  Table table;
  table.header.emplace_back("Active records");
  table.rows.push_back({std::to_string(active)});
  table.alignments.push_back(ColumnAlignment::Right);
  Page page = render_table_grid(table);
  page.number = 1;
  page.source_format = "dbf";
  page.title = "dBASE Table";
  page.description = "dBASE table with no fields and " + std::to_string(active) + " active records";
  return sink.emit_page(std::move(page));
}

// The active records as pages of rows; whether a text value had bytes replaced.
Result<bool> emit_records(std::span<const std::uint8_t> data, const DbfHeader& h, const std::vector<DbfField>& fields,
                          const DbfEncoding& encoding, std::uint64_t active, PageSink& sink) {
  // The 1 is the number of the first page.
  DbfPager pager{fields, active, 1, sink};
  std::vector<std::vector<std::string>> rows;
  std::uint64_t first_row = 1;
  bool replaced = false;
  for (std::uint64_t r = 0; r < h.records; ++r) {
    const auto record = record_at(data, h, r);
    // Must skip the same records as count_records does, or the row numbers would no longer agree
    // with the total.
    if (record[0] != ' ') continue;
    std::vector<std::string> row;
    row.reserve(fields.size());
    for (const DbfField& field : fields) {
      row.push_back(cell_text(field, record.subspan(field.offset, field.width), encoding.decoder, replaced));
    }
    rows.push_back(std::move(row));
    if (rows.size() == kDbfRowsPerPage) {
      LQ_TRY(pager.emit(rows, first_row));
      // Advanced before the rows are cleared, as it needs their number. It counts active records,
      // not positions in the file: the batches start at 1, 101, 201 whatever was deleted between
      // them.
      first_row += rows.size();
      rows.clear();
    }
  }
  // Emits the last, partly filled batch. With exactly 200 active records nothing is left over and
  // no blank page follows; with none at all, one page with just the header row is still made.
  if (!rows.empty() || active == 0) LQ_TRY(pager.emit(rows, first_row));
  return replaced;
}

}  // namespace

ConvertResult convert_dbf_bytes(const Path& input_path, std::span<const std::uint8_t> data,
                                const ConvertOptions& options, PageSink& sink) {
  // The order matters. The header and layout checks make the record accesses of all later steps
  // valid, and everything that can refuse the table runs before emit_fieldless_table or
  // emit_records hands the first page to the sink.
  LQ_ASSIGN_OR_RETURN(const DbfHeader header, read_dbf_header(data));
  LQ_ASSIGN_OR_RETURN(const DbfLayout layout, read_dbf_layout(data, header));
  // The path serves only to find the sidecar beside the table; the content comes from `data`.
  LQ_ASSIGN_OR_RETURN(DbfEncoding encoding, resolve_dbase_encoding(input_path, data[29]));
  LQ_ASSIGN_OR_RETURN(const RecordCounts counts, count_records(data, header));
  LQ_TRY(check_page_count(counts.active, layout.fields.size(), options));
  LQ_TRY(validate_records(data, header, layout.fields));
  Warnings notices = table_notices(encoding, layout);
  if (layout.fields.empty()) {
    notices.emplace_back("dBASE table has no fields; only its record count is shown");
    LQ_TRY(emit_fieldless_table(counts.active, sink));
    if (counts.deleted > 0) notices.push_back(std::to_string(counts.deleted) + " deleted dBASE record(s) were omitted");
    return notices;
  }
  LQ_ASSIGN_OR_RETURN(const bool replaced, emit_records(data, header, layout.fields, encoding, counts.active, sink));
  if (counts.deleted > 0) notices.push_back(std::to_string(counts.deleted) + " deleted dBASE record(s) were omitted");
  // Known only after the pages have been emitted, as the text is decoded while the rows are built.
  // Malformed text therefore leads to a notice and never refuses the table.
  if (replaced) notices.emplace_back("invalid byte sequences in dBASE text fields were replaced with U+FFFD");
  return notices;
}

ConvertResult convert_dbf(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  // The caller may lower the built-in input limit but not raise it.
  const std::uint64_t cap = std::min<std::uint64_t>(options.max_input_bytes, kMaxDbfInputBytes);
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> data, read_input_bounded(input_path, cap, "dBASE table input"));
  return convert_dbf_bytes(input_path, data, options, sink);
}

}  // namespace lq
