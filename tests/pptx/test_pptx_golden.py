"""Whole PPTX pages compared byte for byte with tests/golden/pptx/<case>.expected.svg. The
decks are ZIP packages, so they are built here (deterministically) instead of committed;
`pytest --update-golden` rewrites the expected pages, to be reviewed as a diff."""

import pytest

from golden_pages import GOLDEN, check_golden_files, convert_pages, expected_pages
from pptx_builder import build_pptx, slide_xml, sp, theme_xml, xfrm
from test_pptx import alternate, group, title_deck
from test_pptx_as_users_see_them import DARK_MAP, connector, numbered, para, run

PPTX_GOLDEN = GOLDEN / "pptx"
RED = '<a:solidFill><a:srgbClr val="C00000"/></a:solidFill>'


def shapes_deck():
    def filled(name, frame, prst, fill, adjust="", line=""):
        return sp(name, frame=xfrm(*frame), geom=f'<a:prstGeom prst="{prst}"><a:avLst>{adjust}</a:avLst></a:prstGeom>',
                  fill=fill, line=line)
    grad = ('<a:gradFill><a:gsLst><a:gs pos="0"><a:schemeClr val="accent1"><a:lumMod val="60000"/><a:lumOff val="40000"/>'
            '</a:schemeClr></a:gs><a:gs pos="100000"><a:schemeClr val="accent1"><a:alpha val="50000"/></a:schemeClr></a:gs>'
            '</a:gsLst><a:lin ang="2700000"/></a:gradFill>')
    shapes = (
        filled("Star", (20, 20, 120, 100), "star5", grad)
        + filled("Callout", (160, 20, 160, 90), "wedgeRoundRectCallout",
                 '<a:solidFill><a:schemeClr val="accent2"/></a:solidFill>', '<a:gd name="adj1" fmla="val 30000"/>')
        + filled("Pattern", (340, 20, 120, 90), "can", '<a:pattFill prst="dkUpDiag"><a:fgClr><a:srgbClr val="1F4E79"/>'
                 '</a:fgClr></a:pattFill>', line='<a:ln w="19050"><a:solidFill><a:srgbClr val="1F4E79"/></a:solidFill>'
                 '<a:prstDash val="dashDot"/></a:ln>')
        + group(filled("Child", (0, 0, 40, 40), "moon", RED, '<a:gd name="adj" fmla="val 20000"/>'),
                off=(480, 20), ext=(80, 80), ch_ext=(40, 40), rot=1800000)
        + sp("Free", frame=xfrm(20, 160, 200, 120), fill=RED,
             geom='<a:custGeom><a:gdLst><a:gd name="ry" fmla="*/ h 1 2"/><a:gd name="half" fmla="*/ w 1 2"/>'
                  '</a:gdLst><a:pathLst><a:path w="200" h="120"><a:moveTo><a:pt x="0" y="ry"/></a:moveTo>'
                  '<a:arcTo wR="half" hR="ry" stAng="cd2" swAng="cd2"/><a:lnTo><a:pt x="w" y="b"/></a:lnTo>'
                  '<a:lnTo><a:pt x="0" y="b"/></a:lnTo><a:close/></a:path></a:pathLst></a:custGeom>')
        + alternate(' Requires="p14"', sp("Skipped", frame=xfrm(0, 0, 9, 9), fill=RED),
                    sp("Text", frame=xfrm(260, 160, 300, 150), text=[
                        '<a:p><a:pPr algn="ctr"/><a:r><a:rPr sz="2400" b="1"><a:solidFill><a:schemeClr val="accent6"/>'
                        '</a:solidFill></a:rPr><a:t>Centred heading</a:t></a:r></a:p>',
                        '<a:p><a:pPr marL="285750" indent="-285750"><a:buChar char="&#8226;"/></a:pPr><a:r>'
                        '<a:t>A bulleted line long enough to wrap inside its box</a:t></a:r></a:p>'],
                       body_pr='<a:bodyPr anchor="ctr"/>'))
    )
    background = '<p:bgPr><a:solidFill><a:schemeClr val="bg1"><a:lumMod val="95000"/></a:schemeClr></a:solidFill></p:bgPr>'
    return build_pptx([slide_xml(shapes, background=background)], theme=theme_xml())


def dark_lists_deck():
    """A dark deck (the master maps bg1 to dk1 and tx1 to lt1, the background is bg1) with
    numbered lists on two levels, a bulleted list from the master's levels, a highlighted
    run and connectors with line ends."""
    styles = (
        '<p:txStyles><p:titleStyle><a:lvl1pPr><a:defRPr sz="3600"><a:solidFill><a:schemeClr val="tx1"/></a:solidFill>'
        '<a:latin typeface="+mj-lt"/></a:defRPr></a:lvl1pPr></p:titleStyle><p:bodyStyle>'
        '<a:lvl1pPr marL="342900" indent="-342900"><a:buFont typeface="Arial"/><a:buChar char="&#8226;"/>'
        '<a:defRPr sz="2000"><a:solidFill><a:schemeClr val="tx1"/></a:solidFill><a:latin typeface="+mn-lt"/>'
        '<a:ea typeface="+mn-ea"/><a:cs typeface="+mn-cs"/></a:defRPr></a:lvl1pPr>'
        '<a:lvl2pPr marL="742950" indent="-285750"><a:buFont typeface="Arial"/><a:buChar char="&#8211;"/>'
        '<a:defRPr sz="1800"><a:solidFill><a:schemeClr val="tx1"><a:lumMod val="75000"/></a:schemeClr></a:solidFill>'
        '</a:defRPr></a:lvl2pPr></p:bodyStyle><p:otherStyle><a:lvl1pPr><a:defRPr sz="1800"><a:solidFill>'
        '<a:schemeClr val="tx1"/></a:solidFill></a:defRPr></a:lvl1pPr></p:otherStyle></p:txStyles>')
    master = slide_xml(
        sp("Master title", frame=xfrm(36, 20, 648, 60), ph='<p:ph type="title"/>', text=["Title"])
        + sp("Master body", frame=xfrm(36, 100, 400, 400), ph='<p:ph type="body" idx="1"/>', text=["Body"])
        + sp("Rule", frame=xfrm(36, 86, 648, 3), fill='<a:solidFill><a:schemeClr val="accent1"/></a:solidFill>'),
        root="sldMaster", background='<p:bgRef idx="1001"><a:schemeClr val="bg1"/></p:bgRef>',
        extra=DARK_MAP + styles)
    layout = slide_xml(
        sp("Layout title", frame=xfrm(36, 20, 648, 60), ph='<p:ph type="title"/>', text=["Title"])
        + sp("Layout body", frame=xfrm(36, 100, 400, 400), ph='<p:ph type="body" idx="1"/>', text=["Body"]),
        root="sldLayout", extra="<p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr>")
    body = [
        numbered("Measure the untouched tree"), numbered("Mend each item"),
        numbered("colour maps", "alphaLcPeriod", 1), numbered("list indents", "alphaLcPeriod", 1),
        numbered("Measure again"),
        numbered("first look", "romanLcParenR", 1), numbered("second look", "romanLcParenR", 1),
        numbered("Write the note"),
    ]
    bullets = [para(run("Master bullets")), para(run("second level"), '<a:pPr lvl="1"/>'),
               para(run("a ") + run("highlighted", '><a:highlight><a:srgbClr val="FFFF00"/></a:highlight>'
                                    '<a:solidFill><a:srgbClr val="000000"/></a:solidFill>') + run(" word"))]
    ends = '<a:headEnd type="oval"/><a:tailEnd type="triangle"/>'
    slide = slide_xml(
        sp("Title 1", ph='<p:ph type="title"/>', geom="", text=["Dark deck, numbered lists"])
        + sp("Steps", ph='<p:ph idx="1"/>', geom="", text=body)
        + sp("Notes", frame=xfrm(460, 100, 240, 160), ph='<p:ph type="body" idx="2"/>', text=bullets)
        + connector("bentConnector3", (470, 300, 200, 80), ends=ends)
        + connector("curvedConnector3", (470, 400, 200, 80), flips=' flipV="1"', ends='<a:tailEnd type="stealth"/>'),
        extra="<p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr>")
    theme = theme_xml({"dk1": "1B1F2A", "lt1": "F4F4F0", "dk2": "2E3440", "lt2": "D8DEE9", "accent1": "5E81AC",
                       "accent2": "EBCB8B", "accent3": "A3BE8C", "accent4": "B48EAD", "accent5": "88C0D0",
                       "accent6": "BF616A", "hlink": "81A1C1", "folHlink": "B48EAD"})
    return build_pptx([slide], layouts=[layout], masters=[master], theme=theme)


def overridden_background_deck():
    """A dark master (bg1 to dk1, tx1 to lt1, its background bg1) whose layout maps the
    colours back (bg1 to lt1, tx1 to dk1): the inherited background is light, under dark
    text and a bg1-filled box."""
    override = ('<p:clrMapOvr><a:overrideClrMapping bg1="lt1" tx1="dk1" bg2="lt2" tx2="dk2" accent1="accent1" '
                'accent2="accent2" accent3="accent3" accent4="accent4" accent5="accent5" accent6="accent6" '
                'hlink="hlink" folHlink="folHlink"/></p:clrMapOvr>')
    master = slide_xml("", root="sldMaster", extra=DARK_MAP,
                       background='<p:bgPr><a:solidFill><a:schemeClr val="bg1"/></a:solidFill><a:effectLst/></p:bgPr>')
    layout = slide_xml("", root="sldLayout", extra=override)
    text = ('<a:p><a:r><a:rPr sz="2800"><a:solidFill><a:schemeClr val="tx1"/></a:solidFill></a:rPr>'
            '<a:t>Dark text on the light background</a:t></a:r></a:p>')
    slide = slide_xml(
        sp("Heading", frame=xfrm(36, 36, 600, 60), text=[text])
        + sp("Box", frame=xfrm(36, 140, 200, 100), fill='<a:solidFill><a:schemeClr val="bg1"/></a:solidFill>',
             line='<a:ln w="12700"><a:solidFill><a:schemeClr val="tx1"/></a:solidFill></a:ln>'))
    theme = theme_xml({"dk1": "1B1F2A", "lt1": "F4F4F0", "dk2": "2E3440", "lt2": "D8DEE9", "accent1": "5E81AC",
                       "accent2": "EBCB8B", "accent3": "A3BE8C", "accent4": "B48EAD", "accent5": "88C0D0",
                       "accent6": "BF616A", "hlink": "81A1C1", "folHlink": "B48EAD"})
    return build_pptx([slide], layouts=[layout], masters=[master], theme=theme)


def caps_title_link_deck():
    """A section slide as a Markdown converter writes it: a title in capitals from its layout's
    list style over a master title style, a body of 20-point lines at 100 % and 150 %
    spacing with a small-capitals run, and a link run in the theme's hyperlink colour."""
    styles = ('<p:txStyles><p:titleStyle><a:lvl1pPr algn="ctr"><a:defRPr sz="3300"><a:latin typeface="+mj-lt"/>'
              '</a:defRPr></a:lvl1pPr></p:titleStyle><p:bodyStyle><a:lvl1pPr marL="342900" indent="-342900">'
              '<a:spcBef><a:spcPct val="20000"/></a:spcBef><a:buChar char="&#8226;"/><a:defRPr sz="2000"/>'
              '</a:lvl1pPr></p:bodyStyle><p:otherStyle/></p:txStyles>')
    master = slide_xml(sp("Master title", frame=xfrm(36, 16, 648, 68), ph='<p:ph type="title"/>', text=["T"],
                          body_pr='<a:bodyPr anchor="ctr"/>')
                       + sp("Master body", frame=xfrm(36, 95, 648, 267), ph='<p:ph type="body" idx="1"/>',
                            text=["B"]), root="sldMaster", extra=styles)
    layout = slide_xml(sp("Section title", frame=xfrm(57, 260, 612, 80), ph='<p:ph type="title"/>', text=["T"],
                          body_pr='<a:bodyPr anchor="t"/>').replace(
        "<a:lstStyle/>", '<a:lstStyle><a:lvl1pPr algn="l"><a:defRPr sz="3000" b="1" cap="all"/></a:lvl1pPr>'
                         "</a:lstStyle>")
                       + sp("Layout body", frame=xfrm(57, 95, 612, 150), ph='<p:ph type="body" idx="1"/>', text=["B"]),
                       root="sldLayout")
    body = [
        '<a:p><a:r><a:rPr lang="en-US"/><a:t>Read the </a:t></a:r><a:r><a:rPr lang="en-US"><a:hlinkClick r:id="rId2"/>'
        '</a:rPr><a:t>manual</a:t></a:r><a:r><a:rPr lang="en-US"/><a:t> first.</a:t></a:r></a:p>',
        '<a:p><a:r><a:rPr lang="en-US" cap="small"/><a:t>Small capitals for Names</a:t></a:r></a:p>',
        '<a:p><a:pPr><a:lnSpc><a:spcPct val="150000"/></a:lnSpc></a:pPr><a:r><a:rPr lang="en-US"/>'
        "<a:t>One and a half lines apart</a:t></a:r></a:p>",
        '<a:p><a:pPr><a:lnSpc><a:spcPct val="150000"/></a:lnSpc></a:pPr><a:r><a:rPr lang="en-US"/>'
        "<a:t>and the last line</a:t></a:r></a:p>",
    ]
    slide = slide_xml(sp("Title", ph='<p:ph type="title"/>', geom="", text=["Methods and results"])
                      + sp("Body", ph='<p:ph idx="1"/>', geom="", text=body))
    return build_pptx([slide], layouts=[layout], masters=[master], theme=theme_xml(major="Liberation Sans",
                                                                                   minor="Liberation Sans"),
                      size=(9144000, 5143500),
                      slide_rels={0: [("rId2", "hyperlink", "https://example.org/manual", True)]})


CASES = {"layers": title_deck, "shapes": shapes_deck, "dark_lists": dark_lists_deck,
         "overridden_background": overridden_background_deck, "caps_title_link": caps_title_link_deck}


@pytest.mark.parametrize("case", sorted(CASES))
def test_pptx_pages_match_their_golden_files(tmp_path, case, update_golden):
    source = tmp_path / f"{case}.pptx"
    source.write_bytes(CASES[case]())
    actual = convert_pages(source, tmp_path / "out", case)
    check_golden_files(PPTX_GOLDEN, actual, expected_pages(PPTX_GOLDEN, case), update_golden)
