"""The ``lanternquill`` command (also ``python3 -m lanternquill``).

Exit status: 0 when every file was converted, 1 when some failed, 2 for a usage error.
"""

from __future__ import annotations

# What every command needs is imported here; the batch runner, the typed API, the gallery
# and what only one command uses are imported by the command, so that converting or
# detecting one file starts with little more than the native module.
import argparse
import os
import sys
import time

import lanternquill
from lanternquill import _calls
from lanternquill._sizes import parse_size as parse_size
from lanternquill.errors import ConversionError, error_kind

# Set by type checkers: the names below are for annotations only.
TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Any, Callable, Sequence, TextIO

__all__ = ["main"]

EXIT_OK, EXIT_FAILED, EXIT_USAGE = 0, 1, 2

# The refusals the summary counts by kind.
_KIND_LABELS = (("invalid", "invalid"), ("unsupported", "unsupported"), ("limit", "limit"))


class _Paragraph(str):
    """A description, filled to 78 columns when help is shown."""


def _columns() -> int:
    """The terminal's width as shutil.get_terminal_size gives it, without importing shutil
    (and the compressors it loads), which argparse would do for every argument added."""
    try:
        columns = int(os.environ["COLUMNS"])
    except (KeyError, ValueError):
        columns = 0
    if columns <= 0:
        try:
            columns = os.get_terminal_size(sys.__stdout__.fileno()).columns
        except (AttributeError, ValueError, OSError):
            columns = 0
    return columns or 80


class _Formatter(argparse.RawDescriptionHelpFormatter):
    """Keeps the examples' lines as written and fills the descriptions marked by _wrap."""

    def __init__(self, prog: str, indent_increment: int = 2, max_help_position: int = 24,
                 width: int | None = None) -> None:
        super().__init__(prog, indent_increment, max_help_position, _columns() - 2 if width is None else width)

    def _fill_text(self, text: str, width: int, indent: str) -> str:
        if isinstance(text, _Paragraph):
            import textwrap

            text = textwrap.fill(text, width=78)
        return super()._fill_text(text, width, indent)


def _wrap(text: str) -> str:
    # Filled only when shown: textwrap is loaded for help alone.
    return _Paragraph(text)


def _size(text: str) -> int:
    try:
        return parse_size(text)
    except ValueError as error:
        raise argparse.ArgumentTypeError(str(error)) from None


def _count(text: str) -> int:
    try:
        value = int(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"not a whole number: {text!r}") from None
    if value < 0:
        raise argparse.ArgumentTypeError(f"must not be negative: {text!r}")
    return value


def _positive(text: str) -> int:
    value = _count(text)
    if value < 1:
        raise argparse.ArgumentTypeError(f"must be at least 1: {text!r}")
    return value


def _seconds(text: str) -> float:
    try:
        value = float(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"not a number of seconds: {text!r}") from None
    if not value > 0:
        raise argparse.ArgumentTypeError(f"must be more than 0 seconds: {text!r}")
    return value


def _add_convert_options(parser: argparse.ArgumentParser) -> None:
    group = parser.add_argument_group("conversion options (the module's defaults when not given)")
    group.add_argument("--max-pages", type=_count, metavar="N", help="most pages per file (default 10000)")
    group.add_argument("--max-input-bytes", type=_size, metavar="SIZE", help="largest input file (default 512M)")
    group.add_argument("--max-zip-entry-bytes", type=_size, metavar="SIZE",
                       help="largest expanded ZIP entry (default 128M)")
    group.add_argument("--max-xml-events", type=_count, metavar="N", help="XML event budget (default 5000000)")
    group.add_argument("--precision", type=_count, metavar="N", help="decimals of SVG numbers (default 5)")
    group.add_argument("--jobs", type=_count, metavar="N", help="threads for the pages of one PDF (default 1)")
    group.add_argument("--no-metadata", action="store_true", help="leave the metadata element out of the pages")
    group.add_argument("--outline-embedded-pdf-text", action="store_true",
                       help="draw the text of embedded PDF fonts as outlines")
    group.add_argument("--embed-drawio-source", action="store_true",
                       help="keep a draw.io diagram's source in its pages")
    group.add_argument("--stencil", action="append", metavar="PATH", dest="stencils",
                       help="a draw.io stencil file or folder (repeatable)")
    group.add_argument("--trace-raster", action="store_true",
                       help="trace raster images into black rectangles instead of drawing the picture")


def _options(args: argparse.Namespace) -> dict[str, Any]:
    options: dict[str, Any] = {}
    for name in ("max_pages", "max_input_bytes", "max_zip_entry_bytes", "max_xml_events", "precision", "jobs"):
        value = getattr(args, name)
        if value is not None:
            options[name] = value
    if args.no_metadata:
        options["include_metadata"] = False
    if args.outline_embedded_pdf_text:
        options["outline_embedded_pdf_text"] = True
    if args.embed_drawio_source:
        options["embed_drawio_source"] = True
    if args.stencils:
        options["stencil_paths"] = list(args.stencils)
    if args.trace_raster:
        options["trace_raster"] = True
    return options


def _convert_arguments(p: argparse.ArgumentParser) -> None:
    p.description = _wrap("Converts each input into a folder of OUT named after it (made unique): its "
                          "page-NNNN.svg files and conversion.json. A file that fails does not stop the others; "
                          "its partial output is removed.")
    p.epilog = ("examples:\n"
                "  lanternquill convert report.pdf -o out            # out/report.pdf/page-0001.svg ...\n"
                "  lanternquill convert *.docx -o out --max-pages 50 --gallery\n"
                "  lanternquill convert data.csv -o out --json | jq .page_count")
    p.add_argument("inputs", nargs="+", metavar="IN", help="files to convert")
    p.add_argument("-o", "--output", required=True, metavar="OUT", help="folder for the outputs (created)")
    p.add_argument("--json", action="store_true", help="print each report as one JSON line")
    p.add_argument("--quiet", action="store_true", help="print only failures")
    p.add_argument("--gallery", action="store_true", help="write OUT/index.html showing every page")
    _add_convert_options(p)


def _batch_arguments(p: argparse.ArgumentParser) -> None:
    p.description = _wrap("Converts every file under SRC (symbolic links are not followed) into OUT, mirroring "
                          "SRC's layout, with one result line per file in OUT/results.jsonl. Worker processes "
                          "convert one file at a time each: a file that crashes its worker or passes --timeout is "
                          "recorded and the batch goes on. A rerun skips files whose result line is there and whose "
                          "size and modification time are unchanged.")
    p.epilog = ("examples:\n"
                "  lanternquill batch docs -o out --workers 8 --include '*.pdf' --timeout 120\n"
                "  lanternquill batch docs -o out --max-memory 2G --gallery\n"
                "  lanternquill batch /shared/docs -o /shared/out --dask tcp://scheduler:8786")
    p.add_argument("source", metavar="SRC", help="folder to convert")
    p.add_argument("-o", "--output", required=True, metavar="OUT", help="folder for the outputs")
    p.add_argument("--workers", type=_positive, metavar="N", help="conversions at a time (default: CPU count)")
    p.add_argument("--include", action="append", default=[], metavar="GLOB",
                   help="convert only paths or names matching (repeatable)")
    p.add_argument("--exclude", action="append", default=[], metavar="GLOB",
                   help="skip paths or names matching (repeatable)")
    p.add_argument("--timeout", type=_seconds, metavar="SECONDS", help="stop a file's conversion after this long")
    p.add_argument("--max-memory", type=_size, metavar="SIZE",
                   help="address-space cap of each worker process (e.g. 2G)")
    p.add_argument("--dask", metavar="ADDRESS",
                   help="run on the Dask cluster of this scheduler (OUT must be shared with its workers)")
    p.add_argument("--json", action="store_true", help="print each result line as it arrives")
    p.add_argument("--quiet", action="store_true", help="print only failures")
    p.add_argument("--gallery", action="store_true", help="write a gallery per file and OUT/index.html")
    _add_convert_options(p)


def _reverse_arguments(p: argparse.ArgumentParser) -> None:
    p.description = _wrap("Writes an SVG file, or a folder of them as pages, as the format OUT's extension names "
                          "(pdf, docx, pptx, xlsx, png, dxf, ...). An existing OUT is never replaced.")
    p.epilog = ("examples:\n  lanternquill reverse page-0001.svg page.pdf\n"
                "  lanternquill reverse out/deck.pptx/ deck.pptx")
    p.add_argument("input", metavar="IN", help="SVG file or folder of SVG files")
    p.add_argument("output", metavar="OUT", help="the file to write")
    p.add_argument("--max-input-bytes", type=_size, metavar="SIZE", help="largest total SVG input (default 512M)")
    p.add_argument("--max-pages", type=_count, metavar="N", help="most pages (default 10000)")
    p.add_argument("--json", action="store_true", help="print the report as JSON")


def _transform_arguments(p: argparse.ArgumentParser) -> None:
    p.description = _wrap("Rewrites an SVG file: minifies, rounds numbers, cleans paths, drops metadata or empty "
                          "groups, makes it responsive or paints it in one colour.")
    p.epilog = ("examples:\n  lanternquill transform in.svg -o out.svg --minify --precision 2\n"
                "  lanternquill transform in.svg -o - --monochrome '#333333' > dark.svg")
    p.add_argument("input", metavar="IN", help="SVG file ('-' reads standard input)")
    p.add_argument("-o", "--output", required=True, metavar="OUT", help="file to write ('-' for standard output)")
    p.add_argument("--minify", action="store_true", help="drop white space and comments")
    p.add_argument("--monochrome", metavar="COLOR", help="paint everything in this colour")
    p.add_argument("--responsive", action="store_true", help="size the drawing by its container")
    p.add_argument("--precision", type=_count, metavar="N", help="round numbers to N decimals")
    p.add_argument("--remove-metadata", action="store_true", help="drop metadata elements")
    p.add_argument("--clean-paths", action="store_true", help="rewrite path data compactly")
    p.add_argument("--strip-empty-groups", action="store_true", help="drop groups without content")


def _detect_arguments(p: argparse.ArgumentParser) -> None:
    p.description = _wrap("Prints each file's format id, as a conversion would detect it.")
    p.epilog = "examples:\n  lanternquill detect report.pdf notes.xml"
    p.add_argument("inputs", nargs="+", metavar="FILE", help="files to look at")
    p.add_argument("--json", action="store_true", help="print one JSON line per file")


def _formats_arguments(p: argparse.ArgumentParser) -> None:
    p.description = _wrap("Lists every input format: its id, name, whether this build converts it, and the "
                          "extensions and file names that decide it by name.")
    p.epilog = "examples:\n  lanternquill formats\n  lanternquill formats --converted --json"
    p.add_argument("--converted", action="store_true", help="only the formats this build converts")
    p.add_argument("--json", action="store_true", help="print one JSON line per format")


# The commands in the order the help lists them: their one-line help and what adds their arguments.
_COMMAND_PARSERS: dict[str, tuple[str, Callable[[argparse.ArgumentParser], None]]] = {
    "convert": ("convert files into folders of SVG pages", _convert_arguments),
    "batch": ("convert a whole tree, in parallel", _batch_arguments),
    "reverse": ("write an SVG file as another format", _reverse_arguments),
    "transform": ("rewrite SVG text", _transform_arguments),
    "detect": ("print the format of files", _detect_arguments),
    "formats": ("list the input formats", _formats_arguments),
}


def _parser(command: str | None = None) -> argparse.ArgumentParser:
    """The parser of the command line; given a command, the parser of that command alone.

    A run of one command parses nothing of the others: only the whole parser's help lists
    them. Leaving them out halves the time of building the parser, a fair part of a
    one-file command's start."""
    parser = argparse.ArgumentParser(
        prog="lanternquill", formatter_class=_Formatter, allow_abbrev=False,
        description=_wrap("Converts documents of many formats into SVG pages."),
        epilog="examples:\n"
               "  lanternquill convert report.pdf slides.pptx -o out\n"
               "  lanternquill batch ~/documents -o out --workers 4 --gallery\n"
               "  lanternquill reverse out/report.pdf/page-0001.svg page.pdf\n"
               "  lanternquill detect *.xml\n"
               "  lanternquill formats\n"
               "Run 'lanternquill COMMAND --help' for a command's options.")
    parser.add_argument("--version", action="version", version=f"lanternquill {lanternquill.__version__}")
    commands = parser.add_subparsers(dest="command", metavar="COMMAND")
    commands.required = True
    for name, (summary, add_arguments) in _COMMAND_PARSERS.items():
        if command is None or command == name:
            p = commands.add_parser(name, help=summary, formatter_class=_Formatter, allow_abbrev=False)
            add_arguments(p)
    return parser


# ---- progress and summary ----------------------------------------------------------------


class _Tally:
    def __init__(self) -> None:
        self.converted = 0
        self.refused: dict[str, int] = {}
        self.pages = 0
        self.started = time.monotonic()

    def failed(self, kind: str) -> None:
        self.refused[kind] = self.refused.get(kind, 0) + 1

    @property
    def failures(self) -> int:
        return sum(self.refused.values())


class _Progress:
    """A tqdm bar on standard error when it is a terminal; nothing otherwise."""

    def __init__(self, total: int, stream: TextIO, enabled: bool) -> None:
        self._bar: Any = None
        self._pages = 0
        if enabled and total > 0 and stream.isatty():
            import importlib

            try:
                tqdm: Any = importlib.import_module("tqdm")
            except ImportError:
                return
            tqdm.tqdm.monitor_interval = 0  # no monitor thread: batch workers fork
            self._bar = tqdm.tqdm(total=total, unit="file", file=stream, dynamic_ncols=True, leave=False)

    def begin(self, name: str) -> None:
        if self._bar is not None:
            self._bar.set_postfix_str(f"{self._pages} pages · {_short(name)}", refresh=True)

    def done(self, pages: int, name: str) -> None:
        self._pages += pages
        if self._bar is not None:
            self._bar.set_postfix_str(f"{self._pages} pages · {_short(name)}", refresh=False)
            self._bar.update(1)

    def write(self, text: str, stream: TextIO) -> None:
        if self._bar is not None:
            self._bar.write(text, file=stream)
        else:
            print(text, file=stream)

    def close(self) -> None:
        if self._bar is not None:
            self._bar.close()


def _short(name: str, width: int = 40) -> str:
    return name if len(name) <= width else "…" + name[-(width - 1):]


def _summary(tally: _Tally, extra: Sequence[tuple[str, int]] = ()) -> str:
    rows: list[tuple[str, str]] = [("converted", str(tally.converted))]
    for kind, label in _KIND_LABELS:
        rows.append((f"refused: {label}", str(tally.refused.get(kind, 0))))
    other = {k: n for k, n in tally.refused.items() if k not in dict(_KIND_LABELS)}
    for kind in sorted(other):
        rows.append((f"failed: {kind}", str(other[kind])))
    for label, n in extra:
        rows.append((label, str(n)))
    rows.append(("pages", str(tally.pages)))
    rows.append(("time", f"{time.monotonic() - tally.started:.1f} s"))
    width = max(len(label) for label, _ in rows)
    return "\n".join(f"{label.ljust(width)}  {value.rjust(8)}" for label, value in rows)


# ---- commands ----------------------------------------------------------------------------


def _unique_folder(out: str, name: str, taken: set[str]) -> str:
    """A folder name for an input under OUT: its file name, with "-2", "-3" ... when taken."""
    base = os.path.basename(name.rstrip("/")) or "input"
    if base in (".", ".."):
        base = "input"
    candidate, n = base, 1
    while candidate in taken or os.path.lexists(os.path.join(out, candidate)) or candidate == "index.html":
        n += 1
        candidate = f"{base}-{n}"
    taken.add(candidate)
    return candidate


def _failure_line(source: str, error: BaseException) -> str:
    import json

    return json.dumps({"source": source, "status": "failed", "kind": error_kind(error), "message": str(error)},
                      ensure_ascii=False)


def _cmd_convert(args: argparse.Namespace, stdout: TextIO, stderr: TextIO) -> int:
    import json

    options = _options(args)
    out = args.output
    if os.path.lexists(out) and not os.path.isdir(out):
        print(f"lanternquill: {out} exists and is not a directory", file=stderr)
        return EXIT_USAGE
    os.makedirs(out, exist_ok=True)
    tally = _Tally()
    progress = _Progress(len(args.inputs), stderr, not args.quiet)
    taken: set[str] = set()
    entries: list[Any] = []
    try:
        for source in args.inputs:
            folder_name = _unique_folder(out, source, taken)
            folder = os.path.join(out, folder_name)
            progress.begin(source)
            try:
                # The module's report text; the typed report is built only for a gallery.
                text = _calls.convert_json(source, folder, **options)
            except BaseException as error:  # the module's internal faults derive from BaseException
                if isinstance(error, (KeyboardInterrupt, SystemExit)):
                    raise
                tally.failed(error_kind(error))
                if args.json:
                    print(_failure_line(source, error), file=stdout)
                progress.write(f"lanternquill: {source}: {error}", stderr)
                progress.done(0, source)
                entries.append((source, None, None, str(error)))
                continue
            raw = json.loads(text)
            page_count = int(raw["page_count"])
            tally.converted += 1
            tally.pages += page_count
            if args.json:
                print(text, file=stdout)
            elif not args.quiet:
                progress.write(f"{source} -> {folder} ({page_count} page"
                               f"{'s' if page_count != 1 else ''}, {raw['source_format']})", stdout)
            report = None
            if args.gallery:
                from lanternquill._api import report_from_json
                from lanternquill.gallery import write_report_gallery

                report = report_from_json(text, folder)
                write_report_gallery(folder, report, source)
            entries.append((source, folder_name, report, None))
            progress.done(page_count, source)
    finally:
        progress.close()
    if args.gallery:
        from lanternquill.gallery import GalleryEntry, GalleryExists, write_overview

        try:
            rows = [GalleryEntry(label=s, status="converted" if r else "failed", folder=f, report=r,
                                 source_format=r.source_format if r else None, pages=r.page_count if r else 0,
                                 message=m) for s, f, r, m in entries]
            write_overview(out, rows, "lanternquill conversion", inline_pages=True)
        except GalleryExists as error:
            print(f"lanternquill: {error}", file=stderr)
            tally.failed("gallery")
    if not args.quiet:
        print(_summary(tally), file=stderr)
    return EXIT_OK if tally.failures == 0 else EXIT_FAILED


def _cmd_batch(args: argparse.Namespace, stdout: TextIO, stderr: TextIO) -> int:
    import json

    from lanternquill import batch as batch_module

    settings = batch_module.BatchSettings(
        options=_options(args), workers=args.workers, timeout=args.timeout, max_memory=args.max_memory,
        include=tuple(args.include), exclude=tuple(args.exclude), gallery=args.gallery)
    tally = _Tally()
    holder: dict[str, _Progress] = {}

    def on_start(jobs: list[batch_module.Job]) -> None:
        holder["bar"] = _Progress(len(jobs), stderr, not args.quiet)

    def on_begin(job: batch_module.Job) -> None:
        holder["bar"].begin(job.path)

    def on_result(entry: dict[str, Any], job: batch_module.Job) -> None:
        bar = holder["bar"]
        if args.json:
            bar.write(json.dumps(entry, ensure_ascii=False), stdout)
        elif entry["status"] != "converted":
            bar.write(f"lanternquill: {entry['path']}: {entry['status']}: {entry['message']}", stderr)
        elif not args.quiet:
            bar.write(f"{entry['path']} ({entry['pages']} pages, {entry['format']})", stdout)
        bar.done(entry["pages"], job.path)

    try:
        summary = batch_module.run_batch(args.source, args.output, settings, dask_address=args.dask,
                                         on_result=on_result, on_start=on_start, on_begin=on_begin)
    except batch_module.BatchError as error:
        print(f"lanternquill: {error}", file=stderr)
        return EXIT_USAGE
    finally:
        if "bar" in holder:
            holder["bar"].close()
    for line in summary.results.values():
        if line["status"] == "converted":
            tally.converted += 1
            tally.pages += int(line.get("pages") or 0)
        elif line["status"] == "failed":
            tally.failed(line.get("kind") or "error")
        else:
            tally.failed(line["status"])
    if not args.quiet:
        print(_summary(tally, [("unchanged, skipped", summary.skipped)]), file=stderr)
    return EXIT_OK if summary.all_converted else EXIT_FAILED


def _cmd_reverse(args: argparse.Namespace, stdout: TextIO, stderr: TextIO) -> int:
    try:
        report = lanternquill.reverse(args.input, args.output, max_input_bytes=args.max_input_bytes,
                                      max_pages=args.max_pages)
    except (ConversionError, ValueError, OSError, RuntimeError) as error:
        print(f"lanternquill: {args.input}: {error}", file=stderr)
        return EXIT_FAILED
    if args.json:
        print(report.to_json(), file=stdout)
    else:
        print(f"{report.source} -> {report.output} ({report.output_format}, {report.page_count} page"
              f"{'s' if report.page_count != 1 else ''})", file=stdout)
        for warning in report.warnings:
            print(f"  {warning}", file=stdout)
    return EXIT_OK


def _write_output(path: str, data: bytes, stdout: TextIO) -> None:
    """Writes the result whole: through a temporary file moved to its name, or to stdout."""
    if path == "-":
        stdout.flush()
        buffer = getattr(stdout, "buffer", None)
        if buffer is not None:
            buffer.write(data)
            buffer.flush()
        else:
            stdout.write(data.decode("utf-8", "replace"))
        return
    import tempfile

    folder = os.path.dirname(os.path.abspath(path))
    fd, temp = tempfile.mkstemp(prefix=".lanternquill-", suffix=".tmp", dir=folder)
    try:
        with os.fdopen(fd, "wb") as f:
            f.write(data)
        os.chmod(temp, 0o644)
        os.replace(temp, path)
    except BaseException:
        try:
            os.unlink(temp)
        except OSError:
            pass
        raise


def _cmd_transform(args: argparse.Namespace, stdout: TextIO, stderr: TextIO) -> int:
    try:
        if args.input == "-":
            data = sys.stdin.buffer.read()
        else:
            with open(args.input, "rb") as f:
                data = f.read()
        result = _calls.transform_svg(
            data, minify=args.minify, monochrome=args.monochrome, responsive=args.responsive,
            precision=args.precision, remove_metadata=args.remove_metadata, clean_paths=args.clean_paths,
            strip_empty_groups=args.strip_empty_groups)
        _write_output(args.output, result, stdout)
    except (ConversionError, ValueError, OSError, RuntimeError) as error:
        print(f"lanternquill: {args.input}: {error}", file=stderr)
        return EXIT_FAILED
    return EXIT_OK


def _cmd_detect(args: argparse.Namespace, stdout: TextIO, stderr: TextIO) -> int:
    if args.json:
        import json

    status = EXIT_OK
    for path in args.inputs:
        try:
            format_id = _calls.detect(path)
        except (ConversionError, ValueError, OSError, RuntimeError) as error:
            status = EXIT_FAILED
            if args.json:
                print(json.dumps({"path": path, "format": None, "message": str(error)}, ensure_ascii=False),
                      file=stdout)
            print(f"lanternquill: {path}: {error}", file=stderr)
            continue
        if args.json:
            print(json.dumps({"path": path, "format": format_id}, ensure_ascii=False), file=stdout)
        else:
            print(f"{path}\t{format_id}", file=stdout)
    return status


def _cmd_formats(args: argparse.Namespace, stdout: TextIO, stderr: TextIO) -> int:
    import json

    rows = [f for f in lanternquill.formats() if f.converts or not args.converted]
    if args.json:
        for f in rows:
            print(json.dumps({"tag": f.tag, "id": f.id, "name": f.name, "converts": f.converts,
                              "extensions": list(f.extensions), "file_names": list(f.file_names)}), file=stdout)
        return EXIT_OK
    width_id = max((len(f.id) for f in rows), default=2)
    width_name = max((len(f.name) for f in rows), default=4)
    print(f"{'id'.ljust(width_id)}  {'name'.ljust(width_name)}  converts  extensions", file=stdout)
    for f in rows:
        names = " ".join([f".{e}" for e in f.extensions] + list(f.file_names))
        print(f"{f.id.ljust(width_id)}  {f.name.ljust(width_name)}  {'yes' if f.converts else 'no ':8}  {names}"
              .rstrip(), file=stdout)
    converted = sum(1 for f in lanternquill.formats() if f.converts)
    print(f"{len(lanternquill.formats())} formats, {converted} converted by this build", file=stderr)
    return EXIT_OK


_COMMANDS: dict[str, Callable[[argparse.Namespace, TextIO, TextIO], int]] = {
    "convert": _cmd_convert,
    "batch": _cmd_batch,
    "reverse": _cmd_reverse,
    "transform": _cmd_transform,
    "detect": _cmd_detect,
    "formats": _cmd_formats,
}


def main(argv: Sequence[str] | None = None, stdout: TextIO | None = None, stderr: TextIO | None = None) -> int:
    """Runs the command line; returns the exit status."""
    out = stdout if stdout is not None else sys.stdout
    err = stderr if stderr is not None else sys.stderr
    words = list(argv) if argv is not None else sys.argv[1:]
    # A command named first needs only its own parser; anything else (help, version, a usage
    # error) gets the whole one.
    parser = _parser(words[0] if words and words[0] in _COMMAND_PARSERS else None)
    try:
        args = parser.parse_args(words)
    except SystemExit as exit:
        return int(exit.code) if isinstance(exit.code, int) else EXIT_USAGE
    try:
        return _COMMANDS[args.command](args, out, err)
    except KeyboardInterrupt:
        print("lanternquill: interrupted", file=err)
        return 130
    except BrokenPipeError:
        return EXIT_FAILED
