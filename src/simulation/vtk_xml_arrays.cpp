// VTK XML data arrays: the DataArray attributes, ASCII, Base64 and appended contents, the
// binary block header with optional zlib blocks, and the store into the piece's slots.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "base/ascii.hpp"
#include "base/base64.hpp"
#include "base/index_workers.hpp"
#include "base/inflate.hpp"
#include "base/large_pages.hpp"
#include "base/text_numbers.hpp"
#include "base/text_utf8.hpp"
#include "simulation/sim_numbers.hpp"
#include "simulation/vtk_xml.hpp"
#include "xml/xml_attr.hpp"

namespace lq {

namespace {

// Turns the DataArray elements of a VTK XML file into the point, cell and scalar storage of a
// VtkXmlPiece. A tag is parsed into a VtkDataArray; decode_data_array then reads ASCII text at
// once, decodes inline Base64, or queues an appended array, which store_appended_array decodes
// later from the payload. Binary data of both kinds goes through decode_vtk_binary_block, which
// writes into a PieceArrayTarget: room() picks the storage once the size is known, and store()
// checks and keeps the values after decoding succeeds. The piece is shared state: arrays already
// stored and the active scalar names decide what later arrays do.
constexpr std::uint64_t kMaxArrayValues = 8000000;
// A bound on bytes beside the bound on values: one-byte types could otherwise claim 134217728
// values within it. It is compared with the size the header claims, before the target is asked for
// room.
constexpr std::uint64_t kMaxDecodedBytes = 134217728;
constexpr std::uint64_t kMaxBlocks = 100000;
// Arrays of at least this many decoded bytes have their blocks inflated on a few threads:
// below it, starting them costs more than they save.
constexpr std::uint64_t kSharedInflateBytes = std::uint64_t{1} << 20;
constexpr unsigned kInflateHelpers = 3;

// Builds the word from its most significant byte down, whatever the machine's own order.
// Little-endian bytes 10 01 00 00 are taken as 00, 00, 01, 10 and give 0x110 = 272. The caller
// must have checked that 4 or 8 bytes are present from `at` on.
std::uint64_t read_header_word(std::span<const std::uint8_t> bytes, std::size_t at, bool wide, bool big_endian) {
  const std::size_t width = wide ? 8 : 4;
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < width; ++i) {
    const std::size_t k = big_endian ? i : width - 1 - i;
    value = (value << 8) | bytes[at + k];
  }
  return value;
}

// Length of padded Base64 for a byte count: four characters for each started group of three bytes.
// 4 bytes give (4 + 2) / 3 * 4 = 8 characters, 12 bytes give 16, and 0 gives 0.
std::size_t base64_chars(std::uint64_t bytes) { return static_cast<std::size_t>((bytes + 2) / 3 * 4); }

ConvertError base64_error(std::string_view label, const Base64Fault& fault) {
  return ConvertError::invalid("invalid base64 in VTK XML " + std::string(label) + ": " + fault.description);
}

// With `bytes` the values come from the binary data, otherwise from the array's text; an empty
// span is thus an empty binary array, not a request to read the text. Both ways refuse infinities
// and NaN, so code that uses the result can count on finite numbers.
Result<std::vector<double>> decode_real_values(const VtkDataArray& array,
                                               std::optional<std::span<const std::uint8_t>> bytes, bool big_endian,
                                               std::string_view label) {
  const std::string name(label);
  std::vector<double> values;
  if (bytes) {
    const std::size_t w = vtk_number_width(array.number_type);
    if (bytes->size() % w != 0) {
      return ConvertError::invalid("binary VTK XML " + name + " byte count is not aligned to its scalar type");
    }
    const std::size_t n = bytes->size() / w;
    // Checked before the resize, so that an oversized array is refused without its room being
    // allocated.
    if (n > kMaxArrayValues) return ConvertError::limit("binary VTK XML " + name + " exceeds 8000000 values");
    values.resize(n);
    decode_vtk_numbers(array.number_type, bytes->data(), big_endian, values);
    for (const double v : values) {
      if (!std::isfinite(v)) return ConvertError::invalid("binary VTK XML " + name + " contains a non-finite value");
    }
    return values;
  }
  for (const std::string_view token : split_number_list(array.text.view())) {
    // The test runs before the token is parsed, so exactly 8000000 values pass and the next token
    // fails, whatever it holds.
    if (values.size() >= kMaxArrayValues) return ConvertError::limit("VTK XML " + name + " exceeds 8000000 values");
    const std::optional<double> v = parse_real_token(token);
    if (!v) return ConvertError::invalid("invalid VTK XML " + name + " value '" + std::string(token) + "'");
    if (!std::isfinite(*v)) return ConvertError::invalid("VTK XML " + name + " contains a non-finite value");
    values.push_back(*v);
  }
  return values;
}

// Works like decode_real_values but for indices. A float type is refused first, even for ASCII
// text whose tokens are all whole numbers, because the declared type decides and not the digits.
Result<std::vector<std::uint64_t>> decode_index_values(const VtkDataArray& array,
                                                       std::optional<std::span<const std::uint8_t>> bytes,
                                                       bool big_endian, std::string_view label) {
  const std::string name(label);
  if (vtk_number_is_float(array.number_type)) {
    return ConvertError::invalid("VTK XML " + name + " DataArray must use an integer type");
  }
  std::vector<std::uint64_t> values;
  if (bytes) {
    const std::size_t w = vtk_number_width(array.number_type);
    if (bytes->size() % w != 0) {
      return ConvertError::invalid("binary VTK XML " + name + " byte count is not aligned to its scalar type");
    }
    const std::size_t n = bytes->size() / w;
    if (n > kMaxArrayValues) return ConvertError::limit("binary VTK XML " + name + " exceeds 8000000 indices");
    values.resize(n);
    // The conversion fails as a whole when an integer cannot serve as an index; the partly filled
    // vector is then dropped with the error.
    if (!decode_vtk_integers(array.number_type, bytes->data(), big_endian, values)) {
      return ConvertError::invalid("invalid binary VTK XML " + name + " index");
    }
    return values;
  }
  for (const std::string_view token : split_number_list(array.text.view())) {
    if (values.size() >= kMaxArrayValues) return ConvertError::limit("VTK XML " + name + " exceeds 8000000 indices");
    const std::optional<std::uint64_t> v = parse_count_token(token);
    if (!v) return ConvertError::invalid("invalid VTK XML " + name + " index '" + std::string(token) + "'");
    values.push_back(*v);
  }
  return values;
}

// `values` holds one number per tuple, while `count` holds the number of components read. The two
// differ for arrays of several components, and it is `count` that is reported as the number of
// values stored.
struct Magnitudes {
  std::vector<double> values;
  std::uint64_t count = 0;
};

// Reduces each tuple to its Euclidean length. With three components, the values 3 4 0 0 0 2 become
// the magnitudes 5 and 2, with a count of 6. The modulo and the division need `components` to be
// at least 1, which parse_data_array_tag ensures.
Result<Magnitudes> decode_scalar_magnitudes(const VtkDataArray& array,
                                            std::optional<std::span<const std::uint8_t>> bytes, bool big_endian,
                                            std::string_view label) {
  Result<std::vector<double>> values = decode_real_values(array, bytes, big_endian, label);
  if (!values) return std::move(values).error();
  const std::uint64_t c = values->size(), k = array.components;
  if (c % k != 0) {
    return ConvertError::invalid("VTK XML " + std::string(label) +
                                 " value count is not divisible by NumberOfComponents");
  }
  // Single-component values pass through unchanged, so negative scalars keep their sign instead of
  // becoming magnitudes.
  if (k == 1) return Magnitudes{std::move(*values), c};
  Magnitudes out;
  out.count = c;
  out.values.reserve(static_cast<std::size_t>(c / k));
  for (std::uint64_t i = 0; i < c; i += k) {
    double m = 0;
    // Folding with hypot avoids squaring large components, which could overflow although the
    // length itself fits in a double. The length of finite components can still exceed the range,
    // hence the test that follows.
    for (std::uint64_t j = 0; j < k; ++j) m = std::hypot(m, (*values)[i + j]);
    if (!std::isfinite(m)) return ConvertError::invalid("VTK XML " + std::string(label) + " tuple magnitude overflows");
    out.values.push_back(m);
  }
  return out;
}

// Each association keeps one scalar array. If an active name is set, only the array of that name
// is taken; otherwise the first single-component array wins. The active name must therefore be in
// the piece before its arrays are stored. Skipped arrays return 0 and their values are not read
// here.
Result<std::uint64_t> store_scalars(VtkXmlPiece& piece, const VtkDataArray& array,
                                    std::optional<std::span<const std::uint8_t>> bytes, bool big_endian,
                                    bool on_points) {
  std::optional<std::vector<double>>& target = on_points ? piece.point_scalars : piece.cell_scalars;
  const std::optional<std::string>& active = on_points ? piece.point_scalars_name : piece.cell_scalars_name;
  const std::string association = on_points ? "point" : "cell";
  const std::string name = array.name.value_or("");
  const auto omitted = [&]() {
    piece.warnings.push_back("VTK XML " + association + " array '" + name +
                             "' has multiple components but is not the active Scalars array; it was omitted");
  };
  // The slot is filled, so this array cannot be used. The warning is still given for a
  // multi-component array without an active name, which keeps the warnings independent of the
  // order of the arrays.
  if (target) {
    if (!active && array.components > 1) omitted();
    return std::uint64_t{0};
  }
  if (active) {
    // An array that merely is not the active one is passed over without a warning.
    if (name != *active) return std::uint64_t{0};
  } else if (array.components > 1) {
    omitted();
    return std::uint64_t{0};
  }
  Result<Magnitudes> magnitudes =
      decode_scalar_magnitudes(array, bytes, big_endian, on_points ? "point scalars" : "cell scalars");
  if (!magnitudes) return std::move(magnitudes).error();
  if (active && array.components > 1) {
    piece.warnings.push_back("VTK XML " + association + " array '" + name + "' has " +
                             std::to_string(array.components) + " components; preview colors use Euclidean magnitude");
  }
  // Only the vector is moved out; `count` is a plain number and is still valid for the return.
  target = std::move(magnitudes->values);
  return magnitudes->count;
}

// The text must hold a value, since it is dereferenced without a test; both callers look at the
// attribute first. The error message is left empty because they replace it with one that names the
// attribute.
Result<std::uint64_t> parse_decimal_count(const std::optional<std::string>& text) {
  const std::optional<std::uint64_t> v = parse_count_token(*text);
  if (!v) return ConvertError::invalid("");
  return *v;
}

}  // namespace

// The names are matched with their exact case. decode_data_array uses this to pass over inline
// arrays in other elements, such as FieldData, before their contents are decoded.
bool is_vtk_array_container(std::string_view name) {
  return name == "Points" || name == "Cells" || name == "Verts" || name == "Lines" || name == "Strips" ||
         name == "Polys" || name == "PointData" || name == "CellData" || name == "Coordinates";
}

// Reads the attributes only; the text of the element is not filled in here. Format names are
// compared in lower case, so 'ASCII' and 'ascii' are the same, while the error message quotes the
// spelling in the file.
Result<VtkDataArray> parse_data_array_tag(const xml::XmlTag& tag, std::string_view container) {
  VtkDataArray array;
  array.container = std::string(container);
  const std::optional<std::string> format = xml::attr_local(tag, "format");
  if (!format) return ConvertError::invalid("VTK XML DataArray is missing its format attribute");
  const std::string lower = ascii_lower(*format);
  if (lower == "ascii") {
    array.format = VtkArrayFormat::Ascii;
  } else if (lower == "binary") {
    array.format = VtkArrayFormat::Binary;
  } else if (lower == "appended") {
    array.format = VtkArrayFormat::Appended;
  } else {
    return ConvertError::unsupported("VTK XML DataArray format '" + *format + "' is unsupported");
  }
  const std::optional<std::string> type = xml::attr_local(tag, "type");
  if (!type) return ConvertError::invalid("VTK XML DataArray is missing its type");
  const std::optional<VtkNumberType> number_type = vtk_number_type_named(*type);
  if (!number_type) return ConvertError::unsupported("VTK XML DataArray type '" + *type + "' is unsupported");
  array.number_type = *number_type;
  if (const std::optional<std::string> components = xml::attr_local(tag, "NumberOfComponents")) {
    Result<std::uint64_t> k = parse_decimal_count(components);
    if (!k) return ConvertError::invalid("invalid VTK XML NumberOfComponents");
    // The lower bound protects the tuple arithmetic from a division by zero. An absent attribute
    // leaves the default of one component.
    if (*k < 1 || *k > 64) return ConvertError::limit("VTK XML NumberOfComponents must be between 1 and 64");
    array.components = *k;
  }
  // An offset has a meaning only for appended data; on other formats the attribute is not read, so
  // a malformed one there causes no error.
  if (array.format == VtkArrayFormat::Appended) {
    const std::optional<std::string> offset = xml::attr_local(tag, "offset");
    if (!offset) return ConvertError::invalid("VTK XML appended DataArray is missing its offset");
    Result<std::uint64_t> value = parse_decimal_count(offset);
    if (!value) return ConvertError::invalid("invalid VTK XML DataArray offset");
    array.offset = *value;
  }
  array.name = xml::attr_local(tag, "Name");
  return array;
}

namespace {

// A word of eight bytes of which none is at or below the space (the test flags every word
// holding such a byte, and only those).
bool word_above_space(const char* at) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  std::uint64_t word;
  std::memcpy(&word, at, 8);
  // Subtracting 0x21 sets the top bit of a byte below 0x21: 0x20 becomes 0xFF, while 'A' (0x41)
  // becomes 0x20. `~word` drops bytes that had the top bit already, such as UTF-8 bytes. A borrow
  // can disturb the next higher byte, but it starts only at a byte that is flagged itself, so the
  // comparison with zero stays exact.
  return ((word - kOnes * 0x21) & ~word & (kOnes * 0x80)) == 0;
}

// Narrower than the quick word test: a vertical tab or a NUL stops the fast loops but is not
// removed, so it stays in the text for the Base64 decoder to judge.
bool is_base64_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

}  // namespace

// Compacts in one pass into a string made as long as the input. The write position never gets
// ahead of the read position, so no bounds test is needed, and the unused tail is cut off at the
// end.
std::string strip_base64_space(std::string_view text) {
  std::string out(text.size(), '\0');
  char* to = out.data();
  const char* from = text.data();
  const char* const end = from + text.size();
  // Eight bytes at a time while none of them is at or below the space; a flagged word goes
  // byte by byte.
  while (end - from >= 8) {
    if (word_above_space(from)) {
      std::memcpy(to, from, 8);
      to += 8;
      from += 8;
      continue;
    }
    for (const char* stop = from + 8; from < stop; ++from) {
      *to = *from;
      // Each character is written, but the position moves on only for those kept, so a space is
      // overwritten by what follows. For 'AB CD' the space lands at index 2 and is then replaced
      // by 'C'.
      to += is_base64_space(*from) ? 0 : 1;
    }
  }
  for (; from < end; ++from) {
    *to = *from;
    to += is_base64_space(*from) ? 0 : 1;
  }
  out.resize(static_cast<std::size_t>(to - out.data()));
  return out;
}

// Most of the work is a search for the first space; text without one is returned with no copy. The
// result may point into `text` or into `storage`, so the caller must keep both alive and unchanged
// while using it.
std::string_view compact_base64(std::string_view text, std::string& storage) {
  std::size_t at = 0;
#ifdef __SSE2__
  // Sixteen bytes at a time while none is at or below the space.
  const __m128i space = _mm_set1_epi8(0x20);
  for (; at + 16 <= text.size(); at += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
    // The minimum of a byte and 0x20 equals the byte exactly when it is at most 0x20. The
    // comparison is unsigned, so bytes from 0x80 up do not count as small. On a hit `at` stays at
    // the start of the sixteen bytes, and the slower loops below find out whether it is a real
    // space.
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(bytes, space), bytes)) != 0) break;
  }
#endif
  while (at + 8 <= text.size() && word_above_space(text.data() + at)) at += 8;
  // Also runs through the rest of the text when the fast loops stopped at a control character that
  // is not a space, so a space further on is still found.
  for (; at < text.size(); ++at) {
    if (is_base64_space(text[at])) {
      // The copy is made from the start of the text, not from `at`, because the view returned must
      // cover the characters before the space too.
      storage = strip_base64_space(text);
      return storage;
    }
  }
  return text;
}

// A second call frees the earlier room, so pointers and spans taken from it before must no longer
// be used.
std::uint8_t* VtkByteRoom::room(std::size_t bytes) {
  // new[] of a byte array leaves it uninitialised; one byte at least, so that the room of
  // an empty array is not null.
  data_.reset(new std::uint8_t[std::max<std::size_t>(bytes, 1)]);
  // Keeps the size asked for, not the one byte allocated at least, so bytes() of an empty room is
  // an empty span.
  size_ = bytes;
  return data_.get();
}

namespace {

// Appends to `out` and returns an error only on failure; nullopt is success. Empty text is success
// with no bytes and does not reach the decoder.
std::optional<ConvertError> append_vtk_base64(std::string_view compact, std::string_view label,
                                              std::vector<std::uint8_t>& out) {
  if (compact.empty()) return std::nullopt;
  if (auto fault = append_base64_strict(compact, out)) {
    return base64_error(label, *fault);
  }
  return std::nullopt;
}

// Decodes Base64 into `to` (room for compact.size() / 4 * 3 bytes): the bytes written.
Result<std::size_t> decode_vtk_base64_into(std::string_view compact, std::string_view label, std::uint8_t* to) {
  // Nothing is written for empty text, so `to` may point at the very end of its room, as it does
  // after a header with no data behind it.
  if (compact.empty()) return std::size_t{0};
  std::variant<std::size_t, Base64Fault> written = decode_base64_strict_into(compact, to);
  if (auto* fault = std::get_if<Base64Fault>(&written)) return base64_error(label, *fault);
  return std::get<std::size_t>(written);
}

// Inflates one zlib block of `expected` bytes into `out`, telling a longer block by the byte
// past it: the bytes decoded (expected + 1 for a longer block), or the error of the stream.
// With `own_check` the decoder leaves the Adler-32 trailer to this function.
Result<std::size_t> inflate_vtk_block(Inflater& inflater, const std::span<const std::uint8_t> block, std::uint8_t* out,
                                      std::size_t expected, bool own_check) {
  // A copy of the span, which the decoder moves forward as it reads. What is left of it later
  // tells how many bytes of the block were used, while `block` itself stays whole for reading the
  // trailer.
  std::span<const std::uint8_t> input = block;
  InflateStep step = inflater.step_to_end(input, std::span<std::uint8_t>(out, expected));
  std::size_t produced = step.produced;
  // A full room does not show whether the stream has ended. For 32768 expected bytes, a second
  // step with one spare byte either reaches the end with nothing more, or yields a byte; then
  // 32769 is returned and the caller reports the mismatch.
  if ((step.code == InflateCode::Stalled || step.code == InflateCode::Progress) && produced == expected) {
    // The room is full: one byte more is the sign of a longer block.
    std::uint8_t past = 0;
    step = inflater.step_to_end(input, std::span<std::uint8_t>(&past, 1));
    produced += step.produced;
    if (step.produced != 0) return produced;
  }
  switch (step.code) {
    case InflateCode::Ended: {
      // A stream that ends early also comes here with a smaller count. That is not an error in
      // this function; the caller compares the count with the size it expects.
      if (!own_check) return produced;
      // The trailer is the last four bytes the decoder read, the sum of the bytes decoded.
      const std::size_t read = block.size() - input.size();
      std::uint32_t trailer = 0;
      // zlib stores the checksum with its highest byte first, so it is built the same way whatever
      // byte order the VTK file has. The bytes 00 62 00 62 give 0x00620062.
      for (std::size_t i = read < 4 ? 0 : read - 4; i < read; ++i) trailer = (trailer << 8) | block[i];
      // Six bytes are the two of the zlib header and the four of the trailer; with fewer read, the
      // bytes gathered cannot be a trailer. 1 is the starting value of Adler-32.
      if (read < 6 || trailer != zlib_adler32(1, std::span<const std::uint8_t>(out, produced))) {
        return ConvertError::io("incorrect data check");
      }
      return produced;
    }
    case InflateCode::Progress:
    // The input ran out before the stream's end marker, since the decoder either had room left or
    // was given a spare byte.
    case InflateCode::Stalled: return ConvertError::io("unexpected end of zlib stream");
    case InflateCode::BadData:
    case InflateCode::OutOfMemory: break;
  }
  const std::string message = inflater.message();
  return ConvertError::io(message.empty() ? "invalid zlib stream" : message);
}

}  // namespace

Result<std::vector<std::uint8_t>> decode_vtk_base64(std::string_view compact, std::string_view label) {
  std::vector<std::uint8_t> bytes;
  if (auto error = append_vtk_base64(compact, label, bytes)) return std::move(*error);
  return bytes;
}

// Without a compressor the layout is one size word and the data. With one it is the block count,
// the block size, the size of the last block, a compressed size per block, and then the blocks.
// Sizes are checked before the target is asked for room. Bytes after the array are no error here:
// `consumed` tells where it ended, and the callers decide whether more may follow.
Result<VtkBinaryBlock> decode_vtk_binary_block(std::span<const std::uint8_t> bytes, const VtkBinarySettings& settings,
                                               VtkBlockTarget& target) {
  const std::size_t w = settings.wide_headers ? 8 : 4;
  const bool big = settings.big_endian;
  const bool compressed = settings.compressor && !settings.compressor->empty();
  if (!compressed) {
    // This test must come first: it keeps `bytes.size() - w` below from wrapping round.
    if (bytes.size() < w) return ConvertError::invalid("VTK XML binary array has a truncated header");
    const std::uint64_t n = read_header_word(bytes, 0, settings.wide_headers, big);
    if (n > kMaxDecodedBytes) return ConvertError::limit("VTK XML binary array exceeds 134217728 decoded bytes");
    if (bytes.size() - w < n) return ConvertError::invalid("VTK XML binary array payload is truncated");
    const auto size = static_cast<std::size_t>(n);
    // The room is requested even for an empty array, so the target learns the size. A null result
    // means that the data is not wanted, and the sizes are returned all the same. A header of 8
    // with four-byte words gives a size of 8 and 12 bytes consumed.
    if (std::uint8_t* to = target.room(size); to != nullptr && size != 0) std::memcpy(to, bytes.data() + w, size);
    return VtkBinaryBlock{size, w + size};
  }
  if (*settings.compressor != "vtkZLibDataCompressor") {
    return ConvertError::unsupported("VTK XML compressor '" + *settings.compressor +
                                     "' is unsupported; vtkZLibDataCompressor is supported");
  }
  if (bytes.size() < 3 * w) return ConvertError::invalid("VTK XML binary array has a truncated header");
  const std::uint64_t n = read_header_word(bytes, 0, settings.wide_headers, big);
  const std::uint64_t b = read_header_word(bytes, w, settings.wide_headers, big);
  const std::uint64_t l = read_header_word(bytes, 2 * w, settings.wide_headers, big);
  // The cap comes before the table of starts is allocated and keeps the products of `n` and the
  // word size small.
  if (n > kMaxBlocks) return ConvertError::limit("VTK XML compression block count exceeds 100000");
  // No blocks means an empty array. The target is not asked for room here, and
  // PieceArrayTarget::store handles that case on its own.
  if (n == 0) return VtkBinaryBlock{0, 3 * w};
  if (b == 0 || l > b) return ConvertError::invalid("invalid VTK XML compression block dimensions");
  // `l` is the size of a shorter last block, and 0 means that the last one is full too. For n = 3,
  // b = 32768 and l = 1000, two blocks are full and the total is 2 * 32768 + 1000 = 66536.
  const std::uint64_t full = l == 0 ? n : n - 1;
  // `full` is 0 for a single block with its own size, so it is tested before the division.
  if (full > 0 && b > std::numeric_limits<std::uint64_t>::max() / full) {
    return ConvertError::limit("VTK XML decoded size overflowed");
  }
  std::uint64_t total = b * full;
  if (l != 0) {
    if (total > std::numeric_limits<std::uint64_t>::max() - l)
      return ConvertError::limit("VTK XML decoded size overflowed");
    total += l;
  }
  if (total > kMaxDecodedBytes) return ConvertError::limit("VTK XML compressed array exceeds 134217728 decoded bytes");
  // Where each compressed block starts, counted from the end of the header; the block sizes
  // are read from the header and summed as they come.
  const std::uint64_t header = 3 * w + n * w;
  // One entry more than there are blocks, so each block ends where the next begins. Compressed
  // sizes of 100, 80 and 90 give the starts 0, 100, 180 and 270, and the last entry is the whole
  // compressed length.
  std::vector<std::uint64_t> starts(static_cast<std::size_t>(n) + 1, 0);
  for (std::uint64_t i = 0; i < n; ++i) {
    const std::uint64_t at = 3 * w + i * w;
    if (at + w > bytes.size()) return ConvertError::invalid("VTK XML binary array has a truncated header");
    const std::uint64_t size = read_header_word(bytes, static_cast<std::size_t>(at), settings.wide_headers, big);
    const std::uint64_t sum = starts[static_cast<std::size_t>(i)];
    if (sum > std::numeric_limits<std::uint64_t>::max() - size) {
      return ConvertError::limit("VTK XML compressed size overflowed");
    }
    starts[static_cast<std::size_t>(i) + 1] = sum + size;
  }
  const std::uint64_t sum = starts.back();
  if (sum > std::numeric_limits<std::uint64_t>::max() - header) {
    return ConvertError::invalid("VTK XML compressed payload size overflowed");
  }
  if (header + sum > bytes.size()) return ConvertError::invalid("VTK XML compressed payload is truncated");
  // Each block is inflated straight into its place in `to`, or into scratch when `to` is
  // null (the array is only checked). Blocks are independent streams: a large array's are
  // shared among a few threads, each with a decoder of its own, and the fault reported is
  // that of the first faulty block, as when they are inflated one after another.
  const std::span<const std::uint8_t> payload = bytes.subspan(static_cast<std::size_t>(header));
  const auto inflate_blocks = [&](std::uint8_t* const to) -> Status {
    const unsigned helpers = total >= kSharedInflateBytes ? helper_threads(kInflateHelpers) : 0;
    struct Worker {
      std::unique_ptr<Inflater> inflater;
      bool own_check = false;
      VtkByteRoom scratch;
      std::uint8_t* scratch_at = nullptr;
      std::size_t scratch_size = 0;
    };
    std::vector<Worker> workers(helpers + 1);
    std::mutex fault_mutex;
    // Starts past the last block index, so the first fault recorded is always lower and is taken.
    std::uint64_t fault_block = n;
    std::optional<ConvertError> fault;
    // Blocks may fail in any order on different threads; the lock and the comparison keep the
    // fault with the lowest index. It returns false so that the block function can report the
    // fault and stop in one statement.
    const auto fail = [&](std::uint64_t i, ConvertError error) {
      std::lock_guard lock(fault_mutex);
      if (i < fault_block) fault_block = i, fault = std::move(error);
      return false;
    };
    run_indexed(static_cast<std::size_t>(n), helpers, [&](std::size_t i, std::size_t w) {
      Worker& worker = workers[w];
      // Each worker makes its decoder at its first block and restarts it for later ones, so
      // workers that get no block cost nothing. Whether the checksum is left to inflate_vtk_block
      // is settled once, when the decoder is made.
      if (worker.inflater == nullptr) {
        worker.inflater = std::make_unique<Inflater>(InflateFormat::Zlib);
        if (!worker.inflater->started()) return fail(i, ConvertError::io("invalid zlib stream"));
        worker.own_check = worker.inflater->leave_check_to_caller();
      } else if (!worker.inflater->restart()) {
        return fail(i, ConvertError::io("invalid zlib stream"));
      }
      const auto expected = static_cast<std::size_t>(i + 1 == n && l != 0 ? l : b);
      // The blocks before this one all have the full size `b`, so the place follows from the index
      // alone. The ranges do not overlap, which lets threads write without a lock.
      std::uint8_t* out = to == nullptr ? nullptr : to + i * static_cast<std::size_t>(b);
      if (out == nullptr) {
        // The scratch grows only when a block needs more than before, and the blocks of one worker
        // overwrite each other in it.
        if (worker.scratch_size < expected) worker.scratch_at = worker.scratch.room(worker.scratch_size = expected);
        out = worker.scratch_at;
      }
      Result<std::size_t> produced = inflate_vtk_block(
          *worker.inflater,
          payload.subspan(static_cast<std::size_t>(starts[i]), static_cast<std::size_t>(starts[i + 1] - starts[i])),
          out, expected, worker.own_check);
      if (!produced) return fail(i, std::move(produced).error());
      // Both shorter and longer blocks are refused. A short one would leave part of the room
      // unwritten and the values after it wrong.
      if (*produced != expected) {
        return fail(i,
                    ConvertError::invalid("VTK XML zlib block " + std::to_string(i) + " decoded to " +
                                          std::to_string(*produced) + " bytes; expected " + std::to_string(expected)));
      }
      return true;
    });
    if (fault) return std::move(*fault);
    return {};
  };
  // DEFLATE makes at most 1032 bytes of each byte it reads: blocks that claim more cannot
  // decode to their sizes, so they are inflated into scratch first to find their fault,
  // before any room is made for what a short file claims.
  constexpr std::uint64_t kMaxDeflateRatio = 1032;
  // 1000 compressed bytes can yield at most 1032000, so a claimed total of 2000000 takes the
  // checking pass first. There memory is used only for one block per worker.
  if (sum * kMaxDeflateRatio < total) {
    if (Status checked = inflate_blocks(nullptr); !checked) return std::move(checked).error();
  }
  if (Status decoded = inflate_blocks(target.room(static_cast<std::size_t>(total))); !decoded) {
    return std::move(decoded).error();
  }
  return VtkBinaryBlock{static_cast<std::size_t>(total), static_cast<std::size_t>(header + sum)};
}

// Works from the front in steps: the leading words give the length of the header, the header gives
// the length of the data, and only the characters for that much are decoded. The joined bytes then
// go to decode_vtk_binary_block. Input too short for a step is handed to it as well, so the header
// errors are worded in one place.
Result<VtkBinaryBlock> decode_vtk_base64_block(std::string_view text, const VtkBinarySettings& settings,
                                               std::string_view label, VtkBlockTarget& target) {
  const std::size_t w = settings.wide_headers ? 8 : 4;
  const bool compressed = settings.compressor && !settings.compressor->empty();
  // The leading header words tell the header's full length and the data's length.
  const std::size_t lead_words = compressed ? 3 : 1;
  // With four-byte words an uncompressed lead is 4 bytes or 8 characters, and a compressed one is
  // 12 bytes or 16 characters.
  const std::size_t lead_chars = base64_chars(lead_words * w);
  // Cuts a range out of the text and shortens it at the end instead of failing; truncation then
  // shows up as too few decoded bytes.
  const auto piece_of = [&](std::size_t from, std::size_t chars) {
    if (from > text.size()) from = text.size();
    return text.substr(from, std::min(chars, text.size() - from));
  };
  if (text.size() < lead_chars) {
    Result<std::vector<std::uint8_t>> bytes = decode_vtk_base64(text, label);
    if (!bytes) return std::move(bytes).error();
    return decode_vtk_binary_block(*bytes, settings, target);
  }
  Result<std::vector<std::uint8_t>> lead = decode_vtk_base64(piece_of(0, lead_chars), label);
  if (!lead) return std::move(lead).error();
  if (lead->size() < lead_words * w) return decode_vtk_binary_block(*lead, settings, target);
  std::uint64_t header_bytes = w;
  if (compressed) {
    const std::uint64_t n = read_header_word(*lead, 0, settings.wide_headers, settings.big_endian);
    // Neither case has a table of sizes to read: zero blocks is an empty array, and a count over
    // the limit is refused by the binary decoder.
    if (n > kMaxBlocks || n == 0) {
      Result<VtkBinaryBlock> empty = decode_vtk_binary_block(*lead, settings, target);
      // The binary decoder counted bytes, but callers of this function expect characters.
      if (empty) empty->consumed = lead_chars;
      return empty;
    }
    header_bytes = (3 + n) * w;
  }
  const std::size_t header_chars = base64_chars(header_bytes);
  // Decoded again from the first character, since the table of block sizes makes the header longer
  // than the lead. For two blocks and four-byte words it has 20 bytes, or 28 characters.
  Result<std::vector<std::uint8_t>> header = decode_vtk_base64(piece_of(0, header_chars), label);
  if (!header) return std::move(header).error();
  if (header->size() < header_bytes) return decode_vtk_binary_block(*header, settings, target);
  // The data's own length: N after an uncompressed header, the sum of the block sizes after
  // a compressed one.
  std::uint64_t data_bytes = 0;
  if (!compressed) {
    data_bytes = read_header_word(*header, 0, settings.wide_headers, settings.big_endian);
  } else {
    // Takes the block count back out of the header length: 20 bytes with four-byte words give 20 /
    // 4 - 3 = 2.
    const std::uint64_t n = header_bytes / w - 3;
    for (std::uint64_t i = 0; i < n; ++i) {
      const std::uint64_t size =
          read_header_word(*header, static_cast<std::size_t>((3 + i) * w), settings.wide_headers, settings.big_endian);
      if (data_bytes > kMaxDecodedBytes * 2) break;
      data_bytes += size;
    }
  }
  // The header alone is enough for the binary decoder to refuse such a size, so the data is not
  // decoded and no room is made for it.
  if (data_bytes > kMaxDecodedBytes * 2) return decode_vtk_binary_block(*header, settings, target);
  // Padding at the end of the header marks a run of its own. A header whose length divides by
  // three has no padding, but then the data starts on a new group of characters in both layouts,
  // so they can be treated alike. Otherwise the last group of the header also holds the first data
  // bytes, and the run must be decoded as one.
  const bool separate = header_bytes % 3 == 0 || text[header_chars - 1] == '=';
  // The header and the data joined, the data decoded straight after the header (separate
  // runs) or the whole run decoded at once.
  std::size_t consumed = 0;
  VtkByteRoom joined;
  std::size_t joined_size = 0;
  if (separate) {
    // The end is worked out from the header, because in appended data the text goes on with the
    // next array.
    const std::size_t data_chars = base64_chars(data_bytes);
    const std::string_view data_text = piece_of(header_chars, data_chars);
    std::uint8_t* room = joined.room(static_cast<std::size_t>(header_bytes) + data_text.size() / 4 * 3);
    std::memcpy(room, header->data(), static_cast<std::size_t>(header_bytes));
    Result<std::size_t> written =
        decode_vtk_base64_into(data_text, label, room + static_cast<std::size_t>(header_bytes));
    if (!written) return std::move(written).error();
    joined_size = static_cast<std::size_t>(header_bytes) + *written;
    consumed = std::min(text.size(), header_chars + data_chars);
  } else {
    // One run shares its groups: 4 header bytes and 8 data bytes take 16 characters here, but 8 +
    // 12 = 20 as separate runs.
    const std::size_t chars = base64_chars(header_bytes + data_bytes);
    const std::string_view all = piece_of(0, chars);
    Result<std::size_t> written = decode_vtk_base64_into(all, label, joined.room(all.size() / 4 * 3));
    if (!written) return std::move(written).error();
    joined_size = *written;
    consumed = std::min(text.size(), chars);
  }
  Result<VtkBinaryBlock> decoded = decode_vtk_binary_block(joined.bytes().first(joined_size), settings, target);
  if (!decoded) return std::move(decoded).error();
  // Must be worked out before `consumed` is replaced, as both numbers are bytes here. For a
  // 10-byte array in 16 characters, a last group without padding decodes to 12 bytes, and the 2
  // left over make this false.
  decoded->exact = decoded->consumed == joined_size;
  decoded->consumed = consumed;
  return decoded;
}

// Repeats the choices of store_data_array and store_scalars and must change along with them;
// otherwise an array they read would arrive empty. The answer depends on what the piece holds at
// the time, so it has to be asked before the array is stored.
bool vtk_array_values_used(const VtkXmlPiece& piece, const VtkDataArray& array) {
  const std::string& container = array.container;
  // These are always read, even when the array will be refused, because store_data_array reports
  // errors for them.
  if (container == "Points" || container == "Coordinates") return true;
  const bool cells = container == "Cells";
  if (cells || container == "Verts" || container == "Lines" || container == "Strips" || container == "Polys") {
    if (!array.name) return false;
    const std::string lower = ascii_lower(*array.name);
    return lower == "connectivity" || lower == "offsets" || (cells && lower == "types");
  }
  if (container == "PointData" || container == "CellData") {
    const bool on_points = container == "PointData";
    if (on_points ? piece.point_scalars.has_value() : piece.cell_scalars.has_value()) return false;
    const std::optional<std::string>& active = on_points ? piece.point_scalars_name : piece.cell_scalars_name;
    if (active) return array.name.value_or("") == *active;
    // With no active name, a multi-component array is only warned about, so its values are not
    // needed.
    return array.components <= 1;
  }
  return false;
}

namespace {

// The target of one array of a piece. Arrays the piece stores as they stand in the file
// (64-bit floats as points or single-component scalars, 64-bit integers as cell indices, in
// the machine's byte order)
// are decoded straight into their storage and checked there; others are decoded into bytes
// and read from those; arrays the piece does not use are only checked. Each way stores the
// same values, warnings and errors as store_data_array.
class PieceArrayTarget final : public VtkBlockTarget {
 public:
  // Keeps references, so the piece and the array must outlive the target. The order of use is one
  // decoding, which may call room(), and then store() if the decoding succeeded.
  PieceArrayTarget(VtkXmlPiece& piece, const VtkDataArray& array, bool big_endian)
      : piece_(piece), array_(array), big_endian_(big_endian) {}

  // Chooses the way for the array and returns where its bytes go. The piece is not changed here,
  // so a decoding that fails later leaves nothing half stored.
  std::uint8_t* room(std::size_t bytes) override {
    const bool native = big_endian_ == (std::endian::native == std::endian::big);
    // A size that is not a multiple of eight, or has too many values, goes the way of plain bytes,
    // where store_data_array gives the matching error.
    const bool fits = bytes % 8 == 0 && bytes / 8 <= kMaxArrayValues;
    if (!vtk_array_values_used(piece_, array_)) {
      way_ = Way::Checked;
      return nullptr;
    }
    const bool reals = native && fits && array_.number_type == VtkNumberType::Float64;
    // Points with another component count, or a second Points array, do not qualify and fall
    // through to the bytes, so store_data_array can refuse them.
    if (reals && array_.container == "Points" && array_.components == 3 && !piece_.points) {
      way_ = Way::Points;
      reserve_large(reals_, bytes / 8);
      reals_.resize(bytes / 8);
      return reinterpret_cast<std::uint8_t*>(reals_.data());
    }
    // No test of the slot or the name is needed: vtk_array_values_used has already said that this
    // array is the one to be taken.
    if (reals && array_.components == 1 && (array_.container == "PointData" || array_.container == "CellData")) {
      way_ = Way::Scalars;
      reserve_large(reals_, bytes / 8);
      reals_.resize(bytes / 8);
      return reinterpret_cast<std::uint8_t*>(reals_.data());
    }
    if (native && fits && (array_.number_type == VtkNumberType::Int64 || array_.number_type == VtkNumberType::UInt64)) {
      // A slot already filled is left alone; the array then goes through the bytes and is reported
      // as a duplicate.
      if (std::optional<std::vector<std::uint64_t>>* slot = cell_slot(); slot != nullptr && !*slot) {
        way_ = Way::Indices;
        slot_ = slot;
        reserve_large(indices_, bytes / 8);
        indices_.resize(bytes / 8);
        return reinterpret_cast<std::uint8_t*>(indices_.data());
      }
    }
    way_ = Way::Bytes;
    return bytes_.room(bytes);
  }

  // `size` matters only for arrays kept as bytes; the direct ways sized their vectors in room().
  // All checks come before the move into the piece, so an error leaves the slot empty.
  Result<std::uint64_t> store(std::size_t size) {
    switch (way_) {
      case Way::Points:
      case Way::Scalars: {
        const bool on_points = array_.container == "PointData";
        for (const double v : reals_) {
          if (!std::isfinite(v)) {
            return ConvertError::invalid(std::string("binary VTK XML ") +
                                         (way_ == Way::Points ? "point coordinates"
                                          : on_points         ? "point scalars"
                                                              : "cell scalars") +
                                         " contains a non-finite value");
          }
        }
        const std::uint64_t n = reals_.size();
        if (way_ == Way::Points) {
          piece_.points = std::move(reals_);
        } else {
          (on_points ? piece_.point_scalars : piece_.cell_scalars) = std::move(reals_);
        }
        return n;
      }
      case Way::Indices: {
        // The largest index: a signed one of 2^63 or more is negative.
        std::uint64_t high = 0;
        for (const std::uint64_t v : indices_) high = std::max(high, v);
        // Signed indices were copied as raw bits, so -1 reads as 2^64 - 1 and shows up in the
        // maximum. For the indices 0, 5 and -1 bit 63 of `high` is set, and one test after the
        // loop covers the whole array. Unsigned indices that large are accepted here.
        if (array_.number_type == VtkNumberType::Int64 && (high >> 63) != 0) {
          return ConvertError::invalid("invalid binary VTK XML " + *array_.name + " index");
        }
        // Set on this direct way only. Connectivity stored through store_data_array leaves it
        // empty, so readers must be ready for its absence.
        if (slot_ == &piece_.connectivity) piece_.connectivity_high = high;
        const std::uint64_t n = indices_.size();
        *slot_ = std::move(indices_);
        return n;
      }
      case Way::Bytes: return store_data_array(piece_, array_, bytes_.bytes().first(size), big_endian_);
      case Way::Checked:
      case Way::None: break;
    }
    // A used array the decoder asked no room for is empty.
    return store_data_array(piece_, array_, std::span<const std::uint8_t>(), big_endian_);
  }

 private:
  enum class Way { None, Checked, Points, Scalars, Indices, Bytes };

  // The slot of a Cells array, as store_data_array finds it.
  std::optional<std::vector<std::uint64_t>>* cell_slot() const {
    // Verts, Lines, Strips and Polys keep their indices in maps by container, so they have no slot
    // here and are stored from the bytes.
    if (array_.container != "Cells" || !array_.name) return nullptr;
    const std::string lower = ascii_lower(*array_.name);
    if (lower == "connectivity") return &piece_.connectivity;
    if (lower == "offsets") return &piece_.offsets;
    if (lower == "types") return &piece_.types;
    return nullptr;
  }

  VtkXmlPiece& piece_;
  const VtkDataArray& array_;
  bool big_endian_;
  Way way_ = Way::None;
  std::vector<double> reals_;
  std::vector<std::uint64_t> indices_;
  // Points into the piece and is set only for the way of indices.
  std::optional<std::vector<std::uint64_t>>* slot_ = nullptr;
  VtkByteRoom bytes_;
};

}  // namespace

// Bytes beyond the array are expected, as the payload runs on into other arrays; so `exact` and
// `consumed` are not looked at, unlike for inline arrays.
Result<std::uint64_t> store_appended_array(VtkXmlPiece& piece, const VtkDataArray& array,
                                           std::span<const std::uint8_t> from_offset, bool raw,
                                           const VtkBinarySettings& settings) {
  PieceArrayTarget target(piece, array, settings.big_endian);
  Result<VtkBinaryBlock> block =
      raw ? decode_vtk_binary_block(from_offset, settings, target)
          : decode_vtk_base64_block(
                std::string_view(reinterpret_cast<const char*>(from_offset.data()), from_offset.size()), settings,
                "AppendedData", target);
  if (!block) return std::move(block).error();
  return target.store(block->size);
}

// Takes the array by value so that an appended one can be moved into the queue. Its offset is kept
// there until the payload is at hand, and 0 is returned because nothing is stored yet.
Result<std::uint64_t> decode_data_array(VtkXmlPiece& piece, VtkDataArray array, const VtkBinarySettings& settings) {
  if (array.format == VtkArrayFormat::Appended) {
    piece.pending_appended.push_back(std::move(array));
    return std::uint64_t{0};
  }
  if (!is_vtk_array_container(array.container)) return std::uint64_t{0};
  if (array.format == VtkArrayFormat::Ascii) return store_data_array(piece, array, std::nullopt, settings.big_endian);
  std::string storage;
  // The ends are trimmed first, so the usual line breaks around the data do not force a copy.
  // `storage` has to live as long as `compact`, which may point into it.
  const std::string_view compact = compact_base64(trim_unicode_white_space(array.text.view()), storage);
  PieceArrayTarget target(piece, array, settings.big_endian);
  Result<VtkBinaryBlock> block = decode_vtk_base64_block(compact, settings, "DataArray", target);
  if (!block) return std::move(block).error();
  // An inline array must fill its element. The first test finds extra bytes inside the last
  // decoded group, the second finds characters after it.
  if (!block->exact || block->consumed != compact.size()) {
    return ConvertError::invalid("VTK XML inline binary DataArray contains trailing bytes");
  }
  return target.store(block->size);
}

// Stores one array by the name of its container and returns the number of values read. Without
// `bytes` the values come from the text. Arrays with no use here return 0 instead of an error, so
// files with extra arrays still load.
Result<std::uint64_t> store_data_array(VtkXmlPiece& piece, const VtkDataArray& array,
                                       std::optional<std::span<const std::uint8_t>> bytes, bool big_endian) {
  const std::string& container = array.container;
  if (container == "Points") {
    if (array.components != 3) return ConvertError::invalid("VTK XML Points DataArray must have three components");
    Result<std::vector<double>> values = decode_real_values(array, bytes, big_endian, "point coordinates");
    if (!values) return std::move(values).error();
    // The test for a duplicate follows the decoding, so a second array with bad values is reported
    // for its values first. The other index containers keep the same order.
    if (piece.points) return ConvertError::invalid("VTK XML Piece has multiple Points arrays");
    const std::uint64_t n = values->size();
    piece.points = std::move(*values);
    return n;
  }
  if (container == "Cells") {
    if (!array.name) return std::uint64_t{0};
    const std::string lower = ascii_lower(*array.name);
    std::optional<std::vector<std::uint64_t>>* slot = nullptr;
    if (lower == "connectivity") slot = &piece.connectivity;
    if (lower == "offsets") slot = &piece.offsets;
    if (lower == "types") slot = &piece.types;
    if (!slot) return std::uint64_t{0};
    Result<std::vector<std::uint64_t>> values = decode_index_values(array, bytes, big_endian, *array.name);
    if (!values) return std::move(values).error();
    if (*slot) return ConvertError::invalid("VTK XML Piece has duplicate '" + *array.name + "' arrays");
    const std::uint64_t n = values->size();
    *slot = std::move(*values);
    return n;
  }
  if (container == "Verts" || container == "Lines" || container == "Strips" || container == "Polys") {
    if (!array.name) return std::uint64_t{0};
    const std::string lower = ascii_lower(*array.name);
    std::map<std::string, std::vector<std::uint64_t>>* slot = nullptr;
    if (lower == "connectivity") slot = &piece.poly_connectivity;
    if (lower == "offsets") slot = &piece.poly_offsets;
    if (!slot) return std::uint64_t{0};
    Result<std::vector<std::uint64_t>> values = decode_index_values(array, bytes, big_endian, lower);
    if (!values) return std::move(values).error();
    // The maps are keyed by container, so Lines and Polys may each have their own connectivity,
    // and only a repeat within one container is refused.
    if (slot->contains(container)) {
      return ConvertError::invalid("VTK XML " + container + " has duplicate '" + lower + "' arrays");
    }
    const std::uint64_t n = values->size();
    slot->emplace(container, std::move(*values));
    return n;
  }
  if (container == "Coordinates") {
    // The arrays are told apart by their order of arrival alone, not by name. A fourth one is
    // refused here, while having fewer than three is not noticed at this point.
    if (array.components != 1 || piece.coordinates.size() >= 3) {
      return ConvertError::invalid(
          "VTK XML RectilinearGrid Coordinates must contain exactly three single-component arrays");
    }
    Result<std::vector<double>> values = decode_real_values(array, bytes, big_endian, "coordinates");
    if (!values) return std::move(values).error();
    const std::uint64_t n = values->size();
    piece.coordinates.push_back(std::move(*values));
    return n;
  }
  if (container == "PointData") return store_scalars(piece, array, bytes, big_endian, true);
  if (container == "CellData") return store_scalars(piece, array, bytes, big_endian, false);
  return std::uint64_t{0};
}

// The first text is only borrowed, so it must outlive this object. A second one, say ' 3' after '1
// 2', copies both into `joined_`, giving '1 2 3', and clears the borrowed view. view() prefers the
// joined text, and later calls just add to it.
void VtkText::append(std::string_view content) {
  if (joined_.empty() && borrowed_.empty()) {
    borrowed_ = content;
    return;
  }
  if (joined_.empty()) joined_.assign(borrowed_);
  joined_.append(content);
  borrowed_ = {};
}

}  // namespace lq
