// OFF text meshes: the header keyword (or none), the three counts, the vertex and face
// records, and nothing but "end" after them, checked strictly and built into the mesh the shaded-mesh renderer draws.
#include <cmath>
#include <limits>

#include "base/ascii.hpp"
#include "base/text_lines.hpp"
#include "base/text_numbers.hpp"
#include "base/text_utf8.hpp"
#include "models/mesh/mesh_decoders.hpp"
#include "models/mesh/mesh_readers.hpp"
#include "models/mesh/mesh_render.hpp"
#include "xml/xml_attr.hpp"

namespace lq {

namespace {

// Caps two sizes, the input file and the OBJ text length of the finished mesh; in both places the
// smaller of this and max_input_bytes applies.
constexpr std::uint64_t kOffByteCap = 268435456;
// Counts physical lines, so blank and comment lines use up the limit too.
constexpr std::size_t kOffLineLimit = 5000000;
constexpr std::size_t kOffLineBytes = 1048576;
constexpr std::uint64_t kOffVertexLimit = 1000000;
constexpr std::uint64_t kOffFaceLimit = 200000;
constexpr std::uint64_t kOffEdgeLimit = 4000000;
constexpr std::uint64_t kOffFaceVertexLimit = 100000;
constexpr std::uint64_t kOffTotalIndices = 4000000;
constexpr std::uint64_t kOffObjBytes = 268435456;
constexpr std::string_view kOffEnded = "OFF input ended before all declared mesh records were read";
// Added at most once per mesh, however many records carried extra values.
constexpr std::string_view kOffExtraData =
    "OFF vertex normals/colors and face colors were ignored; geometry is rendered with the shared shaded-mesh renderer";

// `number` is the 1-based physical line used in messages. `content` is a view into the input text,
// so that text must outlive it.
struct OffContentLine {
  std::size_t number;
  std::string_view content;
};

// `cursor` is the 0-based index of the next unread line and only moves forward, so the header,
// vertex, face and trailing readers share one state and must run in file order.
struct OffLines {
  std::vector<std::string_view> lines;
  std::size_t cursor = 0;
};

// Gives the next line that still has content once its comment and outer white space are gone. An
// empty optional means the input ended, which is not an error at this level.
Result<std::optional<OffContentLine>> next_off_content_line(OffLines& state) {
  while (state.cursor < state.lines.size()) {
    const std::size_t number = state.cursor + 1;
    std::string_view line = state.lines[state.cursor++];
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Measured before the comment is cut off, so a long comment counts against the limit as well.
    if (line.size() > kOffLineBytes) {
      return ConvertError::limit("OFF line " + std::to_string(number) + " exceeds " + std::to_string(kOffLineBytes) +
                                 " bytes");
    }
    // Without a '#', find gives npos and substr keeps the whole line. "3 0 1 2 # red" becomes "3 0
    // 1 2".
    line = trim_unicode_white_space(line.substr(0, line.find('#')));
    if (!line.empty()) return std::optional<OffContentLine>(OffContentLine{number, line});
  }
  return std::optional<OffContentLine>();
}

// For places where a record is still owed: the end of input becomes an error here. The check after
// the last face calls next_off_content_line itself, because there the end is the expected outcome.
Result<OffContentLine> require_off_line(OffLines& state) {
  Result<std::optional<OffContentLine>> next = next_off_content_line(state);
  if (!next) return std::move(next).error();
  if (!*next) return ConvertError::invalid(std::string(kOffEnded));
  return **next;
}

// A token that does not parse is invalid input, while a number above `maximum` is a limit error;
// `maximum` itself passes. Serves the header counts and the corner count that opens each face.
Result<std::uint64_t> parse_off_count(std::string_view token, std::string_view label, std::size_t line,
                                      std::uint64_t maximum) {
  const std::optional<std::uint64_t> value = parse_mesh_unsigned(token);
  if (!value) {
    return ConvertError::invalid("invalid OFF " + std::string(label) + " count '" + std::string(token) + "' at line " +
                                 std::to_string(line));
  }
  if (*value > maximum) {
    return ConvertError::limit("OFF " + std::string(label) + " count exceeds " + std::to_string(maximum));
  }
  return *value;
}

// The mesh's OBJ text (the form OFF was once drawn through) is bounded as it was: after each
// record, at most kOffObjBytes, or the error names where the record's line began.
// `record_bytes` gives the length of the record's OBJ line, counted only for the error.
template <class RecordBytes>
Status check_off_output_size(ModelMesh& mesh, RecordBytes&& record_bytes) {
  // Runs after the record was added, so taking the record's own length off the total gives its
  // start. With 268435450 bytes before it and a line of 10, the total of 268435460 passes the
  // limit and byte 268435450 is named.
  if (!mesh.text_exceeds(kOffObjBytes)) return {};
  return ConvertError::limit("OFF-to-OBJ output exceeded " + std::to_string(kOffObjBytes) +
                             " bytes (record started at byte " + std::to_string(mesh.text_bytes() - record_bytes()) +
                             ")");
}

struct OffCounts {
  std::uint64_t vertices = 0, faces = 0;
  // Set when the keyword or a record announces values besides geometry; it leads to a single
  // warning, never to an error.
  bool extra = false;
};

Result<OffCounts> read_off_header(OffLines& state) {
  Result<OffContentLine> header = require_off_line(state);
  if (!header) return std::move(header).error();
  std::vector<std::string_view> tokens = split_unicode_words(header->content);
  OffCounts counts;
  const std::string keyword = ascii_upper(tokens[0]);
  // The case of the keyword does not matter. A first word that does not end in OFF is left in
  // `tokens` and read as the vertex count, which is how a file without a keyword gets through.
  if (keyword == "OFF" || keyword == "COFF" || keyword == "NOFF" || keyword == "CNOFF") {
    counts.extra = keyword != "OFF";
    // Counts may share the keyword's line: "OFF 8 6 12" leaves exactly the three counts.
    tokens.erase(tokens.begin());
  } else if (keyword.size() >= 3 && keyword.ends_with("OFF")) {
    return ConvertError::unsupported("OFF header variant '" + std::string(tokens[0]) +
                                     "' is unsupported; only 3D OFF/COFF/NOFF/CNOFF is rendered");
  }
  // Counts may also be spread over lines, as in "OFF", "8 6", "12". Whole lines are appended, so
  // "8 6" followed by "12 0" makes four tokens and is refused below.
  while (tokens.size() < 3) {
    Result<OffContentLine> more = require_off_line(state);
    if (!more) return std::move(more).error();
    for (std::string_view t : split_unicode_words(more->content)) tokens.push_back(t);
  }
  const std::size_t at = header->number;
  if (tokens.size() > 3) {
    return ConvertError::invalid("OFF vertex/face/edge counts at line " + std::to_string(at) +
                                 " must contain exactly three integers");
  }
  Result<std::uint64_t> v = parse_off_count(tokens[0], "vertex", at, kOffVertexLimit);
  if (!v) return std::move(v).error();
  Result<std::uint64_t> f = parse_off_count(tokens[1], "face", at, kOffFaceLimit);
  if (!f) return std::move(f).error();
  // The edge count must be well formed and in range, but it is not kept, since the faces alone
  // define the mesh.
  Result<std::uint64_t> e = parse_off_count(tokens[2], "edge", at, kOffEdgeLimit);
  if (!e) return std::move(e).error();
  if (*v == 0) return ConvertError::unsupported("OFF mesh contains no vertices");
  if (*f == 0) return ConvertError::unsupported("OFF preview requires at least one polygon face");
  counts.vertices = *v;
  counts.faces = *f;
  return counts;
}

// The pieces of a record's line, kept from record to record.
struct OffRecordPieces {
  std::vector<std::string_view> pieces;
  std::vector<std::uint64_t> corners;
};

// Each record adds exactly one vertex, in file order, so the mesh's indices equal the OFF indices
// that the faces use later. `n` is 1-based and serves only the messages.
Status read_off_vertex(OffLines& state, std::uint64_t n, ModelMesh& mesh, OffRecordPieces& work, bool& extra) {
  Result<OffContentLine> line = require_off_line(state);
  if (!line) return std::move(line).error();
  const auto at = [&] { return std::to_string(line->number); };
  std::vector<std::string_view>& pieces = work.pieces;
  split_number_list_into(line->content, pieces);
  if (pieces.size() < 3) {
    return ConvertError::invalid("OFF vertex " + std::to_string(n) + " at line " + at() + " needs three coordinates");
  }
  double xyz[3];
  for (int i = 0; i < 3; ++i) {
    const std::string_view piece = pieces[static_cast<std::size_t>(i)];
    const std::optional<double> value = xml::parse_decimal_f64(piece);
    if (!value)
      return ConvertError::invalid("invalid OFF vertex coordinate '" + std::string(piece) + "' at line " + at());
    // Stricter than the renderer, which would merely leave such a vertex undrawn: here the whole
    // file is refused. NaN needs the isfinite test because it compares false with 1e12; exactly
    // ±1e12 passes.
    if (!std::isfinite(*value) || std::fabs(*value) > 1e12) {
      return ConvertError::invalid("OFF vertex coordinate is non-finite or outside ±1e12 at line " + at());
    }
    xyz[i] = *value;
  }
  mesh.add_vertex(xyz[0], xyz[1], xyz[2]);
  const auto line_bytes = [&] { return mesh.vertex_line_bytes(mesh.vertex_count() - 1); };
  if (Status s = check_off_output_size(mesh, line_bytes); !s) return s;
  // Further values are noticed even under a plain OFF keyword: "0 0 1 255 0 0" has six pieces, of
  // which three are used.
  if (pieces.size() > 3) extra = true;
  return {};
}

// `total` is the corner count of all faces so far, carried by the caller from face to face;
// `vertices` is the declared count, all of them already read.
Status read_off_face(OffLines& state, std::uint64_t j, std::uint64_t vertices, std::uint64_t& total, ModelMesh& mesh,
                     OffRecordPieces& work, bool& extra) {
  Result<OffContentLine> line = require_off_line(state);
  if (!line) return std::move(line).error();
  const auto at = [&] { return std::to_string(line->number); };
  std::vector<std::string_view>& pieces = work.pieces;
  split_number_list_into(line->content, pieces);
  Result<std::uint64_t> k = parse_off_count(pieces[0], "face vertex", line->number, kOffFaceVertexLimit);
  if (!k) return std::move(k).error();
  const auto face = [&] { return "OFF face " + std::to_string(j); };
  if (*k < 3) return ConvertError::invalid(face() + " at line " + at() + " has fewer than three vertices");
  // The count itself is a piece too, so "4 0 1 2" has four pieces where five are needed.
  if (pieces.size() < *k + 1) {
    return ConvertError::invalid(face() + " at line " + at() + " has an incomplete vertex list");
  }
  // Tested before the indices are parsed, so a face that passes the limit costs no further work.
  // The sum cannot overflow, as neither term exceeds four million.
  if (total + *k > kOffTotalIndices) {
    return ConvertError::limit("OFF total face indices exceed " + std::to_string(kOffTotalIndices));
  }
  total += *k;
  // The buffer is reused; without this the corners of the previous face would join this one.
  work.corners.clear();
  for (std::uint64_t i = 1; i <= *k; ++i) {
    const std::string_view piece = pieces[static_cast<std::size_t>(i)];
    const std::optional<std::uint64_t> index = parse_mesh_unsigned(piece);
    if (!index) return ConvertError::invalid("invalid OFF vertex index '" + std::string(piece) + "' at line " + at());
    // OFF indices are 0-based like those of ModelMesh, so they need no shift; with 8 vertices, 7
    // is the last one accepted.
    if (*index >= vertices) {
      return ConvertError::invalid(face() + " references vertex " + std::to_string(*index) + ", outside 0.." +
                                   std::to_string(vertices));
    }
    work.corners.push_back(*index);
  }
  const std::uint64_t bytes = mesh.add_face(work.corners);
  if (Status s = check_off_output_size(mesh, [bytes] { return bytes; }); !s) return s;
  // "3 0 1 2 255 0 0" has seven pieces where four describe the face; the rest counts as colour
  // data and is ignored.
  if (pieces.size() > *k + 1) extra = true;
  return {};
}

// The OFF page: format "off" and its own title; no notice and no page warnings.
class OffPageSink final : public PageSink {
 public:
  explicit OffPageSink(PageSink& inner) : inner_(inner) {}
  Status emit_page(Page page) override {
    page.source_format = "off";
    page.title = "OFF polygon mesh";
    return inner_.emit_page(std::move(page));
  }

 private:
  // Not owned: the wrapped sink must outlive this object.
  PageSink& inner_;
};

struct OffMesh {
  ModelMesh mesh;
  Warnings warnings;
};

Result<OffMesh> read_off_mesh(std::string_view text) {
  OffLines state;
  // One line more than allowed is asked for, so that a text of exactly 5000000 lines can be told
  // from a longer one.
  state.lines = collect_lines(text, kOffLineLimit + 1);
  if (state.lines.size() > kOffLineLimit) {
    return ConvertError::limit("OFF input exceeds " + std::to_string(kOffLineLimit) + " lines");
  }
  Result<OffCounts> counts = read_off_header(state);
  if (!counts) return std::move(counts).error();
  // The mesh is made without an up axis, so its vertices are not turned and the page names no
  // axis.
  OffMesh out;
  OffRecordPieces work;
  bool extra = counts->extra;
  for (std::uint64_t n = 1; n <= counts->vertices; ++n) {
    if (Status s = read_off_vertex(state, n, out.mesh, work, extra); !s) return std::move(s).error();
  }
  std::uint64_t total = 0;
  for (std::uint64_t j = 1; j <= counts->faces; ++j) {
    if (Status s = read_off_face(state, j, counts->vertices, total, out.mesh, work, extra); !s) {
      return std::move(s).error();
    }
  }
  // Any number of "end" lines may follow, in any case. Other content is refused, which catches
  // files that hold more records than their counts declare.
  for (;;) {
    Result<std::optional<OffContentLine>> next = next_off_content_line(state);
    if (!next) return std::move(next).error();
    if (!*next) break;
    if (!equals_ascii_ci((*next)->content, "end")) {
      return ConvertError::unsupported("OFF contains extra data after its declared faces at line " +
                                       std::to_string((*next)->number));
    }
  }
  if (extra) out.warnings.emplace_back(kOffExtraData);
  return out;
}

}  // namespace

ConvertResult convert_off_bytes(std::span<const std::uint8_t> bytes, const ConvertOptions& options, PageSink& sink) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (const std::optional<std::string> fault = utf8_error_text(text)) {
    return ConvertError::unsupported("binary OFF files are unsupported: " + *fault);
  }
  Result<OffMesh> off = read_off_mesh(text);
  if (!off) return std::move(off).error();
  // The bounds once set on the OBJ text the mesh was drawn through, on the length it would have.
  if (off->mesh.text_exceeds(std::min(options.max_input_bytes, kOffByteCap))) {
    // The reader already held the text to kOffObjBytes, the same number as kOffByteCap, so this is
    // reached only when max_input_bytes is smaller.
    return ConvertError::limit("OFF-to-OBJ intermediate mesh exceeds its bounded text limit");
  }
  OffPageSink stamp(sink);
  ConvertResult drawn = render_model_mesh(std::move(off->mesh), stamp, "OFF");
  if (!drawn) return drawn;
  // Only the mesh was moved away above, so the warnings are still here; the reader's come before
  // the renderer's.
  Warnings warnings = std::move(off->warnings);
  warnings.insert(warnings.end(), drawn->begin(), drawn->end());
  return warnings;
}

ConvertResult convert_off_file(InputFile file, const ConvertOptions& options, PageSink& sink) {
  const std::uint64_t cap = std::min(options.max_input_bytes, kOffByteCap);
  // Reading one byte past the cap shows whether the file is too long; the cap is at most
  // 268435456, so the addition cannot overflow.
  Result<std::vector<std::uint8_t>> bytes = file.read_bounded(cap + 1, "OFF input");
  { InputFile closing = std::move(file); }
  // A limit error falls through to the OFF message below; other read errors pass unchanged.
  if (!bytes && bytes.error().kind != ErrorKind::LimitExceeded) return std::move(bytes).error();
  if (!bytes || bytes->size() > cap) {
    return ConvertError::limit("OFF input exceeds maximum limit of " + std::to_string(cap) + " bytes");
  }
  return convert_off_bytes(*bytes, options, sink);
}

}  // namespace lq
