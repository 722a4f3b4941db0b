/*
 * Turns a PLY stream, ascii or binary in either byte order, into a PlyModel of vertices, point
 * colours and faces. The header pass collects the declared elements and properties, then checks
 * them as a whole and resolves where coordinates, colours and face indices sit. The body pass
 * walks the elements in declared order, because nothing in the data marks where one ends and the
 * next begins, and it stops after the faces, or after the vertices if no face element is declared.
 * Both passes share one reader, so the body must start exactly where the header stopped. Failures
 * travel back as error values, and the first one ends the read.
 */
#include "point_clouds/ply_reader.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "base/ascii.hpp"
#include "base/text_numbers.hpp"
#include "base/text_utf8.hpp"

namespace lq {

namespace {

// The limits below are repeated as literal digits in the error messages, so changing a value means
// changing its message too. This one bounds a single line, in the header and in ascii data alike.
constexpr std::size_t kPlyLineLimit = 1048576;
// Bounds the sum of all header lines, where kPlyLineLimit bounds just one of them.
constexpr std::uint64_t kPlyHeaderLimit = 1048576;
constexpr std::size_t kPlyPropertyLimit = 128;
// Largest index count of one face. The total below is shared by all faces of the file: 40 faces of
// 100000 indices reach exactly 4000000 and pass, and one more index fails.
constexpr std::uint64_t kPlyFaceIndexLimit = 100000;
constexpr std::uint64_t kPlyTotalIndexLimit = 4000000;
// Largest accepted magnitude of a coordinate, with the limit itself still accepted.
constexpr double kPlyCoordinateLimit = 1e12;

enum class PlyFormat { Ascii, BinaryLittle, BinaryBig };

struct PlyTypeName {
  std::string_view name;
  PlyScalarType type;
};

// Two families of names map to the same types, so "uchar" and "uint8" decode alike. The lookup
// compares exact bytes, so "Float" is not found.
constexpr PlyTypeName kPlyTypeNames[] = {
    {"char", PlyScalarType::Int8},       {"int8", PlyScalarType::Int8},       {"uchar", PlyScalarType::UInt8},
    {"uint8", PlyScalarType::UInt8},     {"short", PlyScalarType::Int16},     {"int16", PlyScalarType::Int16},
    {"ushort", PlyScalarType::UInt16},   {"uint16", PlyScalarType::UInt16},   {"int", PlyScalarType::Int32},
    {"int32", PlyScalarType::Int32},     {"uint", PlyScalarType::UInt32},     {"uint32", PlyScalarType::UInt32},
    {"float", PlyScalarType::Float32},   {"float32", PlyScalarType::Float32}, {"double", PlyScalarType::Float64},
    {"float64", PlyScalarType::Float64},
};

std::size_t type_size(PlyScalarType type) {
  switch (type) {
    case PlyScalarType::Int8:
    case PlyScalarType::UInt8: return 1;
    case PlyScalarType::Int16:
    case PlyScalarType::UInt16: return 2;
    case PlyScalarType::Int32:
    case PlyScalarType::UInt32:
    case PlyScalarType::Float32: return 4;
    case PlyScalarType::Float64: return 8;
  }
  return 1;
}

// Separates the types that may hold fractions or non-finite values. List counts and face indices
// must not use them, which add_property enforces.
bool is_float_type(PlyScalarType type) { return type == PlyScalarType::Float32 || type == PlyScalarType::Float64; }

// One property of an element. Lists carry a count type and an item type.
struct PlyProp {
  std::string name;
  // For a list this is the type of its items. For a scalar, count_type is set to the same type and
  // is not read.
  PlyScalarType type = PlyScalarType::UInt8;
  bool is_list = false;
  PlyScalarType count_type = PlyScalarType::UInt8;
  std::uint64_t offset = 0;  // vertex properties: offset inside the binary record
};

enum class PlyElementKind { Vertex, Face, Other };

struct PlyElement {
  PlyElementKind kind = PlyElementKind::Other;
  std::string name;
  std::uint64_t count = 0;
  std::vector<PlyProp> props;
  std::optional<std::size_t> index_list;  // faces: position of the vertex_indices list
};

// Filled line by line by add_element and add_property. The coordinate and colour positions and
// color_state are valid only once finish_header has succeeded.
struct PlyHeader {
  std::optional<PlyFormat> format;
  std::vector<PlyElement> elements;
  std::optional<std::size_t> vertex;  // position in `elements`
  std::optional<std::size_t> face;
  // Bytes of one binary vertex: the running sum of the sizes of the vertex properties.
  std::uint64_t record_size = 0;
  // Positions in the vertex element's props, not byte offsets. The same position picks the token
  // in an ascii record and leads to PlyProp::offset in a binary one.
  std::size_t x = 0, y = 0, z = 0;
  ColorPropertyState color_state = ColorPropertyState::Absent;
  // Set only when color_state is Complete. Otherwise they stay 0, which is also a real position,
  // so check the state before using them.
  std::size_t red = 0, green = 0, blue = 0;
};

// ---- scalars -----------------------------------------------------------------------------

std::optional<double> parse_ascii_scalar(PlyScalarType type, std::string_view token) {
  // Integer types are parsed by hand below, so "3.0" or "1e2" is refused for them. An empty token
  // yields no value there, which read_faces relies on when a line has run out of tokens.
  if (is_float_type(type)) return parse_cad_number(token);
  std::string_view digits = token;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty() || digits.size() > 12) {
    // Twelve digits exceed every 32-bit range; leading zeros beyond that are not worth a case.
    return std::nullopt;
  }
  // Twelve digits reach at most 999999999999, so the 64-bit sum cannot overflow before the range
  // check.
  std::int64_t value = 0;
  for (char c : digits) {
    if (!is_ascii_digit(c)) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (negative) value = -value;
  std::int64_t low = 0, high = 0;
  switch (type) {
    case PlyScalarType::Int8: low = -128, high = 127; break;
    case PlyScalarType::UInt8: low = 0, high = 255; break;
    case PlyScalarType::Int16: low = -32768, high = 32767; break;
    case PlyScalarType::UInt16: low = 0, high = 65535; break;
    case PlyScalarType::Int32: low = -2147483648LL, high = 2147483647LL; break;
    default: low = 0, high = 4294967295LL; break;
  }
  // The range check alone would let "-0" through, because its value is 0. Any minus sign is
  // refused for an unsigned type.
  if (negative && (type == PlyScalarType::UInt8 || type == PlyScalarType::UInt16 || type == PlyScalarType::UInt32)) {
    return std::nullopt;
  }
  if (value < low || value > high) return std::nullopt;
  // Every 32-bit integer is exact in a double, so passing all types as double loses nothing, not
  // even for 4294967295.
  return static_cast<double>(value);
}

// Builds the value from its most significant byte down, so the result does not depend on the byte
// order of the host. The bytes 01 02 read as a 16-bit value give 258 in big-endian order and 513
// in little-endian order. The unsigned integer of equal size is then reinterpreted as T, which
// keeps signs and floating-point bit patterns intact.
template <class T>
T load_scalar(const std::uint8_t* bytes, bool big_endian) {
  using U = std::conditional_t<sizeof(T) == 1, std::uint8_t,
                               std::conditional_t<sizeof(T) == 2, std::uint16_t,
                                                  std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>>;
  U raw = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    const std::size_t at = big_endian ? i : sizeof(T) - 1 - i;
    raw = static_cast<U>((raw << 8) | bytes[at]);
  }
  return std::bit_cast<T>(raw);
}

// The caller must provide type_size(type) readable bytes. Float types may yield NaN or infinity,
// so callers check for these where they matter.
double decode_binary_scalar(PlyScalarType type, const std::uint8_t* bytes, bool big_endian) {
  switch (type) {
    case PlyScalarType::Int8: return load_scalar<std::int8_t>(bytes, big_endian);
    case PlyScalarType::UInt8: return load_scalar<std::uint8_t>(bytes, big_endian);
    case PlyScalarType::Int16: return load_scalar<std::int16_t>(bytes, big_endian);
    case PlyScalarType::UInt16: return load_scalar<std::uint16_t>(bytes, big_endian);
    case PlyScalarType::Int32: return load_scalar<std::int32_t>(bytes, big_endian);
    case PlyScalarType::UInt32: return load_scalar<std::uint32_t>(bytes, big_endian);
    case PlyScalarType::Float32: return load_scalar<float>(bytes, big_endian);
    case PlyScalarType::Float64: return load_scalar<double>(bytes, big_endian);
  }
  return 0;
}

// Gives no value for an empty input, a negative number or NaN; the negated comparison is what
// catches NaN. The cast would drop a fraction, but callers pass only values of integer types, so
// none exists.
std::optional<std::uint64_t> as_index(std::optional<double> value) {
  if (!value || !(*value >= 0)) return std::nullopt;
  return static_cast<std::uint64_t>(*value);
}

// ---- colours -----------------------------------------------------------------------------

std::optional<std::uint8_t> convert_channel(PlyScalarType type, std::optional<double> value) {
  // No value here means the whole colour of the point is invalid, not just this channel.
  if (!value || !std::isfinite(*value) || *value < 0) return std::nullopt;
  double v = *value;
  switch (type) {
    case PlyScalarType::UInt8: break;
    case PlyScalarType::UInt16:
      if (v > 65535) return std::nullopt;
      // Up to 255 a 16-bit value is taken as an 8-bit level and kept; above that it is scaled from
      // the full range. So 200 stays 200, 65535 becomes 255 and 32768 becomes about 127.5, which
      // rounds to 128.
      if (v > 255) v = v * 255 / 65535;
      break;
    case PlyScalarType::Float32:
    case PlyScalarType::Float64:
      if (v > 255) return std::nullopt;
      // Floats up to 1 count as fractions and larger ones as 8-bit levels: 0.5 becomes 127.5 and
      // rounds to 128, 1 becomes 255 and 2 stays 2. The choice is made for each value alone, not
      // for the file.
      if (v <= 1) v *= 255;
      break;
    // Signed types and 32-bit integers are not accepted as colour channels.
    default: return std::nullopt;
  }
  if (v < 0 || v > 255) return std::nullopt;
  return static_cast<std::uint8_t>(std::round(v));
}

// ---- header ------------------------------------------------------------------------------

Result<std::uint64_t> parse_element_count(std::string_view token, std::string_view element) {
  std::string_view digits = token;
  if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
  std::uint64_t value = 0;
  bool ok = !digits.empty();
  for (char c : digits) {
    // Tests for overflow before multiplying. With 1844674407370955161 read so far, a next digit of
    // 5 gives exactly the 64-bit maximum and passes, while a 6 is refused.
    if (!is_ascii_digit(c) || value > (std::numeric_limits<std::uint64_t>::max() - (c - '0')) / 10) {
      ok = false;
      break;
    }
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (!ok)
    return ConvertError::invalid("invalid PLY " + std::string(element) + " element count: " + std::string(token));
  return value;
}

Status check_utf8(std::string_view line) {
  if (std::optional<std::string> bad = utf8_error_text(line)) {
    return ConvertError::invalid("PLY header/data line is not ASCII or UTF-8: " + *bad);
  }
  return ok_status();
}

// Reads one line and checks its encoding, so error messages can quote text from it. The returned
// byte count is what callers use to detect the end of the data: they treat 0 as no further line.
Result<std::size_t> read_checked_line(PointByteReader& reader, std::string& line) {
  Result<std::size_t> got = reader.read_line(line, kPlyLineLimit, "PLY line exceeds 1048576 bytes");
  if (!got) return got;
  if (Status s = check_utf8(line); !s) return std::move(s).error();
  return got;
}

bool is_index_list_name(std::string_view name) {
  return equals_ascii_ci(name, "vertex_indices") || equals_ascii_ci(name, "vertex_index");
}

// Attaches the property to the element declared last, so the order of header lines matters. Vertex
// properties must be scalars, which gives each binary vertex the same size and lets it be read in
// one piece.
Status add_property(PlyHeader& header, const std::vector<std::string_view>& tokens, std::string_view trimmed) {
  if (header.elements.empty()) return ConvertError::invalid("PLY property appears before a supported element");
  PlyElement& element = header.elements.back();
  const bool list = tokens.size() >= 2 && tokens[1] == "list";
  if (element.kind == PlyElementKind::Vertex) {
    if (list) return ConvertError::unsupported("PLY vertex list properties are unsupported");
    if (tokens.size() != 3) return ConvertError::unsupported("PLY vertex list properties are unsupported");
    if (element.props.size() >= kPlyPropertyLimit) return ConvertError::limit("PLY vertex properties exceed 128");
    std::optional<PlyScalarType> type = parse_ply_type_name(tokens[1]);
    if (!type) return ConvertError::unsupported("unsupported PLY vertex scalar type " + std::string(tokens[1]));
    const std::uint64_t size = type_size(*type);
    if (header.record_size > std::numeric_limits<std::uint64_t>::max() - size) {
      return ConvertError::limit("PLY vertex record is too large");
    }
    // The offset is the record size so far, taken before this property is added. Three floats and
    // a uchar get offsets 0, 4, 8 and 12, and the record size ends at 13.
    element.props.push_back({std::string(tokens[2]), *type, false, *type, header.record_size});
    header.record_size += size;
    return ok_status();
  }
  // Face and other elements: scalars and lists of any name are read past; the face's
  // vertex_indices list is the one that is kept.
  if (list && tokens.size() == 5) {
    std::optional<PlyScalarType> count = parse_ply_type_name(tokens[2]);
    if (!count) return ConvertError::unsupported("unsupported PLY list count type " + std::string(tokens[2]));
    std::optional<PlyScalarType> item = parse_ply_type_name(tokens[3]);
    const bool indices = element.kind == PlyElementKind::Face && is_index_list_name(tokens[4]);
    if (!item) {
      return ConvertError::unsupported(
          (indices ? "unsupported PLY vertex index type " : "unsupported PLY list item type ") +
          std::string(tokens[3]));
    }
    if (indices) {
      if (element.index_list)
        return ConvertError::unsupported("PLY faces with multiple list properties are unsupported");
      if (is_float_type(*count) || is_float_type(*item)) {
        return ConvertError::invalid("PLY face list count and indices must use integer types");
      }
      // Taken before the push below, so it is the position the list is about to get.
      element.index_list = element.props.size();
    } else if (is_float_type(*count)) {
      return ConvertError::invalid("PLY list property '" + std::string(tokens[4]) + "' must use an integer count type");
    }
    element.props.push_back({std::string(tokens[4]), *item, true, *count, 0});
    return ok_status();
  }
  if (!list && tokens.size() == 3) {
    std::optional<PlyScalarType> type = parse_ply_type_name(tokens[1]);
    if (!type) return ConvertError::unsupported("unsupported PLY property type " + std::string(tokens[1]));
    element.props.push_back({std::string(tokens[2]), *type, false, *type, 0});
    return ok_status();
  }
  if (element.kind == PlyElementKind::Face) {
    return ConvertError::unsupported("PLY face properties other than vertex_indices are unsupported");
  }
  return ConvertError::unsupported("unsupported PLY property declaration: " + std::string(trimmed));
}

// Appends an element in file order; later property lines then belong to it. Vertices must come
// before faces, so that by the time a face is read its vertices have been read and checked.
// Elements with other names may stand anywhere and keep the kind Other.
Status add_element(PlyHeader& header, const std::vector<std::string_view>& tokens) {
  const std::string_view name = tokens[1];
  if (tokens.size() != 3) {
    return ConvertError::unsupported("PLY element '" + std::string(name) +
                                     "' is not supported; only vertex and face elements can be rendered");
  }
  PlyElement element;
  element.name = std::string(name);
  if (name == "vertex") {
    if (header.vertex || header.face) return ConvertError::invalid("PLY must declare vertices once and before faces");
    element.kind = PlyElementKind::Vertex;
    // The element is pushed only at the end, so the current size is its future position.
    header.vertex = header.elements.size();
  } else if (name == "face") {
    if (header.face || !header.vertex) return ConvertError::invalid("PLY must declare faces once and after vertices");
    element.kind = PlyElementKind::Face;
    header.face = header.elements.size();
  }
  Result<std::uint64_t> count = parse_element_count(tokens[2], name);
  if (!count) return std::move(count).error();
  element.count = *count;
  header.elements.push_back(std::move(element));
  return ok_status();
}

// Checks what can be judged only once all declarations are known, so format, element and property
// lines need no check against each other before. It must succeed before the body is read: the
// limits on vertex and face counts are applied here.
Status finish_header(PlyHeader& header) {
  if (!header.format) return ConvertError::invalid("PLY header is missing a supported format declaration");
  if (!header.vertex) return ConvertError::invalid("PLY header is missing an element vertex");
  const PlyElement& vertex = header.elements[*header.vertex];
  const std::uint64_t faces = header.face ? header.elements[*header.face].count : 0;
  if (vertex.count > kPlyVertexLimit) {
    return ConvertError::limit("PLY vertex count exceeds safety limit (" + std::to_string(vertex.count) +
                               " > 1000000)");
  }
  if (faces > kPlyFaceLimit) {
    return ConvertError::limit("PLY face count exceeds safety limit (" + std::to_string(faces) + " > 200000)");
  }
  if (vertex.count == 0) return ConvertError::invalid("PLY contains no renderable vertices");
  if (vertex.props.empty()) return ConvertError::invalid("PLY vertex element has no scalar properties");
  if (faces > 0 && !header.elements[*header.face].index_list) {
    return ConvertError::invalid("PLY face element has no vertex_indices list property");
  }
  // These views point into the property names of the header, which does not change while they are
  // in use.
  std::vector<std::string_view> names;
  for (const PlyProp& prop : vertex.props) names.push_back(prop.name);
  std::optional<std::size_t> x = find_letter_property(names, 'x');
  std::optional<std::size_t> y = find_letter_property(names, 'y');
  std::optional<std::size_t> z = find_letter_property(names, 'z');
  if (!x || !y || !z) return ConvertError::invalid("PLY vertices must provide scalar x, y, and z properties");
  header.x = *x, header.y = *y, header.z = *z;
  // A full name wins over a letter wherever it stands: with "r" at position 3 and "red" at
  // position 6, red is 6. Case is ignored, and the first match is taken among duplicates.
  auto find_channel = [&](std::string_view full, std::string_view letter) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (equals_ascii_ci(names[i], full)) return i;
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (equals_ascii_ci(names[i], letter)) return i;
    }
    return std::nullopt;
  };
  const std::optional<std::size_t> r = find_channel("red", "r"), g = find_channel("green", "g"),
                                   b = find_channel("blue", "b");
  // One or two channels make the state Partial. Such files are still read, but their points get no
  // valid colour and are counted as invalid.
  const int found = (r ? 1 : 0) + (g ? 1 : 0) + (b ? 1 : 0);
  header.color_state = found == 3   ? ColorPropertyState::Complete
                       : found == 0 ? ColorPropertyState::Absent
                                    : ColorPropertyState::Partial;
  if (found == 3) header.red = *r, header.green = *g, header.blue = *b;
  return ok_status();
}

// Reads up to and including the end_header line, which leaves the reader at the first byte of the
// body. Lines with other keywords, such as comments, fall through all branches and are ignored,
// though they count towards the header limit.
Result<PlyHeader> read_header(PointByteReader& reader) {
  PlyHeader header;
  std::string line;
  std::uint64_t total = 0;
  bool first = true;
  for (;;) {
    Result<std::size_t> got = read_checked_line(reader, line);
    if (!got) return std::move(got).error();
    if (*got == 0) return ConvertError::invalid("incomplete PLY header");
    total += *got;
    if (total > kPlyHeaderLimit) return ConvertError::limit("PLY header exceeds 1048576 bytes");
    // Tokens and this trimmed text are views, and `line` is reused on the next turn, so whatever
    // the header keeps is copied into strings.
    const std::string_view trimmed = trim_unicode_white_space(line);
    if (first) {
      if (trimmed != "ply") return ConvertError::invalid("not a valid PLY file (missing 'ply' header)");
      first = false;
      continue;
    }
    if (trimmed == "ply") return ConvertError::invalid("PLY magic must be the first header line");
    const std::vector<std::string_view> tokens = split_number_list(trimmed);
    if (tokens.empty()) continue;
    const std::string_view key = tokens[0];
    if (key == "format") {
      // The format line may stand anywhere between the magic and end_header. If it is repeated,
      // the last one counts.
      if (tokens.size() != 3 || tokens[2] != "1.0") {
        return ConvertError::unsupported("unsupported PLY format declaration: " + std::string(trimmed));
      }
      if (tokens[1] == "ascii")
        header.format = PlyFormat::Ascii;
      else if (tokens[1] == "binary_little_endian")
        header.format = PlyFormat::BinaryLittle;
      else if (tokens[1] == "binary_big_endian")
        header.format = PlyFormat::BinaryBig;
      else
        return ConvertError::unsupported("unsupported PLY format declaration: " + std::string(trimmed));
    } else if (key == "element" && tokens.size() >= 2) {
      if (Status s = add_element(header, tokens); !s) return std::move(s).error();
    } else if (key == "property") {
      if (Status s = add_property(header, tokens, trimmed); !s) return std::move(s).error();
    } else if (key == "end_header" && tokens.size() == 1) {
      if (Status s = finish_header(header); !s) return std::move(s).error();
      return header;
    }
  }
}

// ---- body --------------------------------------------------------------------------------

struct FaceTotals {
  std::uint64_t indices = 0;
};

// Must run before the indices of a face are read or room is made for them, because n comes
// straight from the file.
Status check_face_size(std::uint64_t j, std::uint64_t n, FaceTotals& totals) {
  if (n > kPlyFaceIndexLimit) {
    return ConvertError::limit("PLY face " + std::to_string(j) + " exceeds 100000 vertices");
  }
  if (totals.indices > std::numeric_limits<std::uint64_t>::max() - n) {
    return ConvertError::limit("PLY total face index count overflowed");
  }
  totals.indices += n;
  if (totals.indices > kPlyTotalIndexLimit) {
    return ConvertError::limit("PLY total face indices exceed safety limit (" + std::to_string(totals.indices) +
                               " > 4000000)");
  }
  return ok_status();
}

// Indices count from 0, so with 8 vertices the last valid one is 7. The declared count can stand
// for the number of stored vertices because read_vertices leaves none out when there are faces.
Status check_face_vertex(std::uint64_t j, std::uint64_t index, std::uint64_t vertex_count) {
  if (index >= vertex_count) {
    return ConvertError::invalid("PLY face " + std::to_string(j) + " refers to vertex " + std::to_string(index) +
                                 ", but the file declares " + std::to_string(vertex_count) + " vertices");
  }
  return ok_status();
}

// Reads the body for a checked header. It keeps references to the reader and the header, so both
// must outlive it, and run moves the model out, so an object serves for one run.
class PlyBodyReader {
 public:
  PlyBodyReader(PointByteReader& reader, const PlyHeader& header)
      : reader_(reader),
        header_(header),
        big_(header.format == PlyFormat::BinaryBig),
        ascii_(header.format == PlyFormat::Ascii) {}

  Result<PlyModel> run() {
    model_.color_state = header_.color_state;
    if (header_.face) model_.face_count = header_.elements[*header_.face].count;
    // Notices cover every undrawn element that has records, also those behind the last element
    // read, which the loop below does not reach.
    for (const PlyElement& element : header_.elements) {
      if (element.kind != PlyElementKind::Other || element.count == 0) continue;
      model_.notices.push_back("PLY element '" + element.name + "' with " + std::to_string(element.count) +
                               " records was not drawn");
    }
    // Elements declared before this position must be consumed even if they are not drawn, to bring
    // the reader to the vertices and faces. What follows is left unread.
    const std::size_t last = header_.face ? *header_.face : *header_.vertex;
    for (std::size_t e = 0; e <= last; ++e) {
      const PlyElement& element = header_.elements[e];
      Status s = element.kind == PlyElementKind::Vertex ? read_vertices(element)
                 : element.kind == PlyElementKind::Face ? read_faces(element)
                                                        : skip_element(element);
      if (!s) return std::move(s).error();
    }
    return std::move(model_);
  }

 private:
  Status read_vertices(const PlyElement& element) {
    // Without faces the file is drawn as points, and only then are colours kept and bad vertices
    // left out. A face element declared with 0 records counts as no faces.
    const bool points = model_.face_count == 0;
    // Declared counts are promises the data may not keep: room grows with what is read.
    const std::size_t room = static_cast<std::size_t>(std::min<std::uint64_t>(element.count, 65536));
    model_.vertices.reserve(room);
    if (points) model_.colors.reserve(room);
    std::vector<std::uint8_t> record(static_cast<std::size_t>(header_.record_size));
    for (std::uint64_t i = 1; i <= element.count; ++i) {
      std::array<std::optional<double>, 6> values;  // x, y, z, red, green, blue
      const std::size_t wanted[6] = {header_.x, header_.y, header_.z, header_.red, header_.green, header_.blue};
      // Colour values are fetched only for points with all three channels. Otherwise values 3 to 5
      // stay empty.
      const std::size_t used = points && header_.color_state == ColorPropertyState::Complete ? 6 : 3;
      if (ascii_) {
        Result<std::size_t> got = read_checked_line(reader_, line_);
        if (!got) return std::move(got).error();
        const std::vector<std::string_view> tokens = split_number_list(line_);
        // The count must match exactly, since each token is found by the position of its property.
        if (tokens.size() != element.props.size()) {
          return ConvertError::invalid("PLY vertex record " + std::to_string(i) + " has " +
                                       std::to_string(tokens.size()) + " values; expected " +
                                       std::to_string(element.props.size()));
        }
        for (std::size_t k = 0; k < used; ++k) {
          const PlyProp& prop = element.props[wanted[k]];
          values[k] = parse_ascii_scalar(prop.type, tokens[wanted[k]]);
          // Text that is no number ends the read for a coordinate. For a colour it only leaves the
          // value empty, and the point is kept without a valid colour.
          if (k < 3 && !values[k]) {
            return ConvertError::invalid("invalid PLY vertex " + std::to_string(i) + " property '" + prop.name + "'");
          }
        }
      } else {
        if (Status s = reader_.read_exact(record.data(), record.size()); !s) return s;
        for (std::size_t k = 0; k < used; ++k) {
          const PlyProp& prop = element.props[wanted[k]];
          values[k] = decode_binary_scalar(prop.type, record.data() + prop.offset, big_);
        }
      }
      // Both branches above have filled the first three values or returned, so they can be
      // dereferenced.
      const std::array<double, 3> xyz = {*values[0], *values[1], *values[2]};
      bool usable = true;
      for (double c : xyz) usable = usable && std::isfinite(c) && std::fabs(c) <= kPlyCoordinateLimit;
      if (!usable) {
        // Leaving out a vertex would shift the positions of those after it, and face indices would
        // then point at the wrong ones. With faces this is therefore an error, while a loose point
        // can be dropped and counted.
        if (!points) {
          return ConvertError::invalid("PLY vertex " + std::to_string(i) +
                                       " has a non-finite or out-of-range coordinate");
        }
        ++model_.omitted_vertex_count;
        continue;
      }
      // For points, each stored vertex gets exactly one colour, valid or not, so vertices and
      // colors stay parallel. An omitted vertex adds to neither.
      model_.vertices.push_back(xyz);
      if (!points) continue;
      PointColor color;
      if (header_.color_state == ColorPropertyState::Complete) {
        const auto r = convert_channel(element.props[header_.red].type, values[3]);
        const auto g = convert_channel(element.props[header_.green].type, values[4]);
        const auto b = convert_channel(element.props[header_.blue].type, values[5]);
        if (r && g && b) color = {true, *r, *g, *b};
      }
      // A file without colour properties has nothing invalid to count. With Partial state every
      // stored point is counted.
      if (!color.valid && header_.color_state != ColorPropertyState::Absent &&
          model_.invalid_color_count < std::numeric_limits<std::uint64_t>::max()) {
        ++model_.invalid_color_count;
      }
      model_.colors.push_back(color);
    }
    // The declared count was above 0, so this happens when every point was omitted.
    if (model_.vertices.empty()) return ConvertError::invalid("PLY contains no renderable vertices");
    return ok_status();
  }

  // The buffer fits the largest scalar, 8 bytes. On success the optional is always filled; it is
  // there so that the result can go straight to as_index.
  Result<std::optional<double>> binary_value(PlyScalarType type) {
    std::uint8_t bytes[8];
    if (Status s = reader_.read_exact(bytes, type_size(type)); !s) return std::move(s).error();
    return std::optional<double>(decode_binary_scalar(type, bytes, big_));
  }

  Status read_faces(const PlyElement& element) {
    const std::uint64_t vertex_count = header_.elements[*header_.vertex].count;
    const std::size_t list_at = *element.index_list;
    const bool only_list = element.props.size() == 1;
    model_.faces.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(element.count, 65536)));
    for (std::uint64_t j = 1; j <= element.count; ++j) {
      PlyFace face;
      const std::string js = std::to_string(j);
      if (ascii_) {
        Result<std::size_t> got = read_checked_line(reader_, line_);
        if (!got) return std::move(got).error();
        const std::vector<std::string_view> tokens = split_number_list(line_);
        // Position of the next unread token. Each property moves it on: a scalar by 1, a list by 1
        // plus its item count.
        std::size_t pos = 0;
        for (std::size_t p = 0; p < element.props.size(); ++p) {
          const PlyProp& prop = element.props[p];
          if (p != list_at) {
            if (pos >= tokens.size())
              return ConvertError::invalid("PLY face " + js + " record ends before '" + prop.name + "'");
            if (!prop.is_list) {
              ++pos;
              continue;
            }
            std::optional<std::uint64_t> n = as_index(parse_ascii_scalar(prop.count_type, tokens[pos]));
            // There is a token at pos, as checked above, so the subtraction cannot wrap below
            // zero.
            if (!n || *n > tokens.size() - pos - 1) {
              return ConvertError::invalid("invalid PLY face " + js + " list '" + prop.name + "' count");
            }
            pos += 1 + static_cast<std::size_t>(*n);
            continue;
          }
          std::optional<std::uint64_t> n =
              as_index(parse_ascii_scalar(prop.count_type, pos < tokens.size() ? tokens[pos] : std::string_view()));
          if (!n) return ConvertError::invalid("invalid PLY face " + js + " vertex count");
          if (Status s = check_face_size(j, *n, totals_); !s) return s;
          // Tokens left after the count; the min keeps this at 0 instead of wrapping. For "3 0 1
          // 2" it is 4 - 1 = 3 and matches, while "3 0 1" leaves 2 and fails.
          const std::size_t available = tokens.size() - std::min(tokens.size(), pos + 1);
          // If the list is the only property, the rest of the line must be exactly its indices.
          // Otherwise more tokens may belong to later properties, and the check after the loop
          // finds any excess.
          if ((only_list && available != *n) || available < *n) {
            return ConvertError::invalid("PLY face " + js + " has " + std::to_string(available) +
                                         " indices; expected " + std::to_string(*n));
          }
          face.indices.reserve(static_cast<std::size_t>(*n));
          for (std::size_t k = 0; k < *n; ++k) {
            std::optional<std::uint64_t> index = as_index(parse_ascii_scalar(prop.type, tokens[pos + 1 + k]));
            if (!index) return ConvertError::invalid("invalid PLY vertex index in face " + js);
            if (Status s = check_face_vertex(j, *index, vertex_count); !s) return s;
            face.indices.push_back(*index);
          }
          pos += 1 + static_cast<std::size_t>(*n);
        }
        // Catches values left over after the last property.
        if (pos != tokens.size()) {
          return ConvertError::invalid("PLY face " + js + " has " + std::to_string(tokens.size()) +
                                       " values; expected " + std::to_string(pos));
        }
      } else {
        for (std::size_t p = 0; p < element.props.size(); ++p) {
          const PlyProp& prop = element.props[p];
          if (p != list_at) {
            if (Status s = skip_binary_property(prop); !s) return s;
            continue;
          }
          Result<std::optional<double>> count = binary_value(prop.count_type);
          if (!count) return std::move(count).error();
          std::optional<std::uint64_t> n = as_index(*count);
          if (!n) return ConvertError::invalid("invalid binary PLY face " + js + " vertex count");
          if (Status s = check_face_size(j, *n, totals_); !s) return s;
          // No room is reserved from the declared count here, unlike in the ascii branch, where
          // the tokens are known to exist. The list grows with the bytes actually read.
          for (std::uint64_t k = 0; k < *n; ++k) {
            Result<std::optional<double>> value = binary_value(prop.type);
            if (!value) return std::move(value).error();
            std::optional<std::uint64_t> index = as_index(*value);
            if (!index) return ConvertError::invalid("invalid binary PLY vertex index in face " + js);
            if (Status s = check_face_vertex(j, *index, vertex_count); !s) return s;
            face.indices.push_back(*index);
          }
        }
      }
      // Fewer than three indices span no area, so the face is dropped without an error. Its
      // indices have still been checked, and face_count keeps the declared number.
      if (face.indices.size() >= 3) model_.faces.push_back(std::move(face));
    }
    return ok_status();
  }

  // Moves past one property without keeping it. A list has to have its count decoded first, since
  // its length differs from record to record.
  Status skip_binary_property(const PlyProp& prop) {
    if (!prop.is_list) return reader_.skip(type_size(prop.type));
    Result<std::optional<double>> count = binary_value(prop.count_type);
    if (!count) return std::move(count).error();
    std::optional<std::uint64_t> n = as_index(*count);
    if (!n) return ConvertError::invalid("invalid binary PLY list '" + prop.name + "' count");
    // A count of at most 2^32 - 1 items of at most 8 bytes cannot overflow.
    return reader_.skip(*n * type_size(prop.type));
  }

  Status skip_element(const PlyElement& element) {
    // Such records hold no data. Counts of these elements are not limited by finish_header, so
    // looping over them could take very long for nothing.
    if (element.props.empty()) return ok_status();
    for (std::uint64_t r = 1; r <= element.count; ++r) {
      // An ascii record is one line. Its values are not compared with the declared properties;
      // only line length and encoding are checked.
      if (ascii_) {
        Result<std::size_t> got = read_checked_line(reader_, line_);
        if (!got) return std::move(got).error();
        // Ends the loop as soon as the data runs out, however large the declared count is.
        if (*got == 0) {
          return ConvertError::invalid("PLY element '" + element.name + "' record " + std::to_string(r) +
                                       " is missing");
        }
        continue;
      }
      for (const PlyProp& prop : element.props) {
        if (Status s = skip_binary_property(prop); !s) return s;
      }
    }
    return ok_status();
  }

  PointByteReader& reader_;
  const PlyHeader& header_;
  bool big_;
  bool ascii_;
  PlyModel model_;
  // Lives as long as the reader object, so the limit on indices covers the whole file and not one
  // face.
  FaceTotals totals_;
  // Line buffer shared by the ascii branches. Tokens split from it are good only until the next
  // line is read.
  std::string line_;
};

}  // namespace

std::optional<PlyScalarType> parse_ply_type_name(std::string_view name) {
  for (const PlyTypeName& row : kPlyTypeNames) {
    if (row.name == name) return row.type;
  }
  return std::nullopt;
}

std::optional<std::size_t> find_letter_property(const std::vector<std::string_view>& names, char letter) {
  // Setting bit 0x20 turns an ASCII capital into its small letter, so 'X' (0x58) and 'x' (0x78)
  // compare equal. The first match wins, and longer names such as "nx" never match.
  const char lower = static_cast<char>(letter | 0x20);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i].size() == 1 && static_cast<char>(names[i][0] | 0x20) == lower) return i;
  }
  return std::nullopt;
}

// The header lives in this function until run has returned, which the reference inside
// PlyBodyReader needs.
Result<PlyModel> read_ply_model(PointByteReader& reader) {
  Result<PlyHeader> header = read_header(reader);
  if (!header) return std::move(header).error();
  return PlyBodyReader(reader, *header).run();
}

}  // namespace lq
