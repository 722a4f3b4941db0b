// The "netcdf" and "exodus" formats: the NetCDF classic header is read in one forward pass,
// every count checked against its limit before anything is kept for it; each variable's data
// extent is checked against the file; then the header and the first values of every variable
// become a summary document.
#include "imaging/netcdf.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "base/byte_cursor.hpp"
#include "base/text_utf8.hpp"
#include "blocks_html/document_blocks.hpp"
#include "core/read_input.hpp"
#include "imaging/imaging.hpp"

namespace lq {

namespace {

// Turns a NetCDF classic file into a document of headings, attribute tables and value previews.
// read_header parses the big-endian header into a Header whose attribute values are views into the
// input, so the input must outlive it. record_layout then derives the record count and stride, and
// check_extents validates dimension ids and data ranges. Only after both may add_variable_blocks
// index dimensions and read values. Warnings gather in one list while blocks are built, and
// NetcdfNotice copies them onto each page as it is rendered.
constexpr std::uint64_t kInputCap = 536870912;
constexpr std::uint32_t kMaxDimensions = 1024;
constexpr std::uint32_t kMaxVariables = 1024;
constexpr std::uint32_t kMaxAttributes = 4096;
constexpr std::uint32_t kMaxAttributeValues = 200000;
constexpr std::uint32_t kMaxRank = 1024;
constexpr std::uint32_t kMaxNameBytes = 4096;
constexpr std::uint64_t kMaxAttributeBytes = 67108864;
constexpr std::uint64_t kMaxRecords = 200000;
// Caps what one variable adds to the running total in check_extents; it does not reject a larger
// variable.
constexpr std::uint64_t kValuesPerVariable = 200000;
constexpr std::uint64_t kMaxValues = 1000000;
constexpr std::size_t kMaxCellChars = 512;
// A record count with every bit set means the count was not written, so record_layout works it out
// from the file length.
constexpr std::uint32_t kStreaming = 0xFFFFFFFFu;
constexpr std::uint32_t kTagDimensions = 10;
constexpr std::uint32_t kTagVariables = 11;
constexpr std::uint32_t kTagAttributes = 12;
// Replaces a size product that overflowed, so that later comparisons with the file length see a
// value no file can reach.
constexpr std::uint64_t kSaturated = std::numeric_limits<std::uint64_t>::max();

struct Dimension {
  std::string name;
  // Stays 0 for the unlimited dimension, whose real length is Layout::records.
  std::uint64_t length = 0;
  bool unlimited = false;
};

struct Attribute {
  std::string name;
  std::uint32_t type = 0;
  std::uint32_t count = 0;
  // A view of the raw big-endian values inside the input buffer, without the padding that follows
  // them.
  std::span<const std::uint8_t> values;
};

struct Variable {
  std::string name;
  std::vector<std::uint32_t> dimension_ids;
  std::vector<Attribute> attributes;
  std::uint32_t type = 0;
  // Taken from the header as it stands. For a record variable it is the size of one record's
  // share, and these shares add up to the record stride.
  std::uint64_t vsize = 0;
  // Counted from the start of the file, magic included, unlike the reader's own position.
  std::uint64_t begin = 0;
};

struct Header {
  int version = 1;
  std::uint32_t numrecs = 0;
  std::vector<Dimension> dimensions;
  std::vector<Attribute> attributes;
  std::vector<Variable> variables;
};

// The empty entry at index 0 lets the type tag index the table directly.
const char* type_name(std::uint32_t type) {
  static constexpr std::array<const char*, 7> kNames = {"", "byte", "char", "short", "int", "float", "double"};
  return type >= 1 && type <= 6 ? kNames[type] : "";
}

// Returns 0 for an unknown tag, which format_netcdf_value uses to refuse the type.
std::uint64_t type_size(std::uint32_t type) {
  static constexpr std::array<std::uint64_t, 7> kSizes = {0, 1, 1, 2, 4, 4, 8};
  return type >= 1 && type <= 6 ? kSizes[type] : 0;
}

// The bytes after the magic, read forward; every read is named for its message.
class NetcdfHeaderReader {
 public:
  // The span starts after the four magic bytes, and offsets64 decides only how wide each
  // variable's begin field is.
  NetcdfHeaderReader(std::span<const std::uint8_t> data, bool offsets64) : data_(data), offsets64_(offsets64) {}

  bool offsets64() const { return offsets64_; }

  // The position moves only when the whole run is available, so a failed read consumes nothing.
  Result<std::span<const std::uint8_t>> take(std::uint64_t n, std::string_view label) {
    std::optional<std::span<const std::uint8_t>> run = bytes_at(data_, pos_, n);
    if (!run) return ConvertError::invalid("NetCDF " + std::string(label) + " ends before the header is complete");
    pos_ += static_cast<std::size_t>(n);
    return *run;
  }
  Result<std::uint32_t> u32(std::string_view label) {
    LQ_ASSIGN_OR_RETURN(std::span<const std::uint8_t> run, take(4, label));
    return load_u32be(run, 0);
  }
  Result<std::uint64_t> u64(std::string_view label) {
    LQ_ASSIGN_OR_RETURN(std::span<const std::uint8_t> run, take(8, label));
    return load_u64be(run, 0);
  }
  // The bytes, then zero to three padding bytes up to the next multiple of 4.
  Result<std::span<const std::uint8_t>> padded(std::uint64_t n, std::string_view label) {
    LQ_ASSIGN_OR_RETURN(std::span<const std::uint8_t> run, take(n, label));
    // The outer remainder turns a pad of 4 into 0: a length of 5 skips 3 bytes, a length of 8
    // skips none. The padding bytes must be present but their values are not examined.
    LQ_TRY(take((4 - n % 4) % 4, "padding"));
    return run;
  }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
  bool offsets64_ = false;
};

// The length is bounded before any bytes are taken, and empty names are refused. Since padded
// returns the name without its padding, the NUL test cannot trip over the zero bytes that align
// it.
Result<std::string> read_netcdf_name(NetcdfHeaderReader& reader, std::string_view label) {
  LQ_ASSIGN_OR_RETURN(std::uint32_t length, reader.u32(label));
  if (length == 0 || length > kMaxNameBytes) {
    return ConvertError::limit("NetCDF " + std::string(label) + " name length " + std::to_string(length) +
                               " is outside the supported range");
  }
  LQ_ASSIGN_OR_RETURN(std::span<const std::uint8_t> run, reader.padded(length, label));
  std::string_view text(reinterpret_cast<const char*>(run.data()), run.size());
  if (text.find('\0') != std::string_view::npos) {
    return ConvertError::invalid("NetCDF " + std::string(label) + " name contains NUL");
  }
  if (std::optional<std::string> fault = utf8_error_text(text)) {
    return ConvertError::invalid("NetCDF " + std::string(label) + " name is not UTF-8: " + *fault);
  }
  return std::string(text);
}

// An absent list is two zero words; a zero tag followed by a nonzero count is malformed.
Status check_absent_count(NetcdfHeaderReader& reader, std::string_view what, std::string_view count_label) {
  LQ_ASSIGN_OR_RETURN(std::uint32_t count, reader.u32(count_label));
  if (count != 0) {
    return ConvertError::invalid("NetCDF " + std::string(what) + " is marked absent but has count " +
                                 std::to_string(count));
  }
  return ok_status();
}

// Refusing other tags here means every parsed attribute and variable has a type from 1 to 6, so
// the later size and name lookups find a real entry.
Result<std::uint32_t> read_type(NetcdfHeaderReader& reader, std::string_view label) {
  LQ_ASSIGN_OR_RETURN(std::uint32_t type, reader.u32(label));
  if (type < 1 || type > 6)
    return ConvertError::unsupported("NetCDF type tag " + std::to_string(type) + " is unsupported");
  return type;
}

// Serves both the global list and each variable's own list; the label only shapes the error
// messages. It leaves the reader just past the last attribute's padding, where the caller's next
// field begins.
Result<std::vector<Attribute>> read_netcdf_attribute_list(NetcdfHeaderReader& reader, std::string_view label) {
  const std::string l(label);
  LQ_ASSIGN_OR_RETURN(std::uint32_t tag, reader.u32(l + " tag"));
  std::vector<Attribute> list;
  if (tag == 0) {
    LQ_TRY(check_absent_count(reader, l, l + " count"));
    return list;
  }
  if (tag != kTagAttributes) return ConvertError::invalid("NetCDF " + l + " has unexpected tag " + std::to_string(tag));
  LQ_ASSIGN_OR_RETURN(std::uint32_t count, reader.u32(l + " count"));
  if (count > kMaxAttributes) {
    return ConvertError::limit("NetCDF " + l + " count " + std::to_string(count) + " exceeds 4096");
  }
  // Reserving comes after the limit check, so a huge count in the header cannot cause a huge
  // allocation.
  list.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    Attribute attribute;
    LQ_ASSIGN_OR_RETURN(attribute.name, read_netcdf_name(reader, "attribute"));
    LQ_ASSIGN_OR_RETURN(attribute.type, read_type(reader, "attribute type"));
    LQ_ASSIGN_OR_RETURN(attribute.count, reader.u32("attribute value count"));
    if (attribute.count > kMaxAttributeValues) {
      return ConvertError::limit("NetCDF attribute values count " + std::to_string(attribute.count) +
                                 " exceeds 200000");
    }
    // The count is widened before multiplying. With the limit above, the largest request is 200000
    // values of 8 bytes, or 1600000 bytes.
    LQ_ASSIGN_OR_RETURN(attribute.values,
                        reader.padded(std::uint64_t{attribute.count} * type_size(attribute.type), "attribute values"));
    list.push_back(std::move(attribute));
  }
  return list;
}

Result<std::vector<Variable>> read_netcdf_variable_list(NetcdfHeaderReader& reader) {
  LQ_ASSIGN_OR_RETURN(std::uint32_t tag, reader.u32("variable list tag"));
  std::vector<Variable> list;
  if (tag == 0) {
    LQ_TRY(check_absent_count(reader, "variable list", "variable count"));
    return list;
  }
  if (tag != kTagVariables) {
    return ConvertError::invalid("NetCDF variable list has unexpected tag " + std::to_string(tag));
  }
  LQ_ASSIGN_OR_RETURN(std::uint32_t count, reader.u32("variable count"));
  if (count > kMaxVariables) {
    return ConvertError::limit("NetCDF variables count " + std::to_string(count) + " exceeds 1024");
  }
  list.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    Variable variable;
    LQ_ASSIGN_OR_RETURN(variable.name, read_netcdf_name(reader, "variable"));
    // A rank of 0 is a scalar: the loop below reads nothing and the variable counts as one value.
    LQ_ASSIGN_OR_RETURN(std::uint32_t rank, reader.u32("variable rank"));
    if (rank > kMaxRank) {
      return ConvertError::limit("NetCDF variable dimensions count " + std::to_string(rank) + " exceeds 1024");
    }
    variable.dimension_ids.reserve(rank);
    for (std::uint32_t d = 0; d < rank; ++d) {
      LQ_ASSIGN_OR_RETURN(std::uint32_t id, reader.u32("variable dimension id"));
      // Compares only with the fixed ceiling. Whether the id names a declared dimension is tested
      // later by netcdf_value_count, which check_extents calls for each variable.
      if (id >= kMaxDimensions) {
        return ConvertError::invalid("NetCDF variable dimension index " + std::to_string(id) + " is out of range");
      }
      variable.dimension_ids.push_back(id);
    }
    LQ_ASSIGN_OR_RETURN(variable.attributes, read_netcdf_attribute_list(reader, "variable attributes"));
    LQ_ASSIGN_OR_RETURN(variable.type, read_type(reader, "variable type"));
    LQ_ASSIGN_OR_RETURN(std::uint32_t vsize, reader.u32("variable vsize"));
    variable.vsize = vsize;
    // CDF-2 stores this offset in 8 bytes and CDF-1 in 4. Reading the wrong width would shift
    // every field after it.
    if (reader.offsets64()) {
      LQ_ASSIGN_OR_RETURN(variable.begin, reader.u64("variable begin offset"));
    } else {
      LQ_ASSIGN_OR_RETURN(std::uint32_t begin, reader.u32("variable begin offset"));
      variable.begin = begin;
    }
    list.push_back(std::move(variable));
  }
  return list;
}

// The fields must be read in file order, because the reader only moves forward: record count,
// dimensions, global attributes, then variables.
Result<Header> read_header(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 4 || std::memcmp(bytes.data(), "CDF", 3) != 0) {
    return ConvertError::invalid("NetCDF CDF magic is missing");
  }
  Header header;
  const std::uint8_t version = bytes[3];
  if (version == 5)
    return ConvertError::unsupported("NetCDF CDF-5 uses a different 64-bit header model and is unsupported");
  if (version != 1 && version != 2) {
    return ConvertError::unsupported("NetCDF CDF version " + std::to_string(version) +
                                     " is unsupported; expected CDF-1 or CDF-2");
  }
  header.version = version;
  NetcdfHeaderReader reader(bytes.subspan(4), version == 2);
  LQ_ASSIGN_OR_RETURN(header.numrecs, reader.u32("numrecs"));
  LQ_ASSIGN_OR_RETURN(std::uint32_t tag, reader.u32("dimension list tag"));
  if (tag == 0) {
    LQ_TRY(check_absent_count(reader, "dimension list", "dimension count"));
  } else if (tag == kTagDimensions) {
    LQ_ASSIGN_OR_RETURN(std::uint32_t count, reader.u32("dimension count"));
    if (count > kMaxDimensions) {
      return ConvertError::limit("NetCDF dimensions count " + std::to_string(count) + " exceeds 1024");
    }
    header.dimensions.reserve(count);
    bool have_unlimited = false;
    for (std::uint32_t i = 0; i < count; ++i) {
      Dimension dimension;
      LQ_ASSIGN_OR_RETURN(dimension.name, read_netcdf_name(reader, "dimension"));
      LQ_ASSIGN_OR_RETURN(std::uint32_t length, reader.u32("dimension length"));
      dimension.length = length;
      // The format marks the record dimension by a stored length of zero, so a zero is never an
      // empty fixed dimension.
      dimension.unlimited = length == 0;
      if (dimension.unlimited) {
        // record_layout stops at the first unlimited dimension it finds, which relies on there
        // being no second one.
        if (have_unlimited) return ConvertError::invalid("NetCDF declares more than one unlimited dimension");
        have_unlimited = true;
      }
      header.dimensions.push_back(std::move(dimension));
    }
  } else {
    return ConvertError::invalid("NetCDF dimension list has unexpected tag " + std::to_string(tag));
  }
  LQ_ASSIGN_OR_RETURN(header.attributes, read_netcdf_attribute_list(reader, "global attributes"));
  LQ_ASSIGN_OR_RETURN(header.variables, read_netcdf_variable_list(reader));
  return header;
}

// The number of values of a variable: the product of its dimension lengths, a leading
// unlimited dimension counting `records`; 1 for a scalar.
Result<std::uint64_t> netcdf_value_count(const Variable& variable, const std::vector<Dimension>& dimensions,
                                         std::uint64_t records) {
  std::uint64_t n = 1;
  for (std::size_t i = 0; i < variable.dimension_ids.size(); ++i) {
    const std::uint32_t id = variable.dimension_ids[i];
    if (id >= dimensions.size()) {
      return ConvertError::invalid("NetCDF variable '" + variable.name + "' references unknown dimension " +
                                   std::to_string(id));
    }
    const Dimension& dimension = dimensions[id];
    // With 5 records, a variable over (unlimited, 3, 4) has 5 x 3 x 4 = 60 values. An unlimited
    // dimension in a later position would contribute its stored 0, and check_extents refuses such
    // a variable before counting it.
    const std::uint64_t length = i == 0 && dimension.unlimited ? records : dimension.length;
    std::optional<std::uint64_t> product = checked_mul(n, length);
    if (!product) return ConvertError::limit("NetCDF variable size overflowed");
    n = *product;
  }
  return n;
}

// Counts UTF-8 characters by their first bytes and cuts where the next character would start, so a
// multi-byte sequence is not split. Cutting "aéb" to 2 characters keeps 3 bytes, "aé".
std::string cut_chars(std::string text, std::size_t max_chars) {
  std::size_t chars = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) {
      if (chars == max_chars) {
        text.resize(at);
        break;
      }
      ++chars;
    }
  }
  return text;
}

// The shortest digits that read back as the same value, written positionally: the digits of
// the shortest scientific form with the decimal point moved by its exponent, so 1e20 is a
// 1 and twenty zeros and 1e-7 is 0.0000001.
template <typename Float>
void append_shortest_positional(std::string& out, Float value) {
  // NaN and infinity have no exponent part to search for, so they must leave before the digits are
  // taken apart.
  if (std::isnan(value)) {
    out += "NaN";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-inf" : "inf";
    return;
  }
  // The longest shortest-form double, such as -1.7976931348623157e+308, takes 24 characters, so
  // the buffer cannot run out.
  std::array<char, 64> buf{};
  const std::to_chars_result done =
      std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::scientific);
  const std::string_view sci(buf.data(), static_cast<std::size_t>(done.ptr - buf.data()));
  std::size_t at = 0;
  if (sci[at] == '-') {
    out += '-';
    ++at;
  }
  const std::size_t e = sci.find('e');
  std::string digits;
  for (std::size_t i = at; i < e; ++i) {
    if (sci[i] != '.') digits += sci[i];
  }
  int exponent = 0;
  // from_chars accepts a minus sign but not a plus sign, so "e+03" is read from the digits and
  // "e-03" from the sign.
  std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exponent);
  // The point goes after digit number exponent + 1.
  const long point = static_cast<long>(exponent) + 1;
  const long count = static_cast<long>(digits.size());
  // The value is below 1: 1.25e-03 gives digits 125 and point -2, so two zeros follow "0." and the
  // result is 0.00125.
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else if (point >= count) {
    // No fraction is left: 1.5e+03 gives digits 15 and point 4, so two zeros are added to make
    // 1500. When point equals count nothing is added.
    out += digits;
    out.append(static_cast<std::size_t>(point - count), '0');
  } else {
    // The point falls inside the digits: 1.25e+01 gives digits 125 and point 2, hence 12.5.
    out.append(digits, 0, static_cast<std::size_t>(point));
    out += '.';
    out.append(digits, static_cast<std::size_t>(point));
  }
}

std::string format_attribute_value(const Attribute& attribute) {
  std::string text;
  // A char attribute is one text rather than a list of values, so it is decoded as a whole and the
  // NULs that fill its end are dropped.
  if (attribute.type == 2) {
    text =
        utf8_lossy(std::string_view(reinterpret_cast<const char*>(attribute.values.data()), attribute.values.size()));
    while (!text.empty() && text.back() == '\0') text.pop_back();
  } else {
    const std::uint32_t shown = std::min<std::uint32_t>(attribute.count, 16);
    for (std::uint32_t i = 0; i < shown; ++i) {
      if (i > 0) text += ", ";
      text += format_netcdf_value(attribute.type, attribute.values, i).value_or("");
      // 512 characters of at most 4 bytes each fill no more than 2048 bytes, so anything past that
      // length would be cut below anyway.
      if (text.size() > 4 * kMaxCellChars) break;
    }
    if (attribute.count > 16) text += ", \u2026";
  }
  return cut_chars(std::move(text), kMaxCellChars);
}

// Describes how record data is interleaved: one record holds a share of each record variable, and
// the next record repeats that pattern. Without an unlimited dimension the defaults remain and no
// variable counts as a record variable.
struct Layout {
  std::uint64_t records = 0;
  // The distance in bytes between the same value in two successive records.
  std::uint64_t record_size = 0;  // S
  // Index of the lone narrow record variable, whose size per record is record_size instead of its
  // padded vsize.
  std::optional<std::size_t> small_record_variable;
  bool streaming = false;
  std::optional<std::uint32_t> unlimited;
};

// Only the first dimension decides. The emptiness test must come before front(), since a scalar
// has no dimensions.
bool is_record_variable(const Variable& variable, const Layout& layout) {
  return layout.unlimited && !variable.dimension_ids.empty() && variable.dimension_ids.front() == *layout.unlimited;
}

// Finds the unlimited dimension, sums the vsize of the record variables into the stride, then
// settles the record count. Two record variables with vsize 8 and 4 give a stride of 12; in a
// streaming file of 160 bytes whose record data begins at 100, that makes (160 - 100) / 12 = 5
// records.
Result<Layout> record_layout(const Header& header, std::uint64_t file_length) {
  Layout layout;
  for (std::size_t i = 0; i < header.dimensions.size(); ++i) {
    if (header.dimensions[i].unlimited) {
      layout.unlimited = static_cast<std::uint32_t>(i);
      break;
    }
  }
  if (!layout.unlimited) {
    // The streaming marker is accepted without an unlimited dimension and treated as no records,
    // with no streaming warning.
    if (header.numrecs != 0 && header.numrecs != kStreaming) {
      return ConvertError::invalid("NetCDF has a nonzero record count but no unlimited dimension");
    }
    return layout;
  }
  std::vector<std::size_t> record_variables;
  // Starting from the file length means the minimum cannot exceed it, so the subtraction for the
  // streaming count does not wrap.
  std::uint64_t smallest_begin = file_length;
  for (std::size_t i = 0; i < header.variables.size(); ++i) {
    const Variable& variable = header.variables[i];
    if (!is_record_variable(variable, layout)) continue;
    record_variables.push_back(i);
    smallest_begin = std::min(smallest_begin, variable.begin);
    std::optional<std::uint64_t> sum = checked_add(layout.record_size, variable.vsize);
    if (!sum) return ConvertError::limit("NetCDF record size overflowed");
    layout.record_size = *sum;
  }
  // A lone record variable of a type narrower than 4 bytes is stored without the padding its
  // vsize counts.
  if (record_variables.size() == 1) {
    const Variable& only = header.variables[record_variables.front()];
    if (only.type == 1 || only.type == 2 || only.type == 3) {
      // Counting with one record gives the values per record. Three shorts make a stride of 3 x 2
      // = 6 bytes, although a vsize padded to a multiple of 4 would be 8.
      LQ_ASSIGN_OR_RETURN(std::uint64_t per_record, netcdf_value_count(only, header.dimensions, 1));
      layout.record_size = checked_mul(per_record, type_size(only.type)).value_or(kSaturated);
      layout.small_record_variable = record_variables.front();
    }
  }
  if (header.numrecs == kStreaming) {
    layout.streaming = true;
    // A zero stride must not reach the division. The division rounds down, so an incomplete record
    // at the end of the file is not counted.
    layout.records = layout.record_size == 0 || file_length < smallest_begin
                         ? 0
                         : (file_length - smallest_begin) / layout.record_size;
  } else {
    layout.records = header.numrecs;
  }
  // Applies to stored and derived counts alike.
  if (layout.records > kMaxRecords) return ConvertError::limit("NetCDF record count exceeds 200000");
  return layout;
}

// Must run before any blocks are built. Once it succeeds, every dimension id is in range, each
// value count fits in 64 bits and no unlimited dimension appears after the first position.
Status check_extents(const Header& header, const Layout& layout, std::uint64_t file_length) {
  std::uint64_t total = 0;
  for (std::size_t v = 0; v < header.variables.size(); ++v) {
    const Variable& variable = header.variables[v];
    // Starts at 1 because the first position is the one place where an unlimited dimension may
    // stand. Unknown ids are passed over here and reported by the value count below.
    for (std::size_t i = 1; i < variable.dimension_ids.size(); ++i) {
      const std::uint32_t id = variable.dimension_ids[i];
      if (id < header.dimensions.size() && header.dimensions[id].unlimited) {
        return ConvertError::unsupported("NetCDF variable '" + variable.name +
                                         "' uses an unlimited dimension after its first dimension");
      }
    }
    LQ_ASSIGN_OR_RETURN(std::uint64_t n, netcdf_value_count(variable, header.dimensions, layout.records));
    // Five variables at the per-variable cap reach exactly 1000000 and pass; one more value from a
    // sixth is refused. Capping each share also keeps the sum far from overflow.
    total += std::min(n, kValuesPerVariable);
    if (total > kMaxValues) return ConvertError::limit("NetCDF values exceed 1000000");
    std::uint64_t extent = variable.vsize;
    if (is_record_variable(variable, layout)) {
      // Without records a record variable holds no data, and its begin may lie past the end
      // of the file, where the writer puts the first record to come.
      if (layout.records == 0) continue;
      // Counts the bytes the variable itself holds over its records, not the shares of other
      // variables lying between them. add_variable_blocks works out and checks the position of
      // each value it reads.
      const std::uint64_t size = layout.small_record_variable == v ? layout.record_size : variable.vsize;
      extent = checked_mul(size, layout.records).value_or(kSaturated);
    }
    std::optional<std::uint64_t> end = checked_add(variable.begin, extent);
    // An end that overflows is treated like one past the end of the file.
    if (!end || *end > file_length) {
      return ConvertError::invalid("NetCDF variable '" + variable.name + "' data extends beyond the file");
    }
  }
  return ok_status();
}

// Stamps every page with the format id, the title label and the converter's warnings.
class NetcdfNotice final : public PageSink {
 public:
  // Holds references and views only, so the inner sink, both strings and the warnings list must
  // outlive it.
  NetcdfNotice(PageSink& inner, std::string_view format_id, std::string_view title, const Warnings& warnings)
      : inner_(inner), format_id_(format_id), title_(title), warnings_(warnings) {}
  Status emit_page(Page page) override {
    page.source_format = std::string(format_id_);
    page.title = std::string(title_);
    // The list is read when the page arrives, so warnings must be complete before rendering begins
    // to appear on every page.
    for (const std::string& warning : warnings_) add_warning_str(page, warning);
    return inner_.emit_page(std::move(page));
  }

 private:
  PageSink& inner_;
  std::string_view format_id_;
  std::string_view title_;
  const Warnings& warnings_;
};

DocumentBlock heading(std::string text, std::uint8_t level) {
  return DocumentBlock{DocumentBlock::Heading{std::move(text), level}};
}

DocumentBlock attribute_table(const std::vector<Attribute>& attributes, std::string first_column) {
  Table table;
  table.header = {std::move(first_column), "Type", "Value"};
  table.alignments = {ColumnAlignment::Left, ColumnAlignment::Left, ColumnAlignment::Left};
  table.rows.reserve(attributes.size());
  for (const Attribute& attribute : attributes) {
    table.rows.push_back({attribute.name, type_name(attribute.type), format_attribute_value(attribute)});
  }
  return DocumentBlock{DocumentBlock::Table{std::move(table)}};
}

// The variable's heading, attributes and value preview; a warning when values are left out.
Status add_variable_blocks(const Header& header, const Layout& layout, std::size_t v,
                           std::span<const std::uint8_t> file, std::string_view format_id,
                           std::vector<DocumentBlock>& blocks, Warnings& warnings) {
  const Variable& variable = header.variables[v];
  // Builds titles such as "temp (float, time × lat)". The dimension lookups below are unchecked
  // and rely on check_extents having accepted the ids.
  std::string title = variable.name + " (" + type_name(variable.type) + ", ";
  if (variable.dimension_ids.empty()) title += "scalar";
  for (std::size_t i = 0; i < variable.dimension_ids.size(); ++i) {
    if (i > 0) title += " \u00d7 ";
    title += header.dimensions[variable.dimension_ids[i]].name;
  }
  title += ")";
  blocks.push_back(heading(std::move(title), 2));
  if (!variable.attributes.empty()) blocks.push_back(attribute_table(variable.attributes, "Attribute"));

  LQ_ASSIGN_OR_RETURN(std::uint64_t n, netcdf_value_count(variable, header.dimensions, layout.records));
  const std::uint64_t m = std::min(n, kNetcdfPreviewRows);
  // The heading and attributes already added stay in the document; only the value table is
  // missing. Leaving here also keeps a zero per_record away from the division below.
  if (m == 0) {
    warnings.push_back(std::string(format_id) + " variable '" + variable.name +
                       "' has no values within the preview budget");
    return ok_status();
  }
  if (n > m) {
    warnings.push_back(std::string(format_id) + " variable '" + variable.name + "' shows its first " +
                       std::to_string(m) + " of " + std::to_string(n) + " values; " + std::to_string(n - m) +
                       " rows are left out");
  }
  // Fill values are compared as formatted text. This lets a NaN fill match NaN data, which a
  // numeric comparison would not, and lets a short -1 match an int -1.
  std::optional<std::string> fill_text;
  for (const Attribute& attribute : variable.attributes) {
    if (attribute.name == "_FillValue" && attribute.count == 1) {
      fill_text = format_netcdf_value(attribute.type, attribute.values, 0);
      break;
    }
  }
  const std::uint64_t size = type_size(variable.type);
  const bool record = is_record_variable(variable, layout);
  std::uint64_t per_record = 1;
  if (record) {
    // Passing one record leaves only the product of the remaining dimensions, so (unlimited, 3)
    // gives 3.
    LQ_ASSIGN_OR_RETURN(per_record, netcdf_value_count(variable, header.dimensions, 1));
  }

  Table table;
  table.header = {"Index", "Value"};
  table.alignments = {ColumnAlignment::Right, ColumnAlignment::Left};
  table.rows.reserve(static_cast<std::size_t>(m));
  for (std::uint64_t i = 0; i < m; ++i) {
    // Stays empty when any step overflows, and an empty position then ends in the same error as
    // one outside the file.
    std::optional<std::uint64_t> position;
    if (record) {
      // per_record is nonzero here: a zero factor would make n zero.
      const std::uint64_t r = i / per_record;
      // With begin 100, a stride of 12 and two 4-byte values per record, index 5 is value 1 of
      // record 2: 100 + 24 + 4 = 128.
      std::optional<std::uint64_t> into = checked_mul(r, layout.record_size);
      std::optional<std::uint64_t> within = checked_mul(i % per_record, size);
      if (into && within) {
        std::optional<std::uint64_t> base = checked_add(variable.begin, *into);
        if (base) position = checked_add(*base, *within);
      }
    } else if (std::optional<std::uint64_t> offset = checked_mul(i, size)) {
      // Values of a fixed variable lie one after another, so the index alone gives the offset.
      position = checked_add(variable.begin, *offset);
    }
    std::optional<std::span<const std::uint8_t>> value_bytes;
    if (position) value_bytes = bytes_at(file, *position, size);
    if (!value_bytes) return ConvertError::invalid("NetCDF variable data ends before a complete value");
    // The span holds just this one value, hence index 0.
    std::string text = format_netcdf_value(variable.type, *value_bytes, 0).value_or("");
    // The comparison uses the full text, before any cut, and a match shows the attribute's name in
    // place of the number.
    if (fill_text && text == *fill_text) {
      text = "_FillValue";
    } else {
      text = cut_chars(std::move(text), kMaxCellChars);
    }
    table.rows.push_back({std::to_string(i), std::move(text)});
  }
  blocks.push_back(DocumentBlock{DocumentBlock::Table{std::move(table)}});
  return ok_status();
}

}  // namespace

// The index counts values, not bytes: index 2 of a short reads bytes 4 and 5. An unknown type, an
// overflowing offset or a value that does not fit in the span gives no result instead of an error,
// and the callers show that as empty text.
std::optional<std::string> format_netcdf_value(std::uint32_t type, std::span<const std::uint8_t> bytes,
                                               std::uint64_t index) {
  const std::uint64_t size = type_size(type);
  if (size == 0) return std::nullopt;
  std::optional<std::uint64_t> at = checked_mul(index, size);
  if (!at) return std::nullopt;
  std::optional<std::span<const std::uint8_t>> run = bytes_at(bytes, *at, size);
  if (!run) return std::nullopt;
  std::string text;
  switch (type) {
    case 1: return std::to_string(static_cast<std::int8_t>((*run)[0]));
    case 2:
      // A single byte from 0x80 up is not valid UTF-8 by itself, so the replacement character
      // U+FFFD is shown.
      if ((*run)[0] >= 0x80) return std::string("\xEF\xBF\xBD");
      return std::string(1, static_cast<char>((*run)[0]));
    case 3: return std::to_string(static_cast<std::int16_t>(load_u16be(*run, 0)));
    case 4: return std::to_string(static_cast<std::int32_t>(load_u32be(*run, 0)));
    // Formatting as float, without widening to double, keeps the digits short: 0.1 stays 0.1 and
    // does not become 0.10000000149011612.
    case 5: append_shortest_positional(text, std::bit_cast<float>(load_u32be(*run, 0))); return text;
    // Only type 6 arrives here, because unknown types have size 0 and returned above.
    default: append_shortest_positional(text, std::bit_cast<double>(load_u64be(*run, 0))); return text;
  }
}

// The order of steps matters: the layout needs the header, the extent check needs the layout, and
// the block builders rely on both. Nothing reaches the sink until all blocks are built, so an
// error in the data leaves no partial output.
ConvertResult convert_netcdf_bytes(std::span<const std::uint8_t> bytes, const ConvertOptions& options, PageSink& sink,
                                   std::string_view format_id, std::string_view kind_label,
                                   std::optional<std::string_view> notice) {
  LQ_ASSIGN_OR_RETURN(Header header, read_header(bytes));
  // The runs do not overlap within the input, so their sum cannot exceed the file size or wrap.
  std::uint64_t attribute_bytes = 0;
  for (const Attribute& attribute : header.attributes) attribute_bytes += attribute.values.size();
  for (const Variable& variable : header.variables) {
    for (const Attribute& attribute : variable.attributes) attribute_bytes += attribute.values.size();
  }
  if (attribute_bytes > kMaxAttributeBytes) return ConvertError::limit("NetCDF attribute data exceeds 67108864 bytes");
  const std::uint64_t file_length = bytes.size();
  LQ_ASSIGN_OR_RETURN(Layout layout, record_layout(header, file_length));
  LQ_TRY(check_extents(header, layout, file_length));

  Warnings warnings;
  if (layout.streaming) {
    warnings.emplace_back("NetCDF numrecs uses the streaming sentinel; record count was derived from file length");
  }
  if (notice) warnings.emplace_back(*notice);

  const std::string version = header.version == 1 ? "CDF-1" : "CDF-2";
  std::vector<DocumentBlock> blocks;
  // The id "netcdf" gives a title such as "NetCDF CDF-1 dataset"; any other id uses its kind
  // label, followed by the version in brackets.
  blocks.push_back(heading(
      format_id == "netcdf" ? "NetCDF " + version + " dataset" : std::string(kind_label) + " (" + version + ")", 1));
  if (!header.dimensions.empty()) {
    blocks.push_back(heading("Dimensions", 2));
    Table table;
    table.header = {"Name", "Length", "Role"};
    table.alignments = {ColumnAlignment::Left, ColumnAlignment::Right, ColumnAlignment::Left};
    table.rows.reserve(header.dimensions.size());
    for (const Dimension& dimension : header.dimensions) {
      // The unlimited dimension's stored length is 0, so the record count from the layout is shown
      // instead.
      table.rows.push_back({dimension.name, std::to_string(dimension.unlimited ? layout.records : dimension.length),
                            dimension.unlimited ? "unlimited record dimension" : "fixed"});
    }
    blocks.push_back(DocumentBlock{DocumentBlock::Table{std::move(table)}});
  }
  if (!header.attributes.empty()) {
    blocks.push_back(heading("Global attributes", 2));
    blocks.push_back(attribute_table(header.attributes, "Name"));
  }
  for (std::size_t v = 0; v < header.variables.size(); ++v) {
    LQ_TRY(add_variable_blocks(header, layout, v, bytes, format_id, blocks, warnings));
  }

  // Created after the variable loop so that even the first page carries the warnings from the last
  // variable.
  NetcdfNotice stamp(sink, format_id, kind_label, warnings);
  LQ_TRY(render_document_blocks(std::move(blocks), stamp, options));
  // unique drops only neighbouring duplicates, so the list is sorted first. This happens after
  // rendering, so the pages received the warnings in the order they were found.
  std::sort(warnings.begin(), warnings.end());
  warnings.erase(std::unique(warnings.begin(), warnings.end()), warnings.end());
  return warnings;
}

ConvertResult convert_netcdf(const Path& input_path, const ConvertOptions& options, PageSink& sink,
                             std::string_view format_id, std::string_view kind_label,
                             std::optional<std::string_view> notice) {
  // Any id other than "netcdf" is labelled as Exodus II when the input is read.
  const std::string label = format_id == "netcdf" ? "NetCDF input" : "Exodus II input";
  // The smaller limit wins, so options can tighten the built-in cap but not lift it.
  LQ_ASSIGN_OR_RETURN(std::vector<std::uint8_t> bytes,
                      read_input_bounded(input_path, std::min(options.max_input_bytes, kInputCap), label));
  return convert_netcdf_bytes(bytes, options, sink, format_id, kind_label, notice);
}

}  // namespace lq
