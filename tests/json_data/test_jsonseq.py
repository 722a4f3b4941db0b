"""JSON Text Sequences: RS records and newline-delimited files, record numbering, skipped
records and their warnings, the record and block caps, page numbering."""

import pytest
from json_helpers import convert, fails  # noqa: F401

RS = "\x1e"


def test_rs_records(convert):
    c = convert(RS + '{"a": 1}\n' + RS + "[]\n" + RS + "7\n", "s.jsonseq")
    assert c.report["source_format"] == "jsonseq"
    assert c.texts() == ["JSON sequence record 1", "$.a (number): 1", "JSON sequence record 2", "$ (array): []",
                         "JSON sequence record 3", "$ (number): 7"]
    assert c.warnings == ["3 JSON sequence record(s) were laid out in order as inert content"]
    assert c.root().find("{http://www.w3.org/2000/svg}title").text == "JSON Text Sequence"


def test_trailing_rs_and_invalid_records(convert):
    c = convert(RS + "1" + RS + "{" + RS + "1.5" + RS + "2.5" + RS, "s.jsonseq")
    assert c.texts() == ["JSON sequence record 1", "$ (number): 1", "JSON sequence record 3", "$ (number): 1.5",
                         "JSON sequence record 4", "$ (number): 2.5"]
    assert c.warnings == [
        "1 JSON decimal/exponent number(s) were normalized for display; original number spelling is not retained",
        "1 empty JSON sequence record(s) were skipped",
        "1 invalid JSON sequence record(s) were skipped; check the sequence before relying on its contents",
        "5 JSON sequence record(s) were laid out in order as inert content"]


def test_newline_delimited(convert):
    c = convert("{}\n\n{}\n", "log.JSONL")
    assert c.texts() == ["JSON sequence record 1", "$ (object): {}", "JSON sequence record 2", "$ (object): {}"]
    assert c.warnings == ["newline-delimited JSON was read in compatibility mode; RFC 7464 uses RS-prefixed records",
                          "2 empty JSON sequence record(s) were skipped",
                          "2 JSON sequence record(s) were laid out in order as inert content"]


@pytest.mark.parametrize("data, name, message", [
    ('{"a": 1}\n', "s.jsonseq", "RFC 7464 JSON Text Sequence must begin with an ASCII Record Separator (0x1E)"),
    ("", "s.jsonseq", "RFC 7464 JSON Text Sequence must begin with an ASCII Record Separator (0x1E)"),
    (RS + "{", "s.jsonseq", "JSON Text Sequence contains no valid JSON records"),
    ("{}\n" + RS + "{}\n", "s.jsonl", "newline-delimited JSON cannot contain RFC 7464 Record Separators"),
    ("\n \n", "s.jsonl", "newline-delimited JSON contains no records"),
    (RS + "[" * 102 + "]" * 102, "s.jsonseq", "JSON nesting exceeds 100 levels"),
    (RS * 100001, "s.jsonseq", "JSON Text Sequence exceeds 100000 records"),
    ("1\n" * 100001, "s.jsonl", "newline-delimited JSON exceeds 100000 records"),
])
def test_refusals(fails, data, name, message):
    assert message in fails(data, name)


def test_record_size_cap(convert, fails):
    # Leading white space stays part of the record; trailing white space is trimmed first.
    record = " " * (4194304 - 1) + "1"
    assert convert(RS + record + " \n\t", "s.jsonseq").texts()[1] == "$ (number): 1"
    assert "JSON sequence record exceeds 4194304 bytes" in fails(RS + " " + record, "s.jsonseq")


def test_block_cap(fails):
    record = "[" + ",".join(["0"] * 1000) + "]"
    assert "JSON Text Sequence exceeds 200000 rendered blocks" in fails((RS + record) * 201, "s.jsonseq")


def test_pages_are_numbered_across_records(convert):
    c = convert("".join(RS + "[" + ",".join(["1"] * 60) + "]" for _ in range(3)), "s.jsonseq")
    numbers = [p["number"] for p in c.report["pages"]]
    assert numbers == list(range(1, len(numbers) + 1)) and len(numbers) > 1
