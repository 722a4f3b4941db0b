"""Shared helpers of the scientific-writing tests: the markup tests' converter and page
readers, reused as they are."""

import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "markup"))

from markup_helpers import OUTSIDE, SVG, Pages, convert, png  # noqa: E402,F401
