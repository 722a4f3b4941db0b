"""The peers: their commands run as the family table writes them, and their outputs (page text,
first-page picture, page count, structure counts, time) cached by the file's sha256 and the
peer's version, so that a run after `fetch` costs only our side."""

import hashlib
import json
import os
import pathlib
import re
import shlex
import shutil
import signal
import subprocess
import tempfile
import threading
import time

from . import cache
from .table import Peer

_versions: dict[str, str] = {}


def _home() -> str:
    """A HOME of this thread's own: office suites keep a profile there that two running
    copies must not share."""
    return str(cache.folder("homes", f"{os.getpid()}-{threading.get_native_id()}"))


def clean_homes() -> None:
    """Removes the HOMEs of processes that have ended."""
    for home in (cache.root() / "homes").glob("*-*"):
        pid = int(home.name.split("-")[0]) if home.name.split("-")[0].isdigit() else 0
        if pid and not pathlib.Path(f"/proc/{pid}").exists():
            shutil.rmtree(home, ignore_errors=True)


def npm_bin(peer: Peer) -> pathlib.Path:
    """The folder of the programs of a peer's npm packages (installed by `install_npm`)."""
    return cache.root() / "npm-peers" / peer.name / "node_modules" / ".bin"


def install_npm(peer: Peer) -> str:
    """Installs the peer's npm packages into the cache; an error, or ""."""
    if not peer.npm or npm_bin(peer).is_dir():
        return ""
    prefix = npm_bin(peer).parent.parent
    prefix.mkdir(parents=True, exist_ok=True)
    got = subprocess.run(["npm", "install", "--no-audit", "--no-fund", "--prefix", str(prefix), *peer.npm],
                         capture_output=True, text=True)
    return "" if got.returncode == 0 else f"npm install {' '.join(peer.npm)}: {got.stderr.strip()[-200:]}"


def shell(command: str, values: dict[str, str], cwd: pathlib.Path, timeout: float,
          peer: Peer | None = None) -> tuple[int, bytes, bytes, float]:
    """Runs one table command through /bin/sh with its placeholders shell-quoted (and the
    peer's npm programs on PATH); returns the exit status (-9 on timeout), stdout, stderr and
    the wall time."""
    quoted = {k: shlex.quote(str(v)) for k, v in values.items()}
    line = re.sub(r"\{(\w+)\}", lambda m: quoted.get(m.group(1), m.group(0)), command)
    env = dict(os.environ, HOME=_home(), LC_ALL="C.UTF-8")
    if peer is not None and peer.npm:
        env["PATH"] = f"{npm_bin(peer)}:{env.get('PATH', '')}"
    start = time.perf_counter()
    proc = subprocess.Popen(["/bin/sh", "-c", line], cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, env=env, start_new_session=True)
    try:
        out, err = proc.communicate(timeout=timeout)
        return proc.returncode, out, err, time.perf_counter() - start
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)  # the shell's children too
        out, err = proc.communicate()
        return -9, out or b"", err or b"", time.perf_counter() - start


def version(peer: Peer) -> str:
    """The peer's version and commands as a short key: a new version or command is a new cache."""
    if peer.name not in _versions:
        text = ""
        if peer.version:
            with tempfile.TemporaryDirectory() as d:
                _, out, err, _ = shell(peer.version, {}, pathlib.Path(d), 60, peer)
            text = (out + err).decode("utf-8", "replace")
        key = json.dumps([text, peer.via, peer.text, peer.picture, peer.pages, peer.pages_regex, peer.counts])
        _versions[peer.name] = hashlib.sha256(key.encode()).hexdigest()[:12]
    return _versions[peer.name]


def _values(path: pathlib.Path, work: pathlib.Path, text_pages: int) -> dict[str, str]:
    return {"in": str(path), "src": str(path), "dir": str(work), "stem": path.stem, "maxpages": str(text_pages),
            "outbase": str(work / "picture"), "out": str(work / "out")}


def _via(peer: Peer, path: pathlib.Path, work: pathlib.Path, values: dict[str, str]) -> tuple[pathlib.Path | None, float, str]:
    """Runs the peer's `via` step: the PDF it writes, its time and an error."""
    via_dir = work / "via"
    via_dir.mkdir()
    rc, _, err, seconds = shell(peer.via, dict(values, dir=str(via_dir)), work, peer.timeout, peer)
    pdf = via_dir / (path.stem + ".pdf")
    if not pdf.exists():
        found = sorted(via_dir.glob("*.pdf"))
        pdf = found[0] if found else pdf
    if rc != 0 or not pdf.exists():
        return None, seconds, f"via exited {rc}: {err.decode('utf-8', 'replace')[-300:]}"
    return pdf, seconds, ""


def timed_text(peer: Peer, path: pathlib.Path, text_pages: int) -> float | None:
    """The peer's time to read the file as a user would: its `via` step and its text (or its
    picture when it gives no text); None when it gives neither."""
    command = peer.text or peer.picture
    if not command:
        return None
    with tempfile.TemporaryDirectory(prefix="lq-sc-peer-") as d:
        work = pathlib.Path(d)
        values = _values(path, work, text_pages)
        seconds = 0.0
        if peer.via:
            pdf, seconds, error = _via(peer, path, work, values)
            if pdf is None:
                return seconds
            values["src"] = str(pdf)
        _, _, _, more = shell(command, values, work, peer.timeout, peer)
        return seconds + more


def entry(peer: Peer, sha256: str) -> pathlib.Path:
    return cache.root() / "peers" / peer.name / version(peer) / sha256


def outputs(peer: Peer, path: pathlib.Path, sha256: str, text_pages: int, refresh: bool = False) -> dict:
    """The peer's outputs for one file, from the cache or made now: {"text": str|None,
    "picture": path|None, "pages": int|None, "counts": dict|None, "seconds": float, "errors": [...]}."""
    folder = entry(peer, sha256)
    meta = folder / "meta.json"
    if meta.exists() and not refresh:
        got = json.loads(meta.read_text())
        if got.get("text_pages") == text_pages:
            return _loaded(folder, got)
    if folder.exists():
        shutil.rmtree(folder)
    tmp = folder.with_name(folder.name + f".tmp{os.getpid()}")
    shutil.rmtree(tmp, ignore_errors=True)
    tmp.mkdir(parents=True)
    got = _make(peer, path, tmp, text_pages)
    (tmp / "meta.json").write_text(json.dumps(got, indent=1))
    try:
        tmp.rename(folder)
    except OSError:  # another process made it meanwhile
        shutil.rmtree(tmp, ignore_errors=True)
    return _loaded(folder, got)


def _loaded(folder: pathlib.Path, got: dict) -> dict:
    out = dict(got)
    out["text"] = (folder / "text.txt").read_text(encoding="utf-8") if got.get("has_text") else None
    out["picture"] = folder / "picture.png" if got.get("has_picture") else None
    return out


def _make(peer: Peer, path: pathlib.Path, keep: pathlib.Path, text_pages: int) -> dict:
    got = {"text_pages": text_pages, "errors": [], "seconds": 0.0, "has_text": False, "has_picture": False,
           "pages": None, "counts": None}
    with tempfile.TemporaryDirectory(prefix="lq-sc-peer-") as d:
        work = pathlib.Path(d)
        values = _values(path, work, text_pages)
        if peer.via:
            pdf, seconds, error = _via(peer, path, work, values)
            got["seconds"] += seconds
            if pdf is None:
                got["errors"].append(error)
                return got
            values["src"] = str(pdf)
        if peer.text:
            rc, out, err, seconds = shell(peer.text, values, work, peer.timeout, peer)
            got["seconds"] += seconds
            if rc == 0:
                (keep / "text.txt").write_text(out.decode("utf-8", "replace"), encoding="utf-8")
                got["has_text"] = True
            else:
                got["errors"].append(f"text exited {rc}: {err.decode('utf-8', 'replace')[-300:]}")
        if peer.picture:
            rc, _, err, _ = shell(peer.picture, values, work, peer.timeout, peer)
            png = work / "picture.png"
            if rc == 0 and png.exists():
                shutil.move(png, keep / "picture.png")
                got["has_picture"] = True
            else:
                got["errors"].append(f"picture exited {rc}: {err.decode('utf-8', 'replace')[-300:]}")
        if peer.pages:
            rc, out, err, _ = shell(peer.pages, values, work, peer.timeout, peer)
            m = re.search(peer.pages_regex, (out + err).decode("utf-8", "replace"))
            if rc == 0 and m:
                got["pages"] = int(m.group(1))
            else:
                got["errors"].append(f"pages exited {rc}")
        if peer.counts:
            rc, out, err, _ = shell(peer.counts, values, work, peer.timeout, peer)
            try:
                got["counts"] = json.loads(out) if rc == 0 else None
            except ValueError:
                got["errors"].append("counts printed no JSON")
    return got
