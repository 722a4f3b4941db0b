"""The text targets: Markdown tables, DOT, LaTeX, CSV and draw.io, with the embedded
source of this system's own pages restored byte for byte."""

import base64
import html
import urllib.parse

import pytest

from lanternquill import _native
from reverse_helpers import reverse, svg_page, write


def texts(*items):
    return "".join(f'<text x="{x}" y="{y}">{t}</text>' if x is not None else f'<text y="{y}">{t}</text>'
                   for x, y, t in items)


def run(tmp_path, page, name):
    source = write(tmp_path / "in.svg", page)
    report = reverse(source, tmp_path / name)
    return report, (tmp_path / name).read_bytes()


SOURCE = 'flowchart TD\n  A["x & y"] --> B{ok?}\n\t%% tail \u00e9'


def with_source(source=SOURCE, fmt="mermaid", body=texts((0, 10, "ignored"))):
    return svg_page(extra=f' data-source-format="{fmt}" content="{html.escape(source, quote=True)}"', body=body)


class TestMarkdown:
    def test_grid_from_text_positions(self, tmp_path):
        page = svg_page(body=texts((50, 100, "c"), (0, 100, "a|b"), (0, 111.9, "x"), (0, 123, "d"), (0, 130, "  ")))
        _, data = run(tmp_path, page, "t.md")
        # 100 and 111.9 share a row; 123 opens a new one (12 from 111.9, but 23 from the row's first cell).
        assert data.decode() == "| a\\|b | x   | c   | \n| ---- | --- | --- | \n| d    |     |     | \n"

    def test_row_tolerance_and_inherited_x(self, tmp_path):
        page = svg_page(body=texts((10, 100, "a"), (None, 112, "b")))
        _, data = run(tmp_path, page, "t.md")
        assert data.decode() == "| a   | \n| --- | \n| b   | \n"

    def test_references_are_text_escaped_for_markdown(self, tmp_path):
        _, data = run(tmp_path, svg_page(body=texts((0, 0, "&lt;b&gt; AT&amp;T &amp;amp; caf&#233;"))), "t.md")
        assert data.decode() == "| \\<b\\> AT&T \\&amp; café  | \n| ----------------------- | \n"

    def test_empty_page_gives_nothing_and_says_so(self, tmp_path):
        """An icon without text writes an empty file; the notice never claims a table was read."""
        report, data = run(tmp_path, svg_page(), "t.md")
        assert data == b""
        assert report["warnings"] == ["SVG drawing holds no text; the Markdown file is empty"]

    def test_pages_without_text_are_counted_beside_a_table(self, tmp_path):
        (tmp_path / "pages").mkdir()
        write(tmp_path / "pages" / "page-0001.svg", svg_page(body=texts((0, 10, "a"))))
        write(tmp_path / "pages" / "page-0002.svg", svg_page())
        report = reverse(tmp_path / "pages", tmp_path / "t.md")
        assert report["warnings"] == ["SVG table grid lines and cell text were extracted into a Markdown table",
                                      "1 SVG page(s) hold no text and add nothing to the Markdown file"]


class TestDot:
    def test_labels_escaped_and_not_joined_by_their_order(self, tmp_path):
        _, data = run(tmp_path, svg_page(body=texts((0, 0, "A"), (0, 0, 'say "hi"'), (0, 0, "C:\\dir\\"))), "g.dot")
        assert data.decode() == ('digraph G {\n  node [shape=box, style=rounded];\n  n0 [label="A"];\n'
                                 '  n1 [label="say \\"hi\\""];\n  n2 [label="C:\\\\dir\\\\"];\n}\n')

    @pytest.mark.parametrize("name", ["g.dot", "g.mmd"])
    def test_no_text_and_embedded_source(self, tmp_path, name):
        assert run(tmp_path, svg_page(), name)[1] == (b"digraph G {\n}\n" if name == "g.dot" else b"flowchart TD\n")
        (tmp_path / name).unlink()
        # A Mermaid source is Mermaid: it is given back to a Mermaid file only; a DOT file
        # gets the graph drawn from the page.
        report, data = run(tmp_path, with_source(), name)
        if name == "g.mmd":
            assert data == SOURCE.encode()
            assert report["warnings"][1:] == ["1 embedded source(s) were written as they stand; they are copied "
                                              "unchecked"]
        else:
            assert data == b'digraph G {\n  node [shape=box, style=rounded];\n  n0 [label="ignored"];\n}\n'
            assert report["warnings"][1:] == []


# Three boxes with a label each: a line from the first to the second with its arrowhead at
# its end, a line drawn from the first to the third with its arrowhead at its start (an
# edge from the third), and a line that reaches no box.
JOINED = ('<rect x="10" y="10" width="60" height="30" fill="#eee" stroke="#000"/>'
          '<rect x="10" y="100" width="60" height="30" fill="#eee" stroke="#000"/>'
          '<rect x="150" y="100" width="60" height="30" fill="#eee" stroke="#000"/>'
          '<path d="M 40 40 C 40 60 40 80 40 96" fill="none" stroke="#000"/>'
          '<path d="M 40 100 L 36 93 L 44 93 Z" fill="#000"/>'
          '<line x1="74" y1="28" x2="150" y2="115" stroke="#000"/>'
          '<path d="M 72 26 L 80 28 L 76 34 Z" fill="#000"/>'
          '<line x1="100" y1="180" x2="190" y2="190" stroke="#000"/>'
          + texts((40, 30, "top"), (40, 120, "left"), (180, 120, "right")))


@pytest.mark.parametrize("name, edges", [
    ("g.mmd", ["  n0 --> n1", "  n2 --> n0"]),
    ("g.dot", ["  n0 -> n1;", "  n2 -> n0;"]),
    ("g.puml", ["n0 --> n1", "n2 --> n0"]),
])
def test_edges_are_the_lines_that_join_two_labelled_shapes(tmp_path, name, edges):
    _, data = run(tmp_path, svg_page(body=JOINED), name)
    lines = data.decode().splitlines()
    assert [line for line in lines if "->" in line] == edges


class TestMermaidAndPlantuml:
    PAGE = texts((0, 0, "Start"), (0, 0, 'say "hi" &amp; #1 &lt;b&gt;'), (0, 0, "End"))

    @pytest.mark.parametrize("name", ["g.mmd", "g.mermaid"])
    def test_mermaid_files_hold_a_flowchart(self, tmp_path, name):
        _, data = run(tmp_path, svg_page(body=self.PAGE), name)
        assert data.decode() == ('flowchart TD\n  n0["Start"]\n  n1["say #quot;hi#quot; #amp; #35;1 #lt;b#gt;"]\n'
                                 '  n2["End"]\n')

    @pytest.mark.parametrize("name", ["g.puml", "g.pu", "g.wsd", "g.plantuml"])
    def test_plantuml_files_hold_a_plantuml_document(self, tmp_path, name):
        _, data = run(tmp_path, svg_page(body=self.PAGE), name)
        assert data.decode() == ('@startuml\nrectangle "Start" as n0\nrectangle "say &#34;hi&#34; & #1 <b>" as n1\n'
                                 'rectangle "End" as n2\n@enduml\n')

    def test_pages_of_one_mermaid_file_share_one_flowchart(self, tmp_path):
        folder = tmp_path / "two"
        folder.mkdir()
        write(folder / "1.svg", svg_page(body=texts((0, 0, "a"), (0, 0, "b"))))
        write(folder / "2.svg", svg_page(body=texts((0, 0, "c"))))
        reverse(folder, tmp_path / "two.mmd")
        assert (tmp_path / "two.mmd").read_text() == ('flowchart TD\n  n0["a"]\n  n1["b"]\n  p2n0["c"]\n')

    @pytest.mark.parametrize("fmt, source, name, copied", [
        # A source goes only to a file of its own language.
        ("mermaid", "flowchart TD\n A --> B\n", "g.mmd", True),
        ("mermaid", "flowchart TD\n A --> B\n", "g.puml", False),
        ("mermaid", "flowchart TD\n A --> B\n", "g.dot", False),
        ("dot", "digraph { a -> b }", "g.gv", True),
        ("dot", "digraph { a -> b }", "g.mmd", False),
        ("plantuml", "@startuml\na -> b\n@enduml\n", "g.puml", True),
        ("plantuml", "@startuml\na -> b\n@enduml\n", "g.mmd", False),
    ])
    def test_embedded_sources_go_to_their_own_language(self, tmp_path, fmt, source, name, copied):
        _, data = run(tmp_path, with_source(source, fmt), name)
        if copied:
            assert data.decode() == source
        else:
            first = {".mmd": "flowchart TD\n", ".puml": "@startuml\n", ".dot": "digraph G {"}[name[1:]]
            assert data.decode().startswith(first) and "ignored" in data.decode()


class TestLatex:
    def test_text_joined_and_escaped(self, tmp_path):
        _, data = run(tmp_path, svg_page(body=texts((0, 0, "x"), (0, 0, "="), (0, 0, "1"))), "m.tex")
        assert data == b"x = 1"

    def test_tex_specials_never_become_commands(self, tmp_path):
        page = svg_page(body=texts((0, 0, "\\input{/etc/passwd} \\write18{rm} 50% $x$ a_b {"), (0, 0, "~^#&amp;")))
        _, data = run(tmp_path, page, "m.tex")
        assert data.decode() == ("\\textbackslash{}input\\{/etc/passwd\\} \\textbackslash{}write18\\{rm\\} 50\\% "
                                 "\\$x\\$ a\\_b \\{ \\textasciitilde{}\\textasciicircum{}\\#\\&")

    def test_source_restored_and_pages_appended(self, tmp_path):
        _, data = run(tmp_path, with_source("E = mc^2 \\input{x}", "tex"), "m.tex")
        assert data == b"E = mc^2 \\input{x}"
        folder = tmp_path / "two"
        folder.mkdir()
        write(folder / "1.svg", svg_page(body=texts((0, 0, "a"))))
        write(folder / "2.svg", svg_page(body=texts((0, 0, "b"))))
        reverse(folder, tmp_path / "two.tex")
        assert (tmp_path / "two.tex").read_text() == "ab"


class TestCsv:
    def test_chart_json_source(self, tmp_path):
        spec = ('{"type":"bar","labels":["Q1","Q2"],"series":[{"name":"Sales","data":[1,2.5]},'
                '{"name":"Co\\"st","data":[0.5]}]}')
        _, data = run(tmp_path, with_source(spec, "chart"), "c.csv")
        assert data.decode() == 'Label,"Sales","Co""st"\n"Q1",1,0.5\n"Q2",2.5,\n'

    def test_array_form_items_and_unnamed_series(self, tmp_path):
        spec = '["line", null, ["a"], [["", [1, 2, 3], null]]]'
        _, data = run(tmp_path, with_source(spec, "chart"), "c.csv")
        assert data.decode() == 'Label,"Value"\n"a",1\n"Item 2",2\n"Item 3",3\n'

    def test_empty_chart_gives_the_header(self, tmp_path):
        _, data = run(tmp_path, with_source('{"type":"pie","labels":[],"series":[]}', "chart"), "c.csv")
        assert data == b"Label\n"

    @pytest.mark.parametrize("spec", ['{"type":"Bar","labels":[],"series":[]}', '{"type":"bar","series":[]}',
                                      '{"type":"bar","labels":[],"series":[{"name":"s","data":[null]}]} x'])
    def test_unusable_spec_falls_back_to_text(self, tmp_path, spec):
        _, data = run(tmp_path, with_source(spec, "chart", texts((0, 0, "Revenue"))), "c.csv")
        assert data == b'Label,Value\n"Revenue",\n'

    def test_page_text_rows(self, tmp_path):
        page = svg_page(body=texts((0, 0, "Revenue"), (0, 0, "A: 30 (42.9%)"), (0, 0, "B"), (0, 0, "12:30 (local)"),
                                   (0, 0, " ")))
        _, data = run(tmp_path, page, "c.csv")
        assert data.decode() == 'Label,Value\n"Revenue",\n"A","30"\n"B",\n"12","30"\n'

    def test_csv_source_of_a_later_page_is_the_whole_file(self, tmp_path):
        folder = tmp_path / "pages"
        folder.mkdir()
        write(folder / "1.svg", svg_page(body=texts((0, 0, "x"))))
        write(folder / "2.svg", with_source("a,b\n1,2\n", "csv"))
        reverse(folder, tmp_path / "out.csv")
        assert (tmp_path / "out.csv").read_bytes() == b"a,b\n1,2\n"

    def test_not_utf8(self, tmp_path):
        source = write(tmp_path / "in.svg", svg_page(body=texts((0, 0, "ok"))).encode().replace(b"ok", b"\xff"))
        with pytest.raises(ValueError):
            reverse(source, tmp_path / "c.csv")


MXFILE = ('<mxfile host="x"><diagram id="d1" name="One"><mxGraphModel><root><mxCell id="0"/></root>'
          '</mxGraphModel></diagram><diagram id="d2" name="Two">c2VjcmV0</diagram>'
          '<diagram id="d3"><diagram id="inner">n</diagram></diagram></mxfile>')
DIAGRAMS = ('<diagram id="d1" name="One"><mxGraphModel><root><mxCell id="0"/></root></mxGraphModel></diagram>'
            '<diagram id="d2" name="Two">c2VjcmV0</diagram><diagram id="d3"><diagram id="inner">n</diagram>'
            '</diagram>')


class TestDrawio:
    def test_pictures_of_pages_without_source(self, tmp_path):
        folder = tmp_path / "pages"
        folder.mkdir()
        first = svg_page("612pt", "792pt")
        write(folder / "1.svg", first)
        write(folder / "2.svg", svg_page("0.3pt", "0.3pt"))
        report = reverse(folder, tmp_path / "d.drawio")
        text = (tmp_path / "d.drawio").read_text()
        assert text.startswith('<mxfile host="lanternquill" agent="lanternquill 2.0.0" type="device" pages="2">'
                               '<diagram id="page-1" name="Page 1"><mxGraphModel dx="816" dy="1056" grid="0"')
        assert text.endswith("</mxfile>\n")
        uri = text.split("image=data:image/svg+xml,")[1].split('"')[0]
        assert base64.b64decode(uri) == first.encode()
        assert 'id="page-2-image"' in text and 'width="1" height="1" as="geometry"' in text
        assert report["warnings"] == ["SVG pages are embedded as pictures in the diagram; they are not editable "
                                      "shapes, because the SVG carries no diagram source"]

    @pytest.mark.parametrize("encode", [lambda s: s, lambda s: urllib.parse.quote(s, safe="")])
    def test_embedded_source_restored(self, tmp_path, encode):
        folder = tmp_path / "pages"
        folder.mkdir()
        write(folder / "1.svg", svg_page())
        write(folder / "2.svg", with_source(encode(MXFILE), "drawio"))
        report = reverse(folder, tmp_path / "d.dio")
        text = (tmp_path / "d.dio").read_text()
        assert 'pages="4">' in text
        assert text.split('pages="4">')[1] .startswith('<diagram id="page-1" name="Page 1">')
        assert text.endswith(DIAGRAMS + "</mxfile>\n")
        assert report["warnings"] == ["1 of 2 page(s) were restored from the diagram source the SVG carries; "
                                      "the rest are embedded as pictures",
                                      "1 embedded source(s) were written as they stand; they are copied unchecked"]

    def test_all_restored_and_page_numbers(self, tmp_path):
        source = write(tmp_path / "in.svg", with_source(MXFILE, "drawio"))
        report = reverse(source, tmp_path / "d.drawio")
        assert report["warnings"] == ["1 page(s) were restored from the diagram source the SVG carries; they are "
                                      "editable shapes again",
                                      "1 embedded source(s) were written as they stand; they are copied unchecked"]

    @pytest.mark.parametrize("content, message", [
        ('<mxfile><diagram id="a"/></mxfile>', "invalid input: embedded diagram source is not an mxfile with diagrams"),
        ('<diagram id="a">x</diagram>', "invalid input: embedded diagram source is not an mxfile with diagrams"),
        ('<?xml-stylesheet href="x"?><mxfile><diagram>x</diagram></mxfile>',
         "invalid input: embedded diagram source may not declare a document type"),
        ('<mxfile><diagram>x</mxfile>', "invalid input: embedded diagram source is not valid XML: "),
        ("name,qty\n1,2\n", "invalid input: embedded diagram source is not an mxfile with diagrams"),
        ("%FF%FE", "invalid input: drawio diagram is not UTF-8 after decoding: 1 byte at offset 0 "
                   "forms no character"),
    ])
    def test_unusable_sources(self, tmp_path, content, message):
        source = write(tmp_path / "in.svg", with_source(content, "drawio"))
        with pytest.raises(ValueError) as info:
            reverse(source, tmp_path / "d.drawio")
        assert str(info.value).startswith(message)
        assert not (tmp_path / "d.drawio").exists()

    def test_xml_declaration_alone_is_fine(self, tmp_path):
        content = '<?xml version="1.0"?><mxfile><diagram id="q">x</diagram></mxfile>'
        source = write(tmp_path / "in.svg", with_source(content, "drawio"))
        reverse(source, tmp_path / "d.drawio")
        assert (tmp_path / "d.drawio").read_text().endswith('pages="1"><diagram id="q">x</diagram></mxfile>\n')

    @pytest.mark.lq_slow
    def test_source_size_limit(self, tmp_path):
        base = '<mxfile><diagram id="q">x</diagram></mxfile>'
        fits = base + " " * (33554432 - len(base))
        source = write(tmp_path / "in.svg", with_source(fits, "drawio"))
        reverse(source, tmp_path / "ok.drawio")
        source = write(tmp_path / "in.svg", with_source(fits + " ", "drawio"))
        with pytest.raises(ValueError) as info:
            reverse(source, tmp_path / "big.drawio")
        assert str(info.value) == ("safety limit exceeded: embedded diagram source is 33554433 bytes; maximum is "
                                   "33554432 bytes")

    def test_html_wrapper_has_no_source_and_is_refused(self, tmp_path):
        page = (f'<html><svg xmlns="http://www.w3.org/2000/svg" width="10" height="10" '
                f'content="{html.escape(MXFILE)}"/></html>')
        source = write(tmp_path / "in.svg", page)
        with pytest.raises(ValueError, match="input must have an <svg> root element"):
            reverse(source, tmp_path / "d.drawio")


class TestOwnPagesRestoreTheirSource:
    """Pages that this system's converters wrote carry their source; the text writers and
    the draw.io writer give it back byte for byte."""

    DRAWIO = ('<mxfile host="test"><diagram id="abc" name="First"><mxGraphModel><root><mxCell id="0"/>'
              '<mxCell id="1" parent="0"/><mxCell id="2" value="A &amp; B" style="rounded=1;" vertex="1" '
              'parent="1"><mxGeometry x="10" y="10" width="120" height="60" as="geometry"/></mxCell></root>'
              '</mxGraphModel></diagram></mxfile>')

    def test_drawio_diagram(self, tmp_path):
        source = write(tmp_path / "in.drawio", self.DRAWIO)
        try:
            _native._convert_json(str(source), str(tmp_path / "pages"), embed_drawio_source=True)
        except ValueError as error:
            pytest.skip(f"draw.io input is not part of this build: {error}")
        report = reverse(tmp_path / "pages", tmp_path / "back.drawio")
        text = (tmp_path / "back.drawio").read_text()
        start = self.DRAWIO.index("<diagram")
        end = self.DRAWIO.index("</mxfile>")
        assert text == ('<mxfile host="lanternquill" agent="lanternquill 2.0.0" type="device" pages="1">'
                        + self.DRAWIO[start:end] + "</mxfile>\n")
        assert report["warnings"][0].startswith("1 page(s) were restored")

    @pytest.mark.parametrize("name, out", [("g.mmd", "back.mmd"), ("t.csv", "back.csv"), ("g.mmd", "back.dot"),
                                           ("t.csv", "back.md"), ("t.csv", "back.tex")])
    def test_text_sources(self, tmp_path, name, out):
        text = ("flowchart TD\n  A[Start] --> B{Is it?}\n  B -->|Yes| C[\"x \\\\ y\"]\n" if name.endswith(".mmd")
                else 'name,"note, with comma"\nbolt,"say ""hi"""\n')
        source = write(tmp_path / name, text)
        try:
            _native._convert_json(str(source), str(tmp_path / "pages"))
        except ValueError as error:
            pytest.skip(f"input is not part of this build: {error}")
        reverse(tmp_path / "pages", tmp_path / out)
        data = (tmp_path / out).read_bytes()
        if name[-4:] == out[-4:]:
            assert data == text.encode()
        else:
            # A source in another language than the target's is not copied: the target gets
            # what is drawn on the page, in its own language.
            assert data != text.encode()
            assert data.startswith({".dot": b"digraph G {", ".md": b"| ", ".tex": b"name"}[out[out.index("."):]])


class TestOutlinedText:
    """Pages whose text is drawn as glyph outlines (an embedded font of a family nobody has)
    keep it as the text layer over the outlines: the text targets read it there."""

    def pages(self, tmp_path):
        import json
        import pathlib
        from pdf_builder import PdfBuilder, ref
        dejavu = pathlib.Path("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")
        if not dejavu.exists():
            pytest.skip("DejaVuSans.ttf is not installed (scripts/debian-packages.txt)")
        pdf = PdfBuilder()
        program = pdf.stream(dejavu.read_bytes())
        descriptor = pdf.add(f"<< /Type /FontDescriptor /FontName /QZXWVU+Lanternish /Flags 32 "
                             f"/FontFile2 {ref(program)} >>")
        font = pdf.add(f"<< /Type /Font /Subtype /TrueType /BaseFont /QZXWVU+Lanternish /FirstChar 32 "
                       f"/LastChar 126 /Widths [{' '.join(['600'] * 95)}] /Encoding /WinAnsiEncoding "
                       f"/FontDescriptor {ref(descriptor)} >>")
        for text in (b"Quarterly report", b"Revenue grew strongly"):
            pdf.page(b"BT /F1 20 Tf 20 60 Td (" + text + b") Tj 0 -30 Td (Page end) Tj ET", media_box=(0, 0, 400, 100),
                     resources=f"<< /Font << /F1 {ref(font)} >> >>")
        source = tmp_path / "doc.pdf"
        source.write_bytes(pdf.build())
        report = json.loads(_native._convert_json(str(source), str(tmp_path / "pages")))
        first = (tmp_path / "pages" / report["pages"][0]["svg"]).read_text()
        # The words are the text layer over the outlines, not a label of theirs.
        assert 'data-content-kind="text-layer"' in first and 'aria-label="Quarterly report"' not in first
        return tmp_path / "pages"

    @pytest.mark.parametrize("name", ["x.md", "x.tex", "x.csv", "x.dot", "x.mmd", "x.puml"])
    def test_text_targets_read_outlined_text(self, tmp_path, name):
        pages = self.pages(tmp_path)
        reverse(pages, tmp_path / name)
        data = (tmp_path / name).read_text()
        assert "Quarterly report" in data and "Revenue grew strongly" in data and "Page end" in data

    def test_outlined_text_stands_where_it_is_drawn(self, tmp_path):
        pages = self.pages(tmp_path)
        reverse(pages / "page-0001.svg", tmp_path / "x.md")
        # Two lines of text: two rows of the table, in reading order.
        rows = (tmp_path / "x.md").read_text().splitlines()
        assert "Quarterly report" in rows[0] and "Page end" in rows[2]

    @pytest.mark.parametrize("body, labels", [
        # A glyph procedure group: its label once, its glyphs adding nothing.
        ('<g data-semantic-role="text" aria-label="The"><path transform="matrix(1 0 0 1 5 20)" d="M0 0h1"/>'
         '<path aria-label="x" data-semantic-role="text" d="M0 0h1"/></g><text x="0" y="40">after</text>',
         ["The", "after"]),
        # A label without the text role, or a blank one, is no text; a text keeps its content.
        ('<path aria-label="logo" d="M0 0h1"/><path data-semantic-role="text" aria-label="  " d="M0 0h1"/>'
         '<text x="0" y="10" data-semantic-role="text" aria-label="ignored">shown</text>', ["shown"]),
    ])
    def test_which_elements_count_as_text(self, tmp_path, body, labels):
        _, data = run(tmp_path, svg_page(body=body), "g.dot")
        found = [line.split('label="')[1].split('"')[0] for line in data.decode().splitlines() if "label=" in line]
        assert found == labels
