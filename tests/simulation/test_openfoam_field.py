"""OpenFOAM field files end to end: the summary page (heading, paragraph, one-row table),
its notice and warnings, the tokenizer's comments and quotes, the boundary patch count, and
the reader's messages."""

import itertools
import re

import pytest

from simulation.test_sim_pages import error_of, page

_names = itertools.count()

BANNER = "/*--------------------------------*- C++ -*----------------------------------*\\\n" \
         "| =========                 |                                                 |\n" \
         "\\*---------------------------------------------------------------------------*/\n"


def field(internal, cls="volScalarField", boundary="inlet { type zeroGradient; }", header_extra="",
          location='"0"'):
    head = f"FoamFile\n{{\n    version 2.0;\n    format ascii;\n    class {cls};\n    location {location};\n" \
           f"    object p;\n{header_extra}}}\n// * * * //\n"
    return (BANNER + head + f"dimensions [0 2 -2 0 0 0 0];\ninternalField {internal};\n"
            f"boundaryField\n{{\n{boundary}\n}}\n").encode()


def summary(tmp_path, data):
    report, svg = page(tmp_path, f"f{next(_names)}", data)
    cells = re.findall(r"<tspan[^>]*>([^<]*)</tspan>", svg)
    return report, svg, cells[cells.index("Pch") + 1:]


@pytest.mark.parametrize("cls, internal, row, description", [
    ("volScalarField", "uniform 0", ["p", "volScalarField", "uniform", "1", "0", "0", "1"], "uniform scalar"),
    ("volVectorField", "uniform (1 2 2)", ["p", "volVectorField", "uniform", "1", "3.000000", "3.000000", "1"],
     "uniform vector magnitude"),
    ("volScalarField", "nonuniform List<scalar> 3(-1 0.5 2)",
     ["p", "volScalarField", "nonuniform", "3", "-1.000000", "2.000000", "1"], "nonuniform scalar"),
    ("volScalarField", "nonuniform List<scalar> 0()", ["p", "volScalarField", "nonuniform", "0", "\u2014", "\u2014", "1"],
     "nonuniform scalar"),
    ("volVectorField", "nonuniform List<vector> 2((3 4 0) (0 0 -0.25))",
     ["p", "volVectorField", "nonuniform", "2", "0.250000", "5.000000", "1"], "nonuniform vector"),
    # point and finite-area fields are read like their volume counterparts
    ("pointScalarField", "uniform 0", ["p", "pointScalarField", "uniform", "1", "0", "0", "1"], "uniform scalar"),
    ("pointVectorField", "nonuniform List<vector> 2((0 0 0) (0 3 4))",
     ["p", "pointVectorField", "nonuniform", "2", "0", "5.000000", "1"], "nonuniform vector"),
    ("areaScalarField", "nonuniform List<scalar> 2(0.5 -2)",
     ["p", "areaScalarField", "nonuniform", "2", "-2.000000", "0.500000", "1"], "nonuniform scalar"),
    ("areaVectorField", "uniform (1 2 2)", ["p", "areaVectorField", "uniform", "1", "3.000000", "3.000000", "1"],
     "uniform vector magnitude"),
    # a value given by a macro (defined in an included file) is named, never looked up
    ("volScalarField", "uniform $pressure", ["p", "volScalarField", "uniform", "1", "\u2014", "\u2014", "1"],
     "uniform value from macro $pressure, not evaluated"),
    ("volVectorField", "uniform $flowVelocity", ["p", "volVectorField", "uniform", "1", "\u2014", "\u2014", "1"],
     "uniform value from macro $flowVelocity, not evaluated"),
    ("volScalarField", "uniform $:outerInlet.T", ["p", "volScalarField", "uniform", "1", "\u2014", "\u2014", "1"],
     "uniform value from macro $:outerInlet.T, not evaluated"),
    ("volVectorField", "uniform ($mUmean 0 $w)", ["p", "volVectorField", "uniform", "1", "\u2014", "\u2014", "1"],
     "uniform vector with macro $mUmean, not evaluated"),
    # tensor fields: the statistic is the tensor's magnitude
    ("volTensorField", "uniform (0 0 0 0 0 0 0 0 0)",
     ["p", "volTensorField", "uniform", "1", "0", "0", "1"], "uniform tensor magnitude"),
    ("volSymmTensorField", "nonuniform List<symmTensor> 2((1 0 0 1 0 1) (2 0 0 0 0 0))",
     ["p", "volSymmTensorField", "nonuniform", "2", "1.732051", "2.000000", "1"], "nonuniform symmTensor"),
    ("volSphericalTensorField", "uniform (-2)",
     ["p", "volSphericalTensorField", "uniform", "1", "2.000000", "2.000000", "1"], "uniform sphericalTensor magnitude"),
    ("volTensorField", "nonuniform List<tensor> 1((3 0 0 0 4 0 0 0 0))",
     ["p", "volTensorField", "nonuniform", "1", "5.000000", "5.000000", "1"], "nonuniform tensor"),
    ("pointVectorField", "uniform ${disp}", ["p", "pointVectorField", "uniform", "1", "\u2014", "\u2014", "1"],
     "uniform value from macro ${disp}, not evaluated"),
])
def test_summary_rows(tmp_path, cls, internal, row, description):
    report, svg, cells = summary(tmp_path, field(internal, cls))
    assert cells == row
    assert f"Internal field: {description}" in svg
    assert report["source_format"] == "openfoam-field"
    assert report["warnings"] == [
        "OpenFOAM field values, dimensions, boundary condition dictionaries, patch values, directives and case paths "
        "are omitted; solver, filesystem traversal, command and network operations are never performed",
        "Uniform/nonuniform scalar or vector value statistics are computed locally without retaining the value list"]
    assert "<title>OpenFOAM field</title>" in svg
    assert "OpenFOAM field metadata and bounded value statistics are rendered inertly; solver and boundary " \
           "operations are never performed" in svg


def test_patches_are_names_that_open_a_dictionary(tmp_path):
    # a directive line is not a patch; a sub-dictionary inside a patch is not either
    boundary = '#includeEtc "caseDicts/setConstraintTypes"\ninlet { type fixedValue; value uniform 1; }\n' \
               'outlet\n{\n type inletOutlet;\n sub { a 1; }\n}\n"walls.*" { type noSlip; }'
    _, svg, cells = summary(tmp_path, field("uniform 1", boundary=boundary))
    assert cells[-1] == "3" and "Boundary patches: 3" in svg


def test_paragraph_lines(tmp_path):
    _, svg, _ = summary(tmp_path, field("uniform 2.5"))
    text = re.findall(r"<tspan[^>]*>([^<]*)</tspan>", svg)
    for line in ("Class: volScalarField", "Object: p", "Location: 0", "Entries: 1", "Boundary patches: 1"):
        assert line in text


@pytest.mark.parametrize("data, message", [
    (field("nonuniform List<scalar> 2(1)"), "invalid input: invalid OpenFOAM field scalar ')'"),
    (field("nonuniform List<scalar> 1(1 2)"), "invalid input: OpenFOAM field expected ')', found '2'"),
    (field("nonuniform List<scalar> 1000001(1)"), "safety limit exceeded: OpenFOAM field entries exceed 1000000"),
    (field("nonuniform List<scalar> x(1)"), "invalid input: OpenFOAM nonuniform field count is invalid"),
    # a macro in place of one value of a list is not taken: the list's statistics would be partial
    (field("nonuniform List<scalar> 2(1 $x)"), "invalid input: invalid OpenFOAM field scalar '$x'"),
    (field("uniform ($u 2e12 0)", "volVectorField"),
     "invalid input: OpenFOAM field scalar is non-finite or outside ±1e12"),
    (field("uniform ($u x 0)", "volVectorField"), "invalid input: invalid OpenFOAM field scalar 'x'"),
    (field("uniform ($u 0)", "volVectorField"), "invalid input: invalid OpenFOAM field scalar '$u'"),
    (field("uniform 2e12"), "invalid input: OpenFOAM field scalar is non-finite or outside ±1e12"),
    (field("uniform (1e12 1e12 0)", "volVectorField"),
     "invalid input: OpenFOAM vector magnitude is non-finite or outside ±1e12"),
    (field("uniform (1 2 3 4 5 6 7 8)", "volTensorField"), "invalid input: invalid OpenFOAM field scalar ')'"),
    (field("uniform (1 2 3 4 5 6 7 8 9 10)", "volTensorField"),
     "invalid input: OpenFOAM field expected ')', found '10'"),
    (field("uniform (1e12 1e12 0 0 0 0)", "volSymmTensorField"),
     "invalid input: OpenFOAM symmTensor magnitude is non-finite or outside ±1e12"),
    (field("#include \"x\""), "unsupported input: OpenFOAM internalField kind '#include' is unsupported"),
    (field("uniform 1").replace(b"format ascii", b"format binary"),
     "unsupported input: OpenFOAM field format 'binary' is unsupported; ASCII is required"),
    (field("uniform 1").replace(b"class volScalarField;", b"").replace(b"object p;", b"object p; note volScalarField;"),
     "invalid input: OpenFOAM field header has no class"),
    (field("uniform 1").replace(b"internalField uniform 1;", b"internalField;").replace(b"dimensions", b"// x\n"),
     "unsupported input: OpenFOAM internalField kind ';' is unsupported"),
    (field("uniform 1", boundary="inlet {"), "invalid input: OpenFOAM boundaryField is truncated"),
    (field("uniform 1") + b"/* open", "invalid input: unterminated OpenFOAM field comment"),
    (field("uniform 1") + b"\xff", "invalid input: OpenFOAM field must be ASCII/UTF-8: 1 byte at "
                                   "offset "),
])
def test_messages(tmp_path, data, message):
    assert error_of(tmp_path, f"e{next(_names)}", data).startswith(message)


def test_format_in_any_case(tmp_path):
    _, _, cells = summary(tmp_path, field("uniform 1").replace(b"format ascii", b"format ASCII"))
    assert cells[0] == "p"
