"""The glTF reader end to end: buffers (data URIs, files beside the asset, the GLB binary
chunk) under their caps, accessors, primitives by mode, the scene walk and the page."""

import json
import os
import re
import struct

import pytest

from cad.cad_helpers import convert
from cad.mesh_builders import TRIANGLE, data_uri, floats, glb_bytes, gltf_bytes, gltf_doc


def role_groups(svg):
    """{semantic role: number of paths in that group}."""
    out = {}
    for m in re.finditer(r'<g id="[^"]*"[^>]*data-semantic-role="([^"]*)">(.*?)</g>', svg, re.S):
        out[m.group(1)] = m.group(2).count("<path")
    return out


CALLS = iter(range(10**9))


def run(tmp_path, doc, name="asset.gltf", **options):
    """Each call converts in a folder of its own beside the others."""
    folder = tmp_path / f"run{next(CALLS)}"
    folder.mkdir()
    return convert(folder, name, gltf_bytes(doc), **options)


def error_of(tmp_path, doc, name="asset.gltf", **options):
    with pytest.raises(ValueError) as caught:
        run(tmp_path, doc, name, **options)
    return str(caught.value)


def test_same_triangle_as_gltf_and_glb_gives_the_same_page(tmp_path):
    doc, data = gltf_doc(indices=[0, 1, 2])
    report, pages = run(tmp_path, doc)
    glb_doc = json.loads(json.dumps(doc))
    glb_doc["buffers"] = [{"byteLength": len(data)}]
    glb_report, glb_pages = convert(tmp_path, "asset.glb", glb_bytes(glb_doc, data))
    assert pages == glb_pages
    svg = pages[0]
    assert report["source_format"] == "gltf" and 'data-source-format="gltf"' in svg
    assert "<title>glTF 2.0 3D Model</title>" in svg
    assert "meters are scaled to millimeter preview units" in svg
    assert 'data-semantic-role="gltf:background"' in svg and role_groups(svg) == {"gltf:mesh": 1}
    assert "obj:" not in svg
    assert report["warnings"] == []


def test_buffer_file_beside_the_asset_is_read_and_query_is_cut(tmp_path):
    doc, data = gltf_doc()
    (tmp_path / "mesh.bin").write_bytes(data)
    doc["buffers"] = [{"byteLength": len(data), "uri": "mesh.bin?v=2#frag"}]
    _, pages = convert(tmp_path, "asset.gltf", gltf_bytes(doc))
    assert role_groups(pages[0]) == {"gltf:mesh": 1}


@pytest.mark.parametrize("uri", ["../outside.bin", "/etc/hostname", "sub/../../outside.bin", "file:outside.bin",
                                 "file:///etc/hostname", "http://example.invalid/x.bin", "link.bin",
                                 "../missing.bin"])
def test_buffer_uris_that_leave_the_asset_directory_are_refused(tmp_path, uri):
    asset_dir = tmp_path / "asset"
    asset_dir.mkdir()
    (asset_dir / "sub").mkdir()
    doc, data = gltf_doc()
    (tmp_path / "outside.bin").write_bytes(data)
    os.symlink(tmp_path / "outside.bin", asset_dir / "link.bin")
    doc["buffers"] = [{"byteLength": len(data), "uri": uri}]
    with pytest.raises(ValueError) as caught:
        convert(asset_dir, "asset.gltf", gltf_bytes(doc))
    assert str(caught.value) == f"invalid input: glTF buffer URI '{uri}' is external or escapes the asset directory"


@pytest.mark.parametrize("uri", ["BoxTextured0.bin", "sub/mesh.bin", "absent/mesh.bin", "mesh.bin?v=2", "a%20b.bin"])
def test_missing_buffer_files_are_named_as_missing(tmp_path, uri):
    # Plain references beside the asset where no file stands: the message says the file is
    # missing, not that it escapes.
    (tmp_path / "sub").mkdir()
    doc, data = gltf_doc()
    doc["buffers"] = [{"byteLength": len(data), "uri": uri}]
    with pytest.raises(ValueError) as caught:
        convert(tmp_path, "asset.gltf", gltf_bytes(doc))
    assert str(caught.value) == f"invalid input: glTF buffer file '{uri}' was not found next to the asset"


@pytest.mark.parametrize("uri,message", [
    ("data:", "invalid input: invalid glTF data URI"),
    ("data", "invalid input: glTF buffer file 'data' was not found next to the asset"),
    ("data:application/octet-stream;base64", "invalid input: invalid glTF data URI"),
    ("data:text/plain;base64,AAAA", "unsupported input: glTF buffer data URIs must use base64 "
                                    "application/octet-stream or application/gltf-buffer"),
    ("data:application/octet-stream,AAAA", "unsupported input: glTF buffer data URIs must use base64 "
                                           "application/octet-stream or application/gltf-buffer"),
    ("data:application/octet-stream;base64,AA A", "invalid input: invalid glTF base64 buffer: "),
    ("data:application/octet-stream;base64,AAAA", "invalid input: glTF buffer 0 declares 36 bytes but contains 3"),
])
def test_data_uri_faults(tmp_path, uri, message):
    doc, _ = gltf_doc()
    doc["buffers"][0]["uri"] = uri
    assert error_of(tmp_path, doc).startswith(message)


def test_data_uri_media_types_and_parameters_are_accepted(tmp_path):
    doc, data = gltf_doc()
    for media in ("application/gltf-buffer", "application/octet-stream;name=x"):
        doc["buffers"][0]["uri"] = data_uri(data, media)
        _, pages = run(tmp_path, doc)
        assert role_groups(pages[0]) == {"gltf:mesh": 1}


def test_buffer_caps_are_checked_before_the_data(tmp_path):
    doc, data = gltf_doc()
    doc["buffers"] = [{"byteLength": 1001, "uri": "never-read.bin"}]
    assert error_of(tmp_path, doc, max_zip_entry_bytes=1000) == (
        "safety limit exceeded: glTF buffer 0 exceeds the per-buffer limit of 1000 bytes")
    doc["buffers"] = [{"byteLength": 999, "uri": data_uri(b"\0" * 2000)}]
    assert error_of(tmp_path, doc, max_zip_entry_bytes=1000) == (
        "safety limit exceeded: glTF buffer data URI exceeds the decoded buffer limit")
    doc["buffers"] = [{"byteLength": 10, "uri": data_uri(b"\0" * 10)}] * 65
    assert error_of(tmp_path, doc) == "safety limit exceeded: glTF has more than 64 buffers"


def test_glb_binary_chunk_rules(tmp_path):
    doc, data = gltf_doc()
    doc["buffers"] = [{"byteLength": len(data)}]
    # The chunk is padded to four bytes; byteLength cuts it.
    _, pages = convert(tmp_path, "a.glb", glb_bytes(doc, data + b"\0\0"))
    assert role_groups(pages[0]) == {"gltf:mesh": 1}
    with pytest.raises(ValueError, match="glTF buffer 0 declares 36 bytes but contains 32"):
        convert(tmp_path, "b.glb", glb_bytes(doc, data[:32]))
    doc["buffers"] = [{"byteLength": len(data)}, {"byteLength": 4}]
    with pytest.raises(ValueError, match="glTF buffer 1 has no URI and cannot use the single GLB BIN chunk"):
        convert(tmp_path, "c.glb", glb_bytes(doc, data))
    doc["buffers"] = [{"byteLength": len(data)}]
    assert error_of(tmp_path, doc) == "invalid input: glTF buffer without a URI requires the GLB BIN chunk"


@pytest.mark.parametrize("change,message", [
    (lambda d: d["bufferViews"][0].update(byteStride=6),
     "invalid input: glTF bufferView.byteStride must be a multiple of four from 4 to 252"),
    (lambda d: d["bufferViews"][0].update(byteStride=256),
     "invalid input: glTF bufferView.byteStride must be a multiple of four from 4 to 252"),
    (lambda d: d["bufferViews"][0].update(byteLength=2.0),
     "invalid input: glTF bufferView.byteLength must be a nonnegative integer"),
    (lambda d: d["accessors"].append({"componentType": 5126, "count": 1, "type": "vec3"}),
     "unsupported input: unsupported glTF accessor type 'vec3'"),
    (lambda d: d["accessors"][0].pop("componentType"), "invalid input: glTF accessor.componentType is missing"),
    (lambda d: d["accessors"][0].update(count=-1), "invalid input: glTF accessor.count must be a nonnegative integer"),
    (lambda d: d["accessors"][0].update(count=4),
     "invalid input: glTF mesh 0 primitive 0: invalid input: glTF POSITION accessor exceeds its bufferView"),
    (lambda d: d["accessors"][0].update(byteOffset=2**64 - 4),
     "safety limit exceeded: glTF mesh 0 primitive 0: glTF POSITION accessor offset overflowed"),
    (lambda d: d["meshes"][0]["primitives"][0]["attributes"].update(POSITION=5),
     "invalid input: glTF mesh 0 primitive 0: invalid input: glTF POSITION accessor 5 is missing"),
    (lambda d: d.pop("meshes"), "unsupported input: glTF asset has no mesh array"),
    (lambda d: d["meshes"].append({}), "invalid input: glTF mesh 1 has no primitives array"),
    (lambda d: d["meshes"][0]["primitives"][0].update(mode=1.5),
     "invalid input: glTF primitive.mode must be a nonnegative integer"),
    (lambda d: d["meshes"][0]["primitives"][0].update(mode=1),
     "invalid input: glTF LINES index count is not divisible by two"),
    (lambda d: d["meshes"][0]["primitives"][0].update(mode=9),
     "unsupported input: glTF asset contains no supported triangle or line geometry in its active scene"),
    (lambda d: d["meshes"][0]["primitives"][0].update(indices="0"),
     "invalid input: glTF primitive.indices must be a nonnegative integer"),
])
def test_data_layer_and_primitive_errors(tmp_path, change, message):
    doc, _ = gltf_doc()
    change(doc)
    assert error_of(tmp_path, doc) == message


def test_invalid_coordinates_and_out_of_range_indices(tmp_path):
    doc, _ = gltf_doc(points=[(0, 0, 0), (1, 0, 0), (float("inf"), 1, 0)])
    assert error_of(tmp_path, doc) == (
        "invalid input: glTF mesh 0 primitive 0: invalid input: "
        "glTF POSITION accessor contains an invalid coordinate at element 2")
    doc, _ = gltf_doc(indices=[0, 1, 3])
    assert error_of(tmp_path, doc) == "invalid input: glTF mesh 0 primitive 0 has an out-of-range index"


@pytest.mark.parametrize("mode,indices,faces,lines", [
    (4, [0, 1, 2, 0, 0, 1], 2, 0),     # a degenerate triangle is kept in TRIANGLES
    (5, [0, 1, 2, 3], 2, 0),           # strip: (0 1 2) and (2 1 3)
    (5, [0, 0, 1, 2], 1, 0),           # strip: only (1 0 2)
    (6, [0, 1, 2, 3], 2, 0),           # fan
    (1, [0, 1, 2, 3], 0, 2),
    (2, [0, 1, 2], 0, 3),              # loop closes
    (3, [0, 1, 2], 0, 2),
])
def test_primitive_modes(tmp_path, mode, indices, faces, lines):
    points = [(0, 0, 0), (1, 0, 0), (0, 1, 0), (1, 1, 0.5)]
    doc, _ = gltf_doc(points=points, indices=indices, mode=mode)
    report, pages = run(tmp_path, doc)
    groups = role_groups(pages[0])
    # The renderer drops faces with no area from the page; count what it could draw.
    assert groups.get("gltf:mesh", 0) <= faces and (groups.get("gltf:mesh", 0) > 0) == (faces > 0)
    assert groups.get("gltf:wireframe", 0) == lines


def dots(svg):
    """The page points of the round dots of point primitives."""
    out = []
    for d in re.findall(r'<path id="" d="M ([\d.]+ [\d.]+) L \1"[^>]*stroke-width="5"', svg):
        out.append(tuple(float(v) for v in d.split()))
    return out


def corners(svg):
    face = re.search(r'<g id="obj-mesh".*?</g>', svg, re.S).group(0)
    values = [float(v) for d in re.findall(r' d="([^"]*)"', face) for v in re.findall(r"[\d.]+", d)]
    return set(zip(values[0::2], values[1::2]))


def test_points_are_drawn_as_dots_on_their_vertices(tmp_path):
    points = [(0, 0, 0), (1, 0, 0), (0, 1, 0), (1, 1, 0.5)]
    doc, _ = gltf_doc(points=points, mode=0)
    report, pages = run(tmp_path, doc)
    assert len(dots(pages[0])) == 4 and "gltf:mesh" in role_groups(pages[0])
    assert report["warnings"] == []
    # Indexed points beside a triangle over the same positions: the dots sit on its corners.
    doc, _ = gltf_doc(points=points[:3], indices=[0, 1, 2])
    doc["meshes"][0]["primitives"].append({"attributes": {"POSITION": 0}, "indices": 1, "mode": 0})
    _, pages = run(tmp_path, doc)
    assert set(dots(pages[0])) == corners(pages[0]) and len(dots(pages[0])) == 3


def test_points_are_held_to_a_budget(tmp_path):
    many = [(i % 1000, i // 1000, 0) for i in range(200001)]
    doc, _ = gltf_doc(points=many, mode=0)
    assert error_of(tmp_path, doc) == "safety limit exceeded: glTF mesh geometry exceeds configured limits"
    # 120,000 points placed twice by the scene are 240,000 dots.
    doc, _ = gltf_doc(points=many[:120000], mode=0, nodes=[{"children": [1, 1]}, {"mesh": 0}])
    assert error_of(tmp_path, doc) == "safety limit exceeded: glTF scene exceeds 200000 points"


def test_strip_and_fan_triangles_are_the_expected_ones(tmp_path):
    points = [(0, 0, 0), (1, 0, 0), (0, 1, 0), (1, 1, 1)]
    strip, _ = gltf_doc(points=points, indices=[0, 1, 2, 3], mode=5)
    listed, _ = gltf_doc(points=points, indices=[0, 1, 2, 2, 1, 3], mode=4)
    assert run(tmp_path, strip)[1] == run(tmp_path, listed)[1]
    fan, _ = gltf_doc(points=points, indices=[0, 1, 2, 3], mode=6)
    listed, _ = gltf_doc(points=points, indices=[0, 1, 2, 0, 2, 3], mode=4)
    assert run(tmp_path, fan)[1] == run(tmp_path, listed)[1]


@pytest.mark.parametrize("index_type", [5121, 5123, 5125])
def test_index_component_types(tmp_path, index_type):
    doc, _ = gltf_doc(indices=[0, 1, 2], index_type=index_type)
    _, pages = run(tmp_path, doc)
    assert role_groups(pages[0]) == {"gltf:mesh": 1}


def test_skipped_primitives_and_notices(tmp_path):
    doc, data = gltf_doc()
    primitive = doc["meshes"][0]["primitives"][0]
    primitive["attributes"]["NORMAL"] = 0
    primitive["targets"] = []
    doc["accessors"].append({"bufferView": 0, "componentType": 5123, "count": 3, "type": "VEC3", "normalized": True})
    doc["accessors"].append({"componentType": 5126, "count": 3, "type": "VEC3"})
    doc["meshes"][0]["primitives"] += [{"attributes": {"POSITION": 1}}, {"attributes": {"POSITION": 2}},
                                       {"attributes": {}}, {"attributes": {"POSITION": 0}, "mode": 9}]
    doc["materials"] = [{}]
    report, _ = run(tmp_path, doc)
    assert report["warnings"] == [
        "glTF materials, textures, vertex colors and alpha modes are not applied; geometry uses neutral mesh shading",
        "glTF morph targets are not applied",
        "glTF normals, texture coordinates, vertex colors and other vertex attributes are not applied",
        "glTF primitive skipped: glTF POSITION accessors must be non-normalized FLOAT VEC3 values",
        "glTF primitive skipped: glTF POSITION accessor without a bufferView is unsupported",
        "glTF primitives without POSITION are skipped",
        "glTF primitive with an unknown mode was skipped",
    ]


def rotate(q, p):
    """p rotated by the unit quaternion q = (x, y, z, w)."""
    x, y, z, w = q
    px, py, pz = p
    # t = 2 (q.xyz × p); p' = p + w t + q.xyz × t
    tx, ty, tz = 2 * (y * pz - z * py), 2 * (z * px - x * pz), 2 * (x * py - y * px)
    return (px + w * tx + (y * tz - z * ty), py + w * ty + (z * tx - x * tz), pz + w * tz + (x * ty - y * tx))


def geometry(svg):
    return re.findall(r'<path id="" d="([^"]*)"[^>]*fill="([^"]*)"', svg)


def test_node_transform_and_axes_match_the_same_mesh_written_as_obj(tmp_path):
    # A tetrahedron under translation, rotation (90 degrees about glTF Y) and scale: the page
    # equals the OBJ page of the points moved the same way, in millimetres (both Y-up).
    points = [(0, 0, 0), (1, 0, 0), (0, 1, 0), (0, 0, 1)]
    triangles = [0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3]
    half = 0.5 ** 0.5
    node = {"mesh": 0, "translation": [1, 2, 3], "rotation": [0, half, 0, half], "scale": [2, 1, 1]}
    doc, _ = gltf_doc(points=points, indices=triangles, nodes=[node])
    _, pages = run(tmp_path, doc)
    obj = []
    for p in points:
        x, y, z = rotate((0, half, 0, half), (2 * p[0], p[1], p[2]))
        x, y, z = x + 1, y + 2, z + 3
        obj.append(f"v {1000 * x:.9f} {1000 * y:.9f} {1000 * z:.9f}")
    obj += [f"f {triangles[i] + 1} {triangles[i + 1] + 1} {triangles[i + 2] + 1}" for i in range(0, 12, 3)]
    (tmp_path / "o").mkdir()
    _, obj_pages = convert(tmp_path / "o", "same.obj", ("\n".join(obj) + "\n").encode())
    assert len(geometry(pages[0])) == 4 and geometry(pages[0]) == geometry(obj_pages[0])


def test_two_parents_instance_a_child_twice_and_scene_notices(tmp_path):
    doc, _ = gltf_doc(nodes=[{"children": [2], "translation": [5, 0, 0]}, {"children": [2]}, {"mesh": 0}],
                      scenes=[{"nodes": [0, 1]}, {"nodes": []}], scene=None)
    report, pages = run(tmp_path, doc)
    assert role_groups(pages[0]) == {"gltf:mesh": 2}
    assert report["warnings"] == ["glTF has no explicit default scene; the first scene was selected",
                                  "only the default glTF scene is rendered; other scenes are omitted"]


def test_nodes_without_scenes_use_the_unlisted_roots(tmp_path):
    doc, _ = gltf_doc(nodes=[{"children": [1]}, {"mesh": 0}], scenes=False)
    report, pages = run(tmp_path, doc)
    assert role_groups(pages[0]) == {"gltf:mesh": 1}
    assert report["warnings"] == ["glTF has no scenes array; root nodes are used as the preview scene"]
    doc, _ = gltf_doc(nodes=False, scenes=False)
    doc.pop("nodes")
    report, _ = run(tmp_path, doc, name="b.gltf")
    assert report["warnings"] == ["glTF has no node scene graph; meshes are instantiated once at identity"]


def chain(n):
    return [{"children": [i + 1]} if i + 1 < n else {"mesh": 0} for i in range(n)]


@pytest.mark.parametrize("nodes,scene,message", [
    (chain(130), 0, "safety limit exceeded: glTF node hierarchy exceeds depth 128"),
    ([{"children": [0], "mesh": 0}], 0, "invalid input: glTF node graph contains a cycle"),
    ([{"children": [7]}], 0, "invalid input: glTF node index 7 is invalid"),
    ([{"mesh": 5}], 0, "invalid input: glTF node references missing mesh 5"),
    ([{"mesh": 0, "matrix": [1] * 16, "scale": [1, 1, 1]}], 0,
     "invalid input: glTF node cannot define both matrix and TRS transforms"),
    ([{"mesh": 0, "matrix": [1] * 15}], 0, "invalid input: glTF node.matrix must contain 16 values"),
    ([{"mesh": 0, "matrix": [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0]}], 0,
     "invalid input: glTF node transform produced an invalid homogeneous coordinate"),
    ([{"mesh": 0, "rotation": [0, 0, 0, 0]}], 0, "invalid input: glTF node.rotation quaternion has zero length"),
    ([{"mesh": 0, "translation": [1, 2]}], 0, "invalid input: glTF node.translation must contain three values"),
    ([{"mesh": 0, "scale": [1, "2", 1]}], 0, "invalid input: glTF node.scale contains a non-number"),
    ([{"mesh": 0, "translation": [1e300, 0, 0]}], 0, "invalid input: glTF node.translation contains an invalid number"),
    ([{"mesh": 0, "scale": [1e10, 1e10, 1e10]}], 0,
     "safety limit exceeded: glTF preview coordinates exceed the supported range after meter scaling"),
    ([{"mesh": 0}], 1, "invalid input: glTF default scene index is outside the scenes array"),
])
def test_scene_walk_errors(tmp_path, nodes, scene, message):
    doc, _ = gltf_doc(nodes=nodes, scene=scene)
    assert error_of(tmp_path, doc) == message


def test_deepest_allowed_chain_and_plain_rotation(tmp_path):
    doc, _ = gltf_doc(nodes=chain(129))
    _, pages = run(tmp_path, doc)
    assert role_groups(pages[0]) == {"gltf:mesh": 1}
    doc, _ = gltf_doc(nodes=[{"mesh": 0, "rotation": [0, 0, 0, 2]}])
    assert run(tmp_path, doc)[1] == pages


def test_shared_mesh_counts_expanded_vertices(tmp_path):
    # 600000 positions drawn as 200000 triangles, used by two nodes: accepted by the mesh
    # reader, refused at the 1000001st expanded vertex.
    count = 600000
    data = struct.pack("<3f", 0, 0, 0) * count
    doc = {"asset": {"version": "2.0"}, "scenes": [{"nodes": [0, 1]}], "scene": 0,
           "nodes": [{"mesh": 0}, {"mesh": 0}],
           "meshes": [{"primitives": [{"attributes": {"POSITION": 0}}]}],
           "accessors": [{"bufferView": 0, "componentType": 5126, "count": count, "type": "VEC3"}],
           "bufferViews": [{"buffer": 0, "byteLength": len(data)}],
           "buffers": [{"byteLength": len(data)}]}
    with pytest.raises(ValueError) as caught:
        convert(tmp_path, "big.glb", glb_bytes(doc, data))
    assert str(caught.value) == "safety limit exceeded: glTF scene exceeds 1000000 expanded vertices"


@pytest.mark.lq_slow
def test_mesh_text_bound_refuses_a_scene_whose_obj_text_would_pass_it(tmp_path):
    # glTF was once drawn through OBJ text bounded at 256 MiB; the bound holds on the length
    # that text would have. Scaled by 1e-300, each coordinate's text is about 300 digits, so
    # 300,000 positions pass it.
    points = [(1 + i, 2, 3) for i in range(300000)]
    doc, _ = gltf_doc(points=points, nodes=[{"mesh": 0, "scale": [1e-300, 1e-300, 1e-300]}])
    assert error_of(tmp_path, doc).endswith("generated glTF mesh exceeds 268435456 bytes")
    # A tenth of them pass.
    doc, _ = gltf_doc(points=points[:30000], nodes=[{"mesh": 0, "scale": [1e-300, 1e-300, 1e-300]}])
    run(tmp_path, doc)


APPEARANCE = "glTF required extensions of materials, textures and lights are not applied; the geometry is drawn"


# Required extensions that change only how surfaces look leave the geometry to draw; one that
# changes the geometry (or is unknown) still refuses the asset, named alone.
@pytest.mark.parametrize("required,message", [
    (["KHR_technique_webgl"], None),
    (["KHR_materials_unlit", "KHR_texture_transform", "EXT_texture_webp", "KHR_lights_punctual"], None),
    (["KHR_materials_unlit", "KHR_draco_mesh_compression"],
     "unsupported input: glTF requires unsupported extensions: KHR_draco_mesh_compression"),
    (["KHR_mesh_quantization"], "unsupported input: glTF requires unsupported extensions: KHR_mesh_quantization"),
])
def test_required_extensions_of_appearance_only(tmp_path, required, message):
    doc, _ = gltf_doc(indices=[0, 1, 2])
    plain_report, plain = run(tmp_path, doc)
    doc["extensionsRequired"] = doc["extensionsUsed"] = required
    if message:
        assert error_of(tmp_path, doc) == message
        return
    report, pages = run(tmp_path, doc)
    assert APPEARANCE in report["warnings"] and APPEARANCE not in plain_report["warnings"]
    assert re.findall(r' d="[^"]*"', pages[0]) == re.findall(r' d="[^"]*"', plain[0])
