"""Extensionless inputs that reach the late head tests (compressed SVG and PDF through the
metafiles) arrive at the format id of their row, each unclaimed by any earlier test."""

import gzip
import struct
import zlib

import pytest

from detect_cases import detected_format


# ---- builders of binary heads -------------------------------------------------------------


def _uid(value):
    """A DICOM UID value, padded with NUL to an even length."""
    data = value.encode("ascii")
    return data + b"\0" if len(data) % 2 else data


def _text(value):
    """A DICOM text value, padded with a blank to an even length."""
    data = value.encode("ascii")
    return data + b" " if len(data) % 2 else data


def _meta_element(element, vr, value):
    """One explicit-VR little-endian element of the File Meta group (0002,xxxx)."""
    if vr in (b"OB", b"OW", b"SQ", b"UN", b"UT"):
        return struct.pack("<HH2sHI", 0x0002, element, vr, 0, len(value)) + value
    return struct.pack("<HH2sH", 0x0002, element, vr, len(value)) + value


def _dicom(sop_class_uid, data_set=b"", transfer_syntax="1.2.840.10008.1.2.1"):
    """A DICOM file: the 128-byte preamble, "DICM", the File Meta group, then `data_set`."""
    group = b"".join([
        _meta_element(0x0001, b"OB", b"\x00\x01"),
        _meta_element(0x0002, b"UI", _uid(sop_class_uid)),
        _meta_element(0x0003, b"UI", _uid("1.2.826.0.1.3680043.8.498.1")),
        _meta_element(0x0010, b"UI", _uid(transfer_syntax)),
        _meta_element(0x0012, b"UI", _uid("1.2.826.0.1.3680043.9.7433.1")),
        _meta_element(0x0013, b"SH", _text("LQ_TEST_1")),
    ])
    length = _meta_element(0x0000, b"UL", struct.pack("<I", len(group)))
    return b"\0" * 128 + b"DICM" + length + group + data_set


def _data_element(group, element, vr, value):
    """One explicit-VR little-endian element of the data set (short header only)."""
    return struct.pack("<HH2sH", group, element, vr, len(value)) + value


def _implicit_element(group, element, value):
    """One implicit-VR little-endian element of the data set."""
    return struct.pack("<HHI", group, element, len(value)) + value


def _dicom_patient(modality):
    return (_data_element(0x0008, 0x0060, b"CS", _text(modality))
            + _data_element(0x0010, 0x0010, b"PN", _text("Doe^Jane"))
            + _data_element(0x0010, 0x0020, b"LO", _text("12345")))


def _shapefile_point():
    """A point shapefile (.shp) holding one point record."""
    record = struct.pack(">ii", 1, 10) + struct.pack("<i2d", 1, 10.5, 20.25)
    length_words = (100 + len(record)) // 2
    header = struct.pack(">7i", 9994, 0, 0, 0, 0, 0, length_words)
    header += struct.pack("<2i8d", 1000, 1, 10.5, 20.25, 10.5, 20.25, 0, 0, 0, 0)
    assert len(header) == 100
    return header + record


def _dbf(version):
    """A dBASE III table (`version` 0x03, or 0x83 with a memo file) with the fields NAME
    (C 10) and POP (N 8) and two records."""
    fields = [(b"NAME", b"C", 10, 0), (b"POP", b"N", 8, 0)]
    record_length = 1 + sum(f[2] for f in fields)
    header_length = 32 + 32 * len(fields) + 1
    head = struct.pack("<B3BIHH20x", version, 124, 5, 17, 2, header_length, record_length)
    for name, kind, size, decimals in fields:
        head += struct.pack("<11sc4xBB14x", name, kind, size, decimals)
    head += b"\r"
    records = b" " + b"Lyon".ljust(10) + b"513275".rjust(8)
    records += b" " + b"Nantes".ljust(10) + b"314138".rjust(8)
    return head + records + b"\x1a"


def _tiff(order):
    """A 1x1 8-bit grey TIFF in the byte order "<" (II) or ">" (MM)."""
    mark = b"II" if order == "<" else b"MM"
    entries = [(256, 3, 1, 1), (257, 3, 1, 1), (258, 3, 1, 8), (259, 3, 1, 1),
               (262, 3, 1, 1), (273, 4, 1, 8 + 2 + 12 * 9 + 4), (277, 3, 1, 1),
               (278, 3, 1, 1), (279, 4, 1, 1)]
    ifd = struct.pack(order + "H", len(entries))
    for tag, kind, count, value in entries:
        if kind == 3:
            ifd += struct.pack(order + "HHIH2x", tag, kind, count, value)
        else:
            ifd += struct.pack(order + "HHII", tag, kind, count, value)
    ifd += struct.pack(order + "I", 0)
    return mark + struct.pack(order + "HI", 42, 8) + ifd + b"\x80"


def _bigtiff():
    """A little-endian BigTIFF header followed by a one-entry first IFD."""
    ifd = struct.pack("<Q", 1) + struct.pack("<HHQQ", 256, 3, 1, 1) + struct.pack("<Q", 0)
    return b"II" + struct.pack("<HHHQ", 43, 8, 0, 16) + ifd


def _png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def _png():
    """A 1x1 RGB PNG."""
    ihdr = struct.pack(">IIBBBBB", 1, 1, 8, 2, 0, 0, 0)
    idat = zlib.compress(b"\x00\xff\x00\x00")
    return (b"\x89PNG\r\n\x1a\n" + _png_chunk(b"IHDR", ihdr) + _png_chunk(b"IDAT", idat)
            + _png_chunk(b"IEND", b""))


def _jpeg():
    """The start of a baseline JFIF JPEG: SOI, APP0 JFIF, a quantisation table and SOF0."""
    app0 = b"JFIF\0" + struct.pack(">BBBHHBB", 1, 1, 1, 72, 72, 0, 0)
    dqt = b"\x00" + bytes(range(1, 65))
    sof0 = struct.pack(">BHHB", 8, 1, 1, 1) + b"\x01\x11\x00"
    return (b"\xff\xd8" + b"\xff\xe0" + struct.pack(">H", len(app0) + 2) + app0
            + b"\xff\xdb" + struct.pack(">H", len(dqt) + 2) + dqt
            + b"\xff\xc0" + struct.pack(">H", len(sof0) + 2) + sof0 + b"\xff\xd9")


def _bmp():
    """A 1x1 24-bit BMP (BITMAPINFOHEADER)."""
    pixels = b"\x00\x00\xff\x00"
    info = struct.pack("<IiiHHIIiiII", 40, 1, 1, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    offset = 14 + len(info)
    return b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + info + pixels


def _gif():
    """A 1x1 GIF89a with a two-colour global palette."""
    screen = struct.pack("<HHBBB", 1, 1, 0x80, 0, 0) + b"\x00\x00\x00\xff\xff\xff"
    image = b"\x2c" + struct.pack("<HHHHB", 0, 0, 1, 1, 0) + b"\x02\x02\x44\x01\x00"
    return b"GIF89a" + screen + image + b"\x3b"


def _webp():
    """A lossless WebP: RIFF, "WEBP" and a VP8L chunk."""
    vp8l = b"\x2f\x00\x00\x00\x00\x88\x88\x08\x00"
    chunk = b"VP8L" + struct.pack("<I", len(vp8l)) + vp8l + b"\0"
    return b"RIFF" + struct.pack("<I", 4 + len(chunk)) + b"WEBP" + chunk


def _jp2():
    """The start of a JP2 file: the signature box, the file-type box and a JP2 header box."""
    ftyp = b"jp2 " + struct.pack(">I", 0) + b"jp2 "
    ihdr = struct.pack(">IIHBBBB", 1, 1, 3, 7, 7, 0, 0)
    jp2h = struct.pack(">I", 8 + len(ihdr)) + b"ihdr" + ihdr
    return (b"\x00\x00\x00\x0cjP  \r\n\x87\n" + struct.pack(">I", 8 + len(ftyp)) + b"ftyp" + ftyp
            + struct.pack(">I", 8 + len(jp2h)) + b"jp2h" + jp2h)


def _j2k():
    """The start of a raw JPEG 2000 codestream: SOC then the SIZ marker segment."""
    siz = struct.pack(">HIIIIIIIIH", 0, 1, 1, 0, 0, 1, 1, 0, 0, 1) + b"\x07\x01\x01"
    return b"\xff\x4f\xff\x51" + struct.pack(">H", len(siz) + 2) + siz


def _netpbm():
    """A 2x1 binary PPM with a comment line."""
    return b"P6\n# written by a scanner\n2 1\n255\n" + b"\xff\x00\x00\x00\xff\x00"


def _binary_dxf():
    """A binary DXF: its 22-byte sentinel, then group code / value pairs."""
    body = b"\x00SECTION\0" + b"\x02HEADER\0" + b"\x00ENDSEC\0" + b"\x00EOF\0"
    return b"AutoCAD Binary DXF\r\n\x1a\0" + body


def _glb():
    """A binary glTF 2.0 file with only a JSON chunk."""
    document = b'{"asset":{"version":"2.0","generator":"hand"},"scenes":[{"nodes":[]}],"scene":0}'
    document += b" " * (-len(document) % 4)
    chunk = struct.pack("<I4s", len(document), b"JSON") + document
    return b"glTF" + struct.pack("<II", 2, 12 + len(chunk)) + chunk


def _las():
    """A LAS 1.2 public header block (point format 0, no points)."""
    header = b"LASF" + struct.pack("<HH", 0, 0) + struct.pack("<IHH8s", 0, 0, 0, b"\0" * 8)
    header += struct.pack("<BB32s32sHHHIIBHI", 1, 2, b"lanternquill".ljust(32, b"\0"),
                          b"hand".ljust(32, b"\0"), 40, 2024, 227, 227, 0, 0, 20, 0)
    header += struct.pack("<5I", 0, 0, 0, 0, 0)
    header += struct.pack("<12d", 0.01, 0.01, 0.01, 0, 0, 0, 0, 0, 0, 0, 0, 0)
    assert len(header) == 227
    return header


def _e57():
    """The 48-byte E57 file header (version 1.0, 1024-byte pages)."""
    return b"ASTM-E57" + struct.pack("<IIQQQQ", 1, 0, 2048, 1024, 512, 1024) + b"\0" * 2000


def _fortran_record(payload, order="<"):
    return struct.pack(order + "I", len(payload)) + payload + struct.pack(order + "I", len(payload))


def _op2(order):
    """The start of an OP2 results file in the byte order `order`: the header records, then
    the GEOM1 table name record."""
    def ints(*values):
        return _fortran_record(struct.pack(order + "%di" % len(values), *values), order)

    parts = [
        ints(3), ints(6, 1, 24), ints(7),
        _fortran_record(b"NASTRAN FORT TAPE ID CODE - ", order),
        ints(2), _fortran_record(b"XXXXXXXX", order), ints(-1), ints(0), ints(2),
        _fortran_record(b"GEOM1   ", order),
    ]
    return b"".join(parts)


def _emf():
    """An EMF: the EMR_HEADER record (108 bytes) and the EMR_EOF record."""
    description = "lanternquill\0test\0\0".encode("utf-16-le")
    header_size = 108
    total = header_size + len(description) + 20
    header = struct.pack("<II4i4i4sIIIHHIIIii ii", 1, header_size + len(description),
                         0, 0, 99, 49, 0, 0, 2646, 1323, b" EMF", 0x10000, total, 2, 1, 0,
                         len(description) // 2, header_size, 0, 1920, 1080, 508, 285)
    header += struct.pack("<III", 0, 0, 0)
    header += struct.pack("<ii", 508000, 285750)
    assert len(header) == header_size
    eof = struct.pack("<IIIII", 14, 20, 0, 16, 20)
    return header + description + eof


def _wmf_header(words):
    # METAHEADER: type 1 (memory), 9 words of header, version 0x0300, size in words,
    # one object, the largest record, no parameters.
    return struct.pack("<HHHIHIH", 1, 9, 0x0300, words, 1, 5, 0)


def _plain_wmf():
    eof = struct.pack("<IH", 3, 0)
    return _wmf_header(9 + 3) + eof


def _placeable_wmf():
    fields = struct.pack("<IH4hHI", 0x9AC6CDD7, 0, 0, 0, 1000, 500, 1440, 0)
    checksum = 0
    for (word,) in struct.iter_unpack("<H", fields):
        checksum ^= word
    return fields + struct.pack("<H", checksum) + _plain_wmf()


def _utf16le(text):
    return b"\xff\xfe" + text.encode("utf-16-le")


# ---- the cases ------------------------------------------------------------------------------

SVG = ('<?xml version="1.0" encoding="UTF-8"?>\n'
       '<svg xmlns="http://www.w3.org/2000/svg" width="100" height="50" viewBox="0 0 100 50">\n'
       '  <rect x="10" y="10" width="80" height="30" fill="#36c"/>\n'
       '</svg>\n')

DOCUMENT_CASES = [
    ("svg-gzip", "svg", gzip.compress(SVG.encode("utf-8"))),
    ("svg-gzip-bare-root", "svg", gzip.compress(b"\n  " + SVG.split("\n", 1)[1].encode("utf-8"))),
    ("pdf", "pdf",
     b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
     b"2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n"),
    ("fdf", "fdf",
     b"%FDF-1.2\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<< /FDF << /Fields [ << /T (Name) /V (Ada) >> ] "
     b"/F (form.pdf) >> >>\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n"),
    ("xfdf", "xfdf",
     '<?xml version="1.0" encoding="UTF-8"?>\n'
     '<xfdf xmlns="http://ns.adobe.com/xfdf/" xml:space="preserve">\n'
     '  <f href="form.pdf"/>\n'
     '  <fields><field name="Name"><value>Ada</value></field></fields>\n'
     '</xfdf>\n'),
    ("landxml", "landxml",
     '<?xml version="1.0" encoding="UTF-8"?>\n'
     '<LandXML xmlns="http://www.landxml.org/schema/LandXML-1.2" version="1.2" '
     'date="2024-03-01" time="09:30:00">\n'
     '  <Units><Metric linearUnit="meter" areaUnit="squareMeter" volumeUnit="cubicMeter"/></Units>\n'
     '  <CgPoints><CgPoint name="1">4120988.55 512034.12 102.30</CgPoint></CgPoints>\n'
     '</LandXML>\n'),
    ("mathml", "mathml",
     '<math xmlns="http://www.w3.org/1998/Math/MathML" display="block">\n'
     '  <mrow><msup><mi>x</mi><mn>2</mn></msup><mo>+</mo><mn>1</mn></mrow>\n'
     '</math>\n'),
    ("mathml-prefixed-with-doctype", "mathml",
     '<?xml version="1.0"?>\n'
     '<!DOCTYPE mml:math PUBLIC "-//W3C//DTD MathML 2.0//EN" '
     '"http://www.w3.org/Math/DTD/mathml2/mathml2.dtd">\n'
     '<mml:math xmlns:mml="http://www.w3.org/1998/Math/MathML"><mml:mi>x</mml:mi></mml:math>\n'),
    ("xmp", "xmp",
     '<?xpacket begin="\ufeff" id="W5M0MpCehiHzreSzNTczkc9d"?>\n'
     '<x:xmpmeta xmlns:x="adobe:ns:meta/" x:xmptk="XMP Core 6.0.0">\n'
     ' <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">\n'
     '  <rdf:Description rdf:about="" xmlns:xmp="http://ns.adobe.com/xap/1.0/">\n'
     '   <xmp:CreatorTool>Editor 2.1</xmp:CreatorTool>\n'
     '  </rdf:Description>\n'
     ' </rdf:RDF>\n'
     '</x:xmpmeta>\n'
     '<?xpacket end="w"?>\n'),
    ("xmp-rdf-root", "xmp",
     '<?xml version="1.0" encoding="UTF-8"?>\n'
     '<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">\n'
     ' <rdf:Description rdf:about="" xmlns:xmp="http://ns.adobe.com/xap/1.0/" xmp:Rating="3"/>\n'
     '</rdf:RDF>\n'),
    ("xdp", "xdp",
     '<?xml version="1.0" encoding="UTF-8"?>\n'
     '<?xfa generator="Designer_V6.5" APIVersion="2.2.4333.0"?>\n'
     '<xdp:xdp xmlns:xdp="http://ns.adobe.com/xdp/" timeStamp="2024-03-01T09:30:00Z">\n'
     '  <template xmlns="http://www.xfa.org/schema/xfa-template/2.5/">\n'
     '    <subform name="form1"/>\n'
     '  </template>\n'
     '</xdp:xdp>\n'),
    ("spreadsheetml", "spreadsheetml",
     '<?xml version="1.0"?>\n'
     '<?mso-application progid="Excel.Sheet"?>\n'
     '<Workbook xmlns="urn:schemas-microsoft-com:office:spreadsheet"\n'
     ' xmlns:o="urn:schemas-microsoft-com:office:office"\n'
     ' xmlns:x="urn:schemas-microsoft-com:office:excel"\n'
     ' xmlns:ss="urn:schemas-microsoft-com:office:spreadsheet">\n'
     ' <Worksheet ss:Name="Sheet1"><Table><Row><Cell><Data ss:Type="String">A</Data></Cell>'
     '</Row></Table></Worksheet>\n'
     '</Workbook>\n'),
]

SCIENCE_GEO_CASES = [
    ("gltf-binary", "gltf", _glb()),
    ("las", "las", _las()),
    ("dicomdir", "dicomdir",
     _dicom("1.2.840.10008.1.3.10", _data_element(0x0004, 0x1130, b"CS", _text("DISC1")))),
    ("dicom-sr-basic-text", "dicom-sr",
     _dicom("1.2.840.10008.5.1.4.1.1.88.11", _dicom_patient("SR"))),
    ("dicom-sr-comprehensive", "dicom-sr",
     _dicom("1.2.840.10008.5.1.4.1.1.88.33", _dicom_patient("SR"))),
    ("dicom-ct", "dicom", _dicom("1.2.840.10008.5.1.4.1.1.2", _dicom_patient("CT"))),
    ("dicom-mr-implicit-vr", "dicom",
     _dicom("1.2.840.10008.5.1.4.1.1.4", _implicit_element(0x0008, 0x0060, _text("MR")),
            transfer_syntax="1.2.840.10008.1.2")),
    ("shapefile", "shapefile", _shapefile_point()),
    ("dbf-dbase3", "dbf", _dbf(0x03)),
    ("dbf-dbase3-memo", "dbf", _dbf(0x83)),
    ("esri-ascii-grid", "esri_ascii_grid",
     "ncols        4\nnrows        3\nxllcorner    378922.0\nyllcorner    4072345.0\n"
     "cellsize     30.0\nNODATA_value -9999\n"
     "12 13 14 15\n11 12 -9999 14\n10 11 12 13\n"),
    ("esri-ascii-grid-centred-crlf", "esri_ascii_grid",
     "NCOLS 3\r\nNROWS 2\r\nXLLCENTER 0.5\r\nYLLCENTER 0.5\r\nCELLSIZE 1\r\n"
     "NODATA_VALUE -9999\r\n1 2 3\r\n4 5 6\r\n"),
]

LTSPICE = ("Version 4\nSHEET 1 880 680\nWIRE 144 96 64 96\nFLAG 64 176 0\n"
           "SYMBOL res 128 80 R0\nSYMATTR InstName R1\nSYMATTR Value 1k\n")

MESH_TEXT_CASES = [
    ("ltspice-utf8", "ltspice_asc", LTSPICE),
    ("ltspice-utf16le", "ltspice_asc", _utf16le(LTSPICE.replace("\n", "\r\n"))),
    ("ltspice-utf16be", "ltspice_asc", b"\xfe\xff" + LTSPICE.encode("utf-16-be")),
    ("cdb", "cdb",
     "/COM,ANSYS RELEASE 2022 R1           BUILD 22.1\n/PREP7\n"
     "NBLOCK,6,SOLID,         4,         4\n(3i9,6e21.13e3)\n"
     "        1        0        0 0.0000000000000E+000 0.0000000000000E+000 0.0000000000000E+000\n"
     "        2        0        0 1.0000000000000E+000 0.0000000000000E+000 0.0000000000000E+000\n"
     "N,R5.3,LOC,       -1,\n"
     "EBLOCK,19,SOLID,         1,         1\n(19i9)\n"
     "        1        1        1        1        0        0        0        0        4        0"
     "        1        1        2        3        4\n"
     "       -1\n"),
    ("su2", "su2",
     "%\n% Problem dimension\n%\nNDIME= 2\n%\n% Inner element connectivity\n%\nNELEM= 1\n"
     "9 0 1 2 3 0\n%\n% Node coordinates\n%\nNPOIN= 4\n0.0 0.0 0\n1.0 0.0 1\n1.0 1.0 2\n"
     "0.0 1.0 3\n"),
    ("tecplot", "tecplot",
     'TITLE = "Flow over a plate"\nVARIABLES = "X", "Y", "P"\n'
     'ZONE T="Zone 1", I=3, J=2, DATAPACKING=POINT\n'
     "0.0 0.0 1.0\n0.5 0.0 1.1\n1.0 0.0 1.2\n0.0 1.0 0.9\n0.5 1.0 1.0\n1.0 1.0 1.1\n"),
    ("tecplot-finite-element", "tecplot",
     'VARIABLES = "X", "Y"\nZONE N=4, E=1, F=FEPOINT, ET=QUADRILATERAL\n'
     "0 0\n1 0\n1 1\n0 1\n1 2 3 4\n"),
    ("ensight-gold", "ensight",
     "EnSight Gold geometry file\nwritten by a solver\nnode id assign\nelement id assign\n"
     "part\n         1\nfluid domain\ncoordinates\n         3\n"
     " 0.00000e+00\n 1.00000e+00\n 0.00000e+00\n"),
    ("plot3d", "plot3d",
     "3 2 2\n0.0 0.5 1.0 0.0 0.5 1.0 0.0 0.5 1.0 0.0 0.5 1.0\n"
     "0.0 0.0 0.0 1.0 1.0 1.0 0.0 0.0 0.0 1.0 1.0 1.0\n"),
]

IMAGE_CASES = [
    ("dxf-binary", "dxf", _binary_dxf()),
    ("tiff-little-endian", "tiff", _tiff("<")),
    ("tiff-big-endian", "tiff", _tiff(">")),
    ("bigtiff", "tiff", _bigtiff()),
    ("jpeg2000-jp2", "jpeg2000", _jp2()),
    ("jpeg2000-codestream", "jpeg2000", _j2k()),
    ("netpbm", "raster", _netpbm()),
    ("png", "raster", _png()),
    ("jpeg", "raster", _jpeg()),
    ("bmp", "raster", _bmp()),
    ("gif", "raster", _gif()),
    ("webp", "raster", _webp()),
]

CAD_TEXT_CASES = [
    ("ifc", "ifc",
     "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION(('ViewDefinition [CoordinationView]'),'2;1');\n"
     "FILE_NAME('house.ifc','2024-03-01T09:30:00',('Architect'),('Office'),'','','');\n"
     "FILE_SCHEMA(('IFC4'));\nENDSEC;\nDATA;\n"
     "#1=IFCPROJECT('0YvctVUKr0kugbFTf53O9L',$,'House',$,$,$,$,$,$);\nENDSEC;\nEND-ISO-10303-21;\n"),
    ("step", "step",
     "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION(('bracket'),'2;1');\n"
     "FILE_NAME('bracket.stp','2024-03-01T09:30:00',('Designer'),(''),'','','');\n"
     "FILE_SCHEMA(('AUTOMOTIVE_DESIGN { 1 0 10303 214 1 1 1 1 }'));\nENDSEC;\nDATA;\n"
     "#1=CARTESIAN_POINT('',(0.,0.,0.));\nENDSEC;\nEND-ISO-10303-21;\n"),
    ("step-ap242-commented", "step",
     "ISO-10303-21;\nHEADER;\n/* Generated by software containing ST-Developer */\n"
     "FILE_DESCRIPTION(('part'),'2;1');\nFILE_NAME('part.step','2024-03-01',(''),(''),'','','');\n"
     "FILE_SCHEMA(('AP242_MANAGED_MODEL_BASED_3D_ENGINEERING_MIM_LF { 1 0 10303 442 1 1 4 }'));\n"
     "ENDSEC;\n"),
    ("kicad-sch", "kicad_sch",
     '(kicad_sch (version 20230121) (generator eeschema)\n\n'
     '  (uuid 4f1a7a3e-0000-4000-8000-000000000001)\n\n  (paper "A4")\n)\n'),
    ("kicad-sch-v8", "kicad_sch",
     '(kicad_sch\n\t(version 20231120)\n\t(generator "eeschema")\n\t(generator_version "8.0")\n'
     '\t(paper "A4")\n)\n'),
    ("kicad-sch-legacy", "kicad_sch_legacy",
     "EESchema Schematic File Version 4\nEELAYER 30 0\nEELAYER END\n"
     "$Descr A4 11693 8268\nencoding utf-8\nSheet 1 1\nTitle \"\"\n$EndDescr\n$EndSCHEMATC\n"),
    ("kicad-sch-legacy-v2", "kicad_sch_legacy",
     "EESchema Schematic File Version 2\nLIBS:power\nLIBS:device\nEELAYER 25 0\nEELAYER END\n"),
    ("eagle-sch", "eagle_sch",
     '<?xml version="1.0" encoding="utf-8"?>\n<!DOCTYPE eagle SYSTEM "eagle.dtd">\n'
     '<eagle version="9.6.2">\n<drawing>\n<settings><setting alwaysvectorfont="no"/></settings>\n'
     '<grid distance="0.1" unitdist="inch" unit="inch"/>\n<layers><layer number="91" name="Nets" '
     'color="2" fill="1" visible="yes" active="yes"/></layers>\n<schematic><parts/><sheets><sheet>'
     '<plain/><instances/><nets/></sheet></sheets></schematic>\n</drawing>\n</eagle>\n'),
    ("dxf-ascii-lf", "dxf",
     "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1015\n  0\nENDSEC\n  0\nEOF\n"),
    ("dxf-ascii-crlf", "dxf",
     "0\r\nSECTION\r\n2\r\nENTITIES\r\n0\r\nLINE\r\n8\r\n0\r\n10\r\n0.0\r\n20\r\n0.0\r\n"
     "11\r\n10.0\r\n21\r\n5.0\r\n0\r\nENDSEC\r\n0\r\nEOF\r\n"),
    ("dxf-ascii-padded-crlf", "dxf",
     "  0\r\nSECTION\r\n  2\r\nHEADER\r\n  9\r\n$ACADVER\r\n  1\r\nAC1032\r\n  0\r\nENDSEC\r\n"
     "  0\r\nEOF\r\n"),
    ("gerber", "gerber",
     "%FSLAX46Y46*%\n%MOMM*%\nG04 Created by a PCB tool*\n%ADD10C,0.250000*%\nD10*\n"
     "X1000000Y1000000D02*\nX2000000Y1000000D01*\nM02*\n"),
    ("gerber-comment-first", "gerber",
     "G04 #@! TF.GenerationSoftware,PCB tool,7.0*\n%FSLAX46Y46*%\n%MOMM*%\nM02*\n"),
    ("gerber-mode-first", "gerber",
     "%MOIN*%\n%FSLAX24Y24*%\n%ADD10C,0.010*%\nD10*\nX0Y0D02*\nX1000Y0D01*\nM02*\n"),
    ("hpgl", "hpgl", "IN;SP1;PU0,0;PD1000,0,1000,1000,0,1000,0,0;PU;SP0;\n"),
    ("hpgl-pen-select-first", "hpgl", "SP1;PA0,0;PD400,400;PU;\n"),
    ("hpgl-pen-up-first", "hpgl", "PU0,0;PD100,0,100,100;PU;\n"),
    ("hpgl-pen-down-first", "hpgl", "PD0,0,200,0;PU;SP0;\n"),
    ("excellon", "excellon",
     "M48\n; DRILL file date 2024-03-01\nFMAT,2\nMETRIC,TZ\nT1C0.800\n%\nG90\nG05\nT1\n"
     "X10.0Y10.0\nX20.0Y10.0\nT0\nM30\n"),
    ("excellon-headerless", "excellon", "T01C0.0350\nX01000Y01000\nX02000Y01000\nM30\n"),
    ("gcode-units-first", "gcode",
     "G21 ; millimetres\nG90 ; absolute positions\nG28\nG1 Z0.3 F1200\nG1 X10 Y10 E1.5 F1800\n"),
    ("gcode-generated", "gcode",
     ";Generated with Cura_SteamEngine 5.6.0\nM140 S60\nM104 S200\nG28\nG1 X10 Y10 F3000\n"),
    ("gcode-absolute-first", "gcode", "G90\nG0 X0 Y0\nG1 X10 Y0 F100\n"),
    ("gcode-rapid-first", "gcode", "G0 X0 Y0 Z5\nG1 Z-1 F100\nG1 X20 F300\n"),
    ("gcode-linear-first", "gcode", "G1 X10 Y10 F3000\nG1 X20 Y10\n"),
    ("gcode-cam-header", "gcode", "(Generated by a CAM post-processor)\nG21\nG90\nG0 X0 Y0\n"),
    ("stl-ascii", "stl",
     "solid wedge\n  facet normal 0 0 -1\n    outer loop\n      vertex 0 0 0\n"
     "      vertex 0 1 0\n      vertex 1 0 0\n    endloop\n  endfacet\nendsolid wedge\n"),
    ("ply", "ply",
     "ply\nformat ascii 1.0\ncomment made by a scanner\nelement vertex 3\nproperty float x\n"
     "property float y\nproperty float z\nelement face 1\nproperty list uchar int vertex_indices\n"
     "end_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n"),
    ("ply-binary-crlf", "ply",
     b"ply\r\nformat binary_little_endian 1.0\r\nelement vertex 1\r\nproperty float x\r\n"
     b"property float y\r\nproperty float z\r\nend_header\r\n" + struct.pack("<3f", 1, 2, 3)),
]

POINT_MESH_CASES = [
    ("pcd", "pcd",
     "# .PCD v0.7 - Point Cloud Data file format\nVERSION 0.7\nFIELDS x y z\nSIZE 4 4 4\n"
     "TYPE F F F\nCOUNT 1 1 1\nWIDTH 2\nHEIGHT 1\nVIEWPOINT 0 0 0 1 0 0 0\nPOINTS 2\nDATA ascii\n"
     "0.1 0.2 0.3\n1.1 1.2 1.3\n"),
    ("pcd-binary", "pcd",
     b"# .PCD v.7 - Point Cloud Data file format\nVERSION .7\nFIELDS x y z rgb\nSIZE 4 4 4 4\n"
     b"TYPE F F F F\nCOUNT 1 1 1 1\nWIDTH 1\nHEIGHT 1\nVIEWPOINT 0 0 0 1 0 0 0\nPOINTS 1\n"
     b"DATA binary\n" + struct.pack("<4f", 1, 2, 3, 0.5)),
    ("pcd-without-version", "pcd", "FIELDS x y z\nWIDTH 1\nHEIGHT 1\nPOINTS 1\nDATA ascii\n1 2 3\n"),
    ("ptx", "ptx",
     "2\n1\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n"
     "0.5 0.25 1.5 0.8\n0.6 0.25 1.5 0.7\n"),
    ("pts", "pts",
     "3\n12.345 4.560 1.020 -1204 118 96 80\n12.350 4.562 1.021 -1190 120 98 82\n"
     "12.355 4.564 1.022 -1188 121 99 83\n"),
    ("pts-with-intensity", "pts", "2\n1.0 2.0 3.0 -100\n1.1 2.0 3.0 -101\n"),
    ("e57", "e57", _e57()),
    ("xyz-headed", "xyz",
     "X Y Z\n512034.12 4120988.55 102.30\n512035.40 4120989.10 102.41\n512036.75 4120990.02 102.38\n"),
    ("xyz-bare", "xyz", "512034.12 4120988.55 102.30\n512035.40 4120989.10 102.41\n"),
    ("xyz-csv-header", "xyz",
     "x,y,z,intensity\n1.5,2.5,3.5,100\n1.6,2.5,3.4,101\n1.7,2.6,3.3,99\n"),
    ("gmsh", "simulation",
     "$MeshFormat\n4.1 0 8\n$EndMeshFormat\n$Nodes\n1 3 1 3\n2 1 0 3\n1\n2\n3\n"
     "0 0 0\n1 0 0\n0 1 0\n$EndNodes\n"),
    ("gmsh-2", "simulation",
     "$MeshFormat\n2.2 0 8\n$EndMeshFormat\n$Nodes\n1\n1 0 0 0\n$EndNodes\n"),
    ("vtk-legacy", "simulation",
     "# vtk DataFile Version 3.0\nsolver output\nASCII\nDATASET UNSTRUCTURED_GRID\n"
     "POINTS 3 float\n0 0 0 1 0 0 0 1 0\nCELLS 1 4\n3 0 1 2\nCELL_TYPES 1\n5\n"),
    ("vtk-xml", "simulation",
     '<VTKFile type="ImageData" version="1.0" byte_order="LittleEndian">\n'
     '  <ImageData WholeExtent="0 1 0 1 0 0" Origin="0 0 0" Spacing="1 1 1"></ImageData>\n'
     '</VTKFile>\n'),
    ("unv", "unv",
     "    -1\n   151\nmodel.unv\nNONE\nsolver\n    -1\n    -1\n  2411\n"
     "         1         1         1        11\n"
     "   0.0000000000000000D+00   0.0000000000000000D+00   0.0000000000000000D+00\n"
     "    -1\n"),
    ("unv-units-then-nodes-15", "unv",
     "    -1\n   164\n         1SI: Meter (newton)         2\n"
     "  1.0000000000000000D+00  1.0000000000000000D+00  1.0000000000000000D+00\n"
     "  2.7314999999999998D+02\n    -1\n    -1\n    15\n"
     "         1         0         0         0  0.00000E+00  0.00000E+00  0.00000E+00\n"
     "    -1\n"),
    ("op2", "op2", _op2("<")),
    ("op2-big-endian", "op2", _op2(">")),
    ("iges", "iges",
     "IGES file written by a CAD system".ljust(72) + "S      1\n"
     + "1H,,1H;,6Hmodel,9Hmodel.igs,".ljust(72) + "G      1\n"),
    ("iges-zero-padded", "iges",
     "IGES file written by a CAD system".ljust(72) + "S0000001\n"
     + "1H,,1H;,6Hmodel,9Hmodel.igs,".ljust(72) + "G0000001\n"),
    ("emf", "emf", _emf()),
    ("wmf-placeable", "emf", _placeable_wmf()),
    ("wmf-plain", "emf", _plain_wmf()),
]


def _params(cases):
    return pytest.mark.parametrize("format_id,data", [(c[1], c[2]) for c in cases],
                                   ids=[c[0] for c in cases])


@_params(DOCUMENT_CASES)
def test_documents_and_forms_reach_their_format(tmp_path, format_id, data):
    assert detected_format(tmp_path, data) == format_id


@_params(SCIENCE_GEO_CASES)
def test_binary_science_and_geodata_reach_their_format(tmp_path, format_id, data):
    assert detected_format(tmp_path, data) == format_id


@_params(MESH_TEXT_CASES)
def test_schematic_and_mesh_text_reach_their_format(tmp_path, format_id, data):
    assert detected_format(tmp_path, data) == format_id


@_params(IMAGE_CASES)
def test_images_and_binary_drawings_reach_their_format(tmp_path, format_id, data):
    assert detected_format(tmp_path, data) == format_id


@_params(CAD_TEXT_CASES)
def test_cad_and_fabrication_text_reach_their_format(tmp_path, format_id, data):
    assert detected_format(tmp_path, data) == format_id


@_params(POINT_MESH_CASES)
def test_point_clouds_meshes_and_metafiles_reach_their_format(tmp_path, format_id, data):
    assert detected_format(tmp_path, data) == format_id
