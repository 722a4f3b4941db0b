"""Builders of point-cloud inputs for the point tests: PLY headers and bodies in ASCII and
both binary byte orders."""

import struct

PLY_CODES = {"char": "b", "int8": "b", "uchar": "B", "uint8": "B", "short": "h", "int16": "h",
             "ushort": "H", "uint16": "H", "int": "i", "int32": "i", "uint": "I", "uint32": "I",
             "float": "f", "float32": "f", "double": "d", "float64": "d"}


def prop_line(p):
    return f"property list {p[1]} {p[2]} {p[3]}" if p[0] == "list" else f"property {p[0]} {p[1]}"


def ply(fmt, props, rows, faces=None, face_props=None, extra_header="", before=None):
    """A PLY file. `props` are (type, name) pairs of the vertex element, `rows` its values.
    `faces` are index lists; `face_props` are the face element's properties as (type, name)
    for scalars or ("list", count type, item type, name), with each face then a list of
    values in property order (lists as Python lists). `before` adds an element ahead of the
    vertices: (name, props, rows)."""
    head = ["ply", f"format {fmt} 1.0"]
    if extra_header:
        head.append(extra_header)
    if before:
        name, bprops, _ = before
        head.append(f"element {name} {len(before[2])}")
        head += [prop_line(p) for p in bprops]
    head.append(f"element vertex {len(rows)}")
    head += [f"property {t} {n}" for t, n in props]
    if faces is not None:
        if face_props is None:
            face_props = [("list", "uchar", "int", "vertex_indices")]
            faces = [[f] for f in faces]
        head.append(f"element face {len(faces)}")
        head += [prop_line(p) for p in face_props]
    head.append("end_header")
    out = [("\n".join(head) + "\n").encode()]
    order = "<" if fmt == "binary_little_endian" else ">"
    records = []
    if before:
        records.append((before[1], before[2]))
    records.append((props, rows))
    if faces is not None:
        records.append((face_props, faces))
    for fprops, frows in records:
        for row in frows:
            if fmt == "ascii":
                tokens = []
                for p, v in zip(fprops, row):
                    if p[0] == "list":
                        tokens += [str(len(v))] + [str(i) for i in v]
                    else:
                        tokens.append(repr(v) if isinstance(v, float) else str(v))
                out.append((" ".join(tokens) + "\n").encode())
            else:
                for p, v in zip(fprops, row):
                    if p[0] == "list":
                        out.append(struct.pack(order + PLY_CODES[p[1]], len(v)))
                        out += [struct.pack(order + PLY_CODES[p[2]], i) for i in v]
                    else:
                        out.append(struct.pack(order + PLY_CODES[p[0]], v))
    return b"".join(out)


XYZ = [("float", "x"), ("float", "y"), ("float", "z")]
XYZ_RGB = XYZ + [("uchar", "red"), ("uchar", "green"), ("uchar", "blue")]
