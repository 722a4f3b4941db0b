"""XML in UTF-16, as Windows tools write it, in either byte order, with a byte order mark or with
none (the declaration in two-byte units), is decoded and read like UTF-8 XML: once it failed as
a RuntimeError quoting a tag of letters and zero bytes, then as "not read"."""

import json

import pytest

from lanternquill import _native

COLLADA = ('<?xml version="1.0" encoding="utf-16"?>\n<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" '
           'version="1.4.1"><node/></COLLADA>')


XML = '<?xml version="1.0" encoding="UTF-16"?>\n<a>José</a>\n'
SVG = ('<?xml version="1.0" encoding="UTF-16"?>\n<svg xmlns="http://www.w3.org/2000/svg" width="40" height="40">'
       '<text x="5" y="20">José</text></svg>\n')


@pytest.mark.parametrize("encoding", ["utf-16", "utf-16-le", "utf-16-be", "bom-be"])
@pytest.mark.parametrize("name, text", [("u.xml", XML), ("u.svg", SVG), ("unnamed", XML)])
def test_utf16_xml_is_read(tmp_path, name, text, encoding):
    data = b"\xfe\xff" + text.encode("utf-16-be") if encoding == "bom-be" else text.encode(encoding)
    source = tmp_path / name
    source.write_bytes(data)
    report = json.loads(_native._convert_json(str(source), str(tmp_path / "out")))
    page = (tmp_path / "out" / report["pages"][0]["svg"]).read_text()
    assert "José" in page


def test_odd_length_utf16_is_refused(tmp_path):
    source = tmp_path / "odd.xml"
    source.write_bytes(XML.encode("utf-16-le") + b"x")
    with pytest.raises(ValueError) as caught:
        _native._convert_json(str(source), str(tmp_path / "out"))
    assert str(caught.value) == "invalid input: XML UTF-16LE input has an odd byte length"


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


GOLDEN = __import__("pathlib").Path(__file__).parents[1] / "golden"


@pytest.mark.parametrize("case", ["drawio/edge_children.drawio", "electronics/eagle.sch", "graph_exchange/directed.gexf",
                                  "graph_exchange/network.xgmml", "graph_exchange/shapes.graphml", "mesh/tall_x3d.x3d",
                                  "bpmn/annotation.bpmn", "cmmn/claim.cmmn", "mesh2/tetra_xml.ifcxml", "odf/band.fodt",
                                  "odf/stock.fods", "odf/deck.fodp", "odf/equations.fodg",
                                  "science/dita_topic.dita", "science/jats_article.xml"])
@pytest.mark.parametrize("codec", ["utf-16", "utf-16-be"])
def test_utf16_documents_of_the_xml_formats_draw_as_their_utf8_twins(tmp_path, case, codec):
    import re
    text = (GOLDEN / case).read_text(encoding="utf-8")
    if text.startswith("<?xml"):
        text = re.sub(r'encoding="[^"]*"', 'encoding="UTF-16"', text, count=1)
    else:
        text = '<?xml version="1.0" encoding="UTF-16"?>\n' + text
    name = case.rsplit("/", 1)[1]
    pages = []
    for folder, data in (("u8", (GOLDEN / case).read_bytes()), ("u16", text.encode(codec))):
        (tmp_path / folder).mkdir()
        source = tmp_path / folder / name
        source.write_bytes(data if codec != "utf-16-be" or folder == "u8" else b"\xfe\xff" + data)
        report = json.loads(_native._convert_json(str(source), str(tmp_path / folder / "out")))
        pages.append([(tmp_path / folder / "out" / p["svg"]).read_text() for p in report["pages"]])
    assert pages[0] == pages[1]
