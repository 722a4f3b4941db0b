/*
 * Picks a reader for a CAD, model, point-cloud, simulation or fabrication file and runs it, with
 * pages going to the caller's sink. The lower-cased extension is looked up in two tables in turn;
 * only a name found in neither is judged by the first bytes of its content. Content also overrules
 * the name for four extensions: dxf, where the binary form is told from the text form, and cnc,
 * tap and drd, which drill, layer and machine files share. The probes open their own handles and
 * share no state with the reader, which gets the path or a newly opened file.
 */
#include "cad/cad_door.hpp"

#include <array>
#include <cstring>

#include "base/ascii.hpp"
#include "base/text_utf8.hpp"
#include "cad/cad_entries.hpp"
#include "cad/dxf/dxf_reader.hpp"
#include "cad/excellon/excellon_reader.hpp"
#include "cad/fabrication_sniff.hpp"
#include "cad/gcode/gcode_reader.hpp"
#include "cad/gerber/gerber_reader.hpp"
#include "cad/hpgl/hpgl_reader.hpp"
#include "cad/iges/iges_reader.hpp"
#include "core/input_file.hpp"
#include "core/read_input.hpp"
#include "models/gltf_container.hpp"
#include "models/mesh/mesh_readers.hpp"
#include "models/mesh/mesh_render.hpp"
#include "models/model_sniff.hpp"
#include "models/step/step_reader.hpp"
#include "models/threemf/threemf_reader.hpp"
#include "point_clouds/las_reader.hpp"
#include "point_clouds/pcd_reader.hpp"
#include "point_clouds/point_cloud_entries.hpp"
#include "point_clouds/point_cloud_render.hpp"
#include "point_clouds/pts_reader.hpp"
#include "point_clouds/ptx_reader.hpp"
#include "point_clouds/xyz_reader.hpp"
#include "simulation/mesh2_entries.hpp"
#include "simulation/mesh2_sniff.hpp"
#include "simulation/sim_readers.hpp"

namespace lq {

namespace {

// One row of a lookup table. The extension is written in lower case without its dot, the form
// cad_extension returns, because rows are compared byte for byte.
struct ExtensionRow {
  std::string_view extension;
  CadReader reader;
};

// Looked up first. A hit here goes straight to its reader, except dxf, whose row only asks for the
// sentinel test; a text DXF then falls through to the dxf row of kAfterOpen, so the two rows
// belong together.
constexpr ExtensionRow kBeforeOpen[] = {
    {"gltf", CadReader::Gltf},    {"iges", CadReader::Iges}, {"dae", CadReader::Collada}, {"x3d", CadReader::X3d},
    {"dxf", CadReader::DxfAscii}, {"glb", CadReader::Gltf},  {"3mf", CadReader::ThreeMf}, {"igs", CadReader::Iges},
    {"ptx", CadReader::Ptx},      {"pts", CadReader::Pts},   {"xyz", CadReader::Xyz},     {"e57", CadReader::E57},
    {"las", CadReader::Las},      {"laz", CadReader::Las},
};

// Looked up when kBeforeOpen gave no final reader. The cnc, tap and drd rows are defaults that the
// content of the file may overrule; the other rows stand as written. Without the dxf row a text
// DXF would drop to content detection and could end as unsupported.
constexpr ExtensionRow kAfterOpen[] = {
    {"nc", CadReader::Gcode},       {"ngc", CadReader::Gcode},      {"tap", CadReader::Gcode},
    {"gco", CadReader::Gcode},      {"cnc", CadReader::Gcode},      {"gcode", CadReader::Gcode},
    {"dxf", CadReader::DxfAscii},   {"gbr", CadReader::Gerber},     {"gtl", CadReader::Gerber},
    {"gbl", CadReader::Gerber},     {"gts", CadReader::Gerber},     {"gbs", CadReader::Gerber},
    {"gto", CadReader::Gerber},     {"gbo", CadReader::Gerber},     {"gko", CadReader::Gerber},
    {"gm1", CadReader::Gerber},     {"gm2", CadReader::Gerber},     {"art", CadReader::Gerber},
    {"pho", CadReader::Gerber},     {"cmp", CadReader::Gerber},     {"sol", CadReader::Gerber},
    {"stc", CadReader::Gerber},     {"sts", CadReader::Gerber},     {"gerber", CadReader::Gerber},
    {"plt", CadReader::Hpgl},       {"hpg", CadReader::Hpgl},       {"gl2", CadReader::Hpgl},
    {"hpgl", CadReader::Hpgl},      {"drl", CadReader::Excellon},   {"drd", CadReader::Excellon},
    {"xln", CadReader::Excellon},   {"exc", CadReader::Excellon},   {"stl", CadReader::Stl},
    {"pcd", CadReader::Pcd},        {"ply", CadReader::Ply},        {"stp", CadReader::Step},
    {"p21", CadReader::Step},       {"step", CadReader::Step},      {"obj", CadReader::Obj},
    {"msh", CadReader::Simulation}, {"vtk", CadReader::Simulation}, {"vtu", CadReader::Simulation},
    {"vtp", CadReader::Simulation}, {"vti", CadReader::Simulation}, {"vtr", CadReader::Simulation},
    {"vts", CadReader::Simulation}, {"unv", CadReader::Unv},        {"meshb", CadReader::Medit},
};

template <std::size_t N>
std::optional<CadReader> find_row(const ExtensionRow (&rows)[N], std::string_view extension) {
  // A linear scan in which the first equal row wins, so an extension repeated within one table
  // would leave its later row without effect.
  for (const ExtensionRow& row : rows) {
    if (row.extension == extension) return row.reader;
  }
  // An empty extension equals no row and so also ends here, which is how a file without an
  // extension gets past both tables to the content tests.
  return std::nullopt;
}

bool head_has_prefix(std::span<const std::uint8_t> head, std::string_view prefix) {
  // The length is compared first, so memcmp does not read past a head shorter than the prefix;
  // such a head simply does not match.
  return head.size() >= prefix.size() && std::memcmp(head.data(), prefix.data(), prefix.size()) == 0;
}

bool head_contains(std::span<const std::uint8_t> head, std::string_view needle) {
  const std::string_view text(reinterpret_cast<const char*>(head.data()), head.size());
  return text.find(needle) != std::string_view::npos;
}

// The first 22 bytes of the file equal the binary DXF sentinel; any failure answers no.
Result<bool> starts_with_binary_sentinel(const Path& path) {
  // A file that cannot be opened is returned as an error and ends the conversion; a failed read
  // further down answers false instead and leaves the text reader to deal with the file.
  Result<InputFile> file = InputFile::open(path);
  if (!file) return std::move(file).error();
  std::array<std::uint8_t, 22> bytes{};
  std::size_t got = 0;
  // A read may deliver fewer bytes than asked for, say 10 and then 12, so the loop goes on until
  // all 22 are there. A file that ends sooner gives a read of 0 and cannot be binary DXF.
  while (got < bytes.size()) {
    Result<std::size_t> n = file->read_some(bytes.data() + got, bytes.size() - got);
    if (!n || *n == 0) return false;
    got += *n;
  }
  // Reached only with the array full, so zeros left from its initialisation are not compared. The
  // sentinel constant must hold at least these 22 bytes.
  return std::memcmp(bytes.data(), kBinaryDxfSentinel.data(), bytes.size()) == 0;
}

// One read of at most 1024 bytes from a second handle; a failing read gives an empty head.
Result<std::vector<std::uint8_t>> read_cad_head(const Path& path) {
  Result<InputFile> file = InputFile::open(path);
  if (!file) return std::move(file).error();
  std::vector<std::uint8_t> head(kCadHeadBytes);
  Result<std::size_t> n = file->read_some(head.data(), head.size());
  // Cut to what was read: the zeros behind a short read would otherwise reach the content tests as
  // if they belonged to the file.
  head.resize(n ? *n : 0);
  return head;
}

// A drill file named .cnc or .tap, or a Gerber layer named .drd: the content that format
// detection took over the name takes it here too. A head that cannot be read leaves the
// name's reader, which meets the error itself.
std::optional<CadReader> fabrication_reader_over_name(const Path& path, std::string_view extension) {
  // Returning here for other names spares them a second open and read of the file.
  if (extension != "cnc" && extension != "tap" && extension != "drd") return std::nullopt;
  Result<std::vector<std::uint8_t>> head = read_cad_head(path);
  if (!head) return std::nullopt;
  const std::optional<FabricationFormat> format = fabrication_format_over_name(extension, *head);
  if (!format) return std::nullopt;
  // Every format other than Excellon maps to Gerber, so a value added to FabricationFormat needs
  // its own branch here.
  return *format == FabricationFormat::Excellon ? CadReader::Excellon : CadReader::Gerber;
}

// Expects the choice of reader to be final and does not check the content against it. An arm
// either passes the path on or opens the file itself, and a failed open returns its error before
// the reader is called.
ConvertResult run_reader(CadReader reader, const Path& path, const ConvertOptions& options, PageSink& sink) {
  switch (reader) {
    case CadReader::Iges: return convert_iges(path, options, sink);
    case CadReader::DxfAscii: {
      Result<InputFile> file = InputFile::open(path);
      if (!file) return std::move(file).error();
      return render_dxf_ascii(std::move(*file), sink);
    }
    case CadReader::DxfBinary: {
      Result<InputFile> file = InputFile::open(path);
      if (!file) return std::move(file).error();
      return convert_binary_dxf(std::move(*file), options.max_input_bytes, sink);
    }
    case CadReader::E57: return convert_e57(path, options, sink);
    case CadReader::Obj: {
      Result<InputFile> file = InputFile::open(path);
      if (!file) return std::move(file).error();
      return render_obj_mesh(std::move(*file), options, sink, "OBJ", UpAxis::kY);
    }
    case CadReader::X3d: return read_x3d_mesh(path, options, sink);
    case CadReader::ThreeMf: return render_threemf_model(path, options, sink);
    case CadReader::Step: {
      Result<InputFile> file = InputFile::open(path);
      if (!file) return std::move(file).error();
      return read_step_model(std::move(*file), options, sink);
    }
    case CadReader::Collada: return read_collada_mesh(path, options, sink);
    // This reader borrows the handle, which stays owned by the arm until the call returns. Arms
    // that use std::move give the handle up and must not touch it afterwards.
    case CadReader::Pts: {
      Result<InputFile> file = InputFile::open(path);
      if (!file) return std::move(file).error();
      return render_pts_points(*file, options.max_input_bytes, options.max_pages, sink);
    }
    case CadReader::Ptx: {
      Result<InputFile> file = InputFile::open(path);
      if (!file) return std::move(file).error();
      return render_ptx_scans(*file, options, sink);
    }
    case CadReader::Xyz: {
      Result<InputFile> file = InputFile::open(path);
      if (!file) return std::move(file).error();
      return read_xyz_points(*file, options.max_input_bytes, options.max_pages, sink);
    }
    case CadReader::Las: return render_las_points(path, sink);
    case CadReader::Pcd: {
      Result<InputFile> file = InputFile::open(path);
      if (!file) return std::move(file).error();
      return render_pcd_points(std::move(*file), sink);
    }
    case CadReader::Ply: {
      Result<InputFile> file = InputFile::open(path);
      if (!file) return std::move(file).error();
      return render_ply_model(std::move(*file), sink);
    }
    case CadReader::Stl: {
      Result<InputFile> file = InputFile::open(path);
      if (!file) return std::move(file).error();
      return render_stl_model(std::move(*file), options, sink);
    }
    case CadReader::Simulation: {
      Result<InputFile> file = InputFile::open(path);
      if (!file) return std::move(file).error();
      return render_simulation_file(std::move(*file), options, sink);
    }
    case CadReader::Unv: {
      Result<InputFile> file = InputFile::open(path);
      if (!file) return std::move(file).error();
      return render_unv_file(*file, options.max_input_bytes, sink);
    }
    case CadReader::Medit: {
      Result<InputFile> file = InputFile::open(path);
      if (!file) return std::move(file).error();
      return render_medit_file(*file, options.max_input_bytes, sink);
    }
    case CadReader::Gltf: {
      // The container and asset checks run here; the buffers, meshes and nodes are read by
      // the model family's glTF reader, which takes the asset from this arm.
      Result<std::vector<std::uint8_t>> bytes = read_input_bounded(path, options.max_input_bytes, "glTF input");
      if (!bytes) return std::move(bytes).error();
      // The input bytes are released right after the asset is checked, so that the whole file is
      // not held in memory during conversion. The asset must therefore not point into them.
      Result<GltfAsset> asset = read_gltf_asset(*bytes);
      if (!asset) return std::move(asset).error();
      { std::vector<std::uint8_t> dropped = std::move(*bytes); }
      // The directory of the file, against which a glTF asset's relative references are resolved:
      // "a/b.gltf" gives "a", a bare "b.gltf" gives ".", and "/b.gltf" gives "/", where a plain
      // substr(0, 0) would give an empty path.
      const std::size_t slash = path.rfind('/');
      const Path directory = slash == Path::npos ? Path(".") : slash == 0 ? Path("/") : path.substr(0, slash);
      return convert_gltf_asset(*asset, directory, options, sink);
    }
    case CadReader::Hpgl: {
      Result<InputFile> file = InputFile::open(path);
      if (!file) return std::move(file).error();
      return convert_hpgl(std::move(*file), options.max_input_bytes, sink);
    }
    case CadReader::Gcode: {
      Result<InputFile> file = InputFile::open(path);
      if (!file) return std::move(file).error();
      return convert_gcode(std::move(*file), options, sink);
    }
    case CadReader::Gerber: {
      Result<InputFile> file = InputFile::open(path);
      if (!file) return std::move(file).error();
      return convert_gerber(std::move(*file), options.max_input_bytes, sink);
    }
    case CadReader::Excellon: {
      Result<InputFile> file = InputFile::open(path);
      if (!file) return std::move(file).error();
      return convert_excellon(std::move(*file), options, sink);
    }
    // With a default present, compilers do not warn about an enumerator that has no case, so a
    // reader added without its own arm is reported as having no converter.
    default:
      // The readers of the model, point-cloud, simulation and fabrication families join
      // here as they are built; until then the door names the format it found.
      return no_converter(cad_reader_tag(reader));
  }
}

}  // namespace

// Both DXF readers share one tag, so a tag does not lead back to a single reader. The switch has
// no default, which lets the compiler point out an enumerator that lacks a tag.
FormatTag cad_reader_tag(CadReader reader) {
  switch (reader) {
    case CadReader::Iges: return kTagIges;
    case CadReader::Gltf: return kTagGltf;
    case CadReader::Collada: return kTagCollada;
    case CadReader::X3d: return kTagX3d;
    case CadReader::DxfAscii:
    case CadReader::DxfBinary: return kTagDxf;
    case CadReader::ThreeMf: return kTagThreemf;
    case CadReader::Ptx: return kTagPtx;
    case CadReader::Pts: return kTagPts;
    case CadReader::Xyz: return kTagXyz;
    case CadReader::E57: return kTagE57;
    case CadReader::Las: return kTagLas;
    case CadReader::Gcode: return kTagGcode;
    case CadReader::Gerber: return kTagGerber;
    case CadReader::Hpgl: return kTagHpgl;
    case CadReader::Excellon: return kTagExcellon;
    case CadReader::Stl: return kTagStl;
    case CadReader::Pcd: return kTagPcd;
    case CadReader::Ply: return kTagPly;
    case CadReader::Step: return kTagStep;
    case CadReader::Obj: return kTagObj;
    case CadReader::Simulation: return kTagSimulation;
    case CadReader::Unv: return kTagUnv;
    case CadReader::Medit: return kTagMedit;
  }
  // Reached only by a value outside the listed enumerators; it gives the function a result on
  // every path.
  return kTagDxf;
}

// Only the last path component counts, so the dot in "v1.2/part" is ignored, and only its last
// dot: "part.v2.STEP" gives "step". The result has no dot, and is empty when there is no
// extension.
std::string cad_extension(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name == "..") return {};
  const std::size_t dot = name.rfind('.');
  // A leading dot marks a hidden file, not an extension: ".dxf" gives an empty result.
  if (dot == std::string_view::npos || dot == 0) return {};
  const std::string_view tail = name.substr(dot + 1);
  // A tail that is not valid UTF-8 counts as no extension, which also keeps such bytes out of the
  // error text that convert_cad builds from it.
  if (tail.empty() || !is_valid_utf8(tail)) return {};
  return ascii_lower(tail);
}

// For "dxf" the answer is provisional: the caller has to test for the binary sentinel before it
// settles on the text reader.
std::optional<CadReader> cad_reader_before_open(std::string_view extension) { return find_row(kBeforeOpen, extension); }

std::optional<CadReader> cad_reader_after_open(std::string_view extension) { return find_row(kAfterOpen, extension); }

// The first test that accepts the head wins, so the order is part of the result: exact signatures
// come first, and moving a test can send a head that two of them accept to another reader.
std::optional<CadReader> cad_reader_by_content(std::span<const std::uint8_t> head) {
  if (head_has_prefix(head, kBinaryDxfSentinel)) return CadReader::DxfBinary;
  if (head_has_prefix(head, "LASF")) return CadReader::Las;
  // Searched for anywhere in the head, so text before the marker does not hide it; a marker that
  // starts beyond the bytes read is not found.
  if (head_contains(head, "ISO-10303-21;")) return CadReader::Step;
  // A text DXF opens with group code 0 and the value SECTION on the next line. The four leads
  // cover the code with and without two spaces of padding, each with either line ending.
  for (const std::string_view lead : {"0\nSECTION", "  0\r\nSECTION", "  0\nSECTION", "0\r\nSECTION"}) {
    if (head_has_prefix(head, lead)) return CadReader::DxfAscii;
  }
  // The fabrication tests are those of content sniffing, so that a head detected as one
  // of these formats reaches its reader here.
  if (sniff_gerber(head)) return CadReader::Gerber;
  if (sniff_hpgl(head)) return CadReader::Hpgl;
  if (sniff_excellon(head)) return CadReader::Excellon;
  if (sniff_gcode(head)) return CadReader::Gcode;
  if (head_has_prefix(head, "solid ")) return CadReader::Stl;
  if (sniff_collada(head)) return CadReader::Collada;
  if (sniff_x3d(head)) return CadReader::X3d;
  // The line ending is part of the test, so ordinary text that merely starts with "ply", such as
  // "plywood", does not match.
  if (head_has_prefix(head, "ply\n") || head_has_prefix(head, "ply\r\n")) return CadReader::Ply;
  for (const std::string_view lead : {"$MeshFormat", "# vtk DataFile Version", "<VTKFile"}) {
    if (head_has_prefix(head, lead)) return CadReader::Simulation;
  }
  if (sniff_unv(head)) return CadReader::Unv;
  // An IGES start card: without an extension nothing else would reach the IGES reader.
  if (sniff_iges_card(head)) return CadReader::Iges;
  return std::nullopt;
}

ConvertResult convert_cad(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  const std::string extension = cad_extension(input_path);
  if (const std::optional<CadReader> first = cad_reader_before_open(extension)) {
    if (*first != CadReader::DxfAscii) return run_reader(*first, input_path, options, sink);
    // "part.dxf" is settled here: with the sentinel it runs the binary reader, without it control
    // goes on to the second table.
    Result<bool> binary = starts_with_binary_sentinel(input_path);
    if (!binary) return std::move(binary).error();
    if (*binary) return run_reader(CadReader::DxfBinary, input_path, options, sink);
  }
  if (const std::optional<CadReader> second = cad_reader_after_open(extension)) {
    // Tried before the table's answer is used: "board.drd" is a drill file by name, but runs the
    // Gerber reader if its content proves to be a layer.
    if (const std::optional<CadReader> proven = fabrication_reader_over_name(input_path, extension)) {
      return run_reader(*proven, input_path, options, sink);
    }
    return run_reader(*second, input_path, options, sink);
  }
  Result<std::vector<std::uint8_t>> head = read_cad_head(input_path);
  if (!head) return std::move(head).error();
  if (const std::optional<CadReader> by_content = cad_reader_by_content(*head)) {
    return run_reader(*by_content, input_path, options, sink);
  }
  // A name without an extension shows up in this message as '.', with nothing after the dot.
  return ConvertError::unsupported("unsupported CAD format extension '." + extension + "'");
}

}  // namespace lq
