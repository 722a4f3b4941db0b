"""A limit met inside a step that a reader reports in its own context stays a limit, so the
typed API raises LimitExceeded (which a caller retrying with larger limits catches), not the
InvalidInput that the context once turned it into."""

import io
import json
import zipfile

import pytest

import lanternquill


def wacz_with_huge_manifest():
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("datapackage.json", b" " * (9 * 1024 * 1024))
        z.writestr("pages/pages.jsonl", b'{"format": "json-pages-1.0"}\n{"url": "http://x/"}\n')
    return "a.wacz", buffer.getvalue()


def gltf_with_huge_accessor():
    doc = {"asset": {"version": "2.0"}, "buffers": [{"byteLength": 36, "uri": "data:application/octet-stream;base64,"
                                                     + "A" * 48}],
           "bufferViews": [{"buffer": 0, "byteLength": 36}],
           "accessors": [{"bufferView": 0, "componentType": 5126, "count": 1000000000000, "type": "VEC3"}],
           "meshes": [{"primitives": [{"attributes": {"POSITION": 0}}]}]}
    return "m.gltf", json.dumps(doc).encode()


@pytest.mark.parametrize("make, context", [
    (wacz_with_huge_manifest, "WACZ manifest is unreadable: ZIP entry datapackage.json is"),
    (gltf_with_huge_accessor, "glTF"),
])
def test_limit_inside_a_context_stays_a_limit(tmp_path, make, context):
    name, data = make()
    source = tmp_path / name
    source.write_bytes(data)
    with pytest.raises(lanternquill.LimitExceeded) as caught:
        lanternquill.convert(source, tmp_path / "out")
    assert str(caught.value).startswith("safety limit exceeded: " + context)
    assert "invalid input" not in str(caught.value)
