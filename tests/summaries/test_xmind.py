"""XMind packages built in the tests: topic titles as headings at their depth, from
content.xml or content.json, and the limits and refusals in their fixed wording."""

import io
import json
import xml.etree.ElementTree as ET
import zipfile

import pytest

from lanternquill import _native

SVG = "{http://www.w3.org/2000/svg}"
NS = 'xmlns="urn:xmind:xmap:xmlns:content:2.0"'
WARNING = "XMind relationships, notes, attachments, hyperlinks, and canvas coordinates are omitted"


def package(entries):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in entries.items():
            z.writestr(name, data)
    return buffer.getvalue()


def content_xml(body):
    return f'<?xml version="1.0" encoding="UTF-8"?><xmap-content {NS}><sheet><title>Sheet 1</title>{body}</sheet></xmap-content>'


def nested(titles):
    body = ""
    for title in reversed(titles):
        inner = f"<children><topics>{body}</topics></children>" if body else ""
        body = f"<topic><title>{title}</title>{inner}</topic>"
    return body


def convert(tmp_path, data, **options):
    tmp_path.mkdir(parents=True, exist_ok=True)
    source = tmp_path / "map.xmind"
    source.write_bytes(data)
    out = tmp_path / "out"
    report = json.loads(_native._convert_json(str(source), str(out), **options))
    svgs = [(out / page["svg"]).read_text(encoding="utf-8") for page in report["pages"]]
    return report, svgs


def error_of(tmp_path, data, **options):
    with pytest.raises(ValueError) as info:
        convert(tmp_path, data, **options)
    return str(info.value)


def headings(svg):
    """(text, heading level) of every text line, in order."""
    return [("".join(t.itertext()).strip(), int(t.get("data-semantic-role").removeprefix("heading-")))
            for t in ET.fromstring(svg).iter(SVG + "text")]


def test_depth_gives_level_clamped_to_six(tmp_path):
    titles = [f"T{i}" for i in range(1, 8)]
    report, svgs = convert(tmp_path, package({"content.xml": content_xml(nested(titles))}))
    lines = headings(svgs[0])
    assert [text for text, _ in lines] == titles  # the sheet's own title gives no heading
    assert [level for _, level in lines] == [1, 2, 3, 4, 5, 6, 6]
    assert report["warnings"] == [WARNING]
    assert WARNING in report["pages"][0]["warnings"]


def test_title_whitespace_and_entities(tmp_path):
    body = ("<topic><title>  Big   wide\n title  </title><children><topics>"
            "<topic><title>   </title></topic><topic><title>A&amp;B &#x263A;</title></topic>"
            "</topics></children></topic>")
    _, svgs = convert(tmp_path, package({"content.xml": content_xml(body)}))
    assert [text for text, _ in headings(svgs[0])] == ["Big wide title", "A&B \u263a"]


def test_xml_wins_over_json_even_without_titles(tmp_path):
    data = package({"content.json": json.dumps({"rootTopic": {"title": "J"}}),
                    "content.xml": content_xml("<topic/>")})
    assert "XMind content contains no topic titles" in error_of(tmp_path, data)


@pytest.mark.parametrize("document, expected", [
    ({"rootTopic": {"title": "Root", "children": {"attached": [{"title": "A", "children": {"attached": [
        {"title": "A1"}]}}, {"title": "B"}], "detached": [{"title": "Loose"}]}}}, ["Root", "A", "A1", "B"]),
    ({"root_topic": {"title": " only   snake "}}, ["only snake"]),
    ({"title": "Self", "children": {"attached": ["not a topic", {"title": "Kid"}]}}, ["Self", "Kid"]),
])
def test_json_outline(tmp_path, document, expected):
    _, svgs = convert(tmp_path, package({"content.json": json.dumps(document)}))
    assert [text for text, _ in headings(svgs[0])] == expected


def test_json_depth_levels(tmp_path):
    topic = {"title": "L8"}
    for i in range(7, 0, -1):
        topic = {"title": f"L{i}", "children": {"attached": [topic]}}
    _, svgs = convert(tmp_path, package({"content.json": json.dumps({"rootTopic": topic})}))
    assert [level for _, level in headings(svgs[0])] == [1, 2, 3, 4, 5, 6, 6, 6]


@pytest.mark.parametrize("entries, options, message", [
    ({"content.json": json.dumps([{"rootTopic": {"title": "Sheet"}}])}, {}, "XMind content contains no topic titles"),
    ({"other.txt": "x"}, {}, "XMind package contains neither content.xml nor content.json"),
    ({"content.json": "{"}, {}, "invalid XMind content.json: "),
    ({"content.xml": content_xml(nested(["a"]))}, {"max_xml_events": 0}, "XMind content.xml exceeds 0 parser events"),
    ({"content.xml": content_xml(nested(["a"] * 3))}, {"max_xml_events": 5},
     "XMind content.xml exceeds 5 parser events"),
    ({"content.xml": '<!DOCTYPE x [<!ENTITY e "boom">]><x><topic><title>&e;</title></topic></x>'}, {},
     "XMind document type declarations are not supported"),
    ({"content.xml": "<x>" + "<a>" * 300 + "</a>" * 300 + "</x>"}, {}, "XMind XML nesting exceeds 256"),
])
def test_refusals(tmp_path, entries, options, message):
    assert message in error_of(tmp_path, package(entries), **options)


def test_malformed_xml_is_an_xml_error(tmp_path):
    with pytest.raises(Exception, match="mismatched end tag"):
        convert(tmp_path, package({"content.xml": "<x><topic><title>a</title></x>"}))


def test_not_a_zip(tmp_path):
    assert "invalid XMind ZIP package: " in error_of(tmp_path, b"PK\x03\x04 broken")


def test_event_budget_caps_at_one_million(tmp_path):
    # Each <topic/> is one event; the document's start and end tags and its topic with a
    # title bring the count before the end of input to exactly the budget minus one.
    head = "<x><topic><title>t</title></topic>"
    fixed = 6  # x start, topic start, title start, text, title end, topic end
    closing = 1
    def document(events_before_end):
        return head + "<topic/>" * (events_before_end - fixed - closing) + "</x>"
    _, svgs = convert(tmp_path / "a", package({"content.xml": document(999999)}), max_xml_events=5000000)
    assert headings(svgs[0])[0][0] == "t"
    assert "XMind content.xml exceeds 1000000 parser events" in error_of(
        tmp_path / "b", package({"content.xml": document(1000000)}), max_xml_events=5000000)
