"""The comparison of two results (each a baseline file or a `run` output folder): each family's
figures before → after, and every file the change made worse, named.

A file is worse when its outcome fell (converted → refused, failed, crashed or timed out; any
other outcome → crashed), when it lost 0.05 or more of recall, precision or ink, or when it
became 2× slower (our time over the peer's, or our time where no peer is timed; files whose
conversion takes under 0.2 s both times are noise, not slower) or 2× larger (output bytes over
input bytes). Only the families of the new result are compared, so a run of a few families
compares with the whole baseline; within them a file the new result lacks is named as gone, one
the baseline lacks as added, neither counting as worse. Pure Python: no peer, no module."""

import dataclasses
import json
import pathlib
import sys

from . import summary

DROP = 0.05
SLOWER = 2.0
LARGER = 2.0
NOISE_SECONDS = 0.2
SCORES = ("recall", "precision", "ink")


def load(path) -> dict:
    """A result: a baseline/result JSON file, or a run folder (its result.json, else its files.jsonl)."""
    path = pathlib.Path(path)
    if path.is_dir():
        if (path / "result.json").exists():
            path = path / "result.json"
        else:
            rows = [json.loads(line) for line in (path / "files.jsonl").read_text(encoding="utf-8").splitlines() if line]
            return _from_rows(rows, "unknown")
    res = json.loads(path.read_text(encoding="utf-8"))
    if "families" not in res:
        res = _from_rows(res["files"], res.get("commit", "unknown"))
    return res


def _from_rows(rows: list[dict], commit: str) -> dict:
    fams: dict[str, list[dict]] = {}
    for r in rows:
        fams.setdefault(r["family"], []).append(r)
    return {"commit": commit, "families": {k: summary.family_summary(v) for k, v in fams.items()}, "files": rows}


def _key(record: dict) -> tuple[str, str]:
    return record["family"], record["sha256"] or record["source"]


def _cls(outcome: str) -> str:
    return summary.outcome_class(outcome or "")


def worse(before: dict, after: dict) -> list[str]:
    """The ways one file got worse (empty when it did not)."""
    why = []
    b_out, a_out = before.get("outcome", ""), after.get("outcome", "")
    if "missing" in (_cls(b_out), _cls(a_out)):
        return why
    if b_out == "converted" and a_out != "converted":
        why.append(f"converted → {a_out}" + (f" ({after['message'][:160]})" if after.get("message") else ""))
    elif _cls(a_out) == "crashed" and _cls(b_out) != "crashed":
        why.append(f"{b_out} → crashed" + (f" ({after['message'][:160]})" if after.get("message") else ""))
    for key in SCORES:
        b, a = before.get(key), after.get(key)
        if b is not None and a is not None and a <= b - DROP + 1e-9:
            why.append(f"{key} {b:.3f} → {a:.3f}")
    if b_out == "converted" and a_out == "converted":
        why += _slower(before, after)
        b, a = before.get("bytes_ratio"), after.get("bytes_ratio")
        if b and a and a >= LARGER * b:
            why.append(f"bytes ÷ input {b:.3g} → {a:.3g}")
    return why


def _slower(before: dict, after: dict) -> list[str]:
    b_s, a_s = before.get("seconds"), after.get("seconds")
    if b_s is None or a_s is None or max(b_s, a_s) < NOISE_SECONDS:
        return []
    b, a = before.get("time_ratio"), after.get("time_ratio")
    if b and a:
        return [f"time ÷ peer {b:.3g} → {a:.3g}"] if a >= SLOWER * b else []
    return [f"seconds {b_s:.3g} → {a_s:.3g}"] if b_s > 0 and a_s >= SLOWER * b_s else []


def better(before: dict, after: dict) -> list[str]:
    why = []
    b_out, a_out = before.get("outcome", ""), after.get("outcome", "")
    if a_out == "converted" and b_out != "converted" and _cls(b_out) != "missing":
        why.append(f"{b_out} → converted")
    for key in SCORES:
        b, a = before.get(key), after.get(key)
        if b is not None and a is not None and a >= b + DROP - 1e-9:
            why.append(f"{key} {b:.3f} → {a:.3f}")
    return why


@dataclasses.dataclass
class Comparison:
    lines: list[str]
    worse: dict[str, list[str]]  # "family package:path" → reasons
    better: dict[str, list[str]]
    added: list[str]
    gone: list[str]

    @property
    def status(self) -> int:
        return 1 if self.worse else 0


def _figure(value) -> str:
    if value is None:
        return "–"
    return f"{value:.3f}" if isinstance(value, float) else str(value)


FAMILY_FIGURES = ("files", "converted", "refused", "failed", "crashed", "timeout", "recall", "precision", "ink",
                  "pages_ratio", "bytes_ratio", "memory_mb", "time_ratio")


def compare(base: dict, new: dict) -> Comparison:
    families = list(new["families"])
    lines = [f"before: {base.get('commit', '?')}", f"after:  {new.get('commit', '?')}", ""]
    for fam in families:
        b, a = base["families"].get(fam, {}), new["families"][fam]
        cells = []
        for key in FAMILY_FIGURES:
            bv, av = b.get(key), a.get(key)
            cells.append(f"{key} {_figure(bv)} → {_figure(av)}" if bv != av else f"{key} {_figure(av)}")
        lines.append(f"{fam}: " + ", ".join(cells))
    before = {_key(r): r for r in base["files"] if r["family"] in new["families"]}
    after = {_key(r): r for r in new["files"]}
    out = Comparison(lines, {}, {}, [], [])
    for key, a in after.items():
        name = f"{a['family']} {a['source']}"
        b = before.get(key)
        if b is None:
            out.added.append(name)
            continue
        if why := worse(b, a):
            out.worse[name] = why
        elif why := better(b, a):
            out.better[name] = why
    out.gone = [f"{r['family']} {r['source']}" for k, r in before.items() if k not in after]
    _list(lines, "worse", out.worse)
    _list(lines, "better", out.better)
    for title, names in (("added", out.added), ("gone", out.gone)):
        if names:
            lines += ["", f"{title} ({len(names)} files):"] + [f"  {n}" for n in sorted(names)]
    lines += ["", f"{len(out.worse)} files worse, {len(out.better)} better, {len(out.added)} added, "
              f"{len(out.gone)} gone"]
    return out


def _list(lines: list[str], title: str, named: dict[str, list[str]]) -> None:
    if named:
        lines += ["", f"{title} ({len(named)} files):"]
        lines += [f"  {name}: " + "; ".join(why) for name, why in sorted(named.items())]


def only(result: dict, families: list[str]) -> dict:
    """The result with only the given families."""
    return dict(result, families={k: v for k, v in result["families"].items() if k in families},
                files=[r for r in result["files"] if r["family"] in families])


def main(base_path, new_path, out=sys.stdout, families: list[str] | None = None) -> int:
    base, new = load(base_path), load(new_path)
    if families:
        base, new = only(base, families), only(new, families)
    result = compare(base, new)
    print("\n".join(result.lines), file=out)
    return result.status
