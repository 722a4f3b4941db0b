"""Private copies a conversion makes in the temporary folder (the inflated gzip input, the
copy of a database with a write-ahead log) go with the conversion, whether it ends well or
fails, and with the process when it is killed midway."""

import gzip
import json
import os
import signal
import sqlite3
import subprocess
import sys
import time

import pytest

import lanternquill
from lanternquill import _native

MARKDOWN = b"# Notes\n\nSome *markdown* text.\n"


def wal_database(path):
    con = sqlite3.connect(path)
    con.execute("PRAGMA journal_mode=WAL")
    con.execute("PRAGMA wal_autocheckpoint=0")
    con.execute("CREATE TABLE t(v)")
    con.execute("INSERT INTO t VALUES ('only in the wal')")
    con.commit()
    return con


def gzip_file(data):
    return lambda path: path.write_bytes(gzip.compress(data)) and None


@pytest.mark.parametrize("name, make, fails", [
    ("notes.md.gz", gzip_file(MARKDOWN), False),
    ("empty.md.gz", gzip_file(b"\n\n"), True),
    ("bad.md.gz", gzip_file(b"# x\n\xff"), True),
    ("live.sqlite", wal_database, False),
])
def test_no_copy_stays_after_the_conversion(tmp_path, tmpdir_env, name, make, fails):
    source = tmp_path / name
    writer = make(source)  # the database's writer keeps its log from being checkpointed
    if fails:
        with pytest.raises(ValueError):
            _native._convert_json(str(source), str(tmp_path / "out"))
    else:
        report = json.loads(_native._convert_json(str(source), str(tmp_path / "out")))
        assert report["page_count"] >= 1
    assert list(tmpdir_env.iterdir()) == []
    if writer is not None:
        writer.close()


def test_preview_leaves_nothing_in_the_temporary_folder(tmp_path, tmpdir_env):
    source = tmp_path / "notes.md.gz"
    source.write_bytes(gzip.compress(MARKDOWN))
    assert lanternquill.preview(str(source))
    assert list(tmpdir_env.iterdir()) == []


def children_of(pid):
    found = []
    for task in os.listdir(f"/proc/{pid}/task"):
        with open(f"/proc/{pid}/task/{task}/children") as f:
            found += [int(p) for p in f.read().split()]
    return found


def wait_until(condition, what):
    # Polls a state the child reaches by itself; the bound only keeps a broken build from
    # hanging the suite.
    deadline = time.monotonic() + 120
    while not condition():
        assert time.monotonic() < deadline, what
        time.sleep(0.005)


def gone(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().split(")")[-1].split()[0] == "Z"
    except FileNotFoundError:
        return True


@pytest.mark.lq_slow
def test_a_killed_conversion_leaves_no_copy(tmp_path):
    temp_folder = tmp_path / "tmp"
    temp_folder.mkdir()
    source = tmp_path / "big.md.gz"
    text = "".join(f"# Heading {i}\n\nParagraph {i} with a few words.\n\n" for i in range(240000))
    source.write_bytes(gzip.compress(text.encode(), 1))
    script = ("import sys; from lanternquill import _native; _native._convert_json(sys.argv[1], sys.argv[2])")
    env = dict(os.environ, TMPDIR=str(temp_folder), PYTHONPATH=os.pathsep.join(sys.path))
    child = subprocess.Popen([sys.executable, "-c", script, str(source), str(tmp_path / "out")], env=env)
    try:
        # The whole copy is written before the converter reads it, and stays for the
        # seconds the conversion takes.
        def copy_is_whole():
            copies = [os.path.join(d, f) for d, _, files in os.walk(temp_folder) for f in files]
            return any(os.path.getsize(c) == len(text) for c in copies if os.path.exists(c))

        wait_until(copy_is_whole, "the child never wrote its copy")
        guards = children_of(child.pid)
        assert guards
    finally:
        child.send_signal(signal.SIGKILL)
        child.wait()
    assert child.returncode == -signal.SIGKILL
    for guard in guards:
        wait_until(lambda: gone(guard), "the guardian did not end")
    assert list(temp_folder.iterdir()) == []
