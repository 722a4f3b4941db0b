"""Whole PPTX pages compared byte for byte with tests/golden/pptx/<case>.expected.svg. The
decks are ZIP packages, so they are built here (deterministically) instead of committed;
`pytest --update-golden` rewrites the expected pages, to be reviewed as a diff."""

import pytest

from golden_pages import GOLDEN, check_golden_files, convert_pages, expected_pages
from pptx_builder import build_pptx, slide_xml, sp, theme_xml, xfrm
from test_pptx import alternate, group, title_deck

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


CASES = {"layers": title_deck, "shapes": shapes_deck}


@pytest.mark.parametrize("case", sorted(CASES))
def test_pptx_pages_match_their_golden_files(tmp_path, case, update_golden):
    source = tmp_path / f"{case}.pptx"
    source.write_bytes(CASES[case]())
    actual = convert_pages(source, tmp_path / "out", case)
    check_golden_files(PPTX_GOLDEN, actual, expected_pages(PPTX_GOLDEN, case), update_golden)
