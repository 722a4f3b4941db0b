"""Golden outputs of the reverse writers for one page: every text target, and the XML parts
of the three office packages. Regenerate with --update-golden and review the diff."""

import zipfile

import pytest

from golden_pages import GOLDEN, check_golden_files, existing_files
from reverse_helpers import reverse

# A subfolder, so that the convert goldens of tests/test_golden.py do not take the page as a case.
ICON = GOLDEN / "reverse" / "icon"

TEXT_TARGETS = ["icon.jsx", "icon.tsx", "icon.vue", "icon.svelte", "icon.html", "icon.md", "icon.dot", "icon.tex",
                "icon.csv", "icon.drawio", "icon.path", "icon.datauri"]
PACKAGE_PARTS = [("icon.docx", "word/document.xml"), ("icon.pptx", "ppt/slides/slide1.xml"),
                 ("icon.pptx", "ppt/presentation.xml"), ("icon.xlsx", "xl/drawings/drawing1.xml"),
                 ("icon.xlsx", "xl/worksheets/sheet1.xml")]


def check(name, actual, update_golden):
    check_golden_files(ICON, {name: actual}, existing_files(ICON, [name]), update_golden)


@pytest.mark.parametrize("name", TEXT_TARGETS)
def test_text_target(tmp_path, update_golden, name):
    reverse(ICON / "icon.svg", tmp_path / name)
    check(name + ".expected", (tmp_path / name).read_bytes(), update_golden)


@pytest.mark.parametrize("package, part", PACKAGE_PARTS)
def test_package_part(tmp_path, update_golden, package, part):
    reverse(ICON / "icon.svg", tmp_path / package)
    with zipfile.ZipFile(tmp_path / package) as z:
        data = z.read(part)
    check(f"{package}.{part.replace('/', '_')}.expected", data, update_golden)
