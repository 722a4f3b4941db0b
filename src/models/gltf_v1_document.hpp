// glTF 1.0 documents restated in the 2.0 layout the model reader takes. Version 1.0 keeps
// its collections as objects keyed by id, puts byteStride on the accessor, lets a node name
// several meshes, and keeps a binary container's data in the buffer "binary_glTF". The
// restated document has:
// - every collection as an array in ascending order of its ids, each id reference replaced by
//   the position of the entry it names (an id that names nothing becomes 2^64 − 1, which every
//   reader refuses as an index);
// - one buffer view per accessor, a copy of the view it names carrying the accessor's stride
//   (none when the stride is 0 or the element size);
// - the buffer "binary_glTF" first and without a uri, so that it takes the container's data;
// - a node's first mesh on the node and each further mesh on a child node of its own;
// - materials, textures, animations and skins as arrays of the same lengths (only their
//   presence is read).
// Nothing else is kept; nothing is fetched. Pure function.
#pragma once

#include "base/json_reader.hpp"

namespace lq {

// Whether the parsed document says it is glTF 1.0 (asset.version "1.0", "1.0.x", "1" or the
// number 1).
bool is_gltf_v1_document(const JsonValue& root);

JsonValue restate_gltf_v1_document(const JsonValue& root);

}  // namespace lq
