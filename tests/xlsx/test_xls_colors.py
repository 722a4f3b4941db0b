"""Legacy Excel cells in their colours: the fills and font colours their XF records give,
through the fixed colours, the default palette or the workbook's PALETTE record, and the
colours of number-format sections, end to end."""

import re
import struct

import pytest

from biff_builder import blank, cell_head, font, label, mulblank, palette, rec, workbook, xf_record, xls_bytes
from test_xls_formats import convert, fmt


def num(row, col, value, xf_index):
    return rec(0x0203, cell_head(row, col, xf_index) + struct.pack("<d", value))


def book(globals_records, cells, biff8=True):
    return xls_bytes(workbook([("Sheet1", b"".join(cells))], globals_records, biff8=biff8),
                     name="Workbook" if biff8 else "Book")


def base_records(fonts, xfs, biff8=True):
    """Four plain fonts and fifteen style XFs before the given fonts and cell XFs, as the
    spreadsheet programs write them; the given XFs are 16 on, the given fonts 5 on."""
    plain = [font(biff8=biff8) for _ in range(4)]
    return (b"".join(plain + list(fonts)) + b"".join(xf_record(biff8=biff8) for _ in range(16))
            + b"".join(xfs))


def text_fill(svg, text):
    match = re.search(r'<tspan[^>]*fill="(#[0-9A-Fa-f]{6})"[^>]*>' + re.escape(text) + "<", svg)
    return match.group(1).upper() if match else None


def fills(svg):
    return {f.upper() for f in re.findall(r'<path[^>]*fill="(#[0-9A-Fa-f]{6})"', svg)}


@pytest.mark.parametrize("biff8", [True, False])
@pytest.mark.parametrize("xf_args, extra, shown_fill", [
    # A solid fill in a fixed colour and in default palette colours (13: yellow, 22: silver).
    (dict(pattern=1, fore=2), b"", "#FF0000"),
    (dict(pattern=1, fore=13), b"", "#FFFF00"),
    (dict(pattern=1, fore=22), b"", "#C0C0C0"),
    # Another pattern takes its pattern colour too.
    (dict(pattern=3, fore=12), b"", "#0000FF"),
    # The workbook's palette in place of the default one.
    (dict(pattern=1, fore=9), palette([(1, 2, 3), (0x12, 0x34, 0x56)]), "#123456"),
])
def test_cell_fills_follow_the_xf_pattern_colour(tmp_path, biff8, xf_args, extra, shown_fill):
    records = extra + base_records([], [xf_record(biff8=biff8, **xf_args)], biff8=biff8)
    _, pages = convert(tmp_path, book(records, [num(0, 0, 7, 16), num(1, 0, 8, 15)], biff8=biff8))
    assert shown_fill in fills(pages[0])


@pytest.mark.parametrize("xf_args", [
    dict(pattern=0, fore=13),   # no pattern: the colour is not shown
    dict(pattern=1, fore=64),   # the system colours are not the cell's own
    dict(pattern=1, fore=65),
])
def test_no_fill_without_a_pattern_of_a_colour(tmp_path, xf_args):
    (tmp_path / "plain").mkdir()
    (tmp_path / "styled").mkdir()
    _, plain = convert(tmp_path / "plain", book(base_records([], [xf_record()]), [num(0, 0, 7, 16)]))
    _, pages = convert(tmp_path / "styled", book(base_records([], [xf_record(**xf_args)]), [num(0, 0, 7, 16)]))
    assert fills(pages[0]) == fills(plain[0])


@pytest.mark.parametrize("biff8", [True, False])
def test_text_takes_its_font_colour(tmp_path, biff8):
    # Fonts 5 and 6 (index 4 is never written): red and a palette blue; the third cell's
    # font is black, shown in the grid's own text colour.
    records = base_records([font(color=10, biff8=biff8), font(color=12, biff8=biff8)],
                           [xf_record(font_index=5, biff8=biff8), xf_record(font_index=6, biff8=biff8),
                            xf_record(font_index=0, biff8=biff8)], biff8=biff8)
    cells = [num(0, 0, 1, 16), num(0, 1, 2, 17), num(0, 2, 3, 18)]
    _, pages = convert(tmp_path, book(records, cells, biff8=biff8))
    assert text_fill(pages[0], "1") == "#FF0000"
    assert text_fill(pages[0], "2") == "#0000FF"
    assert text_fill(pages[0], "3") not in ("#FF0000", "#0000FF")


def test_number_format_colour_is_over_the_font_colour(tmp_path):
    records = fmt(164, '0.0;[Red]"minus "0.0') + base_records(
        [font(color=12)], [xf_record(font_index=5, ifmt=164)])
    _, pages = convert(tmp_path, book(records, [num(0, 0, -5, 16), num(0, 1, 5, 16)]))
    assert text_fill(pages[0], "minus 5.0") == "#FF0000"
    assert text_fill(pages[0], "5.0") == "#0000FF"


def test_text_cells_and_fills_together(tmp_path):
    records = base_records([font(color=9)], [xf_record(font_index=5, pattern=1, fore=8)])
    _, pages = convert(tmp_path, book(records, [label(0, 0, "Heading").replace(cell_head(0, 0), cell_head(0, 0, 16))]))
    assert "#000000" in fills(pages[0])
    assert text_fill(pages[0], "Heading") == "#FFFFFF"


def test_blank_cells_keep_their_fill_inside_the_used_range(tmp_path):
    # Values at A1 and C2; blanks with fills at B1 (BLANK), A2 and B2 (MULBLANK) and far
    # outside at J20, which must not widen the page.
    records = base_records([], [xf_record(pattern=1, fore=13), xf_record(pattern=1, fore=2)])
    cells = [num(0, 0, 1, 15), num(1, 2, 2, 15), blank(0, 1, 16), mulblank(1, 0, [17, 16]), blank(19, 9, 17)]
    _, pages = convert(tmp_path, book(records, cells))
    assert len(pages) == 1
    yellow = re.findall(r'<path[^>]*fill="#FFFF00"', pages[0])
    red = re.findall(r'<path[^>]*fill="#FF0000"', pages[0])
    assert len(yellow) == 2 and len(red) == 1
    assert ">J<" not in pages[0] and ">20<" not in pages[0]
