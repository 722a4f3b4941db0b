"""The family table (`families.toml`, its schema in the table's own header): the families, their
real-file sources, their peers and the scores that apply."""

import dataclasses
import pathlib
import re
import tomllib

from . import cache

ALL_SCORES = ("recall", "precision", "ink", "pages", "bytes", "memory", "time")


@dataclasses.dataclass(frozen=True)
class Source:
    kind: str  # "deb", "npm" or "made"
    package: str = ""
    include: tuple[str, ...] = ()
    exclude: tuple[str, ...] = ()
    max: int = 200
    from_family: str = ""
    command: str = ""
    suffix: str = ""
    packages: tuple[str, ...] = ()
    paths: tuple[str, ...] = ()  # files that are always candidates of this source, before the draw
    reference: str = ""  # "source": a made file is scored against the peer outputs of the file it was made from
    companions: tuple[str, ...] = ()  # suffixes of the files of the same stem that go with a candidate


@dataclasses.dataclass(frozen=True)
class Peer:
    name: str
    packages: tuple[str, ...] = ()
    npm: tuple[str, ...] = ()
    version: str = ""
    via: str = ""
    text: str = ""
    picture: str = ""
    pages: str = ""
    pages_regex: str = r"(\d+)"
    counts: str = ""
    timeout: int = 300


@dataclasses.dataclass(frozen=True)
class Family:
    name: str
    subsystems: tuple[int, ...]
    formats: tuple[str, ...]
    target: int
    peer: str
    scores: tuple[str, ...]
    note: str
    sources: tuple[Source, ...]
    timeout: int
    memory: int
    text_pages: int


@dataclasses.dataclass(frozen=True)
class Table:
    seed: int
    families: dict[str, Family]
    peers: dict[str, Peer]

    def peer_of(self, family: Family) -> Peer | None:
        return self.peers.get(family.peer) if family.peer else None

    def made_source(self, family: str, command: str) -> Source | None:
        """The made source of a family that a command belongs to."""
        fam = self.families.get(family)
        return next((s for s in fam.sources if s.kind == "made" and s.command == command), None) if fam else None


def parse_size(value) -> int:
    """Bytes of "4G", "512M", "100K" or a plain number."""
    if isinstance(value, int):
        return value
    m = re.fullmatch(r"\s*(\d+(?:\.\d+)?)\s*([KMGT]?)i?B?\s*", str(value), re.I)
    if not m:
        raise ValueError(f"not a size: {value!r}")
    scale = {"": 1, "K": 1 << 10, "M": 1 << 20, "G": 1 << 30, "T": 1 << 40}[m.group(2).upper()]
    return int(float(m.group(1)) * scale)


def _tuple(value) -> tuple:
    if value is None:
        return ()
    if isinstance(value, (list, tuple)):
        return tuple(value)
    return (value,)


def _source(raw: dict) -> Source:
    return Source(kind=raw["kind"], package=raw.get("package", ""), include=_tuple(raw.get("include")),
                  exclude=_tuple(raw.get("exclude")), max=int(raw.get("max", 200)),
                  from_family=raw.get("from_family", ""), command=raw.get("command", ""),
                  suffix=raw.get("suffix", ""), packages=_tuple(raw.get("packages")),
                  paths=_tuple(raw.get("paths")), reference=raw.get("reference", ""),
                  companions=_tuple(raw.get("companions")))


def _peer(name: str, raw: dict) -> Peer:
    return Peer(name=name, packages=_tuple(raw.get("packages")), npm=_tuple(raw.get("npm")),
                version=raw.get("version", ""), via=raw.get("via", ""), text=raw.get("text", ""),
                picture=raw.get("picture", ""), pages=raw.get("pages", ""),
                pages_regex=raw.get("pages_regex", r"(\d+)"), counts=raw.get("counts", ""),
                timeout=int(raw.get("timeout", 300)))


def load(path: pathlib.Path | None = None) -> Table:
    path = path or cache.TABLE
    raw = tomllib.loads(path.read_text(encoding="utf-8"))
    timeout = int(raw.get("timeout", 120))
    memory = parse_size(raw.get("memory", "4G"))
    text_pages = int(raw.get("text_pages", 9999))
    peers = {name: _peer(name, body) for name, body in raw.get("peer", {}).items()}
    families: dict[str, Family] = {}
    for body in raw.get("family", []):
        name = body["name"]
        if name in families:
            raise ValueError(f"{path}: family {name!r} twice")
        peer = body.get("peer", "")
        if peer and peer not in peers:
            raise ValueError(f"{path}: family {name!r} names peer {peer!r}, which has no [peer.{peer}]")
        families[name] = Family(
            name=name, subsystems=tuple(int(s) for s in _tuple(body.get("subsystems"))),
            formats=_tuple(body.get("formats")), target=int(body.get("target", 30)), peer=peer,
            scores=_tuple(body.get("scores", ALL_SCORES)), note=body.get("note", ""),
            sources=tuple(_source(s) for s in body.get("source", [])),
            timeout=int(body.get("timeout", timeout)), memory=parse_size(body.get("memory", memory)),
            text_pages=int(body.get("text_pages", text_pages)))
    for fam in families.values():
        for src in fam.sources:
            if src.kind == "made" and not src.package and src.from_family not in families:
                raise ValueError(f"{path}: family {fam.name!r} is made from unknown family {src.from_family!r}")
    return Table(seed=int(raw.get("seed", 0)), families=families, peers=peers)


def made_order(table: Table) -> list[Family]:
    """The families with each one after the families its made sources are made from."""
    done: dict[str, Family] = {}
    visiting: set[str] = set()

    def visit(fam: Family) -> None:
        if fam.name in done:
            return
        if fam.name in visiting:
            raise ValueError(f"families made from each other: {fam.name}")
        visiting.add(fam.name)
        for src in fam.sources:
            if src.kind == "made" and src.from_family:
                visit(table.families[src.from_family])
        visiting.discard(fam.name)
        done[fam.name] = fam

    for fam in table.families.values():
        visit(fam)
    return list(done.values())
