"""Builders of the mesh tests: glTF assets (JSON with data URIs, GLB containers), binary STL
images, zipped AMF. Every builder returns bytes."""

import base64
import io
import json
import struct
import zipfile

TRIANGLE = [(0, 0, 0), (1, 0, 0), (0, 1, 0)]


def floats(points):
    return b"".join(struct.pack("<3f", *p) for p in points)


def data_uri(data, media="application/octet-stream"):
    return f"data:{media};base64," + base64.b64encode(data).decode()


def gltf_doc(points=TRIANGLE, indices=None, mode=None, index_type=5123, nodes=None, scenes=None, scene=0,
             extra_primitive=None, uri=True):
    """A one-mesh asset: positions in bufferView 0, indices (when given) in bufferView 1."""
    data = floats(points)
    views = [{"buffer": 0, "byteOffset": 0, "byteLength": len(data)}]
    accessors = [{"bufferView": 0, "componentType": 5126, "count": len(points), "type": "VEC3"}]
    primitive = {"attributes": {"POSITION": 0}}
    if indices is not None:
        size = {5121: 1, 5123: 2, 5125: 4}[index_type]
        fmt = {1: "B", 2: "H", 4: "I"}[size]
        packed = struct.pack(f"<{len(indices)}{fmt}", *indices)
        views.append({"buffer": 0, "byteOffset": len(data), "byteLength": len(packed)})
        accessors.append({"bufferView": 1, "componentType": index_type, "count": len(indices), "type": "SCALAR"})
        primitive["indices"] = 1
        data += packed
        data += b"\0" * (-len(data) % 4)
    if mode is not None:
        primitive["mode"] = mode
    if extra_primitive:
        primitive.update(extra_primitive)
    doc = {"asset": {"version": "2.0"},
           "meshes": [{"primitives": [primitive]}],
           "accessors": accessors, "bufferViews": views,
           "buffers": [{"byteLength": len(data), **({"uri": data_uri(data)} if uri else {})}]}
    doc["nodes"] = [{"mesh": 0}] if nodes is None else nodes
    if scenes is not False:
        doc["scenes"] = [{"nodes": [0]}] if scenes is None else scenes
        if scene is not None:
            doc["scene"] = scene
    return doc, data


def gltf_bytes(doc):
    return json.dumps(doc).encode()


def glb_bytes(doc, binary=None):
    text = json.dumps(doc).encode()
    text += b" " * (-len(text) % 4)
    body = struct.pack("<II", len(text), 0x4E4F534A) + text
    if binary is not None:
        binary += b"\0" * (-len(binary) % 4)
        body += struct.pack("<II", len(binary), 0x004E4942) + binary
    return b"glTF" + struct.pack("<II", 2, 12 + len(body)) + body


def binary_stl(triangles, header=b"binary"):
    out = header.ljust(80, b" ") + struct.pack("<I", len(triangles))
    for t in triangles:
        out += struct.pack("<3f", 0, 0, 0) + floats(t) + b"\0\0"
    return out


def ascii_stl(triangles, name="cube"):
    lines = [f"solid {name}"]
    for t in triangles:
        lines += ["  facet normal 0 0 0", "    outer loop"]
        lines += [f"      vertex {x} {y} {z}" for x, y, z in t]
        lines += ["    endloop", "  endfacet"]
    lines.append(f"endsolid {name}")
    return ("\n".join(lines) + "\n").encode()


CUBE_POINTS = [(0, 0, 0), (10, 0, 0), (10, 10, 0), (0, 10, 0), (0, 0, 10), (10, 0, 10), (10, 10, 10), (0, 10, 10)]
CUBE_QUADS = [(0, 3, 2, 1), (4, 5, 6, 7), (0, 1, 5, 4), (1, 2, 6, 5), (2, 3, 7, 6), (3, 0, 4, 7)]


def cube_triangles():
    out = []
    for a, b, c, d in CUBE_QUADS:
        out.append((CUBE_POINTS[a], CUBE_POINTS[b], CUBE_POINTS[c]))
        out.append((CUBE_POINTS[a], CUBE_POINTS[c], CUBE_POINTS[d]))
    return out


def amf_text(objects, unit=None, extra=""):
    """objects: list of (id or None, points, triangles)."""
    parts = ['<?xml version="1.0"?>', f'<amf{f" unit={chr(34)}{unit}{chr(34)}" if unit else ""}>', extra]
    for ident, points, triangles in objects:
        parts.append(f'<object{f" id={chr(34)}{ident}{chr(34)}" if ident is not None else ""}><mesh><vertices>')
        parts += [f"<vertex><coordinates><x>{x}</x><y>{y}</y><z>{z}</z></coordinates></vertex>" for x, y, z in points]
        parts.append("</vertices><volume>")
        parts += [f"<triangle><v1>{a}</v1><v2>{b}</v2><v3>{c}</v3></triangle>" for a, b, c in triangles]
        parts.append("</volume></mesh></object>")
    parts.append("</amf>")
    return "\n".join(parts).encode()


def zipped(name, data, compression=zipfile.ZIP_DEFLATED):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", compression) as archive:
        archive.writestr(name, data)
    return buffer.getvalue()
