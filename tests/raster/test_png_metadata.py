"""A PNG kept as its own bytes carried its Exif, its text chunks (comments, authors, e-mail
addresses, XMP) and its time into the page, byte for byte. Every family that embeds PNG files
keeps them through one chunk filter: eXIf, tEXt, zTXt, iTXt and tIME are left out, every
other chunk stays as it was, in order."""

import base64
import io
import json
import os
import re
import struct
import zipfile
import zlib

import pytest
from PIL import Image, PngImagePlugin

import odf_builder
from docx_builder import package as docx_package, rels as docx_rels
from lanternquill import _native

METADATA = {b"eXIf", b"tEXt", b"zTXt", b"iTXt", b"tIME"}


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def chunks(data):
    """(type, bytes of the whole chunk) of a PNG file, in order."""
    out, at = [], 8
    while at + 12 <= len(data):
        (length,) = struct.unpack(">I", data[at:at + 4])
        out.append((data[at + 4:at + 8], data[at:at + 12 + length]))
        at += 12 + length
    return out


def meta_png():
    """The recipe's picture (Exif with a maker and a GPS position, a comment and an author's
    address), with a compressed and an international text, XMP and a time besides."""
    e = Image.Exif()
    e[0x010F] = "Maker"
    e[0x8825] = {1: "N", 2: (51.0, 30.0, 0.0)}
    info = PngImagePlugin.PngInfo()
    info.add_text("Comment", "hello")
    info.add_text("Author", "me@example.org")
    info.add_text("Raw profile type exif", "secret-z", zip=True)
    info.add_itxt("XML:com.adobe.xmp", "<x:xmpmeta>creator-xmp</x:xmpmeta>")
    out = io.BytesIO()
    Image.new("RGB", (64, 48), "white").save(out, "PNG", exif=e.tobytes(), pnginfo=info)
    data = out.getvalue()
    # A tIME and a pHYs before the image data, as editors write them.
    at = 8 + 25
    data = data[:at] + chunk(b"tIME", struct.pack(">HBBBBB", 2024, 1, 2, 3, 4, 5)) + \
        chunk(b"pHYs", struct.pack(">IIB", 2835, 2835, 1)) + data[at:]
    return data


def expected(data):
    return data[:8] + b"".join(whole for kind, whole in chunks(data) if kind not in METADATA)


def odt(folder, data):
    body = ('<text:p>x</text:p><text:p><draw:frame draw:name="P" svg:width="10cm" svg:height="7.5cm" '
            'text:anchor-type="paragraph"><draw:image xlink:href="Pictures/p.png"/></draw:frame></text:p>')
    return "doc.odt", odf_builder.package("text", body, entries={"Pictures/p.png": data})


def docx(folder, data):
    graphic = ('<a:graphic><a:graphicData><pic:pic><pic:blipFill><a:blip r:embed="rImg"/></pic:blipFill>'
               '</pic:pic></a:graphicData></a:graphic>')
    body = (f'<w:p><w:r><w:drawing><wp:inline><wp:extent cx="914400" cy="685800"/><wp:docPr id="1" descr="p"/>'
            f"{graphic}</wp:inline></w:drawing></w:r></w:p>")
    parts = {"word/_rels/document.xml.rels": docx_rels(("rImg", "media/p.png")), "word/media/p.png": data}
    return "doc.docx", docx_package(body, parts)


def epub(folder, data):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as z:
        z.writestr("mimetype", "application/epub+zip")
        z.writestr("META-INF/container.xml", '<?xml version="1.0"?><container xmlns="urn:oasis:names:tc:'
                   'opendocument:xmlns:container"><rootfiles><rootfile full-path="c.opf"/></rootfiles></container>')
        z.writestr("c.opf", '<package xmlns="http://www.idpf.org/2007/opf"><manifest><item id="c" href="c.xhtml" '
                   'media-type="application/xhtml+xml"/></manifest><spine><itemref idref="c"/></spine></package>')
        z.writestr("c.xhtml", '<html xmlns="http://www.w3.org/1999/xhtml"><body><p>x</p><img src="p.png"/>'
                   "</body></html>")
        z.writestr("p.png", data)
    return "book.epub", out.getvalue()


def eml(folder, data):
    encoded = base64.encodebytes(data).decode()
    return "m.eml", ("From: a@example.org\nSubject: pic\nMIME-Version: 1.0\n"
                     'Content-Type: multipart/related; boundary="R"\n\n--R\nContent-Type: text/html\n\n'
                     '<p>x</p><img src="cid:p@x">\n--R\nContent-Type: image/png\nContent-ID: <p@x>\n'
                     f"Content-Transfer-Encoding: base64\n\n{encoded}\n--R--\n").encode()


def svg(folder, data):
    uri = "data:image/png;base64," + base64.b64encode(data).decode()
    return "d.svg", (f'<svg xmlns="http://www.w3.org/2000/svg" width="64" height="48"><image width="64" '
                     f'height="48" href="{uri}"/></svg>').encode()


def fb2(folder, data):
    return "b.fb2", ('<?xml version="1.0" encoding="utf-8"?><FictionBook xmlns="http://www.gribuser.ru/xml/'
                     'fictionbook/2.0" xmlns:l="http://www.w3.org/1999/xlink"><description/><body><section><p>x</p>'
                     '<image l:href="#p"/></section></body><binary id="p" content-type="image/png">'
                     + base64.b64encode(data).decode() + "</binary></FictionBook>").encode()


def ipynb(folder, data):
    cell = {"cell_type": "code", "metadata": {}, "source": ["x"], "execution_count": 1,
            "outputs": [{"output_type": "display_data", "metadata": {},
                         "data": {"image/png": base64.b64encode(data).decode()}}]}
    return "n.ipynb", json.dumps({"cells": [cell], "metadata": {}, "nbformat": 4, "nbformat_minor": 5}).encode()


def local(kind):
    """A document beside the picture file that refers to it."""
    def write(folder, data):
        (folder / "p.png").write_bytes(data)
        text = {"html": '<html><body><p>x</p><img src="p.png"></body></html>', "md": "x\n\n![p](p.png)\n"}[kind]
        return "doc." + kind, text.encode()
    return write


CARRIERS = {"png": lambda folder, data: ("p.png", data), "html": local("html"), "md": local("md"), "odt": odt,
            "docx": docx, "epub": epub, "eml": eml, "svg": svg, "fb2": fb2, "ipynb": ipynb}


def page_pngs(tmp_path, kind, data):
    folder = tmp_path / kind
    folder.mkdir()
    name, written = CARRIERS[kind](folder, data)
    (folder / name).write_bytes(written)
    out = tmp_path / (kind + "-out")
    report = json.loads(_native._convert_json(str(folder / name), str(out)))
    pages = [(out / page["svg"]).read_text(encoding="utf-8") for page in report["pages"]]
    return [base64.b64decode(m) for svg_text in pages
            for m in re.findall(r'href="data:image/png;base64,([^"]*)"', svg_text)]


@pytest.mark.parametrize("kind", sorted(CARRIERS))
def test_kept_png_leaves_its_metadata_out(tmp_path, kind):
    data = meta_png()
    assert {k for k, _ in chunks(data)} >= METADATA | {b"pHYs"}
    [kept] = page_pngs(tmp_path, kind, data)
    assert kept == expected(data)
    for secret in (b"Maker", b"hello", b"me@example.org", b"creator-xmp", b"Raw profile", b"Exif"):
        assert secret not in kept
    assert [k for k, _ in chunks(kept)] == [k for k, _ in chunks(data) if k not in METADATA]
    # The picture is the same picture.
    assert Image.open(io.BytesIO(kept)).tobytes() == Image.open(io.BytesIO(data)).tobytes()


def test_a_png_without_metadata_is_kept_byte_for_byte(tmp_path):
    out = io.BytesIO()
    Image.new("RGB", (64, 48), "white").save(out, "PNG")
    data = out.getvalue()
    assert page_pngs(tmp_path, "png", data) == [data]
