"""RXN reactions end to end: structure pages nested as scaled groups in two columns, the
plus signs and the arrow, and the header, count and block refusals."""

import pytest

from chem.chem_helpers import ROLE, SVG, all_ids, by_id, content, convert, failure, ids, title, v2000

A = v2000([("C", 0, 0), ("O", 1, 0)], [(1, 2, 2)], name="acid")
B = v2000([("N", 0, 0), ("C", 1, 0)], [(1, 2, 1)], name="amine")


def rxn(reactants, products, name="esterification", counts=None, tail=""):
    counts = counts or f"{len(reactants):3d}{len(products):3d}"
    blocks = "".join("$MOL\n" + m for m in list(reactants) + list(products))
    return f"$RXN\n{name}\n  program\n\n{counts}\n" + blocks + tail


def test_one_to_one_reaction_layout(tmp_path):
    report, [page] = convert(tmp_path, "x.rxn", rxn([A], [B]))
    assert report["source_format"] == "rxn"
    assert page.get("width") == "1400pt" and page.get("height") == "720pt"
    assert title(page) == "esterification"
    assert page.find(SVG + "desc").text == "V2000 reaction preview: 1 reactant(s) to 1 product(s)"
    assert ids(page) == ["rxn-heading-reactants", "rxn-heading-products", "rxn-reactant-1", "rxn-product-1", "rxn-arrow"]
    left, right = by_id(page, "rxn-reactant-1"), by_id(page, "rxn-product-1")
    assert left.get("transform") == "matrix(0.625 0 0 0.625 20 172.5)"
    assert right.get("transform") == "matrix(0.625 0 0 0.625 880 172.5)"
    assert left.get(ROLE) == "chemical:reactant" and right.get(ROLE) == "chemical:product"
    # The structure page's nodes keep their ids behind the group's prefix.
    inner = [el.get("id") for el in left]
    assert inner == ["rxn-reactant-1-molecule-title", "rxn-reactant-1-bond-0-0", "rxn-reactant-1-bond-0-3",
                     "rxn-reactant-1-atom-background-2", "rxn-reactant-1-atom-label-2"]
    arrow = by_id(page, "rxn-arrow")
    assert arrow.get("d") == "M 615 360 L 785 360 M 765 345 L 785 360 L 765 375"
    assert arrow.get(ROLE) == "chemical:reaction-arrow"


def test_two_reactants_are_stacked_with_a_plus(tmp_path):
    _, [page] = convert(tmp_path, "x.rxn", rxn([A, B], [B, A]))
    assert ids(page) == ["rxn-heading-reactants", "rxn-heading-products", "rxn-reactant-1", "rxn-plus-0-0",
                         "rxn-reactant-2", "rxn-product-1", "rxn-plus-1-0", "rxn-product-2", "rxn-arrow"]
    plus = by_id(page, "rxn-plus-0-0")
    assert (plus.get("x"), plus.get("y")) == ("270", "360")
    assert by_id(page, "rxn-reactant-2").get("transform").startswith("matrix(0.48333")
    assert by_id(page, "rxn-plus-1-0").get("x") == "1130"


def test_empty_name_data_block_and_blank_lines(tmp_path):
    text = rxn([A], [B], name="").replace("$MOL\n", "\n\n$MOL\n") + "$DTYPE foo\n$DATUM bar\n"
    report, [page] = convert(tmp_path, "x.rxn", text)
    assert title(page) == "Chemical reaction"
    assert report["warnings"] == ["RXN reaction-level metadata is omitted"]


def test_structure_notices_reach_the_reaction_once(tmp_path):
    empty = v2000([], name="nothing")
    report, _ = convert(tmp_path, "x.rxn", rxn([empty, empty], [B]))
    assert report["warnings"] == ["MOL/SDF record has no atoms; rendered as an empty structure page"]


def test_m_end_with_one_space_is_accepted(tmp_path):
    _, [page] = convert(tmp_path, "x.rxn", rxn([A.replace("M  END", "M END")], [B]))
    assert len(content(page)) == 5


@pytest.mark.parametrize("text, kind, reason", [
    (rxn([A, A, A], [B]), "unsupported input",
     "RXN preview supports between 1 and 2 reactants and products; found 3 and 1"),
    (rxn([A], [B], counts="  0  1"), "unsupported input",
     "RXN preview supports between 1 and 2 reactants and products; found 0 and 1"),
    (rxn([A], [B], counts="  x  1"), "invalid input", "invalid MOL/SDF: RXN counts line has an invalid reactant count"),
    (rxn([A], [B], counts="  1"), "invalid input", "invalid MOL/SDF: RXN counts line is missing product count"),
    (rxn([A], [B]).replace("$RXN", "$RXN V3000", 1), "unsupported input",
     "RXN V3000 reaction tables are not supported; this reader accepts V2000"),
    (rxn([A], [B]).replace("$RXN", "$RXNX", 1), "invalid input",
     "invalid MOL/SDF: RXN header must begin with $RXN and include a counts line"),
    (rxn([A], [B]).replace("$RXN", "$rxn", 1), "invalid input",
     "invalid MOL/SDF: RXN header must begin with $RXN and include a counts line"),
    (rxn([A], []).replace("  1  0", "  1  1"), "invalid input", "invalid MOL/SDF: RXN is missing $MOL before product 1"),
    (rxn([A], [B]).replace("foo", "") .replace("$MOL\nacid", "junk\n$MOL\nacid"), "invalid input",
     "invalid MOL/SDF: RXN is missing $MOL before reactant 1"),
    (rxn([A], [B.replace("M  END\n", "")]), "invalid input", "invalid MOL/SDF: RXN product 1 has no M END"),
    (rxn([A.replace("  1  2  2", "  1  1  2")], [B]), "invalid input", "invalid MOL/SDF: bond connects an atom to itself"),
])
def test_refusals(tmp_path, text, kind, reason):
    assert failure(tmp_path, "x.rxn", text) == (kind, reason)


def test_max_pages_zero_fails_first(tmp_path):
    assert failure(tmp_path, "x.rxn", "not a reaction\n", max_pages=0) == (
        "safety limit exceeded", "RXN needs one output page, but max_pages is 0")


def test_detected_by_content(tmp_path):
    report, _ = convert(tmp_path, "reaction", rxn([A], [B]))
    assert report["source_format"] == "rxn"
