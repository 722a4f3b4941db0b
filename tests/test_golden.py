"""Converter output compared with the golden files under tests/golden/<family>/.

Every input file there is converted through _convert_json. Each page file must equal its
expected page byte for byte, the output folder must hold nothing else besides
conversion.json, and the returned report, less the members that depend on the run, must
equal the expected report. `pytest --update-golden` rewrites the expected files instead;
tests/golden/README.md describes the layout."""

import pytest

from golden_pages import GOLDEN, SUPPORT, case_name, check_golden_files, convert_case, expected_files, family_files

# Folders whose expected files the C++ suite writes from pages built in code: no inputs.
CPP_FOLDERS = {"page_writer"}
# Folders whose inputs their family's tests build in code and compare through the same functions:
# the reverse conversion's (tests/reverse/test_reverse_golden.py), the DOCX cases
# (tests/docx/test_docx.py), the PPTX decks (tests/pptx/test_pptx*_golden.py) and the XLS
# workbooks (tests/xlsx/test_xls_golden.py) and the legacy Office files
# (tests/legacy_office/test_legacy_golden.py), and the DICOM and JPEG 2000 files
# (tests/imaging/test_imaging_golden.py), the TIFF files (tests/tiff/test_tiff_golden.py), the
# raster pictures (tests/raster/test_raster_golden.py), the FITS and NIfTI planes
# (tests/fits/test_plane_golden.py), the LAS clouds (tests/points/test_las_golden.py) and the
# PostScript pages of embedded fonts (tests/postscript/test_postscript_fonts.py).
OTHER_HARNESS_FOLDERS = {"reverse", "docx", "pptx", "xls", "legacy_office", "imaging", "tiff", "raster_picture",
                         "planes", "las", "eps_fonts"}


def family_dirs():
    return sorted(p for p in GOLDEN.iterdir() if p.is_dir() and p.name not in CPP_FOLDERS | OTHER_HARNESS_FOLDERS)


def case_inputs():
    return [p for family in family_dirs() for p in family_files(family) if not SUPPORT.match(p.name)]


@pytest.mark.parametrize("source", case_inputs(), ids=lambda p: f"{p.parent.name}/{case_name(p)}")
def test_converter_output_matches_its_golden_files(tmp_path, source, update_golden):
    family, case = source.parent, case_name(source)
    actual = convert_case(source, tmp_path / "out")
    check_golden_files(family, actual, expected_files(family, case), update_golden)


def test_every_golden_file_belongs_to_one_case():
    """Expected and option files need their input; two inputs must not share a case name."""
    problems = []
    for family in family_dirs():
        files = family_files(family)
        inputs = [p for p in files if not SUPPORT.match(p.name)]
        names = [case_name(p) for p in inputs]
        problems += [f"{family.name}: several inputs are named {n}" for n in sorted(set(names)) if names.count(n) > 1]
        problems += [f"{family.name}/{p.name} has no input named {m['case']}.*"
                     for p in files if (m := SUPPORT.match(p.name)) and m["case"] not in names]
    assert problems == []
