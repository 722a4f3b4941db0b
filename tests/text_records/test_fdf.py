"""FDF form data through the PDF object layer: the field tree as rows of dotted name, type,
safe value and depth, the counts, files with and without a cross-reference table, and the
converter's errors and limits. Nothing in a form is acted on."""

import pytest

from records_helpers import convert, failure

WARNINGS = [
    "FDF field hierarchy, types, safe values and option counts are shown; password values, actions, submit targets, "
    "JavaScript, file specifications, embedded files and external URLs are omitted or redacted",
    "FDF parsing and rendered rows are bounded; no form submission, URI dereference, JavaScript, launch action, "
    "attachment extraction or PDF page rendering runs",
]


def fdf(fields, extra_objects=(), fdf_extra="", xref=False, root="1 0 R", header=b"%FDF-1.2\n"):
    """An FDF file: object 1 is the catalog holding the FDF dictionary with `fields`."""
    objects = [f"<< /FDF << /Fields {fields} {fdf_extra} >> >>"] + list(extra_objects)
    out = header + b"%\xe2\xe3\xcf\xd3\n"
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += f"{number} 0 obj\n{body}\nendobj\n".encode("latin-1")
    trailer = f"trailer\n<< /Root {root} /Size {len(objects) + 1} >>\n".encode()
    if xref:
        start = len(out)
        table = f"xref\n0 {len(objects) + 1}\n0000000000 65535 f \n" + "".join(f"{o:010d} 00000 n \n" for o in offsets)
        out += table.encode() + trailer + f"startxref\n{start}\n%%EOF\n".encode()
    else:
        out += trailer + b"%%EOF\n"
    return out


def rows(case):
    texts = case.texts()
    # The header follows the five count lines; a narrow column may cut its header cell.
    at = 6
    assert texts[at][:3] == "Fie" and texts[at + 1:at + 4] == ["Type", "Value", "Detail"]
    cells = texts[at + 4:]
    return [cells[i:i + 4] for i in range(0, len(cells), 4)]


def counts(case):
    texts = case.texts()
    return texts[1:6]


@pytest.mark.parametrize("xref", [False, True])
def test_field_tree(tmp_path, xref):
    source = fdf("[ << /T (a) /FT /Tx /Kids [ << /T (b) /Kids [ << /V (leaf) >> ] >> ] >> ]", xref=xref)
    case = convert(tmp_path, "a.fdf", source)
    assert rows(case) == [["a", "Tx", "-", "depth=1"], ["a.b", "inherited/unknown", "-", "depth=2"],
                          ["a.b", "inherited/unknown", "leaf", "depth=3"]]
    assert counts(case) == ["Fields: 3", "Password fields: 0", "Choice options: 0", "Action dictionaries: 0",
                            "Embedded files: 0"]
    assert case.warnings == WARNINGS
    assert case.report["source_format"] == "fdf"


@pytest.mark.parametrize("field, value, detail", [
    ("/T (p) /FT /Tx /Ff 8192 /V (secret)", "[password omitted]", "depth=1"),
    ("/T (p) /FT /Tx /Ff 4096 /V (shown)", "shown", "depth=1"),
    ("/T (p) /V (see https://example.org)", "[URL omitted]", "depth=1"),
    ("/T (p) /V [1 2 3]", "[3 values]", "depth=1"),
    ("/T (p) /V true", "true", "depth=1"),
    ("/T (p) /V 2.5", "2.5", "depth=1"),
    ("/T (p) /V 0.1", "0.1", "depth=1"),
    ("/T (p) /V 3.0", "3", "depth=1"),
    ("/T (p) /V -7", "-7", "depth=1"),
    ("/T (p) /V /Yes", "Yes", "depth=1"),
    ("/T (p)", "-", "depth=1"),
    ("/T (p) /V << >>", "-", "depth=1"),
    ("/T (p) /FT /Ch /Opt [(a) (b)] /V (a)", "a", "depth=1 options=2"),
    ("/T (p) /FT /Ch /Opt [] /V (a)", "a", "depth=1"),
    ("/T (p) /V (\\376\\377\\000\\351\\000t\\000\\351)", "\u00e9t\u00e9", "depth=1"),
])
def test_values(tmp_path, field, value, detail):
    got = rows(convert(tmp_path, "a.fdf", fdf(f"[ << {field} >> ]")))
    assert got[0][2:] == [value, detail]


def test_password_and_option_counts_and_actions(tmp_path):
    source = fdf("[ << /T (pw) /FT /Tx /Ff 8192 /V (x) >> << /T (c) /FT /Ch /Opt [(a) (b)] >> 2 0 R ]",
                 extra_objects=["<< /T (ref) /V (r) /AA << /K 3 0 R >> >>",
                                "<< /S /JavaScript /JS (app.alert\\(1\\)) >>",
                                "<< /Type /EmbeddedFile /Length 0 >>\nstream\n\nendstream"],
                 fdf_extra="/JavaScript << /Doc 3 0 R >>")
    case = convert(tmp_path, "a.fdf", source)
    assert counts(case) == ["Fields: 3", "Password fields: 1", "Choice options: 2", "Action dictionaries: 3",
                            "Embedded files: 1"]
    assert "app.alert" not in "".join(case.pages)
    assert [r[0] for r in rows(case)] == ["pw", "c", "ref"]


def test_long_values_are_cut(tmp_path):
    case = convert(tmp_path, "a.fdf", fdf("[ << /T (p) /V (" + "v" * 600 + ") >> ]"))
    # At most the 512 bytes kept (the narrow page cell may show fewer), then the ellipsis.
    cell = [t for t in case.texts() if t.startswith("vvv")][0]
    assert cell.endswith("\u2026") and cell.count("v") <= 512


def test_depth_limit(tmp_path):
    def nested(depth):
        text = "<< /T (x) >>"
        for _ in range(depth - 1):
            text = f"<< /T (x) /Kids [ {text} ] >>"
        return f"[ {text} ]"
    assert counts(convert(tmp_path / "ok", "a.fdf", fdf(nested(64))))[0] == "Fields: 64"
    assert "FDF field depth exceeds 64" in str(failure(tmp_path / "deep", "a.fdf", fdf(nested(65))))


@pytest.mark.parametrize("source, message", [
    (b"%PDF-1.7\n", "FDF header must contain %FDF-"),
    (b"%FDF", "FDF header must contain %FDF-"),
    (b"%FDF-1.", "FDF header is truncated"),
    (fdf("[]"), "FDF Fields array contains no field dictionaries"),
    (fdf("5"), "FDF value is not an array"),
    (fdf("[ 5 ]"), "FDF value is not a dictionary"),
    (fdf("[ 2 0 R ]", extra_objects=["[ 1 2 ]"]), "expected Dictionary, found Array"),
    (b"%FDF-1.2\n1 0 obj\n<< /X 1 >>\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n",
     "FDF catalog has no FDF dictionary"),
    (b"%FDF-1.2\n1 0 obj\n<< /FDF << >> >>\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n",
     "FDF dictionary has no Fields array"),
])
def test_errors(tmp_path, source, message):
    assert message in str(failure(tmp_path, "a.fdf", source))
