"""What the XML map readers share: the input cap below max_input_bytes, the XML event budget
taken from max_xml_events, the tree's depth, and document type declarations, each message
naming the reader."""

import pytest

from map_helpers import error_of

DOCS = {
    "gml": ("m.gml", "GML", '<gml:Point xmlns:gml="http://www.opengis.net/gml"><gml:pos>1 2</gml:pos></gml:Point>'),
    "georss": ("f.georss", "GeoRSS",
               '<rss version="2.0" xmlns:georss="http://www.georss.org/georss"><channel><item>'
               '<georss:point>1 2</georss:point></item></channel></rss>'),
    "kml": ("d.kml", "KML", '<kml xmlns="http://www.opengis.net/kml/2.2"><Placemark><Point><coordinates>1,2'
                            '</coordinates></Point></Placemark></kml>'),
    "gpx": ("t.gpx", "GPX", '<gpx xmlns="http://www.topografix.com/GPX/1/1" version="1.1"><wpt lat="1" lon="2"/></gpx>'),
}


@pytest.mark.parametrize("reader", sorted(DOCS))
def test_event_budget_comes_from_the_options(tmp_path, reader):
    name, label, text = DOCS[reader]
    assert error_of(tmp_path, name, text, max_xml_events=3) == f"safety limit exceeded: {label} exceeds 3 XML events"


@pytest.mark.parametrize("reader", sorted(DOCS))
def test_reader_cap_of_32_mib(tmp_path, reader):
    name, label, text = DOCS[reader]
    padded = text.encode() + b" " * (33554433 - len(text.encode()))
    message = error_of(tmp_path, name, padded)
    (tmp_path / name).unlink()
    assert message == f"safety limit exceeded: {label} input exceeds maximum bytes (33554432)"


@pytest.mark.parametrize("reader", sorted(DOCS))
def test_depth_and_doctype(tmp_path, reader):
    name, label, text = DOCS[reader]
    close = text.rindex("</")
    deep = text[:close] + "<x>" * 70 + "</x>" * 70 + text[close:]
    assert error_of(tmp_path, name, deep) == f"safety limit exceeded: {label} XML node/depth limit exceeded"
    assert error_of(tmp_path, name, '<!DOCTYPE x [<!ENTITY e SYSTEM "e.ent">]>' + text) == (
        f"invalid input: {label} document type declarations are not supported")


def test_kmz_input_cap(tmp_path):
    import io
    import zipfile
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as z:
        z.writestr("doc.kml", DOCS["kml"][2])
    data = buffer.getvalue()
    message = error_of(tmp_path, "p.kmz", data, max_input_bytes=len(data) - 1)
    assert message.startswith("safety limit exceeded: ")
