"""CBZ comic archives end to end: one page per PNG or JPEG member in natural name order,
pages of the image's own size, members skipped and counted, oversized scans skipped with a
notice that names them, and the errors of archives without usable pages."""

import io
import zipfile

import pytest

from markup_helpers import convert, png, png_header_only


def cbz(tmp_path, members, name="book.cbz", **options):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as archive:
        for member, data in members:
            if isinstance(member, zipfile.ZipInfo):
                archive.writestr(member, data)
            else:
                archive.writestr(member, data)
    return convert(tmp_path, buffer.getvalue(), name, **options)


def titles(pages):
    return [root.find("{http://www.w3.org/2000/svg}title").text for root in pages.roots]


def test_natural_order_and_page_sizes(tmp_path):
    pages = cbz(tmp_path, [("page10.png", png(3, 2)), ("page2.png", png(1, 1)), ("Page3.png", png(5, 4)),
                           ("dir/", b""), ("readme.txt", b"x"), ("cover.PNG", png(2, 2))])
    sizes = [(p["width_points"], p["height_points"]) for p in pages.report["pages"]]
    assert sizes == [(2, 2), (1, 1), (5, 4), (3, 2)]
    assert titles(pages) == ["Comic page 1", "Comic page 2", "Comic page 3", "Comic page 4"]
    image = next(pages.root(1).iter("{http://www.w3.org/2000/svg}image"))
    assert image.get("id") == "cbz-image-1" and image.get("width") == "2"
    assert pages.root(1).get("data-source-format") == "cbz"
    assert pages.warnings == []


def test_other_and_malformed_members_are_counted(tmp_path):
    pages = cbz(tmp_path, [("a.jpg", b"GIF89a" + b"\0" * 10), ("b.bmp", b"BM" + b"\0" * 10),
                           ("c.png", b"\x89PNG\r\n\x1a\n broken"), ("d.png", png(2, 2))])
    assert pages.report["page_count"] == 1
    assert pages.warnings == ["CBZ omitted 1 image member(s) with formats other than PNG/JPEG",
                              "CBZ omitted 2 malformed or uninspectable image member(s)"]


def test_an_oversized_scan_is_skipped_and_named(tmp_path):
    pages = cbz(tmp_path, [("01.png", png(2, 2)), ("02.png", png_header_only(8000, 5001)), ("03.png", png(3, 3))])
    assert pages.report["page_count"] == 2
    assert pages.warnings == ["CBZ image '02.png' is 8000x5001; maximum is 40000000 pixels; the page was omitted"]


def test_symlink_members_are_skipped(tmp_path):
    link = zipfile.ZipInfo("link.png")
    link.external_attr = (0o120777 << 16)
    pages = cbz(tmp_path, [(link, "../../secret.png"), ("a.png", png(1, 1))])
    assert pages.report["page_count"] == 1 and pages.warnings == []


@pytest.mark.parametrize("members, options, message", [
    ([("a.txt", b"x")], {}, "CBZ archive contains no PNG or JPEG page images"),
    ([("a.png", b"\x89PNG\r\n\x1a\nbad")], {},
     "CBZ archive has no valid PNG or JPEG pages; unsupported or malformed image entries may have been present"),
    ([("1.png", png(1, 1)), ("2.png", png(1, 1)), ("3.png", png(1, 1))], {"max_pages": 2},
     "CBZ contains more than 2 image members"),
    ([("wide.png", png_header_only(1000001, 1))], {}, "CBZ image 'wide.png' page dimensions exceed the supported range"),
])
def test_errors(tmp_path, members, options, message):
    with pytest.raises(ValueError, match=message):
        cbz(tmp_path, members, **options)
