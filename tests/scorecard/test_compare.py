"""The scorecard's comparison on a table of small results: every kind of worsening is named and
makes the exit status 1; improvements, small moves, noise-level times, files added and files
gone are told but leave it 0. Pure Python: no peer, no module, no real file."""

import io
import json
import pathlib
import sys

import pytest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "bench"))
from scorecard import compare  # noqa: E402

BASE = {"outcome": "converted", "pages": 3, "recall": 0.90, "precision": 0.95, "ink": 0.80, "seconds": 1.0,
        "peer_seconds": 1.0, "time_ratio": 1.0, "bytes_ratio": 2.0}

# name, the file's record before, after (None: the file is gone), worse?, what the line names
CASES = [
    ("to-refused", {}, {"outcome": "refused:limit", "message": "safety limit exceeded: nesting exceeds 64",
                        "recall": 0.0, "ink": 0.0}, True, "converted → refused:limit"),
    ("to-failed", {}, {"outcome": "failed", "message": "ReaderError: broke"}, True, "converted → failed"),
    ("to-crashed", {}, {"outcome": "crashed", "message": "signal SIGSEGV"}, True, "converted → crashed"),
    ("to-timeout", {}, {"outcome": "timeout"}, True, "converted → timeout"),
    ("refused-to-crashed", {"outcome": "refused:invalid"}, {"outcome": "crashed"}, True, "refused:invalid → crashed"),
    ("recall-lost", {}, {"recall": 0.0}, True, "recall 0.900 → 0.000"),
    ("recall-edge", {}, {"recall": 0.85}, True, "recall 0.900 → 0.850"),
    ("precision-lost", {}, {"precision": 0.80}, True, "precision 0.950 → 0.800"),
    ("ink-lost", {}, {"ink": 0.70}, True, "ink 0.800 → 0.700"),
    ("slower", {}, {"seconds": 2.5, "time_ratio": 2.5}, True, "time ÷ peer 1 → 2.5"),
    ("slower-no-peer", {"time_ratio": None, "peer_seconds": None}, {"seconds": 2.0, "time_ratio": None,
                                                                   "peer_seconds": None}, True, "seconds 1 → 2"),
    ("larger", {}, {"bytes_ratio": 4.0}, True, "bytes ÷ input 2 → 4"),
    ("recall-small-move", {}, {"recall": 0.87}, False, None),
    ("slower-in-noise", {"seconds": 0.01, "time_ratio": 0.01}, {"seconds": 0.05, "time_ratio": 0.05}, False, None),
    ("refused-to-failed", {"outcome": "refused:unsupported"}, {"outcome": "failed"}, False, None),
    ("improved", {"outcome": "refused:limit", "recall": 0.0}, {"outcome": "converted", "recall": 0.95}, False,
     "refused:limit → converted"),
    ("gone", {}, None, False, "gone"),
]


def record(name, changes):
    out = dict(BASE, family="pdf", source=f"pkg:{name}.pdf", sha256=f"sha-{name}")
    out.update(changes)
    return {k: v for k, v in out.items() if v is not None}


def results(cases):
    base = [record(name, before) for name, before, _, _, _ in cases]
    new = [record(name, {**before, **after}) for name, before, after, _, _ in cases if after is not None]
    new.append(record("added", {}))
    return ({"commit": "old", "files": base, "families": compare._from_rows(base, "old")["families"]},
            {"commit": "new", "files": new, "families": compare._from_rows(new, "new")["families"]})


@pytest.mark.parametrize("name,before,after,is_worse,named", CASES, ids=[c[0] for c in CASES])
def test_each_case(name, before, after, is_worse, named):
    base, new = results([(name, before, after, is_worse, named)])
    got = compare.compare(base, new)
    key = f"pdf pkg:{name}.pdf"
    assert (key in got.worse) == is_worse
    assert got.status == (1 if is_worse else 0)
    text = "\n".join(got.lines)
    if after is None:
        assert got.gone == [key] and key in text
    elif named:
        assert named in "; ".join(got.worse.get(key, []) + got.better.get(key, []))
    assert got.added == ["pdf pkg:added.pdf"]


def test_the_whole_table_through_files(tmp_path):
    """The command's own path: a baseline file against a run folder's files.jsonl."""
    base, new = results(CASES)
    (tmp_path / "baseline.json").write_text(json.dumps(base))
    run = tmp_path / "run"
    run.mkdir()
    (run / "files.jsonl").write_text("".join(json.dumps(r) + "\n" for r in new["files"]))
    out = io.StringIO()
    status = compare.main(tmp_path / "baseline.json", run, out)
    text = out.getvalue()
    assert status == 1
    worse = {name for name, _, _, is_worse, _ in CASES if is_worse}
    listed = text.split("worse (", 1)[1].split("\n\n", 1)[0]
    assert {line.split("pkg:")[1].split(".pdf")[0] for line in listed.splitlines()[1:]} == worse
    assert f"worse ({len(worse)} files)" in text and "gone (1 files)" in text and "added (1 files)" in text
    assert "pdf pkg:improved.pdf: refused:limit → converted" in text
    assert "pdf: files 17, converted 14 → 11, refused 3 → 1, failed 0 → 2, crashed 0 → 2, timeout 0 → 1" in text


def test_nothing_worse_exits_zero(tmp_path):
    base, new = results([c for c in CASES if not c[3]])
    (tmp_path / "a.json").write_text(json.dumps(base))
    (tmp_path / "b.json").write_text(json.dumps(new))
    assert compare.main(tmp_path / "a.json", tmp_path / "b.json", io.StringIO()) == 0


def test_families_outside_the_new_result_are_not_compared():
    base, new = results(CASES[:1])
    base["files"].append(dict(record("other", {}), family="latex"))
    base["families"] = compare._from_rows(base["files"], "old")["families"]
    got = compare.compare(base, new)
    assert "latex pkg:other.pdf" not in got.gone
    assert not any(line.startswith("latex:") for line in got.lines)


def test_named_families_only(tmp_path):
    """`--families` leaves the others out on both sides: their worse files are not named."""
    base, new = results(CASES)
    other = dict(record("latex-lost", {}), family="latex")
    base["files"].append(other)
    new["files"].append(dict(other, recall=0.0))
    for res in (base, new):
        res["families"] = compare._from_rows(res["files"], "x")["families"]
        (tmp_path / f"{res['commit']}.json").write_text(json.dumps(res))
    out = io.StringIO()
    assert compare.main(tmp_path / "old.json", tmp_path / "new.json", out, families=["latex"]) == 1
    assert "latex pkg:latex-lost.pdf: recall 0.900 → 0.000" in out.getvalue()
    assert "pdf pkg:" not in out.getvalue()
    assert compare.main(tmp_path / "old.json", tmp_path / "new.json", io.StringIO(), families=["nothing"]) == 0
