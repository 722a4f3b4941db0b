"""Newick trees and NEXUS TREES blocks converted end to end: the nodes and edge labels the
graph page draws, the notices and warnings, and the error messages."""


import pytest

from bio_helpers import convert, desc, fails, page_warnings, source_format, texts, title

BOM = "\ufeff"


def node_labels(page):
    """The texts of the graph page: the edge labels and the node labels."""
    return sorted(texts(page))


def test_newick_nodes_edges_and_labels(tmp_path):
    report, (page,) = convert(tmp_path, "t.nwk", "((A:0.10,B:1e-3),C)[root comment];")
    assert report["warnings"] == []
    assert (title(page), source_format(page)) == ("Newick phylogenetic tree", "newick")
    # Lengths stay as written; unnamed internal nodes carry no text.
    assert node_labels(page) == sorted(["0.10", "1e-3", "A", "B", "C", "", ""])


def test_newick_quoted_labels_root_name_and_second_tree(tmp_path):
    report, (first, second) = convert(tmp_path, "q.nwk", "('it''s a'  ,snake_case)Root:1.5;\n(X,Y);\n")
    assert report["warnings"] == []
    assert node_labels(first) == sorted(["it's a", "snake_case", "Root"])
    assert node_labels(second) == ["", "X", "Y"]
    assert [title(first), title(second)] == ["Newick phylogenetic tree 1", "Newick phylogenetic tree 2"]


TREE = "((a:0.1,b:0.2):0.00634369057289599098,c:0.3);"


@pytest.mark.parametrize("text, options, pages, warning", [
    # Each tree of the file on its own page; ';' inside quotes and comments ends no tree.
    ("\n".join([TREE, "(('x;y',b)[;],c);", TREE]), {}, 3, None),
    # Past the page limit the rest is counted, not read.
    ("\n".join([TREE] * 5), {"max_pages": 2}, 2,
     "Newick file holds 3 more trees after the page limit of 2; they were left out"),
    # A later tree that cannot be read ends the pages; the ones before it stay.
    ("\n".join([TREE, "(a,);", TREE]), {}, 1,
     "Newick tree 2 could not be read (Newick internal node contains an empty child); it and the 1 after it were "
     "left out"),
])
def test_newick_file_of_several_trees(tmp_path, text, options, pages, warning):
    report, roots = convert(tmp_path, "many.nwk", text, **options)
    assert len(roots) == pages
    assert report["warnings"] == ([] if warning is None else [warning])
    assert [title(r) for r in roots] == ["Newick phylogenetic tree %d" % (i + 1) for i in range(pages)]
    assert "0.00634369" in node_labels(roots[0])
    if warning is not None:
        assert page_warnings(roots[-1])[-1] == warning
    if pages == 3:
        assert "x;y" in node_labels(roots[1])


def test_newick_with_byte_order_mark_converts(tmp_path):
    report, (page,) = convert(tmp_path, "b.nwk", BOM + "(A,B);")
    assert report["source_format"] == "newick"
    assert node_labels(page) == ["", "A", "B"]


@pytest.mark.parametrize("name", ["c.nwk", "c.tre", "trees"])
@pytest.mark.parametrize("count", ["2\n", " 2 \r\n", BOM + "2\n"])
def test_newick_tree_count_line_is_skipped(tmp_path, name, count):
    """A PHYLIP-style first line holding the number of trees is no tree; one page per tree,
    by name and by content."""
    report, pages = convert(tmp_path, name, count + "(A,B);\n(C,(D,E));\n")
    assert [source_format(p) for p in pages] == ["newick", "newick"]
    assert [node_labels(p) for p in pages] == [["", "A", "B"], ["", "", "C", "D", "E"]]
    assert report["warnings"] == []


def test_newick_deep_nesting_and_limits(tmp_path):
    convert(tmp_path, "d128.nwk", "(" * 128 + "A" + ")" * 128 + ";")
    assert fails(tmp_path, "d129.nwk", "(" * 129 + "A" + ")" * 129 + ";") == \
        "safety limit exceeded: Newick nesting exceeds 128"
    # A million-deep input is refused at the limit, without walking the call stack.
    assert fails(tmp_path, "dm.nwk", "(" * 1000000 + "A" + ")" * 1000000 + ";") == \
        "safety limit exceeded: Newick nesting exceeds 128"
    convert(tmp_path, "l4096.nwk", "(" + "a" * 4096 + ",b);")
    assert fails(tmp_path, "l4097.nwk", "(" + "a" * 4097 + ",b);") == "safety limit exceeded: Newick label exceeds 4096 bytes"
    assert fails(tmp_path, "c.nwk", "(A" + "[" * 129 + "]" * 129 + ",B);") == \
        "safety limit exceeded: Newick comment nesting exceeds configured limit"


@pytest.mark.parametrize("text,message", [
    ("", "invalid input: Newick leaf label is missing"),
    ("   \n", "invalid input: Newick leaf label is missing"),
    ("(A,[open B);", "invalid input: Newick comment is unterminated"),
    ("('A,B);", "invalid input: Newick quoted label is unterminated"),
    ("(A: 1,B);", "invalid input: Newick branch length is invalid"),
    ("(A:x,B);", "invalid input: Newick branch length is invalid"),
    ("(A:inf,B);", "invalid input: Newick branch length is non-finite"),
    ("(A,,B);", "invalid input: Newick internal node contains an empty child"),
    ("(,A);", "invalid input: Newick internal node contains an empty child"),
    ("(A B);", "invalid input: Newick internal node is missing ',' or ')'"),
    ("(A,B)", "invalid input: Newick tree must end with ';'"),
    ("2 trees\n(A,B);", "invalid input: Newick tree must end with ';'"),
    ("(A,B);\xff", "invalid input: Newick input must be UTF-8/ASCII: 1 byte at offset 6 forms no character (line 1)"),
])
def test_newick_errors(tmp_path, text, message):
    data = text.encode("latin-1") if "\xff" in text else text.encode("utf-8")
    assert fails(tmp_path, "e.nwk", data) == message


def nexus(*lines):
    return "\n".join(lines) + "\n"


def test_nexus_translate_map_names_the_taxa(tmp_path):
    data = nexus(BOM + "#NEXUS", "Begin data;", "end;", "BEGIN TREES;", "  Translate",
                 "    1 Homo_sapiens,", "    2 'Pan tro''s',", "    3 Gorilla", "  ;",
                 "  TREE t1 = [&R] ((1:0.1,2:0.2)0.95:0.05,", "    3);", "END;")
    report, (page,) = convert(tmp_path, "t.nex", data)
    assert report["warnings"] == [
        "NEXUS TAXA/TREES metadata and non-tree blocks were kept inert; only the first tree was rendered",
        "NEXUS non-TREES blocks were ignored"]
    assert (title(page), source_format(page)) == ("NEXUS phylogenetic tree", "nexus")
    assert desc(page) == "The first NEXUS TREE statement is rendered inertly; taxa blocks are not resolved"
    assert page_warnings(page) == report["warnings"]
    # Leaves are translated; the internal support label 0.95 is not a taxon and stays.
    assert node_labels(page) == sorted(["0.1", "0.2", "0.05", "Homo_sapiens", "Pan tro's", "Gorilla", "0.95",
                                        ""])


def test_nexus_statement_rules(tmp_path):
    # A ';' in quotes or a comment does not end the statement; text after the ';' is dropped;
    # an END before any tree keeps the search going; UTREE reads like TREE.
    data = nexus("#nexus", "begin trees;", "end;", "begin trees;", "tree=(x,y);",
                 "utree u = ('a;b',[;]c); end;", "tree second = (P,Q);")
    report, (page,) = convert(tmp_path, "s.nex", data)
    assert report["warnings"] == [
        "NEXUS TAXA/TREES metadata and non-tree blocks were kept inert; only the first tree was rendered"]
    assert node_labels(page) == sorted(["a;b", "c", ""])


@pytest.mark.parametrize("data,message", [
    ("\n \n", "NEXUS input is empty"),
    ("begin trees;\n", "NEXUS input must begin with #NEXUS"),
    ("[ unclosed comment\n#NEXUS\n", "NEXUS input must begin with #NEXUS"),
    ("#NEXUS\n", "NEXUS input has no BEGIN TREES block"),
    ("#NEXUS\nBEGIN TREES;\nEND;\n", "NEXUS TREES block contains no TREE or UTREE statement"),
    ("#NEXUS\nBEGIN TREES;\nTREE t (A,B);\n", "NEXUS TREE statement is missing '='"),
    ("#NEXUS\nBEGIN TREES;\nTREE t = (A,\nEND;\n", "NEXUS TREE statement is not terminated before END"),
    ("#NEXUS\nBEGIN TREES;\nTREE t = (A,\nB)\n", "NEXUS TREE statement is not terminated with ';'"),
    ("#NEXUS\nBEGIN TREES;\nTREE t = ;\n", "Newick leaf label is missing"),
])
def test_nexus_errors(tmp_path, data, message):
    assert fails(tmp_path, "e.nex", data) == "invalid input: " + message


def test_nexus_malformed_translate_entry_is_reported(tmp_path):
    data = nexus("#NEXUS", "BEGIN TREES;", "TRANSLATE 1 A, 2 B extra, 3;", "TREE t = (1,2);", "END;")
    report, (page,) = convert(tmp_path, "m.nex", data)
    assert "NEXUS TRANSLATE entries that are not a token and a name were ignored" in report["warnings"]
    assert node_labels(page) == ["", "2", "A"]


def test_long_branch_lengths_round_to_six_digits_and_no_label_is_invented(tmp_path):
    """17 written digits become 6 significant ones; lengths of 6 digits or fewer stay as
    written; the unnamed nodes have no text."""
    _, (page,) = convert(tmp_path, "l.nwk", "((a:0.1,b:0.2):0.00634369057289599098,c:0.3);")
    assert node_labels(page) == sorted(["", "", "0.00634369", "0.1", "0.2", "0.3", "a", "b", "c"])


MATRIX_HEADER = ["Taxon", "Aligned length", "Preview"]


@pytest.mark.parametrize("lines, rows", [
    # The recipe: one taxon a line.
    (["BEGIN DATA;", "DIMENSIONS NTAX=2 NCHAR=4;", "FORMAT DATATYPE=DNA;", "MATRIX", "a ACGT", "b ACGA", ";", "END;"],
     ["a", "4", "ACGT", "b", "4", "ACGA"]),
    # Interleaved blocks join per taxon; quoted names and comments.
    (["begin characters;", "dimensions nchar=6;", "format datatype=dna interleave missing=?;", "matrix",
      "'taxon one' AC [note]", "two  A-", "", "'taxon one' GT TT", "two  G? ?T;", "end;"],
     ["taxon one", "6", "ACGTTT", "two", "6", "A-G??T"]),
    # Sequential rows wrapped over lines run on until NCHAR; the ';' may close the last row.
    (["BEGIN DATA;", "DIMENSIONS NTAX=2 NCHAR=8;", "FORMAT DATATYPE=PROTEIN;", "MATRIX", "x MKTA", "YIAK",
      "y MKTA YIAQ;", "END;"],
     ["x", "8", "MKTAYIAK", "y", "8", "MKTAYIAQ"]),
])
def test_nexus_matrix_is_drawn_as_an_alignment(tmp_path, lines, rows):
    report, (page,) = convert(tmp_path, "m.nxs", nexus("#NEXUS", *lines))
    assert report["source_format"] == "nexus" and report["warnings"] == []
    assert title(page) == "NEXUS character matrix"
    assert texts(page) == MATRIX_HEADER + rows


@pytest.mark.parametrize("head, lines, rows", [
    # FORMAT over two lines: the statement runs to its ';', so the matrix is interleaved.
    ("#NEXUS", ["BEGIN DATA;", "DIMENSIONS NTAX=2 NCHAR=8;", "FORMAT DATATYPE=DNA", "  INTERLEAVE;", "MATRIX",
                "a ACGT", "b ACGA", "", "a TTTT", "b GGGG", ";", "END;"],
     ["a", "8", "ACGTTTTT", "b", "8", "ACGAGGGG"]),
    # DIMENSIONS over lines, and several commands on one line.
    ("#NEXUS", ["BEGIN DATA;", "DIMENSIONS", "  NTAX=2", "  NCHAR=4;  FORMAT DATATYPE=DNA MISSING=? [a ; in a comment]",
                "INTERLEAVE=YES;", "MATRIX", "a AC", "b AG", "a GT", "b TT", ";", "END;"],
     ["a", "4", "ACGT", "b", "4", "AGTT"]),
    # Bracketed comments before #NEXUS are skipped.
    ("[ written by a program ]\n[second [nested] comment]\n#NEXUS",
     ["BEGIN DATA;", "DIMENSIONS NTAX=2 NCHAR=4;", "FORMAT DATATYPE=DNA;", "MATRIX", "a ACGT", "b ACGA", ";", "END;"],
     ["a", "4", "ACGT", "b", "4", "ACGA"]),
])
@pytest.mark.parametrize("name", ["m.nxs", "m.nex", "alignment"])
def test_nexus_layouts_other_readers_accept(tmp_path, head, lines, rows, name):
    report, (page,) = convert(tmp_path, name, nexus(head, *lines))
    assert report["source_format"] == "nexus" and report["warnings"] == []
    assert texts(page) == MATRIX_HEADER + rows


def test_nexus_file_named_nxs_without_header_gets_the_nexus_message(tmp_path):
    assert fails(tmp_path, "x.nxs", "BEGIN DATA;\n") == "invalid input: NEXUS input must begin with #NEXUS"


def test_nexus_trees_win_over_a_matrix(tmp_path):
    data = nexus("#NEXUS", "BEGIN DATA;", "MATRIX", "a AC", "b AG;", "END;", "BEGIN TREES;", "TREE t = (a,b);", "END;")
    _, (page,) = convert(tmp_path, "both.nex", data)
    assert title(page) == "NEXUS phylogenetic tree"
