// The VTK XML document walk: the VTKFile root and its settings, the dataset element, pieces
// and their arrays, the appended section, and the hand-off of every piece to the geometry.
#include <cmath>
#include <limits>

#include "base/ascii.hpp"
#include "base/text_numbers.hpp"
#include "base/text_utf8.hpp"
#include "simulation/sim_numbers.hpp"
#include "simulation/sim_readers.hpp"
#include "simulation/vtk_xml.hpp"
#include "xml/xml_attr.hpp"

namespace lq {

namespace {

// Both text caps are tested before a chunk is appended and cover the sum of all chunks, so the
// buffer never passes them. The figures are spelled out again in the error messages of read and
// must change together.
constexpr std::size_t kMaxArrayText = 134217728;
constexpr std::size_t kMaxAppendedText = 201326592;
// Shared by the whole document: inline arrays and appended arrays count towards the same total.
constexpr std::uint64_t kXmlTotalValues = 16000000;

// Tests single characters only. '=' is accepted at any position, because each appended array ends
// in its own padding and so padding can stand in the middle of the section.
bool is_base64_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' || c == '=';
}

// An absent attribute gives the fallback, but one that is present must hold exactly N finite
// numbers. Tokens are parsed before they are counted, so a bad token is reported ahead of a wrong
// count.
template <std::size_t N>
Result<std::array<double, N>> real_vector(const xml::XmlTag& tag, std::string_view attribute,
                                          std::array<double, N> fallback) {
  const std::optional<std::string> value = xml::attr_local(tag, attribute);
  if (!value) return fallback;
  const std::string name(attribute);
  std::vector<double> values;
  for (const std::string_view token : split_number_list(*value)) {
    const std::optional<double> v = parse_real_token(token);
    if (!v) return ConvertError::invalid("invalid VTK XML ImageData " + name + " value '" + std::string(token) + "'");
    if (!std::isfinite(*v)) return ConvertError::invalid("VTK XML ImageData " + name + " contains a non-finite value");
    values.push_back(*v);
  }
  if (values.size() != N) {
    return ConvertError::invalid("VTK XML ImageData " + name + " must contain " + std::to_string(N) + " values");
  }
  std::array<double, N> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = values[i];
  return out;
}

// Has three outcomes: an error for a malformed count, an empty optional for an absent attribute,
// and a value. Callers test the Result first and then the optional, since a declared 0 is not the
// same as no declaration.
Result<std::optional<std::uint64_t>> count_attribute(const xml::XmlTag& tag, std::string_view attribute) {
  const std::optional<std::string> value = xml::attr_local(tag, attribute);
  if (!value) return std::optional<std::uint64_t>{};
  const std::optional<std::uint64_t> v = parse_count_token(*value);
  if (!v) return ConvertError::invalid("invalid VTK XML " + std::string(attribute) + " count");
  return std::optional<std::uint64_t>{*v};
}

// Reads one document as a state machine driven by XML events. start opens a piece or an array,
// read collects text into it, and end closes it: an array is decoded into the open piece, and a
// piece moves to pieces_. Appended arrays wait in their piece until finish, because their offsets
// point into a section that is complete only once the whole text is read. finish then resolves
// them and adds the pieces to the mesh in document order. State is never reset, so one object
// serves one read.
class VtkXmlDocument {
 public:
  VtkXmlDocument(std::uint64_t budget, std::optional<std::span<const std::uint8_t>> raw) : budget_(budget), raw_(raw) {}
  Result<Mesh> read(std::string_view text);

 private:
  Status start(const xml::XmlTag& tag, bool empty);
  Status end(std::string_view local);
  Status complete_array(VtkDataArray array);
  Status add_values(std::uint64_t count);
  Result<Mesh> finish();

  std::uint64_t budget_;
  // Not owned: the bytes must stay valid until read returns. Its presence both admits the raw
  // encoding and makes finish demand it.
  std::optional<std::span<const std::uint8_t>> raw_;
  // Local names of the open elements, innermost last. It decides where text goes and which element
  // an End event closes.
  std::vector<std::string> stack_;
  std::optional<std::string> dataset_type_;
  VtkBinarySettings settings_;
  std::optional<VtkImageGeometry> image_;
  std::optional<VtkExtent> structured_extent_;
  std::optional<VtkXmlPiece> piece_;
  // Set only while a piece is open. Closing follows the stack, so the array is completed before
  // its piece is moved away.
  std::optional<VtkDataArray> array_;
  // An array outside every piece (field data such as a time value) is read past unused.
  bool skipping_array_ = false;
  std::vector<VtkXmlPiece> pieces_;
  std::optional<std::string> appended_encoding_;
  VtkText appended_text_;
  std::uint64_t total_values_ = 0;
};

Status VtkXmlDocument::add_values(std::uint64_t count) {
  // Compares by subtraction, because total_values_ + count could itself wrap round and look small.
  if (total_values_ > std::numeric_limits<std::uint64_t>::max() - count) {
    return ConvertError::limit("VTK XML data value count overflowed");
  }
  total_values_ += count;
  if (total_values_ > kXmlTotalValues) return ConvertError::limit("VTK XML arrays exceed 16000000 total values");
  return {};
}

// Needs an open piece, as piece_ is dereferenced untested. Both callers ensure it: start checks
// piece_ first, and end calls this only for an array that start put in array_.
Status VtkXmlDocument::complete_array(VtkDataArray array) {
  Result<std::uint64_t> stored = decode_data_array(*piece_, std::move(array), settings_);
  if (!stored) return std::move(stored).error();
  return add_values(*stored);
}

Status VtkXmlDocument::start(const xml::XmlTag& tag, bool empty) {
  const std::string_view local = tag.local_name();
  if (local == "DataArray") {
    // array_ and skipping_array_ hold one array, not a depth, so the close of an inner array would
    // be taken for that of the outer one.
    if (!empty && (array_ || skipping_array_))
      return ConvertError::invalid("nested VTK XML DataArray elements are invalid");
    // read pushes a name only after start returns, so the back of the stack is still the parent of
    // this tag.
    const std::string container = stack_.empty() ? std::string() : stack_.back();
    Result<VtkDataArray> array = parse_data_array_tag(tag, container);
    if (!array) return std::move(array).error();
    if (!piece_) {
      // Only an opening tag sets the flag, because the End event is what clears it. After a
      // self-closed tag it would stay set, and the next opened array would be refused as nested.
      if (!empty) skipping_array_ = true;
      return {};
    }
    // A self-closed array has no End event to complete it, so it is handed on at once.
    if (empty) return complete_array(std::move(*array));
    array_ = std::move(*array);
    return {};
  }
  // From here on only opened elements count: a self-closed Piece, for example, adds no piece.
  if (empty) return {};
  if (local == "VTKFile") {
    // Without a type attribute this stays empty, and finish reports the root as missing.
    dataset_type_ = xml::attr_local(tag, "type");
    const std::string order = xml::attr_local(tag, "byte_order").value_or("LittleEndian");
    if (order == "LittleEndian") {
      settings_.big_endian = false;
    } else if (order == "BigEndian") {
      settings_.big_endian = true;
    } else {
      return ConvertError::unsupported("VTK XML byte order '" + order + "' is unsupported");
    }
    const std::string header = xml::attr_local(tag, "header_type").value_or("UInt32");
    if (header != "UInt32" && header != "UInt64") {
      return ConvertError::unsupported("VTK XML header type '" + header + "' is unsupported");
    }
    // The settings must be in place before the first array closes, since complete_array passes
    // them to the decoder.
    settings_.wide_headers = header == "UInt64";
    settings_.compressor = xml::attr_local(tag, "compressor");
  } else if (local == "ImageData") {
    if (image_) return ConvertError::invalid("VTK XML has multiple ImageData elements");
    VtkImageGeometry geometry;
    // The default-constructed geometry supplies the value for each attribute that is absent.
    Result<std::array<double, 3>> origin = real_vector<3>(tag, "Origin", geometry.origin);
    if (!origin) return std::move(origin).error();
    Result<std::array<double, 3>> spacing = real_vector<3>(tag, "Spacing", geometry.spacing);
    if (!spacing) return std::move(spacing).error();
    Result<std::array<double, 9>> direction = real_vector<9>(tag, "Direction", geometry.direction);
    if (!direction) return std::move(direction).error();
    const std::optional<std::string> whole = xml::attr_local(tag, "WholeExtent");
    if (!whole) return ConvertError::invalid("VTK XML ImageData is missing WholeExtent");
    // The parser also limits the point count of the extent. "0 99 0 99 0 99" gives 100 * 100 * 100
    // = 1000000 points and just passes; "0 100 0 99 0 99" gives 1010000 and is refused.
    Result<VtkExtent> extent = parse_vtk_extent(*whole, "WholeExtent");
    if (!extent) return std::move(extent).error();
    geometry.origin = *origin;
    geometry.spacing = *spacing;
    geometry.direction = *direction;
    geometry.whole_extent = *extent;
    image_ = geometry;
  } else if (local == "StructuredGrid" || local == "RectilinearGrid") {
    if (structured_extent_) return ConvertError::invalid("VTK XML has multiple structured-grid elements");
    // A missing WholeExtent is no error yet; finish reports it when the dataset type needs one.
    if (const std::optional<std::string> whole = xml::attr_local(tag, "WholeExtent")) {
      Result<VtkExtent> extent = parse_vtk_extent(*whole, "WholeExtent");
      if (!extent) return std::move(extent).error();
      structured_extent_ = *extent;
    }
  } else if (local == "Piece") {
    if (piece_) return ConvertError::invalid("nested VTK XML Piece elements are invalid");
    VtkXmlPiece piece;
    Result<std::optional<std::uint64_t>> points = count_attribute(tag, "NumberOfPoints");
    if (!points) return std::move(points).error();
    Result<std::optional<std::uint64_t>> cells = count_attribute(tag, "NumberOfCells");
    if (!cells) return std::move(cells).error();
    // Absent counts stay empty and are then not compared with the arrays; a declared count must
    // match them.
    piece.number_of_points = *points;
    piece.number_of_cells = *cells;
    if (const std::optional<std::string> extent_text = xml::attr_local(tag, "Extent")) {
      Result<VtkExtent> extent = parse_vtk_extent(*extent_text, "Piece Extent");
      if (!extent) return std::move(extent).error();
      piece.extent = *extent;
    }
    for (const char* name : {"NumberOfVerts", "NumberOfLines", "NumberOfStrips", "NumberOfPolys"}) {
      Result<std::optional<std::uint64_t>> count = count_attribute(tag, name);
      if (!count) return std::move(count).error();
      // The key is the full attribute name, because the poly-data code looks up "NumberOf" plus
      // the section name. An absent attribute leaves no entry.
      if (*count) piece.poly_counts.emplace(name, **count);
    }
    piece_ = std::move(piece);
  } else if (local == "PointData" || local == "CellData") {
    // The Scalars name is stored on the opening tag, so the piece already has it when the arrays
    // inside are decoded.
    if (!piece_) return ConvertError::invalid("VTK XML " + std::string(local) + " is outside a Piece");
    (local == "PointData" ? piece_->point_scalars_name : piece_->cell_scalars_name) = xml::attr_local(tag, "Scalars");
  } else if (local == "AppendedData") {
    const std::string encoding = xml::attr_local(tag, "encoding").value_or("");
    // Raw is accepted only when the caller supplied the bytes. Base64 passes here even then, but
    // finish refuses it beside a raw payload.
    const bool accepted = equals_ascii_ci(encoding, "base64") || (equals_ascii_ci(encoding, "raw") && raw_);
    if (!accepted) {
      return ConvertError::unsupported("VTK XML AppendedData encoding '" + encoding +
                                       "' is unsupported; use base64 or raw binary input");
    }
    if (appended_encoding_) return ConvertError::invalid("VTK XML has multiple AppendedData sections");
    appended_encoding_ = encoding;
  }
  return {};
}

Status VtkXmlDocument::end(std::string_view local) {
  if (local == "Piece") {
    if (!piece_) return ConvertError::invalid("VTK XML Piece close has no opening tag");
    pieces_.push_back(std::move(*piece_));
    // A moved-from optional still holds a value, so without the reset the next Piece would be
    // refused as nested.
    piece_.reset();
  } else if (local == "DataArray") {
    // Tested first, because a skipped array never fills array_ and would otherwise be reported as
    // lacking an opening tag.
    if (skipping_array_) {
      skipping_array_ = false;
      return {};
    }
    if (!array_) return ConvertError::invalid("VTK XML DataArray close has no opening tag");
    VtkDataArray array = std::move(*array_);
    array_.reset();
    return complete_array(std::move(array));
  }
  return {};
}

Result<Mesh> VtkXmlDocument::read(std::string_view text) {
  // The budget test in the loop runs only after an event has been handled, so a zero budget is
  // refused before anything is parsed.
  if (budget_ == 0) return ConvertError::limit("VTK XML exceeds 0 parser events");
  xml::XmlReader reader(text);
  std::uint64_t events = 0;
  for (;;) {
    Result<xml::XmlEvent> next = reader.next();
    if (!next) return std::move(next).error();
    const xml::XmlEvent& event = *next;
    if (event.kind == xml::XmlEventKind::Eof) break;
    ++events;
    const bool in_appended = !stack_.empty() && stack_.back() == "AppendedData";
    switch (event.kind) {
      case xml::XmlEventKind::Start: {
        if (Status status = start(event.tag, false); !status) return std::move(status).error();
        stack_.emplace_back(event.tag.local_name());
        break;
      }
      // Not pushed, so the stack holds only elements that still wait for their End event.
      case xml::XmlEventKind::Empty: {
        if (Status status = start(event.tag, true); !status) return std::move(status).error();
        break;
      }
      case xml::XmlEventKind::End: {
        // The name comes from the stack, not from the event, and is copied because the entry is
        // popped after end has used it.
        const std::string local = stack_.empty() ? std::string() : stack_.back();
        if (Status status = end(local); !status) return std::move(status).error();
        if (!stack_.empty()) stack_.pop_back();
        break;
      }
      case xml::XmlEventKind::CData:
        if (in_appended) {
          return ConvertError::unsupported(
              "CDATA sections are not supported in VTK XML AppendedData; use text base64 or raw byte-oriented input");
        }
        [[fallthrough]];
      case xml::XmlEventKind::Text: {
        // Text that fits neither branch is dropped unchecked, such as the content of skipped
        // arrays or of arrays whose format is Appended.
        const std::string_view content = event.content;
        if (in_appended) {
          if (const std::optional<std::string> fault = utf8_error_text(content)) {
            return ConvertError::invalid("invalid VTK XML appended data: " + *fault);
          }
          if (appended_text_.view().size() + content.size() > kMaxAppendedText) {
            return ConvertError::limit("VTK XML appended data exceeds 201326592 encoded bytes");
          }
          appended_text_.append(content);
        } else if (array_ && array_->format != VtkArrayFormat::Appended && is_vtk_array_container(array_->container) &&
                   !stack_.empty() && stack_.back() == "DataArray") {
          // Only the array's own text: VTK's writers nest InformationKey elements with
          // their own values inside a DataArray.
          if (const std::optional<std::string> fault = utf8_error_text(content)) {
            return ConvertError::invalid("invalid VTK XML DataArray text: " + *fault);
          }
          if (array_->text.view().size() + content.size() > kMaxArrayText) {
            return ConvertError::limit("VTK XML DataArray exceeds 134217728 text bytes");
          }
          array_->text.append(content);
        }
        break;
      }
      case xml::XmlEventKind::Reference:
        // Passing over a reference would silently lose its character from the numbers.
        if (array_) return ConvertError::invalid("XML entities are not valid in VTK numeric arrays");
        break;
      case xml::XmlEventKind::DocType:
        return ConvertError::invalid("VTK XML document type declarations are not supported");
      default: break;
    }
    // The end of the text costs nothing, but reaching the budget already fails: a document of 5
    // events is refused with a budget of 5 and read with 6.
    if (events >= budget_) {
      return ConvertError::limit("VTK XML exceeds " + std::to_string(budget_) + " parser events");
    }
  }
  return finish();
}

Result<Mesh> VtkXmlDocument::finish() {
  if (piece_ || array_) return ConvertError::invalid("incomplete VTK XML document");
  if (!dataset_type_) return ConvertError::invalid("VTK XML file is missing a VTKFile root");
  const std::string& type = *dataset_type_;
  if (type == "ImageData") {
    if (!image_) return ConvertError::invalid("VTK XML ImageData is missing its ImageData element");
  } else if (type == "StructuredGrid" || type == "RectilinearGrid") {
    if (!structured_extent_) return ConvertError::invalid("VTK XML " + type + " is missing WholeExtent");
  } else if (type != "UnstructuredGrid" && type != "PolyData") {
    return ConvertError::unsupported("VTK XML dataset type '" + type +
                                     "' is unsupported; use UnstructuredGrid, PolyData, ImageData, RectilinearGrid, "
                                     "or StructuredGrid");
  }

  // The appended payload: raw bytes cut out by the entry, or Base64 text after the "_".
  // VTK's writers encode every appended array as its own padded Base64 run and count its
  // offset in characters after the "_", so each array is decoded from its own offset.
  std::optional<std::span<const std::uint8_t>> payload;
  // Must outlive the piece loop, because base64_runs, and through it payload, may point into this
  // string.
  std::string stripped_runs;
  std::string_view base64_runs;
  const bool raw = raw_.has_value();
  if (raw) {
    if (!appended_encoding_ || !equals_ascii_ci(*appended_encoding_, "raw")) {
      return ConvertError::invalid("raw VTK XML payload has no raw AppendedData section");
    }
    // With the raw bytes cut out, the marker is the only text that may be left in the section.
    if (trim_unicode_white_space(appended_text_.view()) != "_") {
      return ConvertError::invalid("raw VTK XML AppendedData contains unexpected XML text around its payload");
    }
    payload = *raw_;
  } else {
    const std::string_view trimmed = trim_unicode_white_space(appended_text_.view());
    // An empty section leaves payload unset, which is an error only if some array is waiting for
    // it.
    if (!trimmed.empty()) {
      if (trimmed.front() != '_') {
        return ConvertError::invalid("VTK XML AppendedData is missing its required '_' prefix");
      }
      // Dropping the "_" makes offset 0 the first character after it.
      base64_runs = compact_base64(trimmed.substr(1), stripped_runs);
      for (std::size_t i = 0; i < base64_runs.size(); ++i) {
        if (!is_base64_char(base64_runs[i])) {
          // The offset counts characters of the compacted text. The byte is written as two hex
          // digits, so '-' gives 0x2d; the casts keep a negative char from indexing before the
          // table.
          return ConvertError::invalid(
              "invalid base64 in VTK XML AppendedData: invalid Base64 byte 0x" +
              std::string(1, "0123456789abcdef"[(static_cast<unsigned char>(base64_runs[i]) >> 4)]) +
              std::string(1, "0123456789abcdef"[static_cast<unsigned char>(base64_runs[i]) & 15]) + " at offset " +
              std::to_string(i));
        }
      }
      // Still encoded text, only viewed as bytes. Offsets therefore count characters here and
      // bytes in the raw case, and store_appended_array is told which by its raw argument.
      payload =
          std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(base64_runs.data()), base64_runs.size());
    }
  }

  Mesh mesh;
  mesh.name = "VTK XML " + type;
  for (VtkXmlPiece& piece : pieces_) {
    // Taken out of the piece first, since each call below receives both the array and the piece it
    // belongs to.
    std::vector<VtkDataArray> pending = std::move(piece.pending_appended);
    for (VtkDataArray& array : pending) {
      if (!payload) return ConvertError::invalid("VTK XML appended DataArray has no appended payload");
      const std::uint64_t offset = array.offset.value_or(0);
      // An offset equal to the size passes and gives an empty span; a larger one would make
      // subspan undefined.
      if (offset > payload->size()) return ConvertError::invalid("VTK XML DataArray offset exceeds appended payload");
      Result<std::uint64_t> stored =
          store_appended_array(piece, array, payload->subspan(static_cast<std::size_t>(offset)), raw, settings_);
      if (!stored) return std::move(stored).error();
      if (Status status = add_values(*stored); !status) return std::move(status).error();
    }
    // Warnings are saved before the piece is moved into the call below.
    for (std::string& warning : piece.warnings) mesh.warnings.push_back(std::move(warning));
    piece.warnings.clear();
    // Each piece's points go after those already in the mesh, and its cell indices shift by that
    // number: after a first piece of 4 points, index 1 of the second becomes 5. The last argument
    // lets a lone piece keep its 3-D cells whole when few enough are drawn.
    if (Status status =
            add_vtk_xml_piece(std::move(piece), type, image_, structured_extent_, mesh, pieces_.size() == 1);
        !status) {
      return std::move(status).error();
    }
  }
  // Also covers a document without any opened Piece, where the loop never ran.
  if (mesh.points.empty()) return ConvertError::invalid("VTK XML dataset has no points");
  return mesh;
}

}  // namespace

// The raw span is only borrowed, so its bytes must stay valid for the length of the call.
Result<Mesh> read_vtk_xml(std::string_view text, std::uint64_t event_budget,
                          std::optional<std::span<const std::uint8_t>> raw_payload) {
  VtkXmlDocument document(event_budget, raw_payload);
  return document.read(text);
}

}  // namespace lq
