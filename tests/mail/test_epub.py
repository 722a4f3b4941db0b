"""EPUB books built in the tests: spine order, href resolution inside the package, chapter
images under the book budgets, skipped chapters with their notices, and the refusals."""

import io
import zipfile

import pytest

from mail_helpers import convert, tiny_png

CONTAINER = ('<?xml version="1.0"?><container xmlns="urn:oasis:names:tc:opendocument:xmlns:container"><rootfiles>'
             '<rootfile media-type="x"/><rootfile full-path="{path}"/></rootfiles></container>')


def epub(chapters, spine, opf_path="OEBPS/content.opf", extra=(), manifest_extra=""):
    items = "".join(f'<item id="{cid}" href="{href}" media-type="application/xhtml+xml"/>'
                    for cid, (href, _) in chapters.items()) + manifest_extra
    refs = "".join(f'<itemref idref="{i}"/>' for i in spine)
    opf = f'<?xml version="1.0"?><package xmlns="http://www.idpf.org/2007/opf"><manifest>{items}</manifest><spine>{refs}</spine></package>'
    buf = io.BytesIO()
    base = opf_path.rsplit("/", 1)[0] + "/" if "/" in opf_path else ""
    with zipfile.ZipFile(buf, "w") as z:
        z.writestr("mimetype", "application/epub+zip")
        z.writestr("META-INF/container.xml", CONTAINER.format(path=opf_path))
        z.writestr(opf_path, opf)
        for href, body in chapters.values():
            if body is not None:
                z.writestr(base + href.split("#")[0], body)
        for name, data in extra:
            z.writestr(name, data)
    return buf.getvalue()


def chapter(title, body=""):
    return f'<html xmlns="http://www.w3.org/1999/xhtml"><body><h1>{title}</h1><p>{title} text</p>{body}</body></html>'


def test_spine_order_and_page_breaks(tmp_path):
    data = epub({"a": ("text/a.xhtml#top", chapter("Alpha")), "b": ("text/b.xhtml", chapter("Beta")),
                 "e": ("text/empty.xhtml", "<html><body></body></html>")}, ["b", "e", "a", "b"])
    result = convert(tmp_path, data, "book.epub")
    firsts = [result.lines(i + 1)[0] for i in range(len(result.pages))]
    # A chapter listed twice is converted once, at its first place.
    assert firsts == ["Beta", "Alpha"]
    assert all(r.get("data-source-format") == "html-page" for r in result.roots())
    assert result.warnings == []


def test_chapter_images_resolve_inside_the_package(tmp_path):
    png = tiny_png(4, 3)
    body = ('<img src="../images/a.png" alt="a"/><img src="../images/a.png"/><img src="http://x.example/r.png"/>'
            '<img src="../../../../etc/passwd"/><img src="../images/missing.png"/>')
    data = epub({"a": ("text/a.xhtml", chapter("Pics", body))}, ["a"], extra=[("OEBPS/images/a.png", png)])
    result = convert(tmp_path, data, "book.epub")
    assert len(result.images()) == 2
    assert result.warnings[:3] == ["remote EPUB image resources are not fetched",
                                   "EPUB image paths escaping the package or using unsupported URI schemes were omitted",
                                   "missing EPUB image parts were omitted"]
    assert result.page_warnings(1) == []


def test_skipped_chapters_leave_notices(tmp_path):
    data = epub({"a": ("a.xhtml", chapter("Kept")), "r": ("http://example.org/remote.xhtml", None),
                 "m": ("gone.xhtml", None), "l": ("latin.xhtml", "<p>caf\xe9</p>".encode("latin-1"))},
                ["nope", "r", "m", "l", "a"], opf_path="content.opf")
    result = convert(tmp_path, data, "book.epub")
    # A chapter that is not UTF-8 is read as Windows-1252 with a notice, as a browser reads it.
    assert [result.lines(i + 1)[0] for i in range(len(result.pages))] == ["caf\u00e9", "Kept"]
    assert result.warnings == [
        "EPUB spine item 'nope' has no manifest entry and was skipped",
        "EPUB spine resource 'http://example.org/remote.xhtml' was skipped: remote resources are not fetched",
        "EPUB spine resource 'gone.xhtml' is missing from the package",
        "EPUB spine resource 'latin.xhtml' is not valid UTF-8; it was read as Windows-1252"]


@pytest.mark.parametrize("opf_path, message", [
    ("../content.opf", "invalid input: EPUB resource path escapes the package root"),
])
def test_bad_package_path(tmp_path, opf_path, message):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as z:
        z.writestr("META-INF/container.xml", CONTAINER.format(path=opf_path))
    with pytest.raises(ValueError) as err:
        convert(tmp_path, buf.getvalue(), "book.epub")
    assert str(err.value) == message


def test_empty_spine_and_missing_container(tmp_path):
    with pytest.raises(ValueError, match="no chapter text found in EPUB spine"):
        convert(tmp_path / "a", epub({"a": ("a.xhtml", chapter("x"))}, []), "book.epub")
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as z:
        z.writestr("x.txt", "x")
    with pytest.raises(ValueError, match="missing META-INF/container.xml in EPUB"):
        convert(tmp_path / "b", buf.getvalue(), "book.epub")


def test_total_read_limit(tmp_path):
    big = chapter("Big", "<p>" + "x" * 5000 + "</p>")
    data = epub({"a": ("a.xhtml", big), "b": ("b.xhtml", big)}, ["a", "b"])
    with pytest.raises(ValueError, match="EPUB spine content exceeds the 8000-byte total read limit"):
        convert(tmp_path, data, "book.epub", max_zip_entry_bytes=8000)


def test_fragment_spine_items_convert_their_file_once(tmp_path):
    body = '<html xmlns="http://www.w3.org/1999/xhtml"><body><p>Only once.</p><p id="s2">Second section.</p></body></html>'
    data = epub({"a": ("a.xhtml", body), "a2": ("a.xhtml#s2", None),
                 "b": ("b.xhtml", '<html xmlns="http://www.w3.org/1999/xhtml"><body><p>Last chapter.</p></body></html>')},
                ["a", "a2", "b"])
    result = convert(tmp_path, data, "book.epub")
    assert result.lines() == ["Only once.", "Second section.", "Last chapter."]
    assert result.warnings == []


COVER_ITEM = {
    "epub3": '<item id="img" href="images/cover.png" media-type="image/png" properties="cover-image"/>',
    "epub2": '<item id="img" href="images/cover.png" media-type="image/png"/>',
}


def cover_epub(kind, chapters, spine, image=None, media="image/png"):
    item = COVER_ITEM[kind].replace("image/png", media)
    data = epub(chapters, spine, manifest_extra=item,
                extra=[("OEBPS/images/cover.png", tiny_png(6, 8) if image is None else image)])
    if kind == "epub2":
        # The EPUB 2 form names the cover item in the metadata.
        buf = io.BytesIO()
        with zipfile.ZipFile(io.BytesIO(data)) as src, zipfile.ZipFile(buf, "w") as dst:
            for info in src.infolist():
                body = src.read(info.filename)
                if info.filename.endswith(".opf"):
                    body = body.replace(b"<manifest>", b'<metadata><meta name="cover" content="img"/></metadata><manifest>')
                dst.writestr(info.filename, body)
        data = buf.getvalue()
    return data


@pytest.mark.parametrize("kind", ["epub3", "epub2"])
def test_declared_cover_is_the_first_page(tmp_path, kind):
    data = cover_epub(kind, {"a": ("a.xhtml", chapter("Alpha"))}, ["a"])
    result = convert(tmp_path, data, "book.epub")
    assert len(result.pages) == 2
    assert len(result.images()) == 1 and result.lines(1) == []
    assert result.lines(2)[0] == "Alpha"


def tiny_jpeg(width, height):
    from PIL import Image
    out = io.BytesIO()
    Image.new("L", (width, height), 200).save(out, "JPEG")
    return out.getvalue()


# A declared cover of a few pixels is a stand-in: the book starts with its first chapter.
@pytest.mark.parametrize("kind, image, media, size", [
    ("epub3", tiny_jpeg(1, 1), "image/jpeg", "1x1"),
    ("epub2", tiny_png(1, 1), "image/png", "1x1"),
    ("epub3", tiny_png(4, 2), "image/png", "4x2"),
])
def test_stand_in_cover_gets_no_page(tmp_path, kind, image, media, size):
    data = cover_epub(kind, {"a": ("a.xhtml", chapter("Chapter One"))}, ["a"], image, media)
    result = convert(tmp_path, data, "book.epub")
    assert len(result.pages) == 1 and result.images() == []
    assert result.lines(1)[0] == "Chapter One"
    assert result.warnings == [f"EPUB cover image is only {size} pixels; it was left out and the book starts with "
                               "its first spine document"]


def test_cover_shown_by_a_chapter_is_not_repeated(tmp_path):
    title = '<html xmlns="http://www.w3.org/1999/xhtml"><body><img src="images/cover.png" alt="c"/></body></html>'
    data = cover_epub("epub3", {"t": ("titlepage.xhtml", title), "a": ("a.xhtml", chapter("Alpha"))}, ["t", "a"])
    result = convert(tmp_path, data, "book.epub")
    assert len(result.images()) == 1
    assert result.lines(len(result.pages))[0] == "Alpha"


def test_missing_cover_adds_only_a_notice(tmp_path):
    data = epub({"a": ("a.xhtml", chapter("Alpha"))}, ["a"], manifest_extra=COVER_ITEM["epub3"])
    result = convert(tmp_path, data, "book.epub")
    assert len(result.pages) == 1 and result.images() == []
    assert result.warnings == ["missing EPUB image parts were omitted"]


@pytest.mark.parametrize("body", [
    # Mis-nested and unclosed elements and a bare '<' around a closed image tag.
    '<p>Mis <b>nested <i>words</b> here</i> and a < b<p><img src="../images/a.png" alt="a"/> after',
    # An HTML image tag that is never closed, inside implied list item ends.
    '<ul><li>one<li>two <img src="../images/a.png" alt="a"></ul><p>after',
], ids=["misnested", "unclosed-img"])
def test_tag_soup_chapter_keeps_its_images(tmp_path, body):
    soup = f'<html><body><h1>Soup</h1>{body}</body></html>'
    data = epub({"a": ("text/a.xhtml", soup)}, ["a"], extra=[("OEBPS/images/a.png", tiny_png(4, 3))])
    result = convert(tmp_path, data, "book.epub")
    assert len(result.images()) == 1
    assert "after" in " ".join(result.lines(1))
    assert not [w for w in result.warnings if "could not be scanned" in w or "could not be parsed" in w]


def spine_book(items, spine, files):
    """A book of manifest `items` (id, href, media type, fallback) read in `spine` order, the
    files under OEBPS/."""
    manifest = "".join(f'<item id="{i}" href="{h}" media-type="{m}"' + (f' fallback="{f}"' if f else "") + "/>"
                       for i, h, m, f in items)
    refs = "".join(f'<itemref idref="{i}"/>' for i in spine)
    opf = ('<?xml version="1.0"?><package xmlns="http://www.idpf.org/2007/opf"><manifest>'
           f"{manifest}</manifest><spine>{refs}</spine></package>")
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as z:
        z.writestr("mimetype", "application/epub+zip")
        z.writestr("META-INF/container.xml", CONTAINER.format(path="OEBPS/content.opf"))
        z.writestr("OEBPS/content.opf", opf)
        for name, data in files.items():
            z.writestr("OEBPS/" + name, data)
    return buf.getvalue()


GIF = b"GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01\x00\x00\x00\x00,\x00\x00\x00\x00" \
      b"\x01\x00\x01\x00\x00\x02\x02D\x01\x00;"


@pytest.mark.parametrize("item, files, pictures, texts, notice", [
    # A PNG or JPEG spine item is a page picture (it was its bytes read as Windows-1252 text).
    (("p1", "img/p1.jpg", "image/jpeg", ""), {"img/p1.jpg": "JPEG"}, 1, [], None),
    (("p1", "img/p1.png", "image/png", ""), {"img/p1.png": "PNG"}, 1, [], None),
    (("p1", "img/p1.jpg", "image/jpeg", "f"), {"img/p1.jpg": "JPEG"}, 1, [], None),
    # Bytes that are a picture are one whatever the manifest says.
    (("p1", "img/p1.xhtml", "application/xhtml+xml", ""), {"img/p1.xhtml": "PNG"}, 1, [], None),
    # Another type follows its fallback ...
    (("p1", "doc.pdf", "application/pdf", "f"), {"doc.pdf": b"%PDF-1.4\n"}, 0, ["Fallback text"], None),
    (("p1", "anim.gif", "image/gif", "pic"), {"anim.gif": GIF}, 1, [], None),
    # ... else is skipped with a notice.
    (("p1", "doc.pdf", "application/pdf", ""), {"doc.pdf": b"%PDF-1.4\n"}, 0, [],
     "EPUB spine resource 'doc.pdf' of type 'application/pdf' has no document or picture fallback and was skipped"),
    (("p1", "anim.gif", "image/gif", "loop"), {"anim.gif": GIF}, 0, [],
     "EPUB spine resource 'anim.gif' of type 'image/gif' has no document or picture fallback and was skipped"),
    (("p1", "anim.gif", "application/xhtml+xml", ""), {"anim.gif": GIF}, 0, [],
     "EPUB spine resource 'OEBPS/anim.gif' is a image/gif picture, which is not shown, and was skipped"),
], ids=["jpeg", "png", "jpeg with fallback", "picture bytes", "pdf fallback", "gif fallback picture",
        "pdf no fallback", "fallback loop", "gif bytes"])
def test_spine_items_by_type(tmp_path, item, files, pictures, texts, notice):
    files = {name: tiny_png(40, 30) if data == "PNG" else tiny_jpeg(40, 30) if data == "JPEG" else data
             for name, data in files.items()}
    files.update({"p0.xhtml": chapter("Opening"), "p2.xhtml": chapter("Closing"), "f.xhtml": chapter("Fallback"),
                  "pic.png": tiny_png(40, 30)})
    items = [("p0", "p0.xhtml", "application/xhtml+xml", ""), item, ("p2", "p2.xhtml", "application/xhtml+xml", ""),
             ("f", "f.xhtml", "application/xhtml+xml", ""), ("pic", "pic.png", "image/png", ""),
             ("loop", "anim.gif", "image/gif", "p1")]
    result = convert(tmp_path, spine_book(items, ["p0", "p1", "p2"], files), "book.epub")
    assert result.lines(1)[0] == "Opening" and result.lines()[-2:] == ["Closing", "Closing text"]
    assert len(result.images()) == pictures
    for text in texts:
        assert text in result.text()
    # Never a picture's bytes as text.
    assert not any(marker in result.text() for marker in ("JFIF", "PNG", "GIF89a", "\u00ff\u00d8", "%PDF"))
    assert not any("Windows-1252" in w for w in result.warnings)
    if notice:
        assert notice in result.warnings
    if pictures:
        assert len(result.pages) == 3 and result.lines(2) == []
