"""The glTF arm of the CAD front door: GLB container checks and the asset checks, with the
door's messages. Assets that pass reach the model family's reader."""

import json
import re
import struct

import pytest

from cad.cad_helpers import convert

ASSET = {"asset": {"version": "2.0"}}


def chunk(kind, data):
    return struct.pack("<II", len(data), kind) + data


JSON, BIN = 0x4E4F534A, 0x004E4942


def glb(*chunks, version=2, declared=None):
    body = b"".join(chunks)
    total = 12 + len(body)
    return b"glTF" + struct.pack("<II", version, total if declared is None else declared) + body


def json_chunk(value=ASSET, pad=b" "):
    data = json.dumps(value).encode()
    return chunk(JSON, data + pad * (-len(data) % 4))


@pytest.mark.parametrize("data,message", [
    (b"glTF\x02\0\0\0", "invalid input: invalid GLB header"),
    (glb(json_chunk(), version=3), "unsupported input: GLB version 3 is unsupported; version 1 or 2 is required"),
    (glb(json_chunk(), declared=999), "invalid input: GLB declares 999 bytes but contains"),
    (glb(), "invalid input: GLB has no JSON chunk"),
    (glb() + b"\0\0\0\0", "invalid input: GLB declares 12 bytes but contains 16"),
    (glb(b"\4\0\0\0JSO"), "invalid input: truncated GLB chunk header"),
    (glb(b"\4\0\0\0JSON"), "invalid input: invalid GLB chunk bounds or alignment"),
    (glb(chunk(JSON, b"{}  "), b"\0\0\0"), "invalid input: truncated GLB chunk header"),
    (glb(chunk(JSON, b"{}  ")[:-1]), "invalid input: invalid GLB chunk bounds or alignment"),
    (glb(chunk(JSON, b"{} ")), "invalid input: invalid GLB chunk bounds or alignment"),
    (glb(chunk(BIN, b"")), "invalid input: GLB has no JSON chunk"),
    (glb(chunk(BIN, b""), json_chunk()), "invalid input: GLB JSON chunk must appear exactly once and first"),
    (glb(json_chunk(), chunk(BIN, b""), chunk(BIN, b"")), "invalid input: GLB contains duplicate BIN chunks"),
    (glb(json_chunk(), *[chunk(7, b"")] * 16), "safety limit exceeded: GLB contains too many chunks"),
    (glb(chunk(JSON, b"{x}\n")), "invalid input: glTF JSON is invalid: "),
    (json.dumps({"asset": {"version": 2.0}}).encode(), "unsupported input: only glTF 1.0 and 2.0 assets are supported"),
    (json.dumps({"asset": {"version": "0.8"}}).encode(), "unsupported input: only glTF 1.0 and 2.0 assets are supported"),
    (b"{}", "unsupported input: only glTF 1.0 and 2.0 assets are supported"),
    (json.dumps({**ASSET, "extensionsRequired": [f"E{i}" for i in range(10)]}).encode(),
     "unsupported input: glTF requires unsupported extensions: E0, E1, E2, E3, E4, E5, E6, E7'"),
])
def test_glb_and_asset_messages(tmp_path, data, message):
    name = "asset.glb" if data.startswith(b"glTF") else "asset.gltf"
    with pytest.raises(ValueError) as caught:
        convert(tmp_path, name, data)
    text = str(caught.value)
    assert text.startswith(message.rstrip("'")) and (not message.endswith("'") or text == message[:-1])


@pytest.mark.parametrize("data", [
    glb(json_chunk(), *[chunk(7, b"")] * 15),  # sixteen chunks in all
    glb(json_chunk(pad=b" ")),
    json.dumps({**ASSET, "extensionsRequired": []}).encode(),
])
def test_accepted_assets_reach_the_model_reader(tmp_path, data):
    name = "asset.glb" if data.startswith(b"glTF") else "asset.gltf"
    # Past the door, the model reader looks for the buffers.
    with pytest.raises(ValueError, match="glTF has no buffer array"):
        convert(tmp_path, name, data)
