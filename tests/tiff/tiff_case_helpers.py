"""Conversion of built TIFF files through the module and what their pages hold: the page
size, the image node's transform and the embedded PNG's pixels."""

import json
import re

from imaging.imaging_case_helpers import SVG, convert, error_of, image_node, page_warnings, png_pixels  # noqa: F401

from tiff_file_builder import tiff_bytes


def convert_tiff(tmp_path, images, name="x.tif", **options):
    """The report and page roots of the directories written as one file."""
    data = images if isinstance(images, bytes) else tiff_bytes(images)
    return convert(tmp_path, name, data, **options)


def pixels(root):
    """(colour type, rows as lists of pixel tuples) of a page's image."""
    width, _, colour, rows = png_pixels(root)
    channels = {0: 1, 2: 3, 4: 2, 6: 4}[colour]
    return colour, [[tuple(row[x * channels:(x + 1) * channels]) for x in range(width)] for row in rows]


def flat(root):
    """The image's samples in one list."""
    return [v for row in png_pixels(root)[3] for v in row]


def transform(root):
    text = image_node(root).get("transform")
    return tuple(float(v) for v in re.fullmatch(r"matrix\(([^)]*)\)", text).group(1).split())


def page_size(root):
    return float(root.get("width").rstrip("pt")), float(root.get("height").rstrip("pt"))


def report_of(out_dir):
    return json.loads((out_dir / "conversion.json").read_text())
