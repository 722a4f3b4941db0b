"""RIS citation files: records as table rows (type, title, authors, year, journal, pages,
DOI, URL, keywords, abstract), continuation lines, missing ER lines, unknown tags, a leading
byte-order mark, and the reader's errors and limits."""

import pytest

from records_helpers import convert, failure

HEADER = ["Record", "Type", "Title", "Authors", "Year", "Journal", "Pages", "DOI", "URL", "Keywords", "Abstract"]
NOTICE = "RIS citation fields are displayed inertly without DOI or URL lookup"
EOF_WARNING = "RIS final record was missing ER and was finalized at EOF"


def cells(case, keep_empty=False):
    """The texts of the pages after the header; empty cells are left out unless asked for."""
    texts = case.texts()
    assert texts[:11] == HEADER
    return [t for t in texts[11:] if keep_empty or t]


def test_a_full_record(tmp_path):
    source = ("TY  - JOUR\nTI  - A study\n      of things\nAU  - Doe, J.\nA1  - Roe, R.\nPY  - 2020\n"
              "JO  - Journal\nSP  - 10\nEP  - 20\nDO  - 10.1000/x\nUR  - https://example.org/a\nKW  - one\n"
              "KW  - two\nAB  - Short.\nER  - \n")
    case = convert(tmp_path, "a.ris", source)
    assert cells(case, keep_empty=True) == ["1", "JOUR", "A study of things", "Doe, J.; Roe, R.", "2020", "Journal", "10-20",
                           "10.1000/x", "https://example.org/a", "one; two", "Short."]
    assert case.warnings == []
    page = case.report["pages"][0]
    assert case.report["source_format"] == "ris"
    svg = case.pages[0]
    assert "RIS bibliography" in svg and NOTICE in svg
    assert page["warnings"] == []


@pytest.mark.parametrize("source, row, warnings", [
    ("TY  - JOUR\n", ["1", "JOUR"], [EOF_WARNING]),
    ("ty  - jour\nti  - x\ner  - \n", ["1", "jour", "x"], []),
    ("TY  - BOOK\nTI  - a\nTI  - b\nAU  - x\n      ignored\nER  -\n", ["1", "BOOK", "a b", "x"], []),
    ("TY  - BOOK\nEP  - 20\nER  - \n", ["1", "BOOK", "20"], []),
    ("TY  - BOOK\nZZ  - hidden\nER  - \n", ["1", "BOOK"], ["unknown RIS fields in record 1 were kept inert"]),
    ("TY  - BOOK\nAU  - a\nAU  - \nAU  - b\nER  - \n", ["1", "BOOK", "a; ; b"], []),
    ("\ufeffTY  - BOOK\nER  - \n", ["1", "BOOK"], []),
    ("\n   \nTY  - BOOK\r\nTI  - crlf\r\r\nER  - \r\n\n\n", ["1", "BOOK", "crlf"], []),
])
def test_records(tmp_path, source, row, warnings):
    case = convert(tmp_path, "a.ris", source)
    assert cells(case) == row
    assert case.warnings == warnings


def test_missing_er_before_the_next_record(tmp_path):
    case = convert(tmp_path, "a.ris", "TY  - A\nTI  - one\nTY  - B\nTI  - two\nER  - \n")
    assert cells(case) == ["1", "A", "one", "2", "B", "two"]
    assert case.warnings == ["RIS record before line 3 was missing ER; it was finalized at the next TY"]


def test_abstracts_are_cut_at_512_bytes(tmp_path):
    case = convert(tmp_path, "a.ris", "TY  - A\nAB  - " + "x" * 600 + "\nER  - \n")
    assert "".join(cells(case)[2:]).startswith("x" * 100)
    assert "".join(case.texts()).count("x") <= 512
    straddle = convert(tmp_path / "s", "a.ris", "TY  - A\nAB  - " + "x" * 511 + "\u00e9tail\nER  - \n")
    assert "\u00e9" not in "".join(straddle.texts())


def test_the_byte_order_mark_is_sniffed(tmp_path):
    # No .ris name: detection must recognise the content.
    case = convert(tmp_path, "citations", "\ufeffTY  - JOUR\nTI  - t\nER  - \n")
    assert case.report["source_format"] == "ris"


@pytest.mark.parametrize("source, message", [
    ("", "RIS input contains no records"),
    ("\n  \n", "RIS input contains no records"),
    ("stray\nTY  - A\n", "RIS line 1 appeared before TY"),
    ("  TY  - A\n", "RIS line 1 appeared before TY"),
    ("TY  - A\nxx\n", "RIS line 2 is not a canonical XX  - value field"),
    ("TY  - A\nTI  -\n", "RIS line 2 is not a canonical XX  - value field"),
    ("TY  - A\nTI - x\n", "RIS line 2 is not a canonical XX  - value field"),
    ("TY  - \n", "RIS line 1 TY has an empty reference type"),
    ("TY  - A\nTI  - a\x01b\nER  - \n", "RIS input contains no records: every record holds a control character "
     "(first at line 2)"),
    ("TY  - A\nTI  - " + "x" * 65537 + "\n", "RIS field exceeds 65536 bytes"),
    ("TY  - A\n" + "TI  - " + "x" * 40000 + "\nTI  - " + "y" * 40000 + "\n", "RIS title exceeds 65536 bytes"),
    ("TY  - A\n" + "AU  - a\n" * 513, "RIS exceeds 512 authors per record"),
    ("TY  - A\n" + "KW  - a\n" * 513, "RIS exceeds 512 keywords per record"),
    ("TY  - A\nTI  - " + "x" * 1048577, "RIS line 2 exceeds 1048576 bytes"),
])
def test_errors(tmp_path, source, message):
    assert message in str(failure(tmp_path, "a.ris", source))


def test_record_and_line_limits(tmp_path):
    records = "TY  - A\nER  - \n" * 100000
    assert convert(tmp_path / "ok", "a.ris", records).report["page_count"] == 1000
    assert "RIS exceeds 100000 records" in str(failure(tmp_path / "more", "a.ris", records + "TY  - A\n"))
    assert "RIS input exceeds 2000000 lines" in str(failure(tmp_path / "lines", "a.ris", "TY  - A\n" + "\n" * 2000000))


def test_latin1_falls_back_to_windows_1252(tmp_path):
    case = convert(tmp_path, "a.ris", "TY  - BOOK\nTI  - Caf\xe9 \x93quoted\x94\nER  - \n".encode("latin-1"))
    assert "Caf\u00e9 \u201cquoted\u201d" in " ".join(case.texts())
    assert case.warnings[0] == "RIS input is not UTF-8 (first at line 2); Windows-1252 fallback was used for those bytes"


# A byte-order mark goes before any decoding; a UTF-8 file with a few stray legacy bytes keeps
# its UTF-8 text and reads only those bytes as Windows-1252.
@pytest.mark.parametrize("data, titles, line", [
    (b"\xef\xbb\xbfTY  - JOUR\nTI  - Caf\xe9 cr\xe8me\nER  - \n", ["Caf\u00e9 cr\u00e8me"], 2),
    (b"\xef\xbb\xbfTY  - JOUR\nTI  - Z\xc3\xbcrich\nER  - \n\nTY  - JOUR\nTI  - Caf\xe9\nER  - \n",
     ["Z\u00fcrich", "Caf\u00e9"], 6),
    (b"\xef\xbb\xbfTY  - JOUR\nTI  - Z\xc3\xbcrich\nER  - \n", ["Z\u00fcrich"], None),
], ids=["bom and latin-1", "bom, utf-8 and one stray byte", "bom and utf-8"])
def test_bom_and_stray_bytes(tmp_path, data, titles, line):
    case = convert(tmp_path, "b.ris", data)
    text = " ".join(case.texts())
    assert all(title in text for title in titles)
    assert "\u00c3" not in text and "\u00ef" not in text
    notices = [w for w in case.warnings if "not UTF-8" in w]
    assert notices == ([] if line is None else
                       [f"RIS input is not UTF-8 (first at line {line}); Windows-1252 fallback was used for those bytes"])


SKIPPED = "RIS record 2 was skipped: line {} contains a control character"


@pytest.mark.parametrize("fields, titles, authors, warnings", [
    # A tab inside a value reads as a space, one at its end goes with the trimming.
    ("TI  - A title\twith a tab\n", ["A title with a tab"], [], []),
    ("AU  - Fantini\t    , Damiano\t\nTI  - t\n", ["t"], ["Fantini     , Damiano"], []),
    ("TI  - a\n      b\tc\n", ["a b c"], [], []),
    # Another control character skips its record only, named with its line.
    ("TI  - bell \x07 here\n", [], [], [SKIPPED.format(5)]),
    ("TI  - ok\nAB  - x\n      form\x0cfeed\n", [], [], [SKIPPED.format(7)]),
    ("AU  - a\u0085b\nTI  - t\n", [], [], [SKIPPED.format(5)]),
])
def test_field_forms_with_tabs_and_controls(tmp_path, fields, titles, authors, warnings):
    """The middle of three records carries the fields; the first and last always show."""
    source = f"TY  - JOUR\nTI  - first\nER  - \nTY  - JOUR\n{fields}ER  - \nTY  - JOUR\nTI  - last\nER  - \n"
    case = convert(tmp_path, "a.ris", source)
    text = cells(case)
    assert [t for t in text if t in ("1", "2", "3")] == (["1", "2", "3"] if not warnings else ["1", "3"])
    assert "first" in text and "last" in text
    assert all(t in text for t in titles + authors)
    assert case.warnings == warnings


def test_undefined_windows_1252_bytes_read_as_replacement_characters(tmp_path):
    """0x81 names no Windows-1252 character: it reads as U+FFFD, not as the control U+0081."""
    case = convert(tmp_path, "a.ris", b"TY  - JOUR\nTI  - Caf\xe9 cr\xe8me \x81 x\x8d\x8f\x90\x9d\nER  - \n")
    assert "Caf\u00e9 cr\u00e8me \ufffd x\ufffd\ufffd\ufffd\ufffd" in cells(case)
    assert case.warnings == ["RIS input is not UTF-8 (first at line 2); Windows-1252 fallback was used for those bytes"]
