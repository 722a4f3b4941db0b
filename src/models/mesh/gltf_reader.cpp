// The glTF model reader: an asset the front door has checked, read stage by stage (buffers,
// views, accessors, meshes, scene) into one mesh and drawn by the shaded-mesh renderer as
// one page stamped as a glTF page.
#include "core/page.hpp"
#include "models/gltf_container.hpp"
#include "models/mesh/gltf_internal.hpp"
#include "models/mesh/mesh_readers.hpp"
#include "models/mesh/mesh_render.hpp"

namespace lq {

namespace {

// The renderer's "obj:" roles become "gltf:" roles, through every group.
void rename_gltf_semantic_roles(std::vector<Node>& nodes) {
  std::vector<std::vector<Node>*> stack{&nodes};
  while (!stack.empty()) {
    std::vector<Node>* list = stack.back();
    stack.pop_back();
    for (Node& node : *list) {
      std::visit(
          [&](auto& n) {
            if (n.meta.semantic_role.starts_with("obj:")) n.meta.semantic_role.replace(0, 4, "gltf:");
            if constexpr (std::is_same_v<std::decay_t<decltype(n)>, GroupNode>) stack.push_back(&n.nodes);
          },
          node.v);
    }
  }
}

class GltfPageSink final : public PageSink {
 public:
  GltfPageSink(PageSink& inner, int version) : inner_(inner), version_(version) {}
  Status emit_page(Page page) override {
    page.source_format = "gltf";
    page.title = version_ == 1 ? "glTF 1.0 3D Model" : "glTF 2.0 3D Model";
    page.description =
        "glTF mesh geometry rendered with an isometric shaded preview; meters are scaled to millimeter preview "
        "units, while materials and animation are not evaluated; " +
        up_axis_sentence(UpAxis::kY);
    rename_gltf_semantic_roles(page.nodes);
    return inner_.emit_page(std::move(page));
  }

 private:
  PageSink& inner_;
  int version_;
};

}  // namespace

ConvertResult convert_gltf_asset(const GltfAsset& asset, const Path& asset_directory, const ConvertOptions& options,
                                 PageSink& sink) {
  const JsonValue& document = asset.root;
  Warnings notices = asset.warnings;
  Result<GltfBuffers> buffers =
      read_gltf_buffers(document, asset.binary, asset_directory, options.max_input_bytes, options.max_zip_entry_bytes);
  if (!buffers) return std::move(buffers).error();
  Result<std::vector<GltfBufferView>> views = read_gltf_buffer_views(document);
  if (!views) return std::move(views).error();
  Result<std::vector<GltfAccessor>> accessors = read_gltf_accessors(document);
  if (!accessors) return std::move(accessors).error();
  Result<std::vector<GltfMesh>> meshes = read_gltf_meshes(document, *buffers, *views, *accessors, notices);
  if (!meshes) return std::move(meshes).error();
  ModelMesh mesh;
  GltfCounters counters;
  if (Status s = read_gltf_nodes(document, *meshes, mesh, counters, notices); !s) return std::move(s).error();
  if (counters.vertices == 0 || (counters.triangles == 0 && counters.lines == 0 && counters.points == 0)) {
    return ConvertError::unsupported("glTF asset contains no supported triangle or line geometry in its active scene");
  }
  // The buffers and meshes are no longer needed while the page is drawn.
  { GltfBuffers dropped = std::move(*buffers); }
  { std::vector<GltfMesh> dropped = std::move(*meshes); }
  // The renderer's bound on the OBJ text glTF was once drawn through (256 MiB) equals
  // the scene walk's, which is checked first, so it never refuses a mesh the walk let pass.
  GltfPageSink stamp(sink, asset.version);
  ConvertResult drawn = render_model_mesh(std::move(mesh), stamp, "glTF");
  if (!drawn) return drawn;
  notices.insert(notices.end(), drawn->begin(), drawn->end());
  return notices;
}

}  // namespace lq
