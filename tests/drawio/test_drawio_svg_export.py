"""SVG drawings that embed their draw.io model (as the editor exports them). An export is
drawn from its model by the draw.io reader, whatever its SVG fallback holds. A compressed
export (.svgz) is read as SVG: an ordinary link in the drawing is dropped with a warning and
the drawing is converted; scripts, event handlers and javascript: links are still refused."""

import base64
import gzip
import html
import json
import urllib.parse
import zlib

import pytest

from lanternquill import _native

MODEL = ('<mxfile host="test"><diagram id="a" name="P"><mxGraphModel><root><mxCell id="0"/>'
         '<mxCell id="1" parent="0"/><mxCell id="2" value="Box" style="rounded=0;" vertex="1" parent="1">'
         '<mxGeometry x="10" y="10" width="80" height="40" as="geometry"/></mxCell></root></mxGraphModel>'
         '</diagram></mxfile>')


def export(body, model=MODEL):
    content = f' content="{html.escape(model)}"' if model else ""
    return ('<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="100" '
            f'height="60"{content}><g><rect x="10" y="10" width="80" height="40" fill="#dae8fc"/>{body}</g></svg>')


def convert(tmp_path, text, name="diagram.drawio.svgz"):
    source = tmp_path / name
    data = text.encode("utf-8")
    source.write_bytes(gzip.compress(data, mtime=0) if name.endswith(".svgz") else data)
    out = tmp_path / ("out-" + name)
    report = json.loads(_native._convert_json(str(source), str(out)))
    return report, [(out / p["svg"]).read_text(encoding="utf-8") for p in report["pages"]]


def test_links_are_dropped_with_a_warning_and_the_drawing_is_converted(tmp_path):
    body = ('<a href="https://example.com/docs"><text x="20" y="30">Box</text></a>'
            '<a xlink:href="mailto:team@example.com"><rect x="0" y="0" width="5" height="5"/></a>'
            '<a href="#local"><text x="20" y="50">Here</text></a>')
    report, [page] = convert(tmp_path, export(body))
    assert report["warnings"] == ["2 SVG link(s) were dropped; links are not followed"]
    assert report["pages"][0]["warnings"] == report["warnings"]
    assert ">Box<" in page and ">Here<" in page
    assert "example.com" not in page


@pytest.mark.parametrize("body,message", [
    ('<a href="javascript:alert(1)"><text x="1" y="1">x</text></a>', "javascript:alert(1)"),
    ('<a href=" java script:alert(1)"><text x="1" y="1">x</text></a>', "alert"),
    ('<script>alert(1)</script>', "script"),
    ('<rect x="0" y="0" width="1" height="1" onclick="alert(1)"/>', "onclick"),
    ('<image href="javascript:alert(2)" x="0" y="0" width="1" height="1"/>', "javascript:alert(2)"),
])
def test_active_content_is_still_refused(tmp_path, body, message):
    with pytest.raises(ValueError, match="invalid input") as refused:
        convert(tmp_path, export(body))
    assert message in str(refused.value)


def test_an_external_image_is_left_out_and_named(tmp_path):
    body = '<image href="https://example.com/a.png" x="0" y="0" width="1" height="1"/><text x="20" y="30">Box</text>'
    report, [page] = convert(tmp_path, export(body))
    assert report["warnings"] == [
        "1 external SVG reference(s) were left out; nothing is fetched: https://example.com/a.png"]
    assert ">Box<" in page and "href=&quot;https:" not in page


def compressed(model_xml):
    """A diagram's text as the editor stores it: Base64 of raw DEFLATE of percent-encoded XML."""
    deflate = zlib.compressobj(9, zlib.DEFLATED, -15)
    raw = deflate.compress(urllib.parse.quote(model_xml).encode("ascii")) + deflate.flush()
    return base64.b64encode(raw).decode("ascii")


GRAPH = ('<mxGraphModel><root><mxCell id="0"/><mxCell id="1" parent="0"/>'
         '<mxCell id="2" value="Box" style="rounded=0;" vertex="1" parent="1">'
         '<mxGeometry x="10" y="10" width="80" height="40" as="geometry"/></mxCell></root></mxGraphModel>')
# The editor's usual export: labels as HTML in a foreignObject with a text fallback, and the
# model's diagrams compressed or as plain XML.
FALLBACK = ('<switch><foreignObject x="10" y="10" width="80" height="40"><div xmlns="http://www.w3.org/1999/xhtml">'
            'Box</div></foreignObject><text x="20" y="30">Fallback</text></switch>')


@pytest.mark.parametrize("model", [
    MODEL,
    f'<mxfile host="test"><diagram id="a" name="P">{compressed(GRAPH)}</diagram></mxfile>',
])
def test_an_export_is_drawn_from_its_model(tmp_path, model):
    report, [page] = convert(tmp_path, export(FALLBACK, model), name="diagram.drawio.svg")
    assert report["source_format"] == "drawio" and report["warnings"] == []
    assert "<title>P</title>" in page
    assert 'id="drawio-page"' in page and ">Box<" in page
    # Nothing of the SVG fallback: its fill, its foreignObject and its text.
    assert "#dae8fc" not in page and "Fallback" not in page and "foreignObject" not in page


def test_a_model_of_several_diagrams_gives_a_page_each(tmp_path):
    model = MODEL.replace("</diagram>", '</diagram><diagram id="b" name="Q">' + GRAPH + "</diagram>")
    report, pages = convert(tmp_path, export("", model), name="export.svg")
    assert [page.count("<title>P</title>") + 2 * page.count("<title>Q</title>") for page in pages] == [1, 2]
    assert all(">Box<" in page for page in pages)
