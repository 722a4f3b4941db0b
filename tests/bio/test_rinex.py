"""RINEX files end to end: the three-row summary (header facts, observation and navigation
record counts), the fixed paragraph and warnings, the limits, and that nothing of a station,
coordinate, epoch or measurement reaches the page."""

import pytest

from bio_helpers import convert, desc, fails, page_warnings, texts, title

WARNINGS = ["RINEX station names, antenna/receiver identifiers, coordinates, epochs, satellite observation values "
            "and navigation payloads are omitted or redacted",
            "RINEX external references, receiver processing, cycle-slip detection, geodetic calculations and "
            "network resources never run"]
NOTICE = ("RINEX GNSS header and record structure is rendered as bounded inert metadata; coordinates and "
          "measurements are not exposed")


def label(text, name):
    """A header line: the text in columns 1-60 and the label from column 61."""
    return text.ljust(60) + name


OBS3 = "\n".join([
    label("     3.04           OBSERVATION DATA    M", "RINEX VERSION / TYPE"),
    label("SECRETSTATION", "MARKER NAME"),
    label("  4027893.7120   307045.8150  4919475.1600", "APPROX POSITION XYZ"),
    label("G    4 C1C L1C D1C S1C", "SYS / # / OBS TYPES"),
    label("R    4 C1C L1C D1C S1C", "SYS / # / OBS TYPES"),
    label("", "END OF HEADER"),
    "> 2024 01 02 03 04  5.0000000  0  2",
    "G01  20000000.123   105000000.456",
    "R12  21000000.789   112000000.012",
    "",
    "> 2024 01 02 03 04 35.0000000  0  1",
    "G01  20000100.123   105000100.456" + " " * 60,
    "   " + "1" * 90,
]) + "\n"

NAV2 = "\n".join([
    label("     2.11           N: GPS NAV DATA", "RINEX VERSION / TYPE"),
    label("", "END OF HEADER"),
    " 1 24  1  2  0  0  0.0 1.234567890123D-04 0.000000000000D+00 0.000000000000D+00",
    "    1.000000000000D+01 2.000000000000D+01 3.000000000000D+00 4.000000000000D-01",
    "12 24  1  2  2  0  0.0 5.432109876543D-05 0.000000000000D+00 0.000000000000D+00",
]) + "\n"


def rows(page):
    found = texts(page)
    cells = found[found.index("Detail") + 1:]
    return [cells[i:i + 3] for i in range(0, len(cells), 3)]


@pytest.mark.parametrize("name, data, expected", [
    # RINEX 3 observations: '>' epochs, G01/R12 satellite rows, a continuation (a long line that
    # starts with a space counts as navigation line too).
    ("o.rinex", OBS3, [["Header", "3.04", "type=O lines=6 obsHeaders=2"],
                       ["Observations", "2", "epochs satelliteRows=3 continuations=1"],
                       ["Navigation", "1", "record values omitted"]]),
    # RINEX 2 navigation: its records start with a satellite number and spaces.
    ("n.rinex", NAV2, [["Header", "2.11", "type=N lines=2 obsHeaders=0"],
                       ["Observations", "0", "epochs satelliteRows=0 continuations=0"],
                       ["Navigation", "3", "record values omitted"]]),
    # No version line: an empty version and type=—; lower-case labels anywhere in the line; a
    # lower-case system letter is no satellite row.
    ("x.rinex", "comment line\n  sys / # / obs types here\nend of header\ng01 1\nG0x 2\nJ07 3\n",
     [["Header", "", "type=\u2014 lines=3 obsHeaders=1"],
      ["Observations", "0", "epochs satelliteRows=1 continuations=0"],
      ["Navigation", "0", "record values omitted"]]),
])
def test_summary_rows(tmp_path, name, data, expected):
    report, (page,) = convert(tmp_path, name, data)
    assert report["source_format"] == "rinex" and report["warnings"] == WARNINGS
    assert title(page) == "RINEX GNSS data" and desc(page) == NOTICE
    assert page_warnings(page) == WARNINGS
    assert rows(page) == expected
    shown = " ".join(texts(page))
    for secret in ("SECRETSTATION", "4027893", "2024", "20000000", "105000000"):
        assert secret not in shown


def test_header_paragraph_and_version_column(tmp_path):
    # The version is the line's first 9 bytes; bytes that are not UTF-8 become U+FFFD.
    data = label("  3.0\xff4   X   OBSERVATION DATA", "RINEX VERSION / TYPE").encode("latin-1") + b"\nEND OF HEADER\n"
    _, (page,) = convert(tmp_path, "v.rinex", data)
    found = texts(page)
    assert found[0] == "RINEX GNSS data"
    assert " ".join(found[1:3]) == ("Receiver Independent Exchange Format structure is summarized without "
                                    "displaying coordinates, timestamps, station data or measurements.")
    assert rows(page)[0][:2] == ["Header", "3.0\ufffd4"]


def test_version_cut_inside_a_character_keeps_one_page(tmp_path):
    # Byte 9 falls inside the U+FFFD of an invalid byte: the version stops before that character
    # (it once took the whole line, whose run of replacement characters flowed the table over
    # three pages).
    data = b"     2.\xff" + b"\xff" * 150 + b" RINEX VERSION / TYPE\nEND OF HEADER\n"
    _, pages = convert(tmp_path, "w.rinex", data)
    assert len(pages) == 1
    assert rows(pages[0])[0][:2] == ["Header", "2."]


@pytest.mark.parametrize("data, message", [
    ("RINEX VERSION / TYPE\n" + "G01 1\n" * 5, "invalid input: RINEX input has no END OF HEADER"),
    ("END OF HEADER\n" + "x" * 1048577 + "\n", "safety limit exceeded: RINEX line exceeds 1048576 bytes"),
    ("END OF HEADER\n" + ">\n" * 2000001, "safety limit exceeded: RINEX epochs exceed 2000000"),
    ("END OF HEADER\n" + "\n" * 5000000, "safety limit exceeded: RINEX lines exceed 5000000"),
])
def test_failures(tmp_path, data, message):
    assert fails(tmp_path, "f.rinex", data) == message
