"""Static HTML galleries of converted pages.

A gallery is one ``index.html`` beside the pages: every page as a lazily loaded ``<img>``
of its SVG file (an SVG shown through ``<img>`` runs no script and loads nothing else),
with the report's warnings and the pages' notices beside them. The pages hold no script
and name nothing outside the output folder; every text shown is escaped.

>>> from lanternquill import convert, gallery  # doctest: +SKIP
>>> gallery.write_report_gallery("out/a", convert("a.pdf", "out/a"), "a.pdf")  # doctest: +SKIP
"""

from __future__ import annotations

import os
import tempfile
from dataclasses import dataclass
from html import escape
from pathlib import Path
from typing import Iterable, Sequence
from urllib.parse import quote

from lanternquill._api import Page, Report

__all__ = ["GalleryEntry", "GalleryExists", "write_report_gallery", "write_overview", "render_report_section"]

_STYLE = """
body { font-family: system-ui, sans-serif; margin: 1.5rem; color: #1f2933; background: #f5f7fa; }
h1 { font-size: 1.4rem; } h2 { font-size: 1.15rem; margin-top: 2rem; }
.facts { color: #52606d; }
.pages { display: flex; flex-wrap: wrap; gap: 1rem; align-items: flex-start; }
figure { margin: 0; padding: .5rem; background: #fff; border: 1px solid #d9e2ec; max-width: 100%; }
figure img { display: block; max-width: 100%; height: auto; background: #fff; }
figcaption { font-size: .85rem; color: #52606d; margin-top: .4rem; max-width: 40rem; }
ul.warnings li { color: #8a4b08; } ul.notices li { color: #334e68; }
table { border-collapse: collapse; background: #fff; }
th, td { border: 1px solid #d9e2ec; padding: .3rem .6rem; text-align: left; vertical-align: top; }
td.num { text-align: right; }
.converted { color: #0b6e4f; } .failed, .crashed, .timeout { color: #a61b1b; }
"""


def _url(relative: str) -> str:
    """A relative URL of a path under the gallery's folder, every part percent-encoded."""
    return "/".join(quote(part, safe="") for part in relative.split("/"))


def _size(n: int) -> str:
    value = float(n)
    for unit in ("bytes", "KiB", "MiB", "GiB"):
        if value < 1024 or unit == "GiB":
            return f"{n} bytes" if unit == "bytes" else f"{value:.1f} {unit}"
        value /= 1024
    return f"{n} bytes"


def _points(value: float | None) -> str:
    return "?" if value is None else f"{value:g}"


def _pixels(value: float | None) -> int:
    """CSS pixels of a length in points (96 per inch against 72), at least 1."""
    if value is None or not value > 0:
        return 1
    return max(1, min(100000, round(value * 4 / 3)))


def _list(items: Iterable[str], css: str) -> str:
    texts = [f"<li>{escape(item)}</li>" for item in items]
    return f'<ul class="{css}">' + "".join(texts) + "</ul>" if texts else ""


def _figure(page: Page, prefix: str, label: str) -> str:
    src = _url(prefix + page.svg)
    alt = f"Page {page.number} of {label}"
    caption = [f"Page {page.number}", f"{_points(page.width_points)} × {_points(page.height_points)} pt",
               _size(page.size_bytes)]
    parts = [
        "<figure>",
        f'<a href="{escape(src)}"><img src="{escape(src)}" alt="{escape(alt)}" loading="lazy" decoding="async" '
        f'width="{_pixels(page.width_points)}" height="{_pixels(page.height_points)}"></a>',
        "<figcaption>" + escape(" · ".join(caption)),
    ]
    if page.title:
        parts.append(f"<br>{escape(page.title)}")
    parts.append(_list(page.warnings, "warnings"))
    parts.append("</figcaption></figure>")
    return "".join(parts)


def render_report_section(report: Report, label: str, prefix: str = "", heading: str = "h1") -> str:
    """The HTML of one converted file: its facts, warnings, notices and pages.

    `prefix` is the folder of the page files relative to the page the section goes into.
    """
    facts = (f"{escape(report.source_format)} · {_size(report.input_bytes)} · {report.page_count} "
             f"page{'s' if report.page_count != 1 else ''} · {report.elapsed_ms} ms")
    parts = [f"<section><{heading}>{escape(label)}</{heading}>", f'<p class="facts">{facts}</p>']
    if report.warnings:
        parts.append("<p>Warnings:</p>" + _list(report.warnings, "warnings"))
    if report.notices:
        parts.append("<p>Notices:</p>" + _list(report.notices, "notices"))
    parts.append('<div class="pages">')
    parts.extend(_figure(page, prefix, label) for page in report.pages)
    parts.append("</div></section>")
    return "".join(parts)


_GENERATOR = '<meta name="generator" content="lanternquill">'


def _document(title: str, body: str) -> str:
    return ("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n" + _GENERATOR + "\n"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
            f"<title>{escape(title)}</title>\n<style>{_STYLE}</style>\n</head>\n<body>\n{body}\n</body>\n</html>\n")


class GalleryExists(FileExistsError):
    """An index.html that a gallery would replace was not written by a gallery."""


def _ours(path: Path) -> bool:
    try:
        with open(path, "rb") as f:
            return _GENERATOR.encode() in f.read(4096)
    except FileNotFoundError:
        return True
    except OSError:
        return False


def _write_atomically(path: Path, text: str) -> Path:
    """Writes through a temporary file in the same folder, moved to its name when complete.

    An existing file of the name is replaced only when a gallery wrote it.
    """
    if os.path.lexists(path) and (path.is_symlink() or not _ours(path)):
        raise GalleryExists(f"{path} exists and is not a gallery; it was left as it is")
    path.parent.mkdir(parents=True, exist_ok=True)
    fd, temp = tempfile.mkstemp(prefix=".index-", suffix=".tmp", dir=path.parent)
    try:
        with os.fdopen(fd, "w", encoding="utf-8") as f:
            f.write(text)
        os.chmod(temp, 0o644)
        os.replace(temp, path)
    except BaseException:
        try:
            os.unlink(temp)
        except OSError:
            pass
        raise
    return path


def write_report_gallery(folder: str | os.PathLike[str], report: Report, label: str) -> Path:
    """Writes ``index.html`` into the folder of a converted file; returns its path."""
    body = render_report_section(report, label)
    return _write_atomically(Path(folder) / "index.html", _document(f"{label} — lanternquill", body))


@dataclass(frozen=True)
class GalleryEntry:
    """One file of an overview gallery.

    ``folder`` is the file's output folder relative to the overview (None when it has
    none); ``report`` is set for a converted file, ``message`` for one that failed.
    """

    label: str
    status: str
    folder: str | None
    report: Report | None = None
    source_format: str | None = None
    pages: int = 0
    size: int = 0
    message: str | None = None


def write_overview(out: str | os.PathLike[str], entries: Sequence[GalleryEntry], title: str,
                   inline_pages: bool) -> Path:
    """Writes ``OUT/index.html``.

    With `inline_pages` (the convert command) every file's pages are shown in it; without
    (a batch), it is a table of one row per file linking to each file's own gallery.
    """
    counts: dict[str, int] = {}
    for entry in entries:
        counts[entry.status] = counts.get(entry.status, 0) + 1
    summary = " · ".join(f"{escape(status)}: {n}" for status, n in sorted(counts.items()))
    parts = [f"<h1>{escape(title)}</h1>", f'<p class="facts">{len(entries)} files · {summary}</p>']
    if inline_pages:
        for entry in entries:
            if entry.report is not None and entry.folder is not None:
                parts.append(render_report_section(entry.report, entry.label, entry.folder.rstrip("/") + "/", "h2"))
            else:
                parts.append(f"<section><h2>{escape(entry.label)}</h2>"
                             f'<p class="{escape(entry.status)}">{escape(entry.status)}: '
                             f"{escape(entry.message or '')}</p></section>")
    else:
        parts.append("<table><thead><tr><th>File</th><th>Status</th><th>Format</th><th>Pages</th>"
                     "<th>Size</th><th>Message</th></tr></thead><tbody>")
        for entry in entries:
            if entry.status == "converted" and entry.folder is not None:
                link = _url(entry.folder.rstrip("/") + "/index.html")
                name = f'<a href="{escape(link)}">{escape(entry.label)}</a>'
            else:
                name = escape(entry.label)
            parts.append(
                f"<tr><td>{name}</td><td class=\"{escape(entry.status)}\">{escape(entry.status)}</td>"
                f"<td>{escape(entry.source_format or '')}</td><td class=\"num\">{entry.pages}</td>"
                f"<td class=\"num\">{escape(_size(entry.size))}</td><td>{escape(entry.message or '')}</td></tr>")
        parts.append("</tbody></table>")
    return _write_atomically(Path(out) / "index.html", _document(title, "\n".join(parts)))
