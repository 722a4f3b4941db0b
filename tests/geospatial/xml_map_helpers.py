"""Helpers of the XML map reader tests: compare a reader's page with the page the GeoJSON
reader draws for the same geometries, so that positions and axis order are checked exactly."""

import itertools
import json

from map_helpers import map_page

_names = itertools.count()


def paths_of(nodes, format_id):
    """{"points" | "lines" | "polygons": path data} of a map page's nodes."""
    return {key[len(format_id) + 1:]: node.get("d") for key, node in nodes.items()}


def geojson_paths(tmp_path, *geometries):
    """The path data of a GeoJSON page of one Feature per geometry."""
    collection = {"type": "FeatureCollection",
                  "features": [{"type": "Feature", "geometry": g, "properties": None} for g in geometries]}
    _, _, nodes = map_page(tmp_path, "reference-%d.geojson" % next(_names), json.dumps(collection))
    return paths_of(nodes, "geojson")
