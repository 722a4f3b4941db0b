// The simulation file entry: one read under the byte limit, the routing by content, and the
// hand-off of the reader's mesh to the renderer.
#include <algorithm>
#include <limits>
#include <span>
#include <vector>

#include "base/ascii.hpp"
#include "base/text_numbers.hpp"
#include "base/text_utf8.hpp"
#include "core/read_input.hpp"
#include "simulation/gmsh_binary.hpp"
#include "simulation/sim_readers.hpp"
#include "xml/xml_attr.hpp"
#include "xml/xml_reader.hpp"

namespace lq {

namespace {

// Turns the bytes of a simulation file into a mesh by looking at their content, then passes the
// mesh to the renderer. Both public entries, one for bytes in memory and one for an open file, go
// through the same size check and the same routing. Routing tries the binary forms first, then
// requires UTF-8, and only then looks for the marks of the text formats, so the order of its tests
// decides which reader gets a file that fits several. VTK XML with raw appended data is first cut
// into its XML text and its payload, because the payload need not be valid text.
constexpr std::uint64_t kRawPayloadLimit = 201326592;

// The view shares the caller's memory, so it is good only as long as those bytes are.
std::string_view as_text(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Invalid UTF-8 gives an empty view, which then fails the header comparisons instead of raising an
// error.
std::string_view utf8_trimmed_or_empty(std::string_view line) {
  if (!is_valid_utf8(line)) return {};
  return trim_unicode_white_space(line);
}

bool is_legacy_vtk_binary(std::string_view content) {
  const std::size_t first = content.find('\n');
  if (first == std::string_view::npos) return false;
  const std::size_t second = content.find('\n', first + 1);
  if (second == std::string_view::npos) return false;
  const std::string_view line1 = utf8_trimmed_or_empty(content.substr(0, first));
  std::string_view third = content.substr(second + 1);
  third = utf8_trimmed_or_empty(third.substr(0, third.find('\n')));
  return line1.size() >= 22 && line1.starts_with("# vtk DataFile Version") && equals_ascii_ci(third, "binary");
}

// `metadata` is a copy of the XML without the payload, while `payload` points into the input
// bytes, which must outlive it.
struct RawSplit {
  std::string metadata;
  std::span<const std::uint8_t> payload;
};

// Three outcomes: an empty optional when the file has no raw appended data and should be routed
// further, an error when it has but is malformed or over a limit, and otherwise the split. XML
// parsing stops at the AppendedData start tag, since what follows it is not XML.
Result<std::optional<RawSplit>> split_raw_appended_data(std::span<const std::uint8_t> bytes, std::uint64_t budget) {
  const std::string_view content = as_text(bytes);
  if (content.find("<VTKFile") == std::string_view::npos || content.find("<AppendedData") == std::string_view::npos) {
    return std::optional<RawSplit>{};
  }
  xml::XmlReader reader(content);
  std::uint64_t events = 0;
  std::size_t tag_end = 0;
  for (;;) {
    events = events == std::numeric_limits<std::uint64_t>::max() ? events : events + 1;
    // Tested before the next event is read: a budget of 3 allows three events, and the fourth
    // attempt fails.
    if (events > budget) return ConvertError::limit("VTK XML exceeds " + std::to_string(budget) + " parser events");
    Result<xml::XmlEvent> event = reader.next();
    if (!event) return std::move(event).error();
    if (event->kind == xml::XmlEventKind::Eof) return std::optional<RawSplit>{};
    if (event->kind == xml::XmlEventKind::Start && event->tag.local_name() == "AppendedData") {
      const std::optional<std::string> encoding = xml::attr_local(event->tag, "encoding");
      if (!encoding || !equals_ascii_ci(*encoding, "raw")) return std::optional<RawSplit>{};
      tag_end = event->offset + event->raw.size();
      break;
    }
  }
  std::size_t marker = tag_end;
  while (marker < content.size() && (content[marker] == ' ' || content[marker] == '\t' || content[marker] == '\n' ||
                                     content[marker] == '\r' || content[marker] == '\f')) {
    ++marker;
  }
  if (marker >= content.size() || content[marker] != '_') {
    return ConvertError::invalid("raw VTK XML AppendedData is missing its required '_' prefix");
  }
  // Both closing tags are searched from the end, because the payload's bytes may happen to spell
  // either of them.
  const std::size_t file_close = content.rfind("</VTKFile>");
  if (file_close == std::string_view::npos) return ConvertError::invalid("VTK XML is missing its closing VTKFile tag");
  constexpr std::string_view kClose = "</AppendedData>";
  if (file_close < kClose.size()) return ConvertError::invalid("raw VTK XML AppendedData is missing its closing tag");
  const std::size_t close = content.substr(0, file_close).rfind(kClose);
  if (close == std::string_view::npos)
    return ConvertError::invalid("raw VTK XML AppendedData is missing its closing tag");
  // Past this test `close` is at least `marker + 1`, so the subtractions below cannot wrap; an
  // empty payload passes.
  if (close <= marker) return ConvertError::invalid("raw VTK XML AppendedData closing tag precedes its payload");
  const std::size_t payload_start = marker + 1;
  // The limit is 192 MiB, and a payload of exactly that size is accepted.
  if (close - payload_start > kRawPayloadLimit) {
    return ConvertError::limit("VTK XML raw appended data exceeds " + std::to_string(kRawPayloadLimit) + " bytes");
  }
  RawSplit split;
  split.metadata.reserve(content.size() - (close - payload_start));
  // The '_' stays in the metadata and the closing tag follows it directly. With the marker at 100
  // and the closing tag at 109, the payload is the 8 bytes from 101 to 108.
  split.metadata.append(content.substr(0, payload_start));
  split.metadata.append(content.substr(close));
  if (const std::optional<std::string> fault = utf8_error_text(split.metadata)) {
    return ConvertError::invalid("VTK XML metadata around raw appended data is not UTF-8: " + *fault);
  }
  split.payload = bytes.subspan(payload_start, close - payload_start);
  return std::optional<RawSplit>{std::move(split)};
}

// The data sections are read before the mesh, because the mesh readers take the element scalars as
// an argument; the views are applied to the finished mesh at the end.
Result<Mesh> read_gmsh_text(std::string_view text) {
  const std::vector<std::string_view> lines = trimmed_lines(text);
  GmshScalarViews views;
  if (Status status = read_gmsh_text_data_sections(lines, views); !status) return std::move(status).error();
  const auto header = std::find(lines.begin(), lines.end(), std::string_view("$MeshFormat"));
  Result<Mesh> mesh = ConvertError::invalid("");
  // Routing also sends files here that only mention $Nodes, so the header line can be absent;
  // these are read as version 2 files are.
  if (header == lines.end()) {
    mesh = read_gmsh_text_mesh(lines, views.element_scalars);
  } else {
    if (header + 1 == lines.end()) return ConvertError::invalid("Gmsh file has an incomplete $MeshFormat section");
    const std::vector<std::string_view> tokens = split_number_list(*(header + 1));
    const std::optional<double> version = tokens.empty() ? std::nullopt : parse_f64_text(std::string(tokens[0]));
    if (!version) return ConvertError::invalid("invalid Gmsh MSH version");
    const std::optional<std::uint64_t> type = tokens.size() < 2 ? std::nullopt : parse_u64_text(std::string(tokens[1]));
    // The second token of the header must be 0 for ASCII: 1 to 255 is reported as unsupported
    // binary, anything larger or unreadable as invalid.
    if (!type || *type > 255) return ConvertError::invalid("invalid Gmsh file type");
    if (*type != 0) return ConvertError::unsupported("binary Gmsh MSH files are not supported; export ASCII MSH");
    const double v = *version;
    // Each range leaves out its upper end, so 2.2 and 4.05 find a reader, while 3.0 and 4.2 are
    // refused.
    if (v >= 2.0 && v < 3.0) {
      mesh = read_gmsh_text_mesh(lines, views.element_scalars);
    } else if (v >= 4.1 && v < 4.2) {
      mesh = read_gmsh_msh41_text_mesh(lines, views.element_scalars);
    } else if (v >= 4.0 && v < 4.1) {
      mesh = read_gmsh_msh40_text_mesh(lines, views.element_scalars);
    } else {
      return ConvertError::unsupported("Gmsh MSH version " + format_shortest_decimal(v) +
                                       " is not supported; use ASCII MSH 2.x, 4.0, or 4.1");
    }
  }
  if (!mesh) return std::move(mesh).error();
  return apply_gmsh_scalar_views(std::move(*mesh), std::move(views));
}

Result<Mesh> read_simulation_content(std::span<const std::uint8_t> bytes, const ConvertOptions& options) {
  const std::string_view content = as_text(bytes);
  const std::uint64_t budget = options.max_xml_events;
  // The binary tests must precede the UTF-8 check below, which would reject such files as
  // unsupported.
  if (const std::optional<BinaryMshHeader> msh = probe_binary_msh_header(bytes)) {
    const double v = msh->version;
    // Version 2 binaries must be exactly 2.2, whereas the 4.0 and 4.1 readers each take a range.
    if (v == 2.2) return read_gmsh_msh22_binary_mesh(bytes);
    if (v >= 4.0 && v < 4.1) return read_gmsh_msh40_binary_mesh(bytes);
    if (v >= 4.1 && v < 4.2) return read_gmsh_msh41_binary_mesh(bytes);
    return ConvertError::unsupported("binary Gmsh MSH version " + format_shortest_decimal(v) +
                                     " is unsupported; use binary MSH 2.2, 4.0, or 4.1");
  }
  if (is_legacy_vtk_binary(content)) return parse_vtk_legacy_binary(bytes, budget);
  Result<std::optional<RawSplit>> raw = split_raw_appended_data(bytes, budget);
  if (!raw) return std::move(raw).error();
  if (*raw) return read_vtk_xml((*raw)->metadata, budget, (*raw)->payload);
  if (const std::optional<std::string> fault = utf8_error_text(content)) {
    return ConvertError::unsupported("binary simulation data is not supported by this renderer: " + *fault);
  }
  // From here on the content is valid UTF-8. The Gmsh marks are searched in the whole text and
  // tested first, so they win over a VTK or PLY mark in the same file.
  if (content.find("$MeshFormat") != std::string_view::npos || content.find("$Nodes") != std::string_view::npos) {
    return read_gmsh_text(content);
  }
  if (content.find("<VTKFile") != std::string_view::npos) return read_vtk_xml(content, budget, std::nullopt);
  if (content.starts_with("ply") || content.find("format ascii") != std::string_view::npos) {
    return read_ply_text_mesh(content);
  }
  // Nothing else matched: a file that is not even VTK legacy says what it lacks, for both of
  // the text meshes a user may have meant (a FreeFem++ or Fluent .msh is neither).
  if (!trim_unicode_white_space(content).starts_with("# vtk DataFile Version")) {
    return ConvertError::invalid(
        "not a Gmsh mesh (no $MeshFormat section) and not a VTK legacy file (no \"# vtk DataFile Version\" line)");
  }
  return parse_vtk_legacy_ascii(content, budget);
}

}  // namespace

// Blank lines are kept as empty views so that neighbouring entries are neighbouring lines, but a
// final newline adds none: "a\n\nb\n" gives "a", "" and "b". The views point into `text`.
std::vector<std::string_view> trimmed_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(trim_unicode_white_space(text.substr(start, end - start)));
    start = next;
  }
  return lines;
}

namespace {

Result<Mesh> read_simulation_bounded(std::span<const std::uint8_t> content, const ConvertOptions& options) {
  // Content of exactly the limit is accepted.
  if (content.size() > options.max_input_bytes) {
    return ConvertError::limit("Simulation file exceeds maximum limit of " + std::to_string(options.max_input_bytes));
  }
  return read_simulation_content(content, options);
}

}  // namespace

ConvertResult render_simulation_bytes(std::span<const std::uint8_t> content, const ConvertOptions& options,
                                      PageSink& sink) {
  Result<Mesh> mesh = read_simulation_bounded(content, options);
  if (!mesh) return std::move(mesh).error();
  return render_mesh(std::move(*mesh), sink);
}

ConvertResult render_simulation_file(InputFile file, const ConvertOptions& options, PageSink& sink) {
  const std::uint64_t cap = options.max_input_bytes;
  Result<LargeBytes> content = read_fd_bounded_large(file.fd(), cap, "Simulation file");
  if (!content) {
    // Other read errors pass unchanged; the limit error is reworded to match the one
    // read_simulation_bounded gives, so both entries report it alike.
    if (content.error().kind != ErrorKind::LimitExceeded) return std::move(content).error();
    return ConvertError::limit("Simulation file exceeds maximum limit of " + std::to_string(cap));
  }
  // All the bytes are in `content` by now, so the input is given up before parsing starts.
  file = InputFile();
  Result<Mesh> mesh = read_simulation_bounded(content->bytes(), options);
  // The mesh owns all it took from the file, so the file's bytes go before the page is built.
  content->release();
  // Tested only after the release, so a failed read gives up the file's bytes too.
  if (!mesh) return std::move(mesh).error();
  return render_mesh(std::move(*mesh), sink);
}

}  // namespace lq
