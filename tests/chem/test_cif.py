"""mmCIF structures end to end: atom_site loops read into one page per model through the
molecule drawer, the tokeniser (quotes, primes, comments, rows over several lines), the
skipped rows with their warnings and the refusals."""

import pytest

from chem.chem_helpers import by_id, content, convert, failure, labels, title

HEAD = """data_1ABC
#
loop_
_atom_site.group_PDB
_atom_site.id
_atom_site.type_symbol
_atom_site.label_atom_id
_atom_site.label_alt_id
_atom_site.Cartn_x
_atom_site.Cartn_y
_atom_site.Cartn_z
_atom_site.pdbx_PDB_model_num
"""
PROJECTION = "CIF 3D coordinates are projected onto the XY plane; bond inference is not performed"


def cif(*rows, head=HEAD):
    return head + "".join(row + "\n" for row in rows) + "#\n"


def test_atoms_of_one_model(tmp_path):
    report, [page] = convert(tmp_path, "x.cif", cif("ATOM 1 N N . 1.0 2.0 3.0 1", "ATOM 2 C CA . 2.0 2.0 3.0 1",
                                                    "HETATM 3 FE FE . 4.0 1.0 3.0 1"))
    assert title(page) == "1ABC (model 1)"
    assert page.get("data-source-format") == "cif"
    assert {v[0] for v in labels(page).values()} == {"C", "N", "Fe"}  # the bondless carbon is labelled
    assert report["warnings"] == [PROJECTION]


def test_unquoted_prime_keeps_the_row_columns(tmp_path):
    """An atom name O5' is one token; the row's later columns stay where they are."""
    _, [page] = convert(tmp_path, "x.cif", cif("ATOM 1 O O5' . 1.0 2.0 3.0 1", "ATOM 2 P \"O3'\" . 3.0 2.0 3.0 1",
                                               "ATOM 3 N 'N 1' . 2.0 4.0 3.0 1"))
    found = labels(page)
    assert sorted(v[0] for v in found.values()) == ["N", "O", "P"]
    assert page.find("{http://www.w3.org/2000/svg}desc").text == "Chemical structure preview with 3 atoms and 0 bonds"


GEMMI_HEAD = """data_x
loop_
_atom_site.group_PDB
_atom_site.id
_atom_site.type_symbol
_atom_site.Cartn_x
_atom_site.Cartn_y
_atom_site.Cartn_z
_atom_site.auth_asym_id
_atom_site.pdbx_PDB_model_num
"""


@pytest.mark.parametrize("chain", ["''", '""', "A", "'A'"])
def test_quoted_empty_value_is_a_value(tmp_path, chain):
    """A blank chain id written '' (as structure converters write it) is one value: the rows keep
    their columns, four atoms in model 1."""
    rows = [f"ATOM {i} {e} {x} {y} {z} {chain} 1" for i, (e, x, y, z) in enumerate(
        [("O", 2.573, -1.034, -1.721), ("H", 2.493, -1.949, -1.992), ("H", 3.5, -1.0, -1.5), ("C", 1.5, 0.0, 0.0)], 1)]
    report, [page] = convert(tmp_path, "x.cif", cif(*rows, head=GEMMI_HEAD))
    assert page.find("{http://www.w3.org/2000/svg}desc").text == "Chemical structure preview with 4 atoms and 0 bonds"
    assert report["warnings"] == [PROJECTION]


@pytest.mark.parametrize("name", ["'it's here'", "'O5''", '"N "1"'])
def test_quote_closes_only_before_white_space(tmp_path, name):
    """A quote inside a quoted value that is not followed by white space is part of the value."""
    _, [page] = convert(tmp_path, "x.cif", cif(f"ATOM 1 N {name} . 1.0 2.0 3.0 1", "ATOM 2 O O . 2 2 2 1"))
    assert sorted(v[0] for v in labels(page).values()) == ["N", "O"]


def test_row_split_over_lines_and_underscore_value(tmp_path):
    _, [page] = convert(tmp_path, "x.cif", cif("ATOM 1 S", "_odd . 1.0 2.0 3.0 1 # a comment", "ATOM 2 O O . 2 2 2 1"))
    assert sorted(v[0] for v in labels(page).values()) == ["O", "S"]


def test_models_in_order_and_block_name(tmp_path):
    report, pages = convert(tmp_path, "x.cif", cif("ATOM 1 N N . 1 1 1 2", "ATOM 2 N N . 1 1 1 1", "ATOM 3 N N . 1 1 1 3",
                                                   "ATOM 4 N N . 1 1 1 ?"))
    assert [title(p) for p in pages] == ["1ABC (model 1)", "1ABC (model 2)", "1ABC (model 3)"]
    assert report["warnings"] == [PROJECTION]


def test_skipped_rows_warn(tmp_path):
    report, [page] = convert(tmp_path, "x.cif", cif("ATOM 1 N N . -12.5 (3.0) . 1", "ATOM 2 O O B 1 1 1 1",
                                                    "ATOM 3 O O a 1 1 1 1", "ATOM 4 S S A 1 1 1 1", "ATOM 5 S"))
    assert list(labels(page)) == ["atom-label-1"]
    assert report["warnings"] == sorted([PROJECTION, "CIF atoms with missing coordinates were omitted",
                                         "CIF alternate atom locations other than blank/A were omitted",
                                         "CIF atom_site loop ended with an incomplete row"])


def test_no_block_name_and_no_type_symbol(tmp_path):
    head = "loop_\n_atom_site.id\n_atom_site.Cartn_x\n_atom_site.Cartn_y\n_atom_site.Cartn_z\n"
    _, [page] = convert(tmp_path, "x.cif", cif("1 0 0 0", "2 1 1 1", head=head))
    assert title(page) == "CIF model 1"
    assert {v[0] for v in labels(page).values()} == {"X"}


@pytest.mark.parametrize("text, options, kind, reason", [
    (cif("ATOM 1 N N . 12.345(6) 1 1 1"), {}, "invalid input", "CIF x coordinate is invalid"),
    (cif("ATOM 1 N N . 1 inf 1 1"), {}, "invalid input", "CIF y coordinate exceeds ±1000000"),
    (cif("ATOM 1 N N . 1 1 1 0"), {}, "safety limit exceeded", "CIF model exceeds 1000"),
    (cif("ATOM 1 N N . 1 1 1 1"), {"max_pages": 0}, "safety limit exceeded", "CIF contains 1 models but max_pages is 0"),
    ("data_x\nloop_\n_atom_site.id\n_atom_site.Cartn_x\n1 2\n", {}, "invalid input",
     "CIF atom_site loop is missing Cartn_x/Cartn_y/Cartn_z"),
    ("data_x\nloop_\n_atom_site_label\n_atom_site_fract_x\nC1 0.5\n", {}, "invalid input",
     "CIF contains no atom_site coordinates"),
])
def test_refusals(tmp_path, text, options, kind, reason):
    assert failure(tmp_path, "x.cif", text, **options) == (kind, reason)


def test_detected_by_content(tmp_path):
    report, _ = convert(tmp_path, "structure", cif("ATOM 1 N N . 1 1 1 1"))
    assert report["source_format"] == "cif"
