"""ACIS SAT summaries end to end: the counted rows, the header cut, detection and the limits."""

import pytest

from cad.cad_helpers import convert, texts
from table_texts import joined_cell_texts

NOTICES = ["ACIS SAT coordinates, NURBS coefficients, topology links, attributes, colors, IDs and model values are "
           "omitted or redacted; only entity counts are shown",
           "ACIS tessellation, healing, Boolean operations, external references and SAB/binary payloads never run"]


def test_rows_count_words_as_written(tmp_path):
    data = b"700 0 1 0\r\nbody $-1 #\r\nBody x\r\nBODY, y\r\n-0 face $1 #\r\nplane-surface $2\r\nface z\r\n"
    report, pages = convert(tmp_path, "m.sat", data)
    assert report["source_format"] == "sat" and report["warnings"] == NOTICES
    assert report["pages"][0]["warnings"] == NOTICES
    words = texts(pages[0])
    assert "ACIS SAT model" in words
    cells = words[words.index("Detail") + 1:]
    assert cells == ["Model", "4", "lines=6 header=700 0 1 0", "BODY", "1", "geometry omitted", "Body", "1",
                     "geometry omitted", "body", "1", "geometry omitted", "face", "1", "geometry omitted"]


def test_long_header_is_cut(tmp_path):
    report, pages = convert(tmp_path, "h.sat", b"a" * 600 + b"\nbody\n")
    # The cell wraps: its lines are read together.
    cells = joined_cell_texts(pages[0])
    detail = [c for c in cells if c.startswith("lines=")][0]
    assert detail.startswith("lines=1 header=aaa") and detail.endswith("…")


@pytest.mark.parametrize("data,message", [
    (b"body first line\n-0 body\n", "ACIS SAT contains no supported entity records"),
    (b"700\nbody \xff\n", "ACIS SAT must be UTF-8/ASCII text: "),
    (b"700\n" + b"\n" * 2000000, "ACIS SAT lines exceed 2000000"),
    (b"700\nbody " + b"x" * 1048576 + b"\n", "ACIS SAT line exceeds 1048576 bytes"),
    (b"700\n" + b"body\n" * 500001, "ACIS SAT entities exceed 500000"),
])
def test_errors(tmp_path, data, message):
    with pytest.raises(ValueError, match=message):
        convert(tmp_path, "e.sat", data)


def test_sat_detected_by_content(tmp_path):
    report, _ = convert(tmp_path, "model", b"700 0 1 0\n@8 ACIS 7.0\nface $-1 #\n")
    assert report["source_format"] == "sat"
