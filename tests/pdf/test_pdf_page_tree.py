"""The page list: our own walk of the page tree (in plain files and in object streams), the
library's rules it keeps (kids that are not dictionaries passed over, a page listed twice
is two pages, nodes with empty Kids), the forms it leaves to the library, cycles, deep
trees, the page limit on documents whose pages sit in object streams, and long documents
whose workers start over with a fresh document."""

import json
import re

import pytest

from lanternquill import _native
from pdf_builder import PdfBuilder, ref


def run(tmp_path, data, name="doc.pdf", **options):
    source = tmp_path / name
    source.write_bytes(data)
    out = tmp_path / ("out-" + name)
    out.mkdir()
    return json.loads(_native._convert_json(str(source), str(out), **options)), out


def page(pdf, width, parent):
    """A page told apart by its width."""
    content = pdf.stream(b"0 0 1 1 re f")
    return pdf.add(f"<< /Type /Page /Parent {ref(parent)} /MediaBox [0 0 {width} 10] /Contents {ref(content)} >>")


def node(pdf, number, kids, parent=None, extra=""):
    up = f" /Parent {ref(parent)}" if parent else ""
    pdf.set(number, f"<< /Type /Pages /Kids [{' '.join(kids)}]{up} {extra}>>")


def document(build_tree, object_streams):
    """build_tree(pdf, root) fills the tree under the reserved root node."""
    pdf = PdfBuilder()
    root = pdf.reserve()
    build_tree(pdf, root)
    catalog = pdf.add(f"<< /Type /Catalog /Pages {ref(root)} >>")
    return pdf.build(root=catalog, object_streams=object_streams)


def nested(pdf, root):
    a, b, c = pdf.reserve(), pdf.reserve(), pdf.reserve()
    p1, p2, p3, p4 = (page(pdf, w, parent) for w, parent in ((11, a), (12, a), (13, root), (14, c)))
    node(pdf, c, [ref(p4)], b)
    node(pdf, b, [ref(c)], root)
    node(pdf, a, [ref(p1), ref(p2)], root)
    node(pdf, root, [ref(a), ref(p3), ref(b)])


def not_dictionaries(pdf, root):
    stream = pdf.stream(b"x")
    p1, p2 = page(pdf, 11, root), page(pdf, 12, root)
    node(pdf, root, [ref(p1), "5", "(text)", "/Name", "null", "[1 2]", ref(999), ref(stream), ref(p2)])


def listed_twice(pdf, root):
    p1, p2 = page(pdf, 11, root), page(pdf, 12, root)
    node(pdf, root, [ref(p1), ref(p1), ref(p2), ref(p1)])


def empty_and_null_kids(pdf, root):
    empty = pdf.reserve()
    node(pdf, empty, [], root)
    p1 = page(pdf, 11, root)
    p2 = pdf.add(f"<< /Type /Page /Parent {ref(root)} /Kids null /MediaBox [0 0 12 10] >>")
    node(pdf, root, [ref(empty), ref(p1), ref(p2)])


def direct_page(pdf, root):
    p1 = page(pdf, 11, root)
    node(pdf, root, [ref(p1), "<< /Type /Page /MediaBox [0 0 12 10] >>"])


def awkward_syntax(pdf, root):
    # Strings with brackets, comments, names with # escapes, nested direct values and
    # references spread over lines around the entries the walk reads.
    p1 = pdf.add(f"<< /Type /Page /T (a ] >> \\) [ ) /Parent {ref(root)} % comment ]\n"
                 "/Resources << /X [ << /A [1 2 [3]] >> ] >> /MediaBox [0 0 11 10] /H <41 42> >>")
    p2 = page(pdf, 12, root)
    pdf.set(root, f"<< /Type /Pages /Count 2 /Z [(]) <<>>] /K#69ds [ {p1}\n0\nR %x\n {ref(p2)} ] >>")


TREES = {
    "nested": (nested, [11, 12, 13, 14]),
    "not-dictionaries": (not_dictionaries, [11, 12]),
    "listed-twice": (listed_twice, [11, 11, 12, 11]),
    "empty-and-null-kids": (empty_and_null_kids, [11, 12]),
    "direct-page": (direct_page, [11, 12]),
    "awkward-syntax": (awkward_syntax, [11, 12]),
}


@pytest.mark.parametrize("object_streams", [None, 3], ids=["plain", "object-streams"])
@pytest.mark.parametrize("tree", sorted(TREES))
def test_pages_come_in_tree_order_by_the_library_rules(tmp_path, tree, object_streams):
    build_tree, widths = TREES[tree]
    report, _ = run(tmp_path, document(build_tree, object_streams))
    assert [p["width_points"] for p in report["pages"]] == widths


@pytest.mark.parametrize("jobs", [2, 3])
def test_a_page_listed_twice_renders_the_same_on_workers(tmp_path, jobs):
    data = document(listed_twice, 3)
    _, sequential = run(tmp_path, data, name="one.pdf", jobs=1)
    report, parallel = run(tmp_path, data, name="many.pdf", jobs=jobs)
    assert [p["width_points"] for p in report["pages"]] == [11, 11, 12, 11]
    for name in ("page-0001.svg", "page-0002.svg", "page-0003.svg", "page-0004.svg"):
        assert (parallel / name).read_bytes() == (sequential / name).read_bytes()


def self_cycle(pdf, root):
    p1 = page(pdf, 11, root)
    node(pdf, root, [ref(p1), ref(root)])


def deeper_cycle(pdf, root):
    a, b = pdf.reserve(), pdf.reserve()
    p1 = page(pdf, 11, b)
    node(pdf, b, [ref(p1), ref(a)], a)
    node(pdf, a, [ref(b)], root)
    node(pdf, root, [ref(a)])


@pytest.mark.parametrize("object_streams", [None, 3], ids=["plain", "object-streams"])
@pytest.mark.parametrize("tree", [self_cycle, deeper_cycle], ids=["root-in-its-kids", "node-under-itself"])
def test_a_page_tree_cycle_is_refused_before_any_page(tmp_path, tree, object_streams):
    source = tmp_path / "cycle.pdf"
    source.write_bytes(document(tree, object_streams))
    out = tmp_path / "out"
    out.mkdir()
    with pytest.raises(Exception) as info:
        _native._convert_json(str(source), str(out))
    assert re.fullmatch(r"PDF error: invalid PDF: page tree contains a cycle \(object \d+\)", str(info.value))
    assert list(out.glob("page-*.svg")) == []


def test_a_tree_ten_thousand_nodes_deep_is_walked(tmp_path):
    def chain(pdf, root):
        parent = root
        for _ in range(10000):
            child = pdf.reserve()
            node(pdf, parent, [ref(child)])
            parent = child
        leaf = page(pdf, 11, parent)
        node(pdf, parent, [ref(leaf)])
    report, _ = run(tmp_path, document(chain, 50))
    assert [p["width_points"] for p in report["pages"]] == [11]


def annotated(pages, links, object_streams, border="[0 0 1]"):
    pdf = PdfBuilder()
    content = pdf.stream(b"0 0 1 1 re f")
    for p in range(pages):
        annots = [f"<< /Type /Annot /Subtype /Link /Rect [{i} {p % 50} {i + 3} {p % 50 + 3}] /Border {border} /C [1 0 0] "
                  f"/A << /S /URI /URI (http://example.org/{p}/{i}) >> >>" for i in range(links)]
        pdf.annotated_page(annots, contents=ref(content), media_box=(0, 0, 200, 100))
    return pdf.build(object_streams=object_streams)


def test_object_stream_pages_over_the_limit_are_refused_with_their_count(tmp_path):
    source = tmp_path / "many.pdf"
    source.write_bytes(annotated(60, 20, 25))
    out = tmp_path / "out"
    out.mkdir()
    with pytest.raises(Exception) as info:
        _native._convert_json(str(source), str(out), max_pages=40)
    assert str(info.value) == "safety limit exceeded: PDF contains 60 pages; maximum is 40"
    assert list(out.glob("page-*.svg")) == []


def declared(count, widths, cycle_after):
    """A root declaring `count` pages over pages of `widths`, and (with `cycle_after`) a node
    after that many pages whose Kids lead back to itself."""
    def build(pdf, root):
        kids = [ref(page(pdf, w, root)) for w in widths]
        if cycle_after is not None:
            loop = pdf.reserve()
            node(pdf, loop, [ref(loop)], root)
            kids.insert(cycle_after, ref(loop))
        node(pdf, root, kids, extra=f"/Count {count} ")
    return build


@pytest.mark.parametrize("object_streams", [None, 3], ids=["plain", "object-streams"])
def test_a_tree_declaring_too_many_pages_is_refused_from_its_first_pages(tmp_path, object_streams):
    """Only the pages up to one past the limit are listed for the refusal: a fault further
    down the tree is never reached, and the message names the declared count."""
    data = document(declared(3000, range(11, 31), cycle_after=15), object_streams)
    with pytest.raises(Exception) as info:
        run(tmp_path, data, max_pages=10)
    assert str(info.value) == "safety limit exceeded: PDF contains 3000 pages; maximum is 10"


@pytest.mark.parametrize("count, widths, refusal", [
    (50, [11, 12, 13], None),                   # a Count claiming more than the tree holds
    (5, list(range(11, 25)), "PDF contains 14 pages; maximum is 10"),  # claiming fewer
])
def test_the_pages_the_tree_holds_count_where_its_count_is_wrong(tmp_path, count, widths, refusal):
    data = document(declared(count, widths, cycle_after=None), 3)
    if refusal is None:
        report, _ = run(tmp_path, data, max_pages=10)
        assert [p["width_points"] for p in report["pages"]] == widths
    else:
        with pytest.raises(Exception) as info:
            run(tmp_path, data, max_pages=10)
        assert str(info.value) == "safety limit exceeded: " + refusal


def test_a_long_annotated_document_gives_the_same_pages_for_any_jobs(tmp_path):
    # 240 pages of 40 drawn links: the workers go through more objects than one document
    # is kept for, so each starts over with a fresh one at some page (at different pages
    # for different jobs); the pages must not show it.
    data = annotated(240, 40, 100)
    report, sequential = run(tmp_path, data, name="one.pdf", jobs=1)
    assert report["page_count"] == 240
    assert all(p["node_count"] == 41 for p in report["pages"])
    _, parallel = run(tmp_path, data, name="three.pdf", jobs=3)
    for number in (1, 2, 100, 199, 200, 240):
        name = f"page-{number:04d}.svg"
        assert (parallel / name).read_bytes() == (sequential / name).read_bytes()
