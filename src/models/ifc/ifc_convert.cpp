// The IFC and IfcZIP converters: the model bytes under their cap, ifcXML or a STEP physical
// file into one IfcModel, every drawable face set, polygonal face set and extruded solid
// into triangles, placed through the products' placement chains into one OBJ text that the
// shaded-mesh renderer draws as one page. Tables are walked in ascending id order, so two
// runs give the same page and the same notices.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/ascii.hpp"
#include "base/text_utf8.hpp"
#include "models/ifc/ifc_model.hpp"
#include "models/mesh/mesh_render.hpp"
#include "models/model_entries.hpp"
#include "models/model_sniff.hpp"
#include "xml/xml_encoding.hpp"
#include "zip/zip_archive.hpp"

namespace lq {

namespace {

// Turns model bytes into one OBJ text and renders it through the caller's sink. convert_ifc reads
// a plain file, convert_ifczip picks the one model out of an archive, and both hand the bytes to
// convert_ifc_in_memory. There the parsed tables become one IfcMeshTable of triangles, which must
// be complete before draw_products runs, because the product walk looks up its items in that
// table. When products lead to no geometry items, the face sets are drawn directly in local
// coordinates. Triangle and work counters run through the meshing passes, so their limits apply to
// the model as a whole.
constexpr std::uint64_t kIfcInputCap = 67108864;
// Counts triangles before placement, so a set that many products share counts once here. The
// triangles written per placement have their own limit in the OBJ writer.
constexpr std::uint64_t kIfcSourceTriangles = 200000;
constexpr std::uint64_t kIfcGeneratedVertices = 500000;
constexpr std::uint64_t kIfcZipEntries = 10000;
constexpr std::uint64_t kIfcZipNameBytes = 8388608;

constexpr std::string_view kIfcGridNotice = "IFC grid or non-local product placements were omitted";
constexpr std::string_view kIfcUnreferencedNotice = "unreferenced IFC tessellated face sets were omitted";
constexpr std::string_view kIfcUnlinkedNotice =
    "IFC supported mesh geometry is not linked to product representations; local coordinates were previewed directly";
constexpr std::string_view kIfcOmittedNotice =
    "Some IFC parametric or unsupported mapped/swept geometry, polygon holes, self-intersecting/non-planar faces, and "
    "concave polygons over 256 vertices were omitted; boolean solids are not evaluated";
constexpr std::string_view kIfcDisplayNotice =
    "IFC materials, object properties, units, georeferencing, and project hierarchy are not displayed; mesh geometry "
    "is shaded with a neutral preview style";
constexpr std::string_view kIfcComplexNotice =
    "IFC complex entity instances (multiple types in one instance, such as unit definitions) were skipped";
constexpr std::string_view kIfcZipPageNotice = "IfcZIP sidecar files were not extracted or loaded";

std::string cid(IfcId id) { return std::to_string(id); }

// The page hooks: the IFC stamp, then for IfcZIP members the archive's stamp.
class IfcPageStamp final : public PageSink {
 public:
  IfcPageStamp(const IfcPageHook& hook, std::string label) : hook_(hook), label_(std::move(label)) {}
  // Overwrites the format and title whatever the renderer put there. For an archive the "ifczip"
  // stamp replaces the "ifc" or "ifcxml" label, so the order of the two assignments matters.
  Status emit_page(Page page) override {
    page.source_format = label_;
    page.title = "IFC tessellated building model";
    if (hook_.zip) {
      page.source_format = "ifczip";
      if (hook_.has_sidecars) add_warning_str(page, kIfcZipPageNotice);
    }
    return hook_.sink->emit_page(std::move(page));
  }

 private:
  // Held by reference, so the hook must outlive the stamp. It does in convert_ifc_in_memory, where
  // the hook is the caller's and the stamp is a local.
  const IfcPageHook& hook_;
  std::string label_;
};

// Tests for wrap-around before adding, since an unsigned sum that wrapped would look small and
// pass the limit. The limit is inclusive: a total of 200000 passes and 200001 fails with the
// caller's message.
Status add_source_triangles(std::uint64_t& counter, std::uint64_t n, std::string_view over) {
  if (counter > UINT64_MAX - n) return ConvertError::limit("IFC source triangle count overflowed");
  counter += n;
  if (counter > kIfcSourceTriangles) return ConvertError::limit(std::string(over));
  return {};
}

// Looks for the named point list first, then for points generated under the face set's own id,
// which is where extrude_solids puts them. The result points into the model and is null when
// neither table has an entry; the caller turns that into an error.
const std::vector<IfcPoint>* face_set_points(const IfcModel& model, IfcId id, const IfcFaceSet& set) {
  if (const auto pl = model.point_lists.find(set.coordinates); pl != model.point_lists.end()) return &pl->second;
  if (const auto gl = model.generated_point_lists.find(id); gl != model.generated_point_lists.end()) return &gl->second;
  return nullptr;
}

// Moves polygonal face sets into the mesh table as plain triangle sets that keep their ids, so
// representation items still find them. A missing point list, a missing face or a face with under
// three vertices ends the conversion, while a face that yields no triangles is only left out.
Status triangulate_polygon_sets(IfcModel& model, IfcMeshTable& meshes, std::uint64_t& source, std::uint64_t& budget) {
  for (IfcId id : sorted_ifc_ids(model.polygonal_face_sets)) {
    const IfcPolygonFaceSet& set = model.polygonal_face_sets.at(id);
    const auto points = model.point_lists.find(set.coordinates);
    if (points == model.point_lists.end()) {
      return ConvertError::invalid("IFC polygon face set #" + cid(id) + " references missing point list #" +
                                   cid(set.coordinates));
    }
    IfcFaceSet out;
    out.coordinates = set.coordinates;
    for (IfcId face : set.faces) {
      const auto indices = model.indexed_faces.find(face);
      if (indices == model.indexed_faces.end()) {
        return ConvertError::invalid("IFC polygon face set #" + cid(id) + " references missing indexed face #" +
                                     cid(face));
      }
      if (indices->second.size() < 3) {
        return ConvertError::invalid("IFC indexed polygon face #" + cid(face) + " has fewer than three vertices");
      }
      // PnIndex is applied here, before triangulation, and is not copied to the new set. If it
      // were, ifc_triangulated_face_set would map the indices a second time.
      LQ_ASSIGN_OR_RETURN(const std::vector<std::uint64_t> mapped,
                          map_ifc_pn_index(indices->second, set.pn_index, points->second.size()));
      LQ_ASSIGN_OR_RETURN(const std::optional<IfcTriangles> triangles,
                          ifc_face_polygons(mapped, points->second, budget));
      // An empty result skips this one face and raises the omission notice; the other faces of the
      // set are still drawn.
      if (!triangles) {
        meshes.omitted = true;
        continue;
      }
      LQ_TRY(add_source_triangles(source, triangles->size(), "IFC source triangles exceed 200000"));
      out.triangles.insert(out.triangles.end(), triangles->begin(), triangles->end());
    }
    // Stored even if every face was skipped. The item is then still recognised as a face set and
    // marked as referenced, though it adds no triangles.
    meshes.sets[id] = std::move(out);
  }
  // Cleared only after the loop, because set refers into this table on each pass.
  model.polygonal_face_sets.clear();
  return {};
}

// Turns each extruded solid into generated points and triangles under the solid's own id. A solid
// without a usable outline is left out and noted, while exceeding a vertex or triangle limit ends
// the conversion.
Status extrude_solids(IfcModel& model, IfcMeshTable& meshes, std::uint64_t& source, std::uint64_t& budget) {
  std::uint64_t generated = 0;
  for (IfcId id : sorted_ifc_ids(model.extruded_solids)) {
    // Each solid is given only the vertices still left: after 120000 generated vertices the next
    // one may use 380000. The subtraction cannot wrap, because the check below returns as soon as
    // the total passes the limit.
    LQ_ASSIGN_OR_RETURN(
        std::optional<IfcSolidMesh> mesh,
        ifc_profile_outline(id, model.extruded_solids.at(id), model, budget, kIfcGeneratedVertices - generated));
    if (!mesh) {
      meshes.omitted = true;
      continue;
    }
    generated += mesh->vertices.size();
    if (generated > kIfcGeneratedVertices) return ConvertError::limit("IFC generated profile vertices exceed 500000");
    LQ_TRY(
        add_source_triangles(source, mesh->triangles.size(), "IFC source and extruded-solid triangles exceed 200000"));
    // The points go under the solid's id and the set names that same id as its coordinates. Both
    // point lookups rely on this, since they try the generated lists by item id when no ordinary
    // point list matches.
    model.generated_point_lists[id] = std::move(mesh->vertices);
    IfcFaceSet set;
    set.coordinates = id;
    set.triangles = std::move(mesh->triangles);
    meshes.sets[id] = std::move(set);
  }
  return {};
}

// What the product walk found out, used to choose between product placement and the direct preview
// and to pick notices.
struct IfcProductPass {
  bool product_driven = false;
  bool grid_skipped = false;
};

// Draws the representation items of each product under its resolved placement, or under the
// identity when it has none. Products without a representation, and references to shapes or
// representations that are not in the tables, are passed over without an error.
Result<IfcProductPass> draw_products(const IfcModel& model, IfcMeshTable& meshes, IfcObjOutput& out) {
  IfcProductPass pass;
  for (const IfcProductLink& product : model.products) {
    if (!product.representation) continue;
    IfcMatrix transform = kIfcIdentity;
    if (product.placement) {
      // A placement outside the local table, such as a grid placement, cannot be resolved to a
      // matrix. Drawing the product at the origin would put it in the wrong place, so it is
      // skipped and noted.
      if (!model.local_placements.contains(*product.placement)) {
        pass.grid_skipped = true;
        continue;
      }
      LQ_ASSIGN_OR_RETURN(transform, resolve_ifc_placement(model, *product.placement));
    }
    const auto shape = model.product_shapes.find(*product.representation);
    if (shape == model.product_shapes.end()) continue;
    for (IfcId rep : shape->second) {
      const auto items = model.shape_representations.find(rep);
      if (items == model.shape_representations.end()) continue;
      // Set as soon as there are items, before it is known whether they can be drawn. A model
      // whose products hold only unsupported items therefore does not fall back to the direct
      // preview.
      if (!items->second.empty()) pass.product_driven = true;
      LQ_TRY(ifc_mapped_items(items->second, transform, model, meshes, out));
    }
  }
  return pass;
}

// Tries ifcXML first and STEP second, and sets label to match before parsing. With require_xml a
// STEP file is refused rather than read.
Result<IfcModel> read_ifc_model(std::string_view text, bool require_xml, std::string& label,
                                const ConvertOptions& options) {
  // IFCXML in UTF-16 (or a declared single-byte encoding) is read as its UTF-8 text; the model
  // keeps copies of what it reads, so the text may go when the reading ends.
  LQ_ASSIGN_OR_RETURN(const std::optional<std::string> as_utf8, xml::xml_document_as_utf8(text));
  // Repointed before the byte span is made, so that the sniffing and the parser both see the
  // converted text.
  if (as_utf8) text = *as_utf8;
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  if (sniff_ifcxml(bytes)) {
    label = "ifcxml";
    return parse_ifcxml(text, options);
  }
  if (require_xml) return ConvertError::invalid("input does not contain a supported buildingSMART IFCXML root");
  label = "ifc";
  const std::string decoded = utf8_lossy(text);
  if (!sniff_ifc_text(decoded)) {
    return ConvertError::invalid("input does not contain an IFC STEP Physical File or supported IFCXML root");
  }
  return read_ifc_step(decoded);
}

}  // namespace

// Takes the bytes by value so they can be released once the model is read, before meshing needs
// memory. Pages leave through the hook's sink; the returned warnings list this function's notices
// first and the renderer's after them.
ConvertResult convert_ifc_in_memory(std::vector<std::uint8_t> bytes, const ConvertOptions& options, bool require_xml,
                                    const IfcPageHook& hook) {
  const std::uint64_t cap = std::min(options.max_input_bytes, kIfcInputCap);
  if (bytes.size() > cap)
    return ConvertError::limit("IFC input exceeds maximum limit of " + std::to_string(cap) + " bytes");
  std::string label;
  Result<IfcModel> read =
      read_ifc_model({reinterpret_cast<const char*>(bytes.data()), bytes.size()}, require_xml, label, options);
  { std::vector<std::uint8_t> released = std::move(bytes); }
  if (!read) return std::move(read).error();
  IfcModel& model = *read;
  // Checked before meshing, so a model with nothing to draw is reported as unsupported.
  if (model.triangulated_face_sets.empty() && model.polygonal_face_sets.empty() && model.extruded_solids.empty()) {
    return ConvertError::unsupported("IFC model contains no supported IFC4 tessellated face sets");
  }
  IfcMeshTable meshes;
  meshes.omitted = model.has_unsupported_geometry;
  std::uint64_t source = 0;
  // The triangles are counted before the next statement moves the table away. The total is the
  // starting value for the polygon and solid passes.
  for (const auto& [id, set] : model.triangulated_face_sets) source += set.triangles.size();
  meshes.sets = std::move(model.triangulated_face_sets);
  // Both meshing passes get this one counter by reference, so what the first adds still counts in
  // the second.
  std::uint64_t budget = 0;
  LQ_TRY(triangulate_polygon_sets(model, meshes, source, budget));
  LQ_TRY(extrude_solids(model, meshes, source, budget));

  IfcObjOutput out;
  // The OBJ text is held to the same cap as the input, because shared geometry is written again
  // for each placement and can grow far beyond the file.
  out.max_bytes = std::min(kIfcInputCap, options.max_input_bytes);
  LQ_ASSIGN_OR_RETURN(const IfcProductPass pass, draw_products(model, meshes, out));
  Warnings warnings;
  if (model.complex_instances > 0) warnings.emplace_back(kIfcComplexNotice);
  if (pass.grid_skipped) warnings.emplace_back(kIfcGridNotice);
  // Either condition means the products decide what is shown. The unreferenced notice needs a
  // partial match: 3 of 5 sets referenced gives it, 5 of 5 does not. A set used by several
  // products counts once.
  if (!meshes.referenced.empty() || pass.product_driven) {
    if (!meshes.referenced.empty() && meshes.referenced.size() < meshes.sets.size()) {
      warnings.emplace_back(kIfcUnreferencedNotice);
    }
  } else {
    // No product led to an item, so each set is written untransformed. The sorted ids keep the
    // output the same between runs.
    for (IfcId id : sorted_ifc_ids(meshes.sets)) {
      const IfcFaceSet& set = meshes.sets.at(id);
      const std::vector<IfcPoint>* points = face_set_points(model, id, set);
      if (points == nullptr) {
        return ConvertError::invalid("IFC face set #" + cid(id) + " references missing point list #" +
                                     cid(set.coordinates));
      }
      LQ_TRY(ifc_triangulated_face_set(out, *points, set, kIfcIdentity));
    }
    warnings.emplace_back(kIfcUnlinkedNotice);
  }
  if (meshes.omitted) warnings.emplace_back(kIfcOmittedNotice);
  warnings.emplace_back(kIfcDisplayNotice);
  // Vertices alone are not enough: a set whose faces were all skipped still writes its points but
  // leaves this count at zero.
  if (out.triangles == 0)
    return ConvertError::unsupported("IFC model has no supported, non-degenerate triangular faces");
  if (out.text.size() > out.max_bytes) {
    return ConvertError::limit("IFC mesh intermediate exceeds " + std::to_string(out.max_bytes) + " bytes");
  }
  { IfcModel released = std::move(model); }
  IfcPageStamp stamp(hook, label);
  LQ_ASSIGN_OR_RETURN(const Warnings drawn, render_obj_mesh(out.text, options, stamp, "IFC"));
  warnings.insert(warnings.end(), drawn.begin(), drawn.end());
  return warnings;
}

// Reads the whole input into memory, then converts it; variant becomes require_xml.
ConvertResult convert_ifc(InputFile& input, const ConvertOptions& options, DirectoryPageSink& sink, bool variant) {
  const std::uint64_t cap = std::min(options.max_input_bytes, kIfcInputCap);
  std::vector<std::uint8_t> bytes;
  std::array<std::uint8_t, 65536> chunk{};
  for (;;) {
    LQ_ASSIGN_OR_RETURN(const std::size_t n, input.read_some(chunk.data(), chunk.size()));
    if (n == 0) break;
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
    // Checked after each chunk, so at most one chunk of 65536 bytes beyond the cap is held before
    // the read stops.
    if (bytes.size() > cap)
      return ConvertError::limit("IFC input exceeds maximum limit of " + std::to_string(cap) + " bytes");
  }
  { InputFile closed = std::move(input); }
  IfcPageHook hook;
  hook.sink = &sink;
  return convert_ifc_in_memory(std::move(bytes), options, variant, hook);
}

// Checks the archive's size and directory before unpacking anything, then unpacks only the model.
// Until the descriptor goes to open_zip_archive_fd, each early return here has to close it.
ConvertResult convert_ifczip(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  const std::uint64_t cap = std::min(options.max_input_bytes, kIfcInputCap);
  LQ_ASSIGN_OR_RETURN(const int fd, open_zip_input_fd(input_path));
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    // Saved first because close may change errno.
    const int err = errno;
    close(fd);
    return ConvertError::from_errno(err);
  }
  if (static_cast<std::uint64_t>(info.st_size) > cap) {
    close(fd);
    return ConvertError::limit("IfcZIP input exceeds maximum limit of " + std::to_string(cap) + " bytes");
  }
  Result<ZipArchive> archive = open_zip_archive_fd(fd, kIfcZipEntries);
  if (!archive) {
    if (archive.error().kind == ErrorKind::LimitExceeded) {
      return ConvertError::limit("IfcZIP contains more than 10000 entries");
    }
    return ConvertError::invalid("invalid IfcZIP archive: " + archive.error().message);
  }
  std::uint64_t names = 0, declared = 0, sidecars = 0;
  std::vector<std::size_t> models;
  for (std::size_t i = 0; i < archive->entry_count(); ++i) {
    const ZipEntry& entry = archive->entry(i);
    names += entry.name.size();
    if (names > kIfcZipNameBytes) return ConvertError::limit("IfcZIP entry names exceed 8388608 bytes");
    // Compared by subtraction so that forged or huge declared sizes cannot wrap the sum. Sidecars
    // count towards the total as well, although they are not unpacked.
    if (declared > UINT64_MAX - entry.uncompressed_size) return ConvertError::limit("IfcZIP expanded size overflowed");
    declared += entry.uncompressed_size;
    if (declared > cap) {
      return ConvertError::limit("IfcZIP declared expanded size exceeds " + std::to_string(cap) + " bytes");
    }
    const std::string& name = entry.name;
    // A model sits at the root and ends in .ifc in either case: "House.IFC" counts,
    // "sub/house.ifc" is a sidecar, and "sub/" is neither.
    if (!name.empty() && name.find_first_of("/\\") == std::string::npos && name.size() >= 4 &&
        equals_ascii_ci(std::string_view(name).substr(name.size() - 4), ".ifc")) {
      models.push_back(i);
    } else if (!name.ends_with('/') && !name.ends_with('\\')) {
      ++sidecars;
    }
  }
  if (models.size() != 1) {
    return ConvertError::invalid("IfcZIP must contain exactly one root-level .ifc model; found " +
                                 std::to_string(models.size()));
  }
  const ZipEntry& entry = archive->entry(models[0]);
  const std::uint64_t entry_cap = std::min({options.max_zip_entry_bytes, cap, kIfcInputCap});
  if (entry.uncompressed_size > entry_cap) {
    return ConvertError::limit("IfcZIP model exceeds maximum entry size of " + std::to_string(entry_cap) + " bytes");
  }
  // The declared size is the read limit. An entry that unpacks to more fails with LimitExceeded,
  // reported as a size mismatch; one that unpacks to less is caught by the size comparison below.
  Result<std::vector<std::uint8_t>> bytes = archive->read_entry(models[0], entry.uncompressed_size);
  if (!bytes) {
    if (bytes.error().kind == ErrorKind::LimitExceeded) {
      return ConvertError::invalid("IfcZIP model size did not match its bounded ZIP directory entry");
    }
    return std::move(bytes).error();
  }
  if (bytes->size() != entry.uncompressed_size) {
    return ConvertError::invalid("IfcZIP model size did not match its bounded ZIP directory entry");
  }
  IfcPageHook hook;
  hook.sink = &sink;
  hook.zip = true;
  hook.has_sidecars = sidecars > 0;
  // Passing false lets the member hold either STEP or ifcXML text, whatever its extension says.
  LQ_ASSIGN_OR_RETURN(Warnings warnings, convert_ifc_in_memory(std::move(*bytes), options, false, hook));
  // The pages carry a notice without a number; the count appears only in the conversion's
  // warnings.
  if (sidecars > 0) {
    warnings.push_back(std::to_string(sidecars) + " IfcZIP sidecar file(s) were not extracted or loaded");
  }
  return warnings;
}

}  // namespace lq
