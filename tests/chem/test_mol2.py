"""MOL2 molecules end to end: one page per molecule, SYBYL atom types to elements, bond
types, skipped lines and ids, the per-molecule section search and the limits."""

import pytest

from chem.chem_helpers import all_ids, by_id, content, convert, failure, ids, labels, title, v2000


def mol2(name, atoms, bonds=None, counts=None):
    lines = ["@<TRIPOS>MOLECULE", name, counts or f"{len(atoms)} {len(bonds or [])} 0 0 0", "SMALL", "NO_CHARGES", "",
             "@<TRIPOS>ATOM"]
    for i, (atom_id, kind, x, y) in enumerate(atoms):
        lines.append(f"{atom_id:>7} A{i} {x:10.4f} {y:10.4f} 0.0000 {kind} 1 LIG 0.0000")
    if bonds is not None:
        lines.append("@<TRIPOS>BOND")
        lines += [f"{i + 1:>6} {a:>5} {b:>5} {t}" for i, (a, b, t) in enumerate(bonds)]
    return "\n".join(lines) + "\n"


ETHANOL = mol2("ethanol", [(1, "C.3", 0, 0), (2, "C.3", 1.299, 0.75), (3, "O.2", 2.598, 0)], [(1, 2, "1"), (2, 3, "2")])


def test_two_molecules_two_pages(tmp_path):
    text = ETHANOL + mol2("second", [(1, "N.pl3", 0, 0), (2, "C.ar", 1, 0)], [(1, 2, "ar")])
    report, pages = convert(tmp_path, "x.mol2", text)
    assert [title(p) for p in pages] == ["ethanol", "second"]
    assert [p.get("data-source-page") for p in pages] == ["1", "2"]
    assert pages[0].get("data-source-format") == "mol2"
    assert by_id(pages[1], "bond-0-3").get("stroke-dasharray") == "4 3"


def test_same_molecule_as_mol2_and_molfile_draws_identically(tmp_path):
    molfile = v2000([("C", 0, 0), ("C", 1.299, 0.75), ("O", 2.598, 0)], [(1, 2, 1), (2, 3, 2)], name="ethanol")
    _, [a] = convert(tmp_path / "a", "x.mol2", ETHANOL)
    _, [b] = convert(tmp_path / "b", "x.mol", molfile)
    strip = lambda page: [(el.tag, sorted((k, v) for k, v in el.attrib.items() if k != "data-source-format"))
                          for el in page.iter() if el.tag.endswith(("path", "text", "tspan"))]
    assert strip(a) == strip(b)


@pytest.mark.parametrize("kind, symbol", [
    ("C.3", None), ("C.ar", None), ("c", None), ("Cl", "Cl"), ("CL", "Cl"), ("Du", "Du"), ("123", "X"),
    ("Co.oh", "Co"), ("LP", "Lp"), ("Hal", "Ha"),
])
def test_element_rule(tmp_path, kind, symbol):
    _, [page] = convert(tmp_path, "x.mol2", mol2("m", [(1, kind, 0, 0), (2, "C.3", 1, 0)], [(1, 2, "1")]))
    found = labels(page)
    if symbol is None:
        assert "atom-label-1" not in found
    else:
        assert found["atom-label-1"][0] == symbol


def test_bond_types_and_skipped_bonds(tmp_path):
    atoms = [(1, "C.3", 0, 0), (2, "C.3", 1, 0), (3, "C.3", 2, 0), (4, "C.3", 3, 0)]
    bonds = [(1, 2, "AR"), (2, 3, "am"), (3, 4, "3"), (3, 99, "1"), (4, 4, "1"), (1, "x", "1")]
    _, [page] = convert(tmp_path, "x.mol2", mol2("m", atoms, bonds))
    assert ids(page) == ["molecule-title", "bond-0-0", "bond-0-3", "bond-1-0", "bond-2-0", "bond-2--3", "bond-2-3"]


def test_molecule_without_bond_section_keeps_no_bonds_of_the_next(tmp_path):
    text = mol2("first", [(1, "N.3", 0, 0), (2, "O.3", 1, 0)]) + mol2("second", [(1, "S.3", 0, 0), (2, "C.3", 1, 0)],
                                                                       [(1, 2, "1")])
    report, pages = convert(tmp_path, "x.mol2", text)
    assert [title(p) for p in pages] == ["first", "second"]
    assert not [i for i in ids(pages[0]) if i.startswith("bond")]
    assert "bond-0-0" in ids(pages[1])


def test_short_lines_skipped_and_bad_id_refused(tmp_path):
    text = ETHANOL.replace("@<TRIPOS>ATOM\n", "@<TRIPOS>ATOM\n\n# short comment\n")
    _, [page] = convert(tmp_path, "x.mol2", text)
    assert title(page) == "ethanol"
    bad = ETHANOL.replace("@<TRIPOS>ATOM\n", "@<TRIPOS>ATOM\n# a comment line of six words\n")
    assert failure(tmp_path / "b", "x.mol2", bad) == ("invalid input", "MOL2 atom id is invalid")
    assert failure(tmp_path / "c", "x.mol2", ETHANOL.replace(" 1.2990 ", " abc ")) == ("invalid input", "MOL2 atom x is invalid")


def test_lower_case_headers(tmp_path):
    _, [page] = convert(tmp_path, "x.mol2", ETHANOL.replace("@<TRIPOS>", "@<tripos>"))
    assert title(page) == "ethanol"


def test_empty_molecule_dropped_with_warning(tmp_path):
    report, pages = convert(tmp_path, "x.mol2", mol2("empty", []) + ETHANOL)
    assert len(pages) == 1 and "MOL2 molecule without valid atoms was omitted" in report["warnings"]
    assert failure(tmp_path / "e", "x.mol2", mol2("empty", [])) == ("invalid input", "MOL2 contains no MOLECULE sections")


@pytest.mark.parametrize("text, options, kind, reason", [
    (ETHANOL + ETHANOL, {"max_pages": 1}, "safety limit exceeded", "MOL2 contains 2 molecules but max_pages is 1"),
    (ETHANOL.replace("3 2 0 0 0", "100001 2 0 0 0"), {}, "safety limit exceeded",
     "MOL2 molecule exceeds 100000 atoms or 200000 bonds"),
    ("@<TRIPOS>MOLECULE\nname\n1 0\n", {}, "invalid input", "MOL2 molecule has no ATOM section"),
    (ETHANOL.encode() + b"\xc3", {}, "invalid input",
     "MOL2 input is not UTF-8 or ASCII: the text ends inside a character begun at offset 295"),
])
def test_refusals(tmp_path, text, options, kind, reason):
    got = failure(tmp_path, "x.mol2", text, **options)
    assert got[0] == kind and got[1] == reason


@pytest.mark.parametrize("x, y, reason", [
    ("       nan", "    0.0000", "MOL2 atom x is invalid"),
    ("    0.0000", "      -inf", "MOL2 atom y is invalid"),
    ("  Infinity", "       nan", "MOL2 atom x is invalid"),
])
def test_non_finite_coordinates_are_refused(tmp_path, x, y, reason):
    """The number syntax takes nan and inf; a coordinate that is not finite is refused all the
    same, since no place on the page stands for it."""
    text = mol2("m", [(1, "N.3", 0, 0), (2, "O.3", 1, 0)]).replace("    1.0000     0.0000 0.0000 O.3",
                                                                        f"{x} {y} 0.0000 O.3")
    assert failure(tmp_path, "x.mol2", text) == ("invalid input", reason)


@pytest.mark.lq_slow
def test_node_estimate_limit_at_its_edge(tmp_path):
    """74999 labelled atoms and one bond estimate exactly 150000 nodes and are drawn; a second
    bond makes 150001, refused before drawing."""
    atoms = [(i, "N.3", i % 300, i // 300) for i in range(1, 75000)]
    _, [page] = convert(tmp_path / "a", "x.mol2", mol2("edge", atoms, [(1, 2, "1")]))
    assert len(content(page)) == 150000
    assert failure(tmp_path / "b", "x.mol2", mol2("edge", atoms, [(1, 2, "1"), (2, 3, "1")])) == (
        "safety limit exceeded", "MOL/SDF record expands to 150001 SVG nodes; maximum is 150000")
