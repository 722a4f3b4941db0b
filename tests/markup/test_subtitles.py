"""SubRip and WebVTT files end to end: one paragraph per cue with its time range and
identifier, flattened tags and speakers, WebVTT character references, the counted notices,
the legacy SubRip decodings, the page labels and the errors."""

import pytest

from markup_helpers import convert


def cues(pages):
    """The cue paragraphs as drawn (the renderer draws a run of spaces as one)."""
    return [t for k, t in pages.texts() if k == "p"]


def test_subrip_cue_and_labels(tmp_path):
    pages = convert(tmp_path, "1\n00:00:01,000 --> 00:00:04,000\nHello\n<i>world</i>\n\n"
                              "2\n00:00:05,000 --> 00:00:04,000\nbackwards\n\n3\n00:00:06,000 --> 00:00:06,000\nsame\n<i></i>\n",
                    "a.srt")
    assert pages.text_of("heading") == ["SubRip subtitles"]
    assert cues(pages) == ["00:00:01.000–00:00:04.000 [1] Hello · world", "00:00:06.000–00:00:06.000 [3] same"]
    assert pages.warnings == ["1 malformed subtitle blocks were skipped",
                              "2 subtitle inline styling and timed-text tags were flattened to readable text"]
    root = pages.root()
    assert root.get("data-source-format") == "srt"
    assert root.find("{http://www.w3.org/2000/svg}title").text == "SubRip subtitles"
    assert pages.page_warnings() == pages.warnings


def test_webvtt_header_speakers_references_and_notices(tmp_path):
    pages = convert(tmp_path, "WEBVTT - Demo\nKind: captions\n\nNOTE a comment\n\nSTYLE\n::cue {}\n\n"
                              "00:01.000 --> 00:02.500 align:start position:10%\n<v Narrator>We are here\n<c.yellow></c>\n\n"
                              "id-2\n00:00:03.000 --> 00:00:04.000\nTom &amp; Jerry &lt;3 &#x263A; &bogus; a < b <3 you\n",
                    "a.vtt")
    assert cues(pages)[0] == "Track: - Demo · Kind: captions"
    assert cues(pages)[1] == "00:00:01.000–00:00:02.500 Narrator: We are here"
    assert cues(pages)[2] == "00:00:03.000–00:00:04.000 [id-2] Tom & Jerry <3 ☺ &bogus; a < b <3 you"
    assert pages.warnings == ["1 WebVTT NOTE comment blocks were omitted", "1 WebVTT STYLE/REGION blocks were omitted",
                              "1 cue positioning/settings were not reproduced",
                              "2 subtitle inline styling and timed-text tags were flattened to readable text"]
    assert pages.root().get("data-source-format") == "vtt"


def test_subrip_keeps_references_literal(tmp_path):
    pages = convert(tmp_path, "1\n00:00:01,000 --> 00:00:02,000\nTom &amp; Jerry\n", "a.srt")
    assert cues(pages) == ["00:00:01.000–00:00:02.000 [1] Tom &amp; Jerry"]


@pytest.mark.parametrize("data, notice, text", [
    (b"\xff\xfe" + "1\n00:00:01,000 --> 00:00:02,000\nCaf\u00e9\n".encode("utf-16-le"),
     "SubRip input was decoded from UTF-16LE", "Café"),
    (b"\xfe\xff" + "1\n00:00:01,000 --> 00:00:02,000\nCaf\u00e9\n".encode("utf-16-be"),
     "SubRip input was decoded from UTF-16BE", "Café"),
    (b"1\n00:00:01,000 --> 00:00:02,000\nCaf\xe9 \x80\n",
     "SubRip input was not UTF-8; Windows-1252 fallback decoding was used", "Café €"),
])
def test_subrip_legacy_decodings(tmp_path, data, notice, text):
    pages = convert(tmp_path, data, "a.srt")
    assert cues(pages) == ["00:00:01.000–00:00:02.000 [1] " + text]
    assert pages.warnings[-1] == notice and notice in pages.page_warnings()


@pytest.mark.parametrize("name, data, message", [
    ("a.srt", b"1\n00:00:01.000 --> 00:00:02.000\nx\n", "SubRip subtitles contains no valid subtitle cues"),
    ("a.srt", b"", "SubRip subtitles contains no valid subtitle cues"),
    ("a.vtt", b"", "WebVTT input must start with the WEBVTT signature"),
    ("a.vtt", b" WEBVTT\n\n00:01.000 --> 00:02.000\nx\n", "WebVTT input must start with the WEBVTT signature"),
    ("a.vtt", b"WEBVTT-X\n", "WebVTT input must start with the WEBVTT signature"),
    ("a.vtt", b"WEBVTT\n\n00:01.000 --> 00:02.000\n\xff\n", "WebVTT input must be valid UTF-8"),
    ("a.srt", b"\xff\xfe1\x00\n", "SubRip subtitles contains invalid text for the detected encoding"),
])
def test_errors(tmp_path, name, data, message):
    with pytest.raises(ValueError, match=message):
        convert(tmp_path, data, name)


def test_webvtt_with_bom_and_cr_line_breaks(tmp_path):
    pages = convert(tmp_path, "\ufeffWEBVTT\r\r00:01.000 --> 00:02.000\rline\r", "a.vtt")
    assert cues(pages) == ["00:00:01.000–00:00:02.000 line"]


def test_detected_by_content(tmp_path):
    pages = convert(tmp_path, "1\n00:00:01,000 --> 00:00:02,000\nhi\n", "captions")
    assert pages.root().get("data-source-format") == "srt"
