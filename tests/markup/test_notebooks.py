"""Jupyter notebooks and Quarto / R Markdown documents end to end: cells and their outputs
by MIME preference, attachment and output images, the notices and the structural errors of
notebooks; front matter, chunks shown as source and the notices of Quarto documents."""

import base64
import json

import pytest

from markup_helpers import convert, png, png_header_only


def nb(cells, **top):
    doc = {"nbformat": 4, "nbformat_minor": 5, "metadata": {}, "cells": cells}
    doc.update(top)
    return json.dumps(doc)


def code(source, outputs=(), count=1, **extra):
    cell = {"cell_type": "code", "execution_count": count, "metadata": {}, "source": source, "outputs": list(outputs)}
    cell.update(extra)
    return cell


def b64(data):
    return base64.b64encode(data).decode()


def notebook(tmp_path, cells, **top):
    return convert(tmp_path, nb(cells, **top), "n.ipynb")


def test_cells_and_outputs(tmp_path):
    pages = notebook(tmp_path, [
        {"cell_type": "markdown", "metadata": {}, "source": ["# Title\n", "Some *text*"]},
        code("print('hi')", [{"output_type": "stream", "name": "stdout", "text": ["hi\n"]},
                             {"output_type": "execute_result", "data": {"text/plain": "42", "image/png": b64(png(1, 1))}},
                             {"output_type": "display_data", "data": {"application/json": {"a": [1, 2]}}},
                             {"output_type": "error", "ename": "ValueError", "evalue": "bad",
                              "traceback": ["\x1b[31mline one\x1b[0m", 7, "line two"]}], count=3),
        code("", count=None),
        {"cell_type": "raw", "metadata": {}, "source": "raw text"},
    ])
    t = pages.texts()
    assert ("heading", "Title") in t and ("p", "Some text") in t
    assert ("heading", "In [3]:") in t and ("heading", "In []:") in t
    assert ("heading", "stdout") in t and ("heading", "Error") in t
    code_lines = pages.text_of("code")
    assert code_lines == ["print('hi')", "hi", "{", '  "a": [', "    1,", "    2", "  ]", "}",
                          "ValueError: bad", "[31mline one[0m", "line two", "raw text"]
    (w, h, href), = pages.images()
    assert href.startswith("data:image/png;base64,")
    assert pages.warnings == []


def test_hidden_source_and_outputs(tmp_path):
    pages = notebook(tmp_path, [
        code("secret source", [{"output_type": "stream", "name": "stdout", "text": "shown output"}],
             metadata={"jupyter": {"source_hidden": True}}),
        code("shown source", [{"output_type": "stream", "name": "stdout", "text": "hidden output"}],
             metadata={"jupyter": {"outputs_hidden": True}}),
    ])
    text = pages.all_text()
    assert "secret source" not in text and "hidden output" not in text
    assert "shown output" in text and "shown source" in text


def test_attachments_and_notices(tmp_path):
    pages = notebook(tmp_path, [
        {"cell_type": "markdown", "metadata": {}, "source": "![plot](attachment:plot.png)\n\n![again](plot.png)",
         "attachments": {"plot.png": {"image/png": b64(png(4, 3))}, "bad.png": {"image/png": "!!"},
                         "doc.pdf": {"application/pdf": "AAAA"}}},
        code("x", [{"output_type": "display_data", "data": {"image/svg+xml": "<svg/>"}},
                   {"output_type": "display_data", "data": {"text/html": "<p>html <b>text</b></p><img src='x.png'>"}},
                   {"output_type": "weird"}, {"output_type": "display_data"}]),
        {"cell_type": "heading", "metadata": {}, "source": "old"},
    ], nbformat_minor=6)
    assert len(pages.images()) == 2
    assert [a for a in pages.root().iter("{http://www.w3.org/2000/svg}image")]
    assert "html text" in pages.all_text()
    assert pages.warnings == [
        "Jupyter notebook nbformat minor version 6 is newer than the renderer's known schema; unknown fields were ignored",
        "malformed Jupyter Markdown attachment images were omitted",
        "unsupported Jupyter Markdown attachment types were omitted; only PNG and JPEG are embedded",
        "Jupyter Markdown attachment images are rendered as centered flow blocks; inline placement is approximated",
        "Jupyter SVG MIME outputs are not embedded; use a PNG/JPEG or text fallback",
        "Jupyter cell 2 has an output with no supported MIME representation",
        "Jupyter HTML output images are omitted unless supplied as a PNG/JPEG MIME representation",
        "Jupyter cell 2 has an unsupported output type 'weird'",
        "Jupyter cell 2 has an output without a MIME data bundle",
        "Jupyter cell 3 has unsupported type 'heading' and was omitted",
    ]
    assert pages.page_warnings() == []


@pytest.mark.parametrize("text, error, message", [
    (nb([], nbformat=3), ValueError, "Jupyter notebook format version 3 is unsupported; nbformat 4 is required"),
    (nb([], nbformat="4"), ValueError, "Jupyter notebook is missing integer nbformat"),
    (nb([], nbformat=4.0), ValueError, "Jupyter notebook is missing integer nbformat"),
    ('{"nbformat": 4}', ValueError, "Jupyter notebook is missing its cells array"),
    (nb([{"source": "x"}]), ValueError, "Jupyter cell 1 is missing its cell_type"),
    (nb([{"cell_type": "code", "source": "x", "outputs": []}]), ValueError,
     "Jupyter code cell 1 is missing execution_count"),
    (nb([code(["a", 1])]), ValueError, "Jupyter cell 1 code source array contains a non-string value"),
    (nb([code("x", [{"output_type": "display_data", "data": {"image/png": "iVBORw0KGgo"}}])]), ValueError,
     "Jupyter cell 1 has invalid image/png base64 data: "),
    (nb([code("x", [{"output_type": "display_data", "data": {"image/png": b64(png_header_only(10000, 5000))}}])]),
     ValueError, "Jupyter cell 1 image exceeds 40000000 pixels"),
    ("\ufeff" + nb([]), ValueError, "Jupyter notebook is not valid JSON: "),
    (nb([]) + "{}", ValueError, "Jupyter notebook is not valid JSON: "),
    ("", ValueError, "Jupyter notebook is not valid JSON: "),
    (nb([]), ValueError, "HTML contains no renderable content"),
])
def test_notebook_errors(tmp_path, text, error, message):
    with pytest.raises(error, match=message.replace("(", r"\(").replace(")", r"\)")):
        convert(tmp_path, text, "n.ipynb")


def test_notebook_byte_cap(tmp_path):
    text = nb([{"cell_type": "raw", "metadata": {}, "source": "x"}])
    convert(tmp_path, text, "a.ipynb", max_input_bytes=len(text))
    with pytest.raises(ValueError, match="maximum is"):
        convert(tmp_path, text, "b.ipynb", max_input_bytes=len(text) - 1)


# ---- Quarto and R Markdown -----------------------------------------------------------

CHUNKS = ("Quarto/R Markdown code chunks and inline expressions are shown as source and are not executed; generated "
          "results, filters, citations, cross-references, and includes are not evaluated")
NO_FRONT = "Quarto/R Markdown file has no closed YAML front-matter block; content was parsed as Markdown"


def test_quarto_front_matter_and_chunks(tmp_path):
    pages = convert(tmp_path, "\ufeff---\ntitle: \"A: B\"\nauthor: [x, y]\ndate: 2024-01-02 # when\n---\n"
                              "Body `r 1+1` text\n\n```{r}\nsystem('rm -rf /')\n```\n", "doc.Rmd")
    t = pages.texts()
    assert t[0] == ("heading", "A: B") and t[1] == ("p", "2024-01-02")
    assert ("p", "Body r 1+1 text") in t
    assert pages.text_of("code") == ["system('rm -rf /')"]
    assert pages.warnings == [CHUNKS] and pages.page_warnings() == [CHUNKS]


def test_quarto_without_front_matter(tmp_path):
    pages = convert(tmp_path, "---\ntitle: never closed\n\n# Heading\n", "doc.qmd")
    assert pages.warnings == [CHUNKS, NO_FRONT]
    assert ("heading", "Heading") in pages.texts()


def md_cell(source):
    return {"cell_type": "markdown", "metadata": {}, "source": source}


def spans(pages):
    """(text, size, baseline shift, italic, family) of every text run on the pages."""
    out = []
    for root in pages.roots:
        for span in root.iter("{http://www.w3.org/2000/svg}tspan"):
            out.append((span.text or "", float(span.get("font-size")), float(span.get("baseline-shift")),
                        span.get("font-style") == "italic", span.get("font-family")))
    return out


def test_markdown_cell_math_is_laid_out(tmp_path):
    pages = notebook(tmp_path, [md_cell("Energy $E=mc^2$ and $$\\int_0^1 x\\,dx$$")])
    runs = spans(pages)
    assert "$" not in pages.all_text() and "\\int" not in pages.all_text()
    # Inline: letters italic serif on the text line, the exponent smaller and raised by
    # 0.45 of the line's size.
    assert ("E", 11.0, 0.0, True, "serif") in runs and ("mc", 11.0, 0.0, True, "serif") in runs
    assert ("2", 7.7, 4.95, False, "sans-serif") in runs
    # Display: the integral sign and its limits drawn by the math layout, below the line.
    display = [n for root in pages.roots for n in root.iter("{http://www.w3.org/2000/svg}text")
               if n.get("id", "").startswith("math_")]
    texts = ["".join(s.text or "" for s in n) for n in display]
    assert texts[:3] == ["\u222b", "0", "1"]
    line_y = max(float(n.get("y")) for root in pages.roots for n in root.iter("{http://www.w3.org/2000/svg}text")
                 if n.get("id", "").startswith("odf_text"))
    sign = display[0]
    assert float(sign.get("y")) > line_y and 200 < float(sign.get("x")) < 300  # centred on its own block
    sizes = {t: float(n.find("{http://www.w3.org/2000/svg}tspan").get("font-size")) for t, n in zip(texts, display)}
    assert sizes["0"] == pytest.approx(0.7 * sizes["\u222b"])
    assert pages.warnings == []


@pytest.mark.parametrize("source, expected", [
    ("Costs $5 and $10 today.", "Costs $5 and $10 today."),  # currency is no formula
    ("A $ sign and an escaped \\$x\\$.", "A $ sign and an escaped $x$."),
    ("Price $ x$ stays.", "Price $ x$ stays."),
])
def test_dollars_that_are_no_formula_stay_text(tmp_path, source, expected):
    assert notebook(tmp_path, [md_cell(source)]).all_text() == expected


def test_a_formula_the_parser_refuses_stays_source_with_a_notice(tmp_path):
    deep = "x^{" * 300 + "y" + "}" * 300
    pages = notebook(tmp_path, [md_cell("Deep $" + deep + "$ end and $$" + deep + "$$")])
    assert ("$" + deep + "$") in pages.all_text().replace("\n", "")
    assert "TeX math that could not be laid out was kept as its source text" in pages.warnings


def test_quarto_text_has_math_too(tmp_path):
    pages = convert(tmp_path, "---\ntitle: T\n---\n\nArea $\\pi r^2$ here.\n", "doc.qmd")
    runs = spans(pages)
    assert ("Area \u03c0", 11.0, 0.0, False, "sans-serif") in runs and ("r", 11.0, 0.0, True, "serif") in runs
    assert ("2", 7.7, 4.95, False, "sans-serif") in runs and "$" not in pages.all_text()
