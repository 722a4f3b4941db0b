"""glTF 1.0 assets end to end: collections keyed by id, accessor strides, nodes naming
several meshes, embedded and GLB version 1 data. Each is drawn as the same geometry written
as glTF 2.0 is drawn."""

import json
import re
import struct

import pytest

from cad.cad_helpers import convert
from cad.mesh_builders import data_uri, floats, gltf_bytes, gltf_doc

CALLS = iter(range(10**9))

POINTS = [(0, 0, 0), (1, 0, 0), (0, 1, 0), (0, 0, 1)]
INDICES = [0, 1, 2, 0, 1, 3, 0, 2, 3, 1, 2, 3]


def run(tmp_path, data, name="asset.gltf"):
    folder = tmp_path / f"run{next(CALLS)}"
    folder.mkdir()
    return convert(folder, name, data)


def error_of(tmp_path, data, name="asset.gltf"):
    with pytest.raises(ValueError) as caught:
        run(tmp_path, data, name)
    return str(caught.value)


def faces(svg):
    return re.findall(r'<path id="" d="([^"]*)"[^>]*fill="(#[0-9a-f]{6})"', svg)


def v1_doc(points=POINTS, indices=INDICES, interleave=False, uri=True, version="1.0"):
    """A 1.0 asset: positions (optionally interleaved with a normal per vertex, stride 24) and
    16-bit indices in one buffer, ids as names."""
    if interleave:
        data = b"".join(floats([p]) + floats([(0, 0, 1)]) for p in points)
    else:
        data = floats(points)
    position_bytes = len(data)
    data += struct.pack(f"<{len(indices)}H", *indices)
    data += b"\0" * (-len(data) % 4)
    position = {"bufferView": "vertices", "byteOffset": 0, "componentType": 5126, "count": len(points),
                "type": "VEC3", "byteStride": 24 if interleave else 0}
    doc = {
        "asset": {"version": version},
        "buffers": {"data": {"byteLength": len(data), "type": "arraybuffer",
                             **({"uri": data_uri(data)} if uri else {})}},
        "bufferViews": {"vertices": {"buffer": "data", "byteOffset": 0, "byteLength": position_bytes},
                        "corners": {"buffer": "data", "byteOffset": position_bytes, "byteLength": 2 * len(indices)}},
        "accessors": {"position": position,
                      "index": {"bufferView": "corners", "byteOffset": 0, "componentType": 5123,
                                "count": len(indices), "type": "SCALAR"}},
        "meshes": {"body": {"primitives": [{"attributes": {"POSITION": "position"}, "indices": "index", "mode": 4,
                                            "material": "m"}]}},
        "nodes": {"root": {"meshes": ["body"]}},
        "scenes": {"main": {"nodes": ["root"]}},
        "scene": "main",
    }
    if interleave:
        doc["accessors"]["normal"] = {**position, "byteOffset": 12}
        doc["meshes"]["body"]["primitives"][0]["attributes"]["NORMAL"] = "normal"
    return doc, data


def v2_faces(tmp_path, nodes=None, meshes=1):
    doc, _ = gltf_doc(points=POINTS, indices=INDICES, nodes=nodes)
    doc["meshes"] *= meshes
    return faces(run(tmp_path, gltf_bytes(doc))[1][0])


def glb_v1(doc, binary):
    text = json.dumps(doc).encode()
    return b"glTF" + struct.pack("<IIII", 1, 20 + len(text) + len(binary), len(text), 0) + text + binary


@pytest.mark.parametrize("version", ["1.0", "1.0.3", "1", 1])
def test_embedded_asset_draws_as_its_2_0_twin(tmp_path, version):
    doc, _ = v1_doc(version=version)
    report, pages = run(tmp_path, gltf_bytes(doc))
    assert report["source_format"] == "gltf" and "<title>glTF 1.0 3D Model</title>" in pages[0]
    assert faces(pages[0]) == v2_faces(tmp_path)


def test_interleaved_positions_use_the_accessor_stride(tmp_path):
    doc, _ = v1_doc(interleave=True)
    report, pages = run(tmp_path, gltf_bytes(doc))
    assert faces(pages[0]) == v2_faces(tmp_path)
    assert "glTF normals, texture coordinates, vertex colors and other vertex attributes are not applied" in (
        report["warnings"])


def test_glb_version_1_takes_the_binary_buffer_from_its_body(tmp_path):
    doc, data = v1_doc(uri=False)
    doc["buffers"] = {"binary_glTF": {"byteLength": len(data), "type": "arraybuffer", "uri": "data:,"},
                      "another": {"byteLength": 0, "uri": data_uri(b"")}}
    for view in doc["bufferViews"].values():
        view["buffer"] = "binary_glTF"
    doc["extensionsUsed"] = ["KHR_binary_glTF"]
    _, pages = run(tmp_path, glb_v1(doc, data), name="asset.glb")
    assert faces(pages[0]) == v2_faces(tmp_path)


def test_a_node_naming_two_meshes_draws_both_under_its_transform(tmp_path):
    doc, _ = v1_doc()
    doc["meshes"]["copy"] = doc["meshes"]["body"]
    doc["nodes"] = {"root": {"meshes": ["body", "copy"], "translation": [2, 0, 0], "children": ["leaf"]},
                    "leaf": {"meshes": ["body"], "scale": [1, 3, 1]}}
    _, pages = run(tmp_path, gltf_bytes(doc))
    expected = v2_faces(tmp_path, meshes=2, nodes=[
        {"mesh": 0, "translation": [2, 0, 0], "children": [1, 2]}, {"mesh": 0, "scale": [1, 3, 1]}, {"mesh": 1}])
    assert sorted(faces(pages[0])) == sorted(expected)


def test_buffer_file_beside_the_asset_is_read_as_in_2_0(tmp_path):
    doc, data = v1_doc()
    (tmp_path / "mesh.bin").write_bytes(data)
    doc["buffers"]["data"]["uri"] = "mesh.bin"
    _, pages = convert(tmp_path, "asset.gltf", gltf_bytes(doc))
    assert faces(pages[0]) == v2_faces(tmp_path)


def with_change(change):
    doc, _ = v1_doc()
    change(doc)
    return gltf_bytes(doc)


@pytest.mark.parametrize("data,name,message", [
    (with_change(lambda d: d["meshes"]["body"]["primitives"][0]["attributes"].update(POSITION="absent")), "a.gltf",
     "invalid input: glTF mesh 0 primitive 0: invalid input: glTF POSITION accessor 18446744073709551615 is missing"),
    (with_change(lambda d: d["bufferViews"]["vertices"].update(buffer="absent")), "a.gltf",
     "invalid input: glTF mesh 0 primitive 0: invalid input: glTF POSITION buffer index is invalid"),
    (with_change(lambda d: d["accessors"]["position"].update(bufferView="absent")), "a.gltf",
     "invalid input: glTF mesh 0 primitive 0: invalid input: glTF POSITION bufferView index is invalid"),
    (with_change(lambda d: d["nodes"]["root"].update(meshes=["absent"])), "a.gltf",
     "invalid input: glTF node references missing mesh 18446744073709551615"),
    (with_change(lambda d: d.update(scene="absent")), "a.gltf",
     "invalid input: glTF default scene index is outside the scenes array"),
    (with_change(lambda d: d["buffers"]["data"].update(uri="http://example.invalid/b.bin")), "a.gltf",
     "invalid input: glTF buffer URI 'http://example.invalid/b.bin' is external or escapes the asset directory"),
    (with_change(lambda d: d["buffers"]["data"].update(uri="../b.bin")), "a.gltf",
     "invalid input: glTF buffer URI '../b.bin' is external or escapes the asset directory"),
    # glTF 1.0 keys its lists by id: an array under a 1.0 mark is said to be one.
    (with_change(lambda d: d.update(scenes=[{"nodes": ["root"]}], scene=0)), "a.gltf",
     "invalid input: glTF 1.0 keeps its scenes in an object keyed by id, but this asset marked 1.0 has them in an "
     "array"),
    (with_change(lambda d: d.update(nodes=[{"meshes": ["body"]}])), "a.gltf",
     "invalid input: glTF 1.0 keeps its nodes in an object keyed by id, but this asset marked 1.0 has them in an array"),
    (b"glTF" + struct.pack("<II", 1, 16) + b"\0" * 4, "a.glb", "invalid input: invalid GLB header"),
    (b"glTF" + struct.pack("<IIII", 1, 22, 2, 1) + b"{}", "a.glb", "unsupported input: GLB version 1 content must be JSON"),
    (b"glTF" + struct.pack("<IIII", 1, 22, 3, 0) + b"{}", "a.glb", "invalid input: invalid GLB chunk bounds or alignment"),
    (b"glTF" + struct.pack("<IIII", 1, 99, 2, 0) + b"{}", "a.glb", "invalid input: GLB declares 99 bytes but contains 22"),
])
def test_faults_are_named_as_for_2_0(tmp_path, data, name, message):
    assert error_of(tmp_path, data, name) == message
