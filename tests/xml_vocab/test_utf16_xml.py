"""XML in UTF-16 read as UTF-8 once failed as a RuntimeError quoting a tag of letters and zero
bytes ("unterminated start tag ' n o d e '"); it is named for what it is."""

import json

import pytest

from lanternquill import _native

COLLADA = ('<?xml version="1.0" encoding="utf-16"?>\n<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" '
           'version="1.4.1"><node/></COLLADA>')


@pytest.mark.parametrize("name, data", [
    ("b.xml", '<?xml version="1.0"?><node a="1">hi</node>'.encode("utf-16")),
    ("s.svg", '<svg xmlns="http://www.w3.org/2000/svg"/>'.encode("utf-16")),
])
def test_utf16_xml_is_named(tmp_path, name, data):
    source = tmp_path / name
    source.write_bytes(data)
    with pytest.raises(ValueError) as caught:
        _native._convert_json(str(source), str(tmp_path / "out"))
    assert str(caught.value) == "unsupported input: the document is XML in UTF-16, which is not read"


# COLLADA documents in UTF-16 are transcoded and read: this one reaches the reader's own
# message about its content.
@pytest.mark.parametrize("data", [COLLADA.encode("utf-16"), b"\xfe\xff" + COLLADA.encode("utf-16-be")])
def test_utf16_collada_is_read(tmp_path, data):
    source = tmp_path / "m.dae"
    source.write_bytes(data)
    with pytest.raises(ValueError) as caught:
        _native._convert_json(str(source), str(tmp_path / "out"))
    assert str(caught.value) == "invalid input: COLLADA contains no supported triangle or polygon faces"


def test_utf8_with_bom_still_reads(tmp_path):
    source = tmp_path / "b.xml"
    source.write_bytes(b"\xef\xbb\xbf" + b'<?xml version="1.0"?><node a="1">hi</node>')
    report = json.loads(_native._convert_json(str(source), str(tmp_path / "out")))
    assert report["page_count"] >= 1
