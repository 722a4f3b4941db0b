"""Silhouette agreement of X3D pages with assimp's export of their USE-expanded twins.

assimp 5.2 draws a node reused by USE nowhere, so on scenes built of reused parts its export
is not a reference. This writes a twin of each X3D file in which every USE (other than a
Coordinate's) is replaced by a copy of the node it names, DEF names dropped, and scores our
page of the original against assimp's export of the twin (mesh_real.py's measure).

Run: PYTHONPATH=python /usr/bin/python3 bench/x3d_reuse_twin.py FILE.x3d...
Needs assimp-utils, librsvg2-bin and python3-pil.
"""

import copy
import pathlib
import shutil
import sys
import tempfile
import xml.etree.ElementTree as ET

sys.path.insert(0, str(pathlib.Path(__file__).parent))
import mesh_real  # noqa: E402


def expanded_twin(path, out):
    tree = ET.parse(path)
    defs = {e.attrib["DEF"]: e for e in tree.getroot().iter() if "DEF" in e.attrib}

    def expand(parent):
        for i, child in enumerate(list(parent)):
            name = child.attrib.get("USE")
            if name in defs and child.tag != "Coordinate":
                twin = copy.deepcopy(defs[name])
                for e in twin.iter():
                    e.attrib.pop("DEF", None)
                parent.remove(child)
                parent.insert(i, twin)
            expand(parent[i])

    expand(tree.getroot())
    tree.write(out, xml_declaration=True, encoding="UTF-8")


def main():
    scratch = pathlib.Path(tempfile.mkdtemp())
    try:
        for k, name in enumerate(sys.argv[1:]):
            path = pathlib.Path(name)
            out = scratch / f"out{k}"
            report, error, _ = mesh_real.convert(path, out)
            if error:
                print(f"{path.name}: {error}")
                continue
            twin = scratch / f"twin{k}.x3d"
            expanded_twin(path, twin)
            ours = mesh_real.our_silhouette(out / report["pages"][0]["svg"], scratch)
            as_is = mesh_real.peer_silhouette(path, scratch, True)
            expanded = mesh_real.peer_silhouette(twin, scratch, True)
            scores = [f"{mesh_real.iou(ours, peer):.3f}" if ours and peer else "-" for peer in (as_is, expanded)]
            print(f"{path.name}: against assimp {scores[0]}, against assimp on the expanded twin {scores[1]}")
    finally:
        shutil.rmtree(scratch)


if __name__ == "__main__":
    main()
