"""Scientific headers and QR pages against their peers, in one run.

NetCDF: every .nc under ~/.cache/lanternquill-bench/sciheaders/nc (bench/fetch_sciheaders.sh)
plus files written here by the netCDF4 library; our dimension rows and variable headings are
compared with `ncdump -h`. HDF5: every .h5 there plus files written here by h5py; our
superblock rows with `h5dump -B -H`. QR: texts of growing length; our page rasterised by
rsvg-convert must scan back exactly with `zbarimg`, and its module grid must equal the one
`qrencode -l M -8` draws. Speed is our conversion time over the peer's, per family (a ratio:
absolute times on the shared machine are noise)."""

import json
import pathlib
import random
import re
import string
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "python"))
from lanternquill import _native  # noqa: E402

CACHE = pathlib.Path.home() / ".cache/lanternquill-bench/sciheaders"
SVG = "{http://www.w3.org/2000/svg}"


def ours(path, out):
    start = time.perf_counter()
    report = json.loads(_native._convert_json(str(path), str(out)))
    elapsed = time.perf_counter() - start
    texts = []
    for page in report["pages"]:
        root = ET.fromstring((out / page["svg"]).read_bytes())
        for text in root.iter(SVG + "text"):
            texts.append("".join(s.text or "" for s in text.iter(SVG + "tspan")))
    return report, texts, elapsed


def peer(cmd):
    start = time.perf_counter()
    done = subprocess.run(cmd, capture_output=True, text=True, errors="replace")
    return done.stdout, time.perf_counter() - start


def made_netcdf(folder):
    try:
        import netCDF4
    except ImportError:
        return []
    made = []
    for fmt in ("NETCDF3_CLASSIC", "NETCDF3_64BIT_OFFSET"):
        path = folder / f"lib-{fmt.lower()}.nc"
        with netCDF4.Dataset(path, "w", format=fmt) as ds:
            ds.createDimension("time", None)
            ds.createDimension("lat", 90)
            ds.createDimension("lon", 180)
            v = ds.createVariable("t2m", "f4", ("time", "lat", "lon"))
            v.units = "K"
            ds.createVariable("lat", "f8", ("lat",))[:] = [i - 45 for i in range(90)]
            v[0:3, :, :] = 280.0
        made.append(path)
    return made


def bench_netcdf(work):
    files = sorted((CACHE / "nc").glob("*.nc")) + made_netcdf(work)
    agree = 0
    t_ours = t_peer = 0.0
    for i, path in enumerate(files):
        report, texts, elapsed = ours(path, work / f"nc{i}")
        dump, peer_time = peer(["ncdump", "-h", str(path)])
        t_ours += elapsed
        t_peer += peer_time
        dims = re.findall(r"^\t(\S+) = (?:UNLIMITED ; // \((\d+) currently\)|(\d+) ;)", dump, re.M)
        want_dims = [(n, a or b) for n, a, b in dims]
        joined = "|".join(texts)
        got_dims = all(f"|{n}|{length}|" in joined for n, length in want_dims)
        variables = re.findall(r"^\t\S+ (\S+?)(?:\(.*\))? ;", dump.split("variables:")[1], re.M) if "variables:" in dump else []
        got_vars = all(any(t.startswith(v + " (") for t in texts) for v in variables)
        ok = got_dims and got_vars
        agree += ok
        print(f"netcdf {path.name}: pages {report['page_count']} dims {len(want_dims)} vars {len(variables)} "
              f"{'agree' if ok else 'DIFFER'}")
    print(f"netcdf: {agree}/{len(files)} agree with ncdump -h; speed ours/peer {t_ours / max(t_peer, 1e-9):.2f}")


def bench_hdf5(work):
    files = sorted((CACHE / "h5").glob("*.h5"))
    try:
        import h5py
        for libver, ub in (("earliest", 0), ("latest", 0), ("latest", 4096)):
            path = work / f"lib-{libver}-{ub}.h5"
            with h5py.File(path, "w", libver=libver, userblock_size=ub) as f:
                f.create_dataset("x", data=list(range(1000)))
            files.append(path)
    except ImportError:
        pass
    agree = 0
    t_ours = t_peer = 0.0
    for i, path in enumerate(files):
        report, texts, elapsed = ours(path, work / f"h5{i}")
        dump, peer_time = peer(["h5dump", "-B", "-H", str(path)])
        t_ours += elapsed
        t_peer += peer_time
        fields = dict(re.findall(r"^\s*(SUPERBLOCK_VERSION|OFFSET_SIZE|LENGTH_SIZE|USERBLOCK_SIZE) (\d+)", dump, re.M))
        table = dict(zip(texts[texts.index("Metric") + 2::2], texts[texts.index("Metric") + 3::2]))
        ok = (table.get("Superblock version") == fields.get("SUPERBLOCK_VERSION")
              and table.get("Offset width") == f"{fields.get('OFFSET_SIZE')} bytes"
              and table.get("Length width") == f"{fields.get('LENGTH_SIZE')} bytes"
              and table.get("Signature offset") == fields.get("USERBLOCK_SIZE", "0"))
        agree += ok
        print(f"hdf5 {path.name}: version {table.get('Superblock version')} {'agree' if ok else 'DIFFER'}")
    print(f"hdf5: {agree}/{len(files)} agree with h5dump -B; speed ours/peer {t_ours / max(t_peer, 1e-9):.2f}")


def our_grid(svg_path):
    root = ET.fromstring(svg_path.read_bytes())
    side = int(float(root.get("width").removesuffix("pt")) / 12) - 8
    grid = [[0] * side for _ in range(side)]
    d = next(p.get("d") for p in root.iter(SVG + "path") if p.get("id") == "modules")
    for x, y, w in re.findall(r"M ([\d.]+),([\d.]+) h ([\d.]+)", d):
        c, r, n = int(float(x) / 12) - 4, int(float(y) / 12) - 4, int(float(w) / 12)
        for k in range(n):
            grid[r][c + k] = 1
    return grid


def peer_grid(text, work):
    src = work / "peer.txt"
    src.write_bytes(text.encode())
    out = subprocess.run(["qrencode", "-l", "M", "-8", "-m", "0", "-t", "ASCII", "-r", str(src)],
                         capture_output=True, text=True).stdout
    return [[1 if line[i] == "#" else 0 for i in range(0, len(line), 2)] for line in out.splitlines() if line]


def bench_qr(work):
    random.seed(7)
    agree = scans = 0
    t_ours = t_peer = 0.0
    lengths = [1, 10, 50, 100, 300, 1000, 2000, 2331]
    for n in lengths:
        text = "".join(random.choice(string.ascii_letters + string.digits + " .,") for _ in range(n)).strip() or "A"
        src = work / f"q{n}.qr"
        src.write_text(text)
        _, _, elapsed = ours(src, work / f"q{n}")
        page = work / f"q{n}" / "page-0001.svg"
        _, peer_time = peer(["qrencode", "-l", "M", "-8", "-t", "SVG", "-o", str(work / "peer.svg"), "-r", str(src)])
        t_ours += elapsed
        t_peer += peer_time
        png = work / f"q{n}.png"
        subprocess.run(["rsvg-convert", "-z", "2", str(page), "-o", str(png)], check=True)
        read = subprocess.run(["zbarimg", "--raw", "-q", str(png)], capture_output=True).stdout.decode()
        scans += read.removesuffix("\n") == text
        same = our_grid(page) == peer_grid(text, work)
        agree += same
        print(f"qr {n} bytes: scan {'exact' if read.removesuffix(chr(10)) == text else 'WRONG'}, "
              f"grid {'identical' if same else 'DIFFERENT'} to qrencode")
    print(f"qr: {scans}/{len(lengths)} scan back exactly, {agree}/{len(lengths)} grids identical to the peer; "
          f"speed ours/peer {t_ours / max(t_peer, 1e-9):.2f}")


def main():
    with tempfile.TemporaryDirectory() as tmp:
        work = pathlib.Path(tmp)
        bench_netcdf(work)
        bench_hdf5(work)
        bench_qr(work)


if __name__ == "__main__":
    main()
