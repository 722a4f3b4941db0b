"""Simulation mesh files built in the tests: one mesh (points, cells with their VTK types,
point and cell scalars) written as legacy VTK text and binary (classic and offsets layout),
as VTK XML with ASCII, inline Base64, appended Base64 (one run per array, as VTK writes
it), raw and raw+zlib arrays, and as Gmsh MSH 2.2 text with data views."""

import base64
import struct
import zlib

VTK_TO_GMSH = {3: 1, 5: 2, 9: 3, 10: 4, 12: 5, 13: 6, 14: 7, 1: 15}


class Mesh:
    def __init__(self, points, cells, point_scalars=None, cell_scalars=None, title="mesh"):
        self.points = points  # [(x, y, z)]
        self.cells = cells  # [(vtk type, [ids])]
        self.point_scalars = point_scalars
        self.cell_scalars = cell_scalars
        self.title = title


def square_mesh():
    """Two triangles and a quad over five points, with a signed point field."""
    return Mesh(
        [(0, 0, 0), (1, 0, 0), (0, 1, 0), (1, 1, 0), (2, 0.5, 0)],
        [(5, [0, 1, 2]), (9, [1, 4, 3, 2]), (5, [2, 3, 0])],
        point_scalars=[-2, 0, 1, 2, 0.5],
    )


def fmt(v):
    return repr(float(v)) if isinstance(v, float) else str(v)


# ---------------------------------------------------------------- legacy VTK


def legacy_text(mesh, layout="classic", extra="", field=False):
    out = ["# vtk DataFile Version 5.1" if layout == "offsets" else "# vtk DataFile Version 3.0", mesh.title,
           "ASCII", "DATASET UNSTRUCTURED_GRID"]
    if field:
        out += ["FIELD FieldData 1", "TimeValue 1 1 double", "1.5"]
    out.append(f"POINTS {len(mesh.points)} double")
    out += [" ".join(fmt(c) for c in p) for p in mesh.points]
    if layout == "offsets":
        offsets = [0]
        for _, ids in mesh.cells:
            offsets.append(offsets[-1] + len(ids))
        out.append(f"CELLS {len(offsets)} {offsets[-1]}")
        out.append("OFFSETS vtktypeint64")
        out.append(" ".join(map(str, offsets)))
        out.append("CONNECTIVITY vtktypeint64")
        out.append(" ".join(str(i) for _, ids in mesh.cells for i in ids))
    else:
        size = sum(len(ids) + 1 for _, ids in mesh.cells)
        out.append(f"CELLS {len(mesh.cells)} {size}")
        out += [" ".join(map(str, [len(ids)] + ids)) for _, ids in mesh.cells]
    out.append(f"CELL_TYPES {len(mesh.cells)}")
    out += [str(t) for t, _ in mesh.cells]
    if mesh.cell_scalars is not None:
        out += [f"CELL_DATA {len(mesh.cells)}", "SCALARS c double", "LOOKUP_TABLE default",
                " ".join(map(fmt, mesh.cell_scalars))]
    if mesh.point_scalars is not None:
        out += [f"POINT_DATA {len(mesh.points)}", "SCALARS p double 1", "LOOKUP_TABLE default",
                " ".join(map(fmt, mesh.point_scalars))]
        if layout == "offsets":
            out += ["METADATA", "INFORMATION 1", "NAME L2_NORM_RANGE LOCATION vtkDataArray", "DATA 2 0 2", ""]
    return ("\n".join(out) + "\n" + extra).encode()


def legacy_binary(mesh, layout="classic"):
    b = bytearray()

    def line(s):
        b.extend(s.encode() + b"\n")

    line("# vtk DataFile Version 5.1" if layout == "offsets" else "# vtk DataFile Version 3.0")
    line(mesh.title)
    line("BINARY")
    line("DATASET UNSTRUCTURED_GRID")
    line(f"POINTS {len(mesh.points)} double")
    b.extend(struct.pack(f">{3 * len(mesh.points)}d", *[c for p in mesh.points for c in p]))
    line("")
    if layout == "offsets":
        offsets = [0]
        for _, ids in mesh.cells:
            offsets.append(offsets[-1] + len(ids))
        conn = [i for _, ids in mesh.cells for i in ids]
        line(f"CELLS {len(offsets)} {len(conn)}")
        line("OFFSETS vtktypeint64")
        b.extend(struct.pack(f">{len(offsets)}q", *offsets))
        line("")
        line("CONNECTIVITY vtktypeint64")
        b.extend(struct.pack(f">{len(conn)}q", *conn))
        line("")
    else:
        flat = [v for _, ids in mesh.cells for v in [len(ids)] + ids]
        line(f"CELLS {len(mesh.cells)} {len(flat)}")
        b.extend(struct.pack(f">{len(flat)}i", *flat))
        line("")
    line(f"CELL_TYPES {len(mesh.cells)}")
    b.extend(struct.pack(f">{len(mesh.cells)}i", *[t for t, _ in mesh.cells]))
    line("")
    if mesh.cell_scalars is not None:
        line(f"CELL_DATA {len(mesh.cells)}")
        line("SCALARS c double")
        line("LOOKUP_TABLE default")
        b.extend(struct.pack(f">{len(mesh.cells)}d", *mesh.cell_scalars))
        line("")
    if mesh.point_scalars is not None:
        line(f"POINT_DATA {len(mesh.points)}")
        line("SCALARS p double 1")
        line("LOOKUP_TABLE default")
        b.extend(struct.pack(f">{len(mesh.points)}d", *mesh.point_scalars))
        line("")
        if layout == "offsets":
            line("METADATA")
            line("INFORMATION 0")
            line("")
    return bytes(b)


# ---------------------------------------------------------------- VTK XML


def _arrays(mesh):
    """(container, name, type, components, values) of the mesh's arrays."""
    conn = [i for _, ids in mesh.cells for i in ids]
    offsets = []
    for _, ids in mesh.cells:
        offsets.append((offsets[-1] if offsets else 0) + len(ids))
    arrays = []
    if mesh.point_scalars is not None:
        arrays.append(("PointData", "p", "Float64", 1, list(mesh.point_scalars)))
    if mesh.cell_scalars is not None:
        arrays.append(("CellData", "c", "Float64", 1, list(mesh.cell_scalars)))
    arrays.append(("Points", "Points", "Float64", 3, [c for p in mesh.points for c in p]))
    arrays.append(("Cells", "connectivity", "Int64", 1, conn))
    arrays.append(("Cells", "offsets", "Int64", 1, offsets))
    arrays.append(("Cells", "types", "UInt8", 1, [t for t, _ in mesh.cells]))
    return arrays


CODES = {"Float64": "d", "Float32": "f", "Int64": "q", "Int32": "i", "UInt8": "B", "UInt32": "I"}


def _pack(type_name, values):
    return struct.pack(f"<{len(values)}{CODES[type_name]}", *values)


def _block(data, compress, wide=False):
    w = "Q" if wide else "I"
    if not compress:
        return struct.pack("<" + w, len(data)), data
    blocks = [data[i:i + 32768] for i in range(0, len(data), 32768)] or [b""]
    packed = [zlib.compress(bl) for bl in blocks]
    last = len(blocks[-1]) if len(blocks[-1]) != 32768 else 0
    header = struct.pack(f"<{3 + len(packed)}{w}", len(blocks), 32768, last, *[len(p) for p in packed])
    return header, b"".join(packed)


def vtu(mesh, mode="ascii", compress=False, wide=False, time_value=False):
    """mode: ascii, binary (inline Base64, header and data as separate runs), appended
    (Base64, one run per array), raw (raw appended bytes)."""
    attrs = 'type="UnstructuredGrid" version="1.0" byte_order="LittleEndian"'
    attrs += ' header_type="UInt64"' if wide else ' header_type="UInt32"'
    if compress:
        attrs += ' compressor="vtkZLibDataCompressor"'
    out = [f'<?xml version="1.0"?>', f"<VTKFile {attrs}>", "<UnstructuredGrid>"]
    appended = bytearray() if mode == "raw" else ""
    chunks = []

    def array_tag(type_name, name, comps, values, extra=""):
        nonlocal appended
        head = f'<DataArray type="{type_name}" Name="{name}" NumberOfComponents="{comps}"'
        if mode == "ascii":
            return head + f' format="ascii"{extra}>' + " ".join(map(fmt, values)) + "</DataArray>"
        header, data = _block(_pack(type_name, values), compress, wide)
        if mode == "binary":
            text = base64.b64encode(header).decode() + base64.b64encode(data).decode()
            return head + f' format="binary"{extra}>{text}</DataArray>'
        offset = len(appended)
        if mode == "raw":
            appended += header + data
        else:
            appended += base64.b64encode(header).decode() + base64.b64encode(data).decode()
        return head + f' format="appended" offset="{offset}"{extra}/>'

    if time_value:
        out += ["<FieldData>", array_tag("Float64", "TimeValue", 1, [1.5], ' NumberOfTuples="1"'), "</FieldData>"]
    out.append(f'<Piece NumberOfPoints="{len(mesh.points)}" NumberOfCells="{len(mesh.cells)}">')
    by_container = {}
    for container, name, type_name, comps, values in _arrays(mesh):
        by_container.setdefault(container, []).append(array_tag(type_name, name, comps, values))
    for container in ("PointData", "CellData", "Points", "Cells"):
        if container in by_container:
            scalars = ' Scalars="p"' if container == "PointData" else ""
            out += [f"<{container}{scalars}>"] + by_container[container] + [f"</{container}>"]
    out += ["</Piece>", "</UnstructuredGrid>"]
    text = "\n".join(out)
    if mode == "raw":
        return (text + '\n<AppendedData encoding="raw">\n_').encode() + bytes(appended) + b"\n</AppendedData>\n</VTKFile>\n"
    if mode == "appended":
        text += f'\n<AppendedData encoding="base64">\n_{appended}\n</AppendedData>'
    return (text + "\n</VTKFile>\n").encode()


# ---------------------------------------------------------------- Gmsh


def gmsh22(mesh, views=()):
    """MSH 2.2 text; views: (kind, name, components, {tag: values})."""
    out = ["$MeshFormat", "2.2 0 8", "$EndMeshFormat", "$Nodes", str(len(mesh.points))]
    out += [f"{i + 1} " + " ".join(fmt(c) for c in p) for i, p in enumerate(mesh.points)]
    out += ["$EndNodes", "$Elements", str(len(mesh.cells))]
    for n, (t, ids) in enumerate(mesh.cells):
        out.append(" ".join(map(str, [n + 1, VTK_TO_GMSH[t], 2, 0, 1] + [i + 1 for i in ids])))
    out.append("$EndElements")
    for kind, name, comps, records in views:
        out += [f"${kind}", "1", f'"{name}"', "1", "0.0", "3", "0", str(comps), str(len(records))]
        out += [" ".join(map(fmt, [tag] + list(vals))) for tag, vals in records.items()]
        out.append(f"$End{kind}")
    return ("\n".join(out) + "\n").encode()


def gmsh22_of(mesh):
    """The mesh with its point field as the first node view."""
    views = []
    if mesh.point_scalars is not None:
        views.append(("NodeData", "p", 1, {i + 1: [v] for i, v in enumerate(mesh.point_scalars)}))
    if mesh.cell_scalars is not None:
        views.append(("ElementData", "c", 1, {i + 1: [v] for i, v in enumerate(mesh.cell_scalars)}))
    return gmsh22(mesh, views)


def _runs(mesh):
    """Consecutive cells of one Gmsh type as (type, [(element tag, [node tags])]) blocks."""
    blocks = []
    for n, (t, ids) in enumerate(mesh.cells):
        gt = VTK_TO_GMSH[t]
        if not blocks or blocks[-1][0] != gt:
            blocks.append((gt, []))
        blocks[-1][1].append((n + 1, [i + 1 for i in ids]))
    return blocks


def _mesh_views(mesh):
    views = []
    if mesh.point_scalars is not None:
        views.append(("NodeData", "p", 1, {i + 1: [v] for i, v in enumerate(mesh.point_scalars)}))
    if mesh.cell_scalars is not None:
        views.append(("ElementData", "c", 1, {i + 1: [v] for i, v in enumerate(mesh.cell_scalars)}))
    return views


def gmsh4_text(mesh, version="4.1", views=None):
    """MSH 4.0 or 4.1 text with one surface entity; views as for gmsh22 (default: the
    mesh's fields)."""
    views = _mesh_views(mesh) if views is None else views
    n, blocks = len(mesh.points), _runs(mesh)
    count = len(mesh.cells)
    out = ["$MeshFormat", f"{version} 0 8", "$EndMeshFormat", "$Entities", "0 0 1 0"]
    if version == "4.1":
        out += ["1 0 0 0 2 1 0 0 0", "$EndEntities", "$Nodes", f"1 {n} 1 {n}", f"2 1 0 {n}"]
        out += [str(i + 1) for i in range(n)]
        out += [" ".join(fmt(c) for c in p) for p in mesh.points]
        out += ["$EndNodes", "$Elements", f"{len(blocks)} {count} 1 {count}"]
        head = lambda gt, size: f"2 1 {gt} {size}"
    else:
        out += ["1 0 0 0 2 1 0 0 0", "$EndEntities", "$Nodes", f"1 {n}", f"1 2 0 {n}"]
        out += [f"{i + 1} " + " ".join(fmt(c) for c in p) for i, p in enumerate(mesh.points)]
        out += ["$EndNodes", "$Elements", f"{len(blocks)} {count}"]
        head = lambda gt, size: f"1 2 {gt} {size}"
    for gt, elements in blocks:
        out.append(head(gt, len(elements)))
        out += [" ".join(map(str, [tag] + nodes)) for tag, nodes in elements]
    out.append("$EndElements")
    for kind, name, comps, records in views:
        out += [f"${kind}", "1", f'"{name}"', "1", "0.0", "3", "0", str(comps), str(len(records))]
        out += [" ".join(map(fmt, [tag] + list(vals))) for tag, vals in records.items()]
        out.append(f"$End{kind}")
    return ("\n".join(out) + "\n").encode()


def gmsh_binary(mesh, version="4.1", views=None, big=False, size_t=8, sections=None):
    """Binary MSH 2.2, 4.0 or 4.1 as Gmsh writes it. `sections` replaces the section list
    (a list of byte strings after $EndMeshFormat) when a test needs another order."""
    views = _mesh_views(mesh) if views is None else views
    e = ">" if big else "<"
    st = "Q" if size_t == 8 else "I"
    n, blocks, count = len(mesh.points), _runs(mesh), len(mesh.cells)

    def pk(f, *v):
        return struct.pack(e + f, *v)

    declared = size_t if version == "4.1" else 8
    head = f"$MeshFormat\n{version} 1 {declared}\n".encode() + pk("i", 1) + b"\n$EndMeshFormat\n"
    parts = {}
    if version == "2.2":
        nodes = b"".join(pk("i3d", i + 1, *p) for i, p in enumerate(mesh.points))
        parts["nodes"] = f"$Nodes\n{n}\n".encode() + nodes + b"\n$EndNodes\n"
        el = b""
        for gt, elements in blocks:
            el += pk("3i", gt, len(elements), 2)
            for tag, ids in elements:
                el += pk(f"{3 + len(ids)}i", tag, 0, 1, *ids)
        parts["elements"] = f"$Elements\n{count}\n".encode() + el + b"\n$EndElements\n"
    else:
        v41 = version == "4.1"
        ent = pk(f"4{st}", 0, 0, 1, 0) + pk("i6d", 1, 0, 0, 0, 2, 1, 0) + pk(f"2{st}", 0, 0)
        parts["entities"] = b"$Entities\n" + ent + b"\n$EndEntities\n"
        if v41:
            nodes = pk(f"4{st}", 1, n, 1, n) + pk(f"3i{st}", 2, 1, 0, n)
            nodes += pk(f"{n}{st}", *range(1, n + 1)) + b"".join(pk("3d", *p) for p in mesh.points)
        else:
            nodes = pk(f"2{st}", 1, n) + pk(f"3i{st}", 1, 2, 0, n)
            nodes += b"".join(pk("i3d", i + 1, *p) for i, p in enumerate(mesh.points))
        parts["nodes"] = b"$Nodes\n" + nodes + b"\n$EndNodes\n"
        el = pk(f"4{st}", len(blocks), count, 1, count) if v41 else pk(f"2{st}", len(blocks), count)
        for gt, elements in blocks:
            el += pk(f"3i{st}", 2, 1, gt, len(elements)) if v41 else pk(f"3i{st}", 1, 2, gt, len(elements))
            for tag, ids in elements:
                el += pk(f"{1 + len(ids)}{st if v41 else 'i'}", tag, *ids)
        parts["elements"] = b"$Elements\n" + el + b"\n$EndElements\n"
    data = b""
    for kind, name, comps, records in views:
        data += f'${kind}\n1\n"{name}"\n1\n0.0\n3\n0\n{comps}\n{len(records)}\n'.encode()
        data += b"".join(pk(f"i{comps}d", tag, *vals) for tag, vals in records.items())
        data += f"\n$End{kind}\n".encode()
    parts["data"] = data
    order = sections if sections is not None else ["entities", "nodes", "elements", "data"]
    return head + b"".join(parts.get(s, s if isinstance(s, bytes) else b"") for s in order)


def close_vtu(head_and_body, layout, appended):
    """The end of a one-piece VTK XML file after its piece's arrays: the piece and grid closed,
    then the appended data of the "raw" or (Base64) "appended" layout, if any."""
    text = (head_and_body + "</Piece>\n</UnstructuredGrid>\n").encode()
    if layout == "raw":
        return text + b'<AppendedData encoding="raw">\n_' + bytes(appended) + b"\n</AppendedData>\n</VTKFile>\n"
    if layout == "appended":
        text += b'<AppendedData encoding="base64">\n   _' + bytes(appended) + b"\n</AppendedData>\n"
    return text + b"</VTKFile>\n"
