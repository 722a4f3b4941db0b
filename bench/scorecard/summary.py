"""The per-family figures of a run, the result file (the same form as baseline.json) and the
Markdown tables.

A family's `recall` and `ink` are medians over the files whose peer gave words or a picture,
a file that did not convert counting 0 (a user finds nothing in it); `precision`, `pages`
(ours over the peer's), `bytes` (output over input) and `memory_mb` are medians over the
converted files; `time_ratio` is our total time over the peer's total on the files whose peer
was timed beside ours in the run (our time is the conversion call in its process; the peer's,
its commands' wall time, its `via` step included)."""

import statistics

OUTCOMES = ("converted", "refused", "failed", "crashed", "timeout", "missing")
FIGURES = ("recall", "precision", "ink", "pages_ratio", "bytes_ratio", "memory_mb", "time_ratio")


def outcome_class(outcome: str) -> str:
    return outcome.split(":", 1)[0]


def _median(values) -> float | None:
    values = [v for v in values if v is not None]
    return round(statistics.median(values), 4) if values else None


def family_summary(records: list[dict]) -> dict:
    out: dict = {"files": len(records)}
    for kind in OUTCOMES:
        out[kind] = sum(1 for r in records if outcome_class(r.get("outcome", "")) == kind)
    converted = [r for r in records if r.get("outcome") == "converted"]
    for key in ("recall", "ink"):
        out[key] = _median(r.get(key) for r in records)
    for key in ("precision", "pages_ratio", "bytes_ratio", "memory_mb"):
        out[key] = _median(r.get(key) for r in converted)
    timed = [r for r in records if r.get("peer_seconds") is not None and r.get("seconds") is not None
             and r.get("peer_time") != "fetch"]
    ours, theirs = sum(r["seconds"] for r in timed), sum(r["peer_seconds"] for r in timed)
    out["time_ratio"] = round(ours / theirs, 4) if timed and theirs > 0 else None
    out["seconds"] = round(sum(r.get("seconds") or 0 for r in records), 2)
    return out


def result(records: list[dict], table, commit: str, seconds: float, jobs: int) -> dict:
    families: dict[str, list[dict]] = {}
    for r in records:
        families.setdefault(r["family"], []).append(r)
    return {
        "commit": commit,
        "run_seconds": round(seconds, 1),
        "jobs": jobs,
        "families": {name: family_summary(rows) for name, rows in families.items()},
        "peers": {name: table.families[name].peer for name in families if name in table.families},
        "files": records,
    }


def _fmt(value, digits: int = 3) -> str:
    if value is None:
        return "–"
    if isinstance(value, float):
        return f"{value:.{digits}f}"
    return str(value)


HEAD = ("family", "peer", "files", "conv", "refused", "failed", "crashed", "timeout", "recall", "precision", "ink",
        "pages", "bytes", "MB", "time ×")


def markdown(res: dict) -> str:
    lines = [f"Scorecard of {res['commit']} ({res.get('run_seconds', '?')} s on {res.get('jobs', '?')} jobs)", "",
             "| " + " | ".join(HEAD) + " |", "|" + "---|" * len(HEAD)]
    for name, s in res["families"].items():
        cells = [name, res.get("peers", {}).get(name, "") or "–", s["files"], s["converted"], s["refused"],
                 s["failed"], s["crashed"], s["timeout"], _fmt(s["recall"]), _fmt(s["precision"]), _fmt(s["ink"]),
                 _fmt(s["pages_ratio"]), _fmt(s["bytes_ratio"], 2), _fmt(s["memory_mb"], 0), _fmt(s["time_ratio"], 2)]
        lines.append("| " + " | ".join(str(c) for c in cells) + " |")
    return "\n".join(lines) + "\n"


def family_markdown(res: dict, family: str) -> str:
    rows = [r for r in res["files"] if r["family"] == family]
    rows.sort(key=lambda r: (r.get("outcome") == "converted", r.get("recall") if r.get("recall") is not None else 2,
                             r.get("ink") if r.get("ink") is not None else 2))
    head = ("source", "outcome", "pages", "recall", "precision", "ink", "time ×", "MB", "message")
    lines = [f"{family}: {len(rows)} files, the worst first", "", "| " + " | ".join(head) + " |",
             "|" + "---|" * len(head)]
    for r in rows:
        cells = [r["source"], r.get("outcome", ""), _fmt(r.get("pages")), _fmt(r.get("recall")),
                 _fmt(r.get("precision")), _fmt(r.get("ink")), _fmt(r.get("time_ratio"), 2),
                 _fmt(r.get("memory_mb"), 0), (r.get("message") or "").replace("|", "/")[:120]]
        lines.append("| " + " | ".join(str(c) for c in cells) + " |")
    return "\n".join(lines) + "\n"
