"""Fetching: the sources downloaded and unpacked into the cache, each family's files drawn by
the fixed seed (or kept as `files.tsv` lists them), the made files made, and every peer run once
per file into its cache.

`files.tsv` (in the repository) lists the chosen files, one a line: family, source kind,
package, path inside it, sha256, and for a made file the command that made it (its package and
path are those of the file it was made from, the path followed by the made suffix). A file
whose name ends in `.gz` (Debian compresses its documentation) is measured decompressed: its
sha256 is that of the decompressed bytes, kept beside the unpacked packages."""

import concurrent.futures
import dataclasses
import gzip
import hashlib
import os
import pathlib
import random
import re
import shutil
import subprocess
import sys
import tempfile

from . import cache, peers
from .table import Family, Source, Table, made_order

HERE = pathlib.Path(__file__).resolve().parent  # a maker's own script lies here: {here} in its command
COLUMNS = ("family", "kind", "package", "path", "sha256", "made_by")


@dataclasses.dataclass(frozen=True)
class Chosen:
    family: str
    kind: str
    package: str
    path: str
    sha256: str
    made_by: str = ""

    @property
    def source(self) -> str:
        return f"{self.package}:{self.path}"

    def local(self) -> pathlib.Path:
        """Where the file lies in the cache."""
        if self.kind == "made":
            return cache.root() / "made" / self.family / (self.sha256 + _suffix(self.path))
        return plain(self.kind, self.package, self.path)


def plain(kind: str, package: str, rel: str) -> pathlib.Path:
    """The file of a package as it is measured: decompressed beside the package when it is gzip."""
    path = unpacked(kind, package) / rel
    if not rel.endswith(".gz"):
        return path
    out = cache.root() / "gunzip" / kind / package.replace("/", "_") / rel[:-3]
    if not out.exists() and path.exists():
        out.parent.mkdir(parents=True, exist_ok=True)
        tmp = out.with_name(out.name + f".tmp{os.getpid()}")
        try:
            with gzip.open(path, "rb") as src, open(tmp, "wb") as dst:
                shutil.copyfileobj(src, dst)
            tmp.rename(out)
        except (OSError, EOFError, gzip.BadGzipFile):
            tmp.unlink(missing_ok=True)
    return out


def _suffix(path: str) -> str:
    name = path.rsplit("/", 1)[-1]
    return "." + name.rsplit(".", 1)[-1] if "." in name else ""


def read_files(path: pathlib.Path | None = None) -> list[Chosen]:
    path = path or cache.FILES
    if not path.exists():
        return []
    out = []
    for line in path.read_text(encoding="utf-8").splitlines():
        if not line or line.startswith("#") or line.startswith("family\t"):
            continue
        cols = line.split("\t")
        cols += [""] * (len(COLUMNS) - len(cols))
        out.append(Chosen(*cols[:len(COLUMNS)]))
    return out


def write_files(chosen: list[Chosen], path: pathlib.Path | None = None) -> None:
    path = path or cache.FILES
    lines = ["# The scorecard's files, drawn by `bench/scorecard.py fetch` from the sources of families.toml.",
             "\t".join(COLUMNS)]
    lines += ["\t".join(getattr(c, k) for k in COLUMNS) for c in chosen]
    path.write_text("\n".join(lines) + "\n", encoding="utf-8")


def sha256(path: pathlib.Path) -> str:
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


def unpacked(kind: str, package: str) -> pathlib.Path:
    return cache.root() / "unpacked" / kind / package.replace("/", "_")


def _log(text: str) -> None:
    print(text, file=sys.stderr, flush=True)


def unpack(kind: str, package: str) -> pathlib.Path | None:
    """The package unpacked in the cache (downloaded first when it is not there)."""
    target = unpacked(kind, package)
    if (target / ".done").exists():
        return target
    shutil.rmtree(target, ignore_errors=True)
    target.mkdir(parents=True)
    with tempfile.TemporaryDirectory(prefix="lq-sc-fetch-") as d:
        if kind == "deb":
            got = subprocess.run(["apt-get", "download", package], cwd=d, capture_output=True, text=True)
            debs = sorted(pathlib.Path(d).glob("*.deb"))
            if got.returncode != 0 or not debs:
                _log(f"fetch: apt-get download {package} failed: {got.stderr.strip()[-200:]}")
                return None
            subprocess.run(["dpkg-deb", "-x", str(debs[0]), str(target)], check=True)
        elif kind == "npm":
            got = subprocess.run(["npm", "pack", "--silent", package], cwd=d, capture_output=True, text=True)
            tgz = sorted(pathlib.Path(d).glob("*.tgz"))
            if got.returncode != 0 or not tgz:
                _log(f"fetch: npm pack {package} failed: {got.stderr.strip()[-200:]}")
                return None
            subprocess.run(["tar", "-xzf", str(tgz[0]), "-C", str(target)], check=True)
        else:
            raise ValueError(f"unknown source kind {kind!r}")
    (target / ".done").write_text("")
    return target


def _braces(pattern: str) -> list[str]:
    """The patterns a `{a,b}` alternative stands for (nested and repeated ones too)."""
    m = re.search(r"\{([^{}]*)\}", pattern)
    if not m:
        return [pattern]
    return [x for alt in m.group(1).split(",") for x in _braces(pattern[:m.start()] + alt + pattern[m.end():])]


def glob_regex(pattern: str) -> re.Pattern:
    """A glob over paths inside a package: `**/` is zero or more folders, `*` and `?` never
    cross `/`, `{a,b}` is either."""
    parts = []
    for alt in _braces(pattern):
        out, i = "", 0
        while i < len(alt):
            if alt.startswith("**/", i):
                out, i = out + "(?:[^/]*/)*", i + 3
            elif alt.startswith("**", i):
                out, i = out + ".*", i + 2
            elif alt[i] == "*":
                out, i = out + "[^/]*", i + 1
            elif alt[i] == "?":
                out, i = out + "[^/]", i + 1
            else:
                out, i = out + re.escape(alt[i]), i + 1
        parts.append(out)
    return re.compile("(?:" + "|".join(parts) + r")\Z")


def _files(root: pathlib.Path) -> list[str]:
    out = []
    for folder, _, names in os.walk(root):
        for name in names:
            p = pathlib.Path(folder) / name
            if p.is_file() and p.stat().st_size > 0:  # symbolic links to files in the package count
                out.append(p.relative_to(root).as_posix())
    return out


def candidates(source: Source, seed: int, family: str) -> list[Chosen]:
    """The files of a package source: its pinned paths, then the files its globs match (drawn
    down to `max` by the seed), with their sha256."""
    root = unpack(source.kind, source.package)
    if root is None:
        return []
    include = [glob_regex(p) for p in source.include]
    exclude = [glob_regex(p) for p in source.exclude]
    found = {rel for rel in _files(root)
             if any(r.match(rel) for r in include) and not any(r.match(rel) for r in exclude)}
    pinned = []
    for p in source.paths:  # named as they lie in the package or without their .gz
        got = next((q for q in (p, p + ".gz") if (root / q).is_file()), None)
        if got:
            pinned.append(got)
        else:
            _log(f"fetch: {family}: {source.package} has no {p}")
    rest = sorted(found - set(pinned))
    random.Random(f"{seed}:{family}:{source.package}").shuffle(rest)
    picked = pinned + rest[:max(0, source.max - len(pinned))]
    out = []
    for rel in picked:
        path = plain(source.kind, source.package, rel)
        if path.exists() and path.stat().st_size > 0:
            out.append(Chosen(family, source.kind, source.package, rel, sha256(path)))
    return out


def _made_index(source: Source, origin: Chosen) -> pathlib.Path:
    key = hashlib.sha256(f"{source.command}\0{origin.sha256}".encode()).hexdigest()[:24]
    return cache.root() / "made-index" / key


def make(source: Source, origin: Chosen, family: str) -> Chosen | None:
    """One file made by a peer writer from a file of another family (made once: the made file
    of a command and an input's sha256 is remembered in the cache)."""
    index = _made_index(source, origin)
    if index.exists():
        digest = index.read_text().strip()
        made = Chosen(family, "made", origin.package, origin.path + source.suffix, digest, source.command)
        if not digest:
            return None  # the maker wrote nothing from this input
        if made.local().exists():
            return made
    got = _make(source, origin, family)
    index.parent.mkdir(parents=True, exist_ok=True)
    index.write_text(got.sha256 if got else "")
    return got


def _make(source: Source, origin: Chosen, family: str) -> Chosen | None:
    path = origin.local()
    with tempfile.TemporaryDirectory(prefix="lq-sc-make-") as d:
        out = pathlib.Path(d) / ("made" + source.suffix)
        for _ in range(2):  # an office suite's first start in a fresh profile may end without converting
            values = {"in": str(path), "out": str(out), "dir": d, "stem": path.stem, "here": str(HERE)}
            rc, _, err, _ = peers.shell(source.command, values, pathlib.Path(d), 300)
            if rc == 0 and out.exists() and out.stat().st_size > 0:
                break
        else:
            return None
        digest = sha256(out)
        made = Chosen(family, "made", origin.package, origin.path + source.suffix, digest, source.command)
        target = made.local()
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.move(str(out), target)
        return made


def draw(table: Table, fam: Family, chosen: dict[str, list[Chosen]], jobs: int = 3) -> list[Chosen]:
    """A family's files: every candidate of its sources, pinned files first, then drawn by the
    seed up to the family's target, one file per sha256."""
    pinned: list[Chosen] = []
    pool: list[Chosen] = []
    for source in fam.sources:
        if source.kind == "made":
            origins = (candidates(dataclasses.replace(source, kind="deb"), table.seed, fam.name) if source.package
                       else chosen.get(source.from_family, [])[:source.max])
            with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, jobs)) as makers:
                made = [m for m in makers.map(lambda o: make(source, o, fam.name), origins) if m]
            pool += made
            continue
        got = candidates(source, table.seed, fam.name)
        pins = set(source.paths) | {p + ".gz" for p in source.paths}
        pinned += [c for c in got if c.path in pins]
        pool += [c for c in got if c.path not in pins]
    random.Random(f"{table.seed}:{fam.name}").shuffle(pool)
    out, seen = [], set()
    for c in pinned + pool:
        if c.sha256 in seen or len(out) >= max(fam.target, len(pinned)):
            continue
        seen.add(c.sha256)
        out.append(c)
    return out


def materialise(c: Chosen, table: Table, by_source: dict[tuple[str, str], Chosen]) -> pathlib.Path | None:
    """The chosen file in the cache, unpacked or remade when it is not there yet."""
    path = c.local()
    if path.exists():
        return path
    if c.kind in ("deb", "npm"):
        unpack(c.kind, c.package)
        path = c.local()
        return path if path.exists() else None
    fam = table.families.get(c.family)
    for source in fam.sources if fam else ():
        if source.kind != "made" or source.command != c.made_by:
            continue
        origin = _origin(source, c, by_source)
        if origin and materialise(origin, table, by_source):
            made = make(source, origin, c.family)
            if made and made.sha256 != c.sha256:
                _log(f"fetch: {c.family}: remaking {c.path} gave another file; it is measured as made now")
                shutil.move(str(made.local()), path)
            return path if path.exists() else None
    return None


def _origin(source: Source, c: Chosen, by_source: dict[tuple[str, str], Chosen]) -> Chosen | None:
    """The file a made file was made from: a chosen file of another family, or a file of the
    made source's own Debian package."""
    rel = c.path[:len(c.path) - len(source.suffix)]
    if not source.package:
        return by_source.get((source.from_family, rel))
    path = plain("deb", source.package, rel) if unpack("deb", source.package) else None
    return Chosen(c.family, "deb", source.package, rel, sha256(path)) if path and path.exists() else None


def fetch(table: Table, families: list[str] | None, redraw: bool, jobs: int) -> list[Chosen]:
    """Draws (or keeps) the files of the families, writes files.tsv and fills the peers' cache."""
    for line in missing_programs(table, set(families or table.families)):
        _log("fetch: " + line)
    packages = sorted({(s.kind, s.package) for f in (families or table.families) for s in table.families[f].sources
                       if s.kind in ("deb", "npm")})
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, jobs)) as pool:
        list(pool.map(lambda kp: unpack(*kp), packages))
    listed = read_files()
    kept = {f: [c for c in listed if c.family == f] for f in {c.family for c in listed}}
    wanted = set(families or table.families)
    result: dict[str, list[Chosen]] = {}
    by_source = {(c.family, c.path): c for c in listed}
    for fam in made_order(table):
        if fam.name in kept and not (redraw and fam.name in wanted):
            result[fam.name] = kept[fam.name]
            if fam.name in wanted:
                for c in kept[fam.name]:
                    materialise(c, table, by_source)
            continue
        if fam.name not in wanted and not any(
                s.kind == "made" and table.families[w] and s.from_family == fam.name
                for w in wanted for s in table.families[w].sources):
            continue
        _log(f"fetch: drawing {fam.name}")
        result[fam.name] = draw(table, fam, result, jobs)
        by_source.update({(c.family, c.path): c for c in result[fam.name]})
    # Families of the old list that the table no longer has are dropped; the others keep their order.
    order = [f.name for f in table.families.values()]
    rows = [c for name in order for c in result.get(name, kept.get(name, []))]
    write_files(rows)
    run_peers(table, [c for c in rows if c.family in wanted], jobs)
    return rows


def _first_program(command: str) -> str:
    """The program a command runs, past the wrappers that only set its environment or time
    (`env PATH=... timeout 240 xvfb-run -a scribus` runs xvfb-run)."""
    words = command.split()
    while words and (words[0] == "env" or re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*=\S*", words[0])):
        words = words[1:]
    if len(words) > 2 and words[0] == "timeout":
        words = words[2:]
    return words[0] if words else ""


def missing_programs(table: Table, families: set[str]) -> list[str]:
    """The peers (and makers) whose first program is not installed, with their packages."""
    out = []
    for fam in (table.families[f] for f in families):
        peer = table.peer_of(fam)
        checks = [(f"peer {peer.name}", c, peer.packages) for c in (peer.via, peer.text, peer.picture) if c] if peer else []
        checks += [(f"{fam.name} maker", s.command, s.packages) for s in fam.sources if s.kind == "made"]
        for who, command, packages in checks:
            program = _first_program(command)
            if "=" in program or program in ("case", "if", "for", "while", "(", "{", "cd"):
                continue  # a shell form: its programs are not told apart here
            line = f"{who}: {program} is not installed (apt-get install {' '.join(packages)})"
            search = os.environ.get("PATH", "")
            if peer and peer.npm:
                search = f"{peers.npm_bin(peer)}:{search}"
            if not shutil.which(program, path=search) and line not in out:
                out.append(line)
    return out


def reference_of(table: Table, c: Chosen, by_source: dict[tuple[str, str], Chosen]):
    """For a made file scored against the file it was made from (`reference = "source"`): that
    file's family peer, the file and its sha256; else None."""
    if c.kind != "made":
        return None
    source = table.made_source(c.family, c.made_by)
    if source is None or source.reference != "source":
        return None
    origin = by_source.get((source.from_family, c.path[:len(c.path) - len(source.suffix)]))
    peer = table.peer_of(table.families[source.from_family])
    if origin is None or peer is None:
        return None
    return peer, origin, table.families[source.from_family].text_pages


def run_peers(table: Table, rows: list[Chosen], jobs: int) -> None:
    """Runs each family's peer once per file into the cache (files already there cost nothing),
    and the source's peer on the file a made file was made from where that is its reference."""
    for peer in {table.peer_of(table.families[c.family]) for c in rows} - {None}:
        if error := peers.install_npm(peer):
            _log(f"fetch: peer {peer.name}: {error}")
    by_source = {(c.family, c.path): c for c in read_files()}
    work = []
    for c in rows:
        fam = table.families[c.family]
        peer = table.peer_of(fam)
        path = c.local()
        if peer and path.exists():
            work.append((peer, path, c.sha256, fam.text_pages))
        ref = reference_of(table, c, by_source)
        if ref and ref[1].local().exists():
            work.append((ref[0], ref[1].local(), ref[1].sha256, ref[2]))
    work = list({(w[0].name, w[2]): w for w in work}.values())
    done = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, jobs)) as pool:
        futures = [pool.submit(peers.outputs, *w) for w in work]
        for _ in concurrent.futures.as_completed(futures):
            done += 1
            if sys.stderr.isatty():
                print(f"\rfetch: peers {done}/{len(work)}", end="", file=sys.stderr, flush=True)
    if sys.stderr.isatty():
        print(file=sys.stderr)
    _log(f"fetch: {len(work)} files have their peer's outputs in {cache.root() / 'peers'}")
