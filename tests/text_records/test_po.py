"""GNU gettext PO catalogs: entries with contexts, plurals, notes and flags, the catalog
header's fields, obsolete and orphaned lines, the string escapes and the reader's limits."""

import pytest

from records_helpers import convert, failure

HEADING = "Gettext catalog"
FUZZY = "fuzzy gettext translations were marked for review"
OBSOLETE = "obsolete gettext entries were omitted"
ORPHAN = "unrecognized or orphaned gettext PO lines were omitted"


def paragraphs(case):
    """The texts after the heading; a paragraph's lines are text elements of their own."""
    texts = case.texts()
    assert texts[0] == HEADING
    return texts[1:]


@pytest.mark.parametrize("source, shown, warnings", [
    ('msgid "a"\nmsgstr "b"\n', ["Source: a", "Translation: b"], []),
    ('#, fuzzy, c-format\n#: src/a.c:12\n#. shown in the menu\nmsgid "a"\nmsgstr "b"\n\n'
     '#, FUZZY\nmsgid "c"\nmsgstr "d"\n',
     ["Source: a", "Translation: [fuzzy] b", "Notes: fuzzy, c-format", "src/a.c:12", "shown in the menu",
      "Source: c", "Translation: [fuzzy] d", "Notes: FUZZY"], [FUZZY]),
    ('msgctxt "menu"\nmsgid "Open"\nmsgstr "Ouvrir"\n', ["Source: [menu] Open", "Translation: Ouvrir"], []),
    ('msgctxt ""\nmsgid "Open"\nmsgstr "Ouvrir"\n', ["Source: Open", "Translation: Ouvrir"], []),
    ('msgid "file"\nmsgid_plural "files"\nmsgstr[0] "Datei"\nmsgstr[1] ""\n',
     ["Source: file", "files", "Translation: [0] Datei", "[1] [untranslated]"], []),
    ('msgid "a"\nmsgstr[+1] "one"\nmsgstr[0] "zero"\n', ["Source: a", "Translation: [0] zero", "[1] one"], []),
    ('msgid "a"\nmsgstr ""\n', ["Source: a", "Translation: [untranslated]"], []),
    ('msgid "a"\n', ["Source: a", "Translation: [untranslated]"], []),
    ('msgid ""\n"lo"\n"ng"\nmsgstr "x"\n"y"\n', ["Source: long", "Translation: xy"], []),
    ('"orphan"\nmsgid "a"\nmsgstr "b"\n\n"after blank"\n', ["Source: a", "Translation: b"], [ORPHAN]),
    ('msgstr "b"\nplain text\nmsgid "a"\nmsgstr "b"\n', ["Source: a", "Translation: b"], [ORPHAN]),
    ('#~ msgid "old"\n#~ msgstr "alt"\n\nmsgid "a"\nmsgstr "b"\n', ["Source: a", "Translation: b"], [OBSOLETE]),
    ('msgid "a"\nmsgstr "b"\n#~ msgid "old"\n#~ msgstr "alt"\n', ["Source: a", "Translation: b"], [OBSOLETE]),
    ('#| msgid "previous"\n#\nmsgid "a"\nmsgstr "b"\n', ["Source: a", "Translation: b"], []),
    ('# translator\nmsgid "a"\nmsgstr "b"\n# next\nmsgid "c"\nmsgstr "d"\n',
     ["Source: a", "Translation: b", "Notes: translator", "Source: c", "Translation: d", "Notes: next"], []),
    ('msgid "q\\"\\\'\\?\\\\|"\nmsgstr "\\303\\251 \\x41\\xe9 \\1\\x7F\\x9f\\xa9|"\n',
     ['Source: q"\'?\\|', "Translation: \u00c3\u00a9 A\u00e9 \ufffd\ufffd\ufffd\u00a9|"], []),
    ('msgid "\\a\\b\\f\\v|\\n|\\r|"\nmsgstr "\x01\x7f\u0085"\n',
     ["Source: \ufffd\ufffd\ufffd\ufffd|", "|", "|", "Translation: \ufffd\ufffd\ufffd"], []),
    ('msgid "\\1234"\nmsgstr "\\777"\n', ["Source: \u00534", "Translation: \u01ff"], []),
    ('  msgid   "indented"  \r\nmsgstr\t"tab"\r\n', ["Source: indented", "Translation: [untranslated]"], [ORPHAN]),
    # The spaces written beside wide characters stay; none is added where there was none.
    ('msgid "Hello"\nmsgstr "世界よ, こんにちは! abc def"\n', ["Source: Hello", "Translation: 世界よ, こんにちは! abc def"],
     []),
    ('msgid "Hi"\nmsgstr "番号%dで表示"\n', ["Source: Hi", "Translation: 番号%dで表示"], []),
], ids=range(21))
def test_entries(tmp_path, source, shown, warnings):
    case = convert(tmp_path, "a.po", source)
    assert paragraphs(case) == shown
    assert case.warnings == warnings
    assert case.report["source_format"] == "po"
    for page in case.report["pages"]:
        assert page["warnings"] == warnings


def test_header_fields(tmp_path):
    source = ('#, fuzzy\nmsgid ""\nmsgstr ""\n"Project-Id-Version: demo 1.0\\n"\n"Language-Team: none\\n"\n'
              '"Language: de\\n"\n"PO-Revision-Date:   \\n"\n\nmsgid "a"\nmsgstr "b"\n')
    case = convert(tmp_path, "a.po", source)
    assert paragraphs(case) == ["Project-Id-Version demo 1.0", "Language de", "Source: a", "Translation: b"]
    assert case.warnings == []


@pytest.mark.parametrize("source", ["", "# comment only\n\n#, fuzzy\n"])
def test_catalogs_without_entries_show_the_heading(tmp_path, source):
    case = convert(tmp_path, "a.po", source)
    assert case.texts() == [HEADING] and case.warnings == []


def test_detected_by_content(tmp_path):
    case = convert(tmp_path, "catalog", 'msgid "a"\nmsgstr "b"\n')
    assert case.report["source_format"] == "po"


@pytest.mark.parametrize("source, message", [
    ('msgid "a"\nmsgstr[32] "x"\n', "gettext PO plural index exceeds 32 forms"),
    ('msgid "a"\nmsgstr[x] "x"\n', "gettext PO plural translation index is invalid"),
    ('msgid "a"\nmsgstr[] "x"\n', "gettext PO plural translation index is invalid"),
    ('msgid "a"\nmsgstr[+] "x"\n', "gettext PO plural translation index is invalid"),
    ('msgid "a"\nmsgstr[-1] "x"\n', "gettext PO plural translation index is invalid"),
    ('msgid "a"\nmsgstr[99999999999999999999] "x"\n', "gettext PO plural translation index is invalid"),
    ('msgid "a"\nmsgstr[0 "x"\n', "gettext PO plural translation is missing a closing bracket"),
    ('msgid "a\\q"\n', "unsupported gettext PO escape \\q"),
    ('msgid "a\\\u00e9"\n', "unsupported gettext PO escape \\\u00e9"),
    ('msgid "\\u00e9"\n', "GNU gettext PO strings do not allow universal character escapes"),
    ('msgid "\\x"\n', "gettext PO hexadecimal escape has no digits"),
    ('msgid "\\xD800"\n', "gettext PO hexadecimal escape is not a Unicode scalar"),
    ('msgid "\\x110000"\n', "gettext PO hexadecimal escape is not a Unicode scalar"),
    ('msgid "\\x1000000000"\n', "gettext PO hexadecimal escape overflowed"),
    ('msgid "a" b\n', "unexpected text follows a gettext PO string value"),
    ("msgid a\n", "gettext PO string value must start with a quote"),
    ('msgid "a\n', "gettext PO string has no closing quote"),
    ('msgid "a\\', "gettext PO string ends with an incomplete escape"),
    ('msgstr "\\q"\n', "unsupported gettext PO escape \\q"),
])
def test_refusals(tmp_path, source, message):
    error = failure(tmp_path, "a.po", source)
    assert isinstance(error, ValueError)
    assert message in str(error)


def test_invalid_utf8_names_the_format(tmp_path):
    message = str(failure(tmp_path, "a.po", b'msgid "\xff"\nmsgstr ""\n'))
    assert "gettext PO file is not valid UTF-8: 1 byte at offset 7 forms no character" in message


def test_limits(tmp_path):
    entries = "".join(f'msgid "k{i}"\n' for i in range(100000))
    header = 'msgid ""\nmsgstr "h"\n'
    # 100000 entries pass the reader; one page is too few for them.
    passed = str(failure(tmp_path / "ok", "a.po", header + entries, max_pages=1))
    assert "entries" not in passed and "pages" in passed
    assert "gettext PO catalog exceeds 100000 entries" in str(
        failure(tmp_path / "entries", "a.po", header + entries + 'msgid "last"\n'))
    assert "gettext PO input exceeds 1000000 lines" in str(failure(tmp_path / "lines", "a.po", "#\n" * 1000001))
    assert "gettext PO line exceeds 1048576 bytes" in str(
        failure(tmp_path / "line", "a.po", 'msgid "' + "x" * 1048570 + '"\n'))
    big = '"' + "x" * 1000000 + '"\n'
    assert "gettext PO text exceeds 33554432 bytes" in str(
        failure(tmp_path / "text", "a.po", 'msgid "a"\nmsgstr ""\n' + big * 34))


def po_header(charset):
    return ('msgid ""\nmsgstr ""\n"Project-Id-Version: x\\n"\n'
            f'"Content-Type: text/plain; charset={charset}\\n"\n\n')


@pytest.mark.parametrize("charset, encoding, text", [
    ("ISO-8859-1", "latin-1", "Categor\u00eda"),
    ("EUC-JP", "euc-jp", "\u65e5\u672c\u8a9e"),
    ("GB18030", "gb18030", "\u4e2d\u6587"),
    ("KOI8-R", "koi8-r", "\u0420\u0443\u0441"),
    ("utf-8", "utf-8", "Categor\u00eda"),
])
def test_catalogue_in_its_declared_charset(tmp_path, charset, encoding, text):
    data = (po_header(charset) + f'msgid "Category"\nmsgstr "{text}"\n').encode(encoding)
    case = convert(tmp_path, "c.po", data)
    assert text in " ".join(case.texts())
    assert case.warnings == []


def test_declared_charset_faults(tmp_path):
    error = failure(tmp_path / "a", "c.po", (po_header("X-UNKNOWN-9") + 'msgid "a"\nmsgstr "\xed"\n').encode("latin-1"))
    assert "gettext PO file declares charset X-UNKNOWN-9, which cannot be decoded" in str(error)
    case = convert(tmp_path / "b", "c.po", po_header("EUC-JP").encode() + b'msgid "a"\nmsgstr "\xff\xa1"\n')
    assert case.warnings == ["gettext PO file contains bytes that are invalid in its charset EUC-JP"]
    # The template's placeholder keeps the UTF-8 reading.
    error = failure(tmp_path / "c", "c.pot", po_header("CHARSET").encode() + b'msgid "a"\nmsgstr "\xed"\n')
    assert "gettext PO file is not valid UTF-8" in str(error)
