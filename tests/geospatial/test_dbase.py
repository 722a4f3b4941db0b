"""The dBASE table reader end to end: pages of 100 rows by 32 columns, cell texts per type,
code pages from the .cpg sidecar or the language-driver ID, and every refusal before the
first page."""

import json
import xml.etree.ElementTree as ET

import pytest

from lanternquill import _native

from geospatial.shp_helpers import dbf
from map_helpers import SVG

FALLBACK = "dBASE table has no .cpg sidecar or recognized language-driver ID; text is decoded as Windows-1252"


def run(tmp_path, data, cpg=None, cpg_name="x.cpg", **options):
    tmp_path.mkdir(parents=True, exist_ok=True)
    source = tmp_path / "x.dbf"
    source.write_bytes(data)
    if cpg is not None:
        (tmp_path / cpg_name).write_bytes(cpg if isinstance(cpg, bytes) else cpg.encode())
    out = tmp_path / "out"
    report = json.loads(_native._convert_json(str(source), str(out), **options))
    pages = [(out / page["svg"]).read_text(encoding="utf-8") for page in report["pages"]]
    return report, pages


def fails(tmp_path, data, cpg=None, **options):
    out = tmp_path / "out"
    with pytest.raises((ValueError, OSError, RuntimeError)) as caught:
        run(tmp_path, data, cpg, **options)
    assert not out.exists() or not any(out.glob("*.svg")), "a failed conversion left a page"
    message = str(caught.value)
    for kind in ("invalid input: ", "safety limit exceeded: ", "unsupported input: "):
        if message.startswith(kind):
            return message[len(kind):]
    return message


def texts(page):
    return ["".join(el.itertext()).strip() for el in ET.fromstring(page).iter(SVG + "text")]


def warnings_of(report):
    return report.get("warnings", [])


def test_language_driver_0x03_decodes_windows_1252(tmp_path):
    data = dbf([("NAME", "C", 10)], [["café".encode("cp1252")]], ldid=0x03)
    report, pages = run(tmp_path, data)
    assert "café" in texts(pages[0])
    assert FALLBACK not in json.dumps(report)


@pytest.mark.parametrize("ldid, fallback", [(0x57, False), (0x00, True), (0xEE, True), (0x01, False)])
def test_language_driver_ids(tmp_path, ldid, fallback):
    data = dbf([("NAME", "C", 10)], [[b"abc"]], ldid=ldid)
    report, pages = run(tmp_path, data)
    assert (FALLBACK in json.dumps(report)) == fallback
    assert "abc" in texts(pages[0])


def test_dos_code_page_from_the_driver_id(tmp_path):
    data = dbf([("NAME", "C", 10)], [["café".encode("cp437")]], ldid=0x01)
    _, pages = run(tmp_path, data)
    assert "café" in texts(pages[0])


@pytest.mark.parametrize("cpg, text, encoded", [
    ("UTF-8\n", "café", "café".encode()),
    ("ANSI 1252", "café", "café".encode("cp1252")),
    ("windows_1252", "café", "café".encode("cp1252")),
    ("\ufeff1251", "Ж", "Ж".encode("cp1251")),
    # The OEM code pages as ESRI writes them, bare numbers (a real table of Debian's
    # r-cran-rgdal carries "852").
    ("852", "Łódź", "Łódź".encode("cp852")),
    ("866\r\n", "Ж", "Ж".encode("cp866")),
    ("437", "café", "café".encode("cp437")),
    ("874", "ก", "ก".encode("cp874")),
])
def test_cpg_sidecar_labels(tmp_path, cpg, text, encoded):
    data = dbf([("NAME", "C", 10)], [[encoded]], ldid=0xEE)
    report, pages = run(tmp_path, data, cpg)
    assert text in texts(pages[0])
    assert FALLBACK not in json.dumps(report)


def test_cpg_errors(tmp_path):
    data = dbf([("NAME", "C", 10)], [[b"a"]])
    assert fails(tmp_path / "a", data, "cp1252") == (
        "dBASE code page 'cp1252' is not supported; convert the table to UTF-8 first")
    assert fails(tmp_path / "c", data, "855") == (
        "dBASE code page '855' is not supported; convert the table to UTF-8 first")
    assert fails(tmp_path / "b", data, b"\xff") == "invalid dBASE table: .cpg code-page sidecar is not ASCII/UTF-8"


def test_upper_case_cpg_is_found_and_lower_case_wins(tmp_path):
    data = dbf([("NAME", "C", 10)], [["Ж".encode("cp1251")]], ldid=0x57)
    _, pages = run(tmp_path / "upper", data, "1251", cpg_name="x.CPG")
    assert "Ж" in texts(pages[0])
    (tmp_path / "both").mkdir()
    (tmp_path / "both" / "x.CPG").write_text("bogus")
    _, pages = run(tmp_path / "both", data, "1252")
    assert "Ж".encode("cp1251").decode("cp1252") in texts(pages[0])


def test_a_bad_date_in_the_last_record_leaves_no_pages(tmp_path):
    rows = [[b"20240229"]] * 250 + [[b"2024 229"]]
    data = dbf([("DAY", "D", 8)], rows)
    assert fails(tmp_path, data) == "invalid dBASE table: date field 'DAY' is not YYYYMMDD"


def test_cell_texts(tmp_path):
    fields = [("D", "D", 8), ("L", "L", 1), ("N", "N", 8), ("M", "M", 10), ("G", "G", 3), ("B", "B", 2), ("I", "I", 4)]
    rows = [[b"20240229", b"t", b"  -12.50", b"1", b"x", b"y", b"z"],
            [b"20241399", b"?", b"", b"", b"", b"", b""],
            [b"00000000", b"N", b"3", b"", b"", b"", b""]]
    report, pages = run(tmp_path, dbf(fields, rows))
    cells = texts(pages[0])
    for expected in ["2024-02-29", "2024-13-99", "Yes", "No", "-12.50", "[memo omitted]", "[type G omitted]",
                     "[type B omitted]", "[type I omitted]"]:
        assert expected in cells
    dumped = json.dumps(report, ensure_ascii=False)
    assert "dBASE field type(s) BGI are shown as omitted placeholders" in dumped
    assert "dBASE memo values in companion DBT files are not loaded" in dumped


@pytest.mark.parametrize("fields, rows, message", [
    ([("L", "L", 1)], [[b"X"]], "invalid dBASE table: logical field 'L' contains invalid byte 0x58"),
    ([("N", "N", 4)], [[b"\xff\xfe"]], "invalid dBASE table: numeric field 'N' is not ASCII"),
    ([("D", "D", 7)], [[b"2024022"]], "invalid dBASE table: field 'D' type 'D' has width 7, expected 8"),
])
def test_value_and_field_errors(tmp_path, fields, rows, message):
    assert fails(tmp_path, dbf(fields, rows)) == message


def test_header_errors(tmp_path):
    good = dbf([("A", "C", 2)], [[b"ab"]])
    cases = [
        (good[:32] + b"\r", None, "invalid dBASE table: field descriptor terminator is missing"),
        (bytes([0x04]) + good[1:], None, "dBASE version 0x04 is unsupported; dBASE III and III+ tables are supported"),
        (good + b"\x1a", None, "invalid dBASE table: table declares %d bytes of header and records but input has %d bytes"
         % (len(good) - 1, len(good) + 1)),
        (good[:65] + b"#" + good[66:], None, "invalid dBASE table: record 1 has an invalid deletion marker 0x23"),
    ]
    for i, (data, cpg, message) in enumerate(cases):
        assert fails(tmp_path / str(i), data, cpg) == message


def test_paging_and_deleted_records(tmp_path):
    rows = [[str(i).encode()] for i in range(252)]
    report, pages = run(tmp_path / "rows", dbf([("N", "N", 5)], rows, deleted=(0, 1)))
    assert len(pages) == 3
    assert "dBASE table rows 101–200 of 250 active records" in pages[1]
    assert "dBASE table rows 201–250 of 250 active records" in pages[2]
    assert "2 deleted dBASE record(s) were omitted" in json.dumps(report, ensure_ascii=False)

    fields = [("F%d" % i, "C", 1) for i in range(40)]
    report, pages = run(tmp_path / "wide", dbf(fields, []))
    assert len(pages) == 2
    assert "dBASE Table — columns 1–32" in pages[0] and "dBASE Table — columns 33–40" in pages[1]
    assert all("dBASE table with 40 fields and no active records" in page for page in pages)

    message = fails(tmp_path / "max", dbf([("N", "N", 5)], rows[:101]), max_pages=1)
    assert message == "dBASE table requires 2 output pages; maximum is 1"


def with_padding(table, pad):
    """The table with `pad` zero bytes between the descriptor terminator and the first record."""
    import struct
    header_len = struct.unpack_from("<H", table, 8)[0]
    head = table[:header_len] + b"\0" * pad
    return head[:8] + struct.pack("<H", header_len + pad) + head[10:] + table[header_len:]


def texts_of(page):
    return ["".join(t.itertext()).strip() for t in ET.fromstring(page).iter(SVG + "text")]


def test_a_table_of_300_fields_is_read_past_255_descriptors(tmp_path):
    fields = [("F%d" % i, "C", 10) for i in range(300)]
    report, pages = run(tmp_path, dbf(fields, [[b"v%d" % i for i in range(300)]]))
    # 300 columns in groups of 32: ten pages, the last with fields 289-300.
    assert len(pages) == 10
    assert "F299" in texts_of(pages[-1]) and "v299" in texts_of(pages[-1])


def test_a_table_without_fields_gives_a_page_of_its_record_count(tmp_path):
    report, [page] = run(tmp_path, dbf([], [[], [], []]))
    assert "dBASE table has no fields; only its record count is shown" in report["warnings"]
    assert "3" in texts_of(page)
    assert "dBASE table with no fields and 3 active records" in page


def test_padding_after_the_terminator_is_skipped(tmp_path):
    table = dbf([("NAME", "C", 4)], [[b"ab"], [b"cd"]])
    _, [page] = run(tmp_path / "padded", with_padding(table, 2))
    _, [plain] = run(tmp_path / "plain", table)
    assert texts_of(page) == texts_of(plain) and "cd" in texts_of(page)
