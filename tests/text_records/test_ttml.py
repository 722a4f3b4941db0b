"""TTML subtitles: cue lines with their time ranges resolved through parallel containers,
ids and collapsed text, the loss counters, and the converter's errors and limits."""

import pytest

from records_helpers import convert, failure

NS = "http://www.w3.org/ns/ttml"
HEADING = "TTML subtitles"
SKIPPED = "malformed or empty TTML cues were skipped"
UNSUPPORTED = "TTML time expression(s) were unsupported; affected cues were skipped"
STYLING = "TTML styles, regions, and visual layout were not reproduced"


def tt(body, root_attrs=""):
    return f'<?xml version="1.0"?>\n<tt xmlns="{NS}"{root_attrs}><body>{body}</body></tt>\n'


def cues(case):
    """The cue lines as drawn. A line holds two spaces after its range and id; the page's word
    wrap draws any run of spaces as one, so the two are read back as one here."""
    texts = case.texts()
    assert texts[0] == HEADING
    return texts[1:]


def drawn(lines):
    return [line.replace("  ", " ") for line in lines]


@pytest.mark.parametrize("body, lines", [
    ('<div><p begin="00:00:01.000" end="00:00:02.000">Hello<br/>world</p></div>',
     ["00:00:01.000\u201300:00:02.000  Hello \u00b7 world"]),
    ('<p xml:id="c1">abc</p>', ["00:00:00.000\u2013? [c1]  abc"]),
    ('<div begin="10s"><p begin="2s" end="5s">a</p><p begin="2s" dur="5s">b</p><p begin="2s" end="5s" dur="1s">c</p>'
     '</div>', ["00:00:12.000\u201300:00:15.000  a", "00:00:12.000\u201300:00:17.000  b",
                "00:00:12.000\u201300:00:15.000  c"]),
    ('<div begin="10s"><p begin="1s">x</p></div>', ["00:00:11.000\u2013?  x"]),
    ('<p begin="1h">  many\n\tspaces   here </p>', ["01:00:00.000\u2013?  many spaces here"]),
    ('<p>caf&#233; &amp; <![CDATA[a &amp; b]]></p>', ["00:00:00.000\u2013?  caf\u00e9 & a &amp; b"]),
    ('<p begin="2s" end="2s">same</p>', ["00:00:02.000\u201300:00:02.000  same"]),
])
def test_cue_lines(tmp_path, body, lines):
    case = convert(tmp_path, "a.ttml", tt(body))
    assert cues(case) == drawn(lines)
    assert case.report["source_format"] == "ttml"


def test_nested_begins_add_up(tmp_path):
    source = f'<tt xmlns="{NS}"><body begin="00:01:00"><div begin="10s"><p begin="1s">x</p></div></body></tt>'
    assert cues(convert(tmp_path, "a.ttml", source)) == drawn(["00:01:11.000\u2013?  x"])


@pytest.mark.parametrize("body, root_attrs, warnings, lines", [
    ('<p begin="5s" end="2s">back</p><p>   </p><p>ok</p>', "", ["2 " + SKIPPED], ["00:00:00.000\u2013?  ok"]),
    ('<p end="00:00:05:10">frames</p><div begin="x"><p>a</p><p>b</p></div><p>ok</p>', "",
     ["3 " + SKIPPED, "2 " + UNSUPPORTED], ["00:00:00.000\u2013?  ok"]),
    ('<p>a <span begin="1s" end="2s">b</span></p>', "",
     ["1 TTML span timing value(s) were flattened into their paragraph cue",
      "1 TTML container end/dur boundary value(s) were ignored; paragraph cue end/dur values are applied"],
     ["00:00:00.000\u2013?  a b"]),
    ('<p tts:color="red">a<image/></p>', ' xmlns:tts="http://www.w3.org/ns/ttml#styling"',
     [STYLING, "1 TTML image/data element(s) were omitted; only text-profile content is rendered"],
     ["00:00:00.000\u2013?  a"]),
    ('<p>a\x0cb\tc</p>', ' timeBase="MEDIA"', ["1 TTML control character(s) were removed"],
     ["00:00:00.000\u2013?  ab c"]),
    (f'<p xml:id="{"i" * 1025}">long id</p><p>ok</p>', "", ["1 " + SKIPPED], ["00:00:00.000\u2013?  ok"]),
])
def test_losses_are_counted(tmp_path, body, root_attrs, warnings, lines):
    case = convert(tmp_path, "a.ttml", tt(body, root_attrs))
    assert case.warnings == warnings
    assert cues(case) == drawn(lines)
    assert case.report["pages"][0]["warnings"] == warnings


def test_paragraphs_outside_the_body_open_no_cue(tmp_path):
    source = f'<tt xmlns="{NS}"><head><p>head text</p></head><p>root text</p><body><p>cue</p></body></tt>'
    case = convert(tmp_path, "a.ttml", source)
    assert cues(case) == drawn(["00:00:00.000\u2013?  cue"]) and case.warnings == []


def test_prefixed_root(tmp_path):
    source = f'<t:tt xmlns:t="{NS}"><t:body><t:p t:begin="1s">x</t:p></t:body></t:tt>'
    assert cues(convert(tmp_path, "a.ttml", source)) == drawn(["00:00:01.000\u2013?  x"])


@pytest.mark.parametrize("source, message", [
    ('<tt xmlns="urn:x"><body><p>x</p></body></tt>', "XML root is not a recognized TTML <tt> document"),
    (f'<tt xmlns="{NS}"/>', "TTML document has no subtitle body"),
    (f'<tt xmlns="{NS}"><body><p>x</p>', "TTML document ended before all elements closed"),
    (tt("<p> </p>"), "TTML document contains no readable text cues"),
    (tt("<p><span><p>x</p></span></p>"), "TTML paragraph cues may not be nested"),
    (tt('<div timeContainer="SEQ"><p>x</p></div>'), "TTML sequential time containers are not supported"),
    (tt("<p>x</p>", ' timeBase="smpte"'), "TTML timeBase values other than media are not supported"),
    (tt("<p>x</p>") + "junk", "TTML XML has text outside its root element"),
    (tt("<p>x</p>") + "<x/>", "TTML XML contains content after its root element"),
    (f'<tt xmlns="{NS}"><head><![CDATA[x]]></head><body><p>x</p></body></tt>', "TTML CDATA appears outside a text cue"),
    (tt("<p>&nbsp;</p>"), "invalid XML reference in TTML cue text"),
    (f'<!DOCTYPE tt><tt xmlns="{NS}"/>', "TTML document type declarations are not supported"),
    (tt('<p begin="1s" begin="2s">x</p>'), "invalid TTML attribute: duplicate attribute 'begin'"),
    (b'<tt xmlns="' + NS.encode() + b'"><body><p>\xff</p></body></tt>', "TTML input must be UTF-8"),
])
def test_errors(tmp_path, source, message):
    assert message in str(failure(tmp_path, "a.ttml", source))


def test_comment_after_the_root_is_accepted(tmp_path):
    assert cues(convert(tmp_path, "a.ttml", tt("<p>x</p>") + "<!-- end -->\n")) == drawn(["00:00:00.000\u2013?  x"])


def test_event_budget(tmp_path):
    source = f'<tt xmlns="{NS}"><body><p>x</p></body></tt>'
    # Three start tags, one text, three end tags and the end of input: 8 events.
    convert(tmp_path / "ok", "a.ttml", source, max_xml_events=8)
    assert "TTML input exceeds 7 XML events" in str(failure(tmp_path / "n", "a.ttml", source, max_xml_events=7))
    assert "TTML input exceeds 0 XML events" in str(failure(tmp_path / "0", "a.ttml", source, max_xml_events=0))


def test_limits(tmp_path):
    deep = tt("<div>" * 254 + "<p>x</p>" + "</div>" * 254)
    assert "TTML nesting exceeds 256 elements" in str(failure(tmp_path / "deep", "a.ttml", deep))
    assert "TTML cue text exceeds 2097152 bytes" in str(
        failure(tmp_path / "text", "a.ttml", tt("<p>" + "x" * 2097153 + "</p>")))
    assert "TTML XML tag exceeds 1048576 bytes" in str(
        failure(tmp_path / "tag", "a.ttml", tt(f'<p a="{"v" * 1048576}">x</p>')))
    many = tt("<p>x</p>" * 100000 + "<p> </p>")
    assert len(convert(tmp_path / "ok", "a.ttml", many).warnings) == 1
    assert "TTML exceeds 100000 cues" in str(failure(tmp_path / "cues", "a.ttml", tt("<p>x</p>" * 100001)))
