"""BibTeX databases: entries as paragraphs of their type, key and cleaned fields, @string
macros expanded when defined, crossref parents' fields inherited, skipped records, the
warnings, and the scanner's errors and limits."""

import pytest

from records_helpers import convert, failure

HEADING = "BibTeX bibliography"
LITERAL = "BibTeX string macros or concatenations were kept literal"
EMPTY = "BibTeX input contains no supported entries"
PREAMBLE = "BibTeX @preamble content was omitted"
UNREAD_STRING = "BibTeX @string macros are not expanded"


def lines(case):
    texts = case.texts()
    assert texts[0] == HEADING
    return texts[1:]


@pytest.mark.parametrize("source, shown, warnings", [
    ("@Article{k, Title = {A {B} C}, Year = 2020,}\n", ["@article{k}", "title: A B C", "year: 2020"], []),
    ("@misc{onlykey}\n", ["@misc{onlykey}"], []),
    ('@misc(k, note = "a" # "b")', ["@misc{k}", "note: a b"], []),
    ('@misc{k, note = "x, {y} \\"z\\"", t = {\\LaTeX\\ and \\&\\%\\~x \\\'e}}',
     ["@misc{k}", 'note: x, y "z"', "t: LaTeX and &%x\u0303 \u00e9"], []),
    ("@misc{k, month = oct, n = 12}", ["@misc{k}", "month: October", "n: 12"], []),
    ("@misc{k, a = undefined}", ["@misc{k}", "a: undefined"], [LITERAL]),
    ('@misc{k, a = "q" # word}', ["@misc{k}", "a: q word"], [LITERAL]),
    ("@misc{k, a = jan.}", ["@misc{k}", "a: January."], []),
    ("@misc{k, a = {multi\n   line   value}}", ["@misc{k}", "a: multi line value"], []),
    ("@misc{k, a = {x\r\ny}}\r\n", ["@misc{k}", "a: x\ufffd y"], []),
    ("% @misc{hidden, a = 1}\n@misc{k, a = {50% off}}", ["@misc{k}", "a: 50% off"], []),
    ("\ufeff@misc{k, a = 1}", ["@misc{k}", "a: 1"], []),
    ("@preamble{\"\\newcommand{x}\"}@misc{k}", ["@misc{k}"], [PREAMBLE]),
    ("@comment{anything @misc{no}} @misc{k}", ["@misc{k}"], []),
    ("@string(s = {a)b}) @misc{k, t = s}", ["@misc{k}", "t: a)b"], []),
    ("@string(s = {a) @misc{k}", ["@misc{k}"], [UNREAD_STRING]),
])
def test_entries(tmp_path, source, shown, warnings):
    case = convert(tmp_path, "a.bib", source)
    assert lines(case) == shown
    assert case.warnings == warnings
    assert case.report["source_format"] == "bib"


@pytest.mark.parametrize("source, warnings", [
    ("", [EMPTY]),
    ("no records here\n", [EMPTY]),
    ('@string{a = "x"}\n@comment{c}\n', [EMPTY]),
])
def test_files_without_entries_give_the_heading(tmp_path, source, warnings):
    case = convert(tmp_path, "a.bib", source)
    assert case.texts() == [HEADING]
    assert case.warnings == warnings and len(case.pages) == 1


def test_string_macros_expand_when_defined(tmp_path):
    source = ('@string{acm = "ACM Press"}\n@string(pub = acm # " Books")\n@STRING{Acm = "later"}\n'
              "@book{k, publisher = pub, p2 = ACM, year = 1990 # {s}}\n")
    assert lines(convert(tmp_path, "a.bib", source)) == ["@book{k}", "publisher: ACM Press Books", "p2: later",
                                                          "year: 1990 s"]
    # A definition that names an earlier definition of itself extends it.
    again = '@string{a = "x"} @string{a = a # "y"} @misc{k, t = a}'
    assert lines(convert(tmp_path / "again", "a.bib", again)) == ["@misc{k}", "t: x y"]


def test_macros_are_bounded(tmp_path):
    assert "BibTeX @string macro loop refers to itself" in str(
        failure(tmp_path / "self", "a.bib", "@string{loop = loop # x}\n@misc{k, t = loop}"))
    # Each definition doubles the one before: the value limit stops the growth.
    doubling = '@string{m0 = "' + "x" * 1024 + '"}\n' + "".join(
        f"@string{{m{i} = m{i - 1} # m{i - 1}}}\n" for i in range(1, 16))
    assert "BibTeX field value exceeds 2097152 bytes" in str(failure(tmp_path / "double", "a.bib", doubling))


def test_crossref_fields_are_inherited(tmp_path):
    source = ("@inproceedings{child, crossref = {Proc}, title = {Child}}\n"
              "@proceedings{proc, crossref = {series}, title = {Proceedings}, year = 1999}\n"
              "@book{series, publisher = {P}, year = 1}\n"
              "@misc{loop1, crossref = {loop2}, a = 1}\n@misc{loop2, crossref = {loop1}, b = 2}\n"
              "@misc{lost, crossref = {nowhere}}\n")
    case = convert(tmp_path, "a.bib", source)
    assert lines(case) == [
        "@inproceedings{child}", "crossref: Proc", "title: Child", "year: 1999", "publisher: P",
        "@proceedings{proc}", "crossref: series", "title: Proceedings", "year: 1999", "publisher: P",
        "@book{series}", "publisher: P", "year: 1",
        "@misc{loop1}", "crossref: loop2", "a: 1", "b: 2",
        "@misc{loop2}", "crossref: loop1", "b: 2", "a: 1",
        "@misc{lost}", "crossref: nowhere"]
    assert case.warnings == ["1 BibTeX crossref(s) name no entry of the file; nothing was inherited"]


@pytest.mark.parametrize("source, message", [
    ("@misc", "BibTeX record has no opening delimiter"),
    ("@misc[k]", "BibTeX record @misc must use braces or parentheses"),
    ("@string{a = {", "BibTeX ignored record is not terminated"),
    ("@comment{open", "BibTeX ignored record is not terminated"),
    ("@comment" + "{" * 65 + "}" * 65, "BibTeX skipped record exceeds nesting depth 64"),
    ("@misc{onlykey", "BibTeX entry @misc is missing its key separator"),
    ("@misc{k, a = 1", "BibTeX field value is not terminated"),
    ("@misc{k, a = 1,", "BibTeX entry @misc has no closing delimiter"),
    ("@misc{k, = 1}", 'BibTeX entry @misc contains an invalid field name at "= 1}"'),
    ("@misc{k, title {x}}", 'BibTeX field title has no equals sign at "{x}}"'),
    ("@misc{k, doi+x = {y}}", 'BibTeX field doi has no equals sign at "+x = {y}}"'),
    ("@misc{k, doi+an:\x01 = {y}}", 'BibTeX field doi+an has no equals sign at ":? = {y}}"'),
    ("@misc{k, note {" + "x" * 40 + "}}", 'BibTeX field note has no equals sign at "{' + "x" * 23 + '\u2026"'),
    ("@misc{k, note", "BibTeX field note has no equals sign at the end of the input"),
    ("@misc{k, a = " + "{" * 65 + "}" * 65 + "}", "BibTeX value exceeds nesting depth 64"),
    ("@" + "t" * 129 + "{k}", "BibTeX entry type exceeds 128 bytes"),
    ("@misc{" + "k" * 1025 + "}", "BibTeX entry key exceeds 1024 bytes"),
    ("@misc{k, " + "n" * 129 + " = 1}", "BibTeX field name exceeds 128 bytes"),
    ("@misc{k, " + ", ".join(f"f{i} = 1" for i in range(129)) + "}", "BibTeX entry @misc exceeds 128 fields"),
])
def test_errors(tmp_path, source, message):
    assert message in str(failure(tmp_path, "a.bib", source))


def test_limits(tmp_path):
    deep = "@misc{k, a = " + "{" * 64 + "x" + "}" * 64 + "}"
    assert lines(convert(tmp_path / "deep", "a.bib", deep)) == ["@misc{k}", "a: x"]
    assert len(convert(tmp_path / "lines", "a.bib", "\n" * 999999 + "@misc{k}").texts()) == 2
    assert "BibTeX input exceeds 1000000 lines" in str(failure(tmp_path / "more", "a.bib", "\n" * 1000000 + "@misc{k}"))
    assert "BibTeX line exceeds 1048576 bytes" in str(failure(tmp_path / "line", "a.bib", "%" + "x" * 1048576))
    assert "BibTeX field value exceeds 2097152 bytes" in str(
        failure(tmp_path / "value", "a.bib", "@misc{k, a = {" + ("x" * 999 + "\n") * 2100 + "}}"))
    assert "BibTeX input exceeds 100000 records" in str(failure(tmp_path / "records", "a.bib", "@misc{k}" * 100001))


@pytest.mark.parametrize("tex, shown", [
    ("R{\\'e}millard", "R\u00e9millard"),
    ("Ne{\\v s}lehov{\\'a}", "Ne\u0161lehov\u00e1"),
    ("{\\O}ystein S{\\o}rensen", "\u00d8ystein S\u00f8rensen"),
    ('K\\`ar\\`e \\"u\\"a', "K\u00e0r\u00e8 \u00fc\u00e4"),
    ("\\^{o} \\~n \\={a} \\.{z} \\u{g} \\H{o} \\c{c} \\k{a} \\r{u} \\d{s} \\b{k}",
     "\u00f4 \u00f1 \u0101 \u017c \u011f \u0151 \u00e7 \u0105 \u016f \u1e63 \u1e35"),
    ("\\'\\i \\'{\\i} \\v{\\j} \\c C", "\u00ed \u00ed \u01f0 \u00c7"),
    ("{\\ss} {\\ae}{\\AE} {\\oe}{\\OE} {\\aa}{\\AA} {\\l}{\\L} \\i", "\u00df \u00e6\u00c6 \u0153\u0152 \u00e5\u00c5 \u0142\u0141 \u0131"),
    ("\\& \\% \\$ \\# \\_ \\{ \\}", "& % $ # _ { }"),
    ("\\emph{Bold} \\textbf{move}", "Bold move"),
    # Math keeps its control words; an accent without a letter keeps today's reading.
    ("G{\\\"o}del and $\\tan{\\alpha}$", "G\u00f6del and $\\tan\\alpha$"),
    ("\\v{xy}", "vxy"),
])
def test_tex_accents_and_symbols(tmp_path, tex, shown):
    case = convert(tmp_path, "t.bib", "@misc{k, title = {" + tex + "}}")
    assert lines(case) == ["@misc{k}", "title: " + shown]


def test_recipe_names_read_as_written(tmp_path):
    case = convert(tmp_path, "r.bib", "@article{k, author = {R{\\'e}millard, Bruno and S{\\o}rensen, {\\O}ystein and "
                             "Ne{\\v s}lehov{\\'a}, J.}, title = {G{\\\"o}del and $\\tan{\\alpha}$}, year = 2017}")
    text = " ".join(lines(case))
    for word in ("R\u00e9millard", "S\u00f8rensen", "\u00d8ystein", "Ne\u0161lehov\u00e1", "G\u00f6del"):
        assert word in text
    assert "tanalpha" not in text


def test_latin1_falls_back_to_windows_1252(tmp_path):
    case = convert(tmp_path, "l.bib", b"@book{k, title = {Caf\xe9}}")
    assert lines(case) == ["@book{k}", "title: Caf\u00e9"]
    assert case.warnings == ["BibTeX input is not UTF-8 (first at line 1); Windows-1252 fallback was used for those bytes"]


@pytest.mark.parametrize("data, shown", [
    (b"@book{a, title = {Z\xc3\xbcrich}}\n@book{b, title = {Caf\xe9}}", ["title: Z\u00fcrich", "title: Caf\u00e9"]),
    (b"\xef\xbb\xbf@book{a, title = {Caf\xe9 \x93q\x94}}", ["title: Caf\u00e9 \u201cq\u201d"]),
    (b"@book{a, title = {Caf\xe9 \x81x\x9d}}", ["title: Caf\u00e9 \ufffdx\ufffd"]),
], ids=["utf-8 with a stray byte", "bom and latin-1", "bytes windows-1252 leaves undefined"])
def test_stray_legacy_bytes_keep_the_utf8_text(tmp_path, data, shown):
    case = convert(tmp_path, "s.bib", data)
    assert [line for line in lines(case) if line.startswith("title")] == shown
    assert case.warnings[0].startswith("BibTeX input is not UTF-8 (first at line ")


@pytest.mark.parametrize("fields, shown", [
    ("doi = {10.1/x},\n  doi+an = {=openaccess}", ["doi: 10.1/x", "doi+an: =openaccess"]),
    ("author = {A and B},\n  author+an = {1=corresponding}", ["author: A and B", "author+an: 1=corresponding"]),
    ("author = {A},\n  Author+AN:Role = {1=editor}", ["author: A", "author+an:role: 1=editor"]),
    ("title+an:note = \"=x\" # {y}", ["title+an:note: =x y"]),
])
def test_biblatex_data_annotations_are_shown_with_their_field(tmp_path, fields, shown):
    """FIELD+an[:NAME] annotates a field: it is kept under its whole name, beside that field."""
    case = convert(tmp_path, "an.bib", "@article{k,\n  title = {T},\n  " + fields + ",\n}\n")
    assert [t for t in lines(case) if t not in ("@article{k}", "title: T")] == shown
