"""The cells of a simulation mesh page, read from its "mesh-cells" group. The group writes one
path element per cell, except that a run of edges drawn in one paint is joined into one
element of subpaths (it draws the same); every subpath here is one cell again."""

import re


def _attr(attrs, name):
    match = re.search(r'(?:^| )' + name + r'="([^"]*)"', attrs)
    return match.group(1) if match else None


def mesh_cells(svg):
    """(d, fill, stroke, stroke width) of every cell in drawing order; the width is "" for an
    unstroked cell."""
    group = re.search(r'<g id="mesh-cells"[^>]*>(.*?)</g>', svg, re.S)
    if not group:
        return []
    out = []
    for attrs in re.findall(r"<path ([^>]*?)/>", group.group(1)):
        fill, stroke, width = _attr(attrs, "fill"), _attr(attrs, "stroke"), _attr(attrs, "stroke-width") or ""
        for d in re.split(r" (?=M )", _attr(attrs, "d")):
            out.append((d, fill, stroke, width))
    return out


def cell_outlines(svg):
    """The outline of every cell, in drawing order."""
    return [cell[0] for cell in mesh_cells(svg)]


def outlines_and_bar(svg):
    """The cell outlines followed by the outlines of the page's other unnamed paths (the
    colour bar's segments), in page order."""
    return cell_outlines(svg) + re.findall(r'<path id="" d="([^"]*)"', svg)
