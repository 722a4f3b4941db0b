"""However often an input repeats a fault, a page lists at most 1,000 warnings and a report at
most 5,000; the last line of a capped list counts the rest."""
import json

from lanternquill import _native


def test_pages_and_reports_cap_their_warnings(tmp_path):
    # Every unknown library shape gives its own warning, on the page and in the report.
    cells = "".join(f'<mxCell id="v{i}" value="x" style="shape=mxgraph.nosuch.s{i}" vertex="1" parent="1">'
                    f'<mxGeometry x="{i * 20}" width="10" height="10" as="geometry"/></mxCell>' for i in range(6000))
    source = tmp_path / "many.drawio"
    source.write_text('<mxfile><diagram id="d" name="P"><mxGraphModel><root><mxCell id="0"/>'
                      f'<mxCell id="1" parent="0"/>{cells}</root></mxGraphModel></diagram></mxfile>')
    report = json.loads(_native._convert_json(str(source), str(tmp_path / "out")))
    [page] = report["pages"]
    assert len(page["warnings"]) == 1000
    assert page["warnings"][-1] == "5001 further warnings were omitted"
    assert len(report["warnings"]) == 5000
    assert report["warnings"][-1] == "1001 further warnings were omitted"
    assert "mxgraph.nosuch.s0" in report["warnings"][0]
