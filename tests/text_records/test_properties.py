"""Java properties files: logical lines, separators, escapes and comments as the platform's
loader reads them, the key and value shown as a selector and a JSON string, UTF-8 or
ISO-8859-1 input, duplicate keys and the reader's limits."""

import pytest

from records_helpers import convert, failure

HEADING = "Java properties"


def entries(case):
    texts = case.texts()
    assert texts[0] == HEADING
    return texts[1:]


@pytest.mark.parametrize("source, shown", [
    (b"a=1\n", ['$["a"] = "1"']),
    (b"a b\n", ['$["a"] = "b"']),
    (b"a = = b\n", ['$["a"] = "= b"']),
    (b"a:b=c\n", ['$["a"] = "b=c"']),
    (b"a   :   b\n", ['$["a"] = "b"']),
    (b"  lonely\n", ['$["lonely"] = ""']),
    (b"=v\n", ['$[""] = "v"']),
    (b"a=trail \n", ['$["a"] = "trail "']),
    (b"k\\:e\\=y\\ x=1\n", ['$["k:e=y x"] = "1"']),
    (b"a=one \\\n    two\n", ['$["a"] = "one two"']),
    (b"a=x\\\\\nb=y\n", ['$["a"] = "x\\\\"', '$["b"] = "y"']),
    (b"   # note\n! other\na=1\n", ['$["a"] = "1"']),
    (b"a=x\\\n  # not a comment\n", ['$["a"] = "x# not a comment"']),
    (b"a=x\\\n\nb=2\n", ['$["a"] = "x"', '$["b"] = "2"']),
    (b"a=end\\", ['$["a"] = "end"']),
    (b"a=\\u00e9\\u00C9\n", ['$["a"] = "\u00e9\u00c9"']),
    (b"a=\\uD83D\\uDE00\n", ['$["a"] = "\U0001F600"']),
    (b"a=\\t\\\"q\\\"\\n\n", ['$["a"] = "\\t\\"q\\"\\n"']),
    (b"a=\x01\x7f\n", ['$["a"] = "\\u0001\x7f"']),
    (b"a=\\q\\\\\n", ['$["a"] = "q\\\\"']),
])
def test_lines_and_escapes(tmp_path, source, shown):
    case = convert(tmp_path, "a.properties", source)
    assert entries(case) == shown
    assert case.warnings == []
    assert case.report["source_format"] == "properties"


@pytest.mark.parametrize("breaks", [b"\n", b"\r\n", b"\r"])
def test_line_breaks_give_the_same_entries(tmp_path, breaks):
    source = breaks.join([b"a=1", b"b=two \\", b"  parts", b"# c", b"c"]) + breaks
    assert entries(convert(tmp_path, "a.properties", source)) == ['$["a"] = "1"', '$["b"] = "two parts"',
                                                                   '$["c"] = ""']


@pytest.mark.parametrize("source", [b"", b"# only\n! comments\n\n   \n"])
def test_empty_files_give_the_heading_alone(tmp_path, source):
    case = convert(tmp_path, "a.properties", source)
    assert case.texts() == [HEADING]
    assert len(case.pages) == 1 and case.warnings == []


def test_duplicates_keep_the_first_position_and_the_last_value(tmp_path):
    case = convert(tmp_path, "a.properties", b"k=1\nother=x\nk=2\nk=3\n")
    assert entries(case) == ['$["k"] = "3"', '$["other"] = "x"']
    warning = "2 duplicate Java properties key(s) use their last value, matching Properties.load"
    assert case.warnings == [warning]
    assert case.report["pages"][0]["warnings"] == [warning]


def test_utf8_files_read_as_utf8_and_others_as_latin1(tmp_path):
    assert entries(convert(tmp_path / "u", "a.properties", "caf\u00e9=\u00e9t\u00e9\n".encode())) == [
        '$["caf\u00e9"] = "\u00e9t\u00e9"']
    # A lone E9 byte is no UTF-8: the whole file is ISO-8859-1, the C3 A9 pair included.
    assert entries(convert(tmp_path / "l", "a.properties", b"a=\xe9\nb=\xc3\xa9\n")) == [
        '$["a"] = "\u00e9"', '$["b"] = "\u00c3\u00a9"']


@pytest.mark.parametrize("source, message", [
    (b"a=\\u00G1\n", "Java properties Unicode escape contains a non-hex digit (line 1, escape \\u00G1)"),
    (b"x=1\na=\\u12", "Java properties Unicode escape must contain exactly four hex digits (line 2, escape \\u12)"),
    (b"a=\\u\xc3\xa9\n", "Java properties Unicode escape must contain exactly four hex digits"),
    (b"a=\\uDC00\n", "Java properties Unicode escapes do not form valid UTF-16: unpaired surrogate U+DC00"),
    (b"a=\\uD83Dx\n", "Java properties Unicode escapes do not form valid UTF-16: unpaired surrogate U+D83D"),
    (b"a=\\uD83D", "Java properties Unicode escapes do not form valid UTF-16"),
])
def test_escape_errors(tmp_path, source, message):
    error = failure(tmp_path, "a.properties", source)
    assert isinstance(error, ValueError)
    assert message in str(error)


def test_limits(tmp_path):
    lines = b"a=1\n" * 100000
    assert len(convert(tmp_path / "ok", "a.properties", lines).texts()) == 2
    assert "Java properties input exceeds 100000 physical lines" in str(
        failure(tmp_path / "lines", "a.properties", lines + b"#\n"))
    assert "Java properties physical line exceeds 1048576 bytes" in str(
        failure(tmp_path / "line", "a.properties", b"a=" + b"x" * 1048575))
    # Physical lines within their limit join into a logical line beyond its own.
    joined = b"a=" + b"x" * 1000000 + b"\\\n" + b"y" * 1000000 + b"\\\n" + b"z" * 200000 + b"\n"
    assert "Java properties logical line exceeds 2097152 bytes" in str(
        failure(tmp_path / "logical", "a.properties", joined))
    assert len(convert(tmp_path / "path-ok", "a.properties", b"k" * 4091 + b"=v\n").texts()) >= 2
    assert "Java properties path exceeds 4096 bytes" in str(
        failure(tmp_path / "path", "a.properties", b"k" * 4092 + b"=v\n"))
    assert "Java properties input exceeds maximum bytes (16777216)" in str(
        failure(tmp_path / "cap", "a.properties", b"#\n" * 8388608 + b"#"))


def test_max_pages_zero_fails_after_parsing(tmp_path):
    assert "Java properties conversion requires at least one page; max_pages is zero" in str(
        failure(tmp_path / "a", "a.properties", b"a=1\n", max_pages=0))
    # An input error is reported first.
    assert "non-hex digit" in str(failure(tmp_path / "b", "a.properties", b"a=\\uZZZZ\n", max_pages=0))
