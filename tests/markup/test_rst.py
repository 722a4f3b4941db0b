"""reStructuredText end to end: titles and their levels, paragraphs and literal blocks,
lists, transitions, grid and simple tables, directives (images, code, admonitions, raw and
unknown ones), inline markup, and the line limits."""

import pytest

from lanternquill import _native
from markup_helpers import OUTSIDE, convert, png

IMAGE_OMITTED = "reStructuredText image directive was omitted because it was not a validated local PNG/JPEG"
UNSUPPORTED = "unsupported reStructuredText directive was kept as literal text"


def blocks(pages):
    return pages.texts()


def headings(pages):
    return [(k, t) for k, t in pages.texts() if k.startswith("heading") or k.startswith("h")]


@pytest.mark.parametrize("text, expected", [
    ("Title\n=====\n\nbody\n", [("Title", 1), ("body", None)]),
    ("A\n===\n\nB\n---\n\nC\n===\n", [("A", 1), ("B", 2), ("C", 1)]),
    ("=====\nTitle\n=====\n\nx\n", [("Title", 1), ("x", None)]),
    ("=====\nA much longer title\n=====\n", None),
    ("Abc\n--\n", [("Abc --", None)]),
])
def test_titles(tmp_path, text, expected):
    pages = convert(tmp_path, text, "doc.rst")
    got = pages.texts()
    if expected is None:
        assert all(k == "p" or not k.startswith("h") for k, _ in got)
        return
    texts = [t for _, t in got]
    assert texts == [e[0] for e in expected]


def test_seventh_adornment_is_level_six(tmp_path):
    chars = "=-~^*+#"
    text = "".join(f"T{i}\n{c * 4}\n\n" for i, c in enumerate(chars))
    root = convert(tmp_path, text, "levels.rst").root()
    sizes = [float(t.get("font-size") or t.find("{http://www.w3.org/2000/svg}tspan").get("font-size"))
             for t in root.iter("{http://www.w3.org/2000/svg}text")]
    assert sizes[0] > sizes[1] > sizes[2]
    assert sizes[5] == sizes[6]


def test_literal_block_and_lists(tmp_path):
    text = ("Example::\n\n    x = 1\n        y = 2\n\n- a\n- b\n12. x\nab. x\n18446744073709551616. x\n\n"
            "----\n\n---\n")
    pages = convert(tmp_path, text, "lit.rst")
    t = [x for _, x in pages.texts()]
    assert t[:3] == ["Example:", "x = 1", "y = 2"]
    li = [x for k, x in pages.texts() if k == "li"]
    assert li[:3] == ["\u2022 a", "\u2022 b", "12. x"]
    joined = " ".join(t)
    assert "ab. x 18446744073709551616. x" in joined
    assert "---" in t


def test_markers_of_list_items(tmp_path):
    root = convert(tmp_path, "- a\n12. b\n#. c\n", "m.rst").root()
    all_text = "".join(t.text or "" for t in root.iter("{http://www.w3.org/2000/svg}tspan"))
    assert "\u2022 " in all_text and "12. " in all_text and "#. " in all_text


@pytest.mark.parametrize("source, expected", [
    ("See :ref:`the intro <intro>`_ now", "See the intro now"),
    ("Note: see :ref:`x`", "Note: see x"),
    ("a \\*b", "a *b"),
    ("**bold", "**bold"),
    ("**strong** and *em* and ``code`` and `link <http://x>`_", "strong and em and code and link"),
    # Reference markers link and are not shown; names that only hold underscores stay.
    ("Python_ and pypi__, `an anonymous link`__ and a note [1]_ or [#]_.",
     "Python and pypi, an anonymous link and a note [1] or [#]."),
    ("docutils.nodes_ and x-y_: done", "docutils.nodes and x-y: done"),
    ("__init__ and snake_case and _private and a _ alone and word__x", "__init__ and snake_case and _private and a _ alone and word__x"),
])
def test_inline_markup(tmp_path, source, expected):
    assert [t for _, t in convert(tmp_path, source + "\n", "i.rst").texts()] == [expected]


def test_directives(tmp_path):
    text = (".. note:: Be careful\n    really.\n\n.. raw:: html\n\n   <b>x</b>\n\n.. youtube:: x\n   :width: 3\n\n"
            ".. code-block:: python\n   :linenos:\n\n   print(1)\n\n.. _intro: intro.html\n   continued\n\n"
            ".. image:: missing.png\n   :alt: Logo\n\nend\n")
    pages = convert(tmp_path, text, "d.rst")
    t = [x for _, x in pages.texts()]
    assert t[0] == "[NOTE] Be careful really."
    # An unknown directive keeps its body's text, never the directive line or its options.
    assert not any("youtube" in x or ":width:" in x for x in t)
    assert "print(1)" in t and ":linenos:" not in t
    assert "[Image omitted: Logo]" in t
    assert "intro.html" not in " ".join(t) and "continued" not in " ".join(t)
    assert pages.warnings == [OUTSIDE, "reStructuredText raw directive was not evaluated", UNSUPPORTED, IMAGE_OMITTED]


# Each kind of directive: prose bodies shown as blocks (with their titles and labels),
# context directives showing nothing, and any other directive its body without its line.
@pytest.mark.parametrize("source, expected, unsupported", [
    (".. topic:: Summary\n\n   The body of the topic.\n",
     [("heading", "Summary"), ("p", "The body of the topic.")], False),
    (".. sidebar:: Aside\n   :subtitle: x\n\n   Side text.\n", [("heading", "Aside"), ("p", "Side text.")], False),
    (".. currentmodule:: mypkg.core\n\n.. toctree::\n   :maxdepth: 2\n\n   intro\n\n.. automodule:: mypkg\n   :members:\n\n"
     ".. index:: single: x\n\nText.\n", [("p", "Text.")], True),
    (".. versionadded:: 2.1\n   The *new* thing.\n", [("p", "New in version 2.1: The new thing.")], False),
    (".. deprecated:: 3.0\n\n   Use other.\n", [("p", "Deprecated since version 3.0: Use other.")], False),
    (".. seealso:: Module :mod:`os`\n", [("p", "See also: Module os")], False),
    (".. container:: box\n\n   - one\n   - two\n", [("li", "\u2022 one"), ("li", "\u2022 two")], False),
    (".. warning::\n\n   Run this::\n\n      $ make html\n\n   Then continue.\n",
     [("p", "[WARNING] Run this:"), ("code", "$ make html"), ("p", "Then continue.")], False),
    (".. admonition:: And, by the way...\n\n   You can make up your own.\n",
     [("p", "[And, by the way...] You can make up your own.")], False),
    (".. py:function:: spam(eggs)\n\n   Spam the eggs.\n", [("p", "Spam the eggs.")], True),
    (".. note::\n\n   .. note:: Nested.\n", [("p", "[NOTE] [NOTE] Nested.")], False),
    # An unknown directive with nothing but its argument (a module stub) shows the argument.
    (".. custom-module:: ../../lib/FindWidgets.txt\n", [("p", "../../lib/FindWidgets.txt")], True),
    (".. custom-module:: x.txt\n\n   Its body.\n", [("p", "Its body.")], True),
])
def test_directive_kinds(tmp_path, source, expected, unsupported):
    pages = convert(tmp_path, source, "k.rst")
    assert [(k, t) for k, t in pages.texts() if k in ("heading", "p", "li", "code")] == expected
    assert not any(t.lstrip().startswith(".. ") for _, t in pages.texts())
    assert (UNSUPPORTED in pages.warnings) == unsupported


def test_image_and_figure(tmp_path):
    (tmp_path / "pic.png").write_bytes(png(4, 3))
    text = ".. figure:: pic.png\n   :alt: A picture\n   :width: 10\n\n   The caption.\n"
    pages = convert(tmp_path, text, "f.rst")
    assert [(w, h) for w, h, _ in pages.images()]
    assert pages.images()[0][2].startswith("data:image/png;base64,")
    assert "The caption." in [t for _, t in pages.texts()]
    assert pages.warnings == ["reStructuredText images are embedded as centered flow blocks; figure alignment and "
                              "scaling are approximated"]


def test_grid_and_simple_tables(tmp_path):
    text = ("+-----+-----+\n| h1  | h2  |\n+=====+=====+\n| a   | b   |\n| c   |     |\n+-----+-----+\n| d   | e   |\n"
            "+-----+-----+\n\n=====  =====\nA      B\n=====  =====\n1      2\n3      4 runs past the border\n=====  =====\n")
    pages = convert(tmp_path, text, "t.rst")
    cells = [t for k, t in pages.texts() if k.startswith("tbl")]
    assert cells[:6] == ["h1", "h2", "a c", "b", "d", "e"]
    assert cells[6:] == ["A", "B", "1", "2", "3", "4 runs past the border"]


def test_line_limits(tmp_path):
    ok = convert(tmp_path, "x\n" * 200000, "ok.rst")
    assert ok.report["page_count"] >= 1
    with pytest.raises(ValueError, match="reStructuredText exceeds 200000 lines"):
        convert(tmp_path, "x\n" * 200001, "many.rst")
    with pytest.raises(ValueError, match="reStructuredText line exceeds 1048576 bytes"):
        convert(tmp_path, "x" * 1048577 + "\n", "long.rst")


def test_errors(tmp_path):
    with pytest.raises(ValueError, match="reStructuredText is not valid UTF-8: 1 byte at offset"):
        convert(tmp_path, b"Title\n=====\n\xff\n", "bad.rst")
    with pytest.raises(ValueError, match="reStructuredText document contains no renderable content"):
        convert(tmp_path, "\n\n   \n", "blank.rst")


@pytest.mark.parametrize("source, expected", [
    # Footnotes and citations are shown where they stand, their label as written.
    (".. [1] A numbered note\n   that runs on.\n\nText.\n", [("p", "[1] A numbered note that runs on."), ("p", "Text.")]),
    (".. [#] Auto *note*.\n.. [#named] Named.\n.. [*] Symbol.\n",
     [("p", "[#] Auto note."), ("p", "[#named] Named."), ("p", "[*] Symbol.")]),
    (".. [CIT2002] A citation.\n\n   Second paragraph.\n", [("p", "[CIT2002] A citation. Second paragraph.")]),
    # Comments and targets still show nothing; "[x y]" is no label.
    (".. [x y] comment\n.. _target: http://x.invalid\n.. plain comment\n\nEnd.\n", [("p", "End.")]),
    # The body of an indented comment or directive ends where the text around it goes on.
    ("- item\n\n  .. _target: http://x.invalid\n\n  Item text kept.\n\nAfter.\n",
     [("li", "\u2022 item"), ("p", "Item text kept."), ("p", "After.")]),
    ("  .. note:: Indented\n\n  Not in the note.\n", [("p", "[NOTE] Indented"), ("p", "Not in the note.")]),
    # A literal block in a definition's body ends where the body's text goes on.
    ("Term:\n  Body with a command ::\n\n    code here\n\n  in the `x`_ text.\n",
     [("p", "Term: Body with a command:"), ("code", "code here"), ("p", "in the x text.")]),
    # A literal block inside an item ends where the item's text goes on.
    ("- item\n\n  Example::\n\n      code\n\n  More item text.\n",
     [("li", "\u2022 item"), ("p", "Example:"), ("code", "code"), ("p", "More item text.")]),
])
def test_footnotes_and_indented_bodies(tmp_path, source, expected):
    pages = convert(tmp_path, source, "n.rst")
    assert [(k, t) for k, t in pages.texts() if k in ("p", "li", "code")] == expected


def test_table_cells_lose_inline_markup(tmp_path):
    text = ("==========  ==================\nName        Meaning\n==========  ==================\n"
            "``code``    see docinfo_ and **x**\n`link`_     *em*\n==========  ==================\n")
    pages = convert(tmp_path, text, "m.rst")
    cells = [t for k, t in pages.texts() if k.startswith("tbl")]
    assert cells == ["Name", "Meaning", "code", "see docinfo and x", "link", "em"]


DOCINFO = ("Title\n=====\n\n:Author: Jane Doe\n:Version: 1.2\n:Copyright: This document has been placed\n"
           "   in the public domain.\n\nBody.\n")


@pytest.mark.parametrize("text, expected", [
    # The recipe: a field list between paragraphs, one field a line.
    ("Some text.\n\n:Release: 5.1\n:Date: today\n\nMore text.\n",
     ["Some text.", "Release: 5.1", "Date: today", "More text."]),
    # The docinfo block under the title, a body running on over an indented line.
    (DOCINFO, ["Title", "Author: Jane Doe", "Version: 1.2",
               "Copyright: This document has been placed in the public domain.", "Body."]),
    # A body on the lines below its name, later paragraphs of a body, an empty body.
    (":Abstract:\n   First part\n   of it.\n\n   Second part.\n:Empty:\n\nAfter.\n",
     ["Abstract: First part of it.", "Second part.", "Empty:", "After."]),
    # A body that is a field list of its own, or a list, is read as blocks.
    (":Customization:\n    :Options: class.\n    :Content: None.\n:Items:\n  - one\n  - two\n",
     ["Customization:", "Options: class.", "Content: None.", "Items:", "\u2022 one", "\u2022 two"]),
    # Names with spaces, inline markup and an escaped colon.
    (":field name: body\n:*Styled* name: x\n:a\\: b: escaped\n", ["field name: body", "Styled name: x",
                                                                  "a: b: escaped"]),
    # A role at a line's start, a colon after a space, and text that only looks like a
    # field are paragraphs.
    (":ref:`target` is a role.\n\n: not a field: x\n\n:: literal\n",
     ["target is a role.", ": not a field: x", ":: literal"]),
])
def test_field_lists_and_docinfo(tmp_path, text, expected):
    pages = convert(tmp_path, text, "doc.rst")
    assert [t for _, t in pages.texts()] == expected
    assert ":Release:" not in pages.all_text()


def test_field_names_are_set_apart_in_bold(tmp_path):
    pages = convert(tmp_path, "Text.\n\n:Release: 5.1\n", "doc.rst")
    runs = [(r[0], r[2]) for r in pages.runs()]
    assert ("Release:", True) in runs and any(text.strip() == "5.1" and not bold for text, bold in runs)
