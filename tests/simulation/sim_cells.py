"""The cells of a simulation mesh page, read from its "mesh-cells" group, which holds one path
element per cell with the cell's own outline and paints (the shared stroke shape is on the
group)."""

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
        out.append((_attr(attrs, "d"), fill, stroke, width))
    return out


def cell_outlines(svg):
    """The outline of every cell, in drawing order."""
    return [cell[0] for cell in mesh_cells(svg)]


def outlines_and_bar(svg):
    """The cell outlines followed by the outlines of the page's other unnamed paths (the
    colour bar's segments), in page order."""
    return cell_outlines(svg) + re.findall(r'<path id="" d="([^"]*)"', svg)
