"""The shipped types: a user's file that calls every function passes mypy --strict, and
the package's own files are checked with it (mypy follows the imports into them)."""

import os
import pathlib
import shutil
import subprocess
import sys

import pytest

import lanternquill

USER_FILE = '''
import pathlib
from typing import Any

import lanternquill
from lanternquill import batch, gallery
from lanternquill.cli import main


def use() -> None:
    report: lanternquill.Report = lanternquill.convert(
        "a.csv", pathlib.Path("out"), max_pages=3, include_metadata=False, precision=2, jobs=1,
        stencil_paths=[pathlib.Path("stencils")])
    shown: lanternquill.Report = lanternquill.preview(b"a,b\\n", filename="a.csv", max_svg_bytes=10)
    back: lanternquill.ReverseReport = lanternquill.reverse("a.svg", "a.pdf", max_pages=1)
    svg: bytes = lanternquill.transform(b"<svg/>", minify=True, monochrome="#000", precision=2)
    found: str = lanternquill.detect("a.csv") + lanternquill.detect(b"%PDF", filename="a.pdf")
    table: tuple[lanternquill.FormatInfo, ...] = lanternquill.formats()
    page: lanternquill.Page = report.pages[0]
    width: float | None = page.width_points
    where: pathlib.Path | None = page.path
    text: str = report.to_json() + back.to_json() + shown.to_json()
    review: bool = report.needs_review
    notices: tuple[str, ...] = report.notices
    converts: bool = table[0].converts
    try:
        lanternquill.convert(b"", "out")
    except lanternquill.LimitExceeded as error:
        kind: str = error.kind + error.detail
    except lanternquill.ConversionError as error:
        message: str = error.message
    summary = batch.run_batch("src", "out", batch.BatchSettings(workers=2, timeout=5.0, max_memory=1 << 30))
    counts: dict[str, int] = summary.counts
    index: pathlib.Path = gallery.write_report_gallery("out", report, "a.csv")
    code: int = main(["formats"])
    version: str = lanternquill.__version__
'''


@pytest.mark.lq_slow
def test_user_file_passes_mypy_strict(tmp_path):
    mypy = shutil.which("mypy")
    if mypy is None:
        pytest.skip("mypy is not installed (Debian package mypy)")
    user = tmp_path / "user.py"
    user.write_text(USER_FILE)
    package_root = pathlib.Path(lanternquill.__file__).parent.parent
    env = dict(os.environ, MYPYPATH=str(package_root))
    run = subprocess.run([mypy, "--strict", "--cache-dir", str(tmp_path / "cache"), str(user)],
                         capture_output=True, text=True, env=env, cwd=tmp_path, timeout=600)
    assert run.returncode == 0, run.stdout + run.stderr
    assert "Success" in run.stdout


def test_package_ships_its_types():
    folder = pathlib.Path(lanternquill.__file__).parent
    assert (folder / "py.typed").is_file()
    assert (folder / "_native.pyi").is_file()
    assert sys.modules["lanternquill"].__version__ == "2.0.0"
