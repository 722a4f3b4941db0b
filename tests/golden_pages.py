"""The golden runner: output compared with the expected files under tests/golden/<family>/
(tests/golden/README.md describes the layout).

Every harness states what a case made as {expected file name: text or bytes} and hands it to
check_golden_files with the case's expected files: each must equal its file byte for byte,
and an expected file the case no longer makes fails. With --update-golden the files are
rewritten instead. tests/test_golden.py runs the committed inputs; the families whose
inputs are built in code (DOCX, PPTX and XLS packages, the reverse writers) convert them and
call the same functions."""

import difflib
import json
import pathlib
import re

import pytest

from lanternquill import _native

GOLDEN = pathlib.Path(__file__).parent / "golden"
# Report members that describe the run rather than the input: the paths as passed and the time.
VOLATILE = ("source", "output_directory", "elapsed_ms")
# The files that belong to a case beside its input.
SUPPORT = re.compile(r"^(?P<case>[^.]+)\.(?:expected(?:-(?P<page>\d{4}))?\.svg|expected\.json|options\.json)$")


def case_name(path):
    """A case is named by its input's name up to the first dot, so that compound extensions
    (model.city.json) and names without any (page) still reach detection as written."""
    return path.name.split(".", 1)[0]


def family_files(family):
    """The files at the top of a family folder; a case's own subfolder (for files its input
    refers to) is not walked."""
    return sorted(p for p in family.iterdir() if p.is_file() and not p.name.startswith("."))


def expected_page_name(case, number):
    return f"{case}.expected.svg" if number == 1 else f"{case}.expected-{number:04d}.svg"


def report_text(report):
    kept = {key: value for key, value in report.items() if key not in VOLATILE}
    return json.dumps(kept, indent=2, ensure_ascii=False) + "\n"


def page_files(report, out, case):
    """{expected page name: page text} for the pages a report lists, written in `out`."""
    return {expected_page_name(case, page["number"]): (out / page["svg"]).read_bytes().decode("utf-8")
            for page in report["pages"]}


def packed_input(source, folder):
    """An input written as `<case>.<ext>.parts` is a ZIP package kept as text, one section per
    entry, each headed by a line "=== entry/name" (or "=== entry/name base64" for a binary
    entry such as an image, its lines holding the Base64 of its bytes): it is packed into
    `<case>.<ext>` in `folder`, which is converted instead. Other inputs are converted where
    they lie."""
    if source.suffix != ".parts":
        return source
    import base64
    import zipfile
    packed = folder / source.stem
    name, lines = None, []
    with zipfile.ZipFile(packed, "w", zipfile.ZIP_DEFLATED) as z:
        for line in source.read_text(encoding="utf-8").splitlines(keepends=True) + ["=== "]:
            if line.startswith("=== "):
                if name:
                    if name.endswith(" base64"):
                        z.writestr(name[:-len(" base64")], base64.b64decode("".join(lines)))
                    else:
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
    actual.update(page_files(report, out, case))
    listed = sorted([page["svg"] for page in report["pages"]] + ["conversion.json"])
    assert sorted(p.name for p in out.iterdir()) == listed, "the output folder holds files the report does not list"
    return actual


def convert_pages(source, out, case):
    """Converts a built input with default options; returns its pages as page_files does."""
    report = json.loads(_native._convert_json(str(source), str(out)))
    return page_files(report, out, case)


def expected_files(family, case):
    return {p.name: p for p in family_files(family)
            if (m := SUPPORT.match(p.name)) and m["case"] == case and not p.name.endswith(".options.json")}


def expected_pages(family, case):
    """The case's expected page files, for harnesses that compare pages without the report."""
    return {name: path for name, path in expected_files(family, case).items() if name.endswith(".svg")}


def existing_files(folder, names):
    """The named expected files that exist, for harnesses whose files follow their own names."""
    return {name: folder / name for name in names if (folder / name).exists()}


def as_bytes(data):
    return data.encode("utf-8") if isinstance(data, str) else data


def unified_diff(name, expected, actual):
    return "".join(difflib.unified_diff(
        expected.splitlines(keepends=True), actual.splitlines(keepends=True),
        fromfile=f"expected {name}", tofile=f"actual {name}"))


def difference(name, expected, actual):
    """A unified diff of two versions of a file, or a plain note when one is not UTF-8 text."""
    try:
        return unified_diff(name, expected.decode("utf-8"), actual.decode("utf-8"))
    except UnicodeDecodeError:
        return f"{name} differs ({len(expected)} bytes expected, {len(actual)} made)"


def rewrite(family, actual, existing):
    """Writes the expected files that differ and removes those the case no longer makes;
    returns what it did, empty when the files were current."""
    done = []
    for name, data in actual.items():
        path = family / name
        if not path.exists() or path.read_bytes() != as_bytes(data):
            path.write_bytes(as_bytes(data))
            done.append(f"rewrote {name}")
    for name, path in existing.items():
        if name not in actual:
            path.unlink()
            done.append(f"removed {name}")
    return done


def check_golden_files(family, actual, existing, update_golden):
    """Compares {expected file name: text or bytes} with the case's expected files
    ({name: path}); with --update-golden rewrites them and reports what changed as a skip."""
    if update_golden:
        done = rewrite(family, actual, existing)
        if done:
            pytest.skip(f"{family.relative_to(GOLDEN.parent.parent)}: {'; '.join(done)}")
        return
    problems = []
    for name, data in actual.items():
        if name not in existing:
            problems.append(f"missing {name}; run pytest --update-golden to create it")
        else:
            expected = existing[name].read_bytes()
            if expected != as_bytes(data):
                problems.append(difference(name, expected, as_bytes(data)))
    problems += [f"{name} is expected but the conversion made no such page" for name in existing if name not in actual]
    if problems:
        pytest.fail("\n".join(problems), pytrace=False)
