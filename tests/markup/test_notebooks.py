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
