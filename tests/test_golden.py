"""Converter output compared with the golden files under tests/golden/<family>/.

Every input file there is converted through _convert_json. Each page file must equal its
expected page byte for byte, the output folder must hold nothing else besides
conversion.json, and the returned report, less the members that depend on the run, must
equal the expected report. `pytest --update-golden` rewrites the expected files instead;
tests/golden/README.md describes the layout."""

import difflib
import json
import pathlib
import re

import pytest

from lanternquill import _native

GOLDEN = pathlib.Path(__file__).parent / "golden"
# Folders whose expected files the C++ suite writes from pages built in code: no inputs.
CPP_FOLDERS = {"page_writer"}
# Folders that another harness compares: the reverse conversion's (tests/test_reverse_golden.py),
# and the DOCX and PPTX cases, whose packages tests/test_docx.py and tests/test_pptx_golden.py
# build in code.
OTHER_HARNESS_FOLDERS = {"reverse", "docx", "pptx", "xls"}
# Report members that describe the run rather than the input: the paths as passed and the time.
VOLATILE = ("source", "output_directory", "elapsed_ms")
# The files that belong to a case beside its input.
SUPPORT = re.compile(r"^(?P<case>[^.]+)\.(?:expected(?:-(?P<page>\d{4}))?\.svg|expected\.json|options\.json)$")


def case_name(path):
    """A case is named by its input's name up to the first dot, so that compound extensions
    (model.city.json) and names without any (page) still reach detection as written."""
    return path.name.split(".", 1)[0]


def family_dirs():
    return sorted(p for p in GOLDEN.iterdir() if p.is_dir() and p.name not in CPP_FOLDERS | OTHER_HARNESS_FOLDERS)


def family_files(family):
    """The files at the top of a family folder; a case's own subfolder (for files its input
    refers to) is not walked."""
    return sorted(p for p in family.iterdir() if p.is_file() and not p.name.startswith("."))


def case_inputs():
    return [p for family in family_dirs() for p in family_files(family) if not SUPPORT.match(p.name)]


def expected_page_name(case, number):
    return f"{case}.expected.svg" if number == 1 else f"{case}.expected-{number:04d}.svg"


def report_text(report):
    kept = {key: value for key, value in report.items() if key not in VOLATILE}
    return json.dumps(kept, indent=2, ensure_ascii=False) + "\n"


def packed_input(source, folder):
    """An input written as `<case>.<ext>.parts` is a ZIP package kept as text, one section per
    entry, each headed by a line "=== entry/name": it is packed into `<case>.<ext>` in
    `folder`, which is converted instead. Other inputs are converted where they lie."""
    if source.suffix != ".parts":
        return source
    import zipfile
    packed = folder / source.stem
    name, lines = None, []
    with zipfile.ZipFile(packed, "w", zipfile.ZIP_DEFLATED) as z:
        for line in source.read_text(encoding="utf-8").splitlines(keepends=True) + ["=== "]:
            if line.startswith("=== "):
                if name:
                    z.writestr(name, "".join(lines))
                name, lines = line[4:].strip(), []
            else:
                lines.append(line)
    return packed


def convert_case(source, out):
    """Converts one case; returns {expected file name: actual text} for its report and pages."""
    out.parent.mkdir(parents=True, exist_ok=True)
    source_path = source
    source = packed_input(source, out.parent)
    options_file = source_path.with_name(case_name(source) + ".options.json")
    options = json.loads(options_file.read_text(encoding="utf-8")) if options_file.exists() else {}
    report = json.loads(_native._convert_json(str(source), str(out), **options))
    case = case_name(source)
    actual = {f"{case}.expected.json": report_text(report)}
    for page in report["pages"]:
        actual[expected_page_name(case, page["number"])] = (out / page["svg"]).read_bytes().decode("utf-8")
    listed = sorted([page["svg"] for page in report["pages"]] + ["conversion.json"])
    assert sorted(p.name for p in out.iterdir()) == listed, "the output folder holds files the report does not list"
    return actual


def expected_files(family, case):
    return {p.name: p for p in family_files(family)
            if (m := SUPPORT.match(p.name)) and m["case"] == case and not p.name.endswith(".options.json")}


def unified_diff(name, expected, actual):
    return "".join(difflib.unified_diff(
        expected.splitlines(keepends=True), actual.splitlines(keepends=True),
        fromfile=f"expected {name}", tofile=f"actual {name}"))


def rewrite(family, actual, existing):
    """Writes the expected files that differ and removes pages the case no longer makes;
    returns what it did, empty when the files were current."""
    done = []
    for name, text in actual.items():
        path = family / name
        if not path.exists() or path.read_bytes().decode("utf-8") != text:
            path.write_bytes(text.encode("utf-8"))
            done.append(f"rewrote {name}")
    for name, path in existing.items():
        if name not in actual:
            path.unlink()
            done.append(f"removed {name}")
    return done


@pytest.mark.parametrize("source", case_inputs(), ids=lambda p: f"{p.parent.name}/{case_name(p)}")
def test_converter_output_matches_its_golden_files(tmp_path, source, update_golden):
    family, case = source.parent, case_name(source)
    actual = convert_case(source, tmp_path / "out")
    existing = expected_files(family, case)
    if update_golden:
        done = rewrite(family, actual, existing)
        if done:
            pytest.skip(f"{family.relative_to(GOLDEN.parent.parent)}: {'; '.join(done)}")
        return
    problems = []
    for name, text in actual.items():
        if name not in existing:
            problems.append(f"missing {name}; run pytest --update-golden to create it")
        else:
            expected = existing[name].read_bytes().decode("utf-8")
            if expected != text:
                problems.append(unified_diff(name, expected, text))
    problems += [f"{name} is expected but the conversion made no such page" for name in existing if name not in actual]
    if problems:
        pytest.fail("\n".join(problems), pytrace=False)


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
