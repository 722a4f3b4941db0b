"""Shared pieces of the named draw.io shape tests: the kinds of every family with a style
shape name that resolves to each, and `paint`, which converts one vertex and reads back its
outline, its detail paths and whether the outline carries the stroke."""

import json
import re
from dataclasses import dataclass, field

from lanternquill import _native

FAMILIES = {
    'polygon': [
        'rectangle', 'image', 'swimlane', 'text', 'rhombus', 'hexagon', 'triangle', 'obtuseTriangle',
        'trapezoid', 'parallelogram', 'step', 'cross', 'corner', 'line'
    ],
    'curved': [
        'ellipse', 'startState', 'doubleEllipse', 'endState', 'or', 'xor', 'switch', 'drop', 'cloud', 'actor',
        'pie', 'basicArc', 'partConcEllipse'
    ],
    'flowchart': [
        'process', 'document', 'multiDocument', 'tape', 'cylinder', 'display', 'delay', 'collate', 'extract',
        'merge', 'manualInput', 'loopLimit', 'offPageConnector', 'internalStorage', 'dataStorage', 'note',
        'card', 'cube', 'callout', 'message'
    ],
    'arrows': [
        'singleArrow', 'doubleArrow', 'twoWayArrow', 'stylisedArrow', 'jumpInArrow', 'uTurnArrow'
    ],
    'callouts': [
        'rectCallout', 'roundRectCallout', 'barCallout', 'mockupTextCallout', 'curlyBrace', 'curlyBracket',
        'crossbar'
    ],
    'uml': [
        'umlFrame', 'umlState', 'umlLifeline', 'umlDestroy', 'requiredInterface', 'lollipop', 'component',
        'module', 'folder', 'erEntity', 'erHas', 'bpmnTask', 'bpmnData', 'dataStoreId'
    ],
    'sysml': [
        'sysmlPort', 'sysmlParametricDiagram', 'sysmlCompositeState', 'sysmlObjectFlowLeft',
        'sysmlObjectFlowRight', 'sysmlItemFlowLeft', 'sysmlItemFlowRight', 'sysmlItemFlow',
        'sysmlCallBehaviour', 'sysmlFlowFinal', 'sysmlIsControl', 'sysmlAcceptEvent', 'sysmlParameterNode'
    ],
    'isometric': [
        'isometricArrowNE', 'isometricArrowSE', 'isometricArrowSW', 'isometricArrowNW',
        'isometricArrowlessNE', 'isometricDashedEdge', 'isometricDashedEdgeOne', 'isometricDashedEdgeTwo',
        'isoCube2', 'isoRectangle'
    ],
    'floor_plan': [
        'wall', 'wallU', 'wallCorner', 'window', 'room', 'stairs', 'stairsRest', 'doorLeft', 'doorRight',
        'doorDouble', 'doorBypass', 'dimension'
    ],
    'rack_pid': [
        'rackShelf', 'rackContainer', 'rackCableDuct', 'pidValve', 'pidColumn'
    ],
    'lean': [
        'outsideSources', 'inventoryBox', 'dataBox', 'pushArrow', 'physicalPull', 'manufacturingProcess',
        'leanTimeline', 'leanTimeBar', 'fifoLane'
    ],
    'widgets': [
        'bootstrapRoundRect', 'bootstrapCheckbox', 'mockupCheckbox', 'mockupButton', 'mockupLine',
        'topButton', 'leftButton', 'rightButton', 'bottomButton', 'searchBox', 'comboBox', 'horLines',
        'iconGrid', 'iosIconGrid', 'iosPhone', 'simpleIcon', 'crossLines', 'uRect', 'marginRect',
        'marginRoundRect', 'doubleRect'
    ],
    'freeform': [
        'polyShape', 'partialRectangle', 'group', 'waypoint', 'ribbonSimple', 'infographicCylinder'
    ],
}

# The style shape name that resolves to each kind.
SHAPE_NAME = {
    'rectangle': 'rectangle',
    'image': 'image',
    'swimlane': 'swimlane',
    'text': 'text',
    'rhombus': 'rhombus',
    'hexagon': 'hexagon',
    'triangle': 'triangle',
    'obtuseTriangle': 'obtuse_triangle',
    'trapezoid': 'trapezoid',
    'parallelogram': 'parallelogram',
    'step': 'step',
    'cross': 'cross',
    'corner': 'corner',
    'line': 'line',
    'ellipse': 'ellipse',
    'startState': 'startstate',
    'doubleEllipse': 'doubleellipse',
    'endState': 'endstate',
    'or': 'or',
    'xor': 'xor',
    'switch': 'switch',
    'drop': 'drop',
    'cloud': 'cloud',
    'actor': 'actor',
    'pie': 'pie',
    'basicArc': 'arc',
    'partConcEllipse': 'partconcellipse',
    'process': 'process',
    'document': 'document',
    'multiDocument': 'multidocument',
    'tape': 'tape',
    'cylinder': 'cylinder',
    'display': 'display',
    'delay': 'delay',
    'collate': 'collate',
    'extract': 'extract',
    'merge': 'merge',
    'manualInput': 'manualinput',
    'loopLimit': 'looplimit',
    'offPageConnector': 'offpageconnector',
    'internalStorage': 'internalstorage',
    'dataStorage': 'datastorage',
    'note': 'note',
    'card': 'card',
    'cube': 'cube',
    'callout': 'callout',
    'message': 'message',
    'singleArrow': 'singlearrow',
    'doubleArrow': 'doublearrow',
    'twoWayArrow': 'mxgraph.arrows2.twowayarrow',
    'stylisedArrow': 'mxgraph.arrows2.stylisedarrow',
    'jumpInArrow': 'mxgraph.arrows2.jumpinarrow',
    'uTurnArrow': 'mxgraph.arrows2.uturnarrow',
    'rectCallout': 'rectcallout',
    'roundRectCallout': 'roundrectcallout',
    'barCallout': 'mxgraph.infographic.barcallout',
    'mockupTextCallout': 'mxgraph.mockup.text.callout',
    'curlyBrace': 'mxgraph.mockup.markup.curlybrace',
    'curlyBracket': 'curlybracket',
    'crossbar': 'crossbar',
    'umlFrame': 'umlframe',
    'umlState': 'umlstate',
    'umlLifeline': 'umllifeline',
    'umlDestroy': 'umldestroy',
    'requiredInterface': 'requiredinterface',
    'lollipop': 'lollipop',
    'component': 'component',
    'module': 'module',
    'folder': 'folder',
    'erEntity': 'mxgraph.er.entity',
    'erHas': 'mxgraph.er.has',
    'bpmnTask': 'mxgraph.bpmn.activity',
    'bpmnData': 'mxgraph.bpmn.data',
    'dataStoreId': 'mxgraph.dfd.datastoreid',
    'sysmlPort': 'mxgraph.sysml.port1',
    'sysmlParametricDiagram': 'mxgraph.sysml.paramdgm',
    'sysmlCompositeState': 'mxgraph.sysml.compstate',
    'sysmlObjectFlowLeft': 'mxgraph.sysml.objflowl',
    'sysmlObjectFlowRight': 'mxgraph.sysml.objflowr',
    'sysmlItemFlowLeft': 'mxgraph.sysml.itemflowleft',
    'sysmlItemFlowRight': 'mxgraph.sysml.itemflowright',
    'sysmlItemFlow': 'mxgraph.sysml.itemflow',
    'sysmlCallBehaviour': 'mxgraph.sysml.callbehact',
    'sysmlFlowFinal': 'mxgraph.sysml.flowfinal',
    'sysmlIsControl': 'mxgraph.sysml.iscontrol',
    'sysmlAcceptEvent': 'mxgraph.sysml.accevent',
    'sysmlParameterNode': 'mxgraph.sysml.actparamnode',
    'isometricArrowNE': 'mxgraph.aws3d.arrowne',
    'isometricArrowSE': 'mxgraph.aws3d.arrowse',
    'isometricArrowSW': 'mxgraph.aws3d.arrowsw',
    'isometricArrowNW': 'mxgraph.aws3d.arrownw',
    'isometricArrowlessNE': 'mxgraph.aws3d.arrowlessne',
    'isometricDashedEdge': 'mxgraph.aws3d.dashedarrowlessedge',
    'isometricDashedEdgeOne': 'mxgraph.aws3d.dashededge',
    'isometricDashedEdgeTwo': 'mxgraph.aws3d.dashededgedouble',
    'isoCube2': 'isocube2',
    'isoRectangle': 'isorectangle',
    'wall': 'wall',
    'wallU': 'wallu',
    'wallCorner': 'wallcorner',
    'window': 'window',
    'room': 'room',
    'stairs': 'stairs',
    'stairsRest': 'stairsrest',
    'doorLeft': 'doorleft',
    'doorRight': 'doorright',
    'doorDouble': 'doordouble',
    'doorBypass': 'doorbypass',
    'dimension': 'dimension',
    'rackShelf': 'mxgraph.rackgeneral.shelf',
    'rackContainer': 'mxgraph.rack.general.1u_rack_unit',
    'rackCableDuct': 'mxgraph.rackgeneral.horcableduct',
    'pidValve': 'mxgraph.pid2valves.valve',
    'pidColumn': 'mxgraph.pid2misc.column',
    'outsideSources': 'mxgraph.lean_mapping.outside_sources',
    'inventoryBox': 'mxgraph.lean_mapping.inventory_box',
    'dataBox': 'mxgraph.lean_mapping.data_box',
    'pushArrow': 'mxgraph.lean_mapping.push_arrow',
    'physicalPull': 'mxgraph.lean_mapping.physical_pull',
    'manufacturingProcess': 'mxgraph.lean_mapping.manufacturing_process',
    'leanTimeline': 'mxgraph.lean_mapping.timeline2',
    'leanTimeBar': 'mxgraph.lean_mapping.timeline',
    'fifoLane': 'mxgraph.lean_mapping.fifo_lane',
    'bootstrapRoundRect': 'mxgraph.bootstrap.rrect',
    'bootstrapCheckbox': 'mxgraph.bootstrap.checkbox',
    'mockupCheckbox': 'mxgraph.mockup.forms.checkbox',
    'mockupButton': 'mxgraph.mockup.buttons.button',
    'mockupLine': 'mxgraph.mockup.markup.line',
    'topButton': 'mxgraph.bootstrap.topbutton',
    'leftButton': 'mxgraph.bootstrap.leftbutton',
    'rightButton': 'mxgraph.bootstrap.rightbutton',
    'bottomButton': 'mxgraph.bootstrap.bottombutton',
    'searchBox': 'mxgraph.mockup.forms.searchbox',
    'comboBox': 'mxgraph.mockup.forms.combobox',
    'horLines': 'mxgraph.bootstrap.horlines',
    'iconGrid': 'mxgraph.mockup.graphics.icongrid',
    'iosIconGrid': 'mxgraph.ios7ui.icongrid',
    'iosPhone': 'mxgraph.ios7ui.phone',
    'simpleIcon': 'mxgraph.mockup.graphics.simpleicon',
    'crossLines': 'mxgraph.bootstrap.x',
    'uRect': 'mxgraph.mockup.forms.urect',
    'marginRect': 'mxgraph.gmdl.marginrect',
    'marginRoundRect': 'mxgraph.mockup.containers.marginrect',
    'doubleRect': 'mxgraph.gcp2.doublerect',
    'polyShape': 'polygon',
    'partialRectangle': 'partialrectangle',
    'group': 'group',
    'waypoint': 'waypoint',
    'ribbonSimple': 'mxgraph.infographic.ribbonsimple',
    'infographicCylinder': 'mxgraph.infographic.cylinder',
}

# The kinds whose own name, lower-cased, is a shape name; every other kind is reached only
# through its aliases and library names.
SELF_NAMED = frozenset({
    'actor', 'callout', 'card', 'cloud', 'collate', 'component', 'corner', 'cross', 'crossbar', 'cube',
    'curlyBracket', 'cylinder', 'dataStorage', 'delay', 'dimension', 'display', 'document', 'doorBypass',
    'doorDouble', 'doorLeft', 'doorRight', 'doubleArrow', 'doubleEllipse', 'drop', 'ellipse', 'endState',
    'extract', 'folder', 'group', 'hexagon', 'image', 'internalStorage', 'isoCube2', 'isoRectangle', 'line',
    'lollipop', 'loopLimit', 'manualInput', 'merge', 'message', 'module', 'multiDocument', 'note',
    'offPageConnector', 'or', 'parallelogram', 'partConcEllipse', 'partialRectangle', 'pie', 'process',
    'rectCallout', 'rectangle', 'requiredInterface', 'rhombus', 'room', 'roundRectCallout', 'singleArrow',
    'stairs', 'stairsRest', 'startState', 'step', 'swimlane', 'switch', 'tape', 'text', 'trapezoid',
    'triangle', 'umlDestroy', 'umlFrame', 'umlLifeline', 'umlState', 'wall', 'wallCorner', 'wallU',
    'waypoint', 'window', 'xor'
})


@dataclass
class Painted:
    outline: str | None  # None: no outline node (the kind drew its details only)
    details: list = field(default_factory=list)
    stroked: bool = True
    role: str | None = None
    warnings: list = field(default_factory=list)


def _attr(tag, name):
    match = re.search(rf'\b{name}="([^"]*)"', tag)
    return match.group(1) if match else None


def diagram(cells):
    """A draw.io file of one page holding the given (id, style, w, h[, label]) vertices at the
    origin."""
    body = "".join(
        f'<mxCell id="{c[0]}" value="{c[4] if len(c) > 4 else ""}" style="{c[1]}" vertex="1" parent="1">'
        f'<mxGeometry x="0" y="0" width="{c[2]}" height="{c[3]}" as="geometry"/></mxCell>'
        for c in cells)
    return ('<mxfile host="test"><diagram id="d1" name="P"><mxGraphModel><root><mxCell id="0"/>'
            f'<mxCell id="1" parent="0"/>{body}</root></mxGraphModel></diagram></mxfile>')


def convert_cells(tmp_path, cells):
    """Converts the vertices in a fresh folder under tmp_path; gives the report and the page."""
    work = tmp_path / f"case{len(list(tmp_path.glob('case*')))}"
    work.mkdir()
    source = work / "named.drawio"
    source.write_text(diagram(cells), encoding="utf-8")
    out = work / "out"
    out.mkdir()
    report = json.loads(_native._convert_json(str(source), str(out)))
    [page] = report["pages"]
    return report, (out / page["svg"]).read_text(encoding="utf-8")


def read_shape(svg, cid, warnings=()):
    tags = {m.group(1): m.group(0) for m in re.finditer(r'<path\b[^>]*\bid="(drawio-[^"]*)"[^>]*>', svg)}
    outline = tags.get(f"drawio-{cid}")
    details = []
    while (tag := tags.get(f"drawio-{cid}-detail-{len(details)}")) is not None:
        details.append(_attr(tag, "d"))
    any_tag = outline or tags.get(f"drawio-{cid}-detail-0")
    return Painted(outline=_attr(outline, "d") if outline else None, details=details,
                   stroked=bool(outline) and _attr(outline, "stroke") not in (None, "none"),
                   role=_attr(any_tag, "data-semantic-role") if any_tag else None, warnings=list(warnings))


def paint(tmp_path, kind, style="", w=200, h=100):
    """Converts one vertex of the kind (by a shape name that resolves to it) with the extra
    style entries, w x h at the origin."""
    name = SHAPE_NAME.get(kind, kind)
    report, svg = convert_cells(tmp_path, [("c", f"shape={name};{style}", w, h)])
    return read_shape(svg, "c", report["warnings"])


def check(tmp_path, kind, style, size, outline, details, stroked):
    """Asserts the painted shape; `details` None leaves them unchecked, a list is compared
    whole."""
    w, h = size
    got = paint(tmp_path, kind, style, w, h)
    assert got.warnings == []
    # A kind that draws nothing leaves no node to carry its role.
    assert got.role == (None if not outline and details == [] else kind)
    assert got.outline == (outline or None)
    if details is not None:
        assert got.details == details
    if got.outline is not None:
        assert got.stroked == stroked
