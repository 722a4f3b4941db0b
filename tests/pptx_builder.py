"""Builds PPTX packages for the tests with zipfile: a presentation part with its slide list,
slides with optional layouts and masters, a theme, and the relationship parts that join
them. Parts are given as XML text; the helpers wrap shape trees in their usual parents."""

import io
import zipfile

P = "http://schemas.openxmlformats.org/presentationml/2006/main"
A = "http://schemas.openxmlformats.org/drawingml/2006/main"
R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
MC = "http://schemas.openxmlformats.org/markup-compatibility/2006"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
NS = f'xmlns:p="{P}" xmlns:a="{A}" xmlns:r="{R}" xmlns:mc="{MC}"'


def rels(entries):
    """A relationship part from (id, type suffix, target[, external]) tuples."""
    body = []
    for entry in entries:
        rid, kind, target = entry[:3]
        mode = ' TargetMode="External"' if len(entry) > 3 and entry[3] else ""
        body.append(f'<Relationship Id="{rid}" Type="{REL}{kind}" Target="{target}"{mode}/>')
    return ('<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/'
            'package/2006/relationships">' + "".join(body) + "</Relationships>")


def slide_xml(shapes="", root="sld", background="", attrs="", extra=""):
    """A slide (or layout, master: root sldLayout, sldMaster) around a shape tree."""
    bg = f"<p:bg>{background}</p:bg>" if background else ""
    return (f'<?xml version="1.0" encoding="UTF-8"?><p:{root} {NS}{attrs}><p:cSld>{bg}<p:spTree>'
            '<p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>'
            f"{shapes}</p:spTree></p:cSld>{extra}</p:{root}>")


def xfrm(x, y, w, h, rot=None, tag="a:xfrm"):
    """A frame in points, written in EMU."""
    r = f' rot="{rot}"' if rot is not None else ""
    return (f'<{tag}{r}><a:off x="{round(x * 12700)}" y="{round(y * 12700)}"/>'
            f'<a:ext cx="{round(w * 12700)}" cy="{round(h * 12700)}"/></{tag}>')


def sp(name="Shape", frame=None, geom='<a:prstGeom prst="rect"><a:avLst/></a:prstGeom>', fill="", line="",
       text=None, ph=None, body_pr="<a:bodyPr/>", extra_sppr="", style=""):
    """One p:sp. `text` is a list of paragraph XML texts (a:p elements) or plain strings."""
    nv_pr = f"<p:nvPr>{ph}</p:nvPr>" if ph else "<p:nvPr/>"
    tx = ""
    if text is not None:
        paras = "".join(p if p.startswith("<a:p") else f"<a:p><a:r><a:rPr lang=\"en-US\"/><a:t>{p}</a:t></a:r></a:p>"
                        for p in text)
        tx = f"<p:txBody>{body_pr}<a:lstStyle/>{paras}</p:txBody>"
    return (f'<p:sp><p:nvSpPr><p:cNvPr id="2" name="{name}"/><p:cNvSpPr/>{nv_pr}</p:nvSpPr>'
            f"<p:spPr>{frame or ''}{geom}{fill}{line}{extra_sppr}</p:spPr>{style}{tx}</p:sp>")


def theme_xml(colors=None, major="Calibri Light", minor="Calibri", effects=""):
    colors = colors or {"dk1": "000000", "lt1": "FFFFFF", "dk2": "44546A", "lt2": "E7E6E6", "accent1": "4472C4",
                        "accent2": "ED7D31", "accent3": "A5A5A5", "accent4": "FFC000", "accent5": "5B9BD5",
                        "accent6": "70AD47", "hlink": "0563C1", "folHlink": "954F72"}
    scheme = "".join(f'<a:{k}><a:srgbClr val="{v}"/></a:{k}>' for k, v in colors.items())
    return (f'<?xml version="1.0" encoding="UTF-8"?><a:theme xmlns:a="{A}" name="T"><a:themeElements>'
            f'<a:clrScheme name="C">{scheme}</a:clrScheme><a:fontScheme name="F">'
            f'<a:majorFont><a:latin typeface="{major}"/></a:majorFont>'
            f'<a:minorFont><a:latin typeface="{minor}"/></a:minorFont></a:fontScheme>'
            f'<a:fmtScheme name="S"><a:effectStyleLst>{effects}</a:effectStyleLst></a:fmtScheme>'
            "</a:themeElements></a:theme>")


def build_pptx(slides, layouts=None, masters=None, theme=None, size=(9144000, 6858000), slide_layout=None,
               extra_parts=None, presentation=None, slide_rels=None):
    """A package. `slides`: slide XML texts. `layouts`/`masters`: XML texts; slide i uses layout
    slide_layout[i] (default 0 when layouts exist), every layout uses master 0. Returns bytes."""
    buf = io.BytesIO()
    layouts = layouts or []
    masters = masters or []
    parts = {}

    class Parts:
        """Collects the parts so that `extra_parts` can replace any of them."""
        @staticmethod
        def writestr(name, data):
            parts[name] = data

    z = Parts()
    if True:
        z.writestr("[Content_Types].xml", '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/'
                   'package/2006/content-types"><Default Extension="xml" ContentType="application/xml"/></Types>')
        z.writestr("_rels/.rels", rels([("rId1", "officeDocument", "ppt/presentation.xml")]))
        ids = "".join(f'<p:sldId id="{256 + i}" r:id="rId{10 + i}"/>' for i in range(len(slides)))
        pres = presentation or (f'<?xml version="1.0"?><p:presentation {NS}><p:sldIdLst>{ids}</p:sldIdLst>'
                                f'<p:sldSz cx="{size[0]}" cy="{size[1]}"/></p:presentation>')
        z.writestr("ppt/presentation.xml", pres)
        pres_rels = [(f"rId{10 + i}", "slide", f"slides/slide{i + 1}.xml") for i in range(len(slides))]
        if theme is not None:
            pres_rels.append(("rId2", "theme", "theme/theme1.xml"))
            z.writestr("ppt/theme/theme1.xml", theme)
        z.writestr("ppt/_rels/presentation.xml.rels", rels(pres_rels))
        for i, s in enumerate(slides):
            z.writestr(f"ppt/slides/slide{i + 1}.xml", s)
            entries = list((slide_rels or {}).get(i, []))
            if layouts:
                li = slide_layout[i] if slide_layout else 0
                entries.append(("rIdL", "slideLayout", f"../slideLayouts/slideLayout{li + 1}.xml"))
            if entries:
                z.writestr(f"ppt/slides/_rels/slide{i + 1}.xml.rels", rels(entries))
        for i, l in enumerate(layouts):
            z.writestr(f"ppt/slideLayouts/slideLayout{i + 1}.xml", l)
            if masters:
                z.writestr(f"ppt/slideLayouts/_rels/slideLayout{i + 1}.xml.rels",
                           rels([("rIdM", "slideMaster", "../slideMasters/slideMaster1.xml")]))
        for i, m in enumerate(masters):
            z.writestr(f"ppt/slideMasters/slideMaster{i + 1}.xml", m)
            if theme is not None:
                z.writestr(f"ppt/slideMasters/_rels/slideMaster{i + 1}.xml.rels",
                           rels([("rIdT", "theme", "../theme/theme1.xml")]))
        parts.update(extra_parts or {})
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, data in parts.items():
            archive.writestr(name, data)
    return buf.getvalue()
