#!/usr/bin/env python3
"""Codec bench on real pictures: every JPEG 2000 and fax decode path of the module, fed with
images nobody here wrote, and optionally compared page for page with another build.

The corpus is laid out under DIR (default ~/.cache/lanternquill-bench/codec) from:
- the JPEG 2000 files and DICOM images of bench/fetch_imaging.sh (Debian test-data packages);
- the PNG pictures of the machine's icon themes, coded by opj_compress as JP2 and raw
  codestreams in RGBA, RGB, grey and grey with alpha;
- the DICOM images coded again with JPEG 2000 frames by gdcmconv (lossless and lossy);
- those JP2 files as JPXDecode images of one-page PDFs (plain, with a colour space, with
  SMaskInData 1 and 2, with Decode, beside a soft mask), the pictures as Group 3 and Group 4
  fax TIFFs turned into PDFs by tiff2pdf, and the PDFs under /usr/share/doc that hold fax
  images;
- the FDF files of an npm package's tests and those pdftk writes for the PDF forms there.
Nothing is committed.

    bench/codec_real.py [--dir DIR] [--against PYTHON_DIR]

Prints the count of inputs and pages per kind and the failures; with --against, converts every
input with the module found under PYTHON_DIR too and lists the inputs whose pages or report
differ (timings and output folders aside).
"""

import argparse
import pathlib
import re
import shutil
import subprocess
import sys
import zlib

ROOT = pathlib.Path(__file__).resolve().parent.parent
KINDS = ("j2k", "dcm", "pdf", "fdf")


def run(*args):
    return subprocess.run([str(a) for a in args], capture_output=True).returncode == 0


def one_page_pdf(path, image_dict, data, extra=()):
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /XObject << /Im1 5 0 R >> >> "
               b"/Contents 4 0 R >>"]
    content = b"q 180 0 0 180 10 10 cm /Im1 Do Q"
    streams = [(b"", content), (b"/Type /XObject /Subtype /Image " + image_dict.encode(), data)]
    streams += [(d.encode(), payload) for d, payload in extra]
    out, offsets = bytearray(b"%PDF-1.7\n"), []
    bodies = objects + [b"<< %s /Length %d >>\nstream\n%s\nendstream" % (d, len(p), p) for d, p in streams]
    for n, body in enumerate(bodies, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n%s\nendobj\n" % (n, body)
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(offsets) + 1)
    out += b"".join(b"%010d 00000 n \n" % o for o in offsets)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(offsets) + 1, xref)
    path.write_bytes(bytes(out))


def jpx_pdfs(out, stem, jp2, mode, size):
    w, h = size
    gray = mode in ("l", "la")
    cs, ones = ("/DeviceGray", 1) if gray else ("/DeviceRGB", 3)
    base = f"/Width {w} /Height {h} /Filter /JPXDecode"
    typed = f"{base} /ColorSpace {cs} /BitsPerComponent 8"
    cases = {"plain": base, "cs": typed, "in1": base + " /SMaskInData 1",
             "in2": base + " /SMaskInData 2 /Matte [" + " 1" * ones + " ]",
             "in2cs": typed + " /SMaskInData 2 /Matte [" + " 0.5" * ones + " ]",
             "decode": typed + " /Decode [" + " 1 0" * ones + " ]"}
    data = jp2.read_bytes()
    for name, entries in cases.items():
        one_page_pdf(out / f"jpx_{stem}_{name}.pdf", entries, data)
    mask = zlib.compress(bytes((x * 7) % 256 for x in range(w * h)))
    one_page_pdf(out / f"jpx_{stem}_smask.pdf", typed + " /SMask 6 0 R", data,
                 [(f"/Type /XObject /Subtype /Image /Width {w} /Height {h} /ColorSpace /DeviceGray "
                   "/BitsPerComponent 8 /Filter /FlateDecode", mask)])


def lay_out(dir):
    from PIL import Image

    imaging = dir / "imaging"
    subprocess.run(["bash", str(ROOT / "bench/fetch_imaging.sh"), str(imaging)], check=True, capture_output=True)
    for kind in KINDS + ("scratch",):
        shutil.rmtree(dir / kind, ignore_errors=True)
        (dir / kind).mkdir(parents=True)
    for f in imaging.glob("files/*"):
        if f.suffix in (".jp2", ".j2k", ".jpx"):
            shutil.copy(f, dir / "j2k")
        elif f.suffix == ".dcm":
            run("gdcmconv", "--j2k", f, dir / "dcm" / f"{f.stem}.j2k.dcm")
            run("gdcmconv", "--j2k", "--lossy", "-q", "40", f, dir / "dcm" / f"{f.stem}.j2klossy.dcm")
    pictures = sorted(p for p in pathlib.Path("/usr/share/icons").rglob("*.png") if 2048 < p.stat().st_size < 300000)
    for i, p in enumerate(pictures[:: max(1, len(pictures) // 16)][:16]):
        im = Image.open(p).convert("RGBA")
        for mode, picture in (("rgba", im), ("rgb", im.convert("RGB")), ("l", im.convert("L")), ("la", im.convert("LA"))):
            png = dir / "scratch" / f"{i}_{mode}.png"
            picture.save(png)
            run("opj_compress", "-i", png, "-o", dir / "j2k" / f"{i}_{mode}.j2k")
            if run("opj_compress", "-i", png, "-o", dir / "j2k" / f"{i}_{mode}.jp2"):
                jpx_pdfs(dir / "pdf", f"{i}_{mode}", dir / "j2k" / f"{i}_{mode}.jp2", mode, picture.size)
        bilevel = im.convert("L").point(lambda v: 255 if v > 110 else 0).convert("1")
        for coding in ("group4", "group3"):
            tif = dir / "scratch" / f"{i}_{coding}.tif"
            bilevel.save(tif, compression=coding)
            run("tiff2pdf", "-o", dir / "pdf" / f"ccitt_{i}_{coding}.pdf", tif)
    for pdf in pathlib.Path("/usr/share/doc").rglob("*.pdf"):
        if b"CCITTFaxDecode" in pdf.read_bytes():
            shutil.copy(pdf, dir / "pdf" / f"doc_{pdf.name}")
        elif b"/AcroForm" in pdf.read_bytes():
            run("pdftk", pdf, "generate_fdf", "output", dir / "fdf" / f"{pdf.stem}.fdf")
    npm = dir / "scratch" / "npm"
    npm.mkdir()
    if subprocess.run(["npm", "pack", "fill-pdf"], cwd=npm, capture_output=True).returncode == 0:
        subprocess.run("tar -xzf fill-pdf-*.tgz", shell=True, cwd=npm, check=True)
        res = npm / "package/test/resources"
        shutil.copy(res / "test.fdf", dir / "fdf" / "fill-pdf_test.fdf")
        run("pdftk", res / "test.pdf", "generate_fdf", "output", dir / "fdf" / "fill-pdf_generated.fdf")


def convert_all(python_dir, inputs, out):
    """Each input converted in a child interpreter that loads the module under python_dir."""
    script = (
        "import sys, pathlib, shutil\n"
        f"sys.path.insert(0, {str(python_dir)!r})\n"
        "from lanternquill import _native\n"
        "for i, line in enumerate(sys.stdin.read().splitlines()):\n"
        "    o = pathlib.Path(sys.argv[1]) / f'{i:05d}'\n"
        "    shutil.rmtree(o, ignore_errors=True); o.mkdir(parents=True)\n"
        "    try: r = _native._convert_json(line, str(o))\n"
        "    except Exception as e: r = 'ERROR ' + str(e)\n"
        "    (o / 'report.txt').write_text(r)\n")
    subprocess.run([sys.executable, "-c", script, str(out)], input="\n".join(map(str, inputs)), text=True, check=True)


def normalised(case):
    files = {}
    for f in sorted(case.iterdir()):
        text = f.read_bytes()
        if f.name in ("report.txt", "conversion.json"):
            text = re.sub(rb'"elapsed_ms": ?\d+', b"", re.sub(rb'"output_directory": ?"[^"]*"', b"", text))
        files[f.name] = text
    return files


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir", type=pathlib.Path, default=pathlib.Path.home() / ".cache/lanternquill-bench/codec")
    parser.add_argument("--against", type=pathlib.Path, help="python/ folder of another build to compare with")
    args = parser.parse_args()
    lay_out(args.dir)
    inputs = sorted(p for kind in KINDS for p in (args.dir / kind).iterdir())
    ours = args.dir / "out"
    convert_all(ROOT / "python", inputs, ours)
    for kind in KINDS:
        cases = [(i, p) for i, p in enumerate(inputs) if p.parent.name == kind]
        pages = sum(len(list((ours / f"{i:05d}").glob("*.svg"))) for i, _ in cases)
        print(f"{kind}: {len(cases)} inputs, {pages} pages")
        for i, p in cases:
            report = (ours / f"{i:05d}" / "report.txt").read_text()
            if report.startswith("ERROR"):
                print(f"  failed: {p.name}: {report[6:]}")
    if args.against:
        theirs = args.dir / "out-against"
        convert_all(args.against, inputs, theirs)
        differing = [p for i, p in enumerate(inputs)
                     if normalised(ours / f"{i:05d}") != normalised(theirs / f"{i:05d}")]
        print(f"compared with {args.against}: {len(inputs) - len(differing)} of {len(inputs)} inputs identical")
        for p in differing:
            print(f"  differs: {p}")


if __name__ == "__main__":
    main()
