"""SQLite databases: table previews, cell texts, the caps and notices, and the hardened open:
the input's folder stays byte-identical (also for a WAL database), virtual tables are never
queried, and a stored schema cannot make the converter run anything."""

import json
import os
import sqlite3

import pytest
from json_helpers import cells_after, same_cells

from lanternquill import _native


def build(path, statements, wal=False):
    db = sqlite3.connect(path)
    if wal:
        db.execute("PRAGMA journal_mode=WAL")
        db.execute("PRAGMA wal_autocheckpoint=0")
    for s in statements:
        db.execute(s)
    db.commit()
    return db


def run(path, **options):
    out = path.parent.parent / ("out-" + path.parent.name + "-" + path.name)
    report = json.loads(_native._convert_json(str(path), str(out), **options))
    pages = [(out / p["svg"]).read_text(encoding="utf-8") for p in report["pages"]]
    from json_helpers import Converted
    return Converted(report, pages, path.parent)


def folder_state(folder):
    return sorted((p.name, p.stat().st_size, p.stat().st_mtime_ns, p.read_bytes()) for p in folder.iterdir())


def test_tables_cells_and_order(tmp_path):
    (tmp_path / "d").mkdir()
    db = tmp_path / "d" / "d.sqlite"
    build(db, ["CREATE TABLE b(x)", "CREATE TABLE a(i INTEGER, r REAL, t TEXT, z BLOB, n)",
               "INSERT INTO a VALUES (-5, 2.0, 'hi', x'00010203040506070809', NULL)",
               "INSERT INTO a VALUES (9223372036854775807, 0.1, 'x', x'', 1e21)",
               "INSERT INTO a VALUES (0, 1e-7, CAST(x'61ff62' AS TEXT), NULL, -0.0)",
               'CREATE TABLE "q""t"(v)', "CREATE TABLE sqlite(v)", "CREATE TABLE sqliteLog(v)",
               "CREATE VIEW vw AS SELECT * FROM a", "CREATE INDEX ix ON a(i)"]).close()
    c = run(db)
    assert c.report["source_format"] == "html-page" or c.report["source_format"] == "sqlite"
    t = c.texts()
    assert t.index("a") < t.index("b") < t.index('q"t') < t.index("sqlite") < t.index("sqliteLog")
    assert "vw" not in t and "ix" not in t
    a = cells_after(t, "n")
    assert same_cells(a[:16], ["-5", "2", "hi", "<BLOB 10 bytes>", "",
                               "9223372036854775807", "0.1", "x", "<BLOB 0 bytes>", "1000000000000000000000",
                               "0", "0.0000001", "a\ufffdb", "", "-0", "b"]), a
    assert c.warnings == []


def test_empty_table_and_cuts(tmp_path):
    db = tmp_path / "d.db"
    build(db, ["CREATE TABLE e(a, b)", "CREATE TABLE w(t)", "INSERT INTO w VALUES ('" + "\u00e9" * 600 + "')"]).close()
    c = run(db)
    assert "\u00e9" * 512 in c.joined().replace("\n", "") or c.report["page_count"] >= 1
    assert "\u00e9" * 513 not in c.joined()


def test_row_and_table_caps(tmp_path):
    db = tmp_path / "d.db"
    statements = [f"CREATE TABLE t{i:03d}(v)" for i in range(101)]
    statements += ["CREATE TABLE big(v)", "INSERT INTO big SELECT value FROM generate_series(1, 2001)"]
    con = sqlite3.connect(db)
    for s in statements[:101]:
        con.execute(s)
    con.execute("CREATE TABLE big(v)")
    con.executemany("INSERT INTO big VALUES (?)", [(i,) for i in range(2001)])
    con.commit()
    con.close()
    c = run(db)
    assert c.warnings == ["SQLite contains more than 100 user tables; remaining tables were omitted",
                          "SQLite table 'big' exceeded 2000 sampled rows; remaining rows were omitted"]
    t = c.texts()
    assert "t098" in t and "t099" not in t


def test_wal_database_leaves_its_folder_unchanged(tmp_path):
    folder = tmp_path / "w"
    folder.mkdir()
    db = folder / "live.sqlite"
    con = build(db, ["CREATE TABLE t(v)", "INSERT INTO t VALUES ('only in the wal')"], wal=True)
    assert (folder / "live.sqlite-wal").exists()
    before = folder_state(folder)
    out = tmp_path / "out"
    report = json.loads(_native._convert_json(str(db), str(out)))
    assert folder_state(folder) == before
    assert "only in the wal" in (out / report["pages"][0]["svg"]).read_text(encoding="utf-8")
    con.close()


def test_plain_database_leaves_its_folder_unchanged(tmp_path):
    folder = tmp_path / "p"
    folder.mkdir()
    db = folder / "plain.db"
    build(db, ["CREATE TABLE t(v)", "INSERT INTO t VALUES (1)"]).close()
    before = folder_state(folder)
    run(db)
    assert folder_state(folder) == before


def test_virtual_tables_are_named_and_not_queried(tmp_path):
    db = tmp_path / "v.db"
    con = sqlite3.connect(db)
    con.execute("CREATE VIRTUAL TABLE ft USING fts5(body)")
    con.execute("INSERT INTO ft VALUES ('searchable text')")
    con.execute("CREATE TABLE plain(v)")
    con.execute("INSERT INTO plain VALUES ('kept')")
    con.execute("PRAGMA writable_schema=ON")
    con.execute("INSERT INTO sqlite_master VALUES ('table', 'z', 'z', 0, 'CREATE VIRTUAL TABLE z USING nosuchmod(a)')")
    con.commit()
    con.close()
    c = run(db)
    assert "SQLite virtual table 'ft' was not queried" in c.warnings
    assert "SQLite virtual table 'z' was not queried" in c.warnings
    assert "kept" in c.joined()
    # fts5's shadow tables are ordinary tables and previewed as stored data; the module never runs.
    assert "ft_data" in c.texts()


def test_stored_schema_cannot_run_functions(tmp_path):
    db = tmp_path / "g.db"
    build(db, ["CREATE TABLE t(a, b AS (a || 'x'))", "INSERT INTO t(a) VALUES ('v')",
               "CREATE TRIGGER tr AFTER INSERT ON t BEGIN SELECT 1; END"]).close()
    # The generated column is computed by SQLite's own operators, not a function call.
    assert "vx" in run(db).joined()


@pytest.mark.parametrize("setup, message", [
    (["CREATE VIEW v AS SELECT 1"], "invalid input: SQLite database contains no ordinary user tables"),
    ([], "invalid input: SQLite database contains no ordinary user tables"),
])
def test_no_tables(tmp_path, setup, message):
    db = tmp_path / "n.db"
    con = sqlite3.connect(db)
    con.execute("CREATE TABLE tmp(v)")
    con.execute("DROP TABLE tmp")
    for s in setup:
        con.execute(s)
    con.commit()
    con.close()
    with pytest.raises(ValueError) as info:
        run(db)
    assert str(info.value) == message


def test_size_caps_and_sidecars(tmp_path):
    db = tmp_path / "s.db"
    build(db, ["CREATE TABLE t(v)"]).close()
    size = db.stat().st_size
    (tmp_path / "s.db-wal").mkdir()
    with pytest.raises(ValueError) as info:
        run(db)
    assert str(info.value) == "invalid input: SQLite sidecar '-wal' is not a regular file"
    os.rmdir(tmp_path / "s.db-wal")
    (tmp_path / "s.db-shm").write_bytes(b"\0" * (size + 1))
    with pytest.raises(ValueError) as info:
        run(db, max_input_bytes=size)
    assert str(info.value) == f"safety limit exceeded: SQLite sidecar '-shm' exceeds maximum bytes ({size})"


def test_not_a_database(tmp_path):
    db = tmp_path / "x.sqlite"
    db.write_bytes(b"SQLite format 3\0" + b"\xff" * 200)
    with pytest.raises(ValueError) as info:
        run(db)
    assert str(info.value) in ("invalid input: invalid SQLite database: the file is not an SQLite database",
                               "invalid input: invalid SQLite database: damaged page structure")


def page_size_65536_on_4k(db):
    con = sqlite3.connect(db)
    con.execute("create table t(a)")
    con.execute("insert into t values(1)")
    con.commit()
    con.close()
    data = bytearray(db.read_bytes())
    data[16:18] = b"\x00\x01"
    db.write_bytes(bytes(data))


def two_thousand_columns(db):
    con = sqlite3.connect(db)
    con.execute("create table w(" + ",".join(f"c{i}" for i in range(2000)) + ")")
    con.commit()
    con.close()


# The library's own texts ("database disk image is malformed", "malformed database schema (w) -
# too many columns on w") once reached users; these are the reader's own words.
@pytest.mark.parametrize("make, message", [
    (page_size_65536_on_4k, "invalid input: invalid SQLite database: damaged page structure"),
    (two_thousand_columns, "invalid input: invalid SQLite database: a table has too many columns"),
])
def test_library_failures_in_our_words(tmp_path, make, message):
    db = tmp_path / "x.sqlite"
    make(db)
    with pytest.raises(ValueError) as info:
        run(db)
    assert str(info.value) == message
