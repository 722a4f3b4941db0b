"""Emphasis, strong emphasis, code and links in reStructuredText, AsciiDoc and Org-mode
drawn as styled runs of the paragraph, heading or list item that holds them, with their
markers gone: the plain text stays what the reader always showed."""

import pytest

from markup_helpers import convert

# (italic, bold, monospace, linked)
N, I, B, M, L = (False, False, False, False), (True, False, False, False), (False, True, False, False), \
    (False, False, True, False), (False, False, False, True)
LINK = "#1d4ed8"


def styled(pages, kind):
    return [(t, (it, bold, mono, fill == LINK)) for t, it, bold, mono, fill in pages.runs(kind)]


@pytest.mark.parametrize("name, text, runs", [
    ("doc.rst", "Some **bold** and *it* and ``lit`` here.",
     [("Some ", N), ("bold", B), (" and ", N), ("it", I), (" and ", N), ("lit", M), (" here.", N)]),
    ("doc.rst", "Call :func:`run` or see `the site <https://x.org>`_ and `Title`.",
     [("Call ", N), ("run", M), (" or see ", N), ("the site", L), (" and ", N), ("Title", I), (".", N)]),
    ("doc.rst", ":strong:`loud` and :emphasis:`soft`",
     [("loud", B), (" and ", N), ("soft", I)]),
    ("doc.adoc", "Some *bold* and _it_ and `mono` and https://x.org[the site].",
     [("Some ", N), ("bold", B), (" and ", N), ("it", I), (" and ", N), ("mono", M), (" and ", N),
      ("the site", L), (".", N)]),
    # Doubled markers pair wherever they stand, and nest a constrained pair.
    ("doc.adoc", "un**bold**ed and __it *in* it__",
     [("un", N), ("bold", B), ("ed and ", N), ("it ", I), ("in", (True, True, False, False)), (" it", I)]),
    # A marker without a partner styles nothing after it.
    ("doc.adoc", "a _b_ and a *lone star and snake_case",
     [("a ", N), ("b", I), (" and a lone star and snake_case", N)]),
    ("doc.org", "Some *bold* and /it/ and =verb= and ~code~ and [[https://x.org][the site]].",
     [("Some ", N), ("bold", B), (" and ", N), ("it", I), (" and ", N), ("verb", M), (" and ", N),
      ("code", M), (" and ", N), ("the site", L), (".", N)]),
    ("doc.org", "a/b/c and 2*3*4 and _under_ stay plain, *x* not",
     [("a/b/c and 2*3*4 and under stay plain, ", N), ("x", B), (" not", N)]),
])
def test_paragraph_runs(tmp_path, name, text, runs):
    pages = convert(tmp_path, text + "\n", name)
    # Run texts put together are the line as the reader shows it.
    assert styled(pages, "p") == [(t, s) for t, s in runs if t]


@pytest.mark.parametrize("name, text", [
    ("doc.rst", "Head *one*\n==========\n\n- item **two**\n"),
    ("doc.adoc", "= Doc\n\n== Head _one_\n\n* item *two*\n"),
    ("doc.org", "* Head /one/\n- item *two*\n"),
])
def test_headings_and_items_keep_their_styles(tmp_path, name, text):
    pages = convert(tmp_path, text, name)
    heading = styled(pages, "heading")
    assert ("one", (True, True, False, False)) in heading  # a heading's runs are bold throughout
    assert ("two", B) in styled(pages, "li")
    assert "one" in pages.text_of("heading")[-1] and "*" not in pages.all_text() and "/" not in pages.all_text()


def test_admonition_label_stays_before_styled_text(tmp_path):
    pages = convert(tmp_path, ".. note:: Be *careful* now.\n", "doc.rst")
    assert styled(pages, "p") == [("[NOTE] Be ", N), ("careful", I), (" now.", N)]
