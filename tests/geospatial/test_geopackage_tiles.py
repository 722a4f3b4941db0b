"""GeoPackage raster tile layers built with Python's sqlite3 and PIL: discovery and its
omission notices, the zoom level chosen and its fall-backs, tile placement, undecodable
tiles, duplicates, and tile pages numbered after the feature pages."""

import json
import xml.etree.ElementTree as ET

import pytest

from gpkg_builder import (WORLD, GeoPackage, add_tile_layer, gpkg_blob, jpeg_tile, png_tile, wkb_point,
                          world_levels)
from map_helpers import SVG, page_warnings

from lanternquill import _native

ICC = "GeoPackage raster tiles are decoded and re-encoded as PNG; ICC color management is not applied"
XLINK = "{http://www.w3.org/1999/xlink}href"


def run(path, **options):
    out = path.parent / ("out-" + path.name)
    report = json.loads(_native._convert_json(str(path), str(out), **options))
    return report, [ET.fromstring((out / p["svg"]).read_text(encoding="utf-8")) for p in report["pages"]]


def fails(path):
    with pytest.raises((ValueError, OSError, RuntimeError)) as info:
        _native._convert_json(str(path), str(path.parent / ("out-" + path.name)))
    return str(info.value)


def images(root):
    return {el.get("id"): el for el in root.iter(SVG + "image")}


def href(el):
    return el.get("href") or el.get(XLINK)


def test_zoom_zero_world_tile(tmp_path):
    gp = GeoPackage(tmp_path / "z0.gpkg")
    add_tile_layer(gp, "world", world_levels(0), [(0, 0, 0, png_tile())])
    report, [page] = run(gp.close())
    assert page.find(SVG + "title").text == "GeoPackage Raster Tile Layer 1"
    assert page.find(SVG + "desc").text == "EPSG:3857 tile pyramid zoom 0, 1 tiles at 256x256 pixels"
    [(node_id, image)] = images(page).items()
    assert node_id == "geopackage-tile-0-0"
    assert href(image).startswith("data:image/png;base64,iVBOR")
    # The square world fits the 720-point height, centred across the 1120-point frame.
    assert [float(image.get(k)) for k in ("x", "y", "width", "height")] == pytest.approx([240, 40, 720, 720])
    assert report["warnings"] == [ICC] and page_warnings(page) == [ICC]


def test_tiles_are_ordered_and_fitted_to_the_tiles_present(tmp_path):
    gp = GeoPackage(tmp_path / "z1.gpkg")
    tiles = [(1, 1, 1, jpeg_tile()), (1, 1, 0, png_tile()), (0, 0, 0, png_tile())]
    add_tile_layer(gp, "t", world_levels(1), tiles)
    _, [page] = run(gp.close())
    assert page.find(SVG + "desc").text == "EPSG:3857 tile pyramid zoom 1, 2 tiles at 256x256 pixels"
    nodes = images(page)
    assert list(nodes) == ["geopackage-tile-1-0", "geopackage-tile-1-1"]
    # Only the right column is present: the two tiles stack into one 720-point column.
    a, b = (nodes[k] for k in nodes)
    assert float(a.get("height")) == pytest.approx(360) and float(b.get("y")) == pytest.approx(400)


@pytest.mark.parametrize("bad", [b"RIFF\x00\x00\x00\x00WEBPVP8 ", b"GIF89a\x01\x00\x01\x00", b"",
                                 png_tile(255, 256)])
def test_undecodable_tiles_fall_back_to_the_next_level(tmp_path, bad):
    gp = GeoPackage(tmp_path / "bad.gpkg")
    add_tile_layer(gp, "t", world_levels(1), [(1, 0, 0, bad), (1, 1, 0, bad), (0, 0, 0, png_tile())])
    report, [page] = run(gp.close())
    assert page.find(SVG + "desc").text.startswith("EPSG:3857 tile pyramid zoom 0, 1 tiles")
    assert "2 corrupt or unsupported GeoPackage tile image(s) at zoom 1 were omitted" in page_warnings(page)


def test_too_many_tiles_fall_back_with_the_row_notice(tmp_path):
    # 1-metre tiles of one pixel: 32 x 32 at level 1, one at level 0.
    gp = GeoPackage(tmp_path / "many.gpkg")
    pixel = png_tile(1, 1)
    tiles = [(1, c, r, pixel) for r in range(20) for c in range(30)] + [(0, 0, 0, pixel)]
    add_tile_layer(gp, "t", [(0, 1, 1, 1, 1, 32.0, 32.0), (1, 32, 32, 1, 1, 1.0, 1.0)], tiles, bounds=(0, 0, 32, 32))
    report, [page] = run(gp.close())
    notice = ("GeoPackage tile zoom level 1 and higher were omitted because they exceed the row or input-byte "
              "preview limit")
    assert notice in page_warnings(page) and notice in report["warnings"]
    assert list(images(page)) == ["geopackage-tile-0-0"]


def test_duplicate_tiles_fail(tmp_path):
    gp = GeoPackage(tmp_path / "dup.gpkg")
    add_tile_layer(gp, "t", world_levels(0), [(0, 0, 0, png_tile()), (0, 0, 0, png_tile())])
    assert fails(gp.close()).endswith(
        "invalid GeoPackage raster tiles: GeoPackage tile layer 't' contains duplicate tile coordinates")


def test_features_come_first_then_tiles(tmp_path):
    gp = GeoPackage(tmp_path / "both.gpkg")
    add_tile_layer(gp, "a_tiles", world_levels(0), [(0, 0, 0, png_tile())])
    gp.add_layer("z_points", [gpkg_blob(wkb_point(1, 2))], "POINT")
    report, pages = run(gp.close())
    assert [p.find(SVG + "title").text for p in pages] == ["GeoPackage Feature Layer 1", "GeoPackage Raster Tile Layer 1"]
    assert [p["number"] for p in report["pages"]] == [1, 2]
    assert "GeoPackage feature attributes and identifiers are not shown" in page_warnings(pages[1])


@pytest.mark.parametrize("edit, message", [
    (lambda g: g.db.execute("UPDATE gpkg_tile_matrix SET tile_width = 255"), "does not match its declared extent"),
    (lambda g: g.db.execute("UPDATE gpkg_tile_matrix SET tile_width = 0"), "has invalid dimensions or pixel sizes"),
    (lambda g: g.db.execute("UPDATE gpkg_tile_matrix_set SET max_x = min_x"), "GeoPackage tile layer 't' has invalid bounds"),
    (lambda g: g.db.execute("UPDATE gpkg_tile_matrix_set SET srs_id = 4326"),
     "GeoPackage tile matrix set SRS 4326 does not match contents SRS 3857"),
    (lambda g: g.db.execute("DELETE FROM gpkg_tile_matrix_set"), "GeoPackage tile layer 't' has no tile matrix set"),
    (lambda g: g.db.execute("UPDATE t SET tile_row = 1"), "GeoPackage raster tile row in 't' is outside its declared matrix"),
    (lambda g: g.db.execute("UPDATE t SET tile_data = 'text'"), "GeoPackage raster tile in 't' is not a BLOB"),
])
def test_tile_refusals(tmp_path, edit, message):
    gp = GeoPackage(tmp_path / "r.gpkg")
    add_tile_layer(gp, "t", world_levels(0), [(0, 0, 0, png_tile())])
    edit(gp)
    msg = fails(gp.close())
    assert "invalid GeoPackage raster tiles: " in msg and message in msg


def test_missing_tile_column(tmp_path):
    gp = GeoPackage(tmp_path / "c.gpkg")
    add_tile_layer(gp, "t", world_levels(0), [], columns="id INTEGER PRIMARY KEY, zoom_level INTEGER, "
                   "tile_column INTEGER, tile_row INT, tile_data BLOB")
    assert "GeoPackage raster tile table 't' is missing a INTEGER tile_row column" in fails(gp.close())


def test_omitted_layers_give_notices(tmp_path):
    gp = GeoPackage(tmp_path / "o.gpkg")
    add_tile_layer(gp, "merc", world_levels(0), [(0, 0, 0, png_tile())])
    add_tile_layer(gp, "geo", [(0, 2, 1, 256, 256, 360 / 512, 180 / 256)], [], bounds=(-180, -90, 180, 90),
                   srs_id=4326)
    add_tile_layer(gp, "nolevels", [], [])
    gp.db.execute("CREATE VIEW v AS SELECT * FROM merc")
    gp.db.execute("INSERT INTO gpkg_contents (table_name, data_type, srs_id) VALUES ('v', 'tiles', 3857)")
    add_tile_layer(gp, "empty", world_levels(0), [])
    report, pages = run(gp.close())
    assert len(pages) == 1 and pages[0].find(SVG + "title").text == "GeoPackage Raster Tile Layer 2"
    for notice in ["GeoPackage raster tile layers with a non-EPSG:3857 CRS were omitted",
                   "GeoPackage raster tile layers with no tile zoom levels were omitted",
                   "GeoPackage raster tile views were omitted; only regular tile tables are read",
                   "GeoPackage raster tile layer 1 has no supported tiles at a bounded zoom level and was omitted"]:
        assert notice in report["warnings"]


def encoded(image, fmt="PNG"):
    import io
    out = io.BytesIO()
    image.save(out, fmt)
    return out.getvalue()


def test_tiles_keep_their_colour_type(tmp_path):
    # 16-bit grey stays 16-bit grey, a palette tile is expanded to RGBA, a grey JPEG stays grey.
    import base64
    import io
    from PIL import Image
    grey16 = Image.new("I;16", (256, 256), 40000)
    palette = Image.new("P", (256, 256), 1)
    palette.putpalette([0, 0, 0, 250, 20, 20] + [0] * 762)
    tiles = [(1, 0, 0, encoded(grey16)), (1, 1, 0, encoded(palette)), (1, 0, 1, encoded(Image.new("L", (256, 256), 90), "JPEG"))]
    gp = GeoPackage(tmp_path / "modes.gpkg")
    add_tile_layer(gp, "t", world_levels(1), tiles)
    _, [page] = run(gp.close())
    decoded = {k: Image.open(io.BytesIO(base64.b64decode(href(v).split(",", 1)[1]))) for k, v in images(page).items()}
    assert decoded["geopackage-tile-0-0"].mode in ("I;16", "I;16B", "I")
    assert decoded["geopackage-tile-0-0"].getpixel((5, 5)) == 40000
    assert decoded["geopackage-tile-1-0"].mode == "RGBA"
    assert decoded["geopackage-tile-1-0"].getpixel((5, 5)) == (250, 20, 20, 255)
    assert decoded["geopackage-tile-0-1"].mode == "L"
