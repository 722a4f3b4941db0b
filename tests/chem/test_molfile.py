"""MOL and SDF files end to end: the structure drawer (fit, bonds, wedges, labels, limits),
the V2000 and V3000 connection-table reader with its refusals and notices, and the record
splitting and limits of the converter."""

import re

import pytest

from chem.chem_helpers import (ROLE, SVG, all_ids, by_id, content, convert, failure, ids, labels, text_of,
                               title, v2000)

ETHANOL = v2000([("C", 0, 0), ("C", 1.299, 0.75), ("O", 2.598, 0)], [(1, 2, 1), (2, 3, 2)], name="ethanol")


def numbers(d):
    return [float(n) for n in re.findall(r"-?\d+\.\d+|-?\d+", d)]


def test_structure_page_fits_bonds_and_labels(tmp_path):
    report, [page] = convert(tmp_path, "x.mol", ETHANOL)
    assert report["source_format"] == "mol"
    assert page.get("width") == "800pt" and page.get("data-source-format") == "mol"
    assert title(page) == "ethanol"
    assert page.find(SVG + "desc").text == "Chemical structure preview with 3 atoms and 2 bonds"
    # Title, the single bond, the two lines of the double bond, then the oxygen's background and label.
    assert ids(page) == ["molecule-title", "bond-0-0", "bond-1-0", "bond-1-3", "atom-background-3", "atom-label-3"]
    # Width 2.598 and scale min(650/2.598, 440/0.75, 320) = 250.19...; centred on (400, 320).
    assert by_id(page, "bond-0-0").get("d") == "M 75.00 413.82 L 400.00 226.18"
    assert by_id(page, "atom-background-3").get("d") == "M 714.50 400.82 h 21.00 v 22 h -21.00 Z"
    assert labels(page) == {"atom-label-3": ("O", "O", "#d62728")}
    assert by_id(page, "bond-0-0").get(ROLE) == "chemical:bond"
    assert report["warnings"] == []


def test_wedge_hash_aromatic_query_and_either_bonds(tmp_path):
    mol = v2000([("C", 0, 0), ("C", 1, 0), ("C", 2, 0), ("C", 3, 0), ("C", 4, 0), ("C", 5, 0)],
                [(1, 2, 1, 1), (2, 3, 1, 6), (3, 4, 4), (4, 5, 5), (5, 6, 1, 4)])
    report, [page] = convert(tmp_path, "x.mol", mol)
    wedge = by_id(page, "bond-0-wedge")
    assert wedge.get("fill") == "#263238" and wedge.get(ROLE) == "chemical:stereo-bond"
    assert wedge.get("d").startswith("M ") and wedge.get("d").endswith(" Z")
    hashes = [by_id(page, f"bond-1-hash-{k}") for k in range(1, 7)]
    half = [abs(numbers(h.get("d"))[3] - numbers(h.get("d"))[1]) / 2 for h in hashes]
    assert half[0] == pytest.approx(0.7 + 4.3 / 7, abs=0.01) and half[-1] == pytest.approx(0.7 + 4.3 * 6 / 7, abs=0.01)
    assert by_id(page, "bond-2-0").get("stroke-dasharray") is None
    assert by_id(page, "bond-2-3").get("stroke-dasharray") == "4 3"
    assert by_id(page, "bond-3-0").get("stroke-dasharray") == "4 3"
    assert by_id(page, "bond-4-0").get("stroke-dasharray") == "4 3"
    assert "MOL/SDF query bond orders are shown as dashed single bonds" in report["warnings"]
    assert "MOL/SDF either single-bond stereochemistry is shown as a dashed line" in report["warnings"]


def test_triple_bond_lines_in_order(tmp_path):
    _, [page] = convert(tmp_path, "x.mol", v2000([("C", 0, 0), ("N", 1, 0)], [(1, 2, 3)]))
    assert ids(page)[1:4] == ["bond-0-0", "bond-0--3", "bond-0-3"]


@pytest.mark.parametrize("props, label", [
    (["M  CHG  1   1   1"], "N+"),
    (["M  CHG  1   1  -2"], "N2-"),
    (["M  CHG  1   1  12"], "N12+"),
    (["M  ISO  1   1  15"], "15N"),
    (["M  CHG  1   1   1", "M  CHG  1   1  -2"], "N2-"),
])
def test_charge_and_isotope_lines_label_the_atom(tmp_path, props, label):
    _, [page] = convert(tmp_path, "x.mol", v2000([("N", 0, 0), ("C", 1, 0)], [(1, 2, 1)], props=props))
    assert labels(page)["atom-label-1"][0] == label


def test_isotope_makes_a_carbon_visible_and_charge_codes_apply(tmp_path):
    mol = v2000([("C", 0, 0), ("O", 1, 0, 0, 5), ("Fe", 2, 0, 0, 1), ("C", 3, 0, 0, 4)], [(1, 2, 1)],
                props=["M  ISO  1   1  13"])
    report, [page] = convert(tmp_path, "x.mol", mol)
    found = labels(page)
    assert found["atom-label-1"][0] == "13C"
    assert found["atom-label-2"][0] == "O-"
    assert found["atom-label-3"][0] == "Fe3+"
    assert found["atom-label-4"] == ("C", "C", "#202124")  # charge code 4: a radical, charge 0, no bond
    assert "MOL/SDF radical spin state is not represented in the preview" in report["warnings"]


@pytest.mark.parametrize("symbol, drawn, colour", [
    ("cl", "Cl", "#198c38"), ("R2", "R2", "#202124"), ("LP", "LP", "#475569"), ("*", "*", "#475569"),
    ("Br", "Br", "#8b4513"), ("S", "S", "#b8860b"),
])
def test_symbol_rule_and_colours(tmp_path, symbol, drawn, colour):
    _, [page] = convert(tmp_path, "x.mol", v2000([(symbol, 0, 0), ("C", 1, 0)], [(1, 2, 1)]))
    assert labels(page)["atom-label-1"] == (drawn, drawn, colour)


def test_molecule_without_atoms_keeps_its_title(tmp_path):
    """A record without atoms still names itself: the page keeps its title node."""
    report, [page] = convert(tmp_path, "x.mol", v2000([], name="empty one"))
    assert ids(page) == ["molecule-title"]
    assert text_of(by_id(page, "molecule-title")) == "empty one"
    assert report["warnings"] == ["MOL/SDF record has no atoms; rendered as an empty structure page"]


def test_atoms_only_and_single_atom_at_centre(tmp_path):
    report, [page] = convert(tmp_path, "x.mol", v2000([("N", 5, 5)]))
    assert by_id(page, "atom-label-1").get("x") == "400" and by_id(page, "atom-label-1").get("y") == "325"
    assert "MOL/SDF atom-only structure is shown as labeled atom marks" in report["warnings"]
    # Carbons without bonds are labelled: no atom is left out of the drawing.
    _, [carbons] = convert(tmp_path / "c", "x.mol", v2000([("C", 0, 0), ("C", 1, 1)]))
    assert ids(carbons) == ["molecule-title", "atom-background-1", "atom-label-1", "atom-background-2", "atom-label-2"]


@pytest.mark.parametrize("edit, reason", [
    (lambda t: "", "molecule record is shorter than its header and counts line"),
    (lambda t: t.replace(" C   0", " Xx  0", 1), "unknown atom symbol 'Xx'"),
    (lambda t: t.replace("  1  2  1  0", "  1  1  1  0"), "bond connects an atom to itself"),
    (lambda t: t.replace("  1  2  1  0", "  1  9  1  0"), "bond endpoint is outside 1..=3"),
    (lambda t: t.replace("  2  3  2  0", "  2  1  2  0"), "bond block repeats an atom pair"),
    (lambda t: t.replace("  1  2  1  0", "  1  2  9  0"), "V2000 bond order is outside the supported 1..=8 range"),
    (lambda t: t.replace("  1  2  1  0", "  1  2  1  2"), "V2000 bond stereo code is unsupported"),
    (lambda t: t.replace("M  END\n", ""), "property block is missing M END"),
    (lambda t: t.replace("  3  2  0", " 30  2  0"), "counts line exceeds available atom or bond records"),
    (lambda t: t.replace("  3  2  0", "  x  2  0"), "counts line has an invalid atom count"),
    (lambda t: t.replace("    1.2990", "       inf"), "atom coordinate is non-finite or outside ±1,000,000"),
    (lambda t: t.replace("    1.2990", " 1000000.5"), "atom coordinate is non-finite or outside ±1,000,000"),
    (lambda t: t.replace("    1.2990", "      abcd"), "atom coordinate is not a number"),
])
def test_reader_refusals(tmp_path, edit, reason):
    assert failure(tmp_path, "x.mol", edit(ETHANOL)) == ("invalid input", "invalid MOL/SDF: " + reason)


def test_huge_declared_counts_are_refused_before_allocation(tmp_path):
    mol = ETHANOL.replace("  3  2  0", "999999  0")
    assert failure(tmp_path, "x.mol", mol)[1] == "invalid MOL/SDF: counts line exceeds available atom or bond records"


def test_coordinate_of_one_million_is_accepted(tmp_path):
    _, [page] = convert(tmp_path, "x.mol", ETHANOL.replace("    1.2990", "1000000.00"))
    assert len(content(page)) == 6


def test_counts_line_without_version_marker_is_unsupported(tmp_path):
    text = ETHANOL.replace("V2000", "V2001")
    # Named .mol, the detector goes by the name; the reader refuses the counts line.
    assert failure(tmp_path, "x.mol", text) == ("unsupported input", "MOL/SDF connection table has no V2000 version marker")


V3000 = """v3 name
  test

  0  0  0     0  0            999 V3000
M  V30 BEGIN CTAB
M  V30 COUNTS 3 2 0 0 0
M  V30 BEGIN ATOM
M  V30 1 C 0 0 0 0
M  V30 2 N 1.5 0 0.5 0 CHG=1 -
M  V30 MASS=15
M  V30 3 "O" 3 0 0 0
M  V30 END ATOM
M  V30 BEGIN BOND
M  V30 1 1 1 2 CFG=2
M  V30 2 2 2 3
M  V30 END BOND
M  V30 BEGIN SGROUP
M  V30 1 SUP 0
M  V30 END SGROUP
M  V30 END CTAB
M  END
"""


def test_v3000_record_with_continuation_and_skipped_block(tmp_path):
    report, [page] = convert(tmp_path, "x.mol", V3000)
    assert title(page) == "v3 name"
    found = labels(page)
    assert found["atom-label-2"][0] == "15N+"
    assert found["atom-label-3"][0] == "O"
    assert by_id(page, "bond-0-0").get("stroke-dasharray") == "4 3"
    assert report["warnings"] == sorted([
        "MOL/SDF 3D atom coordinates are projected onto the XY plane",
        "V3000 Sgroups, collection data, 3D constraints, or other metadata are omitted",
        "MOL/SDF either single-bond stereochemistry is shown as a dashed line",
    ])


@pytest.mark.parametrize("edit, kind, reason", [
    (lambda t: t.replace("COUNTS 3 2", "COUNTS 2 1"), "invalid input",
     "invalid MOL/SDF: V3000 counts line declares 2 atoms/1 bonds but contains 3/2"),
    (lambda t: t.replace("M  V30 END BOND\n", "M  V30 END ATOM\n"), "invalid input",
     "invalid MOL/SDF: V3000 block end does not match its open block"),
    (lambda t: t.replace("2 2 2 3", "2 2 2 2"), "invalid input", "invalid MOL/SDF: V3000 bond connects an atom to itself"),
    (lambda t: t.replace("2 2 2 3", "2 2 2 9"), "invalid input",
     "invalid MOL/SDF: V3000 bond references an unknown atom index"),
    (lambda t: t.replace("M  V30 3 \"O\"", "M  V30 2 \"O\""), "invalid input", "invalid MOL/SDF: V3000 atom index is repeated"),
    (lambda t: t.replace("M  END\n", ""), "invalid input", "invalid MOL/SDF: V3000 connection table is missing M END"),
    (lambda t: t.replace("COUNTS 3 2 0 0 0", "COUNTS 30000 2 0 0 0"), "safety limit exceeded",
     "V3000 record exceeds 20000 atoms or 100000 bonds"),
    (lambda t: t.replace("M  V30 1 SUP 0", "M  V30 1 SUP 0 " + "X" * 80), "safety limit exceeded",
     "V3000 physical line exceeds the 80-character format limit"),
])
def test_v3000_refusals(tmp_path, edit, kind, reason):
    assert failure(tmp_path, "x.mol", edit(V3000)) == (kind, reason)


@pytest.mark.parametrize("edit, notice", [
    (lambda t: t.replace("COUNTS 3 2 0 0 0", "COUNTS 3 2 0 0 1"),
     "V3000 Sgroups, collection data, 3D constraints, or other metadata are omitted"),
    (lambda t: t.replace("M  V30 3 \"O\" 3 0 0 0", "M  V30 3 \"O\" 3 0 0 4"), "V3000 atom-atom mapping numbers are omitted"),
    (lambda t: t.replace("M  V30 3 \"O\" 3 0 0 0", "M  V30 3 \"O\" 3 0 0 0 RAD=2"),
     "V3000 atom/bond properties beyond displayed charge and isotope data are omitted"),
    (lambda t: t.replace("M  V30 2 2 2 3", "M  V30 2 2 2 3 TOPO=1"),
     "V3000 atom/bond properties beyond displayed charge and isotope data are omitted"),
    (lambda t: t + "> <ID>\n7\n", "SDF data fields are not displayed or evaluated"),
])
def test_v3000_notices(tmp_path, edit, notice):
    plain = V3000.replace("M  V30 BEGIN SGROUP\nM  V30 1 SUP 0\nM  V30 END SGROUP\n", "")
    report, _ = convert(tmp_path, "x.mol", plain)
    assert notice not in report["warnings"]
    report, _ = convert(tmp_path / "n", "x.mol", edit(plain))
    assert notice in report["warnings"]


def test_v2000_other_property_lines_give_one_notice(tmp_path):
    report, _ = convert(tmp_path, "x.mol", v2000([("N", 0, 0), ("C", 1, 0)], [(1, 2, 1)],
                                                 props=["M  RAD  1   1   2", "M  STY  1   1 SUP"]))
    assert report["warnings"] == ["MOL/SDF connection-table properties other than formal charge and isotope labels are omitted"]


SDF = ETHANOL + "> <ID>\n1\n\n$$$$\n" + v2000([("N", 0, 0)], name="second") + "$$$$\n\n\n"


def test_sdf_gives_one_page_per_record(tmp_path):
    report, pages = convert(tmp_path, "x.sdf", SDF)
    assert report["source_format"] == "sdf" and [title(p) for p in pages] == ["ethanol", "second"]
    assert pages[1].get("data-source-format") == "sdf"
    assert report["warnings"] == sorted(["SDF data fields are not displayed or evaluated",
                                         "MOL/SDF atom-only structure is shown as labeled atom marks"])


def test_sdf_separator_after_blank_lines_belongs_to_no_record(tmp_path):
    """A separator that closes no record (only blank lines before it) is passed over: the
    record after it starts at its name line, not at the separator."""
    _, pages = convert(tmp_path, "x.sdf", "$$$$\n" + ETHANOL + "$$$$\n$$$$\n" + v2000([("N", 0, 0)], name="second"))
    assert [title(p) for p in pages] == ["ethanol", "second"]


def test_sdf_detected_by_content(tmp_path):
    report, pages = convert(tmp_path, "records", SDF)
    assert report["source_format"] == "sdf" and len(pages) == 2
    report, _ = convert(tmp_path / "m", "single", ETHANOL)
    assert report["source_format"] == "mol"


def test_sdf_records_limits_and_malformed_third(tmp_path):
    assert failure(tmp_path, "x.sdf", SDF, max_pages=1) == (
        "safety limit exceeded", "MOL/SDF contains 2 molecule records; maximum is 1")
    assert failure(tmp_path / "e", "x.sdf", "\n\n$$$$\n\n") == ("invalid input", "MOL/SDF input contains no molecule records")
    third = SDF.rstrip("\n") + "\nbad\n\n\n  1  0  0  0  0  0  0  0  0  0999 V2000\n   x\nM  END\n"
    kind, reason = failure(tmp_path / "t", "x.sdf", third)
    assert reason == "invalid MOL/SDF: atom line must contain x, y, z, and an element symbol"


@pytest.mark.lq_slow
def test_sdf_record_count_limit(tmp_path):
    one = v2000([("N", 0, 0)]) + "$$$$\n"
    _, pages = convert(tmp_path, "x.sdf", one * 10000)
    assert len(pages) == 10000
    assert failure(tmp_path / "more", "x.sdf", one * 10001) == ("safety limit exceeded", "SDF exceeds 10000 molecule records")


def test_mol_with_separator_names_the_sdf_extension(tmp_path):
    assert failure(tmp_path, "x.mol", SDF) == (
        "invalid input", "MOL input contains SDF record separators; use the .sdf extension")


def test_invalid_utf8_names_the_format(tmp_path):
    kind, reason = failure(tmp_path, "x.mol", ETHANOL.encode() + b"\xff")
    assert kind == "invalid input" and reason.startswith("MOL/SDF input is not UTF-8 or ASCII: 1 byte at offset")


def test_v3000_declared_atom_limit(tmp_path):
    text = V3000.replace("COUNTS 3 2 0 0 0", "COUNTS 20001 2 0 0 0")
    assert failure(tmp_path, "x.mol", text)[1] == "V3000 record exceeds 20000 atoms or 100000 bonds"


@pytest.mark.lq_slow
def test_hashed_wedges_meet_the_running_node_limit(tmp_path):
    """25000 hashed wedges between plain carbons pass the estimate (one node each) but draw
    1 + 6 x 25000 nodes, one past the page limit at the last bond."""
    atoms = "".join(f"M  V30 {i} C {i % 20}.0 {i // 20}.0 0 0\n" for i in range(1, 301))
    pairs = [(a, b) for a in range(1, 301) for b in range(a + 1, 301)][:25000]
    bonds = "".join(f"M  V30 {k} 1 {a} {b} CFG=3\n" for k, (a, b) in enumerate(pairs, 1))
    text = ("hashes\n\n\n  0  0  0     0  0            999 V3000\nM  V30 BEGIN CTAB\nM  V30 COUNTS 300 25000 0 0 0\n"
            "M  V30 BEGIN ATOM\n" + atoms + "M  V30 END ATOM\nM  V30 BEGIN BOND\n" + bonds +
            "M  V30 END BOND\nM  V30 END CTAB\nM  END\n")
    assert failure(tmp_path, "x.mol", text) == ("safety limit exceeded", "MOL/SDF rendered page exceeds 150000 nodes")
