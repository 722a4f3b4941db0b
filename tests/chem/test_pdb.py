"""PDB structures end to end: fixed-column ATOM and HETATM records, elements from the
element columns or the atom name, MODEL brackets and titles, CONECT bonds, alternate
locations and the refusals."""

import pytest

import lanternquill

from chem.chem_helpers import SVG, by_id, content, convert, failure, ids, labels, title


def atom(serial, name, x, y, z=0.0, record="ATOM", alt=" ", resname="ALA", element=None):
    line = f"{record:<6}{serial:>5} {name:<4}{alt}{resname:>3} A   1    {x:8.3f}{y:8.3f}{z:8.3f}  1.00  0.00"
    if element is not None:
        line += f"          {element:>2}"
    return line


def pdb(*lines):
    return "\n".join(lines) + "\n"


def test_alpha_carbon_without_element_columns_is_carbon(tmp_path):
    """Without columns 77-78, " CA " is an alpha carbon; "CA" from column 13 is calcium."""
    text = pdb(atom(1, " N", 0, 0), atom(2, " CA", 1, 0), atom(3, " C", 2, 0), atom(4, "CA", 3, 3, record="HETATM"),
               atom(5, "FE", 4, 1, record="HETATM"), atom(6, "1HB", 5, 5))
    _, [page] = convert(tmp_path, "x.pdb", text)
    assert labels(page) == {"atom-label-1": ("N", "N", "#2455c3"), "atom-label-4": ("Ca", "Ca", "#202124"),
                            "atom-label-5": ("Fe", "Fe", "#202124"), "atom-label-6": ("H", "H", "#202124")}


def test_element_columns_win(tmp_path):
    _, [page] = convert(tmp_path, "x.pdb", pdb(atom(1, " CA", 0, 0, element="CA"), atom(2, "XX", 1, 0, element="O")))
    assert [v[0] for v in labels(page).values()] == ["Ca", "O"]


def test_conect_bonds_once_and_titles(tmp_path):
    text = pdb("HEADER    HYDROLASE", "TITLE     A SMALL", "TITLE    2 PROTEIN", atom(1, " N", 0, 0), atom(2, " CA", 1, 0),
               atom(3, " O", 2, 1), "CONECT    1    2", "CONECT    2    1    3   99", "END", "ATOM garbage after end")
    report, [page] = convert(tmp_path, "x.pdb", text)
    assert title(page) == "HYDROLASE A SMALL PROTEIN"
    assert [i for i in ids(page) if i.startswith("bond")] == ["bond-0-0", "bond-1-0"]
    assert report["warnings"] == []


def test_models_numbered_and_named(tmp_path):
    text = pdb("TITLE     NMR", "MODEL        1", atom(1, " N", 0, 0), "ENDMDL", "MODEL        2", atom(1, " N", 0, 0),
               "ENDMDL", "MODEL        7", "ENDMDL", "MODEL", atom(1, " O", 0, 0, z=2), "ENDMDL", "CONECT    1    2")
    report, pages = convert(tmp_path, "x.pdb", text)
    assert [title(p) for p in pages] == ["NMR", "NMR (model 2)", "NMR (model 8)"]
    assert report["warnings"] == sorted(["PDB models without ATOM or HETATM records were left out (1)",
                                         "PDB 3D coordinates are projected onto the XY plane",
                                         "PDB CONECT records were absent; atoms are shown without bonds"])


def test_no_title_and_lone_location_marks_are_kept(tmp_path):
    """A mark in the alternate-location column with no twin of the same name is part of the atom,
    whatever the letter: every atom is drawn."""
    text = pdb(atom(1, " N", 0, 0), atom(2, " O", 1, 0, alt="B"), atom(3, " S", 1, 1, alt="A"))
    report, [page] = convert(tmp_path, "x.pdb", text)
    assert title(page) == "PDB model 1"
    assert [v[0] for v in labels(page).values()] == ["N", "O", "S"]
    assert not any("alternate" in w for w in report["warnings"])


def described(page):
    return page.find(SVG + "desc").text


def occupied(line, occupancy):
    return line[:54] + f"{occupancy:6.2f}" + line[60:]


GLY_ALT = [atom(1, " N", -0.966, 0.493, 1.500, resname="GLY"),
           occupied(atom(2, " CA", 0.257, 0.418, 0.692, alt="B", resname="GLY"), 0.60),
           occupied(atom(3, " CA", 0.300, 0.450, 0.700, alt="C", resname="GLY"), 0.40),
           atom(4, " C", -0.094, 0.017, -0.716, resname="GLY"), atom(5, " O", -1.056, -0.682, -0.923, resname="GLY")]


@pytest.mark.parametrize("order", [[0, 1, 2, 3, 4], [0, 2, 1, 3, 4]])
def test_alternate_locations_keep_one_of_highest_occupancy(tmp_path, order):
    """Glycine whose alpha carbon is written at B (0.60) and C (0.40) with no A: four atoms, one CA,
    the one at B whichever comes first."""
    report, [page] = convert(tmp_path, "gly.pdb", pdb(*[GLY_ALT[i] for i in order]))
    assert described(page) == "Chemical structure preview with 4 atoms and 3 bonds"
    assert "PDB alternate atom locations were omitted; the one of highest occupancy is shown (1)" in report["warnings"]


def test_four_character_names_from_column_14(tmp_path):
    """A methyl carbon with H111, H112, H113 written from column 14, their last letter in the
    alternate-location column: four atoms and three bonds, as chemistry readers take them."""
    def named(serial, name, x, y, z):
        return f"ATOM  {serial:>5}  {name:<4}BENZ    1    {x:8.3f}{y:8.3f}{z:8.3f}  1.00  0.00"
    text = pdb(named(1, "C11", 0, 0, 0), named(2, "H111", 1.09, 0, 0), named(3, "H112", -0.363, 1.028, 0),
               named(4, "H113", -0.363, -0.514, 0.890))
    report, [page] = convert(tmp_path, "benz.pdb", text)
    assert described(page) == "Chemical structure preview with 4 atoms and 3 bonds"
    assert not any("alternate" in w for w in report["warnings"])


@pytest.mark.parametrize("name, text", [
    ("m.py", '"""t\n"""\nfrom a import b\n\nMODEL = f(X)\n'),
    ("notes", "HEADER    just a heading\nMODEL 1\nsome text\n"),
])
def test_lines_named_like_records_are_not_pdb(tmp_path, name, text):
    """Without an atom record holding coordinates, a head of MODEL or HEADER lines is not PDB."""
    path = tmp_path / name
    path.write_text(text)
    try:
        detected = lanternquill.detect(str(path))
    except ValueError:
        detected = None
    assert detected != "pdb"


def test_models_without_atoms_are_refused_or_left_out(tmp_path):
    assert failure(tmp_path, "x.pdb", pdb("MODEL        1", "ENDMDL")) == (
        "invalid input", "PDB input contains no ATOM or HETATM records")


@pytest.mark.parametrize("text, options, kind, reason", [
    (pdb("ATOM      1  N   ALA A   1       1.000"), {}, "invalid input", "PDB y coordinate field is missing"),
    (pdb(atom(1, " N", 0, 0).replace("   0.000", "        ", 1)), {}, "invalid input", "PDB x coordinate field is empty"),
    (pdb(atom(1, " N", 0, 0).replace("   0.000", "   abcde", 1)), {}, "invalid input", "PDB x coordinate is invalid"),
    (pdb(atom(1, " N", 0, 0).replace("   0.000", "     inf", 1)), {}, "invalid input", "PDB x coordinate exceeds ±1000000"),
    (pdb("ATOM  "), {}, "invalid input", "PDB atom serial field is missing"),
    (pdb(atom(1, " N", 0, 0), "CONECT"), {}, "invalid input", "PDB CONECT source field is missing"),
    (pdb("HEADER    NOTHING", "REMARK"), {}, "invalid input", "PDB input contains no ATOM or HETATM records"),
    (pdb(atom(1, " N", 0, 0)), {"max_pages": 0}, "safety limit exceeded",
     "PDB conversion requires at least one page; max_pages is zero"),
    (pdb("MODEL 1", atom(1, " N", 0, 0), "ENDMDL", "MODEL 2", atom(1, " N", 0, 0)), {"max_pages": 1},
     "safety limit exceeded", "PDB contains 2 models but max_pages is 1"),
])
def test_refusals(tmp_path, text, options, kind, reason):
    assert failure(tmp_path, "x.pdb", text, **options) == (kind, reason)


def test_lines_after_end_are_not_read(tmp_path):
    text = pdb(atom(1, " N", 0, 0), "END") + "X" * 1048577 + "\n"
    _, [page] = convert(tmp_path, "x.pdb", text)
    assert list(labels(page)) == ["atom-label-1"]


def test_detected_by_content(tmp_path):
    report, _ = convert(tmp_path, "structure", pdb("HEADER    X", atom(1, " N", 0, 0)))
    assert report["source_format"] == "pdb"


GLYCINE = [atom(1, " N", 0.0, 0.0, resname="GLY", element="N"), atom(2, " CA", 1.458, 0.0, resname="GLY", element="C"),
           atom(3, " C", 2.009, 1.420, resname="GLY", element="C"), atom(4, " O", 1.251, 2.390, resname="GLY", element="O")]


def bonds(page):
    return [i for i in ids(page) if i.startswith("bond")]


def test_bonds_are_inferred_from_distances_without_conect(tmp_path):
    """Glycine as four ATOM records and no CONECT: N-CA, CA-C and C=O are found (3 bonds, as
    Open Babel perceives them) and nothing between atoms farther apart."""
    report, [page] = convert(tmp_path, "gly.pdb", pdb(*GLYCINE))
    assert len(bonds(page)) == 3
    assert report["warnings"] == ["PDB bonds not given by CONECT records were inferred from atom distances"]


def test_waters_ions_and_hydrogens(tmp_path):
    """A lone water oxygen beside the residue and a lone ion stay unbonded; a hydrogen bonds once, to its
    nearest partner; a residue that CONECT names keeps its bonds from distances too (C1-C2 given by
    CONECT and found again counts once, C2-C3 comes from distance)."""
    water = [atom(5, " O", 0.5, 0.5, record="HETATM", resname="HOH", element="O")]
    ion = [atom(6, "NA", 1.0, 0.6, record="HETATM", resname=" NA", element="NA")]
    hydrogen = [atom(7, " H", -0.3, 0.95, resname="GLY", element="H")]
    _, [page] = convert(tmp_path / "w", "w.pdb", pdb(*GLYCINE, *water, *ion, *hydrogen))
    assert len(bonds(page)) == 4
    ligand = [atom(8, " C1", 10.0, 0.0, record="HETATM", resname="LIG", element="C").replace(" A   1", " B   9"),
              atom(9, " C2", 11.0, 0.0, record="HETATM", resname="LIG", element="C").replace(" A   1", " B   9"),
              atom(10, " C3", 12.0, 0.0, record="HETATM", resname="LIG", element="C").replace(" A   1", " B   9")]
    _, [page] = convert(tmp_path / "l", "l.pdb", pdb(*GLYCINE, *ligand, "CONECT    8    9"))
    assert len(bonds(page)) == 3 + 2


def test_a_pile_of_atoms_on_one_spot_ends_inference(tmp_path):
    """Thousands of atoms at one point: the check budget stops the inference, not the clock."""
    text = pdb(*[atom(i, " C", 0.0, 0.0, element="C") for i in range(1, 3001)])
    report, [page] = convert(tmp_path, "pile.pdb", text)
    assert "PDB atoms are too crowded to infer bonds from distances; some bonds are missing" in report["warnings"]


def old_layout(line, number):
    """A record of the pre-1996 layout: entry code and record number in columns 73-80."""
    return f"{line[:72]:<72}1GLY{number:4d}"


@pytest.mark.parametrize("tail, expected", [
    ("1GLY 101", ["N", "O"]),  # a digit in column 78: the atom names decide
    ("1GLYAB01", ["N", "O"]),  # letters that name no element ("Ab")
    ("        ", ["N", "O"]),
])
def test_older_layout_columns_73_to_80_name_no_element(tmp_path, tail, expected):
    """Columns 77-78 name the element only when they hold an element symbol; otherwise the
    atom name decides (carbons carry no label, an "X" would), and the glycine gets its three bonds."""
    lines = [f"{line[:72]:<72}{tail}" for line in GLYCINE_NO_ELEMENT]
    report, [page] = convert(tmp_path, "gly.pdb", pdb(*lines))
    assert [v[0] for v in labels(page).values()] == expected
    assert len(bonds(page)) == 3


GLYCINE_NO_ELEMENT = [atom(1, " N", -0.966, 0.493, 1.5, resname="GLY"), atom(2, " CA", 0.257, 0.418, 0.692, resname="GLY"),
                      atom(3, " C", -0.094, 0.017, -0.716, resname="GLY"),
                      atom(4, " O", -1.056, -0.682, -0.923, resname="GLY")]


def water(serial, residue, x=0.0):
    """One HOH residue: O at x, H1 0.96 A along x, H2 at (-0.24, 0.93)."""
    def hetatm(offset, name, dx, dy, element):
        return atom(serial + offset, name, x + dx, dy, record="HETATM", resname="HOH",
                    element=element).replace(" A   1", f" A{residue:4d}")
    return [hetatm(0, " O", 0.0, 0.0, "O"), hetatm(1, " H1", 0.96, 0.0, "H"), hetatm(2, " H2", -0.24, 0.93, "H")]


@pytest.mark.parametrize("waters, expected", [
    ([water(1, 1)], 2),
    ([water(1, 1), water(4, 2, x=2.8)], 4),  # no bond joins one water to the next
    ([water(1, 1, x=0.0), water(4, 2, x=1.9)], 4),  # even where a hydrogen lies nearer the other oxygen
])
def test_bonds_inside_waters(tmp_path, waters, expected):
    report, [page] = convert(tmp_path, "w.pdb", pdb(*[line for w in waters for line in w]))
    assert len(bonds(page)) == expected
    assert "PDB CONECT records were absent; atoms are shown without bonds" not in report["warnings"]


def description(page):
    return page.find(SVG + "desc").text or ""


def chain(line, chain_id, dx=0.0):
    """An atom line moved to another chain and shifted dx along x."""
    x = float(line[30:38]) + dx
    return f"{line[:21]}{chain_id}{line[22:30]}{x:8.3f}{line[38:]}"


TWO = [*GLYCINE_NO_ELEMENT, *[chain(line, "B", 11.0).replace(f"{i + 1:5d}", f"{i + 5:5d}", 1)
                              for i, line in enumerate(GLYCINE_NO_ELEMENT)]]
LIGAND = "HETATM    9  C1  LIG A 101       0.500   0.300  -1.900"


@pytest.mark.parametrize("conect, expected", [
    ([], 6),  # each glycine: N-CA, CA-C, C-O
    (["CONECT    3    9", "CONECT    9    3"], 7),  # the ligand's link comes beside the glycines' own bonds
    (["CONECT    2    3", "CONECT    3    2"], 6),  # a CONECT bond that distances find again counts once
    (["CONECT    1    8"], 7),  # a CONECT bond between chains, however long
])
def test_conect_bonds_come_beside_inferred_ones(tmp_path, conect, expected):
    """Two glycines as residue 1 of chains A and B, 11 A apart, and a one-atom ligand: CONECT
    records add their bonds to those found from distances, never replace them."""
    _, [page] = convert(tmp_path, "two.pdb", pdb(*TWO, LIGAND, *conect))
    assert len(bonds(page)) == expected
    assert f"with 9 atoms and {expected} bonds" in description(page)


@pytest.mark.parametrize("name, record, resname, expected", [
    ("HH31", "ATOM", "ACE", "H"),  # "Hh" names no element: the first letter does
    ("HB1", "ATOM", "ALA", "H"),
    ("CB", "ATOM", "ALA", "C"),  # "Cb" names no element
    ("HE", "ATOM", "ARG", "H"),  # "He" is helium, but a standard residue holds none
    ("CA", "ATOM", "ALA", "C"),  # the alpha carbon of a standard residue, from column 13 or 14
    (" CA", "ATOM", "ALA", "C"),
    ("CA", "HETATM", " CA", "Ca"),  # calcium by the strict layout outside a standard residue
    ("HG", "HETATM", " HG", "Hg"),
    ("FE", "HETATM", "HEM", "Fe"),
    ("CB", "HETATM", "LIG", "C"),
    ("1HB", "ATOM", "ALA", "H"),
    ("XX", "HETATM", "LIG", "Xx"),  # neither two letters nor the first name an element: kept as written
])
def test_elements_of_names_written_from_column_13(tmp_path, name, record, resname, expected):
    """Atom names without element columns: two letters naming no element fall back to the first."""
    _, [page] = convert(tmp_path, "x.pdb", pdb(atom(1, name, 0, 0, record=record, resname=resname)))
    assert [v[0] for v in labels(page).values()] == [expected]


AMBER = [  # ACE-ALA with the atom names an MD tool writes from column 13 and no element columns
    ("HH31", "ACE", 1, 0.577, 0.890, -0.614), ("CH3", "ACE", 1, 1.044, -0.093, -0.509),
    ("HH32", "ACE", 1, 0.747, -0.517, 0.453), ("HH33", "ACE", 1, 0.703, -0.739, -1.323),
    ("C", "ACE", 1, 2.539, 0.054, -0.568), ("O", "ACE", 1, 3.087, 1.108, -0.875),
    ("N", "ALA", 2, 3.226, -1.092, -0.256), ("H", "ALA", 2, 2.729, -1.964, -0.110),
    ("CA", "ALA", 2, 4.681, -1.138, -0.280), ("HA", "ALA", 2, 5.050, -0.460, -1.056),
    ("CB", "ALA", 2, 5.265, -0.747, 1.070), ("HB1", "ALA", 2, 4.919, -1.421, 1.862),
    ("HB2", "ALA", 2, 4.968, 0.271, 1.346), ("HB3", "ALA", 2, 6.359, -0.791, 1.051),
    ("C", "ALA", 2, 5.150, -2.539, -0.645), ("O", "ALA", 2, 4.392, -3.487, -0.850)]


def test_amber_fragment_gets_its_elements_and_bonds(tmp_path):
    """The 16 atoms of ACE-ALA are hydrogens, carbons, a nitrogen and oxygens (no "Hh", "Ca", "Cb"),
    joined by the 15 bonds of the chain."""
    lines = [f"ATOM  {i:5d} {name:<4} {res:>3} {seq:5d}    {x:8.3f}{y:8.3f}{z:8.3f}  1.00  0.00"
             for i, (name, res, seq, x, y, z) in enumerate(AMBER, 1)]
    _, [page] = convert(tmp_path, "amber.pdb", pdb(*lines))
    assert sorted(v[0] for v in labels(page).values()) == ["H"] * 8 + ["N", "O", "O"]
    assert "with 16 atoms and 15 bonds" in description(page)
