"""A small Type 1 font program written by the tests: a cleartext font dictionary, then the
eexec-encrypted Private dictionary with encrypted charstrings (lenIV 4), as PDF FontFile
streams carry it. Glyphs are given as lists of numbers and operator names, e.g.
`[0, 600, "hsbw", 100, 0, "rmoveto", 400, "hlineto", 700, "vlineto", -400, "hlineto", "closepath", "endchar"]`.
"""

OPERATORS = {"hstem": [1], "vstem": [3], "vmoveto": [4], "rlineto": [5], "hlineto": [6], "vlineto": [7],
             "rrcurveto": [8], "closepath": [9], "callsubr": [10], "return": [11], "hsbw": [13], "endchar": [14],
             "rmoveto": [21], "hmoveto": [22], "vhcurveto": [30], "hvcurveto": [31], "seac": [12, 6]}


def _number(v):
    if -107 <= v <= 107:
        return bytes([v + 139])
    if 108 <= v <= 1131:
        v -= 108
        return bytes([(v >> 8) + 247, v & 0xFF])
    if -1131 <= v <= -108:
        v = -v - 108
        return bytes([(v >> 8) + 251, v & 0xFF])
    return b"\xff" + v.to_bytes(4, "big", signed=True)


def _encrypt(data, key):
    out = bytearray()
    for plain in data:
        cipher = plain ^ (key >> 8)
        key = ((cipher + key) * 52845 + 22719) & 0xFFFF
        out.append(cipher)
    return bytes(out)


def charstring(program):
    body = b"".join(_number(t) if isinstance(t, int) else bytes(OPERATORS[t]) for t in program)
    return _encrypt(b"\0\0\0\0" + body, 4330)


def type1_font(name, glyphs, encoding):
    """glyphs: {glyph name: charstring program}; encoding: {code: glyph name}."""
    head = [f"%!PS-AdobeFont-1.0: {name} 001.000", "10 dict begin", "/FontType 1 def",
            f"/FontName /{name} def", "/FontMatrix [0.001 0 0 0.001 0 0] readonly def",
            "/FontBBox {0 -200 1000 900} readonly def", "/PaintType 0 def",
            "/Encoding 256 array", "0 1 255 {1 index exch /.notdef put} for"]
    head += [f"dup {code} /{glyph} put" for code, glyph in sorted(encoding.items())]
    head += ["readonly def", "currentdict end", "currentfile eexec", ""]
    private = bytearray(b"dup /Private 8 dict dup begin\n/RD {string currentfile exch readstring pop} executeonly def\n"
                        b"/ND {noaccess def} executeonly def\n/NP {noaccess put} executeonly def\n"
                        b"/lenIV 4 def\n/MinFeature {16 16} def\n/password 5839 def\n/BlueValues [] def\n"
                        b"/Subrs 0 array\nND\n")
    every = {".notdef": [0, 500, "hsbw", "endchar"], **glyphs}
    private += f"2 index /CharStrings {len(every)} dict dup begin\n".encode()
    for glyph, program in every.items():
        data = charstring(program)
        private += f"/{glyph} {len(data)} RD ".encode() + data + b" ND\n"
    private += b"end\nend\nreadonly put\nnoaccess put\ndup /FontName get exch definefont pop\nmark currentfile closefile\n"
    trailer = ("0" * 64 + "\n") * 8 + "cleartomark\n"
    return "\n".join(head).encode() + _encrypt(b"\0\0\0\0" + bytes(private), 55665) + trailer.encode()


def cid_glyph_data(programs):
    """The glyph data of a CIDFontType 0 font (FDBytes 1, GDBytes 2, CIDMapOffset 0): the CID
    map, one font-dictionary byte and two offset bytes for each CID and one more for the end,
    then the encrypted charstrings of CIDs 0, 1, ... in order."""
    strings = [charstring(program) for program in programs]
    at, cid_map = 3 * (len(strings) + 1), b""
    for data in strings + [b""]:
        cid_map += bytes([0]) + at.to_bytes(2, "big")
        at += len(data)
    return cid_map + b"".join(strings)
