"""NetCDF classic (CDF-1) and 64-bit-offset (CDF-2) files written byte by byte, so that the
tests can state every header field, including the malformed ones."""

import struct

TYPES = {"byte": (1, "b"), "char": (2, "c"), "short": (3, "h"), "int": (4, "i"), "float": (5, "f"),
         "double": (6, "d")}
ABSENT = b"\0\0\0\0\0\0\0\0"


def pad(data):
    return data + b"\0" * (-len(data) % 4)


def name(text):
    raw = text if isinstance(text, bytes) else text.encode("utf-8")
    return struct.pack(">I", len(raw)) + pad(raw)


def values(type_name, items):
    tag, code = TYPES[type_name]
    if type_name == "char":
        raw = items if isinstance(items, bytes) else items.encode("utf-8")
        return raw
    return struct.pack(">" + code * len(items), *items)


def attributes(attrs):
    """attrs: [(name, type, values)] where values is a str/bytes for char, else a list."""
    if not attrs:
        return ABSENT
    out = struct.pack(">II", 12, len(attrs))
    for attr_name, type_name, items in attrs:
        raw = values(type_name, items)
        count = len(raw) if type_name == "char" else len(items)
        out += name(attr_name) + struct.pack(">II", TYPES[type_name][0], count) + pad(raw)
    return out


class Var:
    def __init__(self, var_name, type_name, dims, data=(), attrs=(), vsize=None, begin=None):
        self.name, self.type, self.dims, self.data, self.attrs = var_name, type_name, dims, data, list(attrs)
        self.vsize, self.begin = vsize, begin


def netcdf(dims=(), gattrs=(), variables=(), version=1, numrecs=None, records=None, tail=b""):
    """dims: [(name, length)] with length 0 for the unlimited one. Fixed variables' data follow
    the header in order; record variables' data (a list per record) are interleaved record by
    record. Begins and vsizes are computed unless given."""
    dims = list(dims)
    unlimited = next((i for i, (_, n) in enumerate(dims) if n == 0), None)
    size = {k: struct.calcsize(">" + c) for k, (_, c) in TYPES.items()}
    size["char"] = 1

    def is_record(v):
        return unlimited is not None and v.dims and v.dims[0] == unlimited

    def per_record_bytes(v):
        n = 1
        for d in (v.dims[1:] if is_record(v) else v.dims):
            n *= dims[d][1]
        return n * size[v.type]

    def header(begins):
        out = b"CDF" + bytes([version])
        nrec = numrecs if numrecs is not None else (records or 0)
        out += struct.pack(">I", nrec)
        if dims:
            out += struct.pack(">II", 10, len(dims))
            for dim_name, length in dims:
                out += name(dim_name) + struct.pack(">I", length)
        else:
            out += ABSENT
        out += attributes(list(gattrs))
        if variables:
            out += struct.pack(">II", 11, len(variables))
            for v, begin in zip(variables, begins):
                out += name(v.name) + struct.pack(">I", len(v.dims))
                out += b"".join(struct.pack(">I", d) for d in v.dims)
                out += attributes(v.attrs)
                vsize = v.vsize if v.vsize is not None else (-per_record_bytes(v) % 4) + per_record_bytes(v)
                out += struct.pack(">II", TYPES[v.type][0], vsize)
                out += struct.pack(">Q" if version == 2 else ">I", begin)
        else:
            out += ABSENT
        return out

    variables = list(variables)
    length = len(header([0] * len(variables)))
    begins, body, offset = [], b"", length
    fixed = [v for v in variables if not is_record(v)]
    recs = [v for v in variables if is_record(v)]
    chunks = {}
    for v in fixed:
        chunks[id(v)] = offset
        raw = pad(values(v.type, v.data))
        body += raw
        offset += len(raw)
    record_start = offset
    sole_small = len(recs) == 1 and recs[0].type in ("byte", "char", "short")
    within = 0
    for v in recs:
        chunks[id(v)] = record_start + within
        within += per_record_bytes(v) if sole_small else pad(b"\0" * per_record_bytes(v)).__len__()
    for r in range(records or 0):
        for v in recs:
            raw = values(v.type, v.data[r])
            body += raw if sole_small else pad(raw)
    begins = [v.begin if v.begin is not None else chunks[id(v)] for v in variables]
    return header(begins) + body + tail
