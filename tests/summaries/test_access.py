"""Access database headers built in the tests: the engine, the marker offset where the marker
stands, the bounded head read, and the refusals."""

import json
import xml.etree.ElementTree as ET

import pytest

from lanternquill import _native

SVG = "{http://www.w3.org/2000/svg}"


def database(marker=b"Standard Jet DB", at=4, size=10000, extra=b""):
    head = bytearray(b"\x00\x01\x00\x00" + b"\x00" * (max(size, at + len(marker)) - 4))
    head[at:at + len(marker)] = marker
    head[200:200 + len(extra)] = extra
    return bytes(head[:max(size, at + len(marker))])


def convert(tmp_path, data, name="db.mdb", **options):
    tmp_path.mkdir(parents=True, exist_ok=True)
    source = tmp_path / name
    source.write_bytes(data)
    out = tmp_path / "out"
    report = json.loads(_native._convert_json(str(source), str(out), **options))
    svg = (out / report["pages"][0]["svg"]).read_text(encoding="utf-8")
    return report, svg


def rows(svg):
    cells = ["".join(t.itertext()).strip() for t in ET.fromstring(svg).iter(SVG + "text")]
    return {cells[i]: cells[i + 1] for i in range(len(cells) - 1)}


@pytest.mark.parametrize("marker, extra, engine", [
    (b"Standard Jet DB", b"", "Jet / MDB"),
    (b"Standard ACE DB", b"Standard Jet DB", "ACE / ACCDB"),
    (b"MSISAM Database", b"", "MSISAM"),
])
def test_engine(tmp_path, marker, extra, engine):
    report, svg = convert(tmp_path, database(marker, extra=extra))
    assert rows(svg)["Storage engine"] == engine
    assert report["pages"][0]["warnings"][0].startswith("Access tables, rows, columns")


def test_marker_offset_is_where_the_marker_stands(tmp_path):
    assert rows(convert(tmp_path / "a", database(at=4))[1])["Header marker offset"] == "4"
    assert rows(convert(tmp_path / "b", database(at=100))[1])["Header marker offset"] == "100"


def test_sizes_and_version_marker(tmp_path):
    r = rows(convert(tmp_path / "a", database(size=10000, extra=b"AccessVersion"))[1])
    assert (r["File bytes"], r["Header bytes read"], r["AccessVersion marker"]) == ("10000", "4096", "present")
    r = rows(convert(tmp_path / "b", database(size=2000))[1])
    assert (r["File bytes"], r["Header bytes read"], r["AccessVersion marker"]) == ("2000", "2000", "not in bounded header")
    late = bytearray(database(size=10000))
    late[5000:5013] = b"AccessVersion"
    assert rows(convert(tmp_path / "c", bytes(late))[1])["AccessVersion marker"] == "not in bounded header"


def test_title_and_notice(tmp_path):
    _, svg = convert(tmp_path, database())
    assert "<title>Microsoft Access database header</title>" in svg


def test_unrecognised_and_too_large(tmp_path):
    with pytest.raises(ValueError, match="Access input has no recognized ACE/Jet database header"):
        convert(tmp_path / "a", b"\x00\x01\x00\x01" + b"Standard Jet DB" + b"\0" * 20)
    big = tmp_path / "big.mdb"
    with open(big, "wb") as f:  # sparse: nothing but its size is ever looked at
        f.write(database(size=64))
        f.truncate(2147483649)
    with pytest.raises(ValueError, match=r"Access input exceeds maximum bytes \(2147483648\)"):
        json.loads(_native._convert_json(str(big), str(tmp_path / "o"), max_input_bytes=4 << 30))
