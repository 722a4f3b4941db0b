"""Builds GeoPackage files with Python's sqlite3 for the GeoPackage tests: the catalogue
tables, feature tables holding GeoPackageBinary values, and WKB geometries."""

import sqlite3
import struct

GPKG, GP10, GP11 = 0x47504B47, 0x47503130, 0x47503131


def wkb_point(x, y, *extra, order="<", code=None):
    code = code if code is not None else {0: 1, 1: 1001, 2: 3001}[len(extra)]
    return struct.pack(order + "BI" + "d" * (2 + len(extra)), 1 if order == "<" else 0, code, x, y, *extra)


def wkb_line(points, order="<", code=2):
    head = struct.pack(order + "BII", 1 if order == "<" else 0, code, len(points))
    return head + b"".join(struct.pack(order + "dd", x, y) for x, y in points)


def wkb_polygon(rings, order="<"):
    out = struct.pack(order + "BII", 1 if order == "<" else 0, 3, len(rings))
    for ring in rings:
        out += struct.pack(order + "I", len(ring)) + b"".join(struct.pack(order + "dd", x, y) for x, y in ring)
    return out


def wkb_multi(code, members, order="<"):
    return struct.pack(order + "BII", 1 if order == "<" else 0, code, len(members)) + b"".join(members)


def gpkg_blob(wkb, srs_id=4326, flags=0x01, envelope=(), version=0, magic=b"GP"):
    order = "<" if flags & 1 else ">"
    return magic + bytes([version, flags]) + struct.pack(order + "i", srs_id) + \
        b"".join(struct.pack(order + "d", v) for v in envelope) + wkb


EMPTY_POINT = wkb_point(float("nan"), float("nan"))


class GeoPackage:
    """A GeoPackage under construction; `close()` writes it."""

    def __init__(self, path, application_id=GPKG, user_version=10200, wal=False):
        self.path = path
        self.db = sqlite3.connect(str(path))
        if wal:
            self.db.execute("PRAGMA journal_mode=WAL")
        self.db.execute(f"PRAGMA application_id={application_id}")
        self.db.execute(f"PRAGMA user_version={user_version}")
        self.db.executescript("""
            CREATE TABLE gpkg_spatial_ref_sys (srs_name TEXT NOT NULL, srs_id INTEGER PRIMARY KEY,
              organization TEXT NOT NULL, organization_coordsys_id INTEGER NOT NULL, definition TEXT NOT NULL,
              description TEXT);
            CREATE TABLE gpkg_contents (table_name TEXT PRIMARY KEY, data_type TEXT NOT NULL, identifier TEXT,
              description TEXT DEFAULT '', last_change DATETIME, min_x DOUBLE, min_y DOUBLE, max_x DOUBLE,
              max_y DOUBLE, srs_id INTEGER);
            CREATE TABLE gpkg_geometry_columns (table_name TEXT NOT NULL, column_name TEXT NOT NULL,
              geometry_type_name TEXT NOT NULL, srs_id INTEGER NOT NULL, z TINYINT NOT NULL, m TINYINT NOT NULL);
            CREATE TABLE gpkg_tile_matrix_set (table_name TEXT PRIMARY KEY, srs_id INTEGER NOT NULL,
              min_x DOUBLE NOT NULL, min_y DOUBLE NOT NULL, max_x DOUBLE NOT NULL, max_y DOUBLE NOT NULL);
            CREATE TABLE gpkg_tile_matrix (table_name TEXT NOT NULL, zoom_level INTEGER NOT NULL,
              matrix_width INTEGER NOT NULL, matrix_height INTEGER NOT NULL, tile_width INTEGER NOT NULL,
              tile_height INTEGER NOT NULL, pixel_x_size DOUBLE NOT NULL, pixel_y_size DOUBLE NOT NULL);
        """)
        self.add_srs(4326, "EPSG", 4326)
        self.add_srs(3857, "EPSG", 3857)
        self.add_srs(-1, "NONE", -1)
        self.add_srs(0, "NONE", 0)

    def add_srs(self, srs_id, organization, code, definition="undefined"):
        self.db.execute("INSERT INTO gpkg_spatial_ref_sys VALUES (?, ?, ?, ?, ?, NULL)",
                        (f"srs {srs_id}", srs_id, organization, code, definition))

    def add_layer(self, name, blobs, geometry_type="GEOMETRY", srs_id=4326, column="geom", declared=None):
        quoted_table = '"' + name.replace('"', '""') + '"'
        quoted_column = '"' + column.replace('"', '""') + '"'
        self.db.execute(f"CREATE TABLE {quoted_table} (fid INTEGER PRIMARY KEY, {quoted_column} "
                        f"{declared if declared is not None else geometry_type}, label TEXT)")
        self.db.execute("INSERT INTO gpkg_contents (table_name, data_type, srs_id) VALUES (?, 'features', ?)",
                        (name, srs_id))
        self.db.execute("INSERT INTO gpkg_geometry_columns VALUES (?, ?, ?, ?, 0, 0)",
                        (name, column, geometry_type, srs_id))
        self.db.executemany(f"INSERT INTO {quoted_table} ({quoted_column}) VALUES (?)", [(b,) for b in blobs])

    def close(self):
        self.db.commit()
        self.db.close()
        return self.path


def point_layer(path, points, **kwargs):
    gp = GeoPackage(path, **kwargs)
    gp.add_layer("places", [gpkg_blob(wkb_point(x, y)) for x, y in points], "POINT")
    return gp.close()


WORLD = 20037508.342789244


def png_tile(width=256, height=256, color=(200, 30, 30, 255)):
    import io
    from PIL import Image
    out = io.BytesIO()
    Image.new("RGBA", (width, height), color).save(out, "PNG")
    return out.getvalue()


def jpeg_tile(width=256, height=256, color=(30, 30, 200)):
    import io
    from PIL import Image
    out = io.BytesIO()
    Image.new("RGB", (width, height), color).save(out, "JPEG")
    return out.getvalue()


def add_tile_layer(gp, name, matrices, tiles, bounds=(-WORLD, -WORLD, WORLD, WORLD), srs_id=3857,
                   columns="id INTEGER PRIMARY KEY, zoom_level INTEGER, tile_column INTEGER, tile_row INTEGER, "
                           "tile_data BLOB"):
    """matrices: (zoom, matrix_width, matrix_height, tile_width, tile_height, pixel_x, pixel_y);
    tiles: (zoom, column, row, bytes)."""
    quoted = '"' + name.replace('"', '""') + '"'
    gp.db.execute(f"CREATE TABLE {quoted} ({columns})")
    gp.db.execute("INSERT INTO gpkg_contents (table_name, data_type, srs_id) VALUES (?, 'tiles', ?)", (name, srs_id))
    gp.db.execute("INSERT INTO gpkg_tile_matrix_set VALUES (?, ?, ?, ?, ?, ?)", (name, srs_id, *bounds))
    gp.db.executemany("INSERT INTO gpkg_tile_matrix VALUES (?, ?, ?, ?, ?, ?, ?, ?)", [(name, *m) for m in matrices])
    gp.db.executemany(f"INSERT INTO {quoted} (zoom_level, tile_column, tile_row, tile_data) VALUES (?, ?, ?, ?)",
                      tiles)


def world_levels(top):
    """Standard power-of-two EPSG:3857 levels 0..top of 256-pixel tiles."""
    return [(z, 2 ** z, 2 ** z, 256, 256, 2 * WORLD / 256 / 2 ** z, 2 * WORLD / 256 / 2 ** z) for z in range(top + 1)]
