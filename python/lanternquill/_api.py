"""The typed API over the native module's four functions."""

from __future__ import annotations

# What defining the API needs is imported here; what only a call needs (json, re, shutil,
# tempfile, html, importlib.util) is imported by the call, so that `import lanternquill`
# stays cheap for a process that converts one file.
import functools
import os
from dataclasses import dataclass, field
from pathlib import Path
from typing import TYPE_CHECKING, Any, Callable, ParamSpec, Sequence, TypeVar, Union

from lanternquill import _calls, _native
from lanternquill.errors import call_translated

if TYPE_CHECKING:
    import re

__all__ = [
    "Page",
    "Report",
    "ReverseReport",
    "FormatInfo",
    "convert",
    "preview",
    "reverse",
    "transform",
    "detect",
    "formats",
    "InputLike",
    "PathLike",
]

PathLike = Union[str, "os.PathLike[str]"]
InputLike = Union[str, "os.PathLike[str]", bytes, bytearray, memoryview]

_P = ParamSpec("_P")
_R = TypeVar("_R")


def _suggest_options(function: Callable[_P, _R]) -> Callable[_P, _R]:
    """Makes an unknown keyword a TypeError that names the closest valid one."""
    # The parameter names from the code object: inspect is not imported for this.
    code = function.__code__
    names = code.co_varnames[: code.co_argcount + code.co_kwonlyargcount]
    valid = list(names[code.co_argcount:])
    accepted = set(names)

    @functools.wraps(function)
    def checked(*args: _P.args, **kwargs: _P.kwargs) -> _R:
        for name in kwargs:
            if name not in accepted:
                import difflib

                close = difflib.get_close_matches(name, valid, n=1)
                hint = f"; did you mean '{close[0]}'?" if close else f"; valid options: {', '.join(valid)}"
                raise TypeError(f"{function.__name__}() got an unexpected keyword argument '{name}'{hint}")
        return function(*args, **kwargs)

    return checked


# ---- results ----------------------------------------------------------------------------

_HEAD_LIMIT = 1 << 18


@functools.lru_cache(maxsize=1)
def _page_text_patterns() -> tuple[re.Pattern[bytes], re.Pattern[bytes]]:
    """The title and desc patterns, compiled on first use."""
    import re

    return re.compile(rb"<title>(.*?)</title>", re.S), re.compile(rb"<desc>(.*?)</desc>", re.S)


def _page_texts(head: bytes) -> tuple[str | None, str | None]:
    """The page's title and notice sentence (its desc), read from the start of its SVG."""
    from html import unescape

    end = head.find(b"<metadata")
    if end >= 0:
        head = head[:end]
    title_pattern, desc_pattern = _page_text_patterns()
    title = title_pattern.search(head)
    desc = desc_pattern.search(head)

    def text(match: re.Match[bytes] | None) -> str | None:
        return unescape(match.group(1).decode("utf-8", "replace")) if match else None

    return text(title), text(desc)


def _read_head(path: Path) -> bytes:
    """The start of a page file up to its metadata element (at most 256 KiB)."""
    chunks = bytearray()
    with open(path, "rb") as f:
        while len(chunks) < _HEAD_LIMIT:
            chunk = f.read(16384)
            if not chunk:
                break
            chunks += chunk
            if b"<metadata" in chunks or b"</desc>" in chunks:
                break
    return bytes(chunks)


@dataclass(frozen=True)
class Page:
    """One page of a conversion.

    ``svg`` is the page file's name (``page-0001.svg``); ``path`` is that file for a
    convert call and None for a preview, whose ``svg_text`` holds the page instead.
    ``size_bytes`` is the size of the SVG. ``title`` and ``notice`` are the page's title
    and its notice sentence (what the converter did not draw), when the page has them.

    >>> report = convert("examples/sample.csv", "/tmp/lanternquill-doc-page")  # doctest: +SKIP
    >>> report.pages[0].width_points, report.pages[0].path.name  # doctest: +SKIP
    (334.47999999999996, 'page-0001.svg')
    """

    number: int
    svg: str
    width_points: float | None
    height_points: float | None
    node_count: int
    warning_count: int
    warnings: tuple[str, ...]
    estimated_ir_bytes: int
    size_bytes: int
    path: Path | None = None
    svg_text: str | None = field(default=None, repr=False)
    title: str | None = None
    notice: str | None = None


@dataclass(frozen=True)
class Report:
    """The report of a convert or preview call, over the module's report fields.

    ``to_json()`` gives the module's report text byte for byte. A preview report has no
    ``output_directory`` and its pages carry their SVG text.

    >>> report = convert("examples/sample.csv", "/tmp/lanternquill-doc-report")  # doctest: +SKIP
    >>> report.source_format, report.page_count, report.warnings  # doctest: +SKIP
    ('csv', 1, ())
    """

    converter: str
    version: str
    source: str
    source_format: str
    output_directory: str | None
    elapsed_ms: int
    input_bytes: int
    page_count: int
    largest_page_ir_bytes: int
    pages: tuple[Page, ...]
    warnings: tuple[str, ...]
    _json: str = field(repr=False, compare=False, default="")

    @property
    def needs_review(self) -> bool:
        """True when the report or any page carries a warning."""
        return bool(self.warnings) or any(page.warning_count > 0 for page in self.pages)

    @property
    def notices(self) -> tuple[str, ...]:
        """The distinct notice sentences of the pages, in page order."""
        seen: dict[str, None] = {}
        for page in self.pages:
            if page.notice:
                seen.setdefault(page.notice, None)
        return tuple(seen)

    def to_json(self) -> str:
        """The report as the module returned it."""
        return self._json


@dataclass(frozen=True)
class ReverseReport:
    """The report of a reverse call.

    >>> reverse("page-0001.svg", "/tmp/out.pdf").output_format  # doctest: +SKIP
    'pdf'
    """

    converter: str
    version: str
    source: str
    output: str
    output_format: str
    page_count: int
    input_bytes: int
    warnings: tuple[str, ...]
    _json: str = field(repr=False, compare=False, default="")

    def to_json(self) -> str:
        """The report as the module returned it."""
        return self._json


@dataclass(frozen=True)
class FormatInfo:
    """One input format of this build.

    ``extensions`` and ``file_names`` are the names that decide the format without
    reading the file (formats told by their content alone have none); ``converts`` is
    False where this build has no converter for the format yet.

    >>> next(f for f in formats() if f.id == "csv").converts  # doctest: +SKIP
    True
    """

    tag: int
    id: str
    name: str
    extensions: tuple[str, ...]
    file_names: tuple[str, ...]
    converts: bool


def _float(value: Any) -> float | None:
    return None if value is None else float(value)


def _page(raw: dict[str, Any], folder: Path | None) -> Page:
    path: Path | None = None
    svg_text: str | None = None
    if folder is None:
        text = str(raw["svg"])
        svg_text = text
        name = f"page-{int(raw['number']):04d}.svg"
        data = text.encode("utf-8")
        size = len(data)
        title, notice = _page_texts(data[:_HEAD_LIMIT])
    else:
        name = raw["svg"]
        path = folder / name
        try:
            size = path.stat().st_size
            title, notice = _page_texts(_read_head(path))
        except OSError:
            size, title, notice = 0, None, None
    return Page(
        number=int(raw["number"]),
        svg=name,
        width_points=_float(raw["width_points"]),
        height_points=_float(raw["height_points"]),
        node_count=int(raw["node_count"]),
        warning_count=int(raw["warning_count"]),
        warnings=tuple(raw["warnings"]),
        estimated_ir_bytes=int(raw["estimated_ir_bytes"]),
        size_bytes=size,
        path=path,
        svg_text=svg_text,
        title=title,
        notice=notice,
    )


def report_from_json(text: str, folder: PathLike | None = None) -> Report:
    """A `Report` from the module's report text; `folder` holds the page files (None: a preview)."""
    import json

    raw = json.loads(text)
    base = Path(folder) if folder is not None else None
    return Report(
        converter=raw["converter"],
        version=raw["version"],
        source=raw["source"],
        source_format=raw["source_format"],
        output_directory=raw.get("output_directory"),
        elapsed_ms=int(raw["elapsed_ms"]),
        input_bytes=int(raw["input_bytes"]),
        page_count=int(raw["page_count"]),
        largest_page_ir_bytes=int(raw["largest_page_ir_bytes"]),
        pages=tuple(_page(p, base) for p in raw["pages"]),
        warnings=tuple(raw["warnings"]),
        _json=text,
    )


# ---- the functions ------------------------------------------------------------------------


@_suggest_options
def convert(
    input: InputLike,
    output_directory: PathLike,
    *,
    filename: str | None = None,
    max_input_bytes: int | None = None,
    max_zip_entry_bytes: int | None = None,
    max_pages: int | None = None,
    max_xml_events: int | None = None,
    include_metadata: bool | None = None,
    precision: int | None = None,
    jobs: int | None = None,
    outline_embedded_pdf_text: bool | None = None,
    embed_drawio_source: bool | None = None,
    stencil_paths: Sequence[PathLike] | None = None,
    trace_raster: bool | None = None,
) -> Report:
    """Converts one file into ``page-NNNN.svg`` files and ``conversion.json``.

    `input` is a path or the file's bytes (`filename` then names it for detection, which
    reads extensions). The output directory is created when it is absent and must be
    empty otherwise. Options left as None take the module's defaults. A failure raises a
    `ConversionError` and leaves no partial output behind.

    >>> report = convert("examples/sample.csv", "/tmp/lanternquill-doc-convert")  # doctest: +SKIP
    >>> [page.path.name for page in report.pages]  # doctest: +SKIP
    ['page-0001.svg']
    """
    out = os.fspath(output_directory)
    text = _calls.convert_json(
        input, out, filename=filename, stencil_paths=stencil_paths, max_input_bytes=max_input_bytes,
        max_zip_entry_bytes=max_zip_entry_bytes, max_pages=max_pages, max_xml_events=max_xml_events,
        include_metadata=include_metadata, precision=precision, jobs=jobs,
        outline_embedded_pdf_text=outline_embedded_pdf_text, embed_drawio_source=embed_drawio_source,
        trace_raster=trace_raster)
    return report_from_json(text, out)


@_suggest_options
def preview(
    input: InputLike,
    *,
    filename: str | None = None,
    max_svg_bytes: int | None = None,
    max_total_svg_bytes: int | None = None,
    max_input_bytes: int | None = None,
    max_zip_entry_bytes: int | None = None,
    max_pages: int | None = None,
    max_xml_events: int | None = None,
    include_metadata: bool | None = None,
    precision: int | None = None,
    jobs: int | None = None,
    outline_embedded_pdf_text: bool | None = None,
    embed_drawio_source: bool | None = None,
    stencil_paths: Sequence[PathLike] | None = None,
    trace_raster: bool | None = None,
) -> Report:
    """Converts one file in memory: the report with every page's SVG text, nothing on disk.

    >>> report = preview(b"a,b\\n1,2\\n", filename="t.csv")  # doctest: +SKIP
    >>> report.pages[0].svg_text.startswith("<?xml")  # doctest: +SKIP
    True
    """
    stencils = _calls.stencil_list(stencil_paths)
    with _calls.Input(input, filename) as source:
        text = call_translated(lambda: _native._preview_json(
            source.path, max_svg_bytes=max_svg_bytes, max_total_svg_bytes=max_total_svg_bytes,
            max_input_bytes=max_input_bytes, max_zip_entry_bytes=max_zip_entry_bytes, max_pages=max_pages,
            max_xml_events=max_xml_events, include_metadata=include_metadata, precision=precision, jobs=jobs,
            outline_embedded_pdf_text=outline_embedded_pdf_text, embed_drawio_source=embed_drawio_source,
            stencil_paths=stencils, trace_raster=trace_raster))
    return report_from_json(text, None)


@_suggest_options
def reverse(
    svg: PathLike,
    output_path: PathLike,
    *,
    max_input_bytes: int | None = None,
    max_pages: int | None = None,
) -> ReverseReport:
    """Writes an SVG file (or a directory of them, one per page) as the format the output
    path's extension names (PDF, DOCX, PPTX, XLSX, PNG, DXF, ...). Compressed pages
    (``.svgz``) are read as the SVG they hold. An existing output is never replaced.

    >>> reverse("out/page-0001.svg", "/tmp/page.pdf").page_count  # doctest: +SKIP
    1
    """
    import json

    text = call_translated(lambda: _native._reverse_json(
        svg, output_path, max_input_bytes=max_input_bytes, max_pages=max_pages))
    raw = json.loads(text)
    return ReverseReport(
        converter=raw["converter"], version=raw["version"], source=raw["source"], output=raw["output"],
        output_format=raw["output_format"], page_count=int(raw["page_count"]),
        input_bytes=int(raw["input_bytes"]), warnings=tuple(raw["warnings"]), _json=text)


@_suggest_options
def transform(
    svg_bytes: bytes | bytearray,
    *,
    minify: bool = False,
    monochrome: str | None = None,
    responsive: bool = False,
    precision: int | None = None,
    remove_metadata: bool = False,
    clean_paths: bool = False,
    strip_empty_groups: bool = False,
) -> bytes:
    """Rewrites SVG text: minifies, rounds to `precision` decimals, cleans paths, drops
    metadata or empty groups, makes it responsive or paints it in one colour.

    >>> transform(b'<svg xmlns="http://www.w3.org/2000/svg"> <g/> </svg>', minify=True)  # doctest: +SKIP
    b'<svg xmlns="http://www.w3.org/2000/svg"><g/></svg>'
    """
    return _calls.transform_svg(
        svg_bytes, minify=minify, monochrome=monochrome, responsive=responsive, precision=precision,
        remove_metadata=remove_metadata, clean_paths=clean_paths, strip_empty_groups=strip_empty_groups)


@_suggest_options
def detect(input: InputLike, *, filename: str | None = None) -> str:
    """The format id a convert call would detect for the input ("pdf", "csv", ...).

    Raises `Unsupported` when nothing matches, as the convert call does.

    >>> detect("examples/sample.csv")  # doctest: +SKIP
    'csv'
    """
    return _calls.detect(input, filename)


@functools.lru_cache(maxsize=1)
def _formats() -> tuple[FormatInfo, ...]:
    import json

    rows = json.loads(call_translated(lambda: str(_calls.catalog().formats_json())))
    return tuple(
        FormatInfo(tag=r["tag"], id=r["id"], name=r["name"], extensions=tuple(r["extensions"]),
                   file_names=tuple(r["file_names"]), converts=r["converts"])
        for r in rows)


def formats() -> tuple[FormatInfo, ...]:
    """Every input format of this build, in tag order.

    >>> [f.id for f in formats()][:3]  # doctest: +SKIP
    ['pdf', 'fdf', 'xfdf']
    """
    return _formats()

