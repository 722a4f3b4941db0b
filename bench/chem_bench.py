#!/usr/bin/env python3
"""Real molecule and structure files (bench/fetch_chem.sh) through the structure converters,
with Open Babel as the peer in the same run.

Per file: our pages (in-process, SVG written) and their time; the peer's pages
(`obabel FILE -O x.svg -m -xd -xC`, one SVG per molecule, process start included) and their time;
atom and bond counts per record against `obabel FILE -otxt --append "atoms bonds"`; for every
page the peer drew, the ink agreement of the two rasterised drawings and the recall of the
peer's atom labels among ours. Prints a table per format and the worst files, and writes a
side-by-side picture of ten molecules when asked.

Counts: a PDB or CIF page leaves out alternate locations other than blank/A and reports how
many it left out; those are added back before comparing with the peer, which keeps every
alternate atom. Bonds are not compared in this table (the CIF converter draws none); the
--pdb-bonds mode compares the PDB bonds with the peer's, which perceives them from distances
and adds the CONECT ones, as the PDB converter does. The peer reads one
reaction as one molecule, so RXN files get no count comparison.

Ink agreement: both pages rasterised (rsvg-convert), our title and page background removed,
each drawing cropped to its ink, fitted into a 160 x 160 box, dilated by 2 pixels; the score
is the intersection over the union of the two ink masks (1 is the same picture). The peer
lays out 3D input anew in 2D while we project x and y, so 3D records are scored apart.

Atom labels: the element of every atom label the peer draws other than carbon and hydrogen
("OH" is O, "H2N" is N, "CH3" is carbon; charge and count texts are not labels), as a multiset; recall is the share of them that
our page labels with the same element.

    bench/fetch_chem.sh
    PYTHONPATH=python /usr/bin/python3 bench/chem_bench.py [--work /tmp/NAME/chem] [--picture out.png]
    ... bench/chem_bench.py --rdkit     counts of the SD files and molfiles against RDKit
    ... bench/chem_bench.py --large     million-atom inputs: time, peak memory, outcome
    ... bench/chem_bench.py --pdb-bonds [FILE...]   PDB bond counts within 5 % of the peer's
    ... bench/chem_bench.py --pdb-bonds --amber-form [FILE...]   the same, ours of the MD-tool form
"""

import argparse
import collections
import io
import json
import pathlib
import re
import shutil
import subprocess
import sys
import time
import xml.etree.ElementTree as ET

from PIL import Image, ImageChops, ImageFilter

from lanternquill import _native

SVG = "{http://www.w3.org/2000/svg}"
ROOT = pathlib.Path.home() / ".cache/lanternquill-bench/chem"
FORMATS = ["sdf", "mol", "mol2", "pdb", "cif", "rxn"]
PEER_FORMAT = {"cif": ["-immcif"]}
PEER_TIMEOUT = 60
# The peer lays out every structure anew in 2D; for a protein that takes minutes, so the peer
# draws only structures up to this many atoms (its counts are taken for every file).
PEER_DRAW_ATOMS = 300
BOX = 160


def run_peer(args, timeout=PEER_TIMEOUT):
    start = time.perf_counter()
    try:
        done = subprocess.run(["obabel", *args], capture_output=True, text=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return None, PEER_TIMEOUT
    return done, time.perf_counter() - start


def peer_counts(path, fmt):
    done, _ = run_peer([*PEER_FORMAT.get(fmt, []), str(path), "-otxt", "--append", "atoms bonds"])
    if done is None:
        return None
    counts = []
    for line in done.stdout.splitlines():
        fields = line.split()
        if len(fields) >= 2 and fields[-1].isdigit() and fields[-2].isdigit():
            counts.append((int(fields[-2]), int(fields[-1])))
    return counts


def our_pages(path, out):
    shutil.rmtree(out, ignore_errors=True)
    start = time.perf_counter()
    report = json.loads(_native._convert_json(str(path), str(out)))
    elapsed = time.perf_counter() - start
    return report, [out / page["svg"] for page in report["pages"]], elapsed


def our_record(svg_path):
    """(atoms, bonds, skipped alternates, label elements, 3D) of one of our pages."""
    tree = ET.parse(svg_path)
    root = tree.getroot()
    desc = root.find(SVG + "desc")
    m = re.search(r"with (\d+) atoms and (\d+) bonds", desc.text or "") if desc is not None else None
    atoms, bonds = (int(m.group(1)), int(m.group(2))) if m else (None, None)
    labels = collections.Counter(el.get("aria-label") for el in root.iter(SVG + "text")
                                 if el.get("data-semantic-role") == "chemical:atom")
    text = svg_path.read_text(encoding="utf-8")
    skipped = sum(int(n) for n in re.findall(r"other than blank/A were omitted \((\d+)\)", text))
    three_d = "projected onto the XY plane" in text
    return atoms, bonds, skipped, labels, three_d


def mol2_three_d(path):
    """Per molecule of a MOL2 file, whether an atom has a z away from 0 (the MOL2 converter does
    not read z, so its pages carry no projection notice to tell)."""
    flags, section = [], None
    for line in path.read_text(encoding="utf-8", errors="replace").splitlines():
        word = line.strip().upper()
        if word.startswith("@<TRIPOS>"):
            section = word
            if word == "@<TRIPOS>MOLECULE":
                flags.append(False)
            continue
        fields = line.split()
        if section == "@<TRIPOS>ATOM" and len(fields) >= 6 and flags:
            try:
                flags[-1] = flags[-1] or abs(float(fields[4])) > 1e-6
            except ValueError:
                pass
    return flags


def peer_label_elements(svg_path):
    found = collections.Counter()
    for el in ET.parse(svg_path).getroot().iter(SVG + "text"):
        text = "".join(el.itertext()).strip()
        m = re.fullmatch(r"(?:H\d*(?=[A-Z]))?([A-Z][a-z]?)(?:H\d*)?\d*[+-]?", text)
        if m and m.group(1) not in ("C", "H"):
            found[m.group(1)] += 1
    return found


def rasterise(svg_bytes, width):
    done = subprocess.run(["rsvg-convert", "-w", str(width), "-b", "white", "-f", "png"], input=svg_bytes,
                          capture_output=True, timeout=120)
    if done.returncode != 0:
        return None
    return Image.open(io.BytesIO(done.stdout)).convert("L")


def our_drawing_svg(svg_path):
    """Our page without its title and background, as bytes."""
    ET.register_namespace("", "http://www.w3.org/2000/svg")
    tree = ET.parse(svg_path)
    root = tree.getroot()
    for parent in list(root.iter()):
        for child in list(parent):
            if child.get("id") == "molecule-title" or child.get("data-role") == "page-background":
                parent.remove(child)
    return ET.tostring(root)


def ink_mask(image):
    if image is None:
        return None
    ink = image.point(lambda v: 255 if v < 200 else 0)
    box = ink.getbbox()
    if box is None:
        return None
    ink = ink.crop(box)
    scale = BOX / max(ink.width, ink.height)
    ink = ink.resize((max(1, round(ink.width * scale)), max(1, round(ink.height * scale))))
    canvas = Image.new("L", (BOX + 8, BOX + 8), 0)
    canvas.paste(ink, ((canvas.width - ink.width) // 2, (canvas.height - ink.height) // 2))
    return canvas.point(lambda v: 255 if v > 64 else 0).filter(ImageFilter.MaxFilter(5))


def ink_agreement(ours, theirs):
    if ours is None or theirs is None:
        return None
    both = ImageChops.multiply(ours, theirs).histogram()[255]
    either = ImageChops.lighter(ours, theirs).histogram()[255]
    return both / either if either else None


def bench_file(path, fmt, work, pairs):
    row = {"file": path.name, "format": fmt}
    out = work / "ours" / path.name
    try:
        report, pages, elapsed = our_pages(path, out)
    except Exception as error:  # the module raises the converter's error as an exception
        row["error"] = str(error)
        row["pages"], row["time"] = 0, 0.0
    else:
        row["pages"], row["time"] = len(pages), elapsed
    peer_dir = work / "peer" / path.name
    shutil.rmtree(peer_dir, ignore_errors=True)
    peer_dir.mkdir(parents=True)
    records = [our_record(p) for p in pages] if "error" not in row else []
    if fmt == "mol2" and records:
        flags = mol2_three_d(path)
        if len(flags) == len(records):
            records = [(*r[:4], flag) for r, flag in zip(records, flags)]
    row["peer_time"] = 0.0
    if any((r[0] or 0) > PEER_DRAW_ATOMS for r in records):
        row["peer_error"] = "not drawn (too large)"
    else:
        # -xd: no molecule name under the drawing; -xC: terminal carbons unlabelled, as ours.
        done, row["peer_time"] = run_peer(
            [*PEER_FORMAT.get(fmt, []), str(path), "-O", str(peer_dir / "m.svg"), "-m", "-xd", "-xC"])
        if done is None:
            row["peer_error"] = "timeout"
    peer_svgs = sorted(peer_dir.glob("m*.svg"), key=lambda p: int(re.sub(r"\D", "", p.stem) or 0))
    row["peer_pages"] = len(peer_svgs)
    if "error" in row:
        shutil.rmtree(peer_dir, ignore_errors=True)
        return row
    counts = peer_counts(path, fmt) if fmt != "rxn" else None
    row["count_records"] = row["count_equal"] = 0
    if counts is not None and fmt in ("pdb", "cif"):
        # The peer reads all models as one molecule; compare the file's totals.
        ours_atoms = sum(r[0] + r[2] for r in records)
        peer_atoms = sum(c[0] for c in counts)
        row["count_records"] = 1
        row["count_equal"] = int(ours_atoms == peer_atoms)
        row["atoms"] = (ours_atoms, peer_atoms)
    elif counts is not None:
        row["count_records"] = len(records)
        row["count_equal"] = sum(1 for r, c in zip(records, counts) if (r[0], r[1]) == c)
        row["count_mismatch"] = [(k + 1, (r[0], r[1]), c) for k, (r, c) in enumerate(zip(records, counts))
                                 if (r[0], r[1]) != c][:3]
        if len(counts) != len(records):
            row["count_mismatch"].append(("records", len(records), len(counts)))
    scores = {"2d": [], "3d": []}
    wanted = peer_found = 0
    single = len(pages) == len(peer_svgs)
    for k, ours_svg in enumerate(pages):
        if not single or k >= len(peer_svgs):
            break
        theirs_svg = peer_svgs[k]
        _, _, _, labels, three_d = records[k]
        peer_labels = peer_label_elements(theirs_svg)
        wanted += sum(peer_labels.values())
        peer_found += sum((peer_labels & labels).values())
        ours_img = rasterise(our_drawing_svg(ours_svg), 800)
        theirs_img = rasterise(theirs_svg.read_bytes(), 400)
        score = ink_agreement(ink_mask(ours_img), ink_mask(theirs_img))
        if score is not None:
            scores["3d" if three_d else "2d"].append(score)
            if len(pairs) < 400 and not three_d and fmt in ("sdf", "mol", "mol2"):
                pairs.append((score, path.name, k + 1, ours_img, theirs_img))
    row["labels"] = (peer_found, wanted)
    row["ink"] = scores
    shutil.rmtree(peer_dir, ignore_errors=True)
    shutil.rmtree(out, ignore_errors=True)
    return row


def side_by_side(pairs, path):
    """Ten 2D molecules spread over the range of scores: ours left, the peer's right."""
    pairs = sorted(pairs, key=lambda p: p[0])
    chosen = [pairs[round(i * (len(pairs) - 1) / 9)] for i in range(10)] if len(pairs) >= 10 else pairs
    cell = 260
    sheet = Image.new("L", (cell * 2, cell * len(chosen)), 255)
    for i, (_, _, _, ours, theirs) in enumerate(chosen):
        for j, image in enumerate((ours, theirs)):
            box = image.point(lambda v: 0 if v < 250 else 255).getbbox() or (0, 0, image.width, image.height)
            crop = image.crop(box)
            crop.thumbnail((cell - 10, cell - 10))
            sheet.paste(crop, (j * cell + 5, i * cell + 5))
    sheet.save(path)
    return [(round(s, 3), name, k) for s, name, k, _, _ in chosen]


def large_inputs(work):
    """Structures of a million atoms in each format, built here: each must end, in bounded
    time and memory, in pages or in the converter's limit error. Each runs in a child process
    so that its peak memory (VmHWM, in MB) is its own."""
    def pdb(n):  # lines cut after z, so that a million atoms stay under the byte cap
        return "".join(f"ATOM  {i % 100000:5d}  CA  ALA A   1    {i % 997:8.3f}{i // 997 % 997:8.3f}{0:8.3f}\n"
                       for i in range(n))

    def sdf(n_records, atoms):
        one = ["big", "  bench", "", f"{atoms:3d}  0  0  0  0  0  0  0  0  0999 V2000"]
        one += [f"{i:10.4f}{0:10.4f}{0:10.4f} N   0  0" for i in range(atoms)]
        return ("\n".join(one + ["M  END", "$$$$"]) + "\n") * n_records

    def mol2(n):
        head = f"@<TRIPOS>MOLECULE\nbig\n{n} 0\nSMALL\nNO_CHARGES\n\n@<TRIPOS>ATOM\n"
        return head + "".join(f"{i} N{i} {i % 997}.0 {i // 997}.0 0.0 N.3 1 LIG 0.0\n" for i in range(1, n + 1))

    def cif(n):
        head = "data_big\nloop_\n_atom_site.type_symbol\n_atom_site.Cartn_x\n_atom_site.Cartn_y\n_atom_site.Cartn_z\n"
        return head + "".join(f"N {i % 997}.0 {i // 997}.0 0.0\n" for i in range(n))

    cases = {"big.pdb": pdb(1000000), "big.sdf": sdf(1000, 999), "big.mol2": mol2(1000000), "big.cif": cif(1000000),
             "model.pdb": pdb(99999)}
    child = (
        "import json, sys, time\n"
        "from lanternquill import _native\n"
        "start = time.perf_counter()\n"
        "try:\n"
        "    r = json.loads(_native._convert_json(sys.argv[1], sys.argv[2]))\n"
        "    outcome = f\"{len(r['pages'])} pages\"\n"
        "except Exception as e:\n"
        "    outcome = str(e)\n"
        "peak = next(int(l.split()[1]) for l in open('/proc/self/status') if l.startswith('VmHWM'))\n"
        "print(json.dumps([outcome, time.perf_counter() - start, peak]))\n")
    print(f"\n{'input':10} {'MB':>5} {'seconds':>8} {'peak MB':>8}  outcome")
    for name, text in cases.items():
        path = work / name
        path.write_text(text)
        done = subprocess.run([sys.executable, "-c", child, str(path), str(work / "large-out")], capture_output=True,
                              text=True, timeout=600)
        outcome, seconds, peak = json.loads(done.stdout.strip().splitlines()[-1])
        print(f"{name:10} {path.stat().st_size / 1e6:5.0f} {seconds:8.2f} {peak / 1024:8.0f}  {outcome}")
        path.unlink()
        shutil.rmtree(work / "large-out", ignore_errors=True)


def rdkit_counts(root, work):
    """Atom and bond counts per record of the SD files and molfiles against RDKit's reader
    (hydrogens kept, no sanitising, so that its counts are those of the connection table)."""
    from rdkit import Chem, RDLogger
    RDLogger.DisableLog("rdApp.*")
    print(f"\n{'file':32} {'records':>7} {'rdkit':>6} {'equal':>6}")
    for fmt in ("sdf", "mol"):
        for path in sorted((root / fmt).glob("*")):
            report, pages, _ = our_pages(path, work / "rdkit-ours")
            ours = [our_record(p)[:2] for p in pages]
            supplier = Chem.SDMolSupplier(str(path), removeHs=False, sanitize=False)
            theirs = [(m.GetNumAtoms(), m.GetNumBonds()) if m is not None else None for m in supplier]
            equal = sum(1 for a, b in zip(ours, theirs) if a == b)
            print(f"{path.name:32} {len(ours):7} {len(theirs):6} {equal:6}")
            shutil.rmtree(work / "rdkit-ours", ignore_errors=True)


def amber_form(path, work):
    """The file as molecular-dynamics tools write it: the atom names of ATOM records from
    column 13 (" CA " becomes "CA  ", "1HB " stays), no element columns."""
    lines = []
    for line in path.read_text(encoding="utf-8", errors="replace").splitlines():
        if line.startswith(("ATOM  ", "HETATM")) and len(line) >= 54:
            name = line[12:16]
            if line.startswith("ATOM  "):
                name = f"{name.strip():<4}"
            line = f"{line[:12]}{name}{line[16:66]}".rstrip()
        lines.append(line)
    out = work / ("amber-" + path.name)
    out.write_text("\n".join(lines) + "\n", encoding="utf-8")
    return out


def pdb_bonds(paths, work, tolerance=0.05, amber=False):
    """Bonds of each PDB file's first model against the peer's (which perceives bonds from
    distances and adds the CONECT ones): within `tolerance` of the peer's count or not, with
    the files that are not, worst first. With `amber`, ours are of the file rewritten in the
    molecular-dynamics form, the peer's of the file as written."""
    within, rows = 0, []
    for path in paths:
        peer = peer_counts(path, "pdb")
        try:
            _, pages, _ = our_pages(amber_form(path, work) if amber else path, work / "pdb-bonds")
            ours = our_record(pages[0])[1] if pages else None
        except (ValueError, OSError) as error:
            ours = None
            print(f"  ours failed {path.name}: {error}", file=sys.stderr)
        theirs = peer[0][1] if peer else None
        if ours is None or theirs is None:
            rows.append((float("inf"), path.name, ours, theirs))
            continue
        off = abs(ours - theirs) / max(theirs, 1)
        within += off <= tolerance
        rows.append((off, path.name, ours, theirs))
    compared = sum(off != float("inf") for off, *_ in rows)
    print(f"PDB files {len(rows)}, bond counts compared {compared} (the others failed or timed out on a side), "
          f"within {tolerance:.0%} of the peer: {within}/{compared}")
    for off, name, ours, theirs in sorted(rows, reverse=True)[:40]:
        if off > tolerance:
            print(f"  {name:48} ours {ours} peer {theirs}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", type=pathlib.Path, default=ROOT)
    parser.add_argument("--work", type=pathlib.Path, default=pathlib.Path("/tmp/chem-bench"))
    parser.add_argument("--picture", type=pathlib.Path)
    parser.add_argument("--json", type=pathlib.Path)
    parser.add_argument("--formats", default=",".join(FORMATS))
    parser.add_argument("--large", action="store_true", help="only the million-atom inputs")
    parser.add_argument("--rdkit", action="store_true", help="only the counts against RDKit")
    parser.add_argument("--amber-form", action="store_true",
                        help="with --pdb-bonds: ours of each file rewritten with atom names from column 13")
    parser.add_argument("--pdb-bonds", nargs="*", type=pathlib.Path,
                        help="only the PDB bond counts against the peer, of these files (default: the pdb folder)")
    args = parser.parse_args()
    formats = args.formats.split(",")
    if args.pdb_bonds is not None:
        args.work.mkdir(parents=True, exist_ok=True)
        pdb_bonds(args.pdb_bonds or sorted((args.root / "pdb").glob("*")), args.work, amber=args.amber_form)
        return
    if args.rdkit:
        args.work.mkdir(parents=True, exist_ok=True)
        rdkit_counts(args.root, args.work)
        return
    if args.large:
        args.work.mkdir(parents=True, exist_ok=True)
        large_inputs(args.work)
        return
    args.work.mkdir(parents=True, exist_ok=True)
    rows, pairs = [], []
    for fmt in formats:
        for path in sorted((args.root / fmt).glob("*")):
            rows.append(bench_file(path, fmt, args.work, pairs))
            print(json.dumps({k: v for k, v in rows[-1].items() if k != "ink"}), file=sys.stderr)
    mean = lambda xs: sum(xs) / len(xs) if xs else float("nan")
    print(f"{'format':6} {'files':>5} {'fail':>4} {'pages':>6} {'peer':>6} {'counts =':>10} {'labels':>7} "
          f"{'ink 2D':>7} {'ink 3D':>7} {'ours p/s':>9} {'peer p/s':>9} {'ratio':>6}")
    for fmt in FORMATS:
        part = [r for r in rows if r["format"] == fmt]
        if not part:
            continue
        pages = sum(r["pages"] for r in part)
        peer_pages = sum(r["peer_pages"] for r in part)
        ours_rate = pages / max(sum(r["time"] for r in part), 1e-9)
        peer_rate = peer_pages / max(sum(r["peer_time"] for r in part), 1e-9)
        found = sum(r.get("labels", (0, 0))[0] for r in part)
        wanted = sum(r.get("labels", (0, 0))[1] for r in part)
        equal = sum(r.get("count_equal", 0) for r in part)
        compared = sum(r.get("count_records", 0) for r in part)
        ink2 = [s for r in part for s in r.get("ink", {}).get("2d", [])]
        ink3 = [s for r in part for s in r.get("ink", {}).get("3d", [])]
        print(f"{fmt:6} {len(part):5} {sum('error' in r for r in part):4} {pages:6} {peer_pages:6} "
              f"{equal:>4}/{compared:<5} {found / wanted if wanted else float('nan'):7.3f} {mean(ink2):7.3f} "
              f"{mean(ink3):7.3f} {ours_rate:9.0f} {peer_rate:9.1f} {ours_rate / peer_rate if peer_rate else 0:6.0f}")
    print("\nfailures by message:")
    for message, n in collections.Counter(r["error"] for r in rows if "error" in r).most_common():
        print(f"  {n} x {message}")
    print("\ncount mismatches:")
    for r in rows:
        if r.get("count_mismatch") or ("atoms" in r and not r["count_equal"]):
            print(f"  {r['file']}: {r.get('count_mismatch') or r['atoms']}")
    print("\nworst files by mean ink agreement (2D pages):")
    scored = [(mean(r["ink"]["2d"]), r["file"]) for r in rows if r.get("ink", {}).get("2d")]
    for score, name in sorted(scored)[:8]:
        print(f"  {score:.3f} {name}")
    if args.picture and pairs:
        print("\nside by side (score, file, record):", side_by_side(pairs, args.picture))
    if args.json:
        args.json.write_text(json.dumps(rows, default=str, indent=1))
    shutil.rmtree(args.work / "ours", ignore_errors=True)
    shutil.rmtree(args.work / "peer", ignore_errors=True)


if __name__ == "__main__":
    main()
