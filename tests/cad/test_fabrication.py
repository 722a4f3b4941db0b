"""Fabrication programs end to end: HP-GL pens, G-code tool paths, Gerber layers and
Excellon drills, with their pages, colours, notices and limits."""

import re

import pytest

import lanternquill
from lanternquill import _native
from cad.cad_helpers import convert, groups, numbers, path_data, paths, texts


def size(report):
    page = report["pages"][0]
    return page["width_points"], page["height_points"]


# HP-GL


def test_hpgl_empty_plot_uses_default_bounds(tmp_path):
    report, (svg,) = convert(tmp_path, "plot.hpgl", b"")
    assert size(report) == (1200, 1200)
    assert report["warnings"] == ["HP-GL drawing contains no visible paths; using default bounds"]
    assert path_data(svg) == []


def test_hpgl_pen_group_and_page(tmp_path):
    report, (svg,) = convert(tmp_path, "plot.hpgl", b"IN;SP2;PD0,0,1000,0;PU;")
    assert size(report) == (1200, 400)
    assert groups(svg) == [("pen-2", "hpgl:pen:2")]
    (d, attrs), = paths(svg)
    assert 'stroke="#e02020"' in attrs
    assert report["warnings"] == []


def test_hpgl_commands_without_separators(tmp_path):
    # HP-GL/2 makes separators optional: every mnemonic starts a command.
    _, (svg,) = convert(tmp_path, "plot.plt", b"INSP1PU0,0PD100,0PU")
    (d,) = path_data(svg)
    assert d.startswith("M ") and " L " in d


def test_hpgl_stroke_is_filed_under_pen_when_closed(tmp_path):
    _, (svg,) = convert(tmp_path, "plot.hpgl", b"IN;PD;SP4;PA10,10;PU;")
    assert groups(svg) == [("pen-4", "hpgl:pen:4")]


@pytest.mark.parametrize("select, pen", [(b"SP9;", 1), (b"SP-2;", 0), (b"SP;", 0), (b"sp3;", 3)])
def test_hpgl_pen_selection(tmp_path, select, pen):
    _, (svg,) = convert(tmp_path, "plot.hpgl", b"IN;" + select + b"pd0,0,50,50;pu;")
    assert groups(svg) == [(f"pen-{pen}", f"hpgl:pen:{pen}")]


def test_hpgl_width_comes_from_the_pen_alone(tmp_path):
    # 0.5 mm is 1.417 points whatever the plot's scale.
    for extent in (b"100", b"100000"):
        _, (svg,) = convert(tmp_path, f"p{len(extent)}.hpgl", b"IN;PW0.5;PD0,0," + extent + b",0;PU;")
        assert 'stroke-width="1.41732"' in svg


def test_hpgl_label_ends_at_its_terminator(tmp_path):
    _, (svg,) = convert(tmp_path, "plot.hpgl", b"IN;PA10,10;LBHello; world\x03;PA100,100;LB\x03;")
    assert texts(svg) == ["Hello; world"]


def test_hpgl_label_terminator_can_be_changed(tmp_path):
    _, (svg,) = convert(tmp_path, "plot.hpgl", b"IN;DT#;LBab#PD0,0,10,10;")
    assert texts(svg) == ["ab"]
    assert len(path_data(svg)) == 1


def test_hpgl_arc_points_count_and_escapes(tmp_path):
    _, (svg,) = convert(tmp_path, "plot.hpgl", b"\x1b%-1BIN;PU100,0;PD;AA0,0,90;PU;\x1bE")
    (d,) = path_data(svg)
    assert d.count(" L ") == 18


def test_hpgl_circle_fill_and_label(tmp_path):
    _, (svg,) = convert(tmp_path, "plot.hpgl", b"IN;SP5;PA50,50;CI20;RA80,80;LBok\x03")
    assert len(path_data(svg)) == 2 and 'fill="#2040e0"' in svg and texts(svg) == ["ok"]


def test_hpgl_statement_limit(tmp_path):
    ok = b"PU;" * 1000000
    report, _ = convert(tmp_path, "ok.hpgl", ok)
    assert report["page_count"] == 1
    with pytest.raises(ValueError, match="HP-GL commands exceed safety limit of 1000000"):
        convert(tmp_path, "over.hpgl", ok + b"PU;")


def test_hpgl_invalid_utf8_is_an_input_fault(tmp_path):
    with pytest.raises(ValueError, match="HP-GL input must be UTF-8"):
        convert(tmp_path, "plot.hpgl", b"IN;LB\xff\x03")


# G-code


def test_gcode_empty_program(tmp_path):
    report, (svg,) = convert(tmp_path, "job.gcode", b"")
    assert size(report) == (1200, 1200)
    assert report["warnings"] == ["G-code contains no planar XY tool movements; using default canvas bounds"]
    assert 'id="cam-workspace"' in svg and "rapid-traverse" not in svg


def test_gcode_single_axis_move_stays_on_the_page(tmp_path):
    report, (svg,) = convert(tmp_path, "job.nc", b"G1 X500\n")
    assert report["warnings"] == []
    (d,) = [d for d in path_data(svg) if not d.startswith("M 0 0 L")]
    xs = numbers(d)[0::2]
    w, h = size(report)
    assert all(0 < x < w for x in xs)
    assert xs[1] - xs[0] > 1000


def test_gcode_rapid_and_cut_groups(tmp_path):
    _, (svg,) = convert(tmp_path, "job.ngc", b"G0 X10 Y10\nG1 X20 Y0 F300\n")
    assert svg.index('id="rapid-traverse"') < svg.index('id="cutting-toolpath"')
    assert 'stroke-dasharray="4 4"' in svg and 'stroke="#f97316"' in svg


@pytest.mark.parametrize("line, end_x", [(b"G20 G1 X1 Y1", 25.4), (b"G1 X1 Y1 G20", 1.0)])
def test_gcode_units_apply_to_later_words(tmp_path, line, end_x):
    # Compare against a millimetre program that ends at the expected point.
    _, (svg,) = convert(tmp_path, "a.gcode", line + b"\n")
    _, (ref,) = convert(tmp_path, "b.gcode", b"G21 G1 X%s Y%s\n" % (str(end_x).encode(), str(end_x).encode()))
    assert path_data(svg)[1:] == path_data(ref)[1:]


SLICER = b"G21\nG90\nG1 Z0.3 F7800\nG1 X100 Y100 F7800\n"
SQUARE = [b"G1 X110 Y100 E1 F1800", b"G1 X110 Y110 E2", b"G1 X100 Y110 E3", b"G1 X100 Y100 E4"]


def toolpath(svg, group):
    """The outlines of one of the toolpath's groups, in order."""
    match = re.search(rf'<g id="{group}".*?</g>', svg, re.S)
    return re.findall(r' d="([^"]*)"', match.group(0)) if match else []


@pytest.mark.parametrize("program, cuts, travels", [
    # The recipe: a square printed between two travels; only the square is a cut.
    (SLICER + b"\n".join(SQUARE) + b"\nG1 X300 Y300 F7800\n", 4, 2),
    # Relative extrusion: positive E prints, a retraction and an E-less move do not.
    (SLICER + b"M83\nG1 X110 Y100 E1\nG1 E-0.8\nG1 X110 Y110 E0\nG1 X100 Y110 E0.5\n", 2, 2),
    # Absolute extrusion after G92 E0: E must pass the last value to print.
    (SLICER + b"G92 E0\nG1 X110 Y100 E1\nG1 X110 Y110 E1\nG1 X100 Y110 E0.5\nG1 X100 Y100 E2\n", 2, 3),
    # A machining program (no E words): G1 is a cut, as before.
    (b"G0 X10 Y10\nG1 X20 Y0 F300\nG1 X30 Y10\n", 2, 1),
])
def test_gcode_moves_without_extrusion_are_travels(tmp_path, program, cuts, travels):
    _, (svg,) = convert(tmp_path, "print.gcode", program)
    assert (len(toolpath(svg, "cutting-toolpath")), len(toolpath(svg, "rapid-traverse"))) == (cuts, travels)


def test_gcode_page_is_fitted_to_what_is_printed(tmp_path):
    """The 10 mm square fills the page between its margins, not a corner of a page stretched to
    the travels' start and end (once 0.03 of its width)."""
    report, (svg,) = convert(tmp_path, "print.gcode", SLICER + b"\n".join(SQUARE) + b"\nG1 X300 Y300 F7800\n")
    xs = [x for d in toolpath(svg, "cutting-toolpath") for x in numbers(d)[0::2]]
    assert (max(xs) - min(xs)) / size(report)[0] > 0.3


def test_gcode_relative_and_position_setting(tmp_path):
    _, (svg,) = convert(tmp_path, "a.gcode", b"G91\nG1 X10\nG1 X10 Y5\nG92 X0\nG90\nG1 X0 Y0\n")
    cuts = path_data(svg)[1:]
    assert len(cuts) == 3


def test_gcode_full_circle_is_two_half_arcs(tmp_path):
    _, (svg,) = convert(tmp_path, "a.gcode", b"G0 X10 Y0\nG2 I-10 J0\n")
    arc = [d for d in path_data(svg) if " A " in d]
    assert len(arc) == 1 and arc[0].count(" A ") == 2


def test_gcode_large_arc_flag(tmp_path):
    # Three quarters of a turn counter-clockwise: the long way, and SVG's sweep 0 (the page
    # shows the program upright, so the arc turns counter-clockwise on screen too).
    _, (svg,) = convert(tmp_path, "a.gcode", b"G0 X10 Y0\nG3 X0 Y-10 I-10 J0\n")
    (arc,) = [d for d in path_data(svg) if " A " in d]
    assert re.search(r" A [\d.]+ [\d.]+ 0 1 0 ", arc)


def svg_arc_centre(d):
    """The centre SVG gives the first arc of `d` ("M x0 y0 A r r 0 large sweep x1 y1"), by
    the endpoint-to-centre conversion of the SVG arc for equal radii and no rotation."""
    x0, y0, r, _, _, large, sweep, x1, y1 = numbers(d)[:9]
    hx, hy = (x0 - x1) / 2, (y0 - y1) / 2
    half = hx * hx + hy * hy
    factor = max(0.0, (r * r - half) / half) ** 0.5
    sign = -1 if large == sweep else 1
    return (sign * factor * hy + (x0 + x1) / 2, -sign * factor * hx + (y0 + y1) / 2)


@pytest.mark.parametrize("move", [
    b"G0 X10 Y0\nG3 X0 Y10 I-10 J0\n",    # a quarter turn counter-clockwise
    b"G0 X0 Y10\nG2 X10 Y0 I0 J-10\n",    # the same quarter clockwise
    b"G0 X10 Y0\nG3 X0 Y-10 I-10 J0\n",   # three quarters counter-clockwise
    b"G0 X10 Y0\nG2 X0 Y-10 R10\n",       # a quarter clockwise, by radius
], ids=["ccw-quarter", "cw-quarter", "ccw-three-quarters", "cw-radius"])
def test_gcode_arc_turns_about_its_programmed_centre(tmp_path, move):
    # The rapid from the origin gives the origin's place on the page; every arc here is
    # centred on the origin.
    _, (svg,) = convert(tmp_path, "a.gcode", b"G0 X0 Y0\n" + move)
    rapid = [d for d in path_data(svg) if " L " in d and len(numbers(d)) == 4][0]
    origin = numbers(rapid)[:2]
    (arc,) = [d for d in path_data(svg) if " A " in d]
    assert svg_arc_centre(arc) == pytest.approx(origin, abs=1e-2)


def test_gcode_comments_and_latin1(tmp_path):
    _, (svg,) = convert(tmp_path, "a.gcode", b"(G1 X100)\n; G1 Y100\nG1 X5 Y5 (caf\xe9)\n")
    assert len(path_data(svg)) == 2


# Gerber


def gerber(body, fs=b"%FSLAX26Y26*%\n%MOMM*%\n"):
    return fs + body + b"\nM02*\n"


def test_gerber_comments_only(tmp_path):
    report, (svg,) = convert(tmp_path, "l.gbr", b"G04 nothing*\nM02*\n")
    assert size(report) == (1200, 1200)
    assert report["warnings"] == ["Gerber contains no renderable elements; using default viewport"]
    assert groups(svg) == [("pcb-copper-layer", "pcb:copper")]


@pytest.mark.parametrize("units, width", [(b"%MOMM*%", 1104), (b"%MOIN*%", 1200 * 48.1 / 73.5)])
def test_gerber_units_and_format(tmp_path, units, width):
    # Two flashes of a zero-size aperture at (0, 0) and (1.5, -2.5) mm (or inches): the
    # extent is theirs, with a 5 mm margin.
    body = b"%FSLAX26Y26*%" + units + b"%ADD10C,0*%D10*X0Y0D03*X1500000Y-2500000D03*M02*"
    report, (svg,) = convert(tmp_path, "l.gbr", body)
    w, h = size(report)
    assert h == 1200 and abs(w - width) < 0.01


def test_gerber_flashes_and_hole(tmp_path):
    body = gerber(b"%ADD10C,1X0.4*%\n%ADD11R,2X1*%\n%ADD12O,3X1*%\nD10*X0Y0D03*D11*X5000000Y0D03*D12*X10000000Y0D03*")
    _, (svg,) = convert(tmp_path, "l.gbr", body)
    ds = path_data(svg)[1:]
    assert len(ds) == 4 and 'fill="#143d22"' in svg


def test_gerber_clear_polarity(tmp_path):
    body = gerber(b"%ADD10C,1*%\nD10*X0Y0D03*\n%LPC*%\nX0Y0D03*")
    _, (svg,) = convert(tmp_path, "l.gbr", body)
    fills = re.findall(r'<path id="" [^>]*fill="(#[0-9a-f]+)" fill-opacity', svg)
    assert fills[-2:] == ["#e8be38", "#143d22"]


def test_gerber_negative_image_exposes_its_extent_and_clears_what_is_drawn(tmp_path):
    # %IPNEG*%: dark everywhere in the extent of the drawing, clear where the file draws;
    # a clear level exposes again.
    body = gerber(b"%IPNEG*%\n%ADD10C,1*%\nD10*X0Y0D03*X10000000Y5000000D03*\n%LPC*%\nX5000000Y2000000D03*")
    _, (svg,) = convert(tmp_path, "neg.gbr", body)
    _, (pos,) = convert(tmp_path, "pos.gbr", body.replace(b"%IPNEG*%", b"%IPPOS*%"))
    fills = re.findall(r'<path id="" [^>]*fill="(#[0-9a-f]+)" fill-opacity', svg)
    assert fills == ["#e8be38", "#143d22", "#143d22", "#e8be38"]
    exposed = numbers(path_data(svg)[1])
    flashes = [numbers(d) for d in path_data(pos)[1:]]
    # The exposed region spans the flashes' extent: from the left edge of the first to the
    # right edge of the second.
    assert min(exposed[0::2]) == pytest.approx(flashes[0][0])
    assert max(exposed[0::2]) == pytest.approx(flashes[1][0] + 2 * flashes[1][2])
    assert path_data(svg)[2:] == path_data(pos)[1:]


def test_gerber_operation_holds_for_blocks_without_one(tmp_path):
    # Older files write D01 once and then bare coordinates: each continues the outline.
    modal = gerber(b"%ADD10C,0.1*%\nD10*X0Y0D02*X10000000D01*\nY5000000*\nX0*\nY0*\nX20000000Y0D03*X30000000*")
    full = gerber(b"%ADD10C,0.1*%\nD10*X0Y0D02*X10000000D01*\nY5000000D01*\nX0D01*\nY0D01*\n"
                  b"X20000000Y0D03*X30000000D03*")
    _, (svg,) = convert(tmp_path, "modal.gbr", modal)
    _, (ref,) = convert(tmp_path, "full.gbr", full)
    assert len(path_data(svg)) == 1 + 4 + 2 and path_data(svg) == path_data(ref)


def test_gerber_old_unit_codes(tmp_path):
    # G70 is inches and G71 millimetres, as %MOIN*% and %MOMM*%.
    fs = b"%FSLAX24Y24*%\n"
    body = b"%ADD10C,0.01*%\nD10*X0Y0D02*X10000Y0D01*"
    for code, mo in [(b"G70*\n", b"%MOIN*%\n"), (b"G71*\n", b"%MOMM*%\n")]:
        _, (old,) = convert(tmp_path, "old.gbr", gerber(code + body, fs=fs))
        _, (new,) = convert(tmp_path, "new.gbr", gerber(mo + body, fs=fs))
        assert old == new
        (tmp_path / "out-old_gbr").rename(tmp_path / ("old-" + code[:3].decode()))
        (tmp_path / "out-new_gbr").rename(tmp_path / ("new-" + code[:3].decode()))


def test_gerber_full_circle_g75(tmp_path):
    body = gerber(b"%ADD10C,0.1*%\nD10*G75*X5000000Y0D02*G03X5000000Y0I-5000000J0D01*")
    _, (svg,) = convert(tmp_path, "l.gbr", body)
    (arc,) = [d for d in path_data(svg) if " A " in d]
    assert arc.count(" A ") == 2


def test_gerber_arc_over_half_turn_takes_the_long_way(tmp_path):
    # Counter-clockwise in the Y-up file is counter-clockwise on screen: SVG's sweep 0.
    body = gerber(b"%ADD10C,0.1*%\nD10*G75*X5000000Y0D02*G03X0Y-5000000I-5000000J0D01*")
    _, (svg,) = convert(tmp_path, "l.gbr", body)
    (arc,) = [d for d in path_data(svg) if " A " in d]
    assert re.search(r" A [\d.]+ [\d.]+ 0 1 0 ", arc)


@pytest.mark.parametrize("arc, whole_circle", [
    (b"X5000000Y0D02*G03X0Y5000000I-5000000J0D01*", False),      # a quarter counter-clockwise
    (b"X0Y5000000D02*G02X5000000Y0I0J-5000000D01*", False),      # the same quarter clockwise
    (b"X5000000Y0D02*G03X0Y-5000000I-5000000J0D01*", False),     # three quarters counter-clockwise
    (b"X5000000Y0D02*G03X4999000Y100000I-5000000J0D01*", True),  # all but a sliver of a turn
], ids=["ccw-quarter", "cw-quarter", "ccw-three-quarters", "ccw-nearly-closed"])
def test_gerber_arc_turns_about_its_centre_and_stays_on_the_page(tmp_path, arc, whole_circle):
    # A flash at the origin marks the arcs' centre on the page.
    body = gerber(b"%ADD10C,0.1*%\n%ADD11C,0.01*%\nD11*X0Y0D03*D10*G75*" + arc)
    report, (svg,) = convert(tmp_path, "l.gbr", body)
    flash = numbers(path_data(svg)[1])
    origin = (flash[0] + flash[2], flash[1])
    (d,) = [d for d in path_data(svg)[2:] if " A " in d]
    assert svg_arc_centre(d) == pytest.approx(origin, abs=1e-2)
    if whole_circle:
        # The bounds take in the points at 0, 90, 180 and 270 degrees that the arc passes,
        # so a nearly closed circle lies whole on the page, not cut at its edges.
        r = numbers(d)[2]
        w, h = size(report)
        assert r <= origin[0] <= w - r and r <= origin[1] <= h - r


def test_gerber_region_contours_start_at_moves(tmp_path):
    body = gerber(b"G36*X0Y0D02*X10000000Y0D01*X10000000Y10000000D01*X0Y0D01*"
                  b"X20000000Y0D02*X30000000Y0D01*X30000000Y10000000D01*X20000000Y0D01*G37*")
    _, (svg,) = convert(tmp_path, "l.gbr", body)
    (region,) = path_data(svg)[1:]
    assert region.count("M ") == 2 and region.count(" Z") == 2 and region.count(" L ") == 6


def test_gerber_polygon_rotation_is_counter_clockwise(tmp_path):
    body = gerber(b"%ADD10P,2X4X90*%\nD10*X0Y0D03*")
    _, (svg,) = convert(tmp_path, "l.gbr", body)
    first = numbers(path_data(svg)[1])[:2]
    centre_y = 600
    assert first[1] < centre_y  # the first vertex points up on the page


def flash_centres(svg):
    """Centres of the flashed circles (the copper group's paths), as (x, y) page points."""
    centres = []
    for d in path_data(svg)[1:]:
        values = numbers(d)
        centres.append((round(values[0] + values[2], 3), round(values[1], 3)))
    return centres


def test_gerber_step_and_repeat_draws_the_block_on_its_grid(tmp_path):
    # One flash repeated 2 by 3 times, 10 mm and 20 mm apart; the block closes at %SR*%, so
    # the last flash is drawn once.
    body = gerber(b"%SRX2Y3I10J20*%\n%ADD10C,1*%\nD10*X0Y0D03*\n%SR*%\nX50000000Y0D03*")
    report, (svg,) = convert(tmp_path, "sr.gbr", body)
    _, (single,) = convert(tmp_path, "one.gbr", gerber(b"%ADD10C,1*%\nD10*X0Y0D03*\nX50000000Y0D03*"))
    centres = flash_centres(svg)
    assert len(centres) == 7 and len(flash_centres(single)) == 2
    xs = sorted({x for x, _ in centres[:6]})
    ys = sorted({y for _, y in centres[:6]})
    assert len(xs) == 2 and len(ys) == 3
    # The grid's steps keep the file's proportions: 10 mm across, 20 mm up.
    assert (ys[1] - ys[0]) == pytest.approx(2 * (xs[1] - xs[0]), rel=1e-3)
    # The page takes in the whole grid: 51 mm by 41 mm of copper, with 5 mm margins.
    w, h = size(report)
    assert w / h == pytest.approx(61 / 51, rel=1e-3)


def test_gerber_step_and_repeat_steps_are_in_the_file_units(tmp_path):
    inch = b"%FSLAX24Y24*%\n%MOIN*%\n"
    _, (svg,) = convert(tmp_path, "in.gbr", gerber(b"%SRX2Y1I1.0J0*%\n%ADD10C,0.04*%\nD10*X0Y0D03*", fs=inch))
    _, (ref,) = convert(tmp_path, "ref.gbr", gerber(b"%ADD10C,0.04*%\nD10*X0Y0D03*X10000Y0D03*", fs=inch))
    assert flash_centres(svg) == flash_centres(ref)


def test_gerber_step_and_repeat_is_bounded(tmp_path):
    body = gerber(b"%SRX1000Y1001I1J1*%\n%ADD10C,0.1*%\nD10*X0Y0D03*")
    with pytest.raises(ValueError, match="Gerber step and repeat exceeds 1000000 primitives"):
        convert(tmp_path, "big.gbr", body)


@pytest.mark.parametrize("name, data, message", [
    # A million flashes from one stepped block: the page would hold about a gigabyte of
    # nodes, so the layer is refused as the block is expanded.
    ("sr.gbr", b"%FSLAX26Y26*%\n%MOMM*%\n%ADD10C,0.1*%\nD10*\n%SRX1000Y1000I1J1*%\nX0Y0D03*\n%SR*%\nM02*\n",
     "Gerber layer holds more than 268435456 bytes of primitives and drawn nodes"),
])
def test_expanded_primitives_are_charged_to_the_page_memory(tmp_path, name, data, message):
    source = tmp_path / name
    source.write_bytes(data)
    with pytest.raises(lanternquill.LimitExceeded, match=re.escape(message)):
        lanternquill.convert(source, tmp_path / "out")


def test_gcode_moves_past_the_page_memory_end_the_toolpath(tmp_path):
    # A million moves once made a quarter-gigabyte page; the moves are charged as they are
    # recorded, and those past the page budget are left out with the move cap's warning.
    source = tmp_path / "moves.gcode"
    source.write_bytes(("G21\n" + "".join(f"G1 X{i % 1000} Y{i // 1000}\n" for i in range(1000000))).encode())
    report = lanternquill.convert(source, tmp_path / "out")
    assert "G-code moves limit reached; subsequent moves truncated" in report.warnings
    assert (tmp_path / "out" / "page-0001.svg").stat().st_size < 100_000_000


def test_gerber_command_limit(tmp_path):
    with pytest.raises(ValueError, match="Gerber commands exceed safety limit of 1000000"):
        convert(tmp_path, "l.gbr", b"D10*" * 1000001)


def test_gerber_invalid_utf8(tmp_path):
    with pytest.raises(ValueError, match="Gerber input must be UTF-8"):
        convert(tmp_path, "l.gbr", b"G04 \xff*\nM02*")


# Excellon


def test_excellon_empty(tmp_path):
    report, (svg,) = convert(tmp_path, "d.drl", b"")
    assert size(report) == (1200, 1200)
    assert report["warnings"] == ["Excellon file contains no valid drill coordinates; using default canvas bounds"]


@pytest.mark.parametrize("header, tool, hit, diameter", [
    (b"METRIC", b"T1C0.8", b"X12500Y-500", 0.8),
    (b"INCH", b"T1C0.032", b"X12500Y5000", 0.8128),
    (b"INCH,LZ", b"T1C0.032", b"X0125Y005", 0.8128),
    (b"METRIC", b"T1F00S00C0.8", b"X12500Y-500", 0.8),
])
def test_excellon_units_zero_forms_and_tools(tmp_path, header, tool, hit, diameter):
    data = b"M48\n" + header + b"\n" + tool + b"\n%\nT1\n" + hit + b"\nX0Y0\nM30\n"
    report, (svg,) = convert(tmp_path, "d.drl", data)
    ds = path_data(svg)[1:]
    assert len(ds) == 4
    ring, bore = numbers(ds[0]), numbers(ds[1])
    # radius of the bore in page units against the page scale cannot be read without the
    # layout; the ring is 1.5 times the bore.
    assert abs(ring[2] / bore[2] - 1.5) < 1e-3


def test_excellon_leading_zero_form_reads_from_the_left(tmp_path):
    # INCH,LZ: 0125 is 1.25 inch, which puts the two hits 31.75 mm apart.
    _, (lz,) = convert(tmp_path, "a.drl", b"INCH,LZ\nT1C0.01\nT1\nX0125Y0\nX0Y0\n")
    _, (dec,) = convert(tmp_path, "b.drl", b"INCH\nT1C0.01\nT1\nX1.25Y0\nX0Y0\n")
    assert path_data(lz) == path_data(dec)


def test_excellon_zero_set_drills_nothing(tmp_path):
    # G93X0Y0 sets the origin; it is no hole (that would widen the page to the origin).
    data = b"M48\nT01C.864\n%\nG90\nM71\nG93X000000Y000000\nG05\nT01\nX40500Y6270\nY3730\nM30\n"
    _, (svg,) = convert(tmp_path, "d.ncd", data)
    _, (ref,) = convert(tmp_path, "r.drl", b"M48\nT01C.864\n%\nT01\nX40500Y6270\nY3730\nM30\n")
    assert len(path_data(svg)) == 5 and path_data(svg) == path_data(ref)


def test_excellon_ends_at_m30(tmp_path):
    _, (svg,) = convert(tmp_path, "d.drl", b"T1C1\nT1\nX1.0Y1.0\nM30\nX5.0Y5.0\n")
    assert len(path_data(svg)) == 3


def test_gerber_aperture_macro_with_expressions_and_clear_shapes(tmp_path):
    # A ring: an exposed circle of diameter 2 with a cleared one of 1.8 + 1 x 0 + 0.1 inside.
    body = (b"%FSLAX23Y23*%\n%MOIN*%\n%AMRING*\n0 a comment*\n1,1,2,0,0*\n1,0,1.8+1X0+0.1,0,0*%\n"
            b"%AMBAR*\n$3=$1/2*21,1,$1,$2,0,0,45*\n20,1,$3,0,0,1,0,0*\n4,1,3,0,0,1,0,1,1,0,0,0*\n5,1,6,0,0,1,0*%\n"
            b"%ADD10RING*%\n%ADD11BAR,0.5X0.2*%\nG54D10*\nX1000Y1000D03*\nD11*X3000Y1000D03*\nM02*\n")
    _, (svg,) = convert(tmp_path, "m.gbr", body)
    fills = re.findall(r'<path id="" [^>]*fill="(#[0-9a-f]+)" fill-opacity', svg)
    assert fills == ["#e8be38", "#143d22", "#e8be38", "#e8be38", "#e8be38", "#e8be38"]
    ring, hole = path_data(svg)[1:3]
    assert numbers(ring)[2] / numbers(hole)[2] == pytest.approx(2 / 1.9, rel=1e-3)


def test_gerber_macro_expression_depth_is_bounded(tmp_path):
    deep = b"(" * 80 + b"1" + b")" * 80
    body = b"%FSLAX23Y23*%\n%AMDEEP*\n1,1," + deep + b",0,0*%\n%ADD10DEEP*%\nD10*X0Y0D03*\nM02*\n"
    with pytest.raises(ValueError, match="Gerber aperture macro expression nesting exceeds 64"):
        convert(tmp_path, "d.gbr", body)


# G-code parameters, expressions and O-word control flow (RS-274/NGC)

def cut_segments(svg):
    """The cutting moves as ((x0, y0), (x1, y1)) page points."""
    out = []
    for d in path_data(svg)[1:]:
        v = numbers(d)
        out.append(((v[0], v[1]), (v[-2], v[-1])))
    return out


@pytest.mark.parametrize("program, twin", [
    # a parameter and a bracket expression in word values: two segments
    ("#1=10\nG1 X#1 Y[#1*2] F100\nG1 X0 Y0\n", "G1 X10 Y20 F100\nG1 X0 Y0\n"),
    # parameters grown from their unset value: the run that finds the page's extent and the
    # run that draws start from the same machine
    ("#1=[#1+10]\n#2=[#2+5]\nG1 X#1 Y#2\nG0 X0 Y0\n", "G1 X10 Y5\nG0 X0 Y0\n"),
    # a while loop over a parameter
    ("#1=0\no100 while [#1 LT 3]\nG1 X[#1*10] Y[#1*5]\n#1=[#1+1]\no100 endwhile\nG1 X0 Y30\n",
     "G1 X0 Y0\nG1 X10 Y5\nG1 X20 Y10\nG1 X0 Y30\n"),
    # a subroutine called with an argument
    ("o200 sub\nG1 X#1 Y[#1/2]\nG1 X0 Y0\no200 endsub\nG0 X0 Y0\no200 call [10]\n",
     "G0 X0 Y0\nG1 X10 Y5\nG1 X0 Y0\n"),
    # if / elseif / else, named parameters, repeat with break, do-while, functions
    ("#<side>=4\no1 if [#<side> GT 5]\nG1 X100\no1 elseif [#<side> EQ 4]\nG1 X[#<side>*2] Y[SQRT[16]]\n"
     "o1 else\nG1 X200\no1 endif\n", "G1 X8 Y4\n"),
    ("#2=0\no3 repeat [5]\n#2=[#2+1]\no4 if [#2 GT 2]\no3 break\no4 endif\nG1 X#2 Y[#2 MOD 2]\no3 endrepeat\n"
     "G1 X[ROUND[ATAN[1]/[1]]] Y[ABS[-3]]\n", "G1 X1 Y1\nG1 X2 Y0\nG1 X45 Y3\n"),
    ("#1=1\no5 do\nG1 X[#1**2] Y[FIX[#1*1.5]]\n#1=[#1+1]\no5 while [#1 LE 3]\n", "G1 X1 Y1\nG1 X4 Y3\nG1 X9 Y4\n"),
    # precedence and left-to-right order of the operators
    ("G1 X[1+2*3] Y[20-4-3]\nG1 X[2**3*2-1] Y[2*3 GT 5 AND 1]\nG1 X[12/2/3+7 MOD 4] Y[1-2+3]\n",
     "G1 X7 Y13\nG1 X15 Y1\nG1 X5 Y2\n"),
])
def test_gcode_parameters_expressions_and_owords(tmp_path, program, twin):
    report, (svg,) = convert(tmp_path, "p.ngc", program.encode())
    _, (ref,) = convert(tmp_path, "t.ngc", twin.encode())
    assert report["warnings"] == []
    assert cut_segments(svg) == cut_segments(ref) and len(cut_segments(svg)) > 0


def test_gcode_moves_that_cannot_be_evaluated_are_counted(tmp_path):
    report, _ = convert(tmp_path, "p.ngc", b"G1 X#<undefined> Y1\nG1 X[1/0] Y2\n")
    assert report["warnings"] == ["2 moves use parameters or expressions that were not evaluated"]


@pytest.mark.parametrize("loop", [
    b"#1=[#1+1]\n",
    # A long line run again and again: each pass reads all of it, so its passes are charged by
    # its length (once about 5 million passes of 8 KB, minutes of work for 8 KB of input).
    b"#1=[" + b"+".join([b"1"] * 4000) + b"]\n",
    b"G1 X[" + b"+".join([b"0"] * 4000) + b"+1] Y1\n",
], ids=["short-line", "long-parameter-line", "long-move-line"])
def test_gcode_endless_loop_stops_at_the_step_budget(tmp_path, loop):
    report, (svg,) = convert(tmp_path, "p.ngc", b"G1 X1 Y1\no1 while [1]\n" + loop + b"o1 endwhile\nG1 X5 Y5\n")
    assert report["warnings"] == ["G-code program flow exceeded 1000000 repeated steps (loops and subroutine calls); "
                                  "the rest of the program was not evaluated"]
    assert len(cut_segments(svg)) == 1


def test_gcode_lines_run_once_are_not_charged_to_the_step_budget(tmp_path):
    # A straight program longer than the budget of repeated steps runs to its end; a loop
    # whose counter never moves (the fuzzed program) stops at the budget.
    straight = b"".join(b"G1 X%d Y%d\n" % (k % 7, k % 5) for k in range(1_000_050)) + b"G1 X100 Y100\n"
    report, (svg,) = convert(tmp_path, "long.ngc", straight)
    assert not any("program flow" in w for w in report["warnings"])
    loop = b"#1=0\no100 while [#1 LT 3]\nG1 X[#1*10] Y[#1*5]\n>1=[#1+1]\no100 endwhile\nG1 X3 Y3\n"
    report, _ = convert(tmp_path, "loop.ngc", loop)
    assert any(w.startswith("G-code program flow exceeded 1000000 repeated steps") for w in report["warnings"])


def test_gcode_unmatched_owords_are_skipped(tmp_path):
    report, (svg,) = convert(tmp_path, "p.ngc", b"o1 while [1]\no2 endif\nG1 X1 Y1\n")
    assert report["warnings"] == ["2 G-code O-words without a matching block were skipped"]
    assert len(cut_segments(svg)) == 1


def macro_layer(primitive, extra=b""):
    return (b"%FSLAX26Y26*%%MOMM*%%AMM*" + primitive + b"*%%ADD10M*%" + extra + b"D10*X0Y0D03*M02*")


def test_gerber_moire_primitive_draws_its_rings_and_crosshair(tmp_path):
    # Outer diameter 5, rings 0.5 thick with 0.5 gaps, at most 2 rings, crosshair 0.1 x 6.
    report, (svg,) = convert(tmp_path, "m.gbr", macro_layer(b"6,0,0,5,0.5,0.5,2,0.1,6,0"))
    assert report["warnings"] == []
    fills = re.findall(r'<path id="" [^>]*fill="(#[0-9a-f]+)" fill-opacity', svg)
    # two rings (exposed disc, cleared inside) and two exposed bars
    assert fills == ["#e8be38", "#143d22", "#e8be38", "#143d22", "#e8be38", "#e8be38"]
    radii = [numbers(d)[2] for d in path_data(svg)[1:5]]
    assert [r / radii[0] for r in radii] == pytest.approx([1, 4 / 5, 3 / 5, 2 / 5], rel=1e-3)


@pytest.mark.parametrize("rotation, box", [(0, (2, 1)), (90, (1, 2))])
def test_gerber_lower_left_line_primitive_is_a_rotated_rectangle(tmp_path, rotation, box):
    # 22: exposure, width 2, height 1, lower-left corner (0, 0), rotation about the origin.
    _, (svg,) = convert(tmp_path, "r%d.gbr" % rotation, macro_layer(b"22,1,2,1,0,0,%d" % rotation))
    rect = path_data(svg)[1]
    xs, ys = numbers(rect)[0::2], numbers(rect)[1::2]
    width, height = max(xs) - min(xs), max(ys) - min(ys)
    assert width / height == pytest.approx(box[0] / box[1], rel=1e-3)


# A code no int can hold (it once went through an unchecked conversion, giving
# -2147483648) is an unknown primitive.
@pytest.mark.parametrize("primitive, named", [
    (b"7777777777777,1,0,0", "unknown"),
    (b"-7777777777777,1,0,0", "unknown"),
    (b"9,1,2*7777777777777,1,0,0", "unknown, 9"),
])
def test_gerber_primitive_codes_beyond_any_number_are_unknown(tmp_path, primitive, named):
    report, _ = convert(tmp_path, "u.gbr", b"%FSLAX26Y26*%%MOMM*%%AMBAR*" + primitive + b"*%%ADD10BAR*%"
                                          b"D10*X0Y0D03*M02*")
    assert report["warnings"] == [f"Gerber aperture macro primitive(s) {named} are not drawn"]


def test_gerber_primitives_and_macros_not_drawn_are_named(tmp_path):
    report, _ = convert(tmp_path, "u.gbr", b"%FSLAX26Y26*%%MOMM*%%AMM*9,1,2*%%ADD10M*%%ADD11NOPE*%"
                                          b"%ADD12R,1X1*%D12*X0Y0D03*M02*")
    assert report["warnings"] == ["Gerber aperture macro primitive(s) 9 are not drawn",
                                  "Gerber apertures name undefined aperture macro(s) 'NOPE'; they are not drawn"]


# HP-GL curves, wedges and line types

def test_hpgl_bezier_is_drawn_through_its_end_point(tmp_path):
    report, (svg,) = convert(tmp_path, "bz.hpgl", b"IN;SP1;PU0,0;PD;BZ100,100,200,-100,300,0;")
    assert report["warnings"] == []
    (d,) = path_data(svg)
    pts = list(zip(numbers(d)[0::2], numbers(d)[1::2]))
    assert len(pts) == 17
    ys = [y for _, y in pts]
    # the curve rises above its chord and then falls below it, ending level with its start
    assert min(ys) < pts[0][1] < max(ys) and pts[-1][1] == pytest.approx(pts[0][1])


@pytest.mark.parametrize("command, filled", [(b"EW200,0,90;", False), (b"WG200,0,90;", True)])
def test_hpgl_wedges(tmp_path, command, filled):
    report, (svg,) = convert(tmp_path, "w.hpgl", b"IN;SP1;PU500,500;" + command)
    assert report["warnings"] == []
    (d, attrs), = paths(svg)
    pts = list(zip(numbers(d)[0::2], numbers(d)[1::2]))
    # a quarter pie: from the centre, along the arc, back to the centre
    assert pts[0] == pts[-1] and len(pts) > 10
    assert ('fill="#000000"' in attrs) == filled


@pytest.mark.parametrize("lt, dashes", [(b"LT2;", 2), (b"LT4,5;", 4), (b"LT;", 0)])
def test_hpgl_line_types_are_dash_arrays(tmp_path, lt, dashes):
    _, (svg,) = convert(tmp_path, "l.hpgl", b"IN;SP1;" + lt + b"PU0,0;PD1000,0;")
    (_, attrs), = paths(svg)
    found = re.search(r'stroke-dasharray="([^"]*)"', attrs)
    assert (len(found.group(1).replace(",", " ").split()) if found else 0) == dashes


# LT0 plots a dot at each point the pen reaches and no line between them; LT alone is solid.
@pytest.mark.parametrize("lt, dots", [(b"LT0;", True), (b"LT;", False), (b"LT0;LT;", False)])
def test_hpgl_line_type_0_is_dots_at_the_points(tmp_path, lt, dots):
    _, (svg,) = convert(tmp_path, "d.hpgl", b"IN;SP1;" + lt + b"PU0,0;PD4000,0;PD4000,1000;")
    (d, attrs), = paths(svg)
    if dots:
        assert " L " not in d and d.count("M ") == 3 and d.count(" h 0") == 3
        assert 'stroke-linecap="round"' in attrs
    else:
        assert d.count(" L ") == 2 and " h 0" not in d
    assert "stroke-dasharray" not in attrs


def test_hpgl_commands_not_drawn_are_named(tmp_path):
    report, _ = convert(tmp_path, "s.hpgl", b"IN;DF;IP0,0,100,100;SC0,10,0,10;SP1;PU0,0;PD10,10;FT3;")
    assert report["warnings"] == ["HP-GL command(s) FT are not drawn and were skipped"]


def test_hpgl_labels_take_their_size_and_direction(tmp_path):
    # SI gives the cap height in centimetres (1 cm is 400 plotter units), DI the direction;
    # without parameters both return to the default (12 points, along +X).
    plot = (b"IN;SP1;PU0,0;PD4000,0;PU;SI0.5,1;PA1000,1000;LBBig\x03;DI0,1;PA2000,1000;LBUp\x03;"
            b"SI;DI;PA3000,1000;LBPlain\x03;")
    report, (svg,) = convert(tmp_path, "labels.hpgl", plot)
    assert report["warnings"] == []
    (line,) = path_data(svg)
    x1, _, x2, _ = numbers(line)
    scale = (x2 - x1) / 4000  # page points per plotter unit
    found = re.findall(r'<text [^>]*?transform="matrix\(([^)]*)\)"[^>]*>\s*<tspan [^>]*font-size="([^"]*)"[^>]*>'
                       r'([^<]*)<', svg)
    by_text = {t: ([float(v) for v in m.split()], float(size)) for m, size, t in found}
    # cap height 400 units, caps being about 0.7 em
    assert by_text["Big"][1] == pytest.approx(400 * scale / 0.7, rel=1e-4)
    assert by_text["Up"][1] == by_text["Big"][1] and by_text["Plain"][1] == 12
    # "Up" runs up the page: +X of the text maps to -y
    assert by_text["Up"][0][:4] == pytest.approx([0, -1, 1, 0])
    assert by_text["Big"][0] == [1, 0, 0, 1, 0, 0] and by_text["Plain"][0] == [1, 0, 0, 1, 0, 0]


@pytest.mark.parametrize("data, twin", [
    # No unit line and a tool table of drills under 0.3: inches, Excellon's default.
    (b"%\nT1C0.028\nX002250Y002300\nX010000Y002300\nM30\n", b"M48\nINCH\nT1C0.028\n%\nT1\nX0.225Y0.23\nX1.0Y0.23\nM30\n"),
    # A tool defined before the unit line is taken in the units that line names.
    (b"M48\nT1C.864\n%\nM71\nT1\nX40500Y6270\nX0Y0\nM30\n", b"M48\nMETRIC\nT1C0.864\n%\nT1\nX40.5Y6.27\nX0Y0\nM30\n"),
    # Incremental mode adds each position to the last.
    (b"M48\nMETRIC\nICI,ON\nT1C1.0\n%\nT1\nX10.0Y5.0\nX10.0\nM30\n", b"M48\nMETRIC\nT1C1.0\n%\nT1\nX10.0Y5.0\nX20.0\nM30\n"),
    (b"M48\nMETRIC\nT1C1.0\n%\nG91\nT1\nX10.0Y5.0\nY-5.0\nM30\n", b"M48\nMETRIC\nT1C1.0\n%\nT1\nX10.0Y5.0\nX10.0Y0\nM30\n"),
])
def test_excellon_units_without_a_header_and_incremental_positions(tmp_path, data, twin):
    _, (svg,) = convert(tmp_path, "a.drl", data)
    _, (ref,) = convert(tmp_path, "b.drl", twin)
    assert path_data(svg) == path_data(ref)


def slot_ends(d):
    """The two end centres of a slot outline (its sides run from p1 + n to p2 + n and back)."""
    v = numbers(d)
    return (round((v[0] + v[11]) / 2, 1), round((v[1] + v[12]) / 2, 1)), (round((v[2] + v[9]) / 2, 1), round((v[3] + v[10]) / 2, 1))


def route_strokes(svg):
    """(centre line, stroke width) of each routed cut."""
    return [(m.group(1), float(m.group(2))) for m in re.finditer(
        r'<path id="" d="([^"]*)"[^>]*stroke-width="([\d.]+)"[^>]*data-semantic-role="pcb:route"', svg)]


def test_excellon_routed_and_g85_slots(tmp_path):
    # Route mode: G00 travels, M15 puts the tool down, each G01 move cuts, M16 lifts it: the cut
    # is one stroke of the tool's width along the moves, round at its ends and joint.
    routed = (b"M48\nMETRIC,TZ\nT1C1.0\n%\nT1\nG00X10000Y10000\nM15\nG01X20000\nY20000\nM16\n"
              b"G00X0Y0\nG05\nX0Y20000\nM30\n")
    _, (svg,) = convert(tmp_path, "r.drl", routed)
    ((line, width),) = route_strokes(svg)
    v = numbers(line)
    assert line.count(" L ") == 2 and " M " not in line
    assert v[1] == v[3] and v[2] > v[0]  # along x
    assert v[4] == v[2] and v[5] < v[3]  # then up the page
    assert width == pytest.approx((v[2] - v[0]) / 10)  # 1 mm of a 10 mm move
    assert 'stroke-linecap="round"' in svg and 'stroke-linejoin="round"' in svg
    ds = path_data(svg)[1:]
    assert len(ds) == 4 and ds[3].count(" A ") == 2 and " L " not in ds[3]  # the drilled hole after G05
    # A G85 line drills one slot between its two positions.
    _, (g85,) = convert(tmp_path, "s.drl", b"M48\nMETRIC\nT1C1.0\n%\nT1\nX1.0Y2.0G85X3.0Y2.0\nM30\n")
    (bore,) = path_data(g85)[2::2]
    p1, p2 = slot_ends(bore)
    assert p1[1] == p2[1] and p2[0] > p1[0] and " L " in bore


def test_excellon_each_plunge_is_a_route_of_its_own(tmp_path):
    """The V route of the recipe, then a second plunge: two cuts, nothing drawn inside either."""
    data = (b"M48\nMETRIC\nT1C1.0\n%\nG90\nT1\nG00X0.0Y0.0\nM15\nG01X20.0Y10.0\nG01X40.0Y0.0\nM16\n"
            b"G00X0.0Y20.0\nM15\nG01X40.0Y20.0\nM16\nM30\n")
    _, (svg,) = convert(tmp_path, "v.drl", data)
    cuts = route_strokes(svg)
    assert [c[0].count(" L ") for c in cuts] == [2, 1]
    assert len(path_data(svg)) == 1 + 2 * 2  # the board, and each cut over its copper edge


@pytest.mark.parametrize("scaled, plotter", [
    # Type 0: (xmin, ymin) on P1 and (xmax, ymax) on P2, each axis on its own.
    (b"IP0,0,4000,2000;SC0,100,0,100;PU0,0;PD100,0,100,100;PU;SC;PU0,0;PD0,-500;",
     b"PU0,0;PD4000,0,4000,2000;PU;PU0,0;PD0,-500;"),
    # Type 1: one factor, the smaller, and the user window centred in the spare room...
    (b"IP0,0,4000,2000;SC0,100,0,100,1;PU0,0;PD100,100;PU;SC;PU0,0;PD4000,0;",
     b"PU1000,0;PD3000,2000;PU;PU0,0;PD4000,0;"),
    # ... or placed by its left and bottom percentages.
    (b"IP0,0,4000,2000;SC0,100,0,100,1,0,0;PU0,0;PD100,100;PU;SC;PU0,0;PD4000,0;",
     b"PU0,0;PD2000,2000;PU;PU0,0;PD4000,0;"),
    # Type 2: (xmin, ymin) on P1 and the factors as given; IP with one point moves P1 alone.
    (b"IP500,500;SC0,10,0,20,2;PU1,1;PD2,1,2,3;PU;SC;PU0,0;PD0,10;",
     b"PU510,520;PD520,520,520,560;PU;PU0,0;PD0,10;"),
    # Relative moves and relative rectangles are scaled without the offset.
    (b"IP0,0,1000,1000;SC0,10,0,10;PU1,1;PD;PR5,0,0,5;PU;ER2,2;SC;PU0,0;PD0,-50;",
     b"PU100,100;PD;PR500,0,0,500;PU;ER200,200;PU0,0;PD0,-50;"),
    # An IP after SC maps the same user units onto the new points; IN ends the scaling.
    (b"SC0,10,0,10;IP0,0,100,100;PU0,0;PD10,10;IN;PU0,0;PD0,-30;",
     b"PU0,0;PD100,100;PU0,0;PD0,-30;"),
])
def test_hpgl_scaling_points_and_user_units(tmp_path, scaled, plotter):
    report, (svg,) = convert(tmp_path, "a.hpgl", b"IN;SP1;" + scaled)
    _, (ref,) = convert(tmp_path, "b.hpgl", b"IN;SP1;" + plotter)
    assert report["warnings"] == []
    assert path_data(svg) == path_data(ref)


def test_hpgl_circles_and_arcs_in_anisotropic_user_units_are_ellipses(tmp_path):
    # 200 user units span 4000 plotter units across and 2000 up: the circle is twice as wide
    # as it is high, and a quarter arc of radius 100 ends 2000 across and 1000 up from its start.
    report, (svg,) = convert(tmp_path, "c.hpgl", b"IN;SP1;IP0,0,4000,2000;SC-100,100,-100,100;PU0,0;CI100;")
    assert size(report) == (1200, pytest.approx(1200 * 2400 / 4400, abs=0.01))
    _, (arc,) = convert(tmp_path, "d.hpgl", b"IN;SP1;IP0,0,4000,2000;SC-100,100,-100,100;PU0,-100;PD;AA0,0,90;PU;")
    v = numbers(path_data(arc)[0])
    (x0, y0), (x1, y1) = v[:2], v[-2:]
    assert (x1 - x0) == pytest.approx(2 * (y0 - y1), rel=1e-3)


def hpgl_page(tmp_path, plot, name="p.hpgl"):
    report, (svg,) = convert(tmp_path, name, plot)
    return report, svg


# RO turns the plot counter-clockwise: the 4000 x 1000 plot's first stroke, along +x
# unturned, runs up the page at 90, left at 180 and down at 270, on a tall page at 90
# and 270. RO after the plot started drawing leaves it as it is.
@pytest.mark.parametrize("turn, page, direction", [
    (b"", (1200, 400), (1, 0)),
    (b"RO90;", (400, 1200), (0, -1)),
    (b"RO180;", (1200, 400), (-1, 0)),
    (b"RO270;", (400, 1200), (0, 1)),
    (b"RO45;", (1200, 400), (1, 0)),
])
def test_hpgl_rotation(tmp_path, turn, page, direction):
    report, svg = hpgl_page(tmp_path, b"IN;" + turn + b"SP1;PU0,0;PD4000,0,4000,1000;")
    assert report["warnings"] == []
    assert size(report) == page
    x0, y0, x1, y1 = numbers(path_data(svg)[0])[:4]
    assert (round((x1 - x0) / abs(x1 - x0 or y1 - y0)), round((y1 - y0) / abs(y1 - y0 or x1 - x0))) == direction


def test_hpgl_rotation_is_the_plots_from_its_start(tmp_path):
    _, late = hpgl_page(tmp_path, b"IN;SP1;PU0,0;PD4000,0;RO90;PD4000,1000;IN;")
    _, plain = hpgl_page(tmp_path, b"IN;SP1;PU0,0;PD4000,0;PD4000,1000;", "q.hpgl")
    assert path_data(late) == path_data(plain)


# IW clips what follows to its window: a diagonal to the half inside, a circle crossing
# the edge to its arc inside, a fill to its part inside; IW alone clips no more.
@pytest.mark.parametrize("plot, drawn", [
    (b"IN;IW0,0,2000,2000;SP1;PU0,0;PD4000,4000;", [[(0, 0), (2000, 2000)]]),
    (b"IN;SP1;PU0,0;PD4000,4000;IW0,0,2000,2000;PU0,0;PD0,4000;",
     [[(0, 0), (4000, 4000)], [(0, 0), (0, 2000)]]),
    (b"IN;IW0,0,2000,2000;SP1;PU0,0;PD4000,4000;IW;PU0,0;PD0,4000;",
     [[(0, 0), (2000, 2000)], [(0, 0), (0, 4000)]]),
    (b"IN;IW0,0,5000,5000;SP1;PU0,0;PD4000,0;PU8000,0;PD9000,0;", [[(0, 0), (4000, 0)]]),
])
def test_hpgl_input_window_clips(tmp_path, plot, drawn):
    report, svg = hpgl_page(tmp_path, plot)
    assert "IW" not in " ".join(report["warnings"])
    paths_drawn = [numbers(d) for d in path_data(svg)]
    # back to plotter units: the page fits the drawn box with a 5 % margin
    xs = [v for p in drawn for v in (a for a, _ in p)]
    ys = [v for p in drawn for _, v in p]
    w, h = max(max(xs) - min(xs), 1), max(max(ys) - min(ys), 1)
    m = max(max(w, h) * 0.05, 10)
    s = 1200 / max(w + 2 * m, h + 2 * m)
    expected = [[round((x - min(xs) + m) * s, 2) if i % 2 == 0 else round((max(ys) - x + m) * s, 2)
                 for pt in p for i, x in enumerate(pt)] for p in drawn]
    assert [[round(v, 2) for v in p] for p in paths_drawn] == expected


def test_hpgl_window_clips_circles_fills_and_wedges(tmp_path):
    _, svg = hpgl_page(tmp_path, b"IN;IW0,0,1000,1000;SP1;PU1000,500;CI500;PU0,0;RA4000,4000;PU500,500;WG2000,0,90;")
    ds = path_data(svg)
    assert len(ds) == 3 and " A " not in ds[0]  # the circle became its clipped outline
    for d in ds:
        v = numbers(d)
        assert max(v[0::2]) - min(v[0::2]) <= 1200 and max(v[1::2]) - min(v[1::2]) <= 1200


# UL defines the pattern LT uses: equal dashes and gaps instead of pattern 1's dots; UL
# alone restores the built-in patterns.
@pytest.mark.parametrize("plot, ratio", [
    (b"IN;SP1;UL1,50,50;LT1,4;PU0,0;PD4000,0;", 1.0),
    (b"IN;SP1;UL2,25,75;LT2,4;PU0,0;PD4000,0;", 1 / 3),
    (b"IN;SP1;UL1,50,50;UL;LT1,4;PU0,0;PD4000,0;", 0.01 / 48.19893),
    (b"IN;SP1;UL-1,3,1;LT1,4;PU0,0;PD4000,0;", 3.0),
])
def test_hpgl_user_line_types(tmp_path, plot, ratio):
    report, svg = hpgl_page(tmp_path, plot)
    assert "UL" not in " ".join(report["warnings"])
    on, off = [float(v) for v in re.search(r'stroke-dasharray="([^"]*)"', svg).group(1).split()[:2]]
    assert on / off == pytest.approx(ratio, rel=1e-3)


def test_hpgl_new_pen_ends_the_line_in_its_own_pen(tmp_path):
    _, svg = hpgl_page(tmp_path, b"IN;SP1;PU0,0;PD4000,0;SP2;PD4000,1000;")
    assert groups(svg) == [("pen-1", "hpgl:pen:1"), ("pen-2", "hpgl:pen:2")]
    first, second = path_data(svg)
    assert numbers(first)[2:] == numbers(second)[:2]  # the new pen goes on from the same point


# An arc whose ends coincide: in single-quadrant mode (G74) it has zero length and is drawn
# as a dot of the aperture, as a zero-length draw is; in multi-quadrant mode (G75) it is a
# whole circle.
@pytest.mark.parametrize("mode, arc, dot", [
    (b"G74*", b"G02*X5000000Y5000000I3000000J0D01*", True),
    (b"G74*", b"G03*X5000000Y5000000I0J3000000D01*", True),
    (b"G75*", b"G02*X5000000Y5000000I3000000J0D01*", False),
    (b"G74*", b"G01*X5000000Y5000000D01*", True),
])
def test_gerber_arc_with_coincident_ends(tmp_path, mode, arc, dot):
    body = gerber(b"%ADD10C,1*%\nD10*\nX5000000Y5000000D02*\n" + mode + b"\n" + arc)
    _, (svg,) = convert(tmp_path, "z.gbr", body)
    (d, attrs), = [(d, a) for d, a in paths(svg) if 'stroke="#e8be38"' in a]
    if dot:
        x0, y0, x1, y1 = numbers(d)
        assert (x0, y0) == (x1, y1) and " A " not in d
        assert 'stroke-linecap="round"' in attrs
    else:
        assert d.count(" A ") == 2


# A program that defines subroutines and never calls them runs nothing: its blank page says so.
@pytest.mark.parametrize("program, notice", [
    (b"o<x> sub\nG1 X10 Y10 F100\no<x> endsub\nM2\n",
     "G-code defines 1 subroutine and calls none, so no tool movements run; using default canvas bounds"),
    (b"o100 sub\nG1 X1\no100 endsub\no200 sub\nG1 Y1\no200 endsub\nM2\n",
     "G-code defines 2 subroutines and calls none, so no tool movements run; using default canvas bounds"),
    # a call inside a body runs only when that body does: the program itself still calls none
    (b"o<x> sub\nG1 X10 Y10 F100\no<y> call\no<x> endsub\nM2\n",
     "G-code defines 1 subroutine and calls none, so no tool movements run; using default canvas bounds"),
    (b"o<y> sub\nG1 X1\no<y> endsub\no<x> sub\nG1 X10 Y10\no<y> call\no<x> endsub\nM2\n",
     "G-code defines 2 subroutines and calls none, so no tool movements run; using default canvas bounds"),
    # called, or only a Z move: the notice of a program without planar moves
    (b"o<x> sub\nG1 Z-1\no<x> endsub\no<x> call\nM2\n",
     "G-code contains no planar XY tool movements; using default canvas bounds"),
    (b"G1 Z-1\nM2\n", "G-code contains no planar XY tool movements; using default canvas bounds"),
])
def test_gcode_blank_program_notice_says_what_the_file_holds(tmp_path, program, notice):
    report, (svg,) = convert(tmp_path, "s.ngc", program)
    assert report["warnings"] == [notice]
    assert size(report) == (1200, 1200) and "rapid-traverse" not in svg


PAPER_CUT = "HP-GL plot reaches past its plot size (PS) and is cut to the paper"
PAPER_GROWN = "HP-GL plot reaches past its plot size (PS); the page fits the whole plot"


# PS gives the paper, its longer side along X. Under RO 90 or 270 the plot's frame turns on
# the paper as a plotter's does, its scaling points at the turned paper's corners, and what
# the plot draws past the paper is cut off. An unturned plot (RO 0, 180 or none) is drawn
# whole: the paper is the page while the drawing stays on it, the drawing's own box when it
# reaches past, unless IW alone opened the window to the paper. Strokes as plotter points on
# the unturned paper (or on the drawing's own box).
@pytest.mark.parametrize("plot, box, drawn, notice", [
    (b"IN;PS4000,2000;SP1;PU0,0;PD6000,3000;", (0, 0, 6000, 3000), [[(0, 0), (6000, 3000)]], PAPER_GROWN),
    (b"IN;PS2000,4000;SP1;PU0,0;PD6000,3000;", (0, 0, 6000, 3000), [[(0, 0), (6000, 3000)]], PAPER_GROWN),
    (b"IN;PS4000,2000;SP1;PU1000,500;PD2000,1000;", (0, 0, 4000, 2000), [[(1000, 500), (2000, 1000)]], None),
    (b"IN;PS4000,2000;SP1;PU-1000,500;PD5000,3000;", (-1000, 500, 5000, 3000), [[(-1000, 500), (5000, 3000)]],
     PAPER_GROWN),
    (b"IN;PS4000,2000;IW;SP1;PU0,0;PD6000,3000;", (0, 0, 4000, 2000), [[(0, 0), (4000, 2000)]], None),
    (b"IN;PS4000,2000;RO180;SP1;PU0,0;PD6000,3000;", (-6000, -3000, 0, 0), [[(0, 0), (-6000, -3000)]], PAPER_GROWN),
    (b"IN;PS4000,2000;RO90;SP1;PU0,0;PD6000,3000;", (0, 0, 4000, 2000), [[(4000, 0), (3000, 2000)]], PAPER_CUT),
    (b"IN;PS4000,2000;RO270;SP1;PU0,0;PD1000,3000;", (0, 0, 4000, 2000), [[(0, 2000), (3000, 1000)]], None),
    (b"IN;PS4000,2000;SC0,100,0,100;SP1;PU0,0;PD100,100;", (0, 0, 4000, 2000), [[(0, 0), (4000, 2000)]], None),
    (b"IN;PS4000,2000;RO90;SC0,100,0,100;SP1;PU0,0;PD100,50;", (0, 0, 4000, 2000),
     [[(4000, 0), (2000, 2000)]], None),
    (b"IN;PS4000,2000;PS;SP1;PU0,0;PD6000,3000;", (0, 0, 6000, 3000), [[(0, 0), (6000, 3000)]], None),
])
def test_hpgl_plot_size_is_the_paper(tmp_path, plot, box, drawn, notice):
    report, svg = hpgl_page(tmp_path, plot)
    assert [w for w in report["warnings"] if "PS" in w] == ([notice] if notice else [])
    x0, y0, x1, y1 = box
    w, h = x1 - x0, y1 - y0
    m = max(max(w, h) * 0.05, 10)
    s = 1200 / max(w + 2 * m, h + 2 * m)
    assert size(report) == pytest.approx(((w + 2 * m) * s, (h + 2 * m) * s))
    expected = [[round((v - x0 + m) * s, 2) if i % 2 == 0 else round((y1 - v + m) * s, 2)
                 for pt in p for i, v in enumerate(pt)] for p in drawn]
    assert [[round(v, 2) for v in numbers(d)] for d in path_data(svg)] == expected


# A turned plot drawn past its paper, as real plots are, pages as its unturned twin does:
# the twin's page proportions, the frame's long sides cut away at the paper's top and bottom.
def test_hpgl_turned_plot_past_its_paper_pages_as_its_twin(tmp_path):
    frame = b"PU-5720,-3850;PD-5720,3850,5720,3850,5720,-3850,-5720,-3850;"
    plain, _ = hpgl_page(tmp_path, b"IN;PS11440,7700;IP0,0,11440,7700;SC-5720,5720,-3850,3850;SP1;" + frame)
    turned, svg = hpgl_page(tmp_path, b"IN;PS11440,7700;RO90;IP0,0,7700,11440;SC-3850,3850,-5720,5720;SP1;" + frame,
                            "t.hpgl")
    assert size(turned) == size(plain)
    assert turned["warnings"] == [PAPER_CUT]
    # what is left of the frame: its two short sides, now upright, the long ones cut off
    sides = [numbers(d) for d in path_data(svg)]
    assert len(sides) == 2 and all(round(p[0], 2) == round(p[2], 2) for p in sides)


THERMAL = b"%FSLAX34Y34*%\n%MOIN*%\n%AMTHERMAL*\n7,0,0,0.5,0.4,0.1,{rot}*%\n%ADD10THERMAL*%\n"


def point_in_polygon(x, y, pts):
    inside = False
    for (x0, y0), (x1, y1) in zip(pts, pts[1:] + pts[:1]):
        if (y0 > y) != (y1 > y) and x < x0 + (y - y0) * (x1 - x0) / (y1 - y0):
            inside = not inside
    return inside


def thermal_pieces(svg):
    """The copper pieces of the flash as point lists, in page points."""
    pieces = []
    for d, attrs in paths(svg):
        if 'fill="#e8be38"' in attrs:
            v = numbers(d)
            pieces.append(list(zip(v[0::2], v[1::2])))
    return pieces


# A thermal (macro code 7) is the ring between its diameters less two gap bars through its
# centre, turned by its rotation, all copper: nothing of it clears what lies under it.
@pytest.mark.parametrize("rotation", [0, 30, 45, 90])
def test_gerber_thermal_is_a_ring_with_four_gaps(tmp_path, rotation):
    body = THERMAL.replace(b"{rot}", str(rotation).encode()) + b"D10*\nX0Y0D03*\nM02*\n"
    report, (svg,) = convert(tmp_path, "t%d.gbr" % rotation, body)
    assert report["warnings"] == []
    assert not [a for _, a in paths(svg) if 'fill="#143d22"' in a and "pcb:substrate" not in a]
    pieces = thermal_pieces(svg)
    assert len(pieces) == 4
    xs = [x for piece in pieces for x, _ in piece]
    ys = [y for piece in pieces for _, y in piece]
    cx, cy = (min(xs) + max(xs)) / 2, (min(ys) + max(ys)) / 2
    ring = (max(xs) - min(xs)) / 2 * (0.45 / 0.5)  # the middle of the ring: radius 0.225 of 0.25
    import math
    for degrees in range(0, 360, 15):
        a = math.radians(degrees - rotation)  # the angle from the turned gap bars
        gap = min(abs(math.sin(a)), abs(math.cos(a))) * 0.225 < 0.05
        # page Y runs down: the file's angle turns the other way on the page
        x, y = cx + ring * math.cos(math.radians(degrees)), cy - ring * math.sin(math.radians(degrees))
        assert any(point_in_polygon(x, y, p) for p in pieces) == (not gap), degrees
    # the inside of the ring is not copper
    assert not any(point_in_polygon(cx, cy, p) for p in pieces)


def test_gerber_thermal_over_a_region_keeps_the_region_copper(tmp_path):
    region = b"G36*\nX-5000Y-5000D02*\nX5000Y-5000D01*\nX5000Y5000D01*\nX-5000Y5000D01*\nX-5000Y-5000D01*\nG37*\n"
    body = THERMAL.replace(b"{rot}", b"0") + region + b"D10*\nX0Y0D03*\nM02*\n"
    _, (svg,) = convert(tmp_path, "over.gbr", body)
    drawn = [attrs for _, attrs in paths(svg)]
    # the region and the four pieces are copper; no substrate paint punches the region
    assert sum('fill="#e8be38"' in a for a in drawn) == 5
    assert not [a for a in drawn if 'fill="#143d22"' in a and "pcb:substrate" not in a]
