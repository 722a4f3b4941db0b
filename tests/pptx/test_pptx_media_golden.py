"""A whole slide of pictures, media and embedded objects compared byte for byte with
tests/golden/pptx/media.expected.svg: a cropped picture with a shadow, an image-filled
ellipse, a metafile that cannot be converted, a video without its poster, an audio clip
with one, and an object without a preview; and a title slide whose background photo a
duotone darkens (duotone_background.expected.svg); a list whose paragraphs keep the gaps
and line pitch they ask for (spaced_paragraphs.expected.svg). `pytest --update-golden`
rewrites the pages."""

import pytest

from golden_pages import GOLDEN, check_golden_files, convert_pages, expected_pages
from pptx_builder import build_pptx, slide_xml, sp, xfrm
from pptx_frames_builder import frame
from pptx_media_fixtures import crop, emf, pic, png
from test_pptx_ole import ole

PPTX_GOLDEN = GOLDEN / "pptx"


def media_deck():
    shadow = ('<a:effectLst><a:outerShdw blurRad="25400" dist="25400" dir="2700000"><a:srgbClr val="000000">'
              '<a:alpha val="40000"/></a:srgbClr></a:outerShdw></a:effectLst>')
    blip = '<a:blipFill><a:blip r:embed="rId5"/><a:stretch><a:fillRect/></a:stretch></a:blipFill>'
    shapes = (
        pic(name="Photo", frame=(20, 20, 160, 100), fill_extra=crop(l=10000, t=5000, r=20000), sppr=shadow)
        + sp("Oval", frame=xfrm(200, 20, 160, 100), geom='<a:prstGeom prst="ellipse"><a:avLst/></a:prstGeom>',
             fill=blip, line='<a:ln w="25400"><a:solidFill><a:srgbClr val="1F4E79"/></a:solidFill></a:ln>')
        + pic(rid="rId6", name="Chart", frame=(380, 20, 160, 100))
        + pic(rid="rId8", name="Clip", frame=(20, 160, 160, 90),
              nv_pr='<p:nvPr><a:videoFile r:link="rId7"/></p:nvPr>')
        + pic(rid="rId5", name="Voice", frame=(200, 160, 60, 60),
              nv_pr='<p:nvPr><a:audioFile r:link="rId9"/></p:nvPr>')
        + frame("Sheet", (380, 160, 100, 40), ole('r:id="rId3" progId="Excel.Sheet.12"'))
    )
    rels = [("rId5", "image", "../media/image1.png"), ("rId6", "image", "../media/image2.emf"),
            ("rId7", "video", "../media/clip.mp4"), ("rId9", "audio", "../media/voice.m4a"),
            ("rId3", "package", "../embeddings/sheet1.xlsx")]
    parts = {"ppt/media/image1.png": png(4, 2, (30, 120, 200)), "ppt/media/image2.emf": emf(eof=False),
             "ppt/embeddings/sheet1.xlsx": b"PK"}
    return build_pptx([slide_xml(shapes)], slide_rels={0: rels}, extra_parts=parts)


def test_media_slide_matches_its_golden_file(tmp_path, update_golden):
    source = tmp_path / "media.pptx"
    source.write_bytes(media_deck())
    actual = convert_pages(source, tmp_path / "out", "media")
    check_golden_files(PPTX_GOLDEN, actual, expected_pages(PPTX_GOLDEN, "media"), update_golden)


def duotone_background_deck():
    bg = ('<p:bgPr><a:blipFill><a:blip r:embed="rId5"><a:duotone><a:srgbClr val="000040"/><a:srgbClr val="4040C0"/>'
          '</a:duotone></a:blip><a:stretch><a:fillRect/></a:stretch></a:blipFill><a:effectLst/></p:bgPr>')
    title = ('<a:p><a:r><a:rPr lang="en-US" sz="4000"><a:solidFill><a:srgbClr val="FFFFFF"/></a:solidFill></a:rPr>'
             '<a:t>Quarterly review</a:t></a:r></a:p>')
    slide = slide_xml(sp("Title", frame=xfrm(40, 200, 640, 80), text=[title]), background=bg)
    return build_pptx([slide], slide_rels={0: [("rId5", "image", "../media/photo.png")]},
                      extra_parts={"ppt/media/photo.png": png(4, 4, (210, 210, 210))})


def spaced_paragraphs_deck():
    def para(text, ppr):
        return f'<a:p><a:pPr>{ppr}</a:pPr><a:r><a:rPr lang="en-US" sz="1800"/><a:t>{text}</a:t></a:r></a:p>'
    paras = [para("Agenda", '<a:spcAft><a:spcPts val="2400"/></a:spcAft>'),
             para("Results of the quarter", '<a:spcBef><a:spcPts val="1200"/></a:spcBef>'),
             para("A long point that wraps onto a second line at double spacing in this box",
                  '<a:lnSpc><a:spcPct val="200000"/></a:lnSpc>'),
             para("Next steps", '<a:spcBef><a:spcPct val="100000"/></a:spcBef>')]
    return build_pptx([slide_xml(sp("List", frame=xfrm(40, 40, 320, 300), text=paras))])


@pytest.mark.parametrize("case, build", [("duotone_background", duotone_background_deck),
                                         ("spaced_paragraphs", spaced_paragraphs_deck)])
def test_slide_matches_its_golden_file(tmp_path, update_golden, case, build):
    source = tmp_path / f"{case}.pptx"
    source.write_bytes(build())
    actual = convert_pages(source, tmp_path / "out", case)
    check_golden_files(PPTX_GOLDEN, actual, expected_pages(PPTX_GOLDEN, case), update_golden)
