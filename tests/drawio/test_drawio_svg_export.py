"""SVG drawings that embed their draw.io model (as the editor exports them): an ordinary link
in the drawing no longer refuses the file; it is dropped with a warning and the drawing is
converted. Scripts, event handlers and javascript: links are still refused."""

import html
import json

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


def convert(tmp_path, text, name="diagram.drawio.svg"):
    source = tmp_path / name
    source.write_text(text, encoding="utf-8")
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
    ('<image href="https://example.com/a.png" x="0" y="0" width="1" height="1"/>', "https://example.com/a.png"),
])
def test_active_content_is_still_refused(tmp_path, body, message):
    with pytest.raises(ValueError, match="invalid input") as refused:
        convert(tmp_path, export(body))
    assert message in str(refused.value)
