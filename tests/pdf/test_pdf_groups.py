"""PDF Form XObjects, transparency groups, knockout groups, ExtGState entries, soft masks
and optional content end to end: documents built with tests/pdf_builder.py, pages read back
as SVG."""

import json
import xml.etree.ElementTree as ET

import pytest

from lanternquill import _native
from pdf_builder import PdfBuilder

SVG = "{http://www.w3.org/2000/svg}"


def form(pdf, content, extra="", number=None):
    """A Form XObject stream; `number` fills a reserved object."""
    data = content if isinstance(content, bytes) else content.encode()
    body = b"<< /Length %d /Type /XObject /Subtype /Form %s >>\nstream\n" % (len(data), extra.encode()) + data + \
        b"\nendstream"
    if number is None:
        return pdf.add(body)
    pdf.set(number, body)
    return number


def run(tmp_path, pdf, content, resources="", name="doc.pdf"):
    pdf.page(content, media_box=(0, 0, 200, 100), resources=resources)
    source = tmp_path / name
    source.write_bytes(pdf.build())
    out = tmp_path / ("out-" + name)
    out.mkdir()
    report = json.loads(_native._convert_json(str(source), str(out)))
    return (out / "page-0001.svg").read_text(), report["pages"][0]["warnings"]


def run_error(tmp_path, pdf, content, resources=""):
    pdf.page(content, media_box=(0, 0, 200, 100), resources=resources)
    source = tmp_path / "doc.pdf"
    source.write_bytes(pdf.build())
    out = tmp_path / "out"
    out.mkdir()
    with pytest.raises(ValueError) as info:
        _native._convert_json(str(source), str(out))
    return str(info.value)


def lines(svg, prefix):
    return [line.strip() for line in svg.splitlines() if line.strip().startswith(prefix)]


def paths(element):
    return [p for p in element.iter(SVG + "path") if (p.get("id") or "").startswith("pdf-path-")]


def body(svg):
    """The page's drawn content (everything outside defs)."""
    root = ET.fromstring(svg)
    for defs in root.findall(SVG + "defs"):
        root.remove(defs)
    return root


def xobjects(**names):
    return "<< /XObject << " + " ".join(f"/{k} {v} 0 R" for k, v in names.items()) + " >> >>"


def masked_by(svg):
    """path id -> the mask id of the nearest element around it that names one."""
    found = {}

    def walk(element, mask):
        for child in element:
            m = child.get("mask")
            inner = m[5:-1] if m else mask
            if child.tag == SVG + "path" and (child.get("id") or "").startswith("pdf-path-"):
                found[child.get("id")] = inner
            walk(child, inner)

    walk(body(svg), None)
    return found


# -- Form XObjects -------------------------------------------------------------------------

def test_form_matrices_compose_with_the_ctm_and_nested_forms(tmp_path):
    pdf = PdfBuilder()
    inner = form(pdf, "0 0 1 1 re S", "/Matrix [1 0 0 1 3 0]")
    outer = form(pdf, "0 0 10 10 re f /B Do", f"/Matrix [2 0 0 2 10 10] /Resources {xobjects(B=inner)}")
    svg, warnings = run(tmp_path, pdf, b"1 0 0 1 5 5 cm /A Do 0 0 4 4 re f", xobjects(A=outer))
    assert warnings == []
    assert lines(svg, "<path id=") == [
        '<path id="pdf-path-1-1" d="M 0 0 L 10 0 L 10 10 L 0 10 Z" fill-rule="nonzero" '
        'transform="matrix(2 0 0 -2 15 85)" fill="#000000" fill-opacity="1" stroke="none" '
        'data-content-kind="vector" data-source-id="page:1:operator-path"/>',
        '<path id="pdf-path-1-2" d="M 0 0 L 1 0 L 1 1 L 0 1 Z" fill-rule="nonzero" '
        'transform="matrix(2 0 0 -2 21 85)" fill="none" stroke="#000000" stroke-opacity="1" stroke-width="1" '
        'stroke-linecap="butt" stroke-linejoin="miter" stroke-miterlimit="10" data-content-kind="vector" '
        'data-source-id="page:1:operator-path"/>',
        # the form's matrix ends with the form
        '<path id="pdf-path-1-3" d="M 0 0 L 4 0 L 4 4 L 0 4 Z" fill-rule="nonzero" '
        'transform="matrix(1 0 0 -1 5 95)" fill="#000000" fill-opacity="1" stroke="none" '
        'data-content-kind="vector" data-source-id="page:1:operator-path"/>',
    ]
    # No /Group: no group node; no BBox either, so no clip.
    assert "pdf-group-" not in svg and "<clipPath" not in svg


def test_a_form_without_a_group_paints_only_inside_its_bbox(tmp_path):
    """A form's BBox clips what it draws (in the form's space, under the clip in force), also
    without a /Group: an `sh` in a small form stays in it instead of covering the page, a
    nested form clips inside its parent's clip, and what follows the form is unclipped."""
    pdf = PdfBuilder()
    shading = "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 0 8] /Function << /FunctionType 2 " \
              "/Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >>"
    inner = form(pdf, "/Sh sh", f"/BBox [0 0 20 8] /Resources << /Shading << /Sh {shading} >> >>")
    outer = form(pdf, "0 0 100 100 re f /B Do", f"/BBox [0 0 10 10] /Matrix [2 0 0 2 10 10] "
                                                f"/Resources {xobjects(B=inner)}")
    svg, warnings = run(tmp_path, pdf, b"/A Do 0 0 4 4 re f", xobjects(A=outer))
    assert warnings == []
    root = ET.fromstring(svg)
    clips = {c.get("id"): c.find(SVG + "path") for c in root.iter(SVG + "clipPath")}
    parent = {child: e for e in root.iter() for child in e}

    def clip_chain(element):  # the clips around an element, outermost first
        chain = []
        while element in parent:
            element = parent[element]
            if element.get("clip-path"):
                chain.insert(0, clips[element.get("clip-path")[5:-1]])
        return [(c.get("d"), c.get("transform")) for c in chain]

    drawn = {e.get("id"): e for e in root.iter() if (e.get("id") or "").startswith(("pdf-path-", "pdf-shading-"))}
    outer_box = ("M 0 0 H 10 V 10 H 0 Z", "matrix(2 0 0 -2 10 90)")
    assert clip_chain(drawn["pdf-path-1-1"]) == [outer_box]
    assert clip_chain(drawn["pdf-shading-1-2"]) == [outer_box, ("M 0 0 H 20 V 8 H 0 Z", "matrix(2 0 0 -2 10 90)")]
    assert clip_chain(drawn["pdf-path-1-3"]) == []


def test_form_resources_shadow_the_page_and_are_dropped_after_it(tmp_path):
    pdf = PdfBuilder()
    f = form(pdf, "/G gs 0 0 1 1 re S /Missing Do", "/Resources << /ExtGState << /G << /LW 7 >> >> >>")
    svg, warnings = run(tmp_path, pdf, b"q /X Do Q /G gs 0 0 2 2 re S",
                        f"<< /XObject << /X {f} 0 R >> /ExtGState << /G << /LW 3 >> >> >>")
    assert [p.get("stroke-width") for p in paths(body(svg))] == ["7", "3"]
    assert warnings == ["PDF XObject Missing was not found"]


def test_the_same_form_twice_in_a_row_draws_twice(tmp_path):
    pdf = PdfBuilder()
    f = form(pdf, "0 0 1 1 re f")
    svg, _ = run(tmp_path, pdf, b"/X Do /X Do", xobjects(X=f))
    assert [p.get("id") for p in paths(body(svg))] == ["pdf-path-1-1", "pdf-path-1-2"]


def test_forms_that_draw_each_other_several_times_fan_out(tmp_path):
    # Four levels of four uses each: 256 leaves, each its own node.
    pdf = PdfBuilder()
    numbers = [pdf.reserve() for _ in range(5)]
    for level, number in enumerate(numbers):
        if level == 4:
            form(pdf, "0 0 1 1 re f", number=number)
        else:
            form(pdf, "/N Do " * 4, f"/Resources {xobjects(N=numbers[level + 1])}", number=number)
    svg, _ = run(tmp_path, pdf, b"/N Do", xobjects(N=numbers[0]))
    ids = [p.get("id") for p in paths(body(svg))]
    assert len(ids) == 256 and len(set(ids)) == 256


@pytest.mark.parametrize("leaf", ["", "0 0 1 1 re f"])
def test_a_form_fan_out_of_two_to_the_thirty_ends_at_the_form_budget(tmp_path, leaf):
    """Forms X0..X29, each drawing the next twice: 2^30 leaves. The page ends at the bound
    on Form XObjects drawn per page (before, it ran 20 million operations or 200000 nodes
    first, tens of seconds)."""
    pdf = PdfBuilder()
    numbers = [pdf.reserve() for _ in range(31)]
    for level, number in enumerate(numbers):
        if level == 30:
            form(pdf, leaf, number=number)
        else:
            form(pdf, "/X Do /X Do", f"/Resources {xobjects(X=numbers[level + 1])}", number=number)
    message = run_error(tmp_path, pdf, b"/X Do", xobjects(X=numbers[0]))
    assert message == "safety limit exceeded: PDF page exceeds the limit of 100000 Form XObject invocations"


@pytest.mark.parametrize("cycle", ["self", "pair"])
def test_a_cyclic_form_is_refused(tmp_path, cycle):
    pdf = PdfBuilder()
    a, b = pdf.reserve(), pdf.reserve()
    if cycle == "self":
        form(pdf, "/A Do", f"/Resources {xobjects(A=a)}", number=a)
        form(pdf, "", number=b)
    else:
        form(pdf, "0 0 1 1 re f /B Do", f"/Resources {xobjects(B=b)}", number=a)
        form(pdf, "/A Do", f"/Resources {xobjects(A=a)}", number=b)
    message = run_error(tmp_path, pdf, b"/A Do", xobjects(A=a))
    assert message == f"invalid input: cyclic PDF Form XObject at {a} 0"


@pytest.mark.parametrize("chain, error", [(32, None), (33, "PDF Form XObject recursion exceeds 32")])
def test_form_nesting_depth(tmp_path, chain, error):
    pdf = PdfBuilder()
    numbers = [pdf.reserve() for _ in range(chain)]
    for i, number in enumerate(numbers):
        if i + 1 < chain:
            form(pdf, "/N Do", f"/Resources {xobjects(N=numbers[i + 1])}", number=number)
        else:
            form(pdf, "0 0 1 1 re f", number=number)
    if error is None:
        svg, _ = run(tmp_path, pdf, b"/N Do", xobjects(N=numbers[0]))
        assert len(paths(body(svg))) == 1
    else:
        assert run_error(tmp_path, pdf, b"/N Do", xobjects(N=numbers[0])) == "safety limit exceeded: " + error


def test_xobject_warnings(tmp_path):
    pdf = PdfBuilder()
    ps = pdf.stream(b"%!PS", "/Type /XObject /Subtype /PS")
    svg, warnings = run(tmp_path, pdf, b"/P Do /Nope Do", xobjects(P=ps))
    assert warnings[:2] == ["PDF XObject subtype PS is not supported", "PDF XObject Nope was not found"]


# -- transparency groups -------------------------------------------------------------------

def test_transparency_group_node_clip_and_state_at_the_do(tmp_path):
    pdf = PdfBuilder()
    f = form(pdf, "0 0 10 10 re f", "/BBox [0 0 100 100] /Matrix [2 0 0 2 10 10] /Group << /S /Transparency /I true >>")
    svg, warnings = run(tmp_path, pdf, b"/G gs /X Do 0 0 1 1 re f",
                        f"<< /XObject << /X {f} 0 R >> /ExtGState << /G << /ca 0.5 /BM /Multiply >> >> >>")
    assert warnings == []
    assert lines(svg, "<clipPath") == [
        '<clipPath id="pdf-clip-1-1" clipPathUnits="userSpaceOnUse"><path d="M 0 0 H 100 V 100 H 0 Z" '
        'transform="matrix(2 0 0 -2 10 90)" clip-rule="nonzero"/></clipPath>']
    assert lines(svg, '<g id="pdf-group-') == [
        '<g id="pdf-group-1-2" transform="matrix(1 0 0 1 0 0)" opacity="0.5" '
        'data-content-kind="transparency-group" data-source-id="page:1:xobject:X">']
    root = body(svg)
    (clipped,) = [g for g in root.iter(SVG + "g") if g.get("clip-path") == "url(#pdf-clip-1-1)"]
    (blend,) = list(clipped)
    assert "mix-blend-mode:multiply" in blend.get("style") and "isolation:isolate" in blend.get("style")
    # The members draw with alpha 1; the state at the Do is back after the group.
    inside, after = paths(root)
    assert inside.get("fill-opacity") == "1" and after.get("fill-opacity") == "0.5"
    assert after.get("id") == "pdf-path-1-3"


def rects(pdf, opacity="0.5", extra_member=""):
    content = (f"1 0 0 rg 0 0 20 20 re f 0 1 0 rg 10 0 20 20 re f {extra_member} 0 0 1 rg 20 0 20 20 re f")
    gs = pdf.add(f"<< /ca {opacity} >>")
    return gs, content


def test_knockout_group_masks_each_member_by_the_later_ones(tmp_path):
    pdf = PdfBuilder()
    gs, content = rects(pdf)
    f = form(pdf, "/H gs " + content,
             f"/BBox [0 0 200 100] /Group << /S /Transparency /K true >> /Resources << /ExtGState << /H {gs} 0 R >> >>")
    svg, warnings = run(tmp_path, pdf, b"/X Do", xobjects(X=f))
    assert warnings == []
    root = ET.fromstring(svg)
    masks = {m.get("id"): [p.get("id") for p in m.iter(SVG + "path")] for m in root.iter(SVG + "mask")}
    assert masks == {
        "pdf-knockout-mask-1-1": ["pdf-knockout-backdrop-1-1", "pdf-path-1-2-knockout-shape-1",
                                  "pdf-path-1-3-knockout-shape-1"],
        "pdf-knockout-mask-1-2": ["pdf-knockout-backdrop-1-2", "pdf-path-1-3-knockout-shape-2"],
    }
    assert masked_by(svg) == {"pdf-path-1-1": "pdf-knockout-mask-1-1", "pdf-path-1-2": "pdf-knockout-mask-1-2",
                              "pdf-path-1-3": None}
    (shape,) = [p for p in root.iter(SVG + "path") if p.get("id") == "pdf-path-1-3-knockout-shape-2"]
    assert (shape.get("fill"), shape.get("fill-opacity"), shape.get("data-content-kind")) == \
        ("#000000", "1", "knockout-shape")
    (backdrop,) = [p for p in root.iter(SVG + "path") if p.get("id") == "pdf-knockout-backdrop-1-1"]
    assert (backdrop.get("d"), backdrop.get("fill")) == ("M 0 0 H 200 V 100 H 0 Z", "#FFFFFF")


def test_knockout_ids_stay_unique_with_two_groups_on_a_page(tmp_path):
    # A later member's silhouette stands in several masks, and two groups share member
    # indexes: every id on the page must still be distinct.
    pdf = PdfBuilder()
    gs, content = rects(pdf)
    f = form(pdf, "/H gs " + content,
             f"/BBox [0 0 200 100] /Group << /S /Transparency /K true >> /Resources << /ExtGState << /H {gs} 0 R >> >>")
    svg, warnings = run(tmp_path, pdf, b"/X Do /X Do", xobjects(X=f))
    assert warnings == []
    ids = [e.get("id") for e in ET.fromstring(svg).iter() if e.get("id")]
    assert len([i for i in ids if "knockout-mask" in i]) == 4
    assert len(ids) == len(set(ids))


@pytest.mark.parametrize("opacity, members", [("1", 3), ("0.5", 1)])
def test_knockout_needs_no_masks_for_opaque_members_or_one_member(tmp_path, opacity, members):
    pdf = PdfBuilder()
    gs, content = rects(pdf, opacity)
    if members == 1:
        content = "0 0 20 20 re f"
    f = form(pdf, "/H gs " + content,
             f"/Group << /S /Transparency /K true >> /Resources << /ExtGState << /H {gs} 0 R >> >>")
    svg, warnings = run(tmp_path, pdf, b"/X Do", xobjects(X=f))
    assert "<mask" not in svg and warnings == []
    assert len(paths(body(svg))) == members


def test_knockout_group_with_a_blended_member_warns_and_keeps_its_members(tmp_path):
    pdf = PdfBuilder()
    gs, content = rects(pdf, extra_member="/B gs")
    f = form(pdf, "/H gs " + content,
             f"/Group << /S /Transparency /K true >> /Resources << /ExtGState << /H {gs} 0 R /B << /BM /Screen >> >> >>")
    svg, warnings = run(tmp_path, pdf, b"/X Do", xobjects(X=f))
    assert warnings == ["PDF knockout transparency Form group contains non-path effects that cannot be masked natively"]
    assert "<mask" not in svg and len(paths(body(svg))) == 3


def test_a_knockout_group_too_large_to_emulate_keeps_its_members(tmp_path):
    # 700 members would copy about 245000 silhouettes into their masks.
    pdf = PdfBuilder()
    gs = pdf.add("<< /ca 0.5 >>")
    f = form(pdf, "/H gs " + "0 0 1 1 re f " * 700,
             f"/Group << /S /Transparency /K true >> /Resources << /ExtGState << /H {gs} 0 R >> >>")
    svg, warnings = run(tmp_path, pdf, b"/X Do", xobjects(X=f))
    assert warnings == ["PDF knockout transparency Form group has too many members to emulate; its members are drawn "
                        "without knockout"]
    assert "<mask" not in svg and len(paths(body(svg))) == 700


# -- ExtGState and soft masks --------------------------------------------------------------

def test_ext_gstate_keys_reach_the_painted_node(tmp_path):
    pdf = PdfBuilder()
    gs = pdf.add("<< /LW 3 /LC 1 /LJ 2 /ML 4 /D [[3 2] 1] /ca 0.5 /CA 0.25 /BM /Screen /AIS true >>")
    svg, _ = run(tmp_path, pdf, b"/G gs 0 0 10 10 re B", f"<< /ExtGState << /G {gs} 0 R >> >>")
    assert lines(svg, "<path id=") == [
        '<path id="pdf-path-1-1" d="M 0 0 L 10 0 L 10 10 L 0 10 Z" fill-rule="nonzero" '
        'transform="matrix(1 0 0 -1 0 100)" fill="#000000" fill-opacity="0.5" stroke="#000000" '
        'stroke-opacity="0.25" stroke-width="3" stroke-linecap="round" stroke-linejoin="bevel" '
        'stroke-miterlimit="4" stroke-dasharray="3 2" stroke-dashoffset="1" data-content-kind="vector" '
        'data-source-id="page:1:operator-path"/>']
    (blend,) = [g for g in body(svg).iter(SVG + "g") if "mix-blend-mode" in (g.get("style") or "")]
    assert "mix-blend-mode:screen" in blend.get("style")


def soft_mask_pdf(smask_extra="", group_extra="", group_content="1 g 0 0 50 50 re f"):
    pdf = PdfBuilder()
    g = form(pdf, group_content, "/BBox [0 0 100 100] /Group << /S /Transparency /CS /DeviceGray >> " + group_extra)
    mask = pdf.add(f"<< /Type /ExtGState /SMask << /Type /Mask /G {g} 0 R {smask_extra} >> >>")
    return pdf, f"<< /ExtGState << /M {mask} 0 R /Off << /SMask /None >> >> >>"


@pytest.mark.parametrize("subtype, mask_type", [("/Luminosity", "luminance"), ("/Alpha", "alpha")])
def test_soft_mask_is_rendered_into_a_page_mask(tmp_path, subtype, mask_type):
    pdf, resources = soft_mask_pdf(f"/S {subtype} /BC [1]")
    svg, warnings = run(tmp_path, pdf, b"/M gs 0 0 10 10 re f /Off gs 0 0 5 5 re f", resources)
    assert warnings == []
    root = ET.fromstring(svg)
    (mask,) = root.iter(SVG + "mask")
    assert mask.get("id") == "pdf-mask-1-1" and f"mask-type:{mask_type}" in mask.get("style")
    (group,) = [g for g in mask.iter(SVG + "g") if g.get("id") == "pdf-mask-1-1-group"]
    assert group.get("data-content-kind") == "soft-mask-group"
    drawn = [(p.get("id"), p.get("fill")) for p in mask.iter(SVG + "path")]
    backdrop = [("pdf-mask-1-1-backdrop", "#FFFFFF")] if mask_type == "luminance" else []
    assert drawn == backdrop + [("pdf-path-1-1", "#FFFFFF")]
    # The mask applies until /SMask /None.
    assert masked_by(svg) == {"pdf-path-1-2": "pdf-mask-1-1", "pdf-path-1-3": None}


def test_soft_mask_warnings_are_prefixed_and_an_unusable_transfer_warns(tmp_path):
    pdf, resources = soft_mask_pdf("/TR << /FunctionType 99 >>", group_content="Q 0 0 1 1 re f")
    _, warnings = run(tmp_path, pdf, b"/M gs 0 0 10 10 re f", resources)
    assert warnings == ["PDF soft-mask transfer function /TR is unsupported",
                        "soft mask: PDF Q operator has no matching q"]


@pytest.mark.parametrize("smask, message", [
    ("<< /S /Alpha >>", "invalid input: PDF soft mask dictionary has no /G form"),
    ("5", "PDF error: PDF ExtGState /SMask: expected dictionary, found integer"),
])
def test_soft_mask_refusals(tmp_path, smask, message):
    pdf = PdfBuilder()
    mask = pdf.add(f"<< /SMask {smask} >>")
    pdf.page(b"/M gs 0 0 1 1 re f", media_box=(0, 0, 200, 100), resources=f"<< /ExtGState << /M {mask} 0 R >> >>")
    source = tmp_path / "doc.pdf"
    source.write_bytes(pdf.build())
    (tmp_path / "out").mkdir()
    with pytest.raises((ValueError, RuntimeError)) as info:
        _native._convert_json(str(source), str(tmp_path / "out"))
    assert str(info.value) == message


def test_a_mask_group_that_selects_its_own_mask_is_a_cycle(tmp_path):
    pdf = PdfBuilder()
    g, state = pdf.reserve(), pdf.reserve()
    resources = f"<< /ExtGState << /M {state} 0 R >> >>"
    form(pdf, "/M gs 0 0 1 1 re f", f"/Group << /S /Transparency >> /Resources {resources}", number=g)
    pdf.set(state, f"<< /SMask << /G {g} 0 R >> >>")
    assert run_error(tmp_path, pdf, b"/M gs", resources) == f"invalid input: cyclic PDF Form XObject at {g} 0"


@pytest.mark.parametrize("chain, error", [(8, None), (9, "safety limit exceeded: PDF soft mask nesting exceeds 8")])
def test_soft_masks_nest_only_so_deep(tmp_path, chain, error):
    # Mask i's group selects mask i+1 before it paints.
    pdf = PdfBuilder()
    groups = [pdf.reserve() for _ in range(chain)]
    states = [pdf.reserve() for _ in range(chain)]
    for i in range(chain):
        content = "0 0 1 1 re f" if i + 1 == chain else "/M gs 0 0 1 1 re f"
        res = "" if i + 1 == chain else f"/Resources << /ExtGState << /M {states[i + 1]} 0 R >> >>"
        form(pdf, content, "/Group << /S /Transparency >> " + res, number=groups[i])
        pdf.set(states[i], f"<< /SMask << /G {groups[i]} 0 R >> >>")
    resources = f"<< /ExtGState << /M {states[0]} 0 R >> >>"
    if error is None:
        svg, _ = run(tmp_path, pdf, b"/M gs 0 0 1 1 re f", resources)
        assert len(list(ET.fromstring(svg).iter(SVG + "mask"))) == chain
    else:
        assert run_error(tmp_path, pdf, b"/M gs 0 0 1 1 re f", resources) == error


# -- optional content ----------------------------------------------------------------------

def oc_pdf(config):
    """Two groups, 1 (hidden by `config` when it names it) and 2; returns pdf, a, b."""
    pdf = PdfBuilder()
    a = pdf.add("<< /Type /OCG /Name (A) >>")
    b = pdf.add("<< /Type /OCG /Name (B) >>")
    pdf.catalog_extra = f"/OCProperties << /OCGs [{a} 0 R {b} 0 R] /D {config.format(a=a, b=b)} >> ".encode()
    return pdf, a, b


@pytest.mark.parametrize("config, drawn", [
    ("<< /OFF [{a} 0 R] >>", ["b", "plain"]),
    ("<< /BaseState /OFF /ON [{b} 0 R] >>", ["b", "plain"]),
    ("<< /BaseState /OFF >>", ["plain"]),
    ("<< >>", ["a", "b", "plain"]),
])
def test_groups_hidden_by_the_default_configuration_are_not_drawn(tmp_path, config, drawn):
    pdf, a, b = oc_pdf(config)
    content = (b"/OC /PA BDC 0 0 1 1 re f EMC /OC /PB BDC 0 0 2 2 re f EMC 0 0 3 3 re f")
    svg, warnings = run(tmp_path, pdf, content, f"<< /Properties << /PA {a} 0 R /PB {b} 0 R >> >>")
    sizes = {"M 0 0 L 1 0 L 1 1 L 0 1 Z": "a", "M 0 0 L 2 0 L 2 2 L 0 2 Z": "b", "M 0 0 L 3 0 L 3 3 L 0 3 Z": "plain"}
    assert [sizes[p.get("d")] for p in paths(body(svg))] == drawn
    assert warnings == []


def test_a_form_in_a_hidden_group_draws_nothing(tmp_path):
    pdf, a, b = oc_pdf("<< /OFF [{a} 0 R] >>")
    hidden = form(pdf, "0 0 1 1 re f", f"/OC {a} 0 R")
    shown = form(pdf, "0 0 2 2 re f", f"/OC {b} 0 R")
    svg, _ = run(tmp_path, pdf, b"/H Do /S Do", xobjects(H=hidden, S=shown))
    assert [p.get("d") for p in paths(body(svg))] == ["M 0 0 L 2 0 L 2 2 L 0 2 Z"]


@pytest.mark.parametrize("policy, members, visible", [
    ("/AllOff", "[{a} 0 R]", True),
    ("/AnyOn", "[{a} 0 R]", False),
    ("/AnyOn", "[{a} 0 R {b} 0 R]", True),
    ("/AllOn", "[{a} 0 R {b} 0 R]", False),
    ("/AnyOff", "[{a} 0 R {b} 0 R]", True),
    ("/AnyOff", "{b} 0 R", False),
])
def test_membership_policies(tmp_path, policy, members, visible):
    pdf, a, b = oc_pdf("<< /OFF [{a} 0 R] >>")
    ocmd = pdf.add(f"<< /Type /OCMD /P {policy} /OCGs {members.format(a=a, b=b)} >>")
    svg, _ = run(tmp_path, pdf, b"/OC /M BDC 0 0 1 1 re f EMC", f"<< /Properties << /M {ocmd} 0 R >> >>")
    assert len(paths(body(svg))) == (1 if visible else 0)


def test_membership_that_refers_to_itself_is_bounded(tmp_path):
    pdf, a, b = oc_pdf("<< /OFF [{a} 0 R] >>")
    ocmd = pdf.reserve()
    pdf.set(ocmd, f"<< /Type /OCMD /P /AllOn /OCGs [{ocmd} 0 R {ocmd} 0 R {ocmd} 0 R {ocmd} 0 R] >>")
    svg, warnings = run(tmp_path, pdf, b"/OC /M BDC 0 0 1 1 re f EMC", f"<< /Properties << /M {ocmd} 0 R >> >>")
    assert len(paths(body(svg))) == 1
    assert warnings == ["PDF optional-content membership nesting exceeds 8 levels; deeper memberships count as visible",
                        "PDF optional-content membership lists more than 4096 members; the rest count as visible"]
