"""ESRI ASCII grids: header reading and validation, the cell scans, the coloured raster (read
back as PNG), the legend, the page geometry, the notices and every message of the reader."""

import base64
import io
import json
import xml.etree.ElementTree as ET

import pytest
from PIL import Image

from map_helpers import SVG, convert, error_of

RAMP = "ESRI ASCII Grid values use a deterministic continuous color ramp; data classification breaks and color tables are not read"
NO_VALID = "ESRI ASCII Grid has no valid data cells outside NODATA_VALUE; no value scale is available"
GRID_COORDS = "The raster is displayed in grid coordinates; CRS reprojection and map overlays are not performed"


def grid(cells, ncols=None, nrows=None, header=None):
    rows = [r.split() for r in cells.strip().splitlines()] if isinstance(cells, str) else cells
    ncols = ncols if ncols is not None else len(rows[0])
    nrows = nrows if nrows is not None else len(rows)
    head = header if header is not None else (
        f"ncols {ncols}\nnrows {nrows}\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -9999\n")
    return head + "\n".join(" ".join(r) for r in rows) + "\n"


def grid_page(tmp_path, text, name="g.asc"):
    report, pages = convert(tmp_path, name, text)
    root = ET.fromstring(pages[0])
    return report, root


def raster(root):
    image = root.find(SVG + "image")
    href = image.get("href") or image.get("{http://www.w3.org/1999/xlink}href")
    assert href.startswith("data:image/png;base64,")
    return image, Image.open(io.BytesIO(base64.b64decode(href.split(",", 1)[1])))


def test_ramp_colours_transparent_nodata_and_notices(tmp_path):
    # min 0, max 8: 3 is three eighths, halfway between the second and third stops.
    report, root = grid_page(tmp_path, grid("0 3 8\n-9999 -9999.0 8"))
    _, png = raster(root)
    assert png.mode == "RGBA" and png.size == (3, 2)
    assert png.getpixel((0, 0)) == (0x44, 0x01, 0x54, 255)
    assert png.getpixel((1, 0)) == (round((0x3B + 0x21) / 2), round((0x52 + 0x91) / 2 + 1e-9), round((0x8B + 0x8C) / 2 + 1e-9), 255)
    assert png.getpixel((2, 0)) == (0xFD, 0xE7, 0x25, 255)
    assert png.getpixel((0, 1)) == (0, 0, 0, 0) and png.getpixel((1, 1)) == (0, 0, 0, 0)
    assert report["warnings"] == [RAMP, GRID_COORDS, "2 NODATA_VALUE cells were rendered transparent"]
    assert root.find(SVG + "desc").text == (
        "ESRI ASCII Grid 3\u00d72 cells, lower-left corner (0, 0), cell size 1, values 0 to 8")
    assert root.find(SVG + "title").text == "ESRI ASCII Grid"


def test_equal_cells_take_the_middle_stop_and_both_labels_show_the_value(tmp_path):
    _, root = grid_page(tmp_path, grid("5 5\n5 5"))
    _, png = raster(root)
    assert {png.getpixel((x, y)) for x in range(2) for y in range(2)} == {(0x21, 0x91, 0x8C, 255)}
    labels = {t.get("id"): "".join(t.itertext()).strip() for t in root.iter(SVG + "text")}
    assert labels == {"grid-legend-max": "5", "grid-legend-min": "5"}


def test_all_nodata_gives_the_no_data_legend(tmp_path):
    report, root = grid_page(tmp_path, grid("-9999 -9999"))
    _, png = raster(root)
    assert png.getpixel((0, 0)) == (0, 0, 0, 0)
    assert [t.get("id") for t in root.iter(SVG + "text")] == ["grid-legend-no-data"]
    assert "".join(root.find(SVG + "text").itertext()).strip() == "No valid data cells"
    assert not [p for p in root.iter(SVG + "path") if (p.get("id") or "").startswith("grid-legend-band")]
    assert root.find(SVG + "desc").text.endswith("all cells are NODATA")
    assert report["warnings"] == [NO_VALID, GRID_COORDS, "2 NODATA_VALUE cells were rendered transparent"]


@pytest.mark.parametrize("ncols, nrows, page, raster_box", [
    (200, 100, ("1220pt", "525pt"), (0, 0, 1050, 525)),
    (1, 1, ("1220pt", "1050pt"), (0, 0, 1050, 1050)),
    (1000, 10, ("1220pt", "140pt"), (0, 64.75, 1050, 10.5)),
])
def test_page_geometry(tmp_path, ncols, nrows, page, raster_box):
    cells = [["1"] * ncols for _ in range(nrows)]
    cells[0][0] = "2"
    _, root = grid_page(tmp_path, grid(cells))
    assert (root.get("width"), root.get("height")) == page
    image, _ = raster(root)
    assert tuple(float(image.get(k)) for k in ("x", "y", "width", "height")) == raster_box
    assert image.get("data-semantic-role") == "esri:ascii-grid-raster"


def test_legend_bands_on_a_short_page(tmp_path):
    cells = [["1"] * 1000 for _ in range(10)]
    cells[0][0] = "0"
    _, root = grid_page(tmp_path, grid(cells))
    bands = [p for p in root.iter(SVG + "path") if (p.get("id") or "").startswith("grid-legend-band-")]
    assert len(bands) == 48
    k = 92 / 48
    assert bands[0].get("d") == f"M 1078 24 h 18 v {k!r} h -18 Z"
    assert bands[0].get("fill") == "#FDE725" and bands[47].get("fill") == "#440154"
    assert bands[0].get("data-semantic-role") == "esri:ascii-grid-legend"
    labels = {t.get("id"): (t.get("x"), t.get("y")) for t in root.iter(SVG + "text")}
    assert labels == {"grid-legend-max": ("1102", "34"), "grid-legend-min": ("1102", "116")}


def test_center_origin_and_description_numbers(tmp_path):
    header = "NCOLS 2\nnrows 1\nXLLCENTER 500000.5\nyllcenter -12.3456789\nCellSize 30\n"
    _, root = grid_page(tmp_path, grid("0.5 1", header=header))
    assert root.find(SVG + "desc").text == (
        "ESRI ASCII Grid 2\u00d71 cells, lower-left cell center (500000.5, -12.345679), cell size 30, values 0.5 to 1")


def test_header_details(tmp_path):
    # Blank lines in the header and among the rows change nothing; a row may span lines; a
    # header without NODATA_value treats -9999 as NODATA; a byte-order mark is skipped.
    text = "\ufeffncols 3\n\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize +1\n1 2\n\n3 4 -9999 6\n"
    report, _ = grid_page(tmp_path, text)
    assert report["warnings"][-1] == "1 NODATA_VALUE cells were rendered transparent"


HEAD = "ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\n"


@pytest.mark.parametrize("text, message", [
    (HEAD + "1 2 3 4 5\n", "invalid input: ESRI ASCII Grid contains fewer than 6 cell values (stopped at 5)"),
    (HEAD + "1 2 3 4 5 6 7\n", "invalid input: ESRI ASCII Grid contains more than 6 cell values"),
    (HEAD + "1 2 x 4 5 6\n", "invalid input: ESRI ASCII Grid cell 2 is not a numeric value"),
    (HEAD + "1 2 3 4 5 inf\n", "invalid input: ESRI ASCII Grid cell 5 is non-finite or outside \u00b11e30"),
    (HEAD.replace("cellsize 1\n", "cellsize 1\nnodata_value -3.4028235e38\n") + "1 2 3 -3.4028235e38 5 6\n",
     "invalid input: ESRI ASCII Grid cell 3 is non-finite or outside \u00b11e30"),
    ("ncols -5\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\n1\n", "invalid input: ESRI ASCII Grid ncols is not an integer"),
    ("ncols 5.0\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\n1\n", "invalid input: ESRI ASCII Grid ncols is not an integer"),
    ("ncols 0\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\n1\n", "invalid input: ESRI ASCII Grid dimensions must be positive"),
    ("ncols 100001\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\n1\n",
     "safety limit exceeded: ESRI ASCII Grid dimensions exceed 100000 cells per side"),
    ("ncols 3000\nnrows 3000\nxllcorner 0\nyllcorner 0\ncellsize 1\n",
     "safety limit exceeded: ESRI ASCII Grid declares 9000000 cells; maximum is 5000000"),
    ("ncols 1\nnrows 1\nxllcorner 0\nyllcenter 0\ncellsize 1\n1\n",
     "invalid input: ESRI ASCII Grid X/Y origin keys must use a matching corner or center pair"),
    ("ncols 1\nnrows 1\nxllcorner 0\nxllcenter 0\nyllcorner 0\ncellsize 1\n1\n",
     "invalid input: ESRI ASCII Grid X/Y origin keys must use a matching corner or center pair"),
    ("ncols 1\nnrows 1\nxllcorner a\nyllcorner 0\ncellsize 1\n1\n", "invalid input: ESRI ASCII Grid xllcorner is not numeric"),
    ("ncols 1\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\nnodata_value z\n1\n",
     "invalid input: ESRI ASCII Grid nodata_value is not numeric"),
    ("ncols 1\nnrows 1\nxllcorner 2e15\nyllcorner 0\ncellsize 1\n1\n",
     "invalid input: ESRI ASCII Grid origin is non-finite or outside \u00b11e15"),
    ("ncols 1\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 0\n1\n", "invalid input: ESRI ASCII Grid cellsize must be finite and positive"),
    ("ncols 1\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\nnodata_value nan\n1\n",
     "invalid input: ESRI ASCII Grid NODATA_VALUE must be finite"),
    ("ncols 1\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\nnodata_value\n1\n",
     "invalid input: ESRI ASCII Grid header key 'nodata_value' has no value"),
    ("NCOLS 1 2\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\n1\n",
     "invalid input: ESRI ASCII Grid header key 'ncols' has extra fields"),
    ("ncols 1\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\nNCOLS 1\n1\n", "invalid input: ESRI ASCII Grid header repeats 'ncols'"),
])
def test_errors(tmp_path, text, message):
    # Detection sends a text to the grid reader only when the five required keys open it; the
    # messages it cannot reach are tested on the reader itself (tests/cpp/geospatial).
    assert error_of(tmp_path, "e.asc", text) == message


def test_line_limits_and_max_pages(tmp_path):
    long_line = HEAD + "1 " * 600000 + "\n"
    assert error_of(tmp_path, "l.asc", long_line) == "safety limit exceeded: ESRI ASCII Grid line exceeds 1048576 bytes"
    assert (error_of(tmp_path, "p.asc", grid("1 2"), max_pages=0) ==
            "safety limit exceeded: ESRI ASCII Grid conversion requires one output page, but max_pages is zero")


@pytest.mark.parametrize("missing", ["nan", "NaN", "-nan", "NAN"])
def test_nan_cells_are_nodata(tmp_path, missing):
    # As GDAL writes missing cells: a 3 x 3 grid whose first cell is nan.
    report, root = grid_page(tmp_path, grid(f"{missing} 1 2\n3 4 5\n6 7 8"))
    _, png = raster(root)
    assert png.getpixel((0, 0)) == (0, 0, 0, 0)
    assert png.getpixel((1, 0))[3] == 255
    assert "1 NODATA_VALUE cells were rendered transparent" in report["warnings"]
    assert root.find(SVG + "desc").text.endswith("values 1 to 8")


def test_infinite_cells_stay_an_error(tmp_path):
    assert error_of(tmp_path, "g.asc", grid("inf 1\n2 3")) == (
        "invalid input: ESRI ASCII Grid cell 0 is non-finite or outside \u00b11e30")
