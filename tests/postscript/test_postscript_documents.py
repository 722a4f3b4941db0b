"""PostScript documents as source printers write them: standard fonts copied under names of
their own keep their face and widths, and a document that names its medium gets that page
with its drawing in place, while EPS files (and documents whose box the medium does not
hold) keep their bounding box."""

import json
import re
import xml.etree.ElementTree as ET

import pytest

from lanternquill import _native

SVG = "{http://www.w3.org/2000/svg}"


def convert(tmp_path, text, name="listing.ps"):
    tmp_path.mkdir(parents=True, exist_ok=True)
    source = tmp_path / name
    source.write_bytes(text.encode("latin-1"))
    out = tmp_path / "out"
    report = json.loads(_native._convert_json(str(source), str(out), **{}))
    return report, [ET.parse(out / page["svg"]).getroot() for page in report["pages"]]


def runs(page):
    """(text, font family, textLength) of each text run of the page."""
    return [("".join(t.itertext()), t.get("font-family"), float(t.get("textLength")))
            for t in page.iter(SVG + "tspan")]


# How programs copy a font: entry by entry but FID (enscript's MF), the whole dictionary with
# copy, and a copy defined and then scaled by makefont.
COPIES = {
    "forall but FID": "/{f} findfont dup length dict begin {{1 index /FID ne {{def}} {{pop pop}} ifelse}} forall"
                      " /FontName /F-gs-font def currentdict end /F-gs-font exch definefont pop"
                      " /F-gs-font findfont 10 scalefont setfont",
    "dict copy": "/{f} findfont dup length dict copy dup /FontName /Renamed put /Renamed exch definefont pop"
                 " /Renamed findfont 10 scalefont setfont",
    "makefont of a copy": "/{f} findfont dup length dict copy /HF-gs-font exch definefont [10 0 0 10 0 0] makefont"
                          " setfont",
}
# The face and the advance of four characters at 10 points, as the standard metrics give them.
FACES = {
    "Courier": ("Courier", {"iiii": 24.0, "MMMM": 24.0}),
    "Times-Bold": ("Times", {"iiii": 11.12, "MMMM": 37.76}),
}


@pytest.mark.parametrize("face", list(FACES))
@pytest.mark.parametrize("copy", list(COPIES))
def test_a_renamed_copy_of_a_standard_font_keeps_its_face_and_widths(tmp_path, copy, face):
    text = ("%!PS\n" + COPIES[copy].format(f=face) + "\n72 700 moveto (iiii) show 72 680 moveto (MMMM) show\n"
            "72 660 moveto (iiii) stringwidth pop 100 mul round cvi 8 string cvs show\nshowpage\n")
    _, pages = convert(tmp_path, text)
    family, widths = FACES[face]
    shown = runs(pages[0])
    assert [r[0] for r in shown] == ["iiii", "MMMM", str(round(widths["iiii"] * 100))]
    for run in shown[:2]:
        assert run[1].startswith(family), run
        assert run[2] == pytest.approx(widths[run[0]], abs=0.01)


ENSCRIPT_HEAD = "%!PS-Adobe-3.0\n%%BoundingBox: 18 36 577 806\n"
A4_MEDIA = "%%DocumentMedia: A4 595 842 0 () ()\n"
A4_REQUEST = "<< /PageSize [595 842] >> setpagedevice\n"
LINE = "18 36 moveto 577 806 lineto stroke showpage\n"


# (header, program before the drawing, page size, where the line from (18, 36) starts)
@pytest.mark.parametrize("header, setup, size, start", [
    pytest.param(ENSCRIPT_HEAD + A4_MEDIA, A4_REQUEST, ("595pt", "842pt"), (18, 806), id="enscript-media-and-request"),
    pytest.param(ENSCRIPT_HEAD + A4_MEDIA, "", ("595pt", "842pt"), (18, 806), id="media-comment"),
    pytest.param("%!PS-Adobe-3.0\n%%BoundingBox: 24 24 571 818\n", A4_REQUEST, ("595pt", "842pt"), (18, 806),
                 id="a2ps-request-only"),
    pytest.param(ENSCRIPT_HEAD, "", ("559pt", "770pt"), (0, 770), id="no-medium-keeps-the-box"),
    pytest.param("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 18 36 577 806\n" + A4_MEDIA, A4_REQUEST,
                 ("559pt", "770pt"), (0, 770), id="eps-keeps-its-box"),
    pytest.param("%!PS-Adobe-3.0\n%%BoundingBox: 0 0 801 601\n" + A4_MEDIA, A4_REQUEST, ("801pt", "601pt"),
                 (18, 565), id="larger-box-than-the-medium"),
    pytest.param("%!PS-Adobe-3.0\n" + A4_MEDIA, "", ("595pt", "842pt"), (18, 806), id="no-box"),
])
def test_a_document_naming_its_medium_gets_that_page(tmp_path, header, setup, size, start):
    _, pages = convert(tmp_path, header + "%%EndComments\n" + setup + "1 setlinewidth " + LINE)
    page = pages[0]
    assert (page.get("width"), page.get("height")) == size
    [path] = [e for e in page.iter(SVG + "path") if (e.get("id") or "").startswith("eps-path-")]
    assert [float(v) for v in re.findall(r"-?[\d.]+", path.get("d"))[:2]] == list(start)


def test_a_medium_asked_for_after_the_first_page_begins_is_the_next_pages(tmp_path):
    text = (ENSCRIPT_HEAD + "%%EndComments\n10 10 moveto 20 20 lineto stroke\n" + A4_REQUEST +
            "showpage\n" + A4_REQUEST + LINE)
    _, pages = convert(tmp_path, text)
    assert [(p.get("width"), p.get("height")) for p in pages] == [("559pt", "770pt"), ("595pt", "842pt")]
