"""A small in-tree build backend: builds the native module with CMake and Ninja and packs
it with the Python package into an abi3 wheel. Works offline (no build requirements)."""

import base64
import hashlib
import os
import subprocess
import sys
import sysconfig
import zipfile

_ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
_NAME = "lanternquill"
_VERSION = "2.0.0"


def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_sdist(config_settings=None):
    return []


def _build_module():
    build_dir = os.path.join(_ROOT, "build-wheel")
    if not os.path.exists(os.path.join(build_dir, "build.ninja")):
        subprocess.check_call([
            "cmake", "-S", _ROOT, "-B", build_dir, "-G", "Ninja",
            "-DCMAKE_BUILD_TYPE=Release", "-DLQ_BUILD_TESTS=OFF", "-DLQ_BUILD_BENCH=OFF",
            "-DPython3_EXECUTABLE=" + sys.executable,
            "-DLQ_PYTHON_PACKAGE_DIR=" + os.path.join(build_dir, "python", _NAME),
        ])
    subprocess.check_call(["ninja", "-C", build_dir, "_native"])
    pkg = os.path.join(build_dir, "python", _NAME)
    return [os.path.join(pkg, f) for f in sorted(os.listdir(pkg)) if f.endswith(".so")]


def _record_line(arcname, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{arcname},sha256={digest},{len(data)}"


def _platform_tag():
    return sysconfig.get_platform().replace("-", "_").replace(".", "_")


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    modules = _build_module()
    tag = f"cp311-abi3-{_platform_tag()}"
    wheel_name = f"{_NAME}-{_VERSION}-{tag}.whl"
    dist_info = f"{_NAME}-{_VERSION}.dist-info"
    files = []
    src_pkg = os.path.join(_ROOT, "python", _NAME)
    for f in sorted(os.listdir(src_pkg)):
        if f.endswith((".py", ".pyi")) or f == "py.typed":
            with open(os.path.join(src_pkg, f), "rb") as fh:
                files.append((f"{_NAME}/{f}", fh.read()))
    for m in modules:
        with open(m, "rb") as fh:
            files.append((f"{_NAME}/{os.path.basename(m)}", fh.read()))
    metadata = f"Metadata-Version: 2.1\nName: {_NAME}\nVersion: {_VERSION}\nRequires-Python: >=3.11\n".encode()
    wheel = f"Wheel-Version: 1.0\nGenerator: lq_build_backend\nRoot-Is-Purelib: false\nTag: {tag}\n".encode()
    files.append((f"{dist_info}/METADATA", metadata))
    files.append((f"{dist_info}/WHEEL", wheel))
    # The console script of [project.scripts].
    entry_points = b"[console_scripts]\nlanternquill = lanternquill.cli:main\n"
    files.append((f"{dist_info}/entry_points.txt", entry_points))
    record = [_record_line(a, d) for a, d in files] + [f"{dist_info}/RECORD,,"]
    files.append((f"{dist_info}/RECORD", ("\n".join(record) + "\n").encode()))
    path = os.path.join(wheel_directory, wheel_name)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as zf:
        for arcname, data in files:
            zf.writestr(arcname, data)
    return wheel_name


def build_sdist(sdist_directory, config_settings=None):
    raise NotImplementedError("source distributions are made from the git repository")
