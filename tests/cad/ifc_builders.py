"""Small IFC fixtures written in the test: STEP physical files and ifcXML documents."""

import io
import zipfile

HEADER = ("ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION(('ViewDefinition [ReferenceView]'),'2;1');\n"
          "FILE_NAME('model.ifc','2026-01-01T00:00:00',('a'),('b'),'','','');\nFILE_SCHEMA(('IFC4'));\nENDSEC;\n")

# A unit tetrahedron as an IFC4 triangulated face set (points 1-based).
TETRA_POINTS = "((0.,0.,0.),(1.,0.,0.),(0.,1.,0.),(0.,0.,1.))"
TETRA_INDEX = "((1,3,2),(1,2,4),(1,4,3),(2,3,4))"


def ifc(data):
    return (HEADER + "DATA;\n" + data + "\nENDSEC;\nEND-ISO-10303-21;\n").encode()


def tetra_face_set(point_list=10, face_set=11, index=TETRA_INDEX, pn="$"):
    return (f"#{point_list}=IFCCARTESIANPOINTLIST3D({TETRA_POINTS},$);\n"
            f"#{face_set}=IFCTRIANGULATEDFACESET(#{point_list},$,.T.,{index},{pn});\n")


def placed_product(product, face_set, placement=None, shape=None, rep=None):
    """A wall whose representation holds the face set, placed by `placement` (or none)."""
    shape = shape or product + 1
    rep = rep or product + 2
    where = f"#{placement}" if placement else "$"
    return (f"#{rep}=IFCSHAPEREPRESENTATION($,'Body','Tessellation',(#{face_set}));\n"
            f"#{shape}=IFCPRODUCTDEFINITIONSHAPE($,$,(#{rep}));\n"
            f"#{product}=IFCWALL('g{product}',$,'w',$,$,{where},#{shape},$,$);\n")


def local_placement(pid, axis, point, x, y, z, relative_to=None):
    rel = f"#{relative_to}" if relative_to else "$"
    return (f"#{point}=IFCCARTESIANPOINT(({x},{y},{z}));\n#{axis}=IFCAXIS2PLACEMENT3D(#{point},$,$);\n"
            f"#{pid}=IFCLOCALPLACEMENT({rel},#{axis});\n")


NS = "http://www.buildingsmart-tech.org/ifcXML/IFC4/final"


def ifcxml(body, root="ifcXML", ns=NS):
    return (f'<?xml version="1.0" encoding="UTF-8"?>\n<{root} xmlns="{ns}" '
            f'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"><header/>{body}</{root}>').encode()


def tetra_xml():
    coords = "0 0 0 1 0 0 0 1 0 0 0 1"
    index = "1 3 2 1 2 4 1 4 3 2 3 4"
    return (f'<IfcCartesianPointList3D id="pl" CoordList="{coords}"/>'
            f'<IfcTriangulatedFaceSet id="fs" CoordIndex="{index}">'
            f'<Coordinates><IfcCartesianPointList3D xsi:nil="true" ref="pl"/></Coordinates></IfcTriangulatedFaceSet>')


def ifczip(entries):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in entries:
            z.writestr(name, data)
    return out.getvalue()
