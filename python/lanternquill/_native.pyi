# Types of the native module's four functions (the module itself is compiled).
from os import PathLike
from typing import Sequence

_Path = str | PathLike[str]

def _convert_json(
    input_path: _Path,
    output_directory: _Path,
    *,
    max_input_bytes: int | None = None,
    max_zip_entry_bytes: int | None = None,
    max_pages: int | None = None,
    max_xml_events: int | None = None,
    include_metadata: bool | None = None,
    precision: int | None = None,
    jobs: int | None = None,
    outline_embedded_pdf_text: bool | None = None,
    embed_drawio_source: bool | None = None,
    stencil_paths: Sequence[str] | None = None,
    trace_raster: bool | None = None,
) -> str: ...
def _preview_json(
    input_path: _Path,
    *,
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
    stencil_paths: Sequence[str] | None = None,
    trace_raster: bool | None = None,
) -> str: ...
def _reverse_json(
    input_path: _Path, output_path: _Path, *, max_input_bytes: int | None = None, max_pages: int | None = None
) -> str: ...
def _transform_svg(
    svg_bytes: bytes | bytearray | Sequence[int],
    *,
    minify: bool = False,
    monochrome: str | None = None,
    responsive: bool = False,
    precision: int | None = None,
    remove_metadata: bool = False,
    clean_paths: bool = False,
    strip_empty_groups: bool = False,
) -> bytes: ...
