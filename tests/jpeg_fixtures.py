"""JPEG files built in the tests, and the carriers that embed them: a JPEG read alone, an HTML
`<img>`, a PDF `/DCTDecode` image and an ODT picture. The marker walk here is the tests' own,
written from the JPEG layout (not from the converter's code): segments with a length, scans
whose entropy-coded data runs to the next marker other than a restart."""

import io
import os
import struct

from PIL import Image

import odf_builder
from pdf_builder import PdfBuilder, ref


def segments(data):
    """(marker, bytes) of every segment after the start of image, up to and with the end of
    image; a scan's bytes hold its entropy-coded data."""
    assert data[:2] == b"\xff\xd8"
    out, i = [], 2
    while i < len(data):
        assert data[i] == 0xFF
        j = i + 1
        while data[j] == 0xFF:
            j += 1
        marker = data[j]
        if marker == 0xD9:
            out.append((marker, data[i:j + 1]))
            return out
        if marker == 0x01 or 0xD0 <= marker <= 0xD7:
            out.append((marker, data[i:j + 1]))
            i = j + 1
            continue
        end = j + 1 + struct.unpack(">H", data[j + 1:j + 3])[0]
        if marker == 0xDA:
            while end < len(data) and not (data[end] == 0xFF and data[end + 1] != 0 and not 0xD0 <= data[end + 1] <= 0xD7):
                end += 1
        out.append((marker, data[i:end]))
        i = end
    return out


def without_metadata(data):
    """The stream a page may carry: without APP1 (Exif, XMP), APP13, comments, the other
    application segments but the JFIF header, ICC profiles and the Adobe segment, and without
    what follows the end of image."""
    def kept(marker, body):
        payload = body[body.index(bytes([marker])) + 3:]
        if marker == 0xFE:
            return False
        if marker == 0xE0:
            return payload.startswith(b"JFIF\0")
        if marker == 0xE2:
            return payload.startswith(b"ICC_PROFILE\0")
        if marker == 0xEE:
            return payload.startswith(b"Adobe")
        return not 0xE0 <= marker <= 0xEF
    return b"\xff\xd8" + b"".join(body for marker, body in segments(data) if kept(marker, body))


def jpeg(picture, **save):
    out = io.BytesIO()
    picture.save(out, "JPEG", **save)
    return out.getvalue()


def exif(**tags):
    """Exif bytes of the tags given by number: orientation=6 is tag 0x0112."""
    names = {"orientation": 0x0112, "maker": 0x010F}
    e = Image.Exif()
    for name, value in tags.items():
        e[names[name]] = value
    return e.tobytes()


def scan_bomb(repeats, side=2048):
    """The recipe's flat progressive JPEG of six scans with its smallest scan after the first
    repeated `repeats` times; `repeats` 0 is the six-scan file itself."""
    data = jpeg(Image.new("L", (side, side), 128), progressive=True, quality=90)
    if repeats == 0:
        return data
    parts = segments(data)
    scans = [body for marker, body in parts if marker == 0xDA]
    small = min(scans[1:], key=len)
    return b"\xff\xd8" + b"".join(body for _, body in parts[:-1]) + small * repeats + b"\xff\xd9"


def noise_jpeg(side=1024, seed=3, quality=90):
    import numpy as np
    samples = np.random.default_rng(seed).integers(0, 256, (side, side, 3)).astype("uint8")
    return jpeg(Image.fromarray(samples), quality=quality)


def truncated(data):
    """The recipe's first half of a JPEG file."""
    return data[:len(data) // 2]


def frame_size(data):
    for marker, body in segments(data):
        if 0xC0 <= marker <= 0xCF and marker not in (0xC4, 0xC8, 0xCC):
            at = body.index(bytes([marker])) + 1
            height, width = struct.unpack(">HH", body[at + 3:at + 7])
            return width, height, body[at + 7]
    raise ValueError("no frame")


CARRIERS = ["jpg", "html", "pdf", "odt"]


def carrier(kind, data, folder, name="p.jpg"):
    """Writes `data` into `folder` as the carrier `kind` embeds it; the path to convert."""
    os.makedirs(folder, exist_ok=True)
    if kind == "jpg":
        path = os.path.join(folder, name)
        open(path, "wb").write(data)
        return path
    if kind == "html":
        open(os.path.join(folder, name), "wb").write(data)
        path = os.path.join(folder, "page.html")
        open(path, "w").write(f'<html><body><p>x</p><img src="{name}"></body></html>')
        return path
    width, height, components = frame_size(data)
    if kind == "pdf":
        pdf = PdfBuilder()
        space = "/DeviceGray" if components == 1 else "/DeviceRGB"
        image = pdf.stream(data, f"/Type /XObject /Subtype /Image /Width {width} /Height {height} "
                                 f"/ColorSpace {space} /BitsPerComponent 8", filters="/DCTDecode")
        pdf.page(b"q 400 0 0 400 100 200 cm /Im1 Do Q", media_box=(0, 0, 595, 842),
                 resources=f"<< /XObject << /Im1 {ref(image)} >> >>")
        path = os.path.join(folder, "doc.pdf")
        open(path, "wb").write(pdf.build())
        return path
    assert kind == "odt"
    body = (f'<text:p>x</text:p><text:p><draw:frame draw:name="P" svg:width="10cm" '
            f'svg:height="{10 * height / width:.3f}cm" text:anchor-type="paragraph">'
            f'<draw:image xlink:href="Pictures/{name}"/></draw:frame></text:p>')
    path = os.path.join(folder, "doc.odt")
    open(path, "wb").write(odf_builder.package("text", body, entries={f"Pictures/{name}": data}))
    return path
